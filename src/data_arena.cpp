/*
 * Hands out memory for loaded trees by bumping a cursor through blocks that start at 4096 bytes
 * and double up to 1 MiB. Every block is entered in a process-wide address map, so any arena node
 * can find its arena by address; freeing a root and building the accessors' views rely on this.
 * The makers lay out each string, item array and object with its contents in the same allocation,
 * and objects fold repeated keys before they are placed. Views are copied out on first request
 * under a mutex and kept until the arena is destroyed.
 */
#include "data_arena.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <new>

namespace quorlane::detail {

namespace {

// Which arena a block belongs to, by address. Consulted only where an arena node has to
// find its arena (freeing a root, the public accessors' views), never while loading or
// rendering. Never destroyed, so that trees freed during program exit still find it.
struct BlockRegistry {
    std::mutex mutex;
    // Keyed by block start, so an ordered search finds the last block that starts at or below an
    // address.
    std::map<std::uintptr_t, std::pair<std::uintptr_t, DataArena*>> blocks;  // start -> end, owner
};

BlockRegistry& registry() {
    static BlockRegistry* const instance = new BlockRegistry;
    return *instance;
}

// Caps the doubling of block sizes: 4096, 8192, and so on up to 2^20.
constexpr std::size_t maxBlockSize = std::size_t(1) << 20;

// Rounds up to a multiple of 8, so every piece keeps DataNode's alignment and its low tag bits
// free: 13 becomes 16, and 16 stays 16.
std::size_t roundUp(std::size_t bytes) noexcept { return (bytes + 7) & ~std::size_t(7); }

// Splits a 48-bit length to match DataNode::length: for 2^32 + 5, aux gets 1 and count gets 5.
void setLength(DataNode& node, std::uint64_t length) noexcept {
    node.aux = static_cast<std::uint16_t>(length >> 32);
    node.count = static_cast<std::uint32_t>(length);
}

// Repeated keys from key() are usually the very same node, so the pointer test settles most
// compares.
bool sameArenaKey(const ArenaString* a, const ArenaString* b) noexcept {
    return a == b || sameKey(a, b->view());
}

}  // namespace

struct DataArena::Cache {
    std::string text;
    std::vector<Data> items;
    Data::Members members;

    // The values are copies of words whose nodes the tree owns.
    ~Cache() {
        // forget only clears the word, so destroying these vectors leaves the tree's nodes alone.
        for (Data& item : items) DataNode::forget(item);
        for (Data::Member& member : members) DataNode::forget(member.second);
    }
};

DataArena::DataArena() = default;

DataArena::~DataArena() {
    // Views go first, while the blocks their words point into are still allocated.
    caches_.clear();
    BlockRegistry& blocks = registry();
    {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        // Unregistered before being freed, so the registry never maps an address to a freed block
        // or to this dying arena.
        for (const auto& block : blocks_) blocks.blocks.erase(reinterpret_cast<std::uintptr_t>(block.first));
    }
    for (const auto& block : blocks_) ::operator delete(block.first);
}

DataArena& DataArena::of(const DataNode* node) noexcept {
    BlockRegistry& blocks = registry();
    const auto address = reinterpret_cast<std::uintptr_t>(node);
    std::lock_guard<std::mutex> lock(blocks.mutex);
    // Blocks at 0x1000 and 0x5000 with a node at 0x1040: upper_bound yields 0x5000, and stepping
    // back gives 0x1000.
    auto found = blocks.blocks.upper_bound(address);
    --found;  // an arena node lies in one of the blocks: there is one at or below it
    return *found->second.second;
}

Data DataArena::adoptRoot(std::unique_ptr<DataArena> arena, Data value) noexcept {
    DataNode* node = DataNode::of(value);
    // Null, inline integers and heap nodes such as booleans cannot carry the arena, so the
    // unique_ptr frees it on return. ArenaRoot still counts as inArena.
    if (node != nullptr && !DataNode::isInlineInteger(node) && node->inArena()) {
        node->place = ArenaRoot;
        arena.release();  // owned by the root from now on
    }
    return value;
}

// Deleting the arena frees every block, the root's own included.
void DataArena::releaseRoot(const DataNode* root) noexcept { delete &of(root); }

void* DataArena::allocateBlock(std::size_t bytes) {
    void* block = ::operator new(bytes);
    // If the bookkeeping throws, the new block is freed and nothing has been registered yet.
    try {
        blocks_.emplace_back(block, bytes);
    } catch (...) {
        ::operator delete(block);
        throw;
    }
    BlockRegistry& blocks = registry();
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    std::lock_guard<std::mutex> lock(blocks.mutex);
    blocks.blocks.emplace(start, std::make_pair(start + bytes, this));
    return block;
}

void* DataArena::allocate(std::size_t bytes) {
    bytes = roundUp(bytes);
    // A fresh arena has null cursor_ and end_, so its first request falls through to a new block.
    if (static_cast<std::size_t>(end_ - cursor_) >= bytes) {
        void* at = cursor_;
        cursor_ += bytes;
        return at;
    }
    // A large piece gets a block of its own, so the current block's room is not given up.
    if (bytes > nextBlockSize_ / 4) return allocateBlock(bytes);
    char* block = static_cast<char*>(allocateBlock(nextBlockSize_));
    cursor_ = block + bytes;
    end_ = block + nextBlockSize_;
    nextBlockSize_ = std::min(nextBlockSize_ * 2, maxBlockSize);
    return block;
}

ArenaString* DataArena::makeString(std::string_view text) {
    // The bytes follow the header with no terminator; the length lives only in the header.
    auto* node = static_cast<ArenaString*>(allocate(sizeof(DataNode) + text.size()));
    new (node) DataNode(Data::Type::String, InArena);
    setLength(*node, text.size());
    if (!text.empty()) std::memcpy(const_cast<char*>(node->bytes()), text.data(), text.size());
    return node;
}

Data DataArena::string(std::string_view text) { return DataNode::wrap(makeString(text)); }

const ArenaString* DataArena::key(std::string_view text) {
    std::size_t slot = text.size();
    // For "id", the slot is 2*31 + 105*7 + 100 = 897, and 897 % 64 = 1. Keys that collide on a
    // slot simply replace each other, and sameKey keeps a collision from returning the wrong key.
    if (!text.empty()) slot = slot * 31 + static_cast<unsigned char>(text.front()) * 7 +
                              static_cast<unsigned char>(text.back());
    const ArenaString*& recent = recentKeys_[slot % keyCacheSize];
    if (recent != nullptr && sameKey(recent, text)) return recent;
    recent = makeString(text);
    return recent;
}

Data DataArena::integer(std::int64_t value) {
    // Values in the inline range live in the word and allocate nothing.
    if (value >= inlineIntegerMin && value <= inlineIntegerMax) return Data::integer(value);
    return DataNode::wrap(new (allocate(sizeof(IntegerNode))) IntegerNode(value, InArena));
}

Data DataArena::floating(double value, std::string_view text) {
    // Most numbers are written in their shortest form: those need no text of their own.
    char buffer[scalarTextCapacity];
    const auto shortest = std::to_chars(buffer, buffer + scalarTextCapacity, value);
    // 1.5 written as "1.5" stores no text. Written as "1.50", or if to_chars fails, it keeps its
    // own arena copy of the text.
    if (shortest.ec == std::errc() && std::string_view(buffer, static_cast<std::size_t>(shortest.ptr - buffer)) == text)
        return DataNode::wrap(new (allocate(sizeof(FloatingNode))) FloatingNode(value, false, InArena));
    const ArenaString* ownText = makeString(text);
    return DataNode::wrap(new (allocate(sizeof(ArenaFloatingText))) ArenaFloatingText(value, ownText));
}

Data DataArena::items(Data::Type type, Data* items, std::size_t count) {
    auto* node = static_cast<ArenaItems*>(allocate(sizeof(DataNode) + count * sizeof(Data)));
    new (node) DataNode(type, InArena);
    setLength(*node, count);
    Data* slots = const_cast<Data*>(node->items());
    // The source slots are left moved-from; the caller still destroys them.
    for (std::size_t i = 0; i < count; ++i) new (slots + i) Data(std::move(items[i]));
    return DataNode::wrap(node);
}

Data DataArena::object(PendingMember* members, std::size_t count) {
    // A repeated key moves its value into the first member of that key and leaves the
    // repeat empty; `kept` counts the members that stay. Keys are mostly shared with the
    // records before, so most compares end at the pointers.
    std::size_t kept = 0;
    // Keys a, b, a with values 1, 2, 3 give kept = 2, laid out as a:3, b:2. Small inputs compare
    // linearly; larger ones use a temporary table whose entries are kept position + 1, with 0
    // meaning free.
    if (count < ObjectNode::indexThreshold) {
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t j = 0;
            while (j < kept && !sameArenaKey(members[j].key, members[i].key)) ++j;
            if (j < kept) {
                members[j].value = std::move(members[i].value);
            } else {
                if (j != i) {
                    members[j].key = members[i].key;
                    members[j].value = std::move(members[i].value);
                }
                ++kept;
            }
        }
    } else {
        // indexSlots gives at least twice count, so probing always reaches a free slot.
        std::vector<std::uint32_t> slots(ArenaObject::indexSlots(count), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t slot = hashKey(members[i].key->view()) & mask;
            while (slots[slot] != 0 && !sameArenaKey(members[slots[slot] - 1].key, members[i].key))
                slot = (slot + 1) & mask;
            if (slots[slot] != 0) {
                members[slots[slot] - 1].value = std::move(members[i].value);
                continue;
            }
            if (kept != i) {
                members[kept].key = members[i].key;
                members[kept].value = std::move(members[i].value);
            }
            slots[slot] = static_cast<std::uint32_t>(++kept);
        }
    }
    const std::size_t indexBytes =
        kept < ObjectNode::indexThreshold ? 0 : ArenaObject::indexSlots(kept) * sizeof(std::uint32_t);
    auto* node = static_cast<ArenaObject*>(allocate(sizeof(DataNode) + kept * sizeof(ArenaMember) + indexBytes));
    new (node) DataNode(Data::Type::Object, InArena);
    setLength(*node, kept);
    auto* slots = const_cast<ArenaMember*>(node->members());
    for (std::size_t i = 0; i < kept; ++i) new (slots + i) ArenaMember{members[i].key, std::move(members[i].value)};
    if (indexBytes != 0) {
        auto* index = const_cast<std::uint32_t*>(node->index());
        // Rebuilt rather than copied, since the temporary table was sized for count, not kept.
        std::memset(index, 0, indexBytes);
        const std::size_t mask = ArenaObject::indexSlots(kept) - 1;
        for (std::uint32_t i = 0; i < kept; ++i) {
            std::size_t slot = hashKey(slots[i].key->view()) & mask;
            while (index[slot] != 0) slot = (slot + 1) & mask;
            index[slot] = i + 1;
        }
    }
    return DataNode::wrap(node);
}

template <class Fill>
const DataArena::Cache& DataArena::cached(const DataNode* node, Fill&& fill) {
    // The lock is held through fill as well. The returned reference stays valid after later
    // insertions because each Cache sits behind its own unique_ptr.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    auto found = caches_.find(node);
    if (found != caches_.end()) return *found->second;
    // Filled aside, so that a failure leaves no half-made view behind.
    auto cache = std::make_unique<Cache>();
    fill(*cache);
    return *caches_.emplace(node, std::move(cache)).first->second;
}

const std::string& DataArena::cachedString(const ArenaString* node) {
    return cached(node, [node](Cache& cache) { cache.text.assign(node->view()); }).text;
}

const std::vector<Data>& DataArena::cachedItems(const ArenaItems* node) {
    return cached(node, [node](Cache& cache) {
               const std::size_t count = static_cast<std::size_t>(node->length());
               cache.items.reserve(count);
               for (std::size_t i = 0; i < count; ++i)
                   cache.items.push_back(DataNode::wrap(DataNode::of(node->items()[i])));
           }).items;
}

const Data::Members& DataArena::cachedMembers(const ArenaObject* node) {
    return cached(node, [node](Cache& cache) {
               const std::size_t count = static_cast<std::size_t>(node->length());
               cache.members.reserve(count);
               for (std::size_t i = 0; i < count; ++i) {
                   const ArenaMember& member = node->members()[i];
                   // Keys are copied into std::strings, since Data::Members holds its own key
                   // text.
                   cache.members.emplace_back(std::string(member.key->view()),
                                              DataNode::wrap(DataNode::of(member.value)));
               }
           }).members;
}

}  // namespace quorlane::detail
