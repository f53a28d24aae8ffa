// Allocations of a render, counted by a replaced global operator new (hence a program of its
// own): without lambdas, a render allocates a fixed number of times, whatever the depth of
// its partials and sections or the size of its data. The output is reserved beforehand, so
// that its own growth does not count.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "quorlane/quorlane.hpp"
#include "support/counting_new.hpp"

namespace {

using quorlane::Data;
using quorlane::Node;
using Trees = std::map<std::string, std::unique_ptr<Node>>;

std::unique_ptr<Node> tree(const std::string& text) {
    auto root = std::make_unique<Node>();
    quorlane::Tokenizer().tokenize(text, root.get(), quorlane::Tokenizer::Limits(), false);
    return root;
}

/// A chain of `length` standalone partials, each indenting the next.
Trees chain(int length) {
    Trees partials;
    for (int i = 0; i < length; ++i)
        partials["p" + std::to_string(i)] =
            tree("level {{v}}\n  {{>p" + std::to_string(i + 1) + "}}\n");
    partials["p" + std::to_string(length)] = tree("end {{v}}\n");
    return partials;
}

/// Sections nested `depth` deep (each pushes a context when `l` is true).
std::string nestedSections(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{{#l}}";
    text += "{{v}},";
    for (int i = 0; i < depth; ++i) text += "{{/l}}";
    return text;
}

std::uint64_t allocationsOf(const Node& root, const Trees& partials, const Data& data) {
    std::string out;
    out.reserve(1 << 22);
    quorlane::Renderer renderer;
    renderer.init(&root, &data, &partials, &out, quorlane::RenderLimits());
    const std::uint64_t before = quorlane_test::allocations.load();
    renderer.render();
    const std::uint64_t count = quorlane_test::allocations.load() - before;
    EXPECT_GT(out.size(), 0u);
    return count;
}

TEST(RenderAllocations, DoNotGrowWithTheTemplateOrTheData) {
    const Data value = Data::fromJSON(R"({"v": "value"})");
    const auto top = tree("{{>p0}}");
    EXPECT_EQ(allocationsOf(*top, chain(2), value), allocationsOf(*top, chain(100), value))
        << "nested standalone partials";

    const Trees none;
    const Data people = [] {
        Data list = Data::array();
        for (int i = 0; i < 10000; ++i) {
            Data person = Data::object();
            person.set("name", Data::string("Ada & " + std::to_string(i)));
            list.push_back(std::move(person));
        }
        Data data = Data::object();
        data.set("l", std::move(list));
        return data;
    }();
    const auto overList = tree("{{#l}}<li>{{name}}</li>{{/l}}");
    const Data few = Data::fromJSON(R"({"l": [{"name": "Ada"}]})");
    EXPECT_EQ(allocationsOf(*overList, none, few), allocationsOf(*overList, none, people))
        << "items of a section";

    const Data flag = Data::fromJSON(R"({"l": true, "v": "value"})");
    const auto shallow = tree(nestedSections(2));
    const auto deep = tree(nestedSections(120));
    EXPECT_EQ(allocationsOf(*shallow, none, flag), allocationsOf(*deep, none, flag))
        << "nested sections";
}

}  // namespace
