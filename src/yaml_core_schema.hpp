// The YAML 1.2 core schema's rules for scalars: which texts are null, booleans, integers and
// floating numbers, and their values. Inline, because the loader asks for every scalar.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace quorlane::detail::yaml {

enum class ScalarKind : std::uint8_t { Null, Boolean, Integer, Floating, String };

struct Scalar {
    ScalarKind kind = ScalarKind::String;
    bool boolean = false;
    std::int64_t integer = 0;
    double floating = 0.0;
};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isNullText(std::string_view t) {
    return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

inline bool readBoolean(std::string_view t, bool& value) {
    if (t == "true" || t == "True" || t == "TRUE") {
        value = true;
        return true;
    }
    if (t == "false" || t == "False" || t == "FALSE") {
        value = false;
        return true;
    }
    return false;
}

enum class Outcome : std::uint8_t { NoMatch, Value, OutOfRange };

inline int digitValue(char c, unsigned base) {
    int v = -1;
    if (isDigit(c)) v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

// Decimal with an optional sign, or 0o octal, or 0x hexadecimal; signed 64 bits.
inline Outcome readInteger(std::string_view t, std::int64_t& value) {
    unsigned base = 10;
    bool negative = false;
    std::size_t i = 0;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'o' || t[1] == 'x')) {
        base = t[1] == 'o' ? 8 : 16;
        i = 2;
    } else if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return Outcome::NoMatch;
    const std::uint64_t ceiling = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    // Divided once here rather than for every digit: magnitude * base + d stays within the
    // ceiling exactly when magnitude is below its quotient, or equal with d at most its remainder.
    const std::uint64_t quotient = ceiling / base;
    const std::uint64_t remainder = ceiling % base;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < t.size(); ++i) {
        const int d = digitValue(t[i], base);
        if (d < 0) return Outcome::NoMatch;
        if (magnitude > quotient || (magnitude == quotient && static_cast<unsigned>(d) > remainder))
            tooLarge = true;
        else magnitude = magnitude * base + static_cast<unsigned>(d);
    }
    if (tooLarge) return Outcome::OutOfRange;
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return Outcome::Value;
}

// [-+]? ( \.[0-9]+ | [0-9]+ ( \.[0-9]* )? ) ( [eE][-+]?[0-9]+ )?
inline bool hasFloatShape(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++fraction;
        if (digits == 0 && fraction == 0) return false;
    } else if (digits == 0) {
        return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        std::size_t exponent = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == t.size();
}

inline bool isNonFiniteText(std::string_view t) {
    if (t == ".nan" || t == ".NaN" || t == ".NAN") return true;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    return t == ".inf" || t == ".Inf" || t == ".INF";
}

// Whether a well-shaped decimal text that the conversion found out of range is too large
// (rather than too small): its power of ten, read from the digits and the exponent.
inline bool overflows(std::string_view t) {
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    std::int64_t magnitude = 0;
    std::int64_t leadingDigits = 0;
    while (i < t.size() && t[i] == '0') ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++leadingDigits;
    if (leadingDigits > 0) {
        magnitude = leadingDigits - 1;
    } else if (i < t.size() && t[i] == '.') {
        ++i;
        std::int64_t zeros = 0;
        while (i < t.size() && t[i] == '0') ++i, ++zeros;
        magnitude = -(zeros + 1);
    }
    while (i < t.size() && t[i] != 'e' && t[i] != 'E') ++i;
    std::int64_t exponent = 0;
    if (i < t.size()) {
        ++i;
        const bool negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        for (; i < t.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

inline Outcome readFloating(std::string_view t, double& value) {
    if (isNonFiniteText(t)) return Outcome::OutOfRange;
    if (!hasFloatShape(t)) return Outcome::NoMatch;
    const bool negative = t[0] == '-';
    std::string_view digits = t[0] == '+' ? t.substr(1) : t;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error == std::errc::result_out_of_range) {
        if (overflows(t)) return Outcome::OutOfRange;
        parsed = negative ? -0.0 : 0.0;
    } else if (error != std::errc() || end != digits.data() + digits.size()) {
        return Outcome::NoMatch;
    }
    value = parsed;
    return Outcome::Value;
}

/// The kind an untagged plain scalar takes, and its value; `OutOfRange` for an integer
/// beyond 64 bits or a floating number that is not finite (`kind` says which).
inline Outcome resolvePlain(std::string_view text, Scalar& s) {
    if (text.empty()) {
        s.kind = ScalarKind::Null;
        return Outcome::Value;
    }
    // The null, boolean and numeric forms begin with disjoint sets of bytes, so the first
    // byte settles which one form a text can take; most words take none.
    switch (text[0]) {
    case '~': case 'n': case 'N':
        if (isNullText(text)) s.kind = ScalarKind::Null;
        return Outcome::Value;
    case 't': case 'T': case 'f': case 'F':
        if (readBoolean(text, s.boolean)) s.kind = ScalarKind::Boolean;
        return Outcome::Value;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case '+': case '-': case '.':
        if (const Outcome i = readInteger(text, s.integer); i != Outcome::NoMatch) {
            s.kind = ScalarKind::Integer;
            return i;
        }
        if (const Outcome f = readFloating(text, s.floating); f != Outcome::NoMatch) {
            s.kind = ScalarKind::Floating;
            return f;
        }
        return Outcome::Value;
    default:
        return Outcome::Value;
    }
}

/// Strings and floating numbers are charged their text against the string byte limit.
inline bool chargesStringBytes(ScalarKind kind) {
    return kind == ScalarKind::String || kind == ScalarKind::Floating;
}

}  // namespace quorlane::detail::yaml
