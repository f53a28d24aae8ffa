// One fuzz input through Data::fromJSON, shared by the fuzzer and by the test that runs the
// seed corpus.
//
// The text is loaded under the default limits and under tight ones. A refusal must be a
// `quorlane::Exception`; an accepted document must stay within its limits (counted again
// here) and must agree, value for value, with the same text parsed by the JSON parser's own
// document reader; a document that reader accepts may be refused only for a limit or a
// number this library does not represent.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "data_walk.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

namespace data_fuzz {

/// "" when `data` holds what `json` holds.
inline std::string compareWithDocument(const quorlane::Data& data, const nlohmann::json& json) {
    using T = quorlane::Data::Type;
    switch (json.type()) {
        case nlohmann::json::value_t::null:
            return data.type() == T::Null ? "" : "null differs";
        case nlohmann::json::value_t::boolean:
            return data.type() == T::Boolean && data.booleanValue() == json.get<bool>() ? "" : "boolean differs";
        case nlohmann::json::value_t::number_integer:
            return data.type() == T::Integer && data.integerValue() == json.get<std::int64_t>() ? ""
                                                                                                : "integer differs";
        case nlohmann::json::value_t::number_unsigned:
            return data.type() == T::Integer && data.integerValue() >= 0 &&
                           static_cast<std::uint64_t>(data.integerValue()) == json.get<std::uint64_t>()
                       ? ""
                       : "integer differs";
        case nlohmann::json::value_t::number_float: {
            const double expected = json.get<double>();
            const double got = data.floatingValue();
            return data.type() == T::Floating && std::memcmp(&expected, &got, sizeof got) == 0
                       ? ""
                       : "floating number differs";
        }
        case nlohmann::json::value_t::string:
            return data.type() == T::String && data.stringValue() == json.get_ref<const std::string&>()
                       ? ""
                       : "string differs";
        case nlohmann::json::value_t::array: {
            if (data.type() != T::Array || data.arrayItems().size() != json.size()) return "array differs";
            for (std::size_t i = 0; i < json.size(); ++i) {
                std::string problem = compareWithDocument(data.arrayItems()[i], json[i]);
                if (!problem.empty()) return problem;
            }
            return "";
        }
        case nlohmann::json::value_t::object: {
            if (data.type() != T::Object || data.objectItems().size() != json.size()) return "object differs";
            for (const auto& [key, value] : json.items()) {
                const quorlane::Data* member = data.find(key);
                if (member == nullptr) return "member missing";
                std::string problem = compareWithDocument(*member, value);
                if (!problem.empty()) return problem;
            }
            return "";
        }
        default: return "unexpected document value";
    }
}

inline bool isNumberRefusal(std::string_view message) {
    return message == "JSON integer is outside the supported range" ||
           message == "Invalid JSON floating-point value";
}

inline bool isLimitRefusal(std::string_view message) {
    const std::string_view suffix = " limit exceeded";
    return message.size() > suffix.size() && message.substr(message.size() - suffix.size()) == suffix;
}

/// The whole harness for one input; "" when everything held.
inline std::string runJsonDataInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    // Under tight limits: a refusal or a document within them.
    const quorlane::Data::ParseLimits tight = tightDataLimits();
    try {
        const quorlane::Data data = quorlane::Data::fromJSON(text, tight);
        if (std::string problem = checkWithinLimits(data, tight); !problem.empty()) return "tight: " + problem;
    } catch (const quorlane::Exception& e) {
        if (std::string_view(e.what()).empty()) return "refused without a message";
    }

    // Under the default limits, against the parser's document reader. Documents nested
    // deeper than the library's ceiling are the reader's to judge alone.
    const quorlane::Data::ParseLimits defaults;
    nlohmann::json document;
    bool documentAccepted = true;
    try {
        document = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
        documentAccepted = false;
    }
    // The document reader takes a NUL byte for the end of the text; the library refuses one.
    if (text.find('\0') != std::string_view::npos) documentAccepted = false;
    try {
        const quorlane::Data data = quorlane::Data::fromJSON(text, defaults);
        if (std::string problem = checkWithinLimits(data, defaults); !problem.empty()) return problem;
        if (!documentAccepted) return "accepted a document the parser refuses";
        if (std::string problem = compareWithDocument(data, document); !problem.empty()) return problem;
    } catch (const quorlane::Exception& e) {
        const std::string_view message = e.what();
        if (message.empty()) return "refused without a message";
        if (documentAccepted && !isNumberRefusal(message) && !isLimitRefusal(message))
            return "refused a document the parser accepts: " + std::string(message);
    }
    return "";
}

}  // namespace data_fuzz
