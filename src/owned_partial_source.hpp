// Where an in-memory render finds its partials: the map given to the renderer, then its
// resolver.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "owned_node_view.hpp"
#include "quorlane/node.hpp"
#include "quorlane/renderer.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

class OwnedPartialSource {
public:
    OwnedPartialSource(const std::map<std::string, std::unique_ptr<Node>>* partials,
                       const Renderer::PartialResolver* resolver) noexcept
        : partials_(partials), resolver_(resolver) {}

    /// Calls `visitor` with the root of the partial called `name`, if there is one.
    template <class Visitor>
    void visitPartial(RenderString name, Visitor&& visitor) {
        // A partial tag inside a loop asks for the same name again and again: answers are
        // kept in a few fixed slots, chosen by the address of the tag's name string and
        // confirmed by the name itself (a freed lambda-result tree may leave its address to
        // another name).
        const std::string* owned = name.ownedString();
        Slot* slot = owned ? &slots_[(reinterpret_cast<std::uintptr_t>(owned) >> 4) % slotCount] : nullptr;
        if (slot && slot->filled && slot->name == *owned) {
            if (slot->root) visitor(OwnedNodeView(slot->root));
            return;
        }
        std::string key;
        if (owned == nullptr) {
            key.assign(name.value());
            owned = &key;
        }
        if (partials_ != nullptr) {
            auto it = partials_->find(*owned);
            if (it != partials_->end() && it->second) {
                // The map outlives the render: the slot views its key and copies nothing.
                if (slot) slot->fill(it->first, it->second.get());
                visitor(OwnedNodeView(it->second.get()));
                return;
            }
        }
        if (resolver_ == nullptr || !*resolver_) return;
        // Held while the partial renders: the resolver may hand out the only reference.
        std::shared_ptr<const Node> held = (*resolver_)(*owned);
        const Node* root = held.get();
        if (slot) {
            slot->ownedName = *owned;
            slot->fill(slot->ownedName, root);
            slot->tree = std::move(held);
            held = slot->tree;
        }
        if (root) visitor(OwnedNodeView(root));
    }

    template <class Visitor>
    void visitPartial(std::string_view name, Visitor&& visitor) {
        visitPartial(RenderString(name), std::forward<Visitor>(visitor));
    }

private:
    struct Slot {
        bool filled = false;
        std::string_view name;
        const Node* root = nullptr;
        /// A name answered by the resolver, and its tree, kept by the slot itself.
        std::string ownedName;
        std::shared_ptr<const Node> tree;

        void fill(std::string_view filledName, const Node* filledRoot) noexcept {
            filled = true;
            name = filledName;
            root = filledRoot;
        }
    };
    static constexpr std::size_t slotCount = 8;

    const std::map<std::string, std::unique_ptr<Node>>* partials_;
    const Renderer::PartialResolver* resolver_;
    std::array<Slot, slotCount> slots_;
};

}  // namespace quorlane::detail
