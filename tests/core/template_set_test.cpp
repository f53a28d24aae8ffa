// Template sets: partial tags bound when the set is built render exactly as partials found
// by name in a map, missing ones included; lambdas' tags and archives of a set too.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quorlane/quorlane.hpp"
#include "support/conformance_cases.hpp"
#include "support/failure_of.hpp"

namespace {

using quorlane::Data;
using quorlane::TemplateSet;
using quorlane_test::failureOf;
using Texts = std::map<std::string, std::string>;

// Every case that uses partials renders the same through a set holding the case's template
// beside its partials.
TEST(TemplateSet, RendersEveryConformanceCaseAsThePartialMapDoes) {
    // Four conformance suites are walked; cases without partials return at once, so only cases
    // where a set actually binds a partial tag are compared.
    for (const char* file : {"partials.json", "lambdas.json", "sections.json", "delimiters.json"}) {
        quorlane_test::forEachConformanceCase(file, [](const quorlane_test::ConformanceCase& c) {
            if (c.partialTexts.empty()) return;
            // The main template's key is built so it cannot equal a partial name, and the
            // assertion checks it, because emplace keeps an existing entry and would silently drop
            // the case's template.
            const std::string main = "(the case's template)";
            ASSERT_EQ(c.partialTexts.count(main), 0u);
            // A copy, so the case's own partial map stays unchanged for the map-based render
            // below.
            Texts texts = c.partialTexts;
            texts.emplace(main, c.templateText);
            const TemplateSet set = TemplateSet::compile(texts);
            // The reference result: the template compiled alone, with its partials found by name
            // in the case's map at render time.
            const std::string throughMap = quorlane::render(quorlane::compile(c.templateText), c.data(), c.partials);
            // Set against map, then map against the expected text, so a result that is wrong the
            // same way in both paths still fails.
            EXPECT_EQ(quorlane::render(set, main, c.data()), throughMap);
            EXPECT_EQ(throughMap, c.expected);
        });
    }
}

TEST(TemplateSet, AMissingPartialBehavesAsWithAMap) {
    // "footer" is not in the set; with default options it renders empty, as a name missing from a
    // map does.
    const TemplateSet set = TemplateSet::compile({{"page", "[{{>header}}|{{>footer}}]"}, {"header", "H"}});
    const Data data = Data::object();
    EXPECT_EQ(quorlane::render(set, "page", data), "[H|]");

    quorlane::RenderOptions options;
    // In error mode the position is the missing tag's start: "[" plus "{{>header}}" plus "|" is 13
    // characters, so "{{>footer}}" begins at character 14.
    options.missingPartials = quorlane::Missing::Error;
    EXPECT_EQ(failureOf([&] { quorlane::render(set, "page", data, options); }),
              "Unresolved partial 'footer' at line 1, character 14");
    // The resolver gives "F" for footer and an empty template for any other name; "[H|F]" shows
    // the bound header is still used and is not replaced by the resolver's empty result.
    options.partialResolver = [](std::string_view name) {
        return name == "footer" ? quorlane::compile("F") : quorlane::CompiledTemplate();
    };
    EXPECT_EQ(quorlane::render(set, "page", data, options), "[H|F]");
}

TEST(TemplateSet, LambdaTextFindsTheSetsPartialsByName) {
    // call.text() is the section's raw text "{{>item}}", so the lambda returns
    // "({{>item}}{{>item}})"; both tags find "item" in the set, each giving "<x>".
    const TemplateSet set = TemplateSet::compile({{"page", "{{#wrap}}{{>item}}{{/wrap}}"}, {"item", "<{{v}}>"}});
    Data data = Data::object();
    data.set("v", Data::string("x"));
    data.set("wrap", Data::lambda([](const quorlane::LambdaCall& call) {
                 return quorlane::LambdaResult("(" + std::string(call.text()) + "{{>item}})");
             }));
    EXPECT_EQ(quorlane::render(set, "page", data), "(<x><x>)");
}

TEST(TemplateSet, ArchivesAndHandlesOfASet) {
    // The card tag stands alone on an indented line, so every line card produces gets the
    // two-space indent, as the expected text shows.
    const Texts texts{{"layout", "<main>\n  {{>card}}\n</main>\n"}, {"card", "{{#items}}\n- {{>price}}\n{{/items}}"},
                      {"price", "{{.}} EUR"}};
    const TemplateSet set = TemplateSet::compile(texts);
    const Data data = Data::fromJSON(R"({"items": [1, 2]})");
    const std::string expected = "<main>\n  - 1 EUR\n  - 2 EUR\n</main>\n";
    EXPECT_EQ(quorlane::render(set, "layout", data), expected);
    // The set is serialized starting from "layout" and loaded back; the archive renders with no
    // set and no map, so the partials layout reaches travel with it.
    const auto archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(set, "layout", quorlane::ArchivedTemplateLimits()),
        quorlane::ArchivedTemplateLimits());
    EXPECT_EQ(quorlane::render(archived, data), expected);
    // A template taken out of the set renders with any partial map, bindings unused.
    EXPECT_EQ(quorlane::render(set.find("layout"), data, {{"card", quorlane::compile("C")}}), "<main>\n  C</main>\n");
    // All three compiled templates are held, whether or not another template refers to them.
    EXPECT_EQ(set.templates().size(), 3u);
    // Looking up an unknown name gives an empty template, while rendering by that name throws.
    EXPECT_TRUE(set.find("none").empty());

    EXPECT_EQ(failureOf([&] { quorlane::render(set, "none", data); }), "No template 'none' in the set");
    // A default-constructed set holds no templates, so any name fails.
    EXPECT_EQ(failureOf([&] { quorlane::render(TemplateSet(), "page", data); }), "No template 'page' in the set");
    // Compile errors are prefixed with the template's name so the failing member of the set can be
    // found.
    EXPECT_EQ(failureOf([&] { TemplateSet::compile({{"bad", "x\n{{#a}}"}}); }), "template 'bad': Unclosed section 'a'");
}

}  // namespace
