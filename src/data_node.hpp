// The storage behind Data. A Data is one word: null, a pointer to a heap node of its kind,
// or an integer held in the word itself (most integers never allocate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/data.hpp"

namespace quorlane::detail {

/// Integers in [-2^60, 2^60) live in the word: shifted left by 3, low bit set. Data::type
/// reads the tag and a node's first byte inline; these assertions keep that honest.
constexpr std::uintptr_t inlineIntegerTag = 1;
constexpr std::int64_t inlineIntegerMin = -(std::int64_t(1) << 60);
constexpr std::int64_t inlineIntegerMax = (std::int64_t(1) << 60) - 1;

/// Where a node lives. Heap nodes are made one by one and freed one by one; arena nodes
/// belong to a loaded tree (see data_arena.hpp) and are freed with it, through its root.
enum NodePlace : std::uint8_t { OnHeap = 0, InArena = 1, ArenaRoot = 3 };

// Aligned so that the low bits of every node address are free for the integer tag. Eight
// bytes: arena strings and containers keep their length in the header itself.
struct alignas(8) DataNode {
    constexpr explicit DataNode(Data::Type t, std::uint8_t where = OnHeap, std::uint16_t a = 0,
                                std::uint32_t c = 0) noexcept
        : type(t), place(where), aux(a), count(c) {}
    Data::Type type;
    std::uint8_t place;
    std::uint16_t aux;    // an arena node's length, bits 32 to 47; a floating number's text flag
    std::uint32_t count;  // an arena node's length, bits 0 to 31

    static Data wrap(DataNode* node) noexcept { return Data(node); }
    static DataNode* of(const Data& data) noexcept { return data.node_; }
    /// Lets go of a value without freeing it: for copies of words whose node has another owner.
    static void forget(Data& data) noexcept { data.node_ = nullptr; }

    bool inArena() const noexcept { return place != OnHeap; }
    std::uint64_t length() const noexcept { return (std::uint64_t(aux) << 32) | count; }

    static bool isInlineInteger(const DataNode* node) noexcept {
        return (reinterpret_cast<std::uintptr_t>(node) & inlineIntegerTag) != 0;
    }
    static std::int64_t inlineInteger(const DataNode* node) noexcept {
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(node)) >> 3;
    }
    static DataNode* encodeInteger(std::int64_t value) noexcept {
        return reinterpret_cast<DataNode*>((static_cast<std::uintptr_t>(value) << 3) | inlineIntegerTag);
    }
};

static_assert(std::is_standard_layout_v<DataNode> && offsetof(DataNode, type) == 0 && sizeof(DataNode) == 8,
              "Data::type reads a node's kind at its address");

struct StringNode : DataNode {
    explicit StringNode(std::string v) : DataNode(Data::Type::String), value(std::move(v)) {}
    std::string value;
};

// Lists and arrays share one layout; only the kind differs.
struct ItemsNode : DataNode {
    ItemsNode(Data::Type t, std::vector<Data> v) : DataNode(t), items(std::move(v)) {}
    std::vector<Data> items;
};

/// Members in insertion order. Small objects are searched in order; from
/// `indexThreshold` members on, an open-addressing index of member positions is kept.
struct ObjectNode : DataNode {
    static constexpr std::size_t indexThreshold = 12;

    ObjectNode() : DataNode(Data::Type::Object) {}
    Data::Members members;
    std::vector<std::uint32_t> index;  // slot -> member position + 1, 0 when free

    inline const Data* find(std::string_view key) const noexcept;
    Data* find(std::string_view key) noexcept {
        return const_cast<Data*>(static_cast<const ObjectNode*>(this)->find(key));
    }
    void set(std::string key, Data value);
    void reserve(std::size_t count) { members.reserve(count); }

private:
    void rebuildIndex();
    void indexMember(std::uint32_t position);
};

struct IntegerNode : DataNode {
    explicit IntegerNode(std::int64_t v, std::uint8_t where = OnHeap) noexcept
        : DataNode(Data::Type::Integer, where), value(v) {}
    std::int64_t value;
};

struct FloatingNode : DataNode {
    FloatingNode(double v, bool text, std::uint8_t where = OnHeap) noexcept
        : DataNode(Data::Type::Floating, where, text ? 1 : 0), value(v) {}
    bool hasText() const noexcept { return aux != 0; }
    double value;
};

/// A floating number whose text differs from the shortest text of its value ("1.50").
struct FloatingTextNode : FloatingNode {
    FloatingTextNode(double v, std::string t) : FloatingNode(v, true), text(std::move(t)) {}
    std::string text;
};

// Booleans are two shared immutable nodes: making one allocates nothing.
struct BooleanNode : DataNode {
    constexpr explicit BooleanNode(bool v) noexcept : DataNode(Data::Type::Boolean), value(v) {}
    bool value;
};

// Shared, so that a clone calls the same callable: a call never changes it.
struct LambdaNode : DataNode {
    explicit LambdaNode(std::shared_ptr<const Lambda> l) noexcept
        : DataNode(Data::Type::Lambda), lambda(std::move(l)) {}
    std::shared_ptr<const Lambda> lambda;
};

// ---- Arena nodes: the header's length, then their contents in the same allocation ----

struct ArenaString : DataNode {
    const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    std::string_view view() const noexcept { return {bytes(), static_cast<std::size_t>(length())}; }
};

struct ArenaItems : DataNode {
    const Data* items() const noexcept { return reinterpret_cast<const Data*>(this + 1); }
};

struct ArenaMember {
    const ArenaString* key;
    Data value;
};

/// Members in order; from `ObjectNode::indexThreshold` members on they are followed by an
/// open-addressing index of member positions (`indexSlots` of them, half full at most).
struct ArenaObject : DataNode {
    const ArenaMember* members() const noexcept { return reinterpret_cast<const ArenaMember*>(this + 1); }
    const std::uint32_t* index() const noexcept {
        return reinterpret_cast<const std::uint32_t*>(members() + length());
    }
    static std::size_t indexSlots(std::size_t count) noexcept {
        std::size_t capacity = 32;
        while (capacity < count * 2) capacity *= 2;
        return capacity;
    }
    inline const Data* find(std::string_view key) const noexcept;
};

/// A floating number whose text differs from the shortest text of its value.
struct ArenaFloatingText : FloatingNode {
    ArenaFloatingText(double v, const ArenaString* t) noexcept : FloatingNode(v, true, InArena), text(t) {}
    const ArenaString* text;
};

inline std::size_t hashKey(std::string_view key) noexcept { return std::hash<std::string_view>()(key); }

/// Whether `size` bytes at `a` and `b` are equal. Keys are mostly short: up to 16 bytes they
/// are compared with two overlapping loads (never past either end) instead of a call.
inline bool sameBytes(const char* a, const char* b, std::size_t size) noexcept {
    if (size >= 8) {
        if (size > 16) return std::memcmp(a, b, size) == 0;
        std::uint64_t x, y, u, v;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        std::memcpy(&u, a + size - 8, 8);
        std::memcpy(&v, b + size - 8, 8);
        return ((x ^ y) | (u ^ v)) == 0;
    }
    if (size >= 4) {
        std::uint32_t x, y, u, v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&u, a + size - 4, 4);
        std::memcpy(&v, b + size - 4, 4);
        return ((x ^ y) | (u ^ v)) == 0;
    }
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

inline bool sameKey(const std::string& stored, std::string_view key) noexcept {
    return stored.size() == key.size() && sameBytes(stored.data(), key.data(), key.size());
}

inline bool sameKey(const ArenaString* stored, std::string_view key) noexcept {
    return stored->length() == key.size() && sameBytes(stored->bytes(), key.data(), key.size());
}

inline const Data* ArenaObject::find(std::string_view key) const noexcept {
    const std::size_t n = static_cast<std::size_t>(length());
    const ArenaMember* first = members();
    if (n < ObjectNode::indexThreshold) {
        for (std::size_t i = 0; i < n; ++i)
            if (sameKey(first[i].key, key)) return &first[i].value;
        return nullptr;
    }
    const std::uint32_t* slots = index();
    const std::size_t mask = indexSlots(n) - 1;
    for (std::size_t slot = hashKey(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots[slot];
        if (entry == 0) return nullptr;
        if (sameKey(first[entry - 1].key, key)) return &first[entry - 1].value;
    }
}

// Inline: every name the engine resolves comes here.
inline const Data* ObjectNode::find(std::string_view key) const noexcept {
    if (index.empty()) {
        for (const auto& member : members)
            if (sameKey(member.first, key)) return &member.second;
        return nullptr;
    }
    const std::size_t mask = index.size() - 1;
    for (std::size_t slot = hashKey(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = index[slot];
        if (entry == 0) return nullptr;
        const Data::Member& member = members[entry - 1];
        if (sameKey(member.first, key)) return &member.second;
    }
}

/// The member `key` of `value` when it is an object, else null.
inline const Data* findMember(const Data& value, std::string_view key) noexcept {
    if (value.type() != Data::Type::Object) return nullptr;
    const DataNode* node = DataNode::of(value);
    if (node->inArena()) return static_cast<const ArenaObject*>(node)->find(key);
    return static_cast<const ObjectNode*>(node)->find(key);
}

/// The text of a `String` value, wherever it lives.
inline std::string_view stringOf(const Data& value) noexcept {
    const DataNode* node = DataNode::of(value);
    if (node->inArena()) return static_cast<const ArenaString*>(node)->view();
    return static_cast<const StringNode*>(node)->value;
}

/// The items of a `List` or an `Array` value, wherever they live.
struct ItemsView {
    const Data* first;
    std::size_t size;
    const Data* begin() const noexcept { return first; }
    const Data* end() const noexcept { return first + size; }
};

inline ItemsView itemsOf(const Data& value) noexcept {
    const DataNode* node = DataNode::of(value);
    if (node->inArena())
        return {static_cast<const ArenaItems*>(node)->items(), static_cast<std::size_t>(node->length())};
    const auto& items = static_cast<const ItemsNode*>(node)->items;
    return {items.data(), items.size()};
}

/// Data::isEmpty, inline for the engine.
inline bool isEmptyValue(const Data& value) noexcept {
    const DataNode* node = DataNode::of(value);
    switch (value.type()) {
        case Data::Type::Null: return true;
        // An arena string or container is empty when its length is.
        case Data::Type::String:
            return node->inArena() ? node->length() == 0 : static_cast<const StringNode*>(node)->value.empty();
        case Data::Type::List:
        case Data::Type::Array:
            return node->inArena() ? node->length() == 0 : static_cast<const ItemsNode*>(node)->items.empty();
        case Data::Type::Object:
            return node->inArena() ? node->length() == 0 : static_cast<const ObjectNode*>(node)->members.empty();
        case Data::Type::Boolean: return !static_cast<const BooleanNode*>(DataNode::of(value))->value;
        case Data::Type::Lambda:
        case Data::Type::Integer:
        case Data::Type::Floating: return false;
    }
    return true;
}

/// Enough room for any integer or shortest double text.
constexpr std::size_t scalarTextCapacity = 32;

/// The printed text of a scalar or string without allocating: a view of stored text, or of
/// `buffer` for numbers and booleans. Other kinds give an empty view.
std::string_view scalarText(const Data& value, char (&buffer)[scalarTextCapacity]) noexcept;

/// An object with room for `count` members, filled by `set`.
Data makeObject(std::size_t count);

}  // namespace quorlane::detail
