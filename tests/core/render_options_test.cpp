// Renders given options: escaping, missing names and partials, partials on demand, contexts
// around the data, and the three output targets, on compiled and archived templates alike.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorlane/quorlane.hpp"
#include "support/failure_of.hpp"

namespace {

using quorlane::ArchivedTemplate;
using quorlane::CompiledTemplate;
using quorlane::Data;
using quorlane::Escape;
using quorlane::Missing;
using quorlane::RenderOptions;
using quorlane::TagKind;
using quorlane_test::failureOf;
using Texts = std::map<std::string, std::string>;
using Partials = std::map<std::string, CompiledTemplate>;

// Each text is compiled with quorlane::compile under its own name; an empty map gives no partials.
Partials compileAll(const Texts& texts) {
    Partials partials;
    for (const auto& [name, text] : texts) partials.emplace(name, quorlane::compile(text));
    return partials;
}

// The template and its partials are serialized together and loaded back, both with default archive
// limits, so an archived render carries its partials inside and takes no partial map.
ArchivedTemplate archive(const std::string& text, const Texts& partials = {}) {
    return quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(quorlane::compile(text), compileAll(partials),
                                            quorlane::ArchivedTemplateLimits()),
        quorlane::ArchivedTemplateLimits());
}

// Both the text and the partials are compiled afresh on each call, so a case never reuses a tree
// from another case.
std::string compiledRender(const std::string& text, const Data& data, const RenderOptions& options,
                           const Texts& partials = {}) {
    return quorlane::render(quorlane::compile(text), data, compileAll(partials), options);
}

// Same options as compiledRender but through the archive round trip, so each test can require the
// same output or message from both paths.
std::string archivedRender(const std::string& text, const Data& data, const RenderOptions& options,
                           const Texts& partials = {}) {
    return quorlane::render(archive(text, partials), data, options);
}

Data json(const char* text) { return Data::fromJSON(text); }

TEST(RenderOptions, DefaultOptionsRenderAsTheOverloadsWithout) {
    const Texts partials{{"p", "<{{&v}}>\n"}};
    // The text covers an escaped and an unescaped variable, a standalone indented partial, a
    // section over a list and an inverted section over an absent name.
    const std::string text = "{{v}}|{{&v}}\n  {{>p}}\n{{#l}}{{.}}{{/l}}{{^m}}none{{/m}}";
    const Data data = json(R"({"v": "a&b", "l": [1, 2]})");
    // The expected output comes from the overload that takes no options, so default RenderOptions
    // must not change anything.
    const std::string expected = quorlane::render(quorlane::compile(text), data, compileAll(partials));
    EXPECT_EQ(compiledRender(text, data, RenderOptions(), partials), expected);
    EXPECT_EQ(archivedRender(text, data, RenderOptions(), partials), expected);
}

TEST(RenderOptions, EscapingAppliesToEscapedOutputOnly) {
    struct Case {
        const char* what;
        quorlane::Escaping escape;
        const char* output;
    };
    // Each value is wrapped in single quotes, and each quote inside it becomes '\'' : the value
    // 'self' gives ''\''self'\'''.
    const auto shellQuote = [](std::string_view value, std::string& out) {
        out += '\'';
        for (char c : value) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    };
    // In every mode the triple-mustache {{{v}}} stays raw. The lambda's result "<{{{x}}}>" first
    // renders to "<b>", which is then escaped whole: &lt;b&gt; for html and '<b>' for the shell
    // quoting.
    const Case cases[] = {
        {"html", Escape::Html, "<p> &#39;self&#39; | 'self' | &lt;b&gt;"},
        {"none", Escape::None, "<p> 'self' | 'self' | <b>"},
        {"the caller's function", shellQuote, "<p> ''\\''self'\\''' | 'self' | '<b>'"},
    };
    Data data = Data::object();
    data.set("v", Data::string("'self'"));
    // An escaped lambda result rendered as a template is escaped as one value.
    data.set("f", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult("<{{{x}}}>"); }));
    data.set("x", Data::string("b"));
    const std::string text = "<p> {{v}} | {{{v}}} | {{f}}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderOptions options;
        options.escape = c.escape;
        EXPECT_EQ(compiledRender(text, data, options), c.output);
        EXPECT_EQ(archivedRender(text, data, options), c.output);
    }
    RenderOptions empty;
    // A default-constructed EscapeFunction holds nothing to call, and the render refuses it with
    // its own message instead of writing output.
    empty.escape = quorlane::EscapeFunction();
    EXPECT_EQ(failureOf([&] { compiledRender(text, data, empty); }), "Empty escape function");
}

TEST(RenderOptions, MissingNamesFailWithTheTagAndItsPosition) {
    struct Case {
        const char* what;
        const char* text;
        Texts partials;
        const char* compiled;  // the message, or the output when there is none
        const char* archived;
    };
    const Case cases[] = {
        {"top level", "Dear\n\n  Mr {{customer.firstname}},", {},
         "Unresolved name 'customer.firstname' at line 3, character 6", "Unresolved name 'customer.firstname'"},
        {"a later dotted part", "{{customer.name.first}}", {},
         "Unresolved name 'customer.name.first' at line 1, character 1", "Unresolved name 'customer.name.first'"},
        {"inside a section", "{{#items}}\n{{price}}{{/items}}", {},
         "Unresolved name 'price' at line 2, character 1", "Unresolved name 'price'"},
        {"a section over a missing name", "x {{#nothing}}{{/nothing}}", {},
         "Unresolved name 'nothing' at line 1, character 3", "Unresolved name 'nothing'"},
        {"inside a partial", "{{#items}}{{>row}}{{/items}}", {{"row", "- {{label}}"}},
         "Unresolved name 'label' in partial 'row' at line 1, character 3",
         "Unresolved name 'label' in partial 'row'"},
        {"after a set-delimiter tag", "{{=<% %>=}}\n  <%missing%>", {},
         "Unresolved name 'missing' at line 2, character 3", "Unresolved name 'missing'"},
        {"present values are not missing", "{{n}}{{f}}{{#n}}x{{/n}}{{customer.name}}", {},
         "Ada", "Ada"},
        {"inverted sections test absence as always", "{{^nothing}}none{{/nothing}}", {}, "none", "none"},
    };
    // n is null and f is false, yet both are present, so Error mode must not report them;
    // customer.name exists but is a string, which makes customer.name.first missing.
    const Data data = json(R"({"customer": {"name": "Ada"}, "items": [1], "n": null, "f": false})");
    RenderOptions options;
    options.missingNames = Missing::Error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The render runs once under failureOf; when that reports "(no failure)", it runs again to
        // return its output, so one expected string can be either a message or an output.
        auto outcome = [](auto render) {
            std::string message = failureOf([&] { render(); });
            return message == "(no failure)" ? render() : message;
        };
        EXPECT_EQ(outcome([&] { return compiledRender(c.text, data, options, c.partials); }), c.compiled);
        EXPECT_EQ(outcome([&] { return archivedRender(c.text, data, options, c.partials); }), c.archived);
    }
}

TEST(RenderOptions, AMissingNameHandlerSuppliesValuesOrThrows) {
    std::vector<std::string> asked;
    RenderOptions options;
    // The handler gets the whole dotted name and the tag's kind, and it records them in call
    // order.
    options.missingNames = [&asked](std::string_view name, TagKind kind) {
        asked.push_back(std::string(name) + "/" + std::to_string(static_cast<int>(kind)));
        if (name == "fail") throw std::runtime_error("no " + std::string(name));
        if (name == "list") {
            Data list = Data::list();
            list.push_back(Data::integer(1));
            list.push_back(Data::integer(2));
            return list;
        }
        return Data::string("<" + std::string(name) + ">");
    };
    const std::string text = "{{a}} {{#list}}{{.}}{{/list}} {{^inv}}I{{/inv}} {{b.c}}";
    const Data data = json("{}");
    // Handler values are escaped like data: "<a>" becomes &lt;a&gt;. The list drives the section
    // twice, giving "12", and the non-empty string returned for inv makes the inverted section
    // print nothing.
    EXPECT_EQ(compiledRender(text, data, options), "&lt;a&gt; 12  &lt;b.c&gt;");
    EXPECT_EQ(asked, (std::vector<std::string>{"a/0", "list/1", "inv/2", "b.c/0"}));
    EXPECT_EQ(archivedRender(text, data, options), "&lt;a&gt; 12  &lt;b.c&gt;");
    // An exception that the handler throws reaches the caller with its own message.
    EXPECT_EQ(failureOf([&] { compiledRender("{{fail}}", data, options); }), "no fail");
}

TEST(RenderOptions, MissingPartialsFailOrAreReported) {
    const Data data = json("{}");
    RenderOptions options;
    options.missingPartials = Missing::Error;
    EXPECT_EQ(failureOf([&] { compiledRender("{{>hedaer}}", data, options, {{"header", "H"}}); }),
              "Unresolved partial 'hedaer' at line 1, character 1");
    EXPECT_EQ(failureOf([&] { compiledRender("{{>outer}}", data, options, {{"outer", "x\n {{>inner}}"}}); }),
              "Unresolved partial 'inner' in partial 'outer' at line 2, character 2");
    EXPECT_EQ(failureOf([&] { archivedRender("{{>hedaer}}", data, options, {{"header", "H"}}); }),
              "Unresolved partial 'hedaer'");
    EXPECT_EQ(compiledRender("{{>header}}", data, options, {{"header", "H"}}), "H");
    // A lambda's text was never written by the template's author: no position for its tags.
    Data lambda = Data::object();
    lambda.set("f", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult("x {{>nope}}"); }));
    EXPECT_EQ(failureOf([&] { compiledRender("\n {{f}}", lambda, options); }), "Unresolved partial 'nope'");
    EXPECT_EQ(failureOf([&] { archivedRender("\n {{f}}", lambda, options); }), "Unresolved partial 'nope'");

    std::vector<std::string> reported;
    // A callback in place of Missing::Error is called for each missing partial in turn, and the
    // render goes on with nothing in its place.
    options.missingPartials = [&reported](std::string_view name) { reported.emplace_back(name); };
    EXPECT_EQ(compiledRender("[{{>a}}{{>b}}]", data, options), "[]");
    EXPECT_EQ(reported, (std::vector<std::string>{"a", "b"}));
}

TEST(RenderOptions, MissingParentsAndPartialsNamedByTheDataAreMissingPartials) {
    quorlane::Quorlane q;
    // Both switches on the tokenizer are needed for the {{<parent}} and {{>*name}} forms below.
    q.tokenizer.setInheritance(true);
    q.tokenizer.setDynamicNames(true);
    const Data data = json(R"({"kind": "card", "number": 7})");
    RenderOptions options;
    options.missingPartials = Missing::Error;
    struct Case {
        const char* text;
        const char* message;
        const char* output;  // without the option
    };
    // A dynamic name that resolves to a string reports that string, such as 'card'. One that is
    // absent or resolves to a number, such as 7, is reported as written, asterisk included.
    // Without the option each missing partial renders as nothing.
    const Case cases[] = {
        {"{{<layout}}{{$title}}T{{/title}}{{/layout}}", "Unresolved partial 'layout' at line 1, character 1", ""},
        {"x {{>*kind}}", "Unresolved partial 'card' at line 1, character 3", "x "},
        {"{{>*nothing}}", "Unresolved partial '*nothing' at line 1, character 1", ""},
        {"{{>*number}}", "Unresolved partial '*number' at line 1, character 1", ""},
        {"{{<*kind}}{{/kind}}", "Unresolved partial 'card' at line 1, character 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CompiledTemplate tmpl = q.compile(c.text);
        EXPECT_EQ(failureOf([&] { q.render(tmpl, data, {}, options); }), c.message);
        EXPECT_EQ(q.render(tmpl, data, {}, RenderOptions()), c.output);
    }
    // A lambda's text compiles with the switches of the tree rendered, archived or not.
    Data withLambda = Data::object();
    withLambda.set("f", Data::lambda([](const quorlane::LambdaCall&) {
                       return quorlane::LambdaResult("{{<p}}{{$b}}X{{/b}}{{/p}}");
                   }));
    const Partials layout{{"p", q.compile("[{{$b}}d{{/b}}]")}};
    const CompiledTemplate page = q.compile("{{<p}}{{/p}}{{f}}");
    const ArchivedTemplate archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(page, layout, quorlane::ArchivedTemplateLimits()),
        quorlane::ArchivedTemplateLimits());
    // "{{<p}}{{/p}}" overrides nothing and so gives the parent's default "[d]"; the lambda's own
    // parent tag overrides b and gives "[X]".
    EXPECT_EQ(q.render(page, withLambda, layout, RenderOptions()), "[d][X]");
    EXPECT_EQ(quorlane::render(archived, withLambda, RenderOptions()), "[d][X]");

    // The resolver supplies them like any partial.
    options.partialResolver = [&q](std::string_view name) {
        return name == "card" ? q.compile("[card {{number}}]") : CompiledTemplate();
    };
    EXPECT_EQ(q.render(q.compile("{{>*kind}}"), data, {}, options), "[card 7]");
}

TEST(RenderOptions, TheResolverIsAskedOncePerNamePerRender) {
    std::map<std::string, int> asked;
    RenderOptions options;
    options.partialResolver = [&asked](std::string_view name) {
        ++asked[std::string(name)];
        return name == "item" ? quorlane::compile("({{.}})") : CompiledTemplate();
    };
    options.missingPartials = Missing::Error;
    const Data data = json(R"({"l": [1, 2, 3]})");
    EXPECT_EQ(compiledRender("{{#l}}{{>item}}{{/l}}", data, options), "(1)(2)(3)");
    EXPECT_EQ(archivedRender("{{#l}}{{>item}}{{/l}}", data, options), "(1)(2)(3)");
    // The list has three items and two renders run, compiled and archived, yet the resolver saw
    // "item" only twice: once per render.
    EXPECT_EQ(asked, (std::map<std::string, int>{{"item", 2}}));
    // A name it has no partial for is asked once too, and is then missing.
    EXPECT_EQ(failureOf([&] { compiledRender("{{#l}}{{>none}}{{/l}}", data, options); }),
              "Unresolved partial 'none' at line 1, character 7");
    EXPECT_EQ(asked["none"], 1);
    // The map comes first.
    EXPECT_EQ(compiledRender("{{>item}}", json("5"), options, {{"item", "[{{.}}]"}}), "[5]");
}

TEST(RenderOptions, OuterContextsAreSearchedAfterTheData) {
    const Data site = json(R"({"site": {"name": "Docs"}, "title": "site title", "year": 2026})");
    const Data page = json(R"({"title": "Page", "tags": ["a", "b"]})");
    RenderOptions options;
    // The page data is searched before the outer contexts, so its title "Page" hides the site's
    // title, while site.name and year come only from the outer context, inside sections and
    // partials alike.
    options.outerContexts = {&site};
    const Texts partials{{"footer", "{{site.name}} {{year}}"}};
    const std::string text = "{{title}}: {{#tags}}{{.}}@{{site.name}} {{/tags}}{{>footer}}";
    const char* expected = "Page: a@Docs b@Docs Docs 2026";
    EXPECT_EQ(compiledRender(text, page, options, partials), expected);
    EXPECT_EQ(archivedRender(text, page, options, partials), expected);
    // Several layers: the innermost (last) first.
    const Data section = json(R"({"year": 1999})");
    options.outerContexts = {&site, &section};
    // year comes from section, which is last in the list, and not from site; title still comes
    // from the page data.
    EXPECT_EQ(compiledRender("{{year}} {{title}}", page, options), "1999 Page");
}

TEST(RenderOptions, FlatLookupAndLambdaModeComeFromTheOptions) {
    RenderOptions options;
    options.flatLookup = true;
    const Data dotted = json(R"({"a.b": "flat", "a": {"b": "nested"}})");
    // With flat lookup, the key "a.b" wins over the nested path a → b.
    EXPECT_EQ(compiledRender("{{a.b}}", dotted, options), "flat");
    EXPECT_EQ(archivedRender("{{a.b}}", dotted, options), "flat");

    Data data = Data::object();
    data.set("f", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult("{{x}}"); }));
    data.set("x", Data::string("X"));
    // The options are reset, so flat lookup is off for the lambda case.
    options = RenderOptions();
    options.lambdaStringMode = quorlane::LambdaStringMode::Literal;
    // In Literal mode the lambda's "{{x}}" is written as it is instead of rendering to "X".
    EXPECT_EQ(compiledRender("{{f}}", data, options), "{{x}}");
}

// Renders on one thread share one renderer: nothing one render was told may reach the next,
// nor a render that a lambda starts inside another.
TEST(RenderOptions, NoSettingOutlivesItsRender) {
    const Texts partials{{"p", "<{{v}}>"}};
    const std::string text = "{{v}}|{{a.b}}|{{f}}|{{>p}}|{{>q}}|{{w}}";
    Data data = json(R"({"v": "x&y", "a.b": "flat", "a": {"b": "nested"}})");
    data.set("f", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult("{{v}}"); }));
    const Data outer = json(R"({"w": "outer"})");
    const CompiledTemplate tmpl = quorlane::compile(text);
    const std::string plain = quorlane::render(tmpl, data, compileAll(partials));
    // Without options, the lambda's "{{v}}" renders to x&amp;y and is then escaped again as one
    // value, which gives x&amp;amp;y; the absent partial q and the absent name w give nothing.
    ASSERT_EQ(plain, "x&amp;y|nested|x&amp;amp;y|<x&amp;y>||");

    // Each case changes one setting from the defaults, and the last one uses a 4-byte limit that
    // makes its render fail.
    std::vector<std::pair<const char*, RenderOptions>> cases;
    RenderOptions options;
    options.escape = Escape::None;
    cases.emplace_back("no escaping", options);
    options = RenderOptions();
    options.escape = [](std::string_view value, std::string& out) { out.append("[").append(value).append("]"); };
    cases.emplace_back("an escape function", options);
    options = RenderOptions();
    options.flatLookup = true;
    cases.emplace_back("flat lookup", options);
    options = RenderOptions();
    options.lambdaStringMode = quorlane::LambdaStringMode::Literal;
    cases.emplace_back("literal lambda results", options);
    options = RenderOptions();
    options.missingNames = [](std::string_view, TagKind) { return Data::string("?"); };
    options.missingPartials = [](std::string_view) {};
    cases.emplace_back("missing-name handler", options);
    options = RenderOptions();
    options.partialResolver = [](std::string_view) { return quorlane::compile("resolved"); };
    cases.emplace_back("partial resolver", options);
    options = RenderOptions();
    options.outerContexts = {&outer};
    cases.emplace_back("outer contexts", options);
    options = RenderOptions();
    options.limits.maxOutputBytes = 4;
    cases.emplace_back("a failing limit", options);

    // After each render with a setting, both a fresh render and renderTo with no options must
    // still give the plain output.
    for (const auto& [name, given] : cases) {
        SCOPED_TRACE(name);
        std::string out;
        // A failure, such as the limit's, is swallowed here, since only what the later renders
        // produce is checked.
        try {
            quorlane::renderTo(out, tmpl, data, compileAll(partials), given);
        } catch (const quorlane::Exception&) {
        }
        EXPECT_EQ(quorlane::render(tmpl, data, compileAll(partials)), plain);
        out.clear();
        quorlane::renderTo(out, tmpl, data, compileAll(partials));
        EXPECT_EQ(out, plain);
    }

    // A render a lambda starts is one of its own, with its own options; the enclosing
    // render goes on with its own.
    Data nesting = json(R"({"v": "<b>"})");
    nesting.set("inner", Data::lambda([](const quorlane::LambdaCall&) {
                    RenderOptions unescaped;
                    unescaped.escape = Escape::None;
                    return quorlane::LambdaResult(
                        quorlane::render(quorlane::compile("{{v}}"), json(R"({"v": "<i>"})"), {}, unescaped),
                        quorlane::LambdaResult::Kind::Literal);
                }));
    // The lambda's render sees its own data and escapes nothing, giving "<i>". Returned as Literal
    // through {{&inner}}, it is written unchanged, and the v values on both sides of it are still
    // escaped.
    EXPECT_EQ(quorlane::render(quorlane::compile("{{v}}{{&inner}}{{v}}"), nesting), "&lt;b&gt;<i>&lt;b&gt;");
}

TEST(RenderOutput, AStringIsAppendedToAndCutBackOnFailure) {
    const CompiledTemplate tmpl = quorlane::compile("{{#l}}{{.}}{{/l}}{{#boom}}x{{/boom}}");
    Data data = json(R"({"l": [1, 2, 3]})");
    // renderTo appends after whatever the string already holds.
    std::string out = "kept:";
    quorlane::renderTo(out, tmpl, data, {});
    EXPECT_EQ(out, "kept:123");

    data.set("boom", Data::lambda([](const quorlane::LambdaCall&) -> quorlane::LambdaResult {
                 throw std::runtime_error("lambda failed");
             }));
    // The list's "123" is written before the lambda throws, then cut away, which leaves the string
    // as it was before this render.
    EXPECT_EQ(failureOf([&] { quorlane::renderTo(out, tmpl, data, {}); }), "lambda failed");
    EXPECT_EQ(out, "kept:123");

    // The limit counts only what this render appends.
    RenderOptions options;
    options.limits.maxOutputBytes = 3;
    // The string already holds 8 bytes, yet "abc" fits the limit of 3, since only appended bytes
    // count.
    quorlane::renderTo(out, quorlane::compile("abc"), data, {}, options);
    EXPECT_EQ(out, "kept:123abc");
    EXPECT_EQ(failureOf([&] { quorlane::renderTo(out, quorlane::compile("abcd"), data, {}, options); }),
              "Render output byte limit exceeded");
    // On failure the string is cut back, so no part of "abcd" stays.
    EXPECT_EQ(out, "kept:123abc");

    // Text a lambda renders aside is held to the limit alone, as in a render to a new string.
    Data aside = Data::object();
    aside.set("f", Data::lambda([](const quorlane::LambdaCall& call) {
                  call.render(call.text());
                  return quorlane::LambdaResult("", quorlane::LambdaResult::Kind::Literal);
              }));
    // The lambda renders the 12-byte body aside and returns an empty literal, so the failure can
    // come only from the aside render's 12 bytes against the limit of 10.
    const CompiledTemplate twelve = quorlane::compile("{{#f}}abcdefghijkl{{/f}}");
    options.limits.maxOutputBytes = 10;
    EXPECT_EQ(failureOf([&] { quorlane::render(twelve, aside, {}, options); }), "Render output byte limit exceeded");
    EXPECT_EQ(failureOf([&] { quorlane::renderTo(out, twelve, aside, {}, options); }),
              "Render output byte limit exceeded");
}

TEST(RenderOutput, ASinkGetsTheOutputInBoundedPieces) {
    // About 600 KB of output: text, escaped values and a large value, under a partial.
    const std::string line(1000, 'x');
    // Each of the 500 rows has more than 1000 bytes, and the 200 KiB value adds more, so the
    // output spans many pieces.
    const Partials partials = compileAll({{"row", "  {{v}} " + line + "\n"}});
    const CompiledTemplate tmpl = quorlane::compile("{{#l}}\n  {{>row}}\n{{/l}}{{big}}");
    Data data = json(R"({"v": "<&>"})");
    Data list = Data::list();
    for (int i = 0; i < 500; ++i) list.push_back(Data::integer(i));
    data.set("l", std::move(list));
    data.set("big", Data::string(std::string(200 * 1024, 'b')));
    const std::string whole = quorlane::render(tmpl, data, partials);

    std::string received;
    std::size_t largest = 0;
    std::size_t pieces = 0;
    quorlane::renderTo(
        [&](const char* bytes, std::size_t size) {
            received.append(bytes, size);
            largest = std::max(largest, size);
            ++pieces;
        },
        tmpl, data, partials);
    EXPECT_EQ(received, whole);
    EXPECT_LE(largest, quorlane::renderSinkPieceBytes);
    // Pieces never exceed renderSinkPieceBytes, and there are more of them than the whole output
    // divided by that size, so the largest value must also have been split.
    EXPECT_GT(pieces, whole.size() / quorlane::renderSinkPieceBytes);

    // The archived render delivers the same.
    const ArchivedTemplate archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(tmpl, partials, quorlane::ArchivedTemplateLimits()),
        quorlane::ArchivedTemplateLimits());
    std::ostringstream stream;
    // The archive carries its partials, so no map is passed when rendering to the stream.
    quorlane::renderTo(stream, archived, data);
    EXPECT_EQ(stream.str(), whole);
}

TEST(RenderOutput, FailuresReachTheCallerAndDeliveredOutputStays) {
    // 300 items of 1000 bytes each make 300,000 bytes of output.
    const CompiledTemplate tmpl = quorlane::compile("{{#l}}" + std::string(1000, 'x') + "{{/l}}");
    Data data = Data::object();
    Data list = Data::list();
    for (int i = 0; i < 300; ++i) list.push_back(Data::integer(i));
    data.set("l", std::move(list));

    std::size_t received = 0;
    EXPECT_EQ(failureOf([&] {
                  quorlane::renderTo(
                      [&](const char*, std::size_t size) {
                          // The sink throws on its second call, so only the first piece is ever
                          // delivered, and the exception reaches the caller unchanged.
                          if (received > 0) throw std::runtime_error("sink closed");
                          received += size;
                      },
                      tmpl, data, {});
              }),
              "sink closed");
    EXPECT_GT(received, 0u);
    EXPECT_LE(received, quorlane::renderSinkPieceBytes);

    // The output limit holds for a sink, counting what was delivered already.
    RenderOptions options;
    options.limits.maxOutputBytes = 150'000;
    received = 0;
    EXPECT_EQ(failureOf([&] {
                  quorlane::renderTo([&](const char*, std::size_t size) { received += size; }, tmpl, data, {},
                                     options);
              }),
              "Render output byte limit exceeded");
    // The limit is checked before each piece is delivered, so even a failing render never hands
    // the sink more than the limit.
    EXPECT_LE(received, options.limits.maxOutputBytes);
    options.limits.maxOutputBytes = 300'000;
    received = 0;
    quorlane::renderTo([&](const char*, std::size_t size) { received += size; }, tmpl, data, {}, options);
    // A limit equal to the whole 300,000 bytes still lets the render complete.
    EXPECT_EQ(received, 300'000u);

    std::ostringstream broken;
    // With badbit set, the first write fails and the render reports it as its own failure.
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(failureOf([&] { quorlane::renderTo(broken, tmpl, data, {}); }),
              "Cannot write render output to the stream");
}

TEST(RenderOutput, QuorlaneRendersWithOptionsToo) {
    quorlane::Quorlane q;
    q.setLambdaStringMode(quorlane::LambdaStringMode::Literal);
    RenderOptions options;
    options.escape = Escape::None;
    const Data data = json(R"({"v": "<b>"})");
    // The Quorlane object's render and renderTo both apply the options passed to them, so v is
    // written unescaped.
    EXPECT_EQ(q.render(q.compile("{{v}}"), data, {}, options), "<b>");
    std::string out;
    q.renderTo(out, archive("{{v}}"), data, options);
    EXPECT_EQ(out, "<b>");
}

}  // namespace
