// Where a render of a compiled template finds its partials: the caller's map of compiled
// templates, searched directly (no resolver call, no shared ownership taken per tag).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "owned_node_view.hpp"
#include "partial_slots.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/exceptions.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

class CompiledPartialSource {
public:
    /// The view of the trees this source hands out.
    using View = OwnedNodeView;

    /// `partials` outlives the render and does not change during it, as any argument the
    /// render reads: the trees found in it are used without taking a reference.
    explicit CompiledPartialSource(const std::map<std::string, CompiledTemplate>* partials) noexcept
        : partials_(partials) {}

    /// Calls `visitor` with the root of the partial called `name`, if there is one, and
    /// says whether there was. A name given an empty handle fails with "Empty compiled
    /// partial", only when it is used.
    template <class Visitor>
    bool visitPartial(RenderString name, Visitor&& visitor) {
        std::string scratch;
        const std::string& key = partialKey(name, scratch);
        PartialSlot* slot = slots_.slotFor(name);
        if (slot && slots_.answers(*slot, key)) {
            visitor(OwnedNodeView(slot->root));
            return true;
        }
        auto it = partials_->find(key);
        if (it == partials_->end()) return false;
        if (!it->second.state) throw Exception("Empty compiled partial");
        const Node* root = &it->second.state->root;
        // Slots view the map's own keys, so filling one copies nothing.
        if (slot) slots_.fill(*slot, it->first, root);
        visitor(OwnedNodeView(root));
        return true;
    }

private:
    const std::map<std::string, CompiledTemplate>* partials_;
    PartialSlots<> slots_;
};

}  // namespace quorlane::detail
