// The running account of one data load, shared by the JSON and YAML loaders: the limits,
// the order they are checked in and the words of their messages live here alone.
#pragma once

#include <cstdint>
#include <string>

#include "nesting_ceiling.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane::detail {

/// The counters only grow, so each limit holds for the whole document. Every message is
/// the loader's prefix ("JSON", "YAML") followed by the limit's own ending.
struct ParseBudget {
    const Data::ParseLimits* limits;
    const char* prefix;
    std::uint64_t nodes;
    std::uint64_t stringBytes;
    std::uint64_t containerEntries;

    [[noreturn]] void fail(const char* suffix) const { throw Exception(std::string(prefix) + suffix); }

    void chargeContainerEntry() {
        if (containerEntries >= limits->maxContainerEntries) fail(" container entry limit exceeded");
        ++containerEntries;
    }

    void chargeStringBytes(std::uint64_t n) {
        if (stringBytes > limits->maxStringBytes || limits->maxStringBytes - stringBytes < n)
            fail(" string byte limit exceeded");
        stringBytes += n;
    }

    /// A value beginning inside `depth` open containers: nesting first, then the node count.
    /// An item of a sequence is charged its container entry before this.
    void chargeNode(std::uint64_t depth) {
        if (depth > nestingCeiling || depth >= limits->maxDepth) fail(" nesting limit exceeded");
        if (nodes >= limits->maxNodes) fail(" node count limit exceeded");
        ++nodes;
    }

    /// Whether a whole subtree, with its deepest value `deepest` containers down, passes no
    /// limit, so that it may be charged at once.
    bool fits(std::uint64_t entries, std::uint64_t subtreeNodes, std::uint64_t bytes, std::uint64_t deepest) const {
        return deepest <= nestingCeiling && deepest < limits->maxDepth &&
               limits->maxContainerEntries - containerEntries >= entries && limits->maxNodes - nodes >= subtreeNodes &&
               limits->maxStringBytes - stringBytes >= bytes;
    }

    void chargeWhole(std::uint64_t entries, std::uint64_t subtreeNodes, std::uint64_t bytes) {
        containerEntries += entries;
        nodes += subtreeNodes;
        stringBytes += bytes;
    }
};

}  // namespace quorlane::detail
