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

    /// The items or members of a piece's container, as if they stood in the container the
    /// builder has open: the piece's own brackets make no events.
    void children(od::document& document) {
        od::value value;
        check(document.get_value().get(value));
        walk(value, true);
        const char* next = nullptr;
        check(document.current_location().get(next) == simdjson::OUT_OF_BOUNDS);
    }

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
        bool spliced;  // a piece's container, whose brackets the builder does not see
        od::array_iterator item;
        od::array_iterator itemsEnd;
        od::object_iterator member;
        od::object_iterator membersEnd;
    };

    void walk(od::value& top, bool splice = false) {
        std::vector<Frame> frames;
        if (open(top, frames, splice)) return;
        while (!frames.empty()) {
            Frame& frame = frames.back();
            od::value next;
            if (frame.isObject) {
                if (frame.advance) ++frame.member;
                frame.advance = true;
                if (!(frame.member != frame.membersEnd)) {
                    const bool spliced = frame.spliced;
                    frames.pop_back();
                    if (!spliced) check(builder_.end_object());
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
                    const bool spliced = frame.spliced;
                    frames.pop_back();
                    if (!spliced) check(builder_.end_array());
                    continue;
                }
                check(std::move(*frame.item).get(next));
            }
            open(next, frames);  // may grow the stack: `frame` is not used after this
        }
    }

    // Reads a scalar at once and returns true; pushes a frame for a container.
    bool open(od::value& value, std::vector<Frame>& frames, bool splice = false) {
        od::json_type type;
        check(value.type().get(type));
        Frame frame{type == od::json_type::object, false, splice, {}, {}, {}, {}};
        if (splice && type != od::json_type::array && type != od::json_type::object) throw Refused{};
        if (type == od::json_type::array) {
            od::array array;
            check(value.get_array().get(array));
            if (!splice) check(builder_.start_array(0));
            check(array.begin().get(frame.item));
            check(array.end().get(frame.itemsEnd));
        } else if (type == od::json_type::object) {
            od::object object;
            check(value.get_object().get(object));
            if (!splice) check(builder_.start_object(0));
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

// ---- Large documents, a piece at a time ----
//
// The SIMD reader needs a padded copy of its input and an index of several bytes per input
// byte, more than the loaded tree itself. A large document is therefore read in pieces of
// about `jsonPieceBytes`: the containers too large for one piece have their own brackets,
// commas and colons checked here, and their items (or members) go to the SIMD reader in runs
// wrapped in brackets of their kind. Every byte of the document is then checked by one of the
// two, and the builder sees the very events of a whole-document read, in the same order.

const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isJsonSpace(*p)) ++p;
    return p;
}

// The end of the string whose opening quote is at `p`, past its closing quote; null when it
// does not close before `end`. A backslash takes the byte after it along: the SIMD reader
// checks the escapes when it reads the piece.
inline const char* stringEndWithin(const char* p, const char* end) {
    ++p;
    while (p < end) {
        const char c = *p++;
        if (c == '"') return p;
        if (c == '\\') ++p;
    }
    return nullptr;
}

const char* stringEnd(const char* p, const char* end) {
    const char* last = stringEndWithin(p, end);
    if (last == nullptr) throw Refused{};
    return last;
}

// How the bracket matcher sees each byte: most bytes of a document are nothing to it.
enum ByteRole : std::uint8_t { Plain, Quote, Opens, Closes };

struct ByteRoles {
    std::uint8_t role[256] = {};
    constexpr ByteRoles() {
        role[static_cast<unsigned char>('"')] = Quote;
        role[static_cast<unsigned char>('[')] = Opens;
        role[static_cast<unsigned char>('{')] = Opens;
        role[static_cast<unsigned char>(']')] = Closes;
        role[static_cast<unsigned char>('}')] = Closes;
    }
};

constexpr ByteRoles byteRoles;

// The end of the scalar that begins at `p`: up to the next blank or punctuation.
const char* scalarEnd(const char* p, const char* end) {
    const char* start = p;
    while (p < end && !isJsonSpace(*p) && *p != ',' && *p != ']' && *p != '}' && *p != ':') ++p;
    if (p == start) throw Refused{};
    return p;
}

// The end of the container that begins at `p` when it ends within `bound` bytes, else null.
// Brackets are matched by count alone: the SIMD reader checks what lies inside when it reads
// the piece.
const char* containerEndWithin(const char* p, const char* end, std::size_t bound) {
    if (static_cast<std::size_t>(end - p) > bound) end = p + bound;
    std::size_t depth = 0;
    while (p < end) {
        switch (byteRoles.role[static_cast<unsigned char>(*p++)]) {
            case Plain: break;
            case Quote:
                p = stringEndWithin(p - 1, end);
                if (p == nullptr) return nullptr;
                break;
            case Opens: ++depth; break;
            case Closes:
                if (--depth == 0) return p;
                break;
        }
    }
    return nullptr;
}

// The end of the value that begins at `p`; null for a container that does not end within
// `bound` bytes, which is read a piece at a time.
const char* valueEndWithin(const char* p, const char* end, std::size_t bound) {
    if (*p == '[' || *p == '{') return containerEndWithin(p, end, bound);
    return *p == '"' ? stringEnd(p, end) : scalarEnd(p, end);
}

class PieceReader {
public:
    PieceReader(Data::JSONDataBuilder& builder, std::size_t pieceBytes) : builder_(builder), pieceBytes_(pieceBytes) {}

    void document(std::string_view text) {
        const char* end = text.data() + text.size();
        const char* begin = skipBlanks(text.data(), end);
        check(begin != end);
        check(skipBlanks(value(begin, end), end) == end);
    }

private:
    // Reads the value that begins at `begin` and returns its end.
    const char* value(const char* begin, const char* end) {
        const char* last = valueEndWithin(begin, end, pieceBytes_);
        if (last == nullptr) return container(begin, end);
        read(begin, last, '\0', '\0');
        Walker(builder_).root(document_);
        return last;
    }

    // A container too large for one piece, read up to its closing bracket, whose end it
    // returns: runs of its items go to the reader together, and an item too large for a
    // piece is read the same way on its own.
    const char* container(const char* begin, const char* end) {
        const bool object = *begin == '{';
        const char open = object ? '{' : '[';
        const char close = object ? '}' : ']';
        check(object ? builder_.start_object(0) : builder_.start_array(0));
        const char* p = skipBlanks(begin + 1, end);
        check(p != end);
        const char* runBegin = nullptr;
        const char* runEnd = nullptr;
        if (*p != close) {
            for (;;) {
                const char* item = p;
                const char* keyEnd = nullptr;
                if (object) {
                    check(*p == '"');
                    keyEnd = stringEnd(p, end);
                    p = skipBlanks(keyEnd, end);
                    check(p != end && *p == ':');
                    p = skipBlanks(p + 1, end);
                    check(p != end);
                }
                const char* valueBegin = p;
                const char* itemEnd = valueEndWithin(valueBegin, end, pieceBytes_);
                const bool large = itemEnd == nullptr;
                if (large || (runBegin != nullptr && static_cast<std::size_t>(itemEnd - runBegin) > pieceBytes_)) {
                    if (runBegin != nullptr) readRun(runBegin, runEnd, open, close);
                    runBegin = nullptr;
                }
                if (large) {
                    if (object) key(item, keyEnd);
                    itemEnd = container(valueBegin, end);
                } else {
                    if (runBegin == nullptr) runBegin = item;
                    runEnd = itemEnd;
                }
                p = skipBlanks(itemEnd, end);
                check(p != end);
                if (*p != ',') break;
                p = skipBlanks(p + 1, end);
                check(p != end && *p != close);  // no comma before the closing bracket
            }
        }
        check(*p == close);
        if (runBegin != nullptr) readRun(runBegin, runEnd, open, close);
        check(object ? builder_.end_object() : builder_.end_array());
        return p + 1;
    }

    void readRun(const char* begin, const char* end, char open, char close) {
        read(begin, end, open, close);
        Walker(builder_).children(document_);
    }

    // The key of a member read on its own, through the reader, which unescapes and checks it.
    void key(const char* begin, const char* end) {
        read(begin, end, '\0', '\0');
        std::string_view text;
        check(document_.get_string().get(text));
        checkUnescaped(text);
        const char* next = nullptr;
        check(document_.current_location().get(next) == simdjson::OUT_OF_BOUNDS);
        check(builder_.keyValue(text));
    }

    // Starts the reader on [begin, end), wrapped in `open` and `close` when they are not NUL.
    void read(const char* begin, const char* end, char open, char close) {
        const std::size_t size = static_cast<std::size_t>(end - begin) + (open != '\0' ? 2 : 0);
        if (buffer_.size() < size + simdjson::SIMDJSON_PADDING) buffer_.resize(size + simdjson::SIMDJSON_PADDING);
        char* out = buffer_.data();
        if (open != '\0') *out++ = open;
        std::memcpy(out, begin, static_cast<std::size_t>(end - begin));
        out += end - begin;
        if (close != '\0') *out++ = close;
        std::memset(out, 0, simdjson::SIMDJSON_PADDING);
        check(parser_.iterate(buffer_.data(), size, buffer_.size()).get(document_));
    }

    Data::JSONDataBuilder& builder_;
    const std::size_t pieceBytes_;
    od::parser parser_;
    od::document document_;
    std::vector<char> buffer_;
};

}  // namespace

std::optional<Data> parseJSONFast(std::string_view text, const Data::ParseLimits& limits) {
    return parseJSONFast(text, limits, jsonPieceBytes);
}

std::optional<Data> parseJSONFast(std::string_view text, const Data::ParseLimits& limits, std::size_t pieceBytes) {
    // The reference skips one byte-order mark at the very start.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    try {
        if (text.size() > 2 * pieceBytes) {
            Data::JSONDataBuilder builder(limits);
            PieceReader(builder, pieceBytes).document(text);
            return builder.takeResult();
        }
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
