/*
 * Unit tests for the Data value type, built through its named factories and read back through its
 * public readers. Static checks fix its width at one pointer and make it move-only. Tests cover
 * which kinds count as empty, the text each scalar prints, lookup in objects with repeated keys
 * and with many keys, the moved-from state, and the exceptions or empty answers given when an
 * operation meets the wrong kind.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;

// Checked at compile time, so adding a field to Data breaks the build rather than a test.
static_assert(sizeof(Data) == sizeof(void*), "Data stays one pointer wide");
// Copies have to go through clone(), and a move is declared never to throw.
static_assert(!std::is_copy_constructible_v<Data> && std::is_nothrow_move_constructible_v<Data>,
              "Data is move-only");

// Emptiness decides whether a section renders: zero integers and zero floats are not empty, while
// null, false, empty strings and empty containers are.
TEST(Data, TruthinessOfEveryKind) {
    struct Case {
        const char* what;
        Data value;
        bool empty;
    };
    Case cases[] = {
        {"null", Data::null(), true},
        {"false", Data::boolean(false), true},
        {"true", Data::boolean(true), false},
        {"empty string", Data::string(""), true},
        {"string", Data::string("x"), false},
        {"zero", Data::integer(0), false},
        {"zero floating", Data::parsedFloating(0.0, "0.0"), false},
        {"empty list", Data::list(), true},
        {"empty array", Data::array(), true},
        {"empty object", Data::object(), true},
        {"lambda", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult(""); }), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.isEmpty(), c.empty);
    }
    // A list's emptiness depends on how many items it holds, not on whether those items are
    // truthy.
    Data list = Data::list();
    list.push_back(Data::null());
    EXPECT_FALSE(list.isEmpty()) << "a list holding an empty item is not empty";
}

TEST(Data, ToStringOfScalars) {
    struct Case {
        Data value;
        const char* text;
    };
    // parsedFloating prints the text it was parsed from, so 100.0 read from "1E+2" prints "1E+2",
    // while floating prints the shortest form its cases expect, such as 0.3333333333333333.
    Case cases[] = {
        {Data::integer(0), "0"},
        {Data::integer(-9223372036854775807 - 1), "-9223372036854775808"},
        {Data::boolean(true), "true"},
        {Data::boolean(false), "false"},
        {Data::parsedFloating(1.5, "1.50"), "1.50"},
        {Data::parsedFloating(100.0, "1E+2"), "1E+2"},
        {Data::floating(0.1), "0.1"},
        {Data::floating(1.0 / 3.0), "0.3333333333333333"},
        {Data::floating(1e300), "1e+300"},
        {Data::string("text"), "text"},
        {Data::null(), ""},
        {Data::object(), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.toString(), c.text);
    }
}

TEST(Data, ObjectsKeepTheLastValueOfARepeatedKey) {
    Data object = Data::object();
    object.set("a", Data::integer(1));
    // Setting an existing key replaces its value in place, so the object still holds one member.
    object.set("a", Data::integer(2));
    ASSERT_NE(object.find("a"), nullptr);
    EXPECT_EQ(object.find("a")->integerValue(), 2);
    EXPECT_EQ(object.objectItems().size(), 1u);
    EXPECT_EQ(object.find("b"), nullptr);
    EXPECT_EQ(Data::string("a").find("a"), nullptr) << "find on a non-object finds nothing";
}

TEST(Data, MovingLeavesNull) {
    Data a = Data::string("moved");
    Data b = std::move(a);
    // A moved-from Data reads as Null and can be assigned again, as b shows.
    EXPECT_EQ(a.type(), Data::Type::Null);  // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(b.stringValue(), "moved");
    b = Data::integer(3);
    EXPECT_EQ(b.integerValue(), 3);
}

// Each refusal throws quorlane::Exception with a message naming the operation; an empty
// std::function is refused as soon as the lambda is built.
TEST(Data, ContainerOperationsOnTheWrongKindThrow) {
    Data text = Data::string("x");
    try {
        text.set("k", Data::null());
        FAIL() << "expected an exception";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Data::set needs an object");
    }
    try {
        text.push_back(Data::null());
        FAIL() << "expected an exception";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Data::push_back needs an array or a list");
    }
    try {
        Data::lambda(Data::LambdaFunction());
        FAIL() << "expected an exception";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Empty lambda function");
    }
}

// Readers of the wrong kind return an empty string, empty item ranges or a null lambda instead of
// throwing.
TEST(Data, ReadersOfTheWrongKindAnswerEmpty) {
    Data n = Data::integer(5);
    EXPECT_EQ(n.stringValue(), "");
    EXPECT_TRUE(n.listItems().empty());
    EXPECT_TRUE(n.arrayItems().empty());
    EXPECT_TRUE(n.objectItems().empty());
    EXPECT_EQ(n.lambdaValue(), nullptr);
}

}  // namespace

namespace {

TEST(Data, LargeObjectsFindEveryMemberAndKeepInsertionOrder) {
    Data object = Data::object();
    for (int i = 0; i < 1000; ++i) object.set("k" + std::to_string(i), Data::integer(i));
    // Setting k500 again replaces its value, so the count stays at 1000 and the member keeps its
    // position.
    object.set("k500", Data::string("again"));  // a repeated key, found through the index
    ASSERT_EQ(object.objectItems().size(), 1000u);
    // A step of 37 samples indexes 0, 37 and so on up to 999, and objectItems()[i] confirms
    // insertion order at each one.
    for (int i = 0; i < 1000; i += 37) {
        SCOPED_TRACE(i);
        ASSERT_NE(object.find("k" + std::to_string(i)), nullptr);
        EXPECT_EQ(object.objectItems()[static_cast<std::size_t>(i)].first, "k" + std::to_string(i));
    }
    EXPECT_EQ(object.find(std::string_view("k500"))->stringValue(), "again");
    EXPECT_EQ(object.find("k1000"), nullptr);
    // k1000 was never inserted, and the empty key is absent as well.
    EXPECT_EQ(object.find(""), nullptr);
}

TEST(Data, KeysOfEveryLengthDifferAtAnyByte) {
    // Keys are compared in pieces of 4 and 8 bytes that overlap: a key that differs from a
    // member only in its first, middle or last byte must not be found, at every length.
    for (std::size_t length = 1; length <= 20; ++length) {
        SCOPED_TRACE(length);
        const std::string key(length, 'k');
        Data object = Data::object();
        object.set(key, Data::integer(static_cast<std::int64_t>(length)));
        ASSERT_NE(object.find(key), nullptr);
        // For a key of length 1, all three positions are 0.
        for (std::size_t at : {std::size_t(0), length / 2, length - 1}) {
            std::string other = key;
            other[at] = 'x';
            EXPECT_EQ(object.find(other), nullptr) << "differs at " << at;
        }
        // A prefix missing the last byte must not match; at length 1 that prefix is the empty key.
        EXPECT_EQ(object.find(key.substr(0, length - 1)), nullptr);
    }
}

TEST(Data, IntegersKeepEveryValue) {
    // Small integers are held in the value itself; the rest on the heap. Both print alike.
    const std::int64_t values[] = {0, -1, 1, (std::int64_t(1) << 60) - 1, std::int64_t(1) << 60,
                                   -(std::int64_t(1) << 60), -(std::int64_t(1) << 60) - 1,
                                   INT64_MAX, INT64_MIN};
    for (std::int64_t v : values) {
        SCOPED_TRACE(v);
        Data d = Data::integer(v);
        EXPECT_EQ(d.type(), Data::Type::Integer);
        EXPECT_EQ(d.integerValue(), v);
        EXPECT_EQ(d.toString(), std::to_string(v));
        EXPECT_FALSE(d.isEmpty());
    }
}

TEST(Data, ObjectFromAMapKeepsEveryMember) {
    Data::ObjectMap map;
    map.emplace("a", Data::integer(1));
    map.emplace("b", Data::string("x"));
    Data object = Data::object(std::move(map));
    EXPECT_EQ(object.objectItems().size(), 2u);
    EXPECT_EQ(object.find("a")->integerValue(), 1);
    EXPECT_EQ(object.find("b")->stringValue(), "x");
}

}  // namespace
