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

#include "archive/cista_format.hpp"
#include "quorlane/node.hpp"
#include "render_support.hpp"

namespace quorlane_benchmark {
namespace {

class ArchiveNodeView {
public:
    ArchiveNodeView() noexcept = default;
    ArchiveNodeView(const ArchiveGraph* graph, std::uint32_t index) noexcept
        : graph_(graph), index_(index) {}

    explicit operator bool() const noexcept { return graph_ != nullptr && index_ != noIndex; }

    const ArchiveNode& node() const noexcept {
        assert(static_cast<bool>(*this));
        assert(index_ < graph_->nodes.size());
        return graph_->nodes.data()[index_];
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
    /// loader counted, and the parts the tokenizer stores for the same name in memory.
    class DataPartCursor {
    public:
        DataPartCursor() noexcept = default;
        DataPartCursor(std::string_view whole, bool split) noexcept
            : begin_(whole.data()), end_(whole.data() + whole.size()), split_(split),
              present_(true) {
            partEnd_ = findPartEnd(begin_);
        }

        explicit operator bool() const noexcept { return present_; }
        quorlane::detail::RenderString value() const noexcept {
            assert(present_);
            return quorlane::detail::RenderString(
                std::string_view(begin_, static_cast<std::size_t>(partEnd_ - begin_)));
        }
        void advance() noexcept {
            assert(present_);
            if (partEnd_ == end_) {
                present_ = false;
                return;
            }
            begin_ = partEnd_ + 1;
            partEnd_ = findPartEnd(begin_);
        }

    private:
        const char* findPartEnd(const char* from) const noexcept {
            if (!split_ || from == end_) return end_;
            const void* dot = std::memchr(from, '.', static_cast<std::size_t>(end_ - from));
            return dot == nullptr ? end_ : static_cast<const char*>(dot);
        }

        const char* begin_ = nullptr;
        const char* partEnd_ = nullptr;
        const char* end_ = nullptr;
        bool split_ = false;
        bool present_ = false;
    };

    DataPartCursor dataParts() const noexcept {
        const ArchiveNode& record = node();
        if ((record.presence & ArchivePresence::HasData) == 0) return DataPartCursor();
        return DataPartCursor(sliceText(record.data), archiveTypeHasDataParts(record.type));
    }

    /// The children: `firstChild`, then each child's `nextSibling`, up to `noIndex`.
    class ChildCursor {
    public:
        ChildCursor(const ArchiveGraph* graph, std::uint32_t first) noexcept
            : graph_(graph), current_(first) {}
        explicit operator bool() const noexcept { return current_ != noIndex; }
        ArchiveNodeView value() const noexcept {
            assert(current_ != noIndex);
            return ArchiveNodeView(graph_, current_);
        }
        void advance() noexcept {
            assert(current_ != noIndex);
            current_ = graph_->nodes.data()[current_].nextSibling;
        }

    private:
        const ArchiveGraph* graph_;
        std::uint32_t current_;
    };

    ChildCursor children() const noexcept { return ChildCursor(graph_, node().firstChild); }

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

    /// Archived nodes never contain another tree.
    ArchiveNodeView containedRoot() const noexcept { return ArchiveNodeView(); }

    /// What the engine may reserve for the output before it starts: the archive's node
    /// records and pool. Every tag takes at least as many record bytes as its delimiters
    /// took in the source, so this is not less than the template source an in-memory render
    /// reserves for, and one reservation serves where that one does.
    std::uint64_t outputSizeHint() const noexcept {
        assert(graph_ != nullptr);
        return graph_->encodedLength;
    }

private:
    std::string_view sliceText(ArchiveSlice slice) const noexcept {
        assert(archiveSliceInPool(slice, graph_->bytes.size()));
        if (slice.length == 0) return std::string_view();  // the pool may be empty (null)
        return std::string_view(reinterpret_cast<const char*>(graph_->bytes.data()) + slice.offset,
                                slice.length);
    }

    quorlane::detail::RenderString text(std::uint8_t presence, std::uint8_t bit,
                                        ArchiveSlice slice) const noexcept {
        if ((presence & bit) == 0) return quorlane::detail::RenderString();
        return quorlane::detail::RenderString(sliceText(slice));
    }

    const ArchiveGraph* graph_ = nullptr;
    std::uint32_t index_ = noIndex;
};

/// Partials of a loaded archive: a binary search over the partial table, which the loader
/// has proved to be in canonical order. Every partial name a render asks for is looked up
/// here, whether the tag is an archived node or an in-memory one (a lambda's result).
class ArchivePartialSource {
public:
    explicit ArchivePartialSource(const ArchiveGraph* archiveGraph) noexcept : graph(archiveGraph) {}

    template <class Visitor>
    void visitPartial(std::string_view name, Visitor&& visitor) {
        const ArchivePartial* first = graph->partials.data();
        std::uint32_t count = graph->partials.size();
        // Lower bound: the first record whose name is not less than `name`.
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (compareArchiveNames(recordName(first[half]), name) < 0) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        const ArchivePartial* end = graph->partials.end();
        if (first != end && recordName(*first) == name) {
            std::forward<Visitor>(visitor)(ArchiveNodeView(graph, first->root));
        }
    }

    template <class Visitor>
    void visitPartial(quorlane::detail::RenderString name, Visitor&& visitor) {
        visitPartial(name.value(), std::forward<Visitor>(visitor));
    }

    const ArchiveGraph* graph;

private:
    std::string_view recordName(const ArchivePartial& record) const noexcept {
        return std::string_view(reinterpret_cast<const char*>(graph->bytes.data()) + record.name.offset,
                                record.name.length);
    }
};

}  // namespace
}  // namespace quorlane_benchmark
