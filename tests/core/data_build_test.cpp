// Building data in C++: initializer lists, implicit conversions, copies, changes in place and
// conversions from standard containers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "quorlane/quorlane.hpp"
#include "support/failure_of.hpp"
#include "support/keys_of.hpp"

namespace {

using quorlane::Data;
using quorlane_test::keysOf;
using quorlane_test::failureOf;

// Compiles and renders in one step with the free functions and no partials, so each check below
// compares one whole output string.
std::string rendered(const std::string& text, const Data& data) {
    return quorlane::render(quorlane::compile(text), data);
}

// Neither a pointer nor a letter becomes a value by accident.
static_assert(!std::is_constructible_v<Data, int*>);
// Pointers other than to characters must not pick an implicit constructor; only character arrays
// and C strings convert, as the cases in the next test show.
static_assert(!std::is_constructible_v<Data, const void*>);
// A single char is refused as well, so a letter can never turn silently into an integer or a
// one-letter string.
static_assert(!std::is_constructible_v<Data, char>);
// A literal such as "abc" is an array of four chars counting its terminator; it converts
// implicitly, which lets the initializer lists below use plain literals.
static_assert(std::is_convertible_v<const char (&)[4], Data>);

TEST(DataBuild, InitializerListsKeepTheOrderTheyAreWrittenIn) {
    const Data person = Data::object({{"name", "Ada"},
                                      {"age", 36},
                                      {"tags", Data::array({"x", "y"})},
                                      {"born", Data::object({{"year", 1815}, {"city", "London"}})},
                                      {"active", true}});
    // Members come back in the order written, not sorted: a later check turns z, a, m into z, a, m
    // as well.
    EXPECT_EQ(keysOf(person), (std::vector<std::string>{"name", "age", "tags", "born", "active"}));
    EXPECT_EQ(rendered("{{name}} {{age}}{{#tags}} {{.}}{{/tags}} {{born.city}} {{#active}}yes{{/active}}", person),
              "Ada 36 x y London yes");
    EXPECT_EQ(keysOf(Data::object({{"z", 1}, {"a", 2}, {"m", 3}})), (std::vector<std::string>{"z", "a", "m"}));

    // With a repeated key, the first occurrence keeps its place in the order and the last value
    // wins: the keys are a, b and a holds 3.
    const Data repeated = Data::object({{"a", 1}, {"b", 2}, {"a", 3}});
    EXPECT_EQ(keysOf(repeated), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(repeated.find("a")->integerValue(), 3);

    // Each item takes the kind of its C++ type: const char* gives String, int gives Integer,
    // double gives Floating, bool gives Boolean and nullptr gives Null.
    const Data list = Data::list({"one", 2, 3.5, false, nullptr});
    ASSERT_EQ(list.type(), Data::Type::List);
    std::vector<Data::Type> kinds;
    for (const Data& item : list.listItems()) kinds.push_back(item.type());
    EXPECT_EQ(kinds, (std::vector<Data::Type>{Data::Type::String, Data::Type::Integer, Data::Type::Floating,
                                              Data::Type::Boolean, Data::Type::Null}));
    // A section over "." iterates the list itself, because the list is the whole context.
    EXPECT_EQ(rendered("{{#.}}[{{.}}]{{/.}}", list), "[one][2][3.5][][]");  // empty values print nothing
    EXPECT_TRUE(Data::array({}).isEmpty());
}

// Each case stores its value in a Data member through aggregate initialization, so the conversion
// being tested is the implicit one.
TEST(DataBuild, ImplicitConversionsMakeTheKindOfTheirType) {
    const char* pointer = "text";
    const char* none = nullptr;
    const std::string owned = "owned";
    struct Case {
        const char* what;
        Data value;
        Data::Type type;
        std::string text;
    };
    // A null C string turns into Null rather than an empty String, and a uint64 still within the
    // int64 range turns into an Integer.
    Case cases[] = {
        {"string literal", "yes", Data::Type::String, "yes"},
        {"empty string literal", "", Data::Type::String, ""},
        {"C string", pointer, Data::Type::String, "text"},
        {"null C string", none, Data::Type::Null, ""},
        {"std::string", owned, Data::Type::String, "owned"},
        {"string view", std::string_view("view"), Data::Type::String, "view"},
        {"int", -7, Data::Type::Integer, "-7"},
        {"unsigned short", static_cast<unsigned short>(7), Data::Type::Integer, "7"},
        {"largest int64", std::numeric_limits<std::int64_t>::max(), Data::Type::Integer, "9223372036854775807"},
        {"uint64 in range", std::uint64_t{9223372036854775807u}, Data::Type::Integer, "9223372036854775807"},
        {"double", 2.5, Data::Type::Floating, "2.5"},
        {"float", 0.5f, Data::Type::Floating, "0.5"},
        {"true", true, Data::Type::Boolean, "true"},
        {"false", false, Data::Type::Boolean, "false"},
        {"nullptr", nullptr, Data::Type::Null, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.toString(), c.text);
    }
    // Only a uint64 above the int64 maximum fails to convert; it throws, and failureOf hands back
    // the exception's message.
    EXPECT_EQ(failureOf([] { Data value = std::numeric_limits<std::uint64_t>::max(); }),
              "Integer is outside the supported range");
}

TEST(DataBuild, ACloneIsIndependentOfItsOriginal) {
    // "1.50" is parsed as a floating value that keeps its written text, and "big" is the int64
    // maximum held as an integer.
    Data original = Data::fromJSON(R"({"n": 1, "f": 1.50, "big": 9223372036854775807, "list": [1, {"k": "v"}]})");
    original.set("call", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult("hi"); }));
    const Data copy = original.clone();

    // Each change below goes through a different path: set replacing a value, operator[]
    // inserting, push_back on a nested list, and assignment through find and at.
    original.set("n", 2);
    original["added"] = "new";
    original.find("list")->push_back(3);
    *original.find("list")->at(1)->find("k") = "changed";

    EXPECT_EQ(keysOf(copy), (std::vector<std::string>{"n", "f", "big", "list", "call"}));
    // For the object item in the list, {{.}} prints nothing and {{k}} prints "v"; "1.50" keeps its
    // written form in the copy as well.
    EXPECT_EQ(rendered("{{n}} {{f}} {{big}}{{#list}} {{.}}{{k}}{{/list}} {{call}}", copy),
              "1 1.50 9223372036854775807 1 v hi");
    EXPECT_EQ(rendered("{{n}}{{#list}} {{.}}{{k}}{{/list}} {{added}}", original), "2 1 changed 3 new");
    // The callable is shared, not copied.
    EXPECT_EQ(copy.find("call")->lambdaValue(), original.find("call")->lambdaValue());
}

TEST(DataBuild, ValuesChangeInPlace) {
    Data record = Data::fromJSON(R"({"name": "Ada", "scores": [1, 2]})");
    record["name"] = "Grace";
    // operator[] returns the member that already exists for "name" and inserts a new one for
    // "title".
    record["title"] = "Rear Admiral";  // absent: inserted after the others
    Data* scores = record.find("scores");
    ASSERT_NE(scores, nullptr);
    *scores->at(0) = 10;
    scores->push_back(3);
    // After push_back the list holds three items, indexes 0 to 2, so at(3) is past the end and
    // returns nullptr.
    EXPECT_EQ(scores->at(3), nullptr);
    EXPECT_EQ(record.find("missing"), nullptr);
    EXPECT_EQ(keysOf(record), (std::vector<std::string>{"name", "scores", "title"}));
    EXPECT_EQ(rendered("{{title}} {{name}}:{{#scores}} {{.}}{{/scores}}", record), "Rear Admiral Grace: 10 2 3");

    Data text = "not an object";
    // Only operator[] throws on a non-object; find and at answer nullptr instead.
    EXPECT_EQ(failureOf([&] { text["key"]; }), "Data::operator[] needs an object");
    EXPECT_EQ(text.at(0), nullptr);
}

TEST(DataBuild, FromConvertsStandardContainers) {
    const std::map<std::string, std::vector<std::string>> groups{{"b", {"x"}}, {"a", {"y", "z"}}};
    const Data fromMap = Data::from(groups);
    // std::map iterates in sorted order, so the keys come out a, b even though b was written
    // first.
    EXPECT_EQ(keysOf(fromMap), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rendered("{{#a}}{{.}}{{/a}}{{#b}}{{.}}{{/b}}", fromMap), "yzx");

    const std::unordered_map<std::string, int> counts{{"one", 1}, {"two", 2}};
    const Data fromTable = Data::from(counts);
    // Only the count and a lookup are checked, because the iteration order of an unordered_map is
    // unspecified.
    EXPECT_EQ(fromTable.objectItems().size(), 2u);
    EXPECT_EQ(fromTable.find("two")->integerValue(), 2);

    // An empty optional becomes a Null item, whether it sits inside a vector or is converted on
    // its own.
    const std::vector<std::optional<double>> readings{1.5, std::nullopt};
    const Data fromVector = Data::from(readings);
    ASSERT_EQ(fromVector.arrayItems().size(), 2u);
    EXPECT_EQ(fromVector.arrayItems()[0].toString(), "1.5");
    EXPECT_EQ(fromVector.arrayItems()[1].type(), Data::Type::Null);

    EXPECT_EQ(Data::from(std::optional<std::string>()).type(), Data::Type::Null);
    // The proxy elements of vector<bool> still turn into Boolean items.
    EXPECT_EQ(Data::from(std::vector<bool>{true, false}).arrayItems()[1].type(), Data::Type::Boolean);
    EXPECT_EQ(Data::from(std::string("s")).stringValue(), "s");

    Data source = Data::object({{"k", "v"}});
    // Converting a Data makes an independent copy, so the later change to source does not reach
    // converted.
    const Data converted = Data::from(source);
    source["k"] = "w";
    EXPECT_EQ(converted.find("k")->stringValue(), "v");
}

TEST(DataBuild, AnObjectMapStillMakesAnObject) {
    Data::ObjectMap members;
    members.emplace("only", Data::string("one"));
    const Data object = Data::object(std::move(members));
    EXPECT_EQ(object.find("only")->stringValue(), "one");
    // With no members, object() still makes an Object, and that object is empty.
    EXPECT_TRUE(Data::object().isEmpty());
    EXPECT_EQ(Data::object().type(), Data::Type::Object);
}

}  // namespace
