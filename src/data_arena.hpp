// Loaded trees live in one arena each: the loaders make every node, string and item array of
// a document with a bump of a pointer, and the tree is freed as a whole when its root goes.
// Such trees are never changed in place: asking one for mutable access first turns it into
// ordinary heap nodes (see Data::thaw), so the arena's memory is only ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data_node.hpp"

namespace quorlane::detail {

/// A member waiting to become part of an arena object: its key, already in the arena, and
/// its value.
struct PendingMember {
    const ArenaString* key;
    Data value;
};

class DataArena {
public:
    DataArena();
    ~DataArena();
    DataArena(const DataArena&) = delete;
    DataArena& operator=(const DataArena&) = delete;

    /// The arena that holds `node`, which must be an arena node.
    static DataArena& of(const DataNode* node) noexcept;

    /// `value` as the root of this arena's tree: the arena is then owned by the value and
    /// freed with it. A value outside the arena (null, a boolean, a small integer) leaves the
    /// arena to its owner, which frees it.
    static Data adoptRoot(std::unique_ptr<DataArena> arena, Data value) noexcept;
    /// Frees the arena of a root node.
    static void releaseRoot(const DataNode* root) noexcept;

    // ---- Making nodes (loaders only) ----

    Data string(std::string_view text);
    /// A key for `object`. Keys repeat from record to record, so the last few distinct keys
    /// are kept and handed out again instead of being copied.
    const ArenaString* key(std::string_view text);
    Data integer(std::int64_t value);
    /// A floating number that prints as `text`.
    Data floating(double value, std::string_view text);
    /// A list or an array of the `count` values at `items`, moved in.
    Data items(Data::Type type, Data* items, std::size_t count);
    /// An object of the `count` members at `members`, moved in, in order; a repeated key
    /// keeps the last value in the place of the first, as `Data::set` does.
    Data object(PendingMember* members, std::size_t count);

    // ---- The public accessors' views, made on first use and kept for the arena's life ----

    const std::string& cachedString(const ArenaString* node);
    const std::vector<Data>& cachedItems(const ArenaItems* node);
    const Data::Members& cachedMembers(const ArenaObject* node);

private:
    struct Cache;

    // The view of `node`, made by `fill` when it is asked for the first time.
    template <class Fill>
    const Cache& cached(const DataNode* node, Fill&& fill);

    void* allocate(std::size_t bytes);
    void* allocateBlock(std::size_t bytes);
    ArenaString* makeString(std::string_view text);

    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextBlockSize_ = 4096;
    std::vector<std::pair<void*, std::size_t>> blocks_;

    static constexpr std::size_t keyCacheSize = 64;
    const ArenaString* recentKeys_[keyCacheSize] = {};

    std::mutex cacheMutex_;
    std::unordered_map<const DataNode*, std::unique_ptr<Cache>> caches_;
};

}  // namespace quorlane::detail
