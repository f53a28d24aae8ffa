// Data from a value of the nlohmann JSON library that the program itself uses, converted
// node by node, never through text. Include it only where that library is available; the
// copy the library parses with stays inside it and never meets this one.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/limits.hpp"

namespace quorlane {

namespace detail {

template <class BasicJson>
Data dataFromNlohmann(const BasicJson& json, std::size_t depth) {
    using Kind = typename BasicJson::value_t;
    // Nested as deep as a document loaded under the default limits may be, and no deeper.
    if (depth >= DataParseLimits::defaultMaxDepth) throw Exception("JSON nesting limit exceeded");
    switch (json.type()) {
        case Kind::null: return Data();
        case Kind::boolean: return Data::boolean(json.template get<bool>());
        case Kind::number_integer:
            return Data::integer(static_cast<std::int64_t>(json.template get<typename BasicJson::number_integer_t>()));
        case Kind::number_unsigned: {
            const auto value = json.template get<typename BasicJson::number_unsigned_t>();
            if (value > static_cast<typename BasicJson::number_unsigned_t>(INT64_MAX))
                throw Exception("JSON integer is outside the supported range");
            return Data::integer(static_cast<std::int64_t>(value));
        }
        case Kind::number_float: {
            const double value = static_cast<double>(json.template get<typename BasicJson::number_float_t>());
            if (!std::isfinite(value)) throw Exception("Invalid JSON floating-point value");
            return Data::floating(value);
        }
        case Kind::string: {
            const auto& text = json.template get_ref<const typename BasicJson::string_t&>();
            return Data::string(std::string(text.data(), text.size()));
        }
        case Kind::array: {
            std::vector<Data> items;
            items.reserve(json.size());
            for (const auto& item : json) items.push_back(dataFromNlohmann(item, depth + 1));
            return Data::array(std::move(items));
        }
        case Kind::object: {
            Data object = Data::object();
            for (auto member = json.begin(); member != json.end(); ++member) {
                const auto& key = member.key();
                object.set(std::string(key.data(), key.size()), dataFromNlohmann(member.value(), depth + 1));
            }
            return object;
        }
        case Kind::binary: throw Exception("A JSON binary value has no data equivalent");
        case Kind::discarded: break;
    }
    throw Exception("Invalid JSON data");
}

}  // namespace detail

/// Any `nlohmann::basic_json` (`nlohmann::json`, `nlohmann::ordered_json`, ...): members in
/// the value's own order, integers as integers (an unsigned one above the signed 64-bit
/// range is refused), floating numbers printed as their shortest text. Throws `Exception`
/// for binary values, non-finite numbers and values nested deeper than 255 levels.
template <class BasicJson>
struct DataConversion<BasicJson, std::enable_if_t<nlohmann::detail::is_basic_json<BasicJson>::value>> {
    static Data convert(const BasicJson& json) { return detail::dataFromNlohmann(json, 0); }
};

}  // namespace quorlane
