// Trees loaded from JSON and YAML are stored compactly, apart from values built in C++; to a
// caller they are the same values: read through every accessor, changed, copied and moved
// like any other.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorlane/quorlane.hpp"
#include "support/keys_of.hpp"

namespace {

using quorlane::Data;
using quorlane_test::keysOf;

// A document with a small object, one large enough to be indexed, repeated keys in both,
// and a number too large to be held in the value itself.
const char* const jsonText =
    R"({"b":1,"a":"x","b":2,"big":{"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,)"
    R"("k10":10,"k11":11,"k3":"again","k12":12},"list":["p",1.50,true,null,9007199254740993],"e":"","none":[]})";
const char* const yamlText =
    "b: 1\na: x\nb: 2\nbig: {k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, k10: 10,\n"
    "  k11: 11, k3: again, k12: 12}\nlist: [p, 1.50, true, null, 9007199254740993]\ne: ''\nnone: []\n";

TEST(LoadedTree, ReadsThroughEveryAccessorAsBuiltValuesDo) {
    const std::pair<const char*, std::function<Data()>> loads[] = {
        {"JSON", [] { return Data::fromJSON(jsonText); }},
        {"YAML", [] { return Data::fromYAML(yamlText); }},
    };
    for (const auto& [format, load] : loads) {
        SCOPED_TRACE(format);
        const Data data = load();
        EXPECT_EQ(keysOf(data), (std::vector<std::string>{"b", "a", "big", "list", "e", "none"}));
        EXPECT_EQ(data.find("b")->integerValue(), 2);
        EXPECT_EQ(data.find("a")->stringValue(), "x");
        const Data& big = *data.find("big");
        ASSERT_EQ(big.objectItems().size(), 13u);
        EXPECT_EQ(big.objectItems()[3].first, "k3");
        EXPECT_EQ(big.find("k3")->stringValue(), "again");
        EXPECT_EQ(&big.objectItems()[3].second.stringValue(), &big.find("k3")->stringValue());
        EXPECT_EQ(big.find("k12")->integerValue(), 12);
        EXPECT_EQ(big.find("k13"), nullptr);
        const auto& list = data.find("list")->arrayItems();
        ASSERT_EQ(list.size(), 5u);
        EXPECT_EQ(list[0].stringValue(), "p");
        EXPECT_EQ(list[1].toString(), "1.50");
        EXPECT_DOUBLE_EQ(list[1].floatingValue(), 1.5);
        EXPECT_TRUE(list[2].booleanValue());
        EXPECT_EQ(list[3].type(), Data::Type::Null);
        EXPECT_EQ(list[4].integerValue(), 9007199254740993);
        EXPECT_EQ(data.find("list")->at(4)->toString(), "9007199254740993");
        EXPECT_TRUE(data.find("e")->isEmpty());
        EXPECT_TRUE(data.find("none")->isEmpty());
        EXPECT_FALSE(data.find("big")->isEmpty());
        // The views are made once: the same containers every time.
        EXPECT_EQ(&data.objectItems(), &data.objectItems());
        EXPECT_EQ(quorlane::render(quorlane::compile("{{a}}{{#list}}[{{.}}]{{/list}}{{big.k3}}"), data),
                  "x[p][1.50][true][][9007199254740993]again");
    }
}

TEST(LoadedTree, ChangesAndCopiesLikeABuiltValue) {
    Data data = Data::fromJSON(jsonText);
    const Data copy = data.clone();
    data["added"] = "new";
    data.find("big")->set("k0", Data::array({"changed"}));
    data.find("list")->push_back(7);
    *data.find("list")->at(0) = "q";
    EXPECT_EQ(keysOf(data), (std::vector<std::string>{"b", "a", "big", "list", "e", "none", "added"}));
    EXPECT_EQ(data.find("big")->find("k0")->arrayItems()[0].stringValue(), "changed");
    EXPECT_EQ(data.find("big")->find("k3")->stringValue(), "again");
    EXPECT_EQ(data.find("list")->arrayItems().size(), 6u);
    EXPECT_EQ(data.find("list")->arrayItems()[0].stringValue(), "q");
    EXPECT_EQ(data.find("list")->arrayItems()[1].toString(), "1.50");
    // The copy taken before is untouched.
    EXPECT_EQ(copy.find("added"), nullptr);
    EXPECT_EQ(copy.find("big")->find("k0")->integerValue(), 0);
    EXPECT_EQ(copy.find("list")->arrayItems()[0].stringValue(), "p");
    EXPECT_EQ(copy.find("list")->arrayItems().size(), 5u);
}

TEST(LoadedTree, OutlivesTheTreeItWasMovedFrom) {
    Data inner;
    {
        Data data = Data::fromJSON(R"({"records":[{"name":"Ada"},{"name":"Grace"}]})");
        inner = std::move(*data.find("records"));
        EXPECT_EQ(data.find("records")->type(), Data::Type::Null);
    }
    ASSERT_EQ(inner.arrayItems().size(), 2u);
    EXPECT_EQ(inner.arrayItems()[1].find("name")->stringValue(), "Grace");

    // A loaded tree moved into a built one is freed with it.
    const Data page = Data::object({{"site", Data::fromYAML("name: docs\n")}, {"title", "Home"}});
    EXPECT_EQ(quorlane::render(quorlane::compile("{{title}} - {{site.name}}"), page), "Home - docs");
}

}  // namespace
