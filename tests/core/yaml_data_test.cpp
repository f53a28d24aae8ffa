// YAML text to data: the core-schema mapping, tags, anchors and merges, the limits
// (aliases included) and the messages of every failure.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

using quorlane::Data;
using Type = quorlane::Data::Type;

namespace {

// Only quorlane::Exception is turned into its message; any other exception propagates, which the
// child process further down catches separately.
std::string failureOf(const std::string& text, const Data::ParseLimits& limits = Data::ParseLimits()) {
    try {
        Data::fromYAML(text, limits);
    } catch (const quorlane::Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// Throws on a missing key so the test fails naming it instead of dereferencing null.
const Data& member(const Data& object, const std::string& key) {
    const Data* found = object.find(key);
    if (found == nullptr) throw std::runtime_error("no member " + key);
    return *found;
}

struct ScalarCase {
    const char* value;  // written after "v: "
    Type type;
    const char* text;   // toString(), the number as written for floating values
};

TEST(YamlData, PlainAndTaggedScalarsFollowTheCoreSchema) {
    // Null is matched only as all lowercase, capitalized or all caps, so "nULL" stays a string;
    // integers accept a sign, leading zeros, 0x and 0o, but not a signed hex form, 0b or
    // underscores. Floating values print as written, quoted scalars and the "!" tag give strings,
    // and a tag forces its type on the text, including the verbatim form.
    const std::vector<ScalarCase> cases = {
        {"", Type::Null, ""},
        {"~", Type::Null, ""},
        {"null", Type::Null, ""},
        {"Null", Type::Null, ""},
        {"NULL", Type::Null, ""},
        {"nULL", Type::String, "nULL"},
        {"true", Type::Boolean, "true"},
        {"True", Type::Boolean, "true"},
        {"TRUE", Type::Boolean, "true"},
        {"False", Type::Boolean, "false"},
        {"tRUE", Type::String, "tRUE"},
        {"yes", Type::String, "yes"},
        {"42", Type::Integer, "42"},
        {"-17", Type::Integer, "-17"},
        {"+5", Type::Integer, "5"},
        {"007", Type::Integer, "7"},
        {"-0", Type::Integer, "0"},
        {"0x1F", Type::Integer, "31"},
        {"0o17", Type::Integer, "15"},
        {"0x7FFFFFFFFFFFFFFF", Type::Integer, "9223372036854775807"},
        {"9223372036854775807", Type::Integer, "9223372036854775807"},
        {"-9223372036854775808", Type::Integer, "-9223372036854775808"},
        {"0x", Type::String, "0x"},
        {"-0x10", Type::String, "-0x10"},
        {"0b101", Type::String, "0b101"},
        {"1_000", Type::String, "1_000"},
        {"1.50", Type::Floating, "1.50"},
        {"1E+2", Type::Floating, "1E+2"},
        {".5", Type::Floating, ".5"},
        {"1.", Type::Floating, "1."},
        {"-0.0", Type::Floating, "-0.0"},
        {"+2.5e-3", Type::Floating, "+2.5e-3"},
        {"1e", Type::String, "1e"},
        {".", Type::String, "."},
        {".inf.", Type::String, ".inf."},
        {"\"42\"", Type::String, "42"},
        {"'true'", Type::String, "true"},
        {"\"\"", Type::String, ""},
        {"! 42", Type::String, "42"},
        {"!!str 42", Type::String, "42"},
        {"!!str", Type::String, ""},
        {"!!int '42'", Type::Integer, "42"},
        {"!!int 0x10", Type::Integer, "16"},
        {"!!float 1", Type::Floating, "1"},
        {"!!bool \"FALSE\"", Type::Boolean, "false"},
        {"!!null ''", Type::Null, ""},
        {"!<tag:yaml.org,2002:str> 7", Type::String, "7"},
        {"hello world", Type::String, "hello world"},
        {"\"tab\\there\"", Type::String, "tab\there"},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value sits under key "v" in a one-line mapping, so block context applies to it.
        const Data data = Data::fromYAML(std::string("v: ") + c.value);
        const Data& v = member(data, "v");
        EXPECT_EQ(v.type(), c.type);
        EXPECT_EQ(v.toString(), c.text);
    }
}

TEST(YamlData, FloatingValuesKeepTheirNumber) {
    const Data data = Data::fromYAML("[1.50, -2.5e3, .5, 1e-400, -1e-400]");
    const auto& items = data.arrayItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].floatingValue(), 1.5);
    EXPECT_EQ(items[1].floatingValue(), -2500.0);
    EXPECT_EQ(items[2].floatingValue(), 0.5);
    // Too small to hold is zero, as for any decimal reader, not a failure.
    EXPECT_EQ(items[3].floatingValue(), 0.0);
    EXPECT_TRUE(std::signbit(items[4].floatingValue()));
    EXPECT_EQ(items[4].toString(), "-1e-400");
}

TEST(YamlData, MappingsAndSequencesBecomeObjectsAndArrays) {
    // The mapping has five members: name, pages, the numeric key stored as the string "1", the
    // quoted key, and dup counted once with its last value.
    const Data data = Data::fromYAML(
        "\xEF\xBB\xBF"  // a byte-order mark is accepted
        "name: site\n"
        "pages:\n"
        "  - title: Home\n"
        "    tags: [a, b]\n"
        "  - title: About\n"
        "    tags: []\n"
        "1: numeric key\n"
        "\"quoted key\": {}\n"
        "dup: first\n"
        "dup: last\n");
    ASSERT_EQ(data.type(), Type::Object);
    EXPECT_EQ(data.objectItems().size(), 5u);
    EXPECT_EQ(member(data, "name").stringValue(), "site");
    const Data& pages = member(data, "pages");
    ASSERT_EQ(pages.type(), Type::Array);
    ASSERT_EQ(pages.arrayItems().size(), 2u);
    EXPECT_EQ(member(pages.arrayItems()[0], "title").stringValue(), "Home");
    const Data& tags = member(pages.arrayItems()[0], "tags");
    ASSERT_EQ(tags.arrayItems().size(), 2u);
    EXPECT_EQ(tags.arrayItems()[1].stringValue(), "b");
    EXPECT_EQ(member(pages.arrayItems()[1], "tags").type(), Type::Array);
    EXPECT_EQ(member(data, "1").stringValue(), "numeric key");
    EXPECT_EQ(member(data, "quoted key").type(), Type::Object);
    EXPECT_EQ(member(data, "dup").stringValue(), "last");
}

// Mappings large enough to be indexed, and merge sources whose members are containers.
TEST(YamlData, IndexedMappingsAndNestedMergeMembersKeepEveryMember) {
    // The repeated k3 keeps its first position, index 3, takes the last value and adds no member,
    // so 13 remain; the merged mapping holds inner and list from its source plus own, three in
    // all.
    const Data data = Data::fromYAML(
        "big: {k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, k10: 10, k11: 11,"
        " k12: 12, k3: last}\n"
        "merged: {<<: {inner: {a: 1}, list: [x]}, own: 2}\n");
    const Data& big = member(data, "big");
    ASSERT_EQ(big.objectItems().size(), 13u);
    EXPECT_EQ(big.objectItems()[3].first, "k3");
    EXPECT_EQ(member(big, "k3").stringValue(), "last");
    EXPECT_EQ(member(big, "k12").integerValue(), 12);
    const Data& merged = member(data, "merged");
    EXPECT_EQ(merged.objectItems().size(), 3u);
    EXPECT_EQ(member(member(merged, "inner"), "a").integerValue(), 1);
    ASSERT_EQ(member(merged, "list").arrayItems().size(), 1u);
    EXPECT_EQ(member(merged, "list").arrayItems()[0].stringValue(), "x");
    EXPECT_EQ(member(merged, "own").integerValue(), 2);
}

TEST(YamlData, RootValuesOfEveryKind) {
    // The root may be a plain scalar, a document between explicit markers, an empty document read
    // as null, a block sequence, or a literal block scalar that keeps its line breaks and one
    // final newline.
    EXPECT_EQ(Data::fromYAML("plain text").stringValue(), "plain text");
    EXPECT_EQ(Data::fromYAML("--- 12\n...\n").integerValue(), 12);
    EXPECT_EQ(Data::fromYAML("---\n").type(), Type::Null);
    EXPECT_EQ(Data::fromYAML("- x\n- y\n").arrayItems().size(), 2u);
    EXPECT_EQ(Data::fromYAML("|\n  line one\n  line two\n").stringValue(), "line one\nline two\n");
}

TEST(YamlData, AliasesExpandToCopiesOfTheirAnchoredNode) {
    // Each alias yields its own full copy; an alias used as a key takes its scalar text "hello",
    // and redefining &w changes only the aliases after it, so "again" is "hello" and "latest" is
    // "bye".
    const Data data = Data::fromYAML(
        "defaults: &d {size: 10, colors: [red, green]}\n"
        "first: *d\n"
        "second: *d\n"
        "word: &w hello\n"
        "again: *w\n"
        "*w : keyed by alias\n"
        "redefined: &w bye\n"
        "latest: *w\n");
    for (const char* key : {"defaults", "first", "second"}) {
        SCOPED_TRACE(key);
        const Data& copy = member(data, key);
        EXPECT_EQ(member(copy, "size").integerValue(), 10);
        ASSERT_EQ(member(copy, "colors").arrayItems().size(), 2u);
        EXPECT_EQ(member(copy, "colors").arrayItems()[1].stringValue(), "green");
    }
    EXPECT_EQ(member(data, "again").stringValue(), "hello");
    EXPECT_EQ(member(data, "hello").stringValue(), "keyed by alias");
    EXPECT_EQ(member(data, "latest").stringValue(), "bye");
}

TEST(YamlData, MergeKeysLetExplicitKeysAndEarlierSourcesWin) {
    // single keeps its own a and c though the merge sits between them, taking only b from base: 3
    // members. several merges a list where the earlier source wins b, giving a, b, c, d. chained
    // flattens a merge inside a merge: a, b, c and e. A quoted "<<" is an ordinary key.
    const Data data = Data::fromYAML(
        "base: &base {a: base-a, b: base-b, c: base-c}\n"
        "more: &more {b: more-b, d: more-d}\n"
        "list: &list [*more]\n"
        "single: {a: own-a, <<: *base, c: own-c}\n"
        "several: {<<: [*more, *base]}\n"
        "inline: {<<: {x: 1, y: 2}, y: 3}\n"
        "viaList: {<<: *list}\n"
        "nested: &nested {<<: *base, e: nested-e}\n"
        "chained: {<<: *nested}\n"
        "quoted: {\"<<\": not a merge}\n");
    const Data& single = member(data, "single");
    EXPECT_EQ(single.objectItems().size(), 3u);
    EXPECT_EQ(member(single, "a").stringValue(), "own-a");
    EXPECT_EQ(member(single, "b").stringValue(), "base-b");
    EXPECT_EQ(member(single, "c").stringValue(), "own-c");
    const Data& several = member(data, "several");
    EXPECT_EQ(several.objectItems().size(), 4u);
    EXPECT_EQ(member(several, "b").stringValue(), "more-b");
    EXPECT_EQ(member(several, "a").stringValue(), "base-a");
    const Data& inlined = member(data, "inline");
    EXPECT_EQ(member(inlined, "x").integerValue(), 1);
    EXPECT_EQ(member(inlined, "y").integerValue(), 3);
    EXPECT_EQ(member(member(data, "viaList"), "d").stringValue(), "more-d");
    const Data& chained = member(data, "chained");
    EXPECT_EQ(chained.objectItems().size(), 4u);
    EXPECT_EQ(member(chained, "e").stringValue(), "nested-e");
    EXPECT_EQ(member(chained, "a").stringValue(), "base-a");
    EXPECT_EQ(member(member(data, "quoted"), "<<").stringValue(), "not a merge");
}

struct FailureCase {
    const char* text;
    const char* message;
};

TEST(YamlData, BadDocumentsFailWithTheirPosition) {
    // Positions are 1-based; stream-level failures carry none. Integers must fit 64 bits signed,
    // in values, tagged values and keys alike, while infinity, NaN and overflowing floats are
    // refused unlike underflow. The column is where the node begins, anchor included, as "&n" at
    // column 4 shows; for merge errors it is the offending element, e.g. the 2 at column 18.
    const std::vector<FailureCase> cases = {
        {"", "Invalid YAML data: no document in the stream"},
        {"# only a comment\n", "Invalid YAML data: no document in the stream"},
        {"a: 1\n---\nb: 2\n", "Invalid YAML data at line 2, column 1: more than one document in the stream"},
        {"a: [1, 2\n", "Invalid YAML data at line 2, column 1: did not find expected ',' or ']'"},
        {"a: b: c\n", "Invalid YAML data at line 1, column 5: mapping values are not allowed in this context"},
        {"a: 1\nb: \"\xFF\"\n", "Invalid YAML data at line 2, column 5: invalid leading UTF-8 octet"},
        {"a: \x01\n", "Invalid YAML data at line 1, column 4: control characters are not allowed"},
        {"v: !foo x\n", "Invalid YAML data at line 1, column 4: unsupported tag '!foo'"},
        {"v: !!binary aGk=\n", "Invalid YAML data at line 1, column 4: unsupported tag '!!binary'"},
        {"v: !!int 1.5\n", "Invalid YAML data at line 1, column 4: value does not match its tag '!!int'"},
        {"v: !!bool yes\n", "Invalid YAML data at line 1, column 4: value does not match its tag '!!bool'"},
        {"v: !!null 0\n", "Invalid YAML data at line 1, column 4: value does not match its tag '!!null'"},
        {"v: !!float x\n", "Invalid YAML data at line 1, column 4: value does not match its tag '!!float'"},
        {"v: !!seq x\n", "Invalid YAML data at line 1, column 4: tag '!!seq' cannot be used on a scalar"},
        {"v: !!str [1]\n", "Invalid YAML data at line 1, column 4: tag '!!str' cannot be used on a sequence"},
        {"v: !!seq {}\n", "Invalid YAML data at line 1, column 4: tag '!!seq' cannot be used on a mapping"},
        {"v: *nope\n", "Invalid YAML data at line 1, column 4: unknown alias '*nope'"},
        {"v: &a [1, *a]\n", "Invalid YAML data at line 1, column 11: alias '*a' refers to a node that contains it"},
        {"? [1]\n: x\n", "Invalid YAML data at line 1, column 3: mapping keys must be scalars"},
        {"l: &l [1]\n*l : x\n", "Invalid YAML data at line 2, column 1: mapping keys must be scalars"},
        {"s: &s x\nm: {<<: *s}\n",
         "Invalid YAML data at line 2, column 9: merge key '<<' needs a mapping or a sequence of mappings"},
        {"m: {<<: [{a: 1}, 2]}\n",
         "Invalid YAML data at line 1, column 18: merge key '<<' needs a mapping or a sequence of mappings"},
        {"m: {<<: [[{a: 1}]]}\n",
         "Invalid YAML data at line 1, column 10: merge key '<<' needs a mapping or a sequence of mappings"},
        {"l: &l [1]\nm: {<<: *l}\n",
         "Invalid YAML data at line 2, column 9: merge key '<<' needs a mapping or a sequence of mappings"},
        {"v: 9223372036854775808\n", "YAML integer is outside the supported range at line 1, column 4"},
        {"v: -9223372036854775809\n", "YAML integer is outside the supported range at line 1, column 4"},
        {"v: 0x8000000000000000\n", "YAML integer is outside the supported range at line 1, column 4"},
        {"v: !!int 99999999999999999999\n", "YAML integer is outside the supported range at line 1, column 4"},
        {"a: 1\nlist:\n  - 2\n  - 18446744073709551616\n",
         "YAML integer is outside the supported range at line 4, column 5"},
        {"99999999999999999999: key\n", "YAML integer is outside the supported range at line 1, column 1"},
        {"v: .inf\n", "Invalid YAML floating-point value at line 1, column 4"},
        {"v: -.Inf\n", "Invalid YAML floating-point value at line 1, column 4"},
        {"v: .NAN\n", "Invalid YAML floating-point value at line 1, column 4"},
        {"v: 1e400\n", "Invalid YAML floating-point value at line 1, column 4"},
        {"v: !!float .nan\n", "Invalid YAML floating-point value at line 1, column 4"},
        {"v: [1,\n     2, 1e999]\n", "Invalid YAML floating-point value at line 2, column 9"},
        {"a: &n 1e400\n", "Invalid YAML floating-point value at line 1, column 4"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureOf(c.text), c.message);
    }
}

struct LimitCase {
    const char* text;
    // Loaded as a ParseLimits value, so each case can change any number of fields.
    Data::ParseLimits limits;
    // Compared through failureOf, a null message must give "(no failure)".
    const char* message;  // null: the document loads
};

// Default limits with one field, chosen by pointer to member, replaced.
Data::ParseLimits limitsWith(std::uint64_t Data::ParseLimits::*field, std::uint64_t value) {
    Data::ParseLimits limits;
    limits.*field = value;
    return limits;
}

// depth empty arrays nested inside one another, one line of brackets.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(YamlData, LimitsAreChargedAsForJson) {
    using L = Data::ParseLimits;
    const std::string deep256 = nested(256);
    const std::string deep257 = nested(257);
    // A scalar counts as a level, so [[1]] has depth 3; 257 levels are expected to fail even with
    // maxDepth 1000. Entries add up across containers, [[1], [2]] being 2 + 1 + 1 = 4, and a
    // mapping pair is one entry. String bytes add keys and values, 2 + 3 = 5 for {ab: cde},
    // include a float's text, and exclude integers, booleans and null. Alias sums: entries 2 + 2 +
    // 2 = 6, bytes 1 + 1 + 3 + 3 = 8. In the two-limit case the copy's "abcd" brings bytes to 10
    // while nodes are still at 6. Merge entries: 2 + 2 + 1 + 2 = 7.
    const std::vector<LimitCase> cases = {
        {"[1, 2]", limitsWith(&L::maxNodes, 3), nullptr},
        {"[1, 2, 3]", limitsWith(&L::maxNodes, 3), "YAML node count limit exceeded"},
        {"[[]]", limitsWith(&L::maxDepth, 2), nullptr},
        {"[[1]]", limitsWith(&L::maxDepth, 2), "YAML nesting limit exceeded"},
        {"1", limitsWith(&L::maxDepth, 0), "YAML nesting limit exceeded"},
        {deep256.c_str(), limitsWith(&L::maxDepth, 1000), nullptr},
        {deep257.c_str(), limitsWith(&L::maxDepth, 1000), "YAML nesting limit exceeded"},
        {"[1, 2, 3]", limitsWith(&L::maxContainerEntries, 3), nullptr},
        {"[[1], [2]]", limitsWith(&L::maxContainerEntries, 4), nullptr},
        {"[1, 2, 3, 4]", limitsWith(&L::maxContainerEntries, 3), "YAML container entry limit exceeded"},
        {"{a: 1, b: 2, c: 3}", limitsWith(&L::maxContainerEntries, 2), "YAML container entry limit exceeded"},
        {"{ab: cd}", limitsWith(&L::maxStringBytes, 4), nullptr},
        {"{ab: cde}", limitsWith(&L::maxStringBytes, 4), "YAML string byte limit exceeded"},
        {"[1.25]", limitsWith(&L::maxStringBytes, 4), nullptr},
        {"[1.25, x]", limitsWith(&L::maxStringBytes, 4), "YAML string byte limit exceeded"},
        {"[12345, true, null]", limitsWith(&L::maxStringBytes, 0), nullptr},
        // An entry is checked before the depth and the node count of the value it adds.
        {"[[1]]", [] { L l; l.maxContainerEntries = 1; l.maxDepth = 2; return l; }(),
         "YAML container entry limit exceeded"},
        // Every node an alias expands to is charged: 1 + 3 + 3 nodes.
        {"a: &x [1, 2]\nb: *x\n", limitsWith(&L::maxNodes, 7), nullptr},
        {"a: &x [1, 2]\nb: *x\n", limitsWith(&L::maxNodes, 6), "YAML node count limit exceeded"},
        {"a: &x [1, 2]\nb: *x\n", limitsWith(&L::maxContainerEntries, 6), nullptr},
        {"a: &x [1, 2]\nb: *x\n", limitsWith(&L::maxContainerEntries, 5), "YAML container entry limit exceeded"},
        {"a: &x [[]]\nb: *x\n", limitsWith(&L::maxDepth, 3), nullptr},
        {"a: &x [[]]\nb: [*x]\n", limitsWith(&L::maxDepth, 3), "YAML nesting limit exceeded"},
        {"a: &x abc\nb: *x\n", limitsWith(&L::maxStringBytes, 8), nullptr},
        {"a: &x abc\nb: *x\n", limitsWith(&L::maxStringBytes, 7), "YAML string byte limit exceeded"},
        // The expansion passes two limits; the node reached first decides, as if written out.
        {"a: &x [abcd, 1]\nb: *x\n", [] { L l; l.maxNodes = 6; l.maxStringBytes = 9; return l; }(),
         "YAML string byte limit exceeded"},
        // Merged members were charged as the source's entries, the merge key as an entry.
        {"a: &a {x: 1, y: 2}\nb: {<<: *a}\n", limitsWith(&L::maxContainerEntries, 7), nullptr},
        {"a: &a {x: 1, y: 2}\nb: {<<: *a}\n", limitsWith(&L::maxContainerEntries, 6),
         "YAML container entry limit exceeded"},
    };
    // The trace labels failures with the document text.
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureOf(c.text, c.limits), c.message ? c.message : "(no failure)");
    }
}

std::string aliasBomb(int levels, int copies) {
    // Level 0 is a one-element list; each level lists copies aliases to the level below, so the
    // text grows linearly while the last level expands to copies^levels leaves.
    std::string text = "l0: &l0 [lol]\n";
    for (int level = 1; level <= levels; ++level) {
        const std::string name = "l" + std::to_string(level);
        text += name + ": &" + name + " [";
        for (int i = 0; i < copies; ++i) text += (i ? ", *l" : "*l") + std::to_string(level - 1);
        text += "]\n";
    }
    return text;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC reports the address sanitizer by this macro, Clang through __has_feature.
#define QUORLANE_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLANE_TEST_UNDER_ASAN 1
#endif
#endif

// The failure message of loading `text` in a child process whose address space is capped,
// so that a loader that builds an expansion before refusing it runs out of memory instead
// of succeeding slowly. (The address sanitizer needs its large reservations: no cap there.)
std::string failureInSmallMemory(const std::string& text) {
    // The child reports its message through the pipe, as the address-space cap must not touch the
    // test process itself.
    int channel[2];
    if (::pipe(channel) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
#ifndef QUORLANE_TEST_UNDER_ASAN
        // 512u << 20 is 536870912 bytes, set as both the soft and the hard cap on address space.
        const rlimit cap{512u << 20, 512u << 20};
        ::setrlimit(RLIMIT_AS, &cap);
#endif
        std::string message;
        try {
            // Exceptions other than quorlane's, such as a failed allocation under the cap, come
            // back as "(escaped: ...)" text, so the parent sees a wrong message instead of a
            // silent child.
            message = failureOf(text);
        } catch (const std::exception& e) {
            message = std::string("(escaped: ") + e.what() + ")";
        }
        const ssize_t written = ::write(channel[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[256];
    // The parent closed its own write end first; otherwise read would never see end of file after
    // the child exits.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    ::close(channel[0]);
    // waitpid reaps the child; its exit status is not examined, only the message counts.
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(YamlData, AliasBombsFailOnTheDefaultLimitsWithoutBeingBuilt) {
    // Ten levels of ten copies stand for ten billion nodes.
    EXPECT_EQ(failureInSmallMemory(aliasBomb(10, 10)), "YAML node count limit exceeded");
    // Each of 40 levels merges the previous mapping twice and lists it twice under x, so the
    // expansion more than doubles per level while the text grows by one line.
    std::string merges = "m0: &m0 {k: v}\n";
    for (int level = 1; level <= 40; ++level) {
        const std::string previous = "*m" + std::to_string(level - 1);
        merges += "m" + std::to_string(level) + ": &m" + std::to_string(level) + " {<<: [" + previous + ", " +
                  previous + "], x: [" + previous + ", " + previous + "]}\n";
    }
    EXPECT_EQ(failureInSmallMemory(merges), "YAML node count limit exceeded");
}

std::size_t countLeaves(const Data& value) {
    // Anything that is not an array counts as one leaf.
    if (value.type() != Type::Array) return 1;
    std::size_t leaves = 0;
    for (const Data& item : value.arrayItems()) leaves += countLeaves(item);
    return leaves;
}

TEST(YamlData, ExpansionsWithinTheLimitsAreBuiltInFull) {
    // Four levels of five copies: 5^4 = 625 leaves under l4.
    const std::string text = aliasBomb(4, 5);  // 5^4 leaves at the last level
    const Data data = Data::fromYAML(text);
    EXPECT_EQ(countLeaves(member(data, "l4")), 625u);
    // The same document with one node fewer than it expands to fails.
    Data::ParseLimits limits;
    std::uint64_t nodes = 1;                       // the root mapping
    // Level 0 "[lol]" is 2 nodes and each level is one array plus five copies of the last: 2, 11,
    // 56, 281, 1406, summing with the root to 1757; keys are not charged as nodes.
    for (std::uint64_t level = 0, size = 2; level <= 4; ++level, size = size * 5 + 1) nodes += size;
    limits.maxNodes = nodes;
    EXPECT_EQ(failureOf(text, limits), "(no failure)");
    // 1756 is one node short of the full expansion, so the load must fail.
    limits.maxNodes = nodes - 1;
    EXPECT_EQ(failureOf(text, limits), "YAML node count limit exceeded");
}

}  // namespace
