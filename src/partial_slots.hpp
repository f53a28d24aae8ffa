// The answers a render has found for partial names, kept in a few fixed slots: a partial tag
// inside a loop asks for the same name again and again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_node.hpp"
#include "quorlane/node.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

/// One answer: the name it was found for and the partial's root (null: no such partial).
/// `name` views a string that outlives the render (a key of the caller's map) or one the
/// slot keeps itself. Left unset until filled: `PartialSlots` knows which slots are.
struct PartialSlot {
    // Plain fields, not a string_view: a string_view member would be zeroed for every slot
    // of every render.
    const char* nameData;
    std::size_t nameSize;
    const Node* root;
};

/// A slot is chosen by the address of the tag's name string and confirmed by the name itself:
/// a freed lambda-result tree may leave its address to another name.
template <class Slot = PartialSlot>
class PartialSlots {
public:
    PartialSlots() noexcept {}  // slots are set when filled: a render that finds no partial writes none

    /// The slot for the tag called `name`; none for a name held outside a node, which has no
    /// stable address to choose a slot by.
    Slot* slotFor(const RenderString& name) noexcept {
        const std::string* owned = name.ownedString();
        if (owned == nullptr) return nullptr;
        return &slots_[(reinterpret_cast<std::uintptr_t>(owned) >> 4) % slotCount];
    }

    /// Whether `slot` holds the answer for `name`.
    bool answers(const Slot& slot, const std::string& name) const noexcept {
        return (filled_ & bit(slot)) != 0 && slot.nameSize == name.size() &&
               sameBytes(slot.nameData, name.data(), name.size());
    }

    /// Holds `root` in `slot` as the answer for `name`.
    void fill(Slot& slot, std::string_view name, const Node* root) noexcept {
        slot.nameData = name.data();
        slot.nameSize = name.size();
        slot.root = root;
        filled_ = static_cast<std::uint8_t>(filled_ | bit(slot));
    }

private:
    static constexpr std::size_t slotCount = 8;
    unsigned bit(const Slot& slot) const noexcept { return 1u << static_cast<unsigned>(&slot - slots_); }

    Slot slots_[slotCount];
    std::uint8_t filled_ = 0;
};

/// The name of a partial tag as a string the caller's map can be searched with: the node's
/// own string, or, for a name held elsewhere, a copy in `key`.
inline const std::string& partialKey(const RenderString& name, std::string& key) {
    if (const std::string* owned = name.ownedString()) return *owned;
    key.assign(name.value());
    return key;
}

}  // namespace quorlane::detail
