// JSON text to Data: the fast reader for documents it accepts, the JSON library's event
// parser for everything else, so that every refusal carries the reference's message.
#include <cstring>
#include <string>

#include "json_data_builder.hpp"
#include "json_parse.hpp"

namespace quorlane {

using Json = detail::Json;

namespace detail {
namespace {

Data runEventParser(std::string_view text, const Data::ParseLimits& limits) {
    Data::JSONDataBuilder builder(limits);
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

// The event parser takes a NUL byte for the end of the input, so a document followed by a
// NUL and anything at all would load. A NUL after the root value is refused as the parser
// refuses any other byte there: it reads the text again with that byte made an ordinary
// invalid one, and its report names the NUL.
[[noreturn]] void refuseTrailingNul(std::string_view text, std::size_t offset, const Data::ParseLimits& limits) {
    std::string copy(text);
    copy[offset] = '\x01';
    try {
        runEventParser(copy, limits);
    } catch (const Exception& e) {
        std::string message = e.what();
        const std::string shown = "<U+0001>";
        const std::size_t at = message.rfind(shown);
        if (at != std::string::npos) message.replace(at, shown.size(), "<U+0000>");
        throw Exception(message);
    }
    throw Exception("Invalid JSON data");
}

}  // namespace

Data parseJSONReference(std::string_view text, const Data::ParseLimits& limits) {
    Data result = runEventParser(text, limits);
    // A NUL anywhere before the end of the root value fails the parse already.
    if (const void* nul = std::memchr(text.data(), 0, text.size()))
        refuseTrailingNul(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()), limits);
    return result;
}

}  // namespace detail

Data Data::parseJSON(std::string_view text, const ParseLimits& limits) {
    if (std::optional<Data> fast = detail::parseJSONFast(text, limits)) return std::move(*fast);
    return detail::parseJSONReference(text, limits);
}

Data Data::fromJSON(std::string_view text, const ParseLimits& limits) {
    if (text.size() > limits.maxInputBytes) throw Exception("JSON input byte limit exceeded");
    return parseJSON(text, limits);
}

}  // namespace quorlane
