/*
 * These tests drive Data::parseJSON and Data::fromJSON from text to result or failure. They cover
 * the value kinds and the number text kept for them, duplicate keys and a leading byte-order mark,
 * and the exact message for syntax errors and trailing bytes. They also cover the 64-bit integer
 * range, each ParseLimits field at its boundary, and the order in which the limits are checked.
 * The helper failure turns a parse into a single string to compare, and withLimit builds default
 * limits with one field changed through a member pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;

// Returns the quorlane::Exception message, or "(no failure)" when parsing succeeds. An unexpected
// accept then shows as a string mismatch in EXPECT_EQ instead of aborting the test. Exceptions of
// any other type propagate.
std::string failure(const std::string& text, const Data::ParseLimits& limits = Data::ParseLimits()) {
    try {
        Data::parseJSON(text, limits);
    } catch (const quorlane::Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// A pointer to a uint64_t member lets a case table name the limit to set. For example,
// withLimit(&L::maxNodes, 3) gives default limits with only maxNodes changed to 3.
Data::ParseLimits withLimit(std::uint64_t Data::ParseLimits::*field, std::uint64_t value) {
    Data::ParseLimits limits;
    limits.*field = value;
    return limits;
}

// Gives depth levels of empty arrays; nested(2) is "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Numbers keep their source text: "1.50" and "1E+2" come back unchanged, and -0 is an Integer
// whose text is "0". In contrast, -0.0 is Floating and keeps its sign. The int64 minimum and
// maximum both fit exactly.
TEST(JsonData, KindsAndNumberText) {
    Data data = Data::fromJSON(
        R"({"s":"x","i":-9223372036854775808,"max":9223372036854775807,"f":1.50,"e":1E+2,)"
        R"("nz":-0,"fz":-0.0,"b":true,"n":null,"a":[1,"two"],"o":{}})");
    EXPECT_EQ(data.find("s")->stringValue(), "x");
    EXPECT_EQ(data.find("i")->toString(), "-9223372036854775808");
    EXPECT_EQ(data.find("max")->toString(), "9223372036854775807");
    EXPECT_EQ(data.find("f")->type(), Data::Type::Floating);
    EXPECT_EQ(data.find("f")->toString(), "1.50");
    EXPECT_EQ(data.find("e")->toString(), "1E+2");
    EXPECT_EQ(data.find("nz")->type(), Data::Type::Integer);
    EXPECT_EQ(data.find("nz")->toString(), "0");
    EXPECT_EQ(data.find("fz")->toString(), "-0.0");
    EXPECT_TRUE(data.find("b")->booleanValue());
    EXPECT_EQ(data.find("n")->type(), Data::Type::Null);
    ASSERT_EQ(data.find("a")->arrayItems().size(), 2u);
    EXPECT_EQ(data.find("a")->arrayItems()[1].stringValue(), "two");
    EXPECT_EQ(data.find("o")->type(), Data::Type::Object);
}

TEST(JsonData, RepeatedKeysKeepTheLastValueAndABomIsSkipped) {
    // The three BOM bytes and the whitespace on both sides are skipped. With "a" given twice, find
    // returns the later value, 2.
    Data data = Data::fromJSON("\xEF\xBB\xBF {\"a\":1,\"a\":2} ");
    EXPECT_EQ(data.find("a")->integerValue(), 2);
    EXPECT_EQ(Data::fromJSON("  {}  ").type(), Data::Type::Object);
}

TEST(JsonData, SyntaxErrorsCarryTheParsersReport) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "Invalid JSON data at byte 1: [json.exception.parse_error.101] parse error at line 1, "
             "column 1: syntax error while parsing value - unexpected end of input; expected '[', "
             "'{', or a literal"},
        {"  ", "Invalid JSON data at byte 3: [json.exception.parse_error.101] parse error at line 1, "
               "column 3: syntax error while parsing value - unexpected end of input; expected '[', "
               "'{', or a literal"},
        {"{} {}", "Invalid JSON data at byte 4: [json.exception.parse_error.101] parse error at line "
                  "1, column 4: syntax error while parsing value - unexpected '{'; expected end of "
                  "input"},
        {"/* c */ 1", "Invalid JSON data at byte 1: [json.exception.parse_error.101] parse error at "
                      "line 1, column 1: syntax error while parsing value - invalid literal; last "
                      "read: '/'"},
        {"[1e400]", "Invalid JSON data at byte 6: [json.exception.out_of_range.406] number overflow "
                    "parsing '1e400'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure(c.text), c.message);
    }
}

TEST(JsonData, ANulByteIsRefusedLikeAnyOtherByteAfterTheValue) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {std::string("{\"a\":\"b\"}\0{{{", 13),
         "Invalid JSON data at byte 10: [json.exception.parse_error.101] parse error at line 1, "
         "column 10: syntax error while parsing value - invalid literal; last read: '\"b\"}<U+0000>'; "
         "expected end of input"},
        {std::string("[1]\n \0", 6),
         "Invalid JSON data at byte 6: [json.exception.parse_error.101] parse error at line 2, "
         "column 2: syntax error while parsing value - invalid literal; last read: '1]<U+000A> <U+0000>'; "
         "expected end of input"},
        {std::string("12\0", 3),
         "Invalid JSON data at byte 3: [json.exception.parse_error.101] parse error at line 1, "
         "column 3: syntax error while parsing value - invalid literal; last read: '12<U+0000>'; "
         "expected end of input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failure(c.text), c.message);
    }
    // Before the end of the value, a NUL fails as it always did.
    EXPECT_EQ(failure(std::string("[1,\0]", 5)),
              "Invalid JSON data at byte 4: [json.exception.parse_error.101] parse error at line 1, "
              "column 4: syntax error while parsing value - unexpected end of input; expected '[', "
              "'{', or a literal");
}

// These lie just past int64 (2^63 and its negative counterpart minus one), at the uint64 maximum,
// and far beyond. All fail with the same range message, even the value an unsigned 64-bit type
// could hold.
TEST(JsonData, IntegersOutsideSixtyFourBits) {
    for (const char* text : {"9223372036854775808", "18446744073709551615", "-9223372036854775809",
                             "1234567890123456789012345"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failure(text), "JSON integer is outside the supported range");
    }
}

// For each limit, text that lands exactly on it is accepted and text one step past it is refused.
// With maxNodes 3, "[1,2]" is 3 nodes and "[1,2,3]" is 4. With maxDepth 2, the 1 inside "[[1]]"
// counts as a third level. Even with maxDepth 1000, 257 levels fail, so 256 acts as a ceiling.
// Entries are counted over the whole document: "[[1],[2]]" is 2 + 1 + 1 = 4. String bytes include
// keys ("ab" + "cd" = 4) and the text of floating numbers ("1.25").
TEST(JsonData, LimitsAreReachedExactlyAndRefusedOnePast) {
    using L = Data::ParseLimits;
    struct Case {
        const char* what;
        std::uint64_t L::*field;
        std::uint64_t limit;
        std::string accepted;
        std::string refused;
        const char* message;
    };
    const Case cases[] = {
        {"nodes", &L::maxNodes, 3, "[1,2]", "[1,2,3]", "JSON node count limit exceeded"},
        {"depth", &L::maxDepth, 2, "[[]]", "[[1]]", "JSON nesting limit exceeded"},
        {"depth zero", &L::maxDepth, 0, "", "1", "JSON nesting limit exceeded"},
        {"depth ceiling", &L::maxDepth, 1000, nested(256), nested(257), "JSON nesting limit exceeded"},
        {"entries", &L::maxContainerEntries, 3, "[1,2,3]", "[1,2,3,4]",
         "JSON container entry limit exceeded"},
        {"entries nested", &L::maxContainerEntries, 4, "[[1],[2]]", "[[1],[2,3]]",
         "JSON container entry limit exceeded"},
        {"string bytes", &L::maxStringBytes, 4, R"({"ab":"cd"})", R"({"ab":"cde"})",
         "JSON string byte limit exceeded"},
        {"floating text", &L::maxStringBytes, 4, "[1.25]", "[1.255]", "JSON string byte limit exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        L limits = withLimit(c.field, c.limit);
        // An empty accepted text means nothing can fit the limit, as with depth zero, so only the
        // refusal is checked.
        if (!c.accepted.empty()) {
            EXPECT_NO_THROW(Data::parseJSON(c.accepted, limits));
        }
        EXPECT_EQ(failure(c.refused, limits), c.message);
    }
}

TEST(JsonData, TheFirstLimitInCheckingOrderWins) {
    // The second string passes the entry, node and string limits at once.
    Data::ParseLimits limits;
    limits.maxContainerEntries = 1;
    limits.maxNodes = 2;
    limits.maxStringBytes = 1;
    // In ["a","b"], the second string is entry 2 against 1, node 3 against 2, and string byte 2
    // against 1. Each step then raises the limit that just fired, exposing the next one in
    // checking order.
    EXPECT_EQ(failure(R"(["a","b"])", limits), "JSON container entry limit exceeded");
    limits.maxContainerEntries = 10;
    EXPECT_EQ(failure(R"(["a","b"])", limits), "JSON node count limit exceeded");
    limits.maxNodes = 10;
    EXPECT_EQ(failure(R"(["a","b"])", limits), "JSON string byte limit exceeded");
    // In a key, the entry is charged before the bytes.
    limits.maxContainerEntries = 0;
    EXPECT_EQ(failure(R"({"k":1})", limits), "JSON container entry limit exceeded");
}

TEST(JsonData, FromJsonAppliesTheInputByteLimit) {
    Data::ParseLimits limits;
    // The limit counts every byte of the text, whitespace included: "[]" is exactly 2 bytes and
    // passes, while "[ ]" is 3 and fails.
    limits.maxInputBytes = 2;
    EXPECT_NO_THROW(Data::fromJSON("[]", limits));
    try {
        Data::fromJSON("[ ]", limits);
        FAIL() << "expected an exception";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "JSON input byte limit exceeded");
    }
}

}  // namespace
