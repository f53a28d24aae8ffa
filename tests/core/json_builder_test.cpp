// The JSON builder's own consistency checks, which a correct parser never trips: driven here
// with event sequences the parser would not send.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json_data_builder.hpp"
#include "support/failure_of.hpp"

namespace {

using quorlane_test::failureOf;

using quorlane::Data;
using Builder = Data::JSONDataBuilder;

// Events that do not fit the container currently open are refused by returning false rather than
// by throwing. Refused here: a key with nothing open, a key inside an array, and closing an object
// while an array is open. A binary event is refused as well.
TEST(JsonBuilder, RefusesEventsOutOfOrder) {
    Data::ParseLimits limits;
    {
        Builder b(limits);
        std::string key = "k";
        EXPECT_FALSE(b.key(key)) << "a key with no object open";
        EXPECT_TRUE(b.start_array(0));
        EXPECT_FALSE(b.key(key)) << "a key inside an array";
        EXPECT_FALSE(b.end_object()) << "closing an object while an array is open";
        quorlane::detail::Json::binary_t bytes;
        EXPECT_FALSE(b.binary(bytes));
    }
    {
        // Once a key is accepted, the builder waits for that member's value. A second key, or
        // closing the object, is refused while the key is still pending.
        Builder b(limits);
        std::string key = "k";
        EXPECT_TRUE(b.start_object(0));
        EXPECT_TRUE(b.key(key));
        EXPECT_FALSE(b.key(key)) << "a second key before the value";
        EXPECT_FALSE(b.end_object()) << "closing with a key still waiting";
    }
}

// Unlike the refused events above, these misuses all throw with "Invalid JSON data": taking a
// result when there is no root or a container is still open, sending a second root value, and
// sending an object member that has no key.
TEST(JsonBuilder, RootsMustBeExactlyOne) {
    Data::ParseLimits limits;
    Builder none(limits);
    EXPECT_EQ(failureOf([&] { none.takeResult(); }), "Invalid JSON data");

    Builder two(limits);
    EXPECT_TRUE(two.null());
    EXPECT_EQ(failureOf([&] { two.null(); }), "Invalid JSON data");

    Builder open(limits);
    EXPECT_TRUE(open.start_array(0));
    EXPECT_EQ(failureOf([&] { open.takeResult(); }), "Invalid JSON data");

    Builder keyless(limits);
    EXPECT_TRUE(keyless.start_object(0));
    EXPECT_EQ(failureOf([&] { keyless.null(); }), "Invalid JSON data") << "an object member without a key";
}

}  // namespace
