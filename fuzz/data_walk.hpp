// What a loaded data value holds, counted without trusting the loader: the data fuzzers
// check that an accepted document stays within the limits it was loaded under.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorlane/data.hpp"

namespace data_fuzz {

/// Limits that small fuzz inputs reach; the same for every data format.
inline quorlane::Data::ParseLimits tightDataLimits() {
    quorlane::Data::ParseLimits limits;
    limits.maxInputBytes = 256;
    limits.maxDepth = 4;
    limits.maxNodes = 24;
    limits.maxStringBytes = 48;
    limits.maxContainerEntries = 16;
    return limits;
}

struct DataCounts {
    std::uint64_t nodes = 0;
    std::uint64_t entries = 0;
    std::uint64_t stringBytes = 0;
    std::uint64_t levels = 0;  // containers open around the deepest value, plus one
};

/// Counts with an explicit stack, so a walk of any depth costs no stack. A repeated key
/// leaves one member behind while the loader charged both, so these counts never exceed
/// what was charged.
inline DataCounts countData(const quorlane::Data& root) {
    DataCounts counts;
    std::vector<std::pair<const quorlane::Data*, std::uint64_t>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, level] = pending.back();
        pending.pop_back();
        ++counts.nodes;
        if (level > counts.levels) counts.levels = level;
        switch (value->type()) {
            case quorlane::Data::Type::String: counts.stringBytes += value->stringValue().size(); break;
            case quorlane::Data::Type::Floating: counts.stringBytes += value->toString().size(); break;
            case quorlane::Data::Type::Array:
            case quorlane::Data::Type::List: {
                const auto& items = value->type() == quorlane::Data::Type::Array ? value->arrayItems()
                                                                                 : value->listItems();
                for (const quorlane::Data& item : items) {
                    ++counts.entries;
                    pending.emplace_back(&item, level + 1);
                }
                break;
            }
            case quorlane::Data::Type::Object:
                for (const auto& [key, member] : value->objectItems()) {
                    ++counts.entries;
                    counts.stringBytes += key.size();
                    pending.emplace_back(&member, level + 1);
                }
                break;
            default: break;
        }
    }
    return counts;
}

/// "" when the counts of an accepted document respect `limits`, else which one it passes.
inline std::string checkWithinLimits(const quorlane::Data& data, const quorlane::Data::ParseLimits& limits) {
    const DataCounts counts = countData(data);
    if (counts.nodes > limits.maxNodes) return "accepted past the node limit";
    if (counts.entries > limits.maxContainerEntries) return "accepted past the container entry limit";
    if (counts.stringBytes > limits.maxStringBytes) return "accepted past the string byte limit";
    if (counts.levels > limits.maxDepth || counts.levels > 256) return "accepted past the nesting limit";
    return "";
}

}  // namespace data_fuzz
