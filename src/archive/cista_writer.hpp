// The archive writer: `ArchiveBuilder` turns a template tree and its partials into a graph in
// two passes. The counting pass checks every limit and learns the exact sizes before
// anything is built, so an archive that cannot be written fails before memory proportional
// to it is spent; the appending pass then lays nodes and strings out in their final order
// (pre-order indices, pool in node order), each array allocated once. The finished graph is
// proved by the loader's own validator, so the writer cannot produce an archive the loader
// would refuse under the same limits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/cista_encoder.hpp"
#include "archive/cista_failure.hpp"
#include "archive/cista_format.hpp"
#include "archive/cista_validator.hpp"
#include "quorlane/archive.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/node.hpp"

namespace quorlane_benchmark {
namespace {

/// One partial to be written: its name (a view of the caller's or the root's key) and
/// its tree.
struct ArchivePartialEntry {
    std::string_view name;
    const quorlane::Node* tree;
};

struct ArchiveBuilder {
    explicit ArchiveBuilder(const quorlane::ArchivedTemplateLimits& limitsToApply)
        : limits(limitsToApply) {}

    ArchiveGraphBuild graph;
    /// One entry per distinct template source met by a Section that keeps its original
    /// text, by the address of the source object: `noIndex` until the source is pooled.
    std::map<const std::string*, std::uint32_t> sourceOffsets;
    const quorlane::ArchivedTemplateLimits& limits;
    std::uint64_t fixedPayloadBytes = archivePayloadHeaderSize;
    std::uint64_t nodeCount = 0;
    std::uint64_t partialCount = 0;
    std::uint64_t stringBytes = 0;
    std::uint64_t dataPartCount = 0;

    /// The smallest archive the counts so far allow must fit in `maxArchiveBytes`; this is
    /// exactly the size the finished archive will have. Step by step, without overflow.
    void validateMinimumSize() const {
        const std::uint64_t limit = limits.maxArchiveBytes;
        const std::uint64_t fixed = fixedPayloadBytes + archivePreambleSize;
        if (limit < archivePreambleSize || limit - archivePreambleSize < fixedPayloadBytes ||
            limit - fixed < archiveGraphRecordSize || limit / archiveNodeRecordSize < nodeCount ||
            limit / archivePartialRecordSize < partialCount) {
            failOutputLimit();
        }
        const std::uint64_t afterGraph = limit - (fixed + archiveGraphRecordSize);
        if (afterGraph < archiveNodeRecordSize * nodeCount) {
            failOutputLimit();
        }
        const std::uint64_t afterNodes = afterGraph - archiveNodeRecordSize * nodeCount;
        if (afterNodes < archivePartialRecordSize * partialCount) {
            failOutputLimit();
        }
        if (afterNodes - archivePartialRecordSize * partialCount < stringBytes) {
            failOutputLimit();
        }
    }

    /// Counts `length` pool bytes. The pool is addressed by 32-bit offsets.
    void addStringBytes(std::uint64_t length) {
        if (stringBytes >= (std::uint64_t{1} << 32) || length > 0xFFFFFFFFull - stringBytes) {
            failWrite(ArchiveFailureReason::LimitExceeded,
                      "Cista archive string bytes exceed format limit");
        }
        if (limits.maxStringBytes < stringBytes || limits.maxStringBytes - stringBytes < length) {
            failWrite(ArchiveFailureReason::LimitExceeded,
                      "Cista archive string byte limit exceeded");
        }
        stringBytes += length;
        validateMinimumSize();
    }

    /// Counts one partial and its name. Every partial brings at least one node, so the
    /// partials may not outnumber the node budget left after the main tree.
    void addPartialName(std::string_view name) {
        if (limits.maxNodes <= nodeCount || partialCount >= limits.maxNodes - nodeCount) {
            failWrite(ArchiveFailureReason::LimitExceeded,
                      "Cista archive node count limit exceeded");
        }
        if (partialCount == 0xFFFFFFFFull) {
            failWrite(ArchiveFailureReason::LimitExceeded,
                      "Cista archive partial count exceeds format limit");
        }
        ++partialCount;
        addStringBytes(name.size());
        validateMinimumSize();
    }

    /// The counting pass over one tree (roots have depth 0). Recursion is bounded by the
    /// depth check, which comes before anything else of a node.
    void countNode(const quorlane::Node& node, std::uint64_t depth) {
        if (depth > quorlane::detail::nestingCeiling || depth >= limits.maxDepth) {
            failWrite(ArchiveFailureReason::LimitExceeded, "Cista archive nesting limit exceeded");
        }
        if (nodeCount == 0xFFFFFFFFull || nodeCount >= limits.maxNodes) {
            failWrite(ArchiveFailureReason::LimitExceeded,
                      "Cista archive node count limit exceeded");
        }
        ++nodeCount;
        validateMinimumSize();

        if (node.data) addStringBytes(node.data->size());
        if (node.startSequence) addStringBytes(node.startSequence->size());
        if (node.stopSequence) addStringBytes(node.stopSequence->size());
        // A template source is pooled once, however many of its Sections point into it.
        if (node.type == quorlane::Node::Type::Section && node.originalSectionText() &&
            sourceOffsets.find(node.sourceText.get()) == sourceOffsets.end()) {
            addStringBytes(node.sourceText->size());
            sourceOffsets.emplace(node.sourceText.get(), noIndex);
        }

        if (quorlane::detail::kindHasDottedName(static_cast<std::uint32_t>(node.type)) && node.data) {
            const std::uint64_t parts =
                1 + static_cast<std::uint64_t>(std::count(node.data->begin(), node.data->end(), '.'));
            if (parts > limits.maxDataPartsPerNode) {
                failWrite(ArchiveFailureReason::LimitExceeded,
                          "Cista archive per-node data-part limit exceeded");
            }
            if (limits.maxDataParts < dataPartCount || limits.maxDataParts - dataPartCount < parts) {
                failWrite(ArchiveFailureReason::LimitExceeded,
                          "Cista archive data-part limit exceeded");
            }
            dataPartCount += parts;
        }

        for (const auto& child : node.children) {
            if (child == nullptr) {
                failWrite(ArchiveFailureReason::Invalid, "Invalid null Cista archive child");
            }
            countNode(*child, depth + 1);
        }
    }

    /// Room for exactly what was counted: nothing moves once it is written.
    void reserve(std::size_t partials) {
        graph.nodes.reserve(static_cast<std::size_t>(nodeCount));
        graph.partials.reserve(partials);
        graph.bytes.reserve(static_cast<std::size_t>(stringBytes));
    }

    /// Appends `text` to the pool and returns its slice.
    ArchiveSlice appendString(std::string_view text) {
        const ArchiveSlice slice{static_cast<std::uint32_t>(graph.bytes.size()),
                                 static_cast<std::uint32_t>(text.size())};
        graph.bytes.insert(graph.bytes.end(), text.begin(), text.end());
        return slice;
    }

    /// The appending pass over one tree; returns the index of `node`, which takes its index
    /// before its children do (pre-order). Only counted trees get here, so the recursion is
    /// as deep as the counting pass allowed.
    std::uint32_t appendNode(const quorlane::Node& node) {
        if (graph.nodes.size() >= 0xFFFFFFFFull) {
            failWrite(ArchiveFailureReason::LimitExceeded,
                      "Cista archive node count exceeds format limit");
        }
        if (node.containedRoot != nullptr) {
            failWrite(ArchiveFailureReason::Invalid,
                      "Cista archive experiment does not support container nodes");
        }
        if (node.flags >= 0x10000u) {
            failWrite(ArchiveFailureReason::Invalid, "Cista archive node flags exceed format limit");
        }
        const auto type = static_cast<std::uint32_t>(node.type);
        if (!quorlane::detail::kindIsArchivable(type)) {
            failWrite(ArchiveFailureReason::Invalid, "Invalid Cista archive node type");
        }

        const auto index = static_cast<std::uint32_t>(graph.nodes.size());
        ArchiveNode record{};
        record.firstChild = noIndex;
        record.nextSibling = noIndex;
        graph.nodes.push_back(record);

        if (node.data) {
            record.data = appendString(*node.data);
            record.presence |= ArchivePresence::HasData;
        }
        if (node.startSequence) {
            record.startSequence = appendString(*node.startSequence);
            record.presence |= ArchivePresence::HasStartSequence;
        }
        if (node.stopSequence) {
            record.stopSequence = appendString(*node.stopSequence);
            record.presence |= ArchivePresence::HasStopSequence;
        }
        if (const auto original = node.originalSectionText()) {
            std::uint32_t& sourceAt = sourceOffsets[node.sourceText.get()];
            if (sourceAt == noIndex) {
                sourceAt = appendString(*node.sourceText).offset;
            }
            const auto position = static_cast<std::uint32_t>(original->data() - node.sourceText->data());
            record.originalSectionText =
                ArchiveSlice{sourceAt + position, static_cast<std::uint32_t>(original->size())};
            record.presence |= ArchivePresence::HasOriginalSectionText;
        }

        std::uint32_t previous = noIndex;
        for (const auto& child : node.children) {
            const std::uint32_t childIndex = appendNode(*child);
            if (previous == noIndex) {
                record.firstChild = childIndex;
            } else {
                graph.nodes[previous].nextSibling = childIndex;
            }
            previous = childIndex;
        }

        record.type = static_cast<std::uint16_t>(type);
        // A root's switch flags stay out of the archive: its kinds tell the switches again.
        const std::uint32_t flags =
            type == archiveType(quorlane::Node::Type::Root) ? node.flags & ~quorlane::detail::treeSwitchFlags : node.flags;
        record.flags = static_cast<std::uint16_t>(flags);
        graph.nodes[index] = record;
        return index;
    }
};

/// Canonical partial order (bytewise, shorter first) for the partial table.
inline bool archiveNameLess(const ArchivePartialEntry& left, const ArchivePartialEntry& right) noexcept {
    return compareArchiveNames(left.name, right.name) < 0;
}

/// Writes `root` and its partials. `callerPartials` maps names to something `treeOf` turns
/// into a tree (null when there is none); with `emptyPartialFails` such an entry is refused
/// with "Empty compiled partial", otherwise skipped.
template <class CallerPartials, class TreeOf>
std::vector<unsigned char> writeArchivedTemplate(const quorlane::Node& root,
                                                 const CallerPartials& callerPartials,
                                                 TreeOf treeOf, bool emptyPartialFails,
                                                 const quorlane::ArchivedTemplateLimits& limits) {
    if (limits.maxArchiveBytes < archivePreambleSize) {
        failOutputLimit();
    }
    ArchiveBuilder builder(limits);
    builder.validateMinimumSize();
    builder.countNode(root, 0);

    // The partial table: the root's own partials, then the caller's, which replace a tree
    // of the same name. Both maps are already in canonical order (std::string compares
    // as unsigned bytes), so the root's entries can be searched while the caller's are
    // added behind them; one sort at the end merges the two runs.
    std::vector<ArchivePartialEntry> table;
    table.reserve(root.partials.size() + callerPartials.size());
    for (const auto& [name, tree] : root.partials) {
        if (tree != nullptr) {
            builder.addPartialName(name);
            table.push_back(ArchivePartialEntry{name, tree.get()});
        }
    }
    const auto rootEntries = static_cast<std::ptrdiff_t>(table.size());
    for (const auto& [name, value] : callerPartials) {
        const quorlane::Node* tree = treeOf(value);
        const ArchivePartialEntry probe{name, nullptr};
        const auto found =
            std::lower_bound(table.begin(), table.begin() + rootEntries, probe, archiveNameLess);
        if (found != table.begin() + rootEntries && found->name == name) {
            if (tree == nullptr && emptyPartialFails) {
                failWrite(ArchiveFailureReason::Invalid, "Empty compiled partial");
            }
            if (tree != nullptr) {
                found->tree = tree;
            }
            continue;
        }
        if (tree == nullptr && !emptyPartialFails) {
            continue;
        }
        builder.addPartialName(name);
        if (tree == nullptr) {
            failWrite(ArchiveFailureReason::Invalid, "Empty compiled partial");
        }
        table.push_back(ArchivePartialEntry{name, tree});
    }
    std::sort(table.begin(), table.end(), archiveNameLess);

    for (const ArchivePartialEntry& entry : table) {
        builder.countNode(*entry.tree, 0);
    }

    builder.reserve(table.size());
    builder.graph.root = builder.appendNode(root);
    for (const ArchivePartialEntry& entry : table) {
        const ArchiveSlice name = builder.appendString(entry.name);
        const std::uint32_t partialRoot = builder.appendNode(*entry.tree);
        builder.graph.partials.push_back(ArchivePartial{name, partialRoot});
    }

    ArchiveGraphBuild graph = std::move(builder.graph);
    {
        ArchiveGraph record;
        graph.viewAs(record);
        ArchiveValidator validator(&record, &limits, 0, ArchiveFailureContext::Write);
        validator.validate();
    }
    return encodeArchive(graph, limits);
}

inline std::vector<unsigned char> serializeArchivedTree(
    const quorlane::Node& root, const std::map<std::string, std::unique_ptr<quorlane::Node>>& partials,
    const quorlane::ArchivedTemplateLimits& limits) {
    return writeArchivedTemplate(
        root, partials, [](const std::unique_ptr<quorlane::Node>& tree) { return tree.get(); },
        false, limits);
}

inline std::vector<unsigned char> serializeArchivedCompiled(
    const quorlane::CompiledTemplate& tmpl,
    const std::map<std::string, quorlane::CompiledTemplate>& partials,
    const quorlane::ArchivedTemplateLimits& limits) {
    const quorlane::Node* root = tmpl.archivedTemplateRoot();
    if (root == nullptr) {
        failWrite(ArchiveFailureReason::Invalid, "Empty compiled template");
    }
    return writeArchivedTemplate(
        *root, partials,
        [](const quorlane::CompiledTemplate& partial) { return partial.archivedTemplateRoot(); },
        true, limits);
}

}  // namespace
}  // namespace quorlane_benchmark
