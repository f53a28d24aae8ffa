// The JSON parser, in a namespace of the library's own so that its symbols never meet
// another copy of the same parser in the program.
#pragma once

#define NLOHMANN_JSON_NAMESPACE nlohmann::quorlane_private_json
#define NLOHMANN_JSON_NAMESPACE_BEGIN \
    namespace nlohmann {              \
    inline namespace quorlane_private_json {
#define NLOHMANN_JSON_NAMESPACE_END \
    }                               \
    }

#include <nlohmann/json.hpp>
