// The render engine's view of a node of an in-memory tree.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <vector>

#include "quorlane/node.hpp"
#include "name_lookup.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

/// Designates one `Node` of an in-memory tree, or nothing. One pointer wide, passed by value.
class OwnedNodeView {
public:
    OwnedNodeView() noexcept = default;
    explicit OwnedNodeView(const Node* node) noexcept : node_(node) {}

    explicit operator bool() const noexcept { return node_ != nullptr; }
    const Node* node() const noexcept { return node_; }

    Node::Type type() const noexcept { return get().type; }
    std::uint32_t flags() const noexcept { return get().flags; }
    RenderString data() const noexcept {
        const auto& data = get().data;
        return data ? RenderString::of(*data) : RenderString();
    }

    /// The parts of a dotted name; the whole name when the node stores none.
    StoredNameParts dataParts() const noexcept {
        const Node& node = get();
        return StoredNameParts(node.dataParts, node.data ? &*node.data : nullptr);
    }

    class ChildCursor {
    public:
        using Iterator = const std::unique_ptr<Node>*;
        ChildCursor(Iterator begin, Iterator end) noexcept : current_(begin), end_(end) {}
        explicit operator bool() const noexcept { return current_ != end_; }
        OwnedNodeView value() const noexcept {
            assert(current_ != end_);
            return OwnedNodeView(current_->get());
        }
        void advance() noexcept {
            assert(current_ != end_);
            ++current_;
        }

    private:
        Iterator current_;
        Iterator end_;
    };

    ChildCursor children() const noexcept {
        const auto& children = get().children;
        return {children.data(), children.data() + children.size()};
    }

    RenderString startSequence() const noexcept {
        const auto& s = get().startSequence;
        return s ? RenderString::of(*s) : RenderString();
    }
    RenderString stopSequence() const noexcept {
        const auto& s = get().stopSequence;
        return s ? RenderString::of(*s) : RenderString();
    }
    RenderString originalSectionText() const {
        auto text = get().originalSectionText();
        return text ? RenderString(*text) : RenderString();
    }
    OwnedNodeView containedRoot() const noexcept { return OwnedNodeView(get().containedRoot); }

    /// Where the node's tag stands in its text (0 when unknown).
    std::uint32_t line() const noexcept { return get().line; }
    std::uint32_t character() const noexcept { return get().character; }

    /// On a root: the tokenizer switches it was compiled with (`Node::Inheritance`,
    /// `Node::DynamicNames`).
    std::uint32_t treeSwitches() const noexcept { return get().flags & (Node::Inheritance | Node::DynamicNames); }

private:
    const Node& get() const noexcept {
        assert(node_ != nullptr);
        return *node_;
    }

    const Node* node_ = nullptr;
};

}  // namespace quorlane::detail
