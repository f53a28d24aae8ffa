// JSON text to Data: the parser's events build the tree directly, under the parse limits.
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "json_data_builder.hpp"

namespace quorlane {

using Json = detail::Json;

Data Data::parseJSON(std::string_view text, const ParseLimits& limits) {
    JSONDataBuilder builder(limits);
    bool ok;
    try {
        ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                             nlohmann::detail::input_format_t::json, true, false);
    } catch (const nlohmann::detail::exception& e) {
        throw Exception(std::string("Invalid JSON data: ") + e.what());
    }
    if (!ok) throw Exception("Invalid JSON data");
    return builder.takeResult();
}

Data Data::fromJSON(std::string_view text, const ParseLimits& limits) {
    if (text.size() > limits.maxInputBytes) throw Exception("JSON input byte limit exceeded");
    return parseJSON(text, limits);
}

}  // namespace quorlane
