// An object's keys in the order its members were first set, for tests that check that order.
#pragma once

#include <string>
#include <vector>

#include "quorlane/data.hpp"

namespace quorlane_test {

inline std::vector<std::string> keysOf(const quorlane::Data& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.objectItems()) keys.push_back(member.first);
    return keys;
}

}  // namespace quorlane_test
