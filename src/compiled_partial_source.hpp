// Where a render of a compiled template finds its partials: the caller's map of compiled
// templates, searched directly (no resolver call, no shared ownership taken per tag).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "data_node.hpp"
#include "owned_node_view.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/exceptions.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

class CompiledPartialSource {
public:
    /// `partials` outlives the render and does not change during it, as any argument the
    /// render reads: the trees found in it are used without taking a reference.
    explicit CompiledPartialSource(const std::map<std::string, CompiledTemplate>* partials) noexcept
        : partials_(partials) {}

    /// Calls `visitor` with the root of the partial called `name`, if there is one. A name
    /// given an empty handle fails with "Empty compiled partial", only when it is used.
    template <class Visitor>
    void visitPartial(RenderString name, Visitor&& visitor) {
        // A partial tag inside a loop asks for the same name again and again: answers are
        // kept in a few fixed slots, chosen by the address of the tag's name string and
        // confirmed by the name itself (a freed lambda-result tree may leave its address to
        // another name). Slots view the map's own keys, so filling one copies nothing.
        const std::string* owned = name.ownedString();
        Slot* slot = owned ? &slots_[(reinterpret_cast<std::uintptr_t>(owned) >> 4) % slotCount] : nullptr;
        if (slot && slot->root && slot->name.size() == owned->size() &&
            sameBytes(slot->name.data(), owned->data(), owned->size())) {
            visitor(OwnedNodeView(slot->root));
            return;
        }
        std::string key;
        if (owned == nullptr) {
            key.assign(name.value());
            owned = &key;
        }
        auto it = partials_->find(*owned);
        if (it == partials_->end()) return;
        if (!it->second.state) throw Exception("Empty compiled partial");
        const Node* root = &it->second.state->root;
        if (slot) {
            slot->name = it->first;
            slot->root = root;
        }
        visitor(OwnedNodeView(root));
    }

private:
    struct Slot {
        std::string_view name;
        const Node* root = nullptr;
    };
    static constexpr std::size_t slotCount = 8;

    const std::map<std::string, CompiledTemplate>* partials_;
    std::array<Slot, slotCount> slots_{};
};

}  // namespace quorlane::detail
