// Every limit reached exactly (accepted) and passed by one (refused with its message).
// The tokenizer, JSON, YAML and render tests of the core and the command line already do
// this for the plain cases of each field; this table holds what they leave out: the YAML
// input byte limit, and the ways a limit is reached that are easiest to get wrong by one
// (delimiters of unusual length, standalone whitespace nodes, repeated keys, block
// nesting, escaping and indentation at the output limit, budgets charged by lambdas).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;
using quorlane::LambdaCall;
using quorlane::LambdaResult;
using quorlane::RenderLimits;
using Kind = LambdaResult::Kind;
using Partials = std::map<std::string, quorlane::CompiledTemplate>;

/// What `work` returns, or "error: " and the library's message.
std::string outcome(const std::function<std::string()>& work) {
    try {
        return work();
    } catch (const quorlane::Exception& e) {
        return std::string("error: ") + e.what();
    }
}

std::string compiled(const std::string& text, std::uint64_t quorlane::Tokenizer::Limits::*field,
                     std::uint64_t value) {
    quorlane::Tokenizer::Limits limits;
    limits.*field = value;
    quorlane::compile(text, limits);
    return "compiled";
}

/// The loaded document's text as a section over its members would see it: enough to show
/// which value a repeated key kept.
std::string loaded(bool yaml, const std::string& text, std::uint64_t Data::ParseLimits::*field,
                   std::uint64_t value) {
    Data::ParseLimits limits;
    limits.*field = value;
    const Data data = yaml ? Data::fromYAML(text, limits) : Data::fromJSON(text, limits);
    return quorlane::render(quorlane::compile("{{#a}}{{.}}{{/a}}{{^a}}loaded{{/a}}"), data);
}

std::string rendered(const std::string& text, const Data& data, std::uint64_t RenderLimits::*field,
                     std::uint64_t value, const Partials& partials = {}) {
    RenderLimits limits;
    limits.*field = value;
    return quorlane::render(quorlane::compile(text), data, partials, limits);
}

/// Renders with section lambda `f` on a tree that keeps its section text or not.
std::string renderedWithLambda(const std::string& text, bool keepText, Data::LambdaFunction f,
                               std::uint64_t RenderLimits::*field, std::uint64_t value) {
    Data data = Data::object();
    data.set("f", Data::lambda(std::move(f)));
    data.set("c", Data::string("C"));
    RenderLimits limits;
    limits.*field = value;
    quorlane::Quorlane q;
    q.tokenizer.setKeepSectionText(keepText);
    return q.render(q.compile(text), data, limits);
}

LambdaResult ignoreBody(const LambdaCall& call) {
    return LambdaResult("[" + std::to_string(call.text().size()) + "]", Kind::Literal);
}

LambdaResult renderBody(const LambdaCall& call) { return LambdaResult(call.render(call.text()), Kind::Literal); }

const Data& values() {
    static const Data data = Data::fromJSON(R"({"amp": "&&", "x": "X", "t": true})");
    return data;
}

TEST(LimitsAtTheEdge, ReachedExactlyAndPassedByOne) {
    using TL = quorlane::Tokenizer::Limits;
    using PL = Data::ParseLimits;
    using RL = RenderLimits;
    struct Case {
        const char* what;
        std::uint64_t limit;  // the smallest value that accepts
        std::function<std::string(std::uint64_t)> attempt;
        std::string accepted;  // what the attempt gives at the limit
        std::string refused;   // and one below it
    };
    const Case cases[] = {
        // Tokenizer::Limits
        {"tag bytes: a triple tag counts its third braces", 9,
         [](std::uint64_t v) { return compiled("{{{abc}}}", &TL::maxTagBytes, v); }, "compiled",
         "error: Template tag length limit exceeded"},
        {"tag bytes: under delimiters set to two characters", 12,
         [](std::uint64_t v) { return compiled("{{=<% %>=}}<%abcdefgh%>", &TL::maxTagBytes, v); }, "compiled",
         "error: Template tag length limit exceeded"},
        {"nodes: a standalone partial's empty indentation and its line end count", 3,
         [](std::uint64_t v) { return compiled("{{>p}}\n", &TL::maxNodes, v); }, "compiled",
         "error: Template node count limit exceeded"},
        {"section depth: inverted sections alone", 3,
         [](std::uint64_t v) { return compiled("{{^a}}{{^b}}{{^c}}{{/c}}{{/b}}{{/a}}", &TL::maxSectionDepth, v); },
         "compiled", "error: Template section nesting limit exceeded"},

        // Data::ParseLimits, JSON
        {"json nodes: every value of a repeated key counts", 3,
         [](std::uint64_t v) { return loaded(false, R"({"a":1,"a":2})", &PL::maxNodes, v); }, "2",
         "error: JSON node count limit exceeded"},
        {"json string bytes: every key and value of a repeated key counts", 5,
         [](std::uint64_t v) { return loaded(false, R"({"a":"xy","a":"z"})", &PL::maxStringBytes, v); }, "z",
         "error: JSON string byte limit exceeded"},
        {"json entries: object members", 2,
         [](std::uint64_t v) { return loaded(false, R"({"a":1,"b":{}})", &PL::maxContainerEntries, v); }, "1",
         "error: JSON container entry limit exceeded"},
        {"json depth: objects in objects", 3,
         [](std::uint64_t v) { return loaded(false, R"({"b":{"c":1}})", &PL::maxDepth, v); }, "loaded",
         "error: JSON nesting limit exceeded"},

        // Data::ParseLimits, YAML
        {"yaml input bytes", 6, [](std::uint64_t v) { return loaded(true, "[1, 2]", &PL::maxInputBytes, v); },
         "loaded", "error: YAML input byte limit exceeded"},
        {"yaml depth: block mappings", 3,
         [](std::uint64_t v) { return loaded(true, "b:\n  c: 1\n", &PL::maxDepth, v); }, "loaded",
         "error: YAML nesting limit exceeded"},
        {"yaml string bytes: every key and value of a repeated key counts", 5,
         [](std::uint64_t v) { return loaded(true, "{a: xy, a: z}", &PL::maxStringBytes, v); }, "z",
         "error: YAML string byte limit exceeded"},

        // RenderLimits
        {"output bytes: escaped text reaches the limit", 10,
         [](std::uint64_t v) { return rendered("{{amp}}", values(), &RL::maxOutputBytes, v); }, "&amp;&amp;",
         "error: Render output byte limit exceeded"},
        {"output bytes: a partial's indentation counts", 8,
         [](std::uint64_t v) {
             return rendered("  {{>p}}", values(), &RL::maxOutputBytes, v, {{"p", quorlane::compile("a\nb\n")}});
         },
         "  a\n  b\n", "error: Render output byte limit exceeded"},
        {"template tags: a partial's tag and the tags inside it", 2,
         [](std::uint64_t v) {
             return rendered("{{>p}}", values(), &RL::maxTemplateTags, v, {{"p", quorlane::compile("{{x}}")}});
         },
         "X", "error: Render template tag limit exceeded"},
        // Root, section, then the rebuilt body's text, variable and section end.
        {"node visits: a section text rebuilt for a lambda", 5,
         [](std::uint64_t v) { return renderedWithLambda("{{#f}}x{{c}}{{/f}}", false, ignoreBody, &RL::maxNodeVisits, v); },
         "[6]", "error: Render node visit limit exceeded"},
        {"lambda template bytes: a section text rebuilt for a lambda", 7,
         [](std::uint64_t v) {
             return renderedWithLambda("{{#f}}ab{{c}}{{/f}}", false, ignoreBody, &RL::maxLambdaTemplateBytes, v);
         },
         "[7]", "error: Render lambda template byte limit exceeded"},
        {"lambda template bytes: a section text the tree kept", 7,
         [](std::uint64_t v) {
             return renderedWithLambda("{{#f}}ab{{c}}{{/f}}", true, ignoreBody, &RL::maxLambdaTemplateBytes, v);
         },
         "[7]", "error: Render lambda template byte limit exceeded"},
        {"lambda template bytes: texts a lambda renders, summed", 7,
         [](std::uint64_t v) {
             return renderedWithLambda("{{#f}}a{{c}}{{/f}}{{#f}}b{{/f}}", true, renderBody,
                                       &RL::maxLambdaTemplateBytes, v);
         },
         "aCb", "error: Render lambda template byte limit exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome([&] { return c.attempt(c.limit); }), c.accepted);
        EXPECT_EQ(outcome([&] { return c.attempt(c.limit - 1); }), c.refused);
    }
}

}  // namespace
