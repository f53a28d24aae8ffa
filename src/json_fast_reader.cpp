// The fast JSON reader: an on-demand SIMD parser walks the document and sends the builder
// the very events the JSON library's parser sends, so values, limits and their order of
// checks are the builder's alone. Whatever this reader refuses, or anything the builder
// refuses on its events, goes back to the reference, which gives the message.
#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "json_data_builder.hpp"
#include "json_parse.hpp"

namespace quorlane::detail {
namespace {

namespace od = simdjson::ondemand;

// Thrown inside the walk when the reader refuses the text; never leaves this file.
struct Refused {};

void check(simdjson::error_code error) {
    if (error != simdjson::SUCCESS) throw Refused{};
}

void check(bool accepted) {
    if (!accepted) throw Refused{};
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A raw token runs up to the next token, so it may end in blanks.
std::string_view trimmed(std::string_view token) {
    while (!token.empty() && isJsonSpace(token.back())) token.remove_suffix(1);
    return token;
}

// Checks a number token against the JSON grammar and says whether it has a fraction or an
// exponent. The tokens are read here rather than by the SIMD parser, whose conversion of
// floating numbers with many digits is not exact in the version this builds with.
bool readNumberShape(std::string_view token, bool& floating) {
    std::size_t i = 0;
    const std::size_t n = token.size();
    if (i < n && token[i] == '-') ++i;
    if (i >= n || !isDigit(token[i])) return false;
    if (token[i] == '0') {
        ++i;
    } else {
        while (i < n && isDigit(token[i])) ++i;
    }
    floating = false;
    if (i < n && token[i] == '.') {
        floating = true;
        const std::size_t start = ++i;
        while (i < n && isDigit(token[i])) ++i;
        if (i == start) return false;
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        floating = true;
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < n && isDigit(token[i])) ++i;
        if (i == start) return false;
    }
    return i == n;
}

template <class Number>
Number convert(std::string_view token) {
    Number number{};
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
    // Out of range is refused here: a floating number the reference reads as zero or as
    // infinity, an integer it reads as a floating number; the reference decides.
    if (error != std::errc() || end != token.data() + token.size()) throw Refused{};
    return number;
}

// The reference parser refuses an escaped surrogate that is not half of a pair; this reader
// may let one through as the three bytes of an encoded surrogate (lead byte 0xED). The input
// itself is valid UTF-8 by then, so that byte can only come from an escape.
void checkUnescaped(std::string_view text) {
    if (std::memchr(text.data(), 0xED, text.size()) != nullptr)
        check(simdjson::validate_utf8(text.data(), text.size()));
}

std::string_view tokenOf(od::value& value) { return value.raw_json_token(); }

std::string_view tokenOf(od::document& document) {
    std::string_view token;
    check(document.raw_json_token().get(token));
    return token;
}

class Walker {
public:
    explicit Walker(Data::JSONDataBuilder& builder) : builder_(builder) {}

    // The root may be a scalar, which the on-demand parser reads through the document only.
    void root(od::document& document) {
        od::json_type type;
        check(document.type().get(type));
        if (type == od::json_type::array || type == od::json_type::object) {
            od::value value;
            check(document.get_value().get(value));
            walk(value);
        } else {
            scalar(document, type);
            // A root number is read from its token, which leaves it unconsumed; reading it
            // again moves past it (its value is not used).
            double ignored;
            if (type == od::json_type::number) check(document.get_double().get(ignored));
        }
        // Only blanks may follow the root value.
        const char* next = nullptr;
        check(document.current_location().get(next) == simdjson::OUT_OF_BOUNDS);
    }

private:
    // One frame per open container, on the heap rather than the call stack, so that the
    // deepest document the limits allow is read on a small thread stack too. A frame's
    // iterator moves on only once the item it gave is read, containers included.
    struct Frame {
        bool isObject;
        bool advance;
        od::array_iterator item;
        od::array_iterator itemsEnd;
        od::object_iterator member;
        od::object_iterator membersEnd;
    };

    void walk(od::value& top) {
        std::vector<Frame> frames;
        if (open(top, frames)) return;
        while (!frames.empty()) {
            Frame& frame = frames.back();
            od::value next;
            if (frame.isObject) {
                if (frame.advance) ++frame.member;
                frame.advance = true;
                if (!(frame.member != frame.membersEnd)) {
                    frames.pop_back();
                    check(builder_.end_object());
                    continue;
                }
                od::field field;
                check(std::move(*frame.member).get(field));
                std::string_view key;
                check(field.unescaped_key().get(key));
                checkUnescaped(key);
                check(builder_.keyValue(key));
                next = std::move(field).value();
            } else {
                if (frame.advance) ++frame.item;
                frame.advance = true;
                if (!(frame.item != frame.itemsEnd)) {
                    frames.pop_back();
                    check(builder_.end_array());
                    continue;
                }
                check(std::move(*frame.item).get(next));
            }
            open(next, frames);  // may grow the stack: `frame` is not used after this
        }
    }

    // Reads a scalar at once and returns true; pushes a frame for a container.
    bool open(od::value& value, std::vector<Frame>& frames) {
        od::json_type type;
        check(value.type().get(type));
        Frame frame{type == od::json_type::object, false, {}, {}, {}, {}};
        if (type == od::json_type::array) {
            od::array array;
            check(value.get_array().get(array));
            check(builder_.start_array(0));
            check(array.begin().get(frame.item));
            check(array.end().get(frame.itemsEnd));
        } else if (type == od::json_type::object) {
            od::object object;
            check(value.get_object().get(object));
            check(builder_.start_object(0));
            check(object.begin().get(frame.member));
            check(object.end().get(frame.membersEnd));
        } else {
            scalar(value, type);
            return true;
        }
        frames.push_back(frame);
        return false;
    }

    // Numbers reach the builder as the reference parser sends them: a literal with a
    // fraction or an exponent as a floating number with its text, a negative integer as
    // signed, any other integer as unsigned.
    template <class Value>
    void scalar(Value& value, od::json_type type) {
        switch (type) {
            case od::json_type::number: {
                const std::string_view token = trimmed(tokenOf(value));
                bool floating = false;
                check(readNumberShape(token, floating));
                if (floating)
                    check(builder_.numberFloat(convert<double>(token), token));
                else if (token.front() == '-')
                    check(builder_.number_integer(convert<std::int64_t>(token)));
                else
                    check(builder_.number_unsigned(convert<std::uint64_t>(token)));
                return;
            }
            case od::json_type::string: {
                std::string_view text;
                check(value.get_string().get(text));
                checkUnescaped(text);
                check(builder_.stringValue(text));
                return;
            }
            case od::json_type::boolean: {
                bool flag;
                check(value.get_bool().get(flag));
                check(builder_.boolean(flag));
                return;
            }
            case od::json_type::null: {
                bool isNull;
                check(value.is_null().get(isNull));
                check(isNull);
                check(builder_.null());
                return;
            }
            default: throw Refused{};
        }
    }

    Data::JSONDataBuilder& builder_;
};

}  // namespace

std::optional<Data> parseJSONFast(std::string_view text, const Data::ParseLimits& limits) {
    // The reference skips one byte-order mark at the very start.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    try {
        // The reader looks past the end of its input, so it reads a padded copy.
        const simdjson::padded_string padded(text.data(), text.size());
        od::parser parser;
        od::document document;
        check(parser.iterate(padded).get(document));
        Data::JSONDataBuilder builder(limits);
        Walker(builder).root(document);
        return builder.takeResult();
    } catch (const Refused&) {
    } catch (const Exception&) {
        // A limit, a number out of range or a builder check: the reference says which.
    } catch (const std::bad_alloc&) {
        // The reader's buffers take several bytes per input byte; the reference needs none.
    }
    return std::nullopt;
}

}  // namespace quorlane::detail
