// The fast JSON reader against the reference: what it accepts it reads exactly as the
// reference does, and whatever the two might judge differently it leaves to the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "json_differential/json_differential_harness.hpp"
#include "json_parse.hpp"

namespace {

using quorlane::Data;
using quorlane::detail::parseJSONFast;
using quorlane::detail::parseJSONReference;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Whole, and in pieces so small that every container of these texts is read a piece at a
// time, as a large document is.
const std::size_t pieceSizes[] = {quorlane::detail::jsonPieceBytes, 4, 24};

TEST(JsonReader, ReadsWhatItAcceptsAsTheReferenceDoes) {
    const std::string texts[] = {
        R"({"s":"x","i":-9223372036854775808,"max":9223372036854775807,"f":1.50,"e":1E+2,"nz":-0,"fz":-0.0})",
        R"({"b":1,"a":2,"b":3,"c":{"x":[]}})",
        R"([5e-324, 2.2250738585072011e-308, 1.7976931348623157e308, 0.30000000000000004, 0.1e1])",
        // More digits than a double holds: read exactly, as the reference reads them.
        R"([0.90223372036854775808, 0.1000000000000000055511151231257827, 9007199254740993.0])",
        R"(["\u00e9\ud83d\ude00\n\t\"\\\/", "\u0000", "caf\u00E9", ""])",
        "\xEF\xBB\xBF {\"bom\": true}",
        " \t\r\n null \t\r\n",
        "\"root string\"",
        "-12",
        "7",
        "false",
        nested(255),
    };
    for (const std::string& text : texts) {
        for (const std::size_t pieceBytes : pieceSizes) {
            SCOPED_TRACE(text + " in pieces of " + std::to_string(pieceBytes));
            std::optional<Data> fast = parseJSONFast(text, Data::ParseLimits(), pieceBytes);
            ASSERT_TRUE(fast.has_value()) << "the fast reader should read this itself";
            EXPECT_EQ(json_differential_fuzz::differences(*fast, parseJSONReference(text, Data::ParseLimits())), "");
        }
    }
}

TEST(JsonReader, ReadsLargeDocumentsInPiecesAsTheReferenceDoes) {
    // Long runs of items, members repeated across pieces, a container larger than a piece
    // inside another, and one large string.
    std::string records = "[";
    for (int i = 0; i < 25000; ++i)
        records += (i ? ",\n " : "") + std::string("{\"id\":") + std::to_string(i) + ",\"name\":\"n\\u00e9 " +
                   std::to_string(i) + "\",\"v\":" + std::to_string(i % 7) + ".50,\"t\":[true,null]}";
    records += "]";
    std::string members = "{";
    for (int i = 0; i < 60000; ++i) members += (i ? "," : "") + std::string("\"k") + std::to_string(i % 50000) + "\":" + std::to_string(i);
    members += "}";
    const std::string texts[] = {
        records,
        " { \"records\" : " + records + " , \"members\":" + members + ", \"again\": [" + records + "] } ",
        "[" + records + "," + records + "]",
        "[\"" + std::string(3u << 20, 'x') + "\", 1]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_GT(text.size(), 2 * quorlane::detail::jsonPieceBytes);
        std::optional<Data> fast = parseJSONFast(text, Data::ParseLimits());
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(json_differential_fuzz::differences(*fast, parseJSONReference(text, Data::ParseLimits())), "");
    }
}

TEST(JsonReader, HandsANumberThatUnderflowsToTheReference) {
    // The reference reads it as zero with its text; the fast reader leaves it to it.
    EXPECT_FALSE(parseJSONFast("[1e-400]", Data::ParseLimits()).has_value());
    const Data data = Data::parseJSON("[1e-400]", Data::ParseLimits());
    ASSERT_EQ(data.arrayItems().size(), 1u);
    EXPECT_EQ(data.arrayItems()[0].floatingValue(), 0.0);
    EXPECT_EQ(data.arrayItems()[0].toString(), "1e-400");
}

TEST(JsonReader, LeavesEveryRefusalToTheReference) {
    Data::ParseLimits oneNode;
    oneNode.maxNodes = 1;
    struct Case {
        const char* what;
        std::string text;
        Data::ParseLimits limits;
    };
    const Case cases[] = {
        {"integer above the signed range", "[9223372036854775808]", {}},
        {"integer above the unsigned range", "[123456789012345678901234567890]", {}},
        {"integer below the signed range", "[-9223372036854775809]", {}},
        {"number too large for a double", "[1e400]", {}},
        {"leading zero", "[01]", {}},
        {"lone low surrogate", R"(["\udc00"])", {}},
        {"high surrogate without its pair", R"(["\ud800\u0041"])", {}},
        {"raw control character", "[\"\x01\"]", {}},
        {"ill-formed UTF-8", "[\"\xC3\x28\"]", {}},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]", {}},
        {"NUL after the value", std::string("{\"a\":\"b\"}\0{{{", 13), {}},
        {"second root", "[1] [2]", {}},
        {"trailing comma", "[1,]", {}},
        {"trailing comma in an object", R"({"a":[1,2,3],"b":{"c":1},})", {}},
        {"missing colon", R"({"a":[1,2,3],"b" {"c":1}})", {}},
        {"missing comma", R"([[1,2,3] [4,5,6]])", {}},
        {"mismatched bracket inside", R"([[1,2,3},[4,5,6]])", {}},
        {"key that is no string", R"({"a":[1,2,3],b:[1]})", {}},
        {"bad escape in a key", R"({"a":[1,2,3],"\x":[1]})", {}},
        {"unclosed", R"([[1,2,3],[4,5,6])", {}},
        {"blank between items that is not JSON's", "[[1,2,3],\f[4,5,6]]", {}},
        {"too deep", nested(257), {}},
        {"a limit", "[1]", oneNode},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::size_t pieceBytes : pieceSizes)
            EXPECT_FALSE(parseJSONFast(c.text, c.limits, pieceBytes).has_value()) << "pieces of " << pieceBytes;
        // The reference refuses it, and parseJSON with its very message.
        std::string expected;
        try {
            parseJSONReference(c.text, c.limits);
        } catch (const quorlane::Exception& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        try {
            Data::parseJSON(c.text, c.limits);
            ADD_FAILURE() << "accepted";
        } catch (const quorlane::Exception& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

}  // namespace
