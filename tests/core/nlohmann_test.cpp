// Data from the program's own nlohmann JSON values, converted without text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorlane/nlohmann.hpp"
#include "quorlane/quorlane.hpp"
#include "support/failure_of.hpp"
#include "support/keys_of.hpp"

namespace {

using quorlane::Data;
using quorlane_test::keysOf;
using quorlane_test::failureOf;

TEST(NlohmannValues, ConvertEveryKindWithoutText) {
    // big is unsigned in nlohmann but still fits int64, so it converts. Null renders as empty text
    // between the brackets, and the dotted name nested.k reaches the inner array.
    const nlohmann::json json = {{"name", "Ada"},   {"age", 36},       {"ratio", 0.25},
                                 {"big", 9223372036854775807u}, {"neg", -5}, {"ok", true},
                                 {"none", nullptr}, {"tags", {"x", "y"}}, {"nested", {{"k", {1, 2}}}}};
    const Data data = Data::from(json);
    EXPECT_EQ(quorlane::render(quorlane::compile("{{name}} {{age}} {{ratio}} {{big}} {{neg}} {{ok}}[{{none}}]"
                                                 "{{#tags}} {{.}}{{/tags}}{{#nested.k}} {{.}}{{/nested.k}}"),
                               data),
              "Ada 36 0.25 9223372036854775807 -5 true[] x y 1 2");
    EXPECT_EQ(data.find("age")->type(), Data::Type::Integer);
    EXPECT_EQ(data.find("ratio")->type(), Data::Type::Floating);
    EXPECT_EQ(data.find("none")->type(), Data::Type::Null);
    EXPECT_EQ(data.find("tags")->type(), Data::Type::Array);
    // nlohmann::json sorts its keys; the conversion keeps the value's own order.
    EXPECT_EQ(keysOf(data), (std::vector<std::string>{"age", "big", "name", "neg", "nested", "none", "ok",
                                                      "ratio", "tags"}));
}

TEST(NlohmannValues, AnOrderedValueKeepsItsOrder) {
    // ordered_json keeps insertion order, so the keys come back as z, a, m. A std::vector of json
    // values converts to an array.
    nlohmann::ordered_json json;
    json["z"] = 1;
    json["a"] = "two";
    json["m"] = nlohmann::ordered_json::array({3});
    const Data data = Data::from(json);
    EXPECT_EQ(keysOf(data), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(Data::from(std::vector<nlohmann::json>{1, "x"}).arrayItems()[1].stringValue(), "x");
}

TEST(NlohmannValues, RefusesWhatDataCannotHold) {
    nlohmann::json deep = nlohmann::json::array();
    // The loop wraps the starting empty array 255 times, giving 256 levels, which converts. The
    // one extra wrap below makes 257, which exceeds the nesting limit.
    for (int i = 0; i < 255; ++i) deep = nlohmann::json::array({std::move(deep)});
    EXPECT_NO_THROW(Data::from(deep));  // 256 levels
    deep = nlohmann::json::array({std::move(deep)});

    struct Case {
        const char* what;
        nlohmann::json json;
        const char* message;
    };
    // Each value Data cannot represent has its own message. These are: a uint64 above int64, a
    // non-finite double, binary data, and nesting that is too deep.
    const Case cases[] = {
        {"unsigned above the signed range", std::numeric_limits<std::uint64_t>::max(),
         "JSON integer is outside the supported range"},
        {"infinity", std::numeric_limits<double>::infinity(), "Invalid JSON floating-point value"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "Invalid JSON floating-point value"},
        {"binary", nlohmann::json::binary({1, 2}), "A JSON binary value has no data equivalent"},
        {"257 levels", deep, "JSON nesting limit exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf([&] { Data::from(c.json); }), c.message);
    }
}

}  // namespace
