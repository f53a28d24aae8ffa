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
        std::shared_ptr<const Node> held;
        const Node* root = nullptr;
        if (partials_ != nullptr) {
            auto it = partials_->find(*owned);
            if (it != partials_->end()) root = it->second.get();
        }
        if (root == nullptr && resolver_ != nullptr && *resolver_) {
            // Held while the partial renders: the resolver may hand out the only reference.
            held = (*resolver_)(*owned);
            root = held.get();
        }
        if (slot) {
            slot->filled = true;
            slot->name = *owned;
            slot->root = root;
            slot->tree = held;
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
        std::string name;
        const Node* root = nullptr;
        std::shared_ptr<const Node> tree;
    };
    static constexpr std::size_t slotCount = 8;

    const std::map<std::string, std::unique_ptr<Node>>* partials_;
    const Renderer::PartialResolver* resolver_;
    std::array<Slot, slotCount> slots_;
};

}  // namespace quorlane::detail
