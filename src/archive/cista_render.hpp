// Rendering straight from a loaded archive: `ArchiveNodeView` presents one node record to the
// render engine, `ArchivePartialSource` finds partials in the archive's sorted partial
// table. Records, slices and partial records are read in place; nothing is decoded and
// nothing is allocated. Every text handed out points into the archive buffer, which the
// render keeps alive through its own reference to the archive's state.
//
// The records are trusted here: the loader has proved every index, slice, depth and
// partial-table order before the archive could be rendered.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/cista_format.hpp"
#include "quorlane/node.hpp"
#include "name_lookup.hpp"
#include "render_support.hpp"

namespace quorlane_benchmark {
namespace {

/// About the size of the main template's source (texts, names, delimiters and sigils), what
/// an archived render reserves for its output as an in-memory render reserves its source's
/// size; the whole archive could be far larger than the output. Walks the main tree once,
/// without allocating: the loader has proved it no deeper than the nesting ceiling.
inline std::uint64_t archiveMainTemplateSize(const ArchiveGraph& graph) noexcept {
    constexpr std::size_t maxLevels = quorlane::detail::nestingCeiling + 1;
    const ArchiveNode* nodes = graph.nodes.data();
    std::uint32_t resume[maxLevels];  // per open level: the sibling to go on with
    std::size_t levels = 0;
    std::uint64_t total = 0;
    std::uint32_t current = graph.root;
    while (current != noIndex) {
        const ArchiveNode& node = nodes[current];
        if ((node.presence & ArchivePresence::HasData) != 0) total += node.data.length;
        using T = quorlane::Node::Type;
        if (node.type != archiveType(T::Text) && node.type != archiveType(T::Root)) {
            const bool sigil = node.type != archiveType(T::Variable) || (node.flags & quorlane::Node::Escape) == 0;
            total += sigil ? 5 : 4;
        }
        std::uint32_t next = node.nextSibling;
        if (node.firstChild != noIndex && levels < maxLevels) {
            resume[levels++] = next;
            next = node.firstChild;
        }
        while (next == noIndex && levels > 0) next = resume[--levels];
        current = next;
    }
    return total;
}

/// The tokenizer switches an archive's trees need, read from the kinds they hold: text a
/// lambda returns while the archive renders is compiled with them. Measured once, at loading.
inline std::uint32_t archiveTreeSwitches(const ArchiveGraph& graph) noexcept {
    std::uint32_t kinds = 0;
    for (const ArchiveNode& node : graph.nodes) kinds |= node.type;
    std::uint32_t switches = 0;
    if ((kinds & quorlane::detail::inheritanceKinds) != 0) switches |= quorlane::Node::Inheritance;
    if ((kinds & quorlane::detail::dynamicNameKinds) != 0) switches |= quorlane::Node::DynamicNames;
    return switches;
}

/// The root of the partial called `name`, or `noIndex`: a lower bound over the partial table,
/// which the loader has proved to be in canonical order, then an exact match.
inline std::uint32_t findArchivePartial(const ArchiveGraph& graph, const char* pool, std::string_view name) noexcept {
    const ArchivePartial* first = graph.partials.data();
    std::uint32_t count = graph.partials.size();
    const auto recordName = [pool](const ArchivePartial& record) {
        return std::string_view(pool + record.name.offset, record.name.length);
    };
    while (count > 0) {
        const std::uint32_t half = count / 2;
        if (compareArchiveNames(recordName(first[half]), name) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first == graph.partials.end() || recordName(*first) != name) return noIndex;
    return first->root;
}

/// What a render would otherwise work out again for every node it visits, measured once per
/// archive at loading: where each name's parts end, and which partial each partial tag names.
struct ArchiveMeasures {
    struct NodeMeasures {
        /// The length of the first part of the node's name (the whole name when it has one
        /// part, or when its kind takes no dotted name; 0 for a node without one).
        std::uint32_t firstPart = 0;
        /// Where the lengths of the name's later parts start in `laterParts`; read only for
        /// a name with more than one part.
        std::uint32_t laterParts = 0;
    };
    std::vector<NodeMeasures> nodes;        // by node index
    std::vector<std::uint32_t> laterParts;  // every dotted name's parts after its first
    /// By node index: for a partial tag, the root of the partial its name finds in the
    /// archive, or `noIndex`, found once instead of by a search of the table on every
    /// render; `noIndex` for every other node. Apart from `nodes`, whose stride every name
    /// lookup pays for.
    std::vector<std::uint32_t> partialRoots;
};

/// Measures a validated archive: one pass over its nodes, a search of the partial table for
/// each partial tag.
inline ArchiveMeasures measureArchive(const ArchiveGraph& graph) {
    ArchiveMeasures measures;
    measures.nodes.resize(graph.nodes.size());
    measures.partialRoots.assign(graph.nodes.size(), noIndex);
    const char* pool = graph.bytes.empty() ? "" : reinterpret_cast<const char*>(graph.bytes.data());
    const char* poolEnd = pool + graph.bytes.size();
    for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
        const ArchiveNode& node = graph.nodes[i];
        if ((node.presence & ArchivePresence::HasData) == 0) continue;
        const std::string_view name(pool + node.data.offset, node.data.length);
        if (node.type == archiveType(quorlane::Node::Type::Partial))
            measures.partialRoots[i] = findArchivePartial(graph, pool, name);
        // Split by the same rule the view falls back on, so measured and read parts agree.
        quorlane::detail::SplitNameParts parts(name, poolEnd, quorlane::detail::kindHasDottedName(node.type));
        ArchiveMeasures::NodeMeasures& measured = measures.nodes[i];
        measured.firstPart = static_cast<std::uint32_t>(parts.value().value().size());
        measured.laterParts = static_cast<std::uint32_t>(measures.laterParts.size());
        for (parts.advance(); parts; parts.advance())
            measures.laterParts.push_back(static_cast<std::uint32_t>(parts.value().value().size()));
    }
    return measures;
}

/// What every view of one archive shares during a render: the graph, and its node array and
/// pool resolved once from their self-relative offsets, so that no access pays for that.
struct ArchiveRenderContext {
    ArchiveRenderContext(const ArchiveGraph* archiveGraph, std::uint64_t outputHint, std::uint32_t switches,
                         const ArchiveMeasures* archiveMeasures) noexcept
        : graph(archiveGraph),
          outputSizeHint(outputHint),
          treeSwitches(switches),
          measured(archiveMeasures != nullptr ? archiveMeasures->nodes.data() : nullptr),
          laterParts(archiveMeasures != nullptr ? archiveMeasures->laterParts.data() : nullptr),
          partialRoots(archiveMeasures != nullptr ? archiveMeasures->partialRoots.data() : nullptr),
          nodes(archiveGraph->nodes.data()),
          // An empty pool has no array; its only slices are empty ones, which need a valid
          // pointer all the same.
          pool(archiveGraph->bytes.empty() ? ""
                                           : reinterpret_cast<const char*>(archiveGraph->bytes.data())),
          poolEnd(pool + archiveGraph->bytes.size()) {}

    const ArchiveGraph* graph;
    std::uint64_t outputSizeHint;  // what a render reserves for its output at the start
    std::uint32_t treeSwitches;    // see archiveTreeSwitches
    // See measureArchive. Without measures, names are split as they are read and every
    // partial tag searches the partial table.
    const ArchiveMeasures::NodeMeasures* measured;
    const std::uint32_t* laterParts;
    const std::uint32_t* partialRoots;
    const ArchiveNode* nodes;
    const char* pool;
    const char* poolEnd;
};

/// One node of a loaded archive, or nothing: the render's context and the node's index
/// (an index, not a record pointer: cheaper to pass by value; docs/performance.md says why).
class ArchiveNodeView {
public:
    ArchiveNodeView() noexcept = default;
    ArchiveNodeView(const ArchiveRenderContext* archive, std::uint32_t index) noexcept
        : archive_(archive), index_(index) {}

    explicit operator bool() const noexcept { return archive_ != nullptr && index_ != noIndex; }

    const ArchiveNode& node() const noexcept {
        assert(static_cast<bool>(*this));
        assert(index_ < archive_->graph->nodes.size());
        return archive_->nodes[index_];
    }

    quorlane::Node::Type type() const noexcept {
        return static_cast<quorlane::Node::Type>(std::uint32_t{node().type});
    }
    std::uint32_t flags() const noexcept { return node().flags; }

    quorlane::detail::RenderString data() const noexcept {
        const ArchiveNode& record = node();
        return text(record.presence, ArchivePresence::HasData, record.data);
    }

    /// The parts of a dotted name, split at every '.' (empty parts kept): the parts the
    /// loader counted, and the parts the tokenizer stores for the same name.
    quorlane::detail::SplitNameParts dataParts() const noexcept {
        const ArchiveNode& record = node();
        if ((record.presence & ArchivePresence::HasData) == 0) return quorlane::detail::SplitNameParts();
        if (archive_->measured != nullptr) {
            const ArchiveMeasures::NodeMeasures& measured = archive_->measured[index_];
            return quorlane::detail::SplitNameParts(sliceText(record.data), measured.firstPart,
                                                    archive_->laterParts + measured.laterParts);
        }
        return quorlane::detail::SplitNameParts(sliceText(record.data), archive_->poolEnd,
                                                quorlane::detail::kindHasDottedName(record.type));
    }

    /// For a partial tag, the root of the partial it names, found at loading; nothing for
    /// any other node, for a name the archive lacks, or when the archive was not measured.
    ArchiveNodeView partialRoot() const noexcept {
        if (archive_->partialRoots == nullptr) return ArchiveNodeView();
        return ArchiveNodeView(archive_, archive_->partialRoots[index_]);
    }

    /// The children: `firstChild`, then each child's `nextSibling`, up to `noIndex`.
    class ChildCursor {
    public:
        ChildCursor(const ArchiveRenderContext* archive, std::uint32_t first) noexcept
            : archive_(archive), current_(first) {}
        explicit operator bool() const noexcept { return current_ != noIndex; }
        ArchiveNodeView value() const noexcept {
            assert(current_ != noIndex);
            return ArchiveNodeView(archive_, current_);
        }
        void advance() noexcept {
            assert(current_ != noIndex);
            current_ = archive_->nodes[current_].nextSibling;
        }

    private:
        const ArchiveRenderContext* archive_;
        std::uint32_t current_;
    };

    ChildCursor children() const noexcept { return ChildCursor(archive_, node().firstChild); }

    quorlane::detail::RenderString startSequence() const noexcept {
        const ArchiveNode& record = node();
        return text(record.presence, ArchivePresence::HasStartSequence, record.startSequence);
    }
    quorlane::detail::RenderString stopSequence() const noexcept {
        const ArchiveNode& record = node();
        return text(record.presence, ArchivePresence::HasStopSequence, record.stopSequence);
    }
    quorlane::detail::RenderString originalSectionText() const noexcept {
        const ArchiveNode& record = node();
        return text(record.presence, ArchivePresence::HasOriginalSectionText,
                    record.originalSectionText);
    }

    /// Archives keep no positions of tags.
    std::uint32_t line() const noexcept { return 0; }
    std::uint32_t character() const noexcept { return 0; }

    /// The switches of the archive's trees (see archiveTreeSwitches).
    std::uint32_t treeSwitches() const noexcept { return archive_->treeSwitches; }

    /// Archived nodes never contain another tree.
    ArchiveNodeView containedRoot() const noexcept { return ArchiveNodeView(); }

    /// What the engine reserves for the output before it starts (see
    /// archiveMainTemplateSize).
    std::uint64_t outputSizeHint() const noexcept {
        assert(archive_ != nullptr);
        return archive_->outputSizeHint;
    }

private:
    std::string_view sliceText(ArchiveSlice slice) const noexcept {
        assert(archiveSliceInPool(slice, archive_->graph->bytes.size()));
        return std::string_view(archive_->pool + slice.offset, slice.length);
    }

    quorlane::detail::RenderString text(std::uint8_t presence, std::uint8_t bit,
                                        ArchiveSlice slice) const noexcept {
        if ((presence & bit) == 0) return quorlane::detail::RenderString();
        return quorlane::detail::RenderString(sliceText(slice));
    }

    const ArchiveRenderContext* archive_ = nullptr;
    std::uint32_t index_ = noIndex;
};

/// Partials of a loaded archive: a binary search over the partial table, which the loader
/// has proved to be in canonical order, for every name a render asks for that no archived
/// partial tag carries (a lambda's text, a name the data gives). An archived partial tag has
/// its answer from loading (see `boundPartial`).
class ArchivePartialSource {
public:
    /// The view of the trees this source hands out.
    using View = ArchiveNodeView;

    ArchivePartialSource(const ArchiveGraph* graph, std::uint64_t outputSizeHint, std::uint32_t treeSwitches,
                         const ArchiveMeasures* measures = nullptr) noexcept
        : archive(graph, outputSizeHint, treeSwitches, measures) {}

    /// Calls `visitor` with the root of the partial called `name`, if the archive has one,
    /// and says whether it had.
    template <class Visitor>
    bool visitPartial(std::string_view name, Visitor&& visitor) {
        const std::uint32_t root = findArchivePartial(*archive.graph, archive.pool, name);
        if (root == noIndex) return false;
        std::forward<Visitor>(visitor)(ArchiveNodeView(&archive, root));
        return true;
    }

    template <class Visitor>
    bool visitPartial(quorlane::detail::RenderString name, Visitor&& visitor) {
        return visitPartial(name.value(), std::forward<Visitor>(visitor));
    }

    /// The partial an archived partial tag names, as found at loading, or nothing: the
    /// engine then looks its name up as any other.
    static ArchiveNodeView boundPartial(ArchiveNodeView tag) noexcept { return tag.partialRoot(); }

    /// The root of the main template.
    ArchiveNodeView root() const noexcept { return ArchiveNodeView(&archive, archive.graph->root); }

    /// Shared by every view this source and its render hand out.
    const ArchiveRenderContext archive;
};

}  // namespace
}  // namespace quorlane_benchmark
