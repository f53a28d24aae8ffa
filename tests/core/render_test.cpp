/*
 * Checks the render with its default options: how names resolve, escaping, sections over each kind
 * of value, indentation of partials, set-delimiter tags and the render limits. The helper
 * renderText compiles a text, parses its JSON data and renders it with optional partials and
 * limits, while renderFailure runs the same render and returns the message of the
 * quorlane::Exception it throws. Most tests are tables of cases, each run under SCOPED_TRACE so
 * that a failing case names itself. Partials are compiled templates in a map keyed by the name
 * that the {{>name}} tags use.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <string>

#include "support/failure_of.hpp"
#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;
using quorlane::RenderLimits;
using Partials = std::map<std::string, quorlane::CompiledTemplate>;

// The text is compiled and the JSON parsed afresh on each call, so no case sees the state of
// another.
std::string renderText(const std::string& text, const std::string& json, const Partials& partials = {},
                       const RenderLimits& limits = RenderLimits()) {
    return quorlane::render(quorlane::compile(text), Data::fromJSON(json), partials, limits);
}

// Only quorlane::Exception is caught, so any other exception still reaches the test and fails it;
// a render that succeeds gives the marker "(no failure)", which no expected message equals.
std::string renderFailure(const std::string& text, const std::string& json,
                          const RenderLimits& limits, const Partials& partials = {}) {
    try {
        renderText(text, json, partials, limits);
    } catch (const quorlane::Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(Render, NameResolution) {
    struct Case {
        const char* what;
        const char* text;
        const char* json;
        const char* output;
    };
    // In the second case the first part, a, is found in the pushed inner object, which has no b,
    // so the result is empty and the outer a.b is never tried. "a..b" splits into the parts a, ""
    // and b. 1.50 keeps its trailing zero because numbers print as the JSON wrote them.
    const Case cases[] = {
        {"outer context found from inside", "{{#a}}{{a.b}}{{/a}}", R"({"a":{"b":1}})", "1"},
        {"first part decides the context", "{{#inner}}{{a.b}}{{/inner}}",
         R"({"a":{"b":"x"},"inner":{"a":{"c":"y"}}})", ""},
        {"middle value not an object", "[{{a.b}}]", R"({"a":"text"})", "[]"},
        {"empty parts are keys too", "{{a..b}}", R"({"a":{"":{"b":"deep"}}})", "deep"},
        {"implicit iterator over strings", "{{#l}}({{.}}){{/l}}", R"({"l":["x","y"]})", "(x)(y)"},
        {"implicit iterator at the top", "{{.}}", R"("root")", "root"},
        {"implicit iterator over an object", "[{{.}}]", R"({"a":1})", "[]"},
        {"containers print nothing", "[{{l}}{{o}}]", R"({"l":[1],"o":{"k":1}})", "[]"},
        {"zero and false", "{{z}}|{{f}}|{{n}}", R"({"z":0,"f":false,"n":null})", "0||"},
        {"numbers as written", "{{a}} {{b}} {{c}}", R"({"a":1.50,"b":-7,"c":true})", "1.50 -7 true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(renderText(c.text, c.json), c.output);
    }
}

TEST(Render, EscapingAppliesToEscapedVariablesOnly) {
    const char* json = R"({"v":"a & b < c > d \" e ' f"})";
    // All five of & < > " ' become entities, so the 29-byte value grows to 55 bytes.
    EXPECT_EQ(renderText("{{v}}", json), "a &amp; b &lt; c &gt; d &quot; e &#39; f");
    EXPECT_EQ(renderText("{{&v}}|{{{v}}}", json), "a & b < c > d \" e ' f|a & b < c > d \" e ' f");
    // A long run that holds none of the five characters has to pass through unchanged.
    EXPECT_EQ(renderText("<{{v}}>", R"({"v":"clean run with no specials at all, long enough"})"),
              "<clean run with no specials at all, long enough>");
}

TEST(Render, EscapingIsTheSameFarFromAndAtTheOutputLimit) {
    // Far below the limit values are escaped a chunk at a time; at the limit the escaped
    // size is measured first. Both must give the same bytes, for values longer than a chunk.
    std::string value;
    std::string escaped;
    // The value cycles through the 8 characters "a&<b>\"'c", and each cycle escapes to 27 bytes,
    // so the 300 characters (37 full cycles plus "a&<b") give 37 × 27 + 11 = 1010 escaped bytes.
    for (int i = 0; i < 300; ++i) {
        const char c = "a&<b>\"'c"[i % 8];
        value += c;
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    Data data = Data::object();
    data.set("v", Data::string(value));
    const auto tmpl = quorlane::compile("{{v}}");
    EXPECT_EQ(quorlane::render(tmpl, data), escaped);
    // A limit equal to the escaped size must pass and one byte less must fail, so the measured
    // size has to match the bytes actually written.
    RenderLimits exact;
    exact.maxOutputBytes = escaped.size();
    EXPECT_EQ(quorlane::render(tmpl, data, exact), escaped);
    exact.maxOutputBytes = escaped.size() - 1;
    EXPECT_EQ(quorlane_test::failureOf([&] { quorlane::render(tmpl, data, exact); }),
              "Render output byte limit exceeded");
}

TEST(Render, SectionsOverEveryKind) {
    struct Case {
        const char* json;
        const char* output;
    };
    // The body prints the context; the inverted body prints "-".
    const char* text = "{{#v}}[{{.}}]{{/v}}{{^v}}-{{/v}}";
    // An empty string, false, null, an absent name, an empty list and an empty object skip the
    // body, while 0 and true run it. A non-empty object runs the body once with itself as the
    // context, so {{.}} prints nothing. The items of a list are not tested for truth: [], null and
    // "" each run the body once.
    const Case cases[] = {
        {R"({"v":"s"})", "[s]"},      {R"({"v":""})", "-"},
        {R"({"v":5})", "[5]"},        {R"({"v":0})", "[0]"},
        {R"({"v":true})", "[true]"},  {R"({"v":false})", "-"},
        {R"({"v":null})", "-"},       {R"({})", "-"},
        {R"({"v":[1,2,3]})", "[1][2][3]"},
        {R"({"v":[]})", "-"},         {R"({"v":{}})", "-"},
        {R"({"v":{"k":1}})", "[]"},
        {R"({"v":[[],null,""]})", "[][][]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(renderText(text, c.json), c.output);
    }
    // Items are searched first, then the outer contexts.
    EXPECT_EQ(renderText("{{#l}}{{n}}{{x}},{{/l}}", R"({"x":"!","l":[{"n":1},{"n":2,"x":"?"}]})"),
              "1!,2?,");
    // An inverted section changes no context.
    EXPECT_EQ(renderText("{{#o}}{{^missing}}{{k}}{{/missing}}{{/o}}", R"({"o":{"k":"in"}})"), "in");
}

TEST(Render, PartialIndentation) {
    // The "two" partial ends in a newline, so a standalone tag that includes it leaves no extra
    // blank line.
    Partials partials{{"two", quorlane::compile("line1\nline2\n")},
                      {"outer", quorlane::compile("o\n  {{>two}}\n")},
                      {"inline", quorlane::compile("i1\ni2")},
                      {"host", quorlane::compile("h {{>inline}}\n")},
                      {"value", quorlane::compile("{{v}}\n{{v}}\n")},
                      {"siblings", quorlane::compile("  {{>two}}\n {{>two}}\n")}};
    struct Case {
        const char* what;
        const char* text;
        const char* output;
    };
    // Indentations add up: a tab plus the two spaces of outer's own tag. Inline partials and the
    // later lines of a multi-line value are not indented, but a line that starts with a value is.
    // A missing partial renders as nothing.
    const Case cases[] = {
        {"standalone", "  {{>two}}\n", "  line1\n  line2\n"},
        {"inline", "x {{>two}}", "x line1\nline2\n"},
        {"nested add up", "\t{{>outer}}\n", "\to\n\t  line1\n\t  line2\n"},
        {"a sibling drops the previous one's indentation", "\t{{>siblings}}\n",
         "\t  line1\n\t  line2\n\t line1\n\t line2\n"},
        {"inline inside standalone", " {{>host}}\n", " h i1\ni2\n"},
        {"empty indentation keeps the outer", "  {{>outer}}", "  o\n    line1\n    line2\n"},
        {"values start indented lines", "  {{>value}}\n", "  a\nb\n  a\nb\n"},
        {"missing partial", "[{{>nope}}]", "[]"},
    };
    // Every case renders with the same data, where v is "a\nb", so the "value" partial shows how a
    // newline inside a value behaves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(renderText(c.text, R"({"v":"a\nb"})", partials), c.output);
    }
}

// Each frame of partial indentation keeps its own line state: a line of a standalone partial
// begins with its indentation whatever writes its first byte (text, a value, an inline
// partial), and a line end written by an inline partial starts no line of the enclosing one.
// Rendered from memory and from an archive alike.
TEST(Render, InlinePartialsInsideIndentedLines) {
    struct Case {
        const char* what;
        const char* text;
        std::map<std::string, std::string> partials;
        const char* json;
        const char* output;
    };
    const Case cases[] = {
        {"an inline partial begins the line", " {{>p1}}", {{"p1", "{{>p2}}e"}, {"p2", "x"}}, "{}", " xe"},
        {"as a value does", " {{>p1}}", {{"p1", "{{v}}e"}}, R"({"v":"x"})", " xe"},
        {"the inline partial's later lines stay as they are", " {{>p1}}", {{"p1", "{{>p2}}e"}, {"p2", "x\ny"}},
         "{}", " x\nye"},
        {"an empty first line stays empty", " {{>p1}}", {{"p1", "{{>p2}}e"}, {"p2", "\nx"}}, "{}", "\nxe"},
        {"an empty inline partial leaves the line to the text", " {{>p1}}", {{"p1", "{{>p2}}e"}, {"p2", ""}},
         "{}", " e"},
        {"inline partials nested at the line start", " {{>p1}}",
         {{"p1", "{{>p2}}e"}, {"p2", "{{>p3}}"}, {"p3", "x"}}, "{}", " xe"},
        {"a standalone partial inside a standalone one, beginning with an inline partial", " {{>p1}}",
         {{"p1", " {{>p2}}"}, {"p2", "{{>p3}}e\nf"}, {"p3", "x"}}, "{}", "  xe\n  f"},
        {"a line end of an inline partial starts no line", " {{>p1}}", {{"p1", "a{{>p2}}b"}, {"p2", "x\n"}},
         "{}", " ax\nb"},
        {"nor inside a section of a standalone partial", "  {{>p}}",
         {{"p", "{{#s}}a{{>nl}}b\n{{/s}}"}, {"nl", "x\n"}}, R"({"s":[1,2]})", "  ax\nb\n  ax\nb\n"},
        {"every repetition of a section begins a line", "  {{>p}}", {{"p", "{{#s}}- {{.}}\n{{/s}}"}},
         R"({"s":[1,2]})", "  - 1\n  - 2\n"},
        {"an inline partial after text keeps its lines as they are", " {{>p1}}", {{"p1", "a {{>p2}}"}, {"p2", "x\ny"}},
         "{}", " a x\ny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Partials partials;
        // The partials are compiled fresh for each case, and the archive below is serialized from
        // them, so both paths render the very same trees.
        for (const auto& [name, text] : c.partials) partials.emplace(name, quorlane::compile(text));
        const Data data = Data::fromJSON(c.json);
        const auto compiled = quorlane::compile(c.text);
        EXPECT_EQ(quorlane::render(compiled, data, partials), c.output);
        const auto archived = quorlane::loadArchivedTemplate(
            quorlane::serializeArchivedTemplate(compiled, partials, quorlane::ArchivedTemplateLimits()),
            quorlane::ArchivedTemplateLimits());
        EXPECT_EQ(quorlane::render(archived, data), c.output);
    }
}

// A set-delimiter tag runs to "=" and the closing delimiter, so its new pair may contain the
// current closing delimiter.
TEST(Render, SetDelimiterPairsMayHoldTheClosingDelimiter) {
    // The first case resets the same pair. In "{{= | | =}}" the spaces around the pair are
    // dropped, and both delimiters become "|". In the last case the text written before the tag
    // renders as usual.
    const std::pair<const char*, const char*> cases[] = {
        {"{{={{ }}=}}{{a}}", "1"},
        {"{{=<% %>=}}<%=<% %>=%><%a%>", "1"},
        {"{{=<% %>=}}<%= <% %> = %><%a%>", "1"},
        {"{{= | | =}}|a|", "1"},
        {"[{{=<% %>=}}]<%a%>", "[]1"},
    };
    for (const auto& [text, output] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(renderText(text, R"({"a":1})"), output);
    }
}

TEST(Render, LimitsOfTheRender) {
    RenderLimits limits;
    limits.maxOutputBytes = 5;
    // Exactly 5 bytes fit a limit of 5; one more byte ("!") fails. "&" escapes to the 5-byte
    // "&amp;", which exceeds a limit of 4.
    EXPECT_EQ(renderText("{{v}}", R"({"v":"12345"})", {}, limits), "12345");
    EXPECT_EQ(renderFailure("{{v}}!", R"({"v":"12345"})", limits), "Render output byte limit exceeded");
    EXPECT_EQ(renderFailure("{{v}}", R"({"v":"&"})", [] {
                  RenderLimits l;
                  l.maxOutputBytes = 4;
                  return l;
              }()),
              "Render output byte limit exceeded")
        << "the escaped form counts";

    limits = RenderLimits();
    limits.maxTemplateTags = 3;  // three tags: section, variable, section end
    EXPECT_EQ(renderText("{{#a}}{{b}}{{/a}}", R"({"a":{"b":1}})", {}, limits), "1");
    // The list of two items runs the section body twice, which adds tags beyond the 3 that one
    // pass over the object used.
    EXPECT_EQ(renderFailure("{{#a}}{{b}}{{/a}}", R"({"a":[1,2]})", limits),
              "Render template tag limit exceeded");

    limits = RenderLimits();
    limits.maxNodeVisits = 4;  // root, section, variable, section end
    EXPECT_EQ(renderText("{{#a}}{{b}}{{/a}}", R"({"a":{"b":1}})", {}, limits), "1");
    EXPECT_EQ(renderFailure("{{#a}}{{b}}{{/a}}", R"({"a":[1,2]})", limits),
              "Render node visit limit exceeded");

    limits = RenderLimits();
    limits.maxNestingDepth = 2;  // the root at 0 and its children at 1
    EXPECT_EQ(renderText("a{{b}}", R"({"b":1})", {}, limits), "a1");
    // The text inside a section sits at depth 2, which a limit of 2 refuses; with a limit of 0
    // even an empty text fails, since its root sits at depth 0.
    EXPECT_EQ(renderFailure("{{#a}}x{{/a}}", R"({"a":1})", limits), "Render nesting limit exceeded");
    limits.maxNestingDepth = 0;
    EXPECT_EQ(renderFailure("", "{}", limits), "Render nesting limit exceeded");
}

TEST(Render, NestingStopsAt256LevelsWhateverTheLimit) {
    RenderLimits limits;
    limits.maxNestingDepth = 100000;
    auto nested = [](int sections) {
        std::string text;
        for (int i = 0; i < sections; ++i) text += "{{#a}}";
        text += "x";
        for (int i = 0; i < sections; ++i) text += "{{/a}}";
        return text;
    };
    quorlane::Tokenizer::Limits deep;
    // The tokenizer's section limit is raised so that compiling is not what refuses the deep text.
    deep.maxSectionDepth = 1000;
    Data data = Data::fromJSON(R"({"a":true})");
    // With the root at 0, 254 sections put their text at depth 255, which still renders. 255
    // sections put it at 256, which is refused even though maxNestingDepth allows far more.
    EXPECT_EQ(quorlane::render(quorlane::compile(nested(254), deep), data, limits), "x");
    try {
        quorlane::render(quorlane::compile(nested(255), deep), data, limits);
        FAIL() << "text at depth 256 must be refused";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Render nesting limit exceeded");
    }
}

TEST(Render, SelfIncludingPartialIsStopped) {
    Partials partials{{"self", quorlane::compile("{{>self}}")}};
    // With default limits, a partial that includes itself is stopped by depth, not by any tag
    // count.
    EXPECT_EQ(renderFailure("{{>self}}", "{}", RenderLimits(), partials), "Render nesting limit exceeded");
    // A chain that doubles at each of 40 levels stays shallow but would render 2^40 tags:
    // a budget ends it.
    for (int i = 0; i < 40; ++i) {
        std::string next = "{{>p" + std::to_string(i + 1) + "}}";
        partials["p" + std::to_string(i)] = quorlane::compile(next + next);
    }
    RenderLimits limits;
    limits.maxTemplateTags = 100000;
    EXPECT_EQ(renderFailure("{{>p0}}", "{}", limits, partials), "Render template tag limit exceeded");
}

}  // namespace
