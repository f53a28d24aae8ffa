// Rendering loaded archives through the public API: the same text (or the same failure) as
// the compiled template, partials found in the archive by exact name, lambdas and their
// modes, and a render that holds its own archive.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_tables.hpp"
#include "archive_trees.hpp"
#include "quorlane/quorlane.hpp"

namespace {

namespace at = archive_tables;
namespace tr = archive_trees;
using quorlane::ArchivedTemplate;
using quorlane::ArchivedTemplateLimits;
using quorlane::CompiledTemplate;
using quorlane::Data;
using quorlane::LambdaCall;
using quorlane::LambdaResult;
using quorlane::LambdaStringMode;
using quorlane::RenderLimits;
using Texts = std::map<std::string, std::string>;
using Compiled = std::map<std::string, CompiledTemplate>;

// Compiles every partial text under its own name; a compile failure propagates to the caller.
Compiled compileAll(const Texts& partials) {
    Compiled compiled;
    for (const auto& [name, text] : partials) compiled.emplace(name, quorlane::compile(text));
    return compiled;
}

// Round trip: compile, serialize the template with its partials under default limits, then load
// under default limits. The serialized buffer is a temporary gone once this returns, yet the tests
// below keep rendering the returned handles.
ArchivedTemplate archive(const std::string& text, const Texts& partials = {}) {
    return quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(quorlane::compile(text), compileAll(partials), ArchivedTemplateLimits()),
        ArchivedTemplateLimits());
}

/// The rendered text, or "failed: " and the message.
template <class Render>
std::string outcome(Render&& render) {
    // Folds a result and a quorlane::Exception into one string, so success and failure compare
    // with a single EXPECT_EQ. Exceptions of other types propagate.
    try {
        return render();
    } catch (const quorlane::Exception& failure) {
        return std::string("failed: ") + failure.what();
    }
}

Data json(const char* text) { return Data::fromJSON(text); }

// The lambda ignores its call and returns the same text each time. With the Default kind, the
// render's string mode decides whether the text is expanded.
Data::LambdaFunction returning(std::string text, LambdaResult::Kind kind = LambdaResult::Kind::Default) {
    return [text, kind](const LambdaCall&) { return LambdaResult(text, kind); };
}

// An empty handle fails with one message at every entry point, even with data that no tag reads.
TEST(ArchiveRender, AnEmptyHandleIsRefusedByEveryEntry) {
    const ArchivedTemplate empty;
    const Data data = Data::object();
    const quorlane::Quorlane q;
    const char* message = "failed: Empty archived template";
    EXPECT_EQ(outcome([&] { return quorlane::render(empty, data); }), message);
    EXPECT_EQ(outcome([&] { return quorlane::render(empty, data, RenderLimits()); }), message);
    EXPECT_EQ(outcome([&] { return quorlane::render(empty, data, RenderLimits(), LambdaStringMode::Literal); }),
              message);
    EXPECT_EQ(outcome([&] { return q.render(empty, data); }), message);
    EXPECT_EQ(outcome([&] { return q.render(empty, data, RenderLimits()); }), message);
}

// expected is the whole outcome string, with the "failed: " prefix for cases that must throw.
struct Case {
    const char* what;
    const char* text;
    Texts partials;
    const char* data;
    const char* expected;
};

TEST(ArchiveRender, RendersWhatTheCompiledTemplateRenders) {
    // Trace of the hiding case: inside {{#i}}, the first part "a" is found in i as {"c": "y"}. "b"
    // is then looked up only there, finds nothing, and renders empty, even though the outer a.b is
    // "x".
    const std::vector<Case> cases = {
        {"text only, whatever the data", "Hello\nworld", {}, "[1, 2]", "Hello\nworld"},
        {"escaped and not", "{{a}}|{{&a}}|{{{a}}}", {}, R"({"a": "<&\"'>"})",
         "&lt;&amp;&quot;&#39;&gt;|<&\"'>|<&\"'>"},
        {"scalars", "{{i}} {{f}} {{t}} {{n}}", {}, R"({"i": 85, "f": 1.21, "t": true, "n": null})", "85 1.21 true "},
        {"dotted names", "{{a.b.c}}", {}, R"({"a": {"b": {"c": "deep"}}})", "deep"},
        {"the first part is searched outward, the rest only inside it", "{{#a}}{{a.b}}{{/a}}", {},
         R"({"a": {"b": 1}})", "1"},
        {"an inner first part hides the outer whole name", "{{#i}}{{a.b}}{{/i}}", {},
         R"({"a": {"b": "x"}, "i": {"a": {"c": "y"}}})", ""},
        {"a string in the middle of a name", "{{a.b}}", {}, R"({"a": "s"})", ""},
        {"empty parts between dots", "{{a..b}}|{{a.}}", {}, R"({"a": {"": {"b": "E"}}})", "E|"},
        {"the implicit iterator", "{{#l}}<{{.}}>{{/l}}", {}, R"({"l": ["x", 2, false]})", "<x><2><>"},
        {"sections over every kind", "{{#o}}{{k}}{{/o}}{{#t}}T{{/t}}{{#f}}F{{/f}}{{#e}}E{{/e}}{{#s}}{{.}}{{/s}}", {},
         R"({"o": {"k": "K"}, "t": true, "f": false, "e": [], "s": "str"})", "KTstr"},
        {"inverted sections", "{{^m}}M{{/m}}{{^e}}E{{/e}}{{^t}}T{{/t}}", {}, R"({"e": [], "t": true})", "ME"},
        {"comments and standalone lines", "a\n  {{! note.x }}\nb\n{{#t}}\nc\n{{/t}}\n", {}, R"({"t": 1})",
         "a\nb\nc\n"},
        {"changed delimiters", "{{=<% %>=}}<% a %>{{a}}<%={{ }}=%>{{a}}", {}, R"({"a": "A"})", "A{{a}}A"},
        {"a partial and its indentation", "x\n  {{>p}}\ny", {{"p", "1\n2\n"}}, "{}", "x\n  1\n  2\ny"},
        {"partials of partials", "{{>p}}", {{"p", "[{{>q}}]"}, {"q", "{{v}}"}}, R"({"v": "V"})", "[V]"},
        {"a partial in a loop", "{{#l}}{{>p}}{{/l}}", {{"p", "({{.}})"}}, R"({"l": [1, 2, 3]})", "(1)(2)(3)"},
        {"a missing partial is nothing", "<{{>nowhere}}>", {{"p", "P"}}, "{}", "<>"},
        {"a dotted partial name is not split", "{{>a.b}}", {{"a.b", "AB"}, {"a", "A"}}, "{}", "AB"},
        {"a partial that calls itself meets the nesting limit", "{{>p}}", {{"p", "x{{>p}}"}}, "{}",
         "failed: Render nesting limit exceeded"},
        {"root data that is a string", "{{.}}", {}, R"("top")", "top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Data data = json(c.data);
        const ArchivedTemplate loaded = archive(c.text, c.partials);
        const CompiledTemplate compiled = quorlane::compile(c.text);
        const Compiled partials = compileAll(c.partials);
        // The compiled path takes its partials as a separate map, while the archive carries them
        // inside.
        const std::string expected = outcome([&] { return quorlane::render(compiled, data, partials); });
        // The engine's own result is checked against the table first, so a wrong expectation shows
        // apart from an archive mismatch.
        EXPECT_EQ(expected, c.expected);
        // The second render shows a render leaves the handle usable.
        EXPECT_EQ(outcome([&] { return quorlane::render(loaded, data); }), expected);
        // The same archive again gives the same text.
        EXPECT_EQ(outcome([&] { return quorlane::render(loaded, data); }), expected);
    }
}

TEST(ArchiveRender, PartialsAreFoundByTheirExactName) {
    const ArchivedTemplate loaded =
        archive("{{>ab}}|{{>a}}|{{>b}}|{{>abc}}|{{>A}}|{{>aa}}|{{>b.}}", {{"a", "1"}, {"ab", "2"}, {"b", "3"}});
    // Trace: ab gives 2, a gives 1, b gives 3; A, abc, aa and "b." match no stored name, so only
    // "2|1|3" and four empty fields remain.
    EXPECT_EQ(quorlane::render(loaded, Data::object()), "2|1|3||||");
    // A name that only begins like a stored one is not found.
    EXPECT_EQ(quorlane::render(archive("[{{>a}}]", {{"ab", "2"}}), Data::object()), "[]");
    // Many names: every stored one found, nothing between them.
    Texts many;
    std::string text;
    std::string expected;
    // Stores the 150 even names p0, p2 … p298, whose string order (p0, p10, p100 …) differs from
    // their numeric order. The template asks for p0 to p299, so each odd name must render nothing.
    for (int i = 0; i < 300; i += 2) many.emplace("p" + std::to_string(i), std::to_string(i) + ",");
    for (int i = 0; i < 300; ++i) {
        text += "{{>p" + std::to_string(i) + "}}";
        if (i % 2 == 0) expected += std::to_string(i) + ",";
    }
    EXPECT_EQ(quorlane::render(archive(text, many), Data::object()), expected);
    // The archive written byte by byte: Root > Partial a, partials a and b.
    EXPECT_EQ(quorlane::render(quorlane::loadArchivedTemplate(at::encode(at::exampleTwoPartials()),
                                                              ArchivedTemplateLimits()),
                               Data::object()),
              "1");
}

// A Default-kind lambda result follows the mode given to the call, or else the Quorlane object's
// setting. Both default to expanding it as a template.
TEST(ArchiveRender, TheLambdaStringModeComesFromTheCallOrTheObject) {
    Data data = Data::object();
    data.set("x", Data::string("X"));
    data.set("f", Data::lambda(returning("{{x}}")));
    const ArchivedTemplate loaded = archive("{{&f}}");
    EXPECT_EQ(quorlane::render(loaded, data), "X");
    EXPECT_EQ(quorlane::render(loaded, data, RenderLimits()), "X");
    EXPECT_EQ(quorlane::render(loaded, data, RenderLimits(), LambdaStringMode::Literal), "{{x}}");
    EXPECT_EQ(quorlane::render(loaded, data, RenderLimits(), LambdaStringMode::Template), "X");
    quorlane::Quorlane q;
    EXPECT_EQ(q.render(loaded, data), "X");
    // The setting applies to every later render through q, including calls that pass RenderLimits.
    q.setLambdaStringMode(LambdaStringMode::Literal);
    EXPECT_EQ(q.render(loaded, data), "{{x}}");
    EXPECT_EQ(q.render(loaded, data, RenderLimits()), "{{x}}");
}

TEST(ArchiveRender, LambdaResultsFindTheirPartialsInTheArchive) {
    Data data = Data::object();
    data.set("v", Data::string("V"));
    data.set("variable", Data::lambda(returning("<{{>p}}>")));
    data.set("section", Data::lambda([](const LambdaCall& call) {
        return LambdaResult("[" + std::string(call.text()) + "{{>p}}]", LambdaResult::Kind::Template);
    }));
    data.set("renders", Data::lambda([](const LambdaCall& call) {
        return LambdaResult(call.render("({{>p}})"), LambdaResult::Kind::Literal);
    }));
    const std::string text = "{{&variable}}|{{#section}}{{v}}{{/section}}|{{#renders}}x{{/renders}}";
    const Texts partials = {{"p", "P{{v}}"}};
    // Trace: section gets "{{v}}" as call.text() and returns "[{{v}}{{>p}}]", which expands to
    // "[VPV]". renders expands "({{>p}})" itself to "(PV)" and returns it as literal. Both must
    // find p in the archive.
    const std::string expected = quorlane::render(quorlane::compile(text), data, compileAll(partials));
    EXPECT_EQ(expected, "<PV>|[VPV]|(PV)");
    EXPECT_EQ(quorlane::render(archive(text, partials), data), expected);
}

TEST(ArchiveRender, SectionLambdasGetTheSameTextFromKeptOrRebuiltSectionText) {
    Data data = Data::object();
    data.set("wrap", Data::lambda([](const LambdaCall& call) {
        return LambdaResult("<" + std::string(call.text()) + ">", LambdaResult::Kind::Literal);
    }));
    // Kept: the tokenizer keeps each section's source text.
    const std::string text = "{{#wrap}} {{a.b}} {{! c }}{{^n}}{{&u}}{{/n}}{{>p}} {{/wrap}}";
    // Kept text is the exact source between the section tags, spaces and comment included.
    EXPECT_EQ(quorlane::render(archive(text), data), "< {{a.b}} {{! c }}{{^n}}{{&u}}{{/n}}{{>p}} >");

    // Rebuilt: a hand-made tree keeps none, so the text is rebuilt from the children, in
    // memory and from the archive alike.
    tr::NodePtr root = tr::root(tr::list(tr::section(
        "wrap", tr::list(tr::text(" "), tr::variable("a.b"), tr::variable("u", false),
                         tr::inverted("n", tr::list(tr::comment("c"), tr::sectionEnd("n"))), tr::partial("p"),
                         tr::sectionEnd("wrap")))));
    std::string inMemory;
    quorlane::Renderer renderer;
    // Drives the renderer directly, with no partial map, writing into inMemory.
    renderer.init(root.get(), &data, nullptr, &inMemory, RenderLimits());
    renderer.render();
    EXPECT_EQ(inMemory, "< {{a.b}}{{&u}}{{^n}}{{!c}}{{/n}}{{>p}}>");
    // Serializing the hand-made tree with no partials must give an archive whose render matches
    // the in-memory rebuild.
    const ArchivedTemplate loaded = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(*root, tr::Partials(), ArchivedTemplateLimits()),
        ArchivedTemplateLimits());
    EXPECT_EQ(quorlane::render(loaded, data), inMemory);
}

TEST(ArchiveRender, RenderFailuresAreTheEnginesAsForCompiledTemplates) {
    struct Row {
        const char* what;
        const char* text;
        RenderLimits limits;
        const char* message;
    };
    // Starts from default RenderLimits and applies one edit, so each row changes exactly one
    // limit.
    auto limits = [](auto edit) {
        RenderLimits l;
        edit(l);
        return l;
    };
    const std::vector<Row> rows = {
        {"nesting", "{{#a}}{{#a}}x{{/a}}{{/a}}", limits([](RenderLimits& l) { l.maxNestingDepth = 2; }),
         "failed: Render nesting limit exceeded"},
        {"a nesting limit of zero", "x", limits([](RenderLimits& l) { l.maxNestingDepth = 0; }),
         "failed: Render nesting limit exceeded"},
        {"output bytes", "{{#l}}abc{{/l}}", limits([](RenderLimits& l) { l.maxOutputBytes = 7; }),
         "failed: Render output byte limit exceeded"},
        {"output bytes, enough", "{{#l}}abc{{/l}}", limits([](RenderLimits& l) { l.maxOutputBytes = 9; }),
         "abcabcabc"},
        {"node visits", "{{#l}}a{{b}}{{/l}}", limits([](RenderLimits& l) { l.maxNodeVisits = 5; }),
         "failed: Render node visit limit exceeded"},
        {"template tags", "{{#l}}{{b}}{{/l}}", limits([](RenderLimits& l) { l.maxTemplateTags = 3; }),
         "failed: Render template tag limit exceeded"},
        {"lambda template bytes", "{{f}}", limits([](RenderLimits& l) { l.maxLambdaTemplateBytes = 3; }),
         "failed: Render lambda template byte limit exceeded"},
    };
    // a holds another a, so {{#a}}{{#a}} nests two sections. The lambda's "{{b}}" is 5 bytes,
    // above the lambda template limit of 3.
    Data data = json(R"({"a": {"a": 1}, "l": [1, 2, 3], "b": "B"})");
    data.set("f", Data::lambda(returning("{{b}}")));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row's compiled outcome is checked against its message, and the archive's outcome
        // must then match it.
        const std::string compiled = outcome([&] { return quorlane::render(quorlane::compile(row.text), data, row.limits); });
        EXPECT_EQ(compiled, row.message);
        EXPECT_EQ(outcome([&] { return quorlane::render(archive(row.text), data, row.limits); }), compiled);
    }
}

TEST(ArchiveRender, ARenderHoldsItsOwnArchive) {
    // The lambda drops the only other handle while the render is under way; the partial
    // rendered after it still reads the archive's bytes (a sanitizer build would see a
    // freed buffer read).
    auto handle = std::make_shared<ArchivedTemplate>(archive("{{&drop}}{{>p}}{{>p}}", {{"p", "partial text"}}));
    // A weak pointer does not keep the state alive; its expiry at the end shows that neither the
    // emptied handle nor the finished render still holds it.
    std::weak_ptr<const ArchivedTemplate::State> state = handle->state;
    Data data = Data::object();
    data.set("drop", Data::lambda([handle](const LambdaCall&) {
        *handle = ArchivedTemplate();
        return LambdaResult("dropped ", LambdaResult::Kind::Literal);
    }));
    // The render is given the very handle the lambda empties.
    const std::string text = quorlane::render(*handle, data);
    // "dropped " comes from the lambda, then both partials render in full after the handle was
    // emptied.
    EXPECT_EQ(text, "dropped partial textpartial text");
    EXPECT_TRUE(handle->empty());
    EXPECT_TRUE(state.expired());
}

// Four threads each copy the handle, then render 200, 250, 300 and 350 times, so copies are made
// and released at different moments while other threads still render.
TEST(ArchiveRender, ThreadsRenderOneArchiveAtOnce) {
    const ArchivedTemplate loaded = archive("{{#l}}{{>row}}{{/l}}", {{"row", "<{{n.v}}>\n"}});
    const Data data = json(R"({"l": [{"n": {"v": 1}}, {"n": {"v": 2}}, {"n": {"v": 3}}]})");
    const std::string expected = quorlane::render(loaded, data);
    ASSERT_EQ(expected, "<1>\n<2>\n<3>\n");
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread holds its own handle and lets go of it at its own time.
            ArchivedTemplate own = loaded;
            for (int i = 0; i < 200 + 50 * t; ++i)
                if (quorlane::render(own, data) != expected) ++mismatches;
        });
    }
    for (std::thread& thread : threads) thread.join();
    // None of the 1100 renders may differ from the single-threaded text.
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
