// The message of whatever `call` throws, so that tests compare messages exactly.
#pragma once

#include <exception>
#include <string>

namespace quorlane_test {

template <typename Call>
std::string failureOf(Call call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace quorlane_test
