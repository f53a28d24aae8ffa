// The archive graph validator: `ArchiveValidator` proves every layout rule that rendering
// relies on, for a graph inside a loaded buffer or a graph the writer has built in memory.
//
// Safety: the validator only touches memory through the graph's three vectors, whose
// element ranges the caller has proved (the loader in `validateArchiveVectorHeader`, the
// writer by construction). Every node index is compared with the node count and every
// slice with the pool size before it is followed; recursion goes one level per tree level
// and the depth is checked (never past 255, never past `maxDepth` - 1) before anything else
// of a node is read; a node is entered at most once, so every loop ends.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/cista_failure.hpp"
#include "archive/cista_format.hpp"
#include "quorlane/archive.hpp"

namespace quorlane_benchmark {
namespace {

struct ArchiveValidator {
    /// A validator for one `validate()` call: empty `visited`, both counters 0.
    ArchiveValidator(const ArchiveGraph* graphToCheck,
                     const quorlane::ArchivedTemplateLimits* limitsToApply,
                     std::uint64_t expectedPayloadLength, ArchiveFailureContext failureContext)
        : graph(graphToCheck),
          limits(limitsToApply),
          expectedLength(expectedPayloadLength),
          context(failureContext) {}

    const ArchiveGraph* graph = nullptr;
    const quorlane::ArchivedTemplateLimits* limits = nullptr;
    /// The payload size `encodedLength` must equal, or 0 to skip that comparison.
    std::uint64_t expectedLength = 0;
    ArchiveFailureContext context = ArchiveFailureContext::Load;
    /// One state per node record: 0 unvisited, 1 entered, 2 finished.
    std::vector<unsigned char> visited;
    std::uint64_t visitedCount = 0;
    std::uint64_t dataPartCount = 0;

    [[noreturn]] void fail(ArchiveFailureReason reason, const char* message) const {
        failArchive(context, reason, message);
    }

    /// Checks the graph header and every tree.
    void validate() {
        const std::uint32_t n = graph->nodes.size();
        if (graph->magic != archiveGraphMagic || n == 0) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive header");
        }
        if (graph->schemaVersion != archiveSchemaVersion) {
            fail(ArchiveFailureReason::Unsupported, "Unsupported Cista archive schema version");
        }
        if (n > limits->maxNodes) {
            fail(ArchiveFailureReason::LimitExceeded, "Cista archive node count limit exceeded");
        }
        visited.assign(n, 0);
        if (expectedLength != 0 && graph->encodedLength != expectedLength) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive encoded length");
        }
        if (graph->bytes.size() > limits->maxStringBytes) {
            fail(ArchiveFailureReason::LimitExceeded, "Cista archive string byte limit exceeded");
        }
        if (graph->root >= n || graph->nodes[graph->root].type != archiveType(NodeType::Root)) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive root");
        }
        if (graph->nodes[graph->root].nextSibling != noIndex) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive root sibling");
        }
        validateNode(graph->root, 0, false);

        const std::uint64_t poolSize = graph->bytes.size();
        std::string_view previousName;
        for (std::uint32_t i = 0; i < graph->partials.size(); ++i) {
            const ArchivePartial& partial = graph->partials[i];
            if (!archiveSliceInPool(partial.name, poolSize)) {
                fail(ArchiveFailureReason::Invalid, "Invalid Cista archive string range");
            }
            const std::string_view name = archiveSliceText(*graph, partial.name);
            if (name.empty()) {
                fail(ArchiveFailureReason::Invalid, "Invalid empty Cista archive partial name");
            }
            if (i > 0 && compareArchiveNames(previousName, name) >= 0) {
                fail(ArchiveFailureReason::Invalid,
                     "Cista archive partial names are not canonical");
            }
            previousName = name;
            if (partial.root >= n) {
                fail(ArchiveFailureReason::Invalid, "Invalid Cista archive partial root");
            }
            if (graph->nodes[partial.root].nextSibling != noIndex) {
                fail(ArchiveFailureReason::Invalid, "Invalid Cista archive partial root sibling");
            }
            validateNode(partial.root, 0, false);
        }

        if (visitedCount != n) {
            fail(ArchiveFailureReason::Invalid, "Unreachable Cista archive node");
        }
    }

    /// Checks one node and, recursively, its subtree. `indentationChecked` is true when the
    /// parent has already checked this node as partial indentation.
    void validateNode(std::uint32_t index, std::uint64_t depth, bool indentationChecked) {
        const std::uint32_t n = graph->nodes.size();
        // The index, the depth bound (before anything else is read or recursed),
        // the node budget and the single visit.
        if (index >= n) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive node index");
        }
        if (depth > quorlane::detail::nestingCeiling || depth >= limits->maxDepth) {
            fail(ArchiveFailureReason::LimitExceeded, "Cista archive nesting limit exceeded");
        }
        if (visitedCount >= limits->maxNodes) {
            fail(ArchiveFailureReason::LimitExceeded, "Cista archive node count limit exceeded");
        }
        if (visited[index] != 0) {
            fail(ArchiveFailureReason::Invalid, "Cista archive nodes must form disjoint trees");
        }
        visited[index] = 1;
        ++visitedCount;

        const ArchiveNode& node = graph->nodes[index];
        const std::uint32_t type = node.type;
        const std::uint32_t flags = node.flags;
        const bool isText = type == archiveType(NodeType::Text);
        const bool isSection = type == archiveType(NodeType::Section);
        const std::uint64_t poolSize = graph->bytes.size();

        // Type and flags. A child carrying PartialIndentation was checked by its parent
        // first; a root with flags 6 has no parent to vouch for it.
        if (!quorlane::detail::kindIsArchivable(type)) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive node type");
        }
        if (flags > 7 ||
            ((flags & quorlane::Node::StandaloneWhitespace) != 0 &&
             !(isText && (flags == archiveFlagsStandalone || flags == archiveFlagsIndentation))) ||
            ((flags & quorlane::Node::PartialIndentation) != 0 &&
             !(isText && flags == archiveFlagsIndentation))) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive node flags");
        }
        if (flags == archiveFlagsIndentation && !indentationChecked) {
            fail(ArchiveFailureReason::Invalid,
                 "Invalid Cista archive partial indentation metadata");
        }

        // Presence bits and reserved bytes.
        if (node.presence > ArchivePresence::All) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive node presence bits");
        }
        if (node.reserved0 != 0 || node.reserved1 != 0 || node.reserved2 != 0) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive reserved bytes");
        }

        // Data: every type but Root has it; absent data is all zero.
        const bool hasData = (node.presence & ArchivePresence::HasData) != 0;
        if (hasData == (type == archiveType(NodeType::Root))) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive node data");
        }
        if (!archiveSliceInPool(node.data, poolSize)) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive string range");
        }
        if (!hasData && !archiveSliceIsZero(node.data)) {
            fail(ArchiveFailureReason::Invalid, "Invalid absent Cista archive node data");
        }

        // Only four types own children.
        if (node.firstChild != noIndex && !quorlane::detail::kindMayOwnChildren(type)) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive node children");
        }

        // Section delimiters: both or neither, Sections only.
        if (!archiveSliceInPool(node.startSequence, poolSize) ||
            !archiveSliceInPool(node.stopSequence, poolSize)) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive string range");
        }
        const bool hasStart = (node.presence & ArchivePresence::HasStartSequence) != 0;
        const bool hasStop = (node.presence & ArchivePresence::HasStopSequence) != 0;
        if (hasStart != hasStop || ((hasStart || hasStop) && !isSection) ||
            (!hasStart && !hasStop &&
             (!archiveSliceIsZero(node.startSequence) || !archiveSliceIsZero(node.stopSequence)))) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive section delimiters");
        }

        // Original section text: Sections only.
        if (!archiveSliceInPool(node.originalSectionText, poolSize)) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive string range");
        }
        const bool hasOriginal = (node.presence & ArchivePresence::HasOriginalSectionText) != 0;
        if ((hasOriginal && !isSection) ||
            (!hasOriginal && !archiveSliceIsZero(node.originalSectionText))) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive original section text");
        }

        // Data parts of dotted names (these types always have data, checked above).
        if (quorlane::detail::kindHasDottedName(type)) {
            const std::string_view data = archiveSliceText(*graph, node.data);
            std::uint64_t parts = 1;
            for (const char c : data) {
                parts += c == '.' ? 1 : 0;
            }
            if (parts > limits->maxDataPartsPerNode) {
                fail(ArchiveFailureReason::LimitExceeded,
                     "Cista archive per-node data-part limit exceeded");
            }
            if (limits->maxDataParts < dataPartCount ||
                limits->maxDataParts - dataPartCount < parts) {
                fail(ArchiveFailureReason::LimitExceeded, "Cista archive data-part limit exceeded");
            }
            dataPartCount += parts;
        }

        // The kinds newer than the archive's first need a name that is not empty.
        if (quorlane::detail::kindNeedsNonEmptyName(type) && node.data.length == 0) {
            fail(ArchiveFailureReason::Invalid, "Invalid empty Cista archive tag name");
        }
        const bool isParent = type == archiveType(NodeType::Parent) || type == archiveType(NodeType::DynamicParent);
        if (isParent || type == archiveType(NodeType::Block)) {
            validateEnd(node, isParent);
        }

        // Children, in sibling order. A chain that loops back reaches a visited node.
        std::uint32_t child = node.firstChild;
        while (child != noIndex) {
            if (child >= n) {
                fail(ArchiveFailureReason::Invalid, "Invalid Cista archive child index");
            }
            const ArchiveNode& childNode = graph->nodes[child];
            const std::uint32_t next = childNode.nextSibling;
            if (next != noIndex && next >= n) {
                fail(ArchiveFailureReason::Invalid, "Invalid Cista archive sibling index");
            }
            const bool indentation = (childNode.flags & quorlane::Node::PartialIndentation) != 0;
            if (indentation) {
                validateIndentation(childNode, next);
            }
            validateNode(child, depth + 1, indentation);
            child = next;
        }

        // Finished.
        visited[index] = 2;
    }

private:
    using NodeType = quorlane::Node::Type;

    /// A parent or a block ends with a SectionEnd of its own name; a parent holds nothing
    /// else but blocks, its overrides. Sibling indices are proved by the caller's walk; this
    /// walk stops at any index out of range, and at the node count, for a chain that loops.
    void validateEnd(const ArchiveNode& node, bool isParent) const {
        const std::uint32_t n = graph->nodes.size();
        std::uint32_t last = noIndex;
        std::uint32_t steps = 0;
        for (std::uint32_t child = node.firstChild; child != noIndex && child < n && steps < n; ++steps) {
            const ArchiveNode& childNode = graph->nodes[child];
            const std::uint32_t next = childNode.nextSibling;
            if (isParent && childNode.type != archiveType(NodeType::Block) &&
                !(childNode.type == archiveType(NodeType::SectionEnd) && next == noIndex)) {
                fail(ArchiveFailureReason::Invalid, "Invalid Cista archive parent child");
            }
            last = child;
            child = next;
        }
        const ArchiveNode* end = last == noIndex ? nullptr : &graph->nodes[last];
        if (end == nullptr || end->type != archiveType(NodeType::SectionEnd) ||
            (end->presence & ArchivePresence::HasData) == 0 || !archiveSliceInPool(end->data, graph->bytes.size()) ||
            archiveSliceText(*graph, end->data) != archiveSliceText(*graph, node.data)) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive parent or block end");
        }
    }

    /// A child carrying `PartialIndentation` is a Text with flags exactly 6 and
    /// data, made only of spaces and tabs, right before a `Partial` sibling (or another kind
    /// that takes indentation).
    void validateIndentation(const ArchiveNode& child, std::uint32_t next) const {
        if (child.flags != archiveFlagsIndentation || child.type != archiveType(NodeType::Text) ||
            next == noIndex || (child.presence & ArchivePresence::HasData) == 0) {
            fail(ArchiveFailureReason::Invalid,
                 "Invalid Cista archive partial indentation metadata");
        }
        if (!archiveSliceInPool(child.data, graph->bytes.size())) {
            fail(ArchiveFailureReason::Invalid, "Invalid Cista archive string range");
        }
        if (!quorlane::detail::isIndentationNode(child.type, child.flags, true,
                                                 archiveSliceText(*graph, child.data)) ||
            !quorlane::detail::kindTakesIndentation(graph->nodes[next].type)) {
            fail(ArchiveFailureReason::Invalid,
                 "Invalid Cista archive partial indentation metadata");
        }
    }
};

}  // namespace
}  // namespace quorlane_benchmark
