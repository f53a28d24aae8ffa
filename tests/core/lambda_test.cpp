/*
 * These tests exercise lambdas stored in Data and rendered by quorlane. They check how a result's
 * Kind and the LambdaStringMode decide whether the returned text is compiled as a template or
 * output as it stands. They also cover what a section lambda receives, LambdaCall::render, depth
 * and byte budgets on results, and indentation. The remaining tests cover a throwing lambda in a
 * reused Renderer, truthiness, and partial lookup by name. Most cases build data through
 * withLambda and returning and render it through renderWith.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;
using quorlane::LambdaCall;
using quorlane::LambdaResult;
using quorlane::LambdaStringMode;
using quorlane::RenderLimits;
using Kind = LambdaResult::Kind;

// The default x is "<X>", which changes when escaped, so the output shows whether escaping
// happened.
Data withLambda(Data::LambdaFunction f, const char* x = "<X>") {
    Data data = Data::object();
    data.set("x", Data::string(x));
    data.set("f", Data::lambda(std::move(f)));
    return data;
}

// Text and kind are captured by value, so every call returns the same result whatever the call
// holds.
Data::LambdaFunction returning(std::string text, Kind kind) {
    return [text, kind](const LambdaCall&) { return LambdaResult(text, kind); };
}

// Compiles and renders in one step, with the mode defaulting to Template.
std::string renderWith(const std::string& text, const Data& data,
                       LambdaStringMode mode = LambdaStringMode::Template,
                       const RenderLimits& limits = RenderLimits()) {
    return quorlane::render(quorlane::compile(text), data, limits, mode);
}

TEST(Lambdas, ResultKindsAndStringMode) {
    struct Case {
        const char* what;
        const char* text;
        Kind kind;
        LambdaStringMode mode;
        const char* output;
    };
    // Each case returns "{{x}}&" with x set to "X". Kind::Default follows the mode, while Literal
    // and Template override it, and kind 7 acts as Template. A compiled result gives "X&", and an
    // uncompiled one keeps "{{x}}". Only "{{f}}" escapes the "&".
    const Case cases[] = {
        {"default, template mode", "{{&f}}", Kind::Default, LambdaStringMode::Template, "X&"},
        {"default, literal mode", "{{&f}}", Kind::Default, LambdaStringMode::Literal, "{{x}}&"},
        {"default, literal mode, escaped", "{{f}}", Kind::Default, LambdaStringMode::Literal,
         "{{x}}&amp;"},
        {"literal is never compiled", "{{&f}}", Kind::Literal, LambdaStringMode::Template, "{{x}}&"},
        {"template is always compiled", "{{&f}}", Kind::Template, LambdaStringMode::Literal, "X&"},
        {"kinds above 2 count as template", "{{&f}}", static_cast<Kind>(7), LambdaStringMode::Literal,
         "X&"},
        {"escaped template result", "{{f}}", Kind::Template, LambdaStringMode::Template, "X&amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(renderWith(c.text, withLambda(returning("{{x}}&", c.kind), "X"), c.mode), c.output);
    }
    Data markup = withLambda(returning("<b>{{&x}}</b>", Kind::Template));
    // The result inserts "<X>" raw through {{&x}}, but the escaped tag still escapes everything
    // the result produced, markup included. The triple-brace tag leaves all of it raw.
    EXPECT_EQ(renderWith("{{f}}", markup), "&lt;b&gt;&lt;X&gt;&lt;/b&gt;");
    EXPECT_EQ(renderWith("{{{f}}}", markup), "<b><X></b>");
}

TEST(Lambdas, SectionLambdasSeeTheirTagAndBody) {
    std::string seenText, seenStart, seenStop;
    bool seenSection = false, seenEscaped = true;
    Data data = withLambda([&](const LambdaCall& call) {
        seenSection = call.isSection();
        seenText = std::string(call.text());
        seenStart = std::string(call.startSequence());
        seenStop = std::string(call.stopSequence());
        seenEscaped = call.escaped();
        return LambdaResult("<%x%>!", Kind::Template);
    });
    // After the delimiters change to "<% %>", the lambda receives the raw body and those
    // delimiters, and escaped() is false for a section. Its result "<%x%>!" is compiled with the
    // same delimiters, giving "&lt;X&gt;!".
    EXPECT_EQ(renderWith("{{=<% %>=}}<%#f%>a <%{x}%> b<%/f%>", data), "&lt;X&gt;!");
    EXPECT_TRUE(seenSection);
    EXPECT_EQ(seenText, "a <%{x}%> b");
    EXPECT_EQ(seenStart, "<%");
    EXPECT_EQ(seenStop, "%>");
    EXPECT_FALSE(seenEscaped);

    // A literal section result is output as it is, never escaped.
    EXPECT_EQ(renderWith("{{#f}}body{{/f}}", withLambda(returning("<{{x}}>", Kind::Literal))), "<{{x}}>");
}

TEST(Lambdas, RebuiltSectionTextWhenTheTreeKeepsNone) {
    std::string seen;
    Data data = withLambda([&](const LambdaCall& call) {
        seen = std::string(call.text());
        return LambdaResult("", Kind::Literal);
    });
    quorlane::Quorlane q;
    q.tokenizer.setKeepSectionText(false);
    // With section text not kept, the body passed to the lambda is rebuilt from the tree in the
    // current delimiters. The triple-brace [{a}] comes back as [&a], and comment, partial and
    // inner section tags reappear.
    auto tmpl = q.compile("{{=[ ]=}}[#f]\n  [{a}] [b] [!c] [>p]\n  [#s][/s][^i][/i]\n[/f]");
    q.render(tmpl, data);
    EXPECT_EQ(seen, "\n  [&a] [b] [!c] [>p]\n  [#s][/s][^i][/i]\n");
}

TEST(Lambdas, LambdaCallRender) {
    Data data = withLambda([](const LambdaCall& call) {
        // call.render renders the body against the current context, which is where the escaping of
        // x comes from. The Literal result then stops the wrapped text from being rendered again.
        return LambdaResult("(" + call.render(call.text()) + ")", Kind::Literal);
    });
    EXPECT_EQ(renderWith("{{#f}}{{x}}{{/f}}", data), "(&lt;X&gt;)");

    // A variable lambda has no body, and asking it to render text throws.
    Data variable = withLambda([](const LambdaCall& call) { return LambdaResult(call.render("x")); });
    try {
        renderWith("{{f}}", variable);
        FAIL() << "expected an exception";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Only a section lambda can render template text");
    }
}

TEST(Lambdas, VariableResultRendersOneLevelDeeper) {
    RenderLimits limits;
    limits.maxNestingDepth = 2;  // the variable is at depth 1
    // The Literal result is output without rendering, so it stays within depth 2. Compiling and
    // rendering the Template result adds a level, and that crosses the limit.
    EXPECT_EQ(renderWith("{{f}}", withLambda(returning("lit", Kind::Literal)), LambdaStringMode::Template, limits),
              "lit");
    try {
        renderWith("{{f}}", withLambda(returning("tmpl", Kind::Template)), LambdaStringMode::Template, limits);
        FAIL() << "expected an exception";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Render nesting limit exceeded");
    }
}

TEST(Lambdas, ResultsAreBudgetedAndSyntaxErrorsPassThrough) {
    RenderLimits limits;
    // The byte budget spans the whole render. One 5-byte result "{{x}}" fits, but two calls charge
    // 10 bytes and fail.
    limits.maxLambdaTemplateBytes = 5;
    Data data = withLambda(returning("{{x}}", Kind::Template));
    EXPECT_EQ(renderWith("{{&f}}", data, LambdaStringMode::Template, limits), "&lt;X&gt;");
    try {
        renderWith("{{&f}}{{&f}}", data, LambdaStringMode::Template, limits);
        FAIL() << "expected an exception";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Render lambda template byte limit exceeded");
    }
    try {
        // A syntax error in a result reaches the caller as the tokenizer's own exception type and
        // message.
        renderWith("{{f}}", withLambda(returning("{{#open}}", Kind::Template)));
        FAIL() << "expected an exception";
    } catch (const quorlane::TokenizerException& e) {
        EXPECT_STREQ(e.what(), "Unclosed section 'open'");
    }
}

// A result renders under a frame of its own: not even its first line takes the indentation
// of the partial around the tag.
TEST(Lambdas, ResultsIgnoreEnclosingPartialIndentation) {
    std::map<std::string, quorlane::CompiledTemplate> partials{
        {"outer", quorlane::compile("{{&f}}\n")}, {"p", quorlane::compile("P\n")}};
    Data data = withLambda(returning("a\n{{>p}}\n", Kind::Template));
    // The result gives "a\n", then its standalone partial line becomes "P\n", then outer adds its
    // own "\n". Neither line receives the two spaces before {{>outer}}.
    EXPECT_EQ(quorlane::render(quorlane::compile("  {{>outer}}"), data, partials), "a\nP\n\n");
}

TEST(Lambdas, AThrowingLambdaFailsTheRenderAndLeavesTheRendererClean) {
    quorlane::Renderer renderer;
    Data data = withLambda([](const LambdaCall&) -> LambdaResult { throw std::runtime_error("boom"); });
    auto tmpl = quorlane::compile("  {{>p}}");
    auto partial = quorlane::compile("{{#x}}{{f}}{{/x}}");
    std::map<std::string, std::unique_ptr<quorlane::Node>> none;
    std::string out;
    // The renderer is driven directly. The resolver's shared_ptr uses the aliasing constructor: it
    // shares ownership of partial.state while pointing at the partial's root, so the tree stays
    // alive as long as the pointer does.
    renderer.init(tmpl.archivedTemplateRoot(), &data, nullptr, &out, RenderLimits());
    renderer.setPartialResolver([&](const std::string&) {
        return std::shared_ptr<const quorlane::Node>(partial.state, partial.archivedTemplateRoot());
    });
    // The lambda's std::runtime_error passes through the partial and section frames unchanged.
    EXPECT_THROW(renderer.render(), std::runtime_error);
    // Everything pushed on the way was undone: the same renderer renders again.
    Data plain = Data::fromJSON(R"({"x":{"f":"ok"}})");
    out.clear();
    renderer.init(tmpl.archivedTemplateRoot(), &plain, nullptr, &out, RenderLimits());
    renderer.render();
    // The renderer is reinitialised with new data. "  ok" shows that the partial's indentation and
    // the section over x still work.
    EXPECT_EQ(out, "  ok");
}

TEST(Lambdas, ALambdaCountsAsTruthy) {
    Data data = withLambda(returning("", Kind::Template));
    // An inverted section over a lambda renders nothing, even when the lambda would return empty
    // text.
    EXPECT_EQ(renderWith("<{{^f}}never{{/f}}>", data), "<>");
}

}  // namespace

namespace {

// Each result is compiled into a tree that is freed after it renders, so the next result's
// partial tag may sit at the same address with another name: each must still find its own.
TEST(Lambdas, PartialsNamedByResultsAreFoundByName) {
    // Odd calls return "{{>a}}" and even calls return "{{>b}}", so the four items of l give "ABAB"
    // only if each compiled result resolves its own name.
    int calls = 0;
    Data data = Data::object();
    data.set("l", Data::fromJSON("[1,2,3,4]"));
    data.set("f", Data::lambda([&calls](const LambdaCall&) {
        return LambdaResult(++calls % 2 ? "{{>a}}" : "{{>b}}", LambdaResult::Kind::Template);
    }));
    std::map<std::string, quorlane::CompiledTemplate> partials{{"a", quorlane::compile("A")},
                                                               {"b", quorlane::compile("B")}};
    EXPECT_EQ(quorlane::render(quorlane::compile("{{#l}}{{f}}{{/l}}"), data, partials), "ABAB");
}

}  // namespace
