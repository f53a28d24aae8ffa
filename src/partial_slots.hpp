// The answers a render has found for partial names, kept in a few fixed slots: a partial tag
// inside a loop asks for the same name again and again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_node.hpp"
#include "quorlane/node.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

/// One answer: the name it was found for and the partial's root (null: no such partial).
/// `name` views a string that outlives the render (a key of the caller's map) or one the
/// slot keeps itself.
struct PartialSlot {
    bool filled = false;
    std::string_view name;
    const Node* root = nullptr;

    void fill(std::string_view filledName, const Node* filledRoot) noexcept {
        filled = true;
        name = filledName;
        root = filledRoot;
    }
};

/// A slot is chosen by the address of the tag's name string and confirmed by the name itself:
/// a freed lambda-result tree may leave its address to another name.
template <class Slot = PartialSlot>
class PartialSlots {
public:
    /// The slot for the tag called `name`; none for a name held outside a node, which has no
    /// stable address to choose a slot by.
    Slot* slotFor(const RenderString& name) noexcept {
        const std::string* owned = name.ownedString();
        if (owned == nullptr) return nullptr;
        return &slots_[(reinterpret_cast<std::uintptr_t>(owned) >> 4) % slots_.size()];
    }

    /// Whether `slot` holds the answer for `name`.
    static bool answers(const Slot& slot, const std::string& name) noexcept {
        return slot.filled && slot.name.size() == name.size() &&
               sameBytes(slot.name.data(), name.data(), name.size());
    }

private:
    std::array<Slot, 8> slots_{};
};

/// The name of a partial tag as a string the caller's map can be searched with: the node's
/// own string, or, for a name held elsewhere, a copy in `key`.
inline const std::string& partialKey(const RenderString& name, std::string& key) {
    if (const std::string* owned = name.ownedString()) return *owned;
    key.assign(name.value());
    return key;
}

}  // namespace quorlane::detail
