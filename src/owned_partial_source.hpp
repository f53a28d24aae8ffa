// Where an in-memory render finds its partials: the map given to the renderer, then its
// resolver.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "owned_node_view.hpp"
#include "partial_slots.hpp"
#include "quorlane/node.hpp"
#include "quorlane/renderer.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

class OwnedPartialSource {
public:
    /// The view of the trees this source hands out.
    using View = OwnedNodeView;

    OwnedPartialSource(const std::map<std::string, std::unique_ptr<Node>>* partials,
                       const Renderer::PartialResolver* resolver) noexcept
        : partials_(partials), resolver_(resolver) {}

    /// Calls `visitor` with the root of the partial called `name`, if there is one, and
    /// says whether there was.
    template <class Visitor>
    bool visitPartial(RenderString name, Visitor&& visitor) {
        std::string scratch;
        const std::string& key = partialKey(name, scratch);
        Slot* slot = slots_.slotFor(name);
        if (slot && slots_.answers(*slot, key)) {
            if (slot->root) visitor(OwnedNodeView(slot->root));
            return slot->root != nullptr;
        }
        if (partials_ != nullptr) {
            auto it = partials_->find(key);
            if (it != partials_->end() && it->second) {
                // The map outlives the render: the slot views its key and copies nothing.
                if (slot) slots_.fill(*slot, it->first, it->second.get());
                visitor(OwnedNodeView(it->second.get()));
                return true;
            }
        }
        if (resolver_ == nullptr || !*resolver_) return false;
        // Held while the partial renders: the resolver may hand out the only reference.
        std::shared_ptr<const Node> held = (*resolver_)(key);
        const Node* root = held.get();
        if (slot) {
            // A missing answer is kept too: the resolver is not asked again for the name.
            slot->ownedName = key;
            slots_.fill(*slot, slot->ownedName, root);
            slot->tree = held;
        }
        if (root) visitor(OwnedNodeView(root));
        return root != nullptr;
    }

private:
    /// A slot that also keeps a name and a tree the resolver handed out.
    struct Slot : PartialSlot {
        std::string ownedName;
        std::shared_ptr<const Node> tree;
    };

    const std::map<std::string, std::unique_ptr<Node>>* partials_;
    const Renderer::PartialResolver* resolver_;
    PartialSlots<Slot> slots_;
};

}  // namespace quorlane::detail
