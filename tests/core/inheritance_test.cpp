// Parents, blocks and partials named by the data: what the two tokenizer switches make of a
// template, how the engine renders it, and what it costs.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "quorlane/quorlane.hpp"
#include "support/failure_of.hpp"
#include "tree_text.hpp"

namespace {

using quorlane::CompiledTemplate;
using quorlane::Data;
using quorlane::Node;
using quorlane::Quorlane;
using quorlane::RenderLimits;
using quorlane::Tokenizer;
using quorlane_test::describe;
using quorlane_test::failureOf;

// inheritance makes '<' open a parent and '$' open a block, and dynamicNames makes '*' take a
// partial or parent name from the data. With both off, these signs are plain name characters.
struct Switches {
    bool inheritance;
    bool dynamicNames;
};
constexpr Switches off{false, false};
constexpr Switches both{true, true};

// Sets both switches on q's tokenizer. They must be set before the compile calls that should use
// them, because compiling records them on the root.
void setSwitches(Quorlane& q, Switches switches) {
    q.tokenizer.setInheritance(switches.inheritance);
    q.tokenizer.setDynamicNames(switches.dynamicNames);
}

// Tokenizes straight into a bare Node with the default limits and returns describe's text form of
// the tree, so tree shapes can be compared as strings.
std::string tree(const std::string& text, Switches switches = both) {
    Node root;
    Tokenizer tokenizer;
    tokenizer.setInheritance(switches.inheritance);
    tokenizer.setDynamicNames(switches.dynamicNames);
    tokenizer.tokenize(text, &root, Tokenizer::Limits(), false);
    return describe(root);
}

// Renders `text` with `partials`, all compiled with the same switches.
std::string renderWith(Switches switches, const std::string& text, const std::string& json,
                       const std::map<std::string, std::string>& partials = {},
                       const RenderLimits& limits = RenderLimits()) {
    // One Quorlane compiles the main template and every partial, so all of them are parsed with
    // the same switches. Every partial in the map is compiled, even one the template never names.
    Quorlane q;
    setSwitches(q, switches);
    std::map<std::string, CompiledTemplate> compiled;
    for (const auto& [name, source] : partials) compiled.emplace(name, q.compile(source));
    return q.render(q.compile(text), Data::fromJSON(json), compiled, limits);
}

TEST(Inheritance, SwitchesAreOffByDefaultAndRecordedOnTheRoot) {
    const Tokenizer tokenizer;
    EXPECT_FALSE(tokenizer.inheritance());
    EXPECT_FALSE(tokenizer.dynamicNames());
    const struct {
        Switches switches;
        std::uint32_t flags;
    } cases[] = {{off, 0}, {{true, false}, Node::Inheritance}, {{false, true}, Node::DynamicNames},
                 {both, Node::Inheritance | Node::DynamicNames}};
    for (const auto& c : cases) {
        Quorlane q;
        setSwitches(q, c.switches);
        EXPECT_EQ(q.tokenizer.inheritance(), c.switches.inheritance);
        EXPECT_EQ(q.tokenizer.dynamicNames(), c.switches.dynamicNames);
        // The root's flags are the OR of Node::Inheritance and Node::DynamicNames for each switch
        // that is on, and 0 when both are off.
        EXPECT_EQ(q.compile("x").state->root.flags, c.flags);
    }
}

// With the switches off, '$', '<' and '*' are parts of names, as they always were.
TEST(Inheritance, WithTheSwitchesOffNamesKeepTheirSigns) {
    struct Case {
        const char* text;
        const char* json;
        const char* expected;
    };
    // With the switches off, {{>*p}} and {{> *p }} both name the partial "*p", since the spaces
    // around the name are trimmed.
    const std::map<std::string, std::string> partials = {{"*p", "star"}, {"p", "plain"}};
    const Case cases[] = {
        {"{{$x}}", R"({"$x": "dollar"})", "dollar"},
        {"{{<x}}", R"({"<x": "angle"})", "angle"},
        {"{{$x}}a", R"({"$x": 1})", "1a"},
        {"{{#$x}}in{{/$x}}", R"({"$x": true})", "in"},
        {"{{><x}}|{{>*p}}|{{> *p }}", R"({"p": "p"})", "|star|star"},
        {"{{&<x}}{{{$y}}}", R"({"<x": "<", "$y": "&"})", "<&"},
        {"  {{<x}}\n", R"({"<x": "v"})", "  v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The free compile and render give the same results as a Quorlane with both switches off.
        EXPECT_EQ(renderWith(off, c.text, c.json, partials), c.expected);
        EXPECT_EQ(quorlane::render(quorlane::compile(c.text), Data::fromJSON(c.json),
                                   std::map<std::string, CompiledTemplate>{{"*p", quorlane::compile("star")},
                                                                           {"p", quorlane::compile("plain")}}),
                  c.expected);
    }
    // Dynamic names alone leave '<' and '$' to variables; inheritance alone leaves '*' to names.
    EXPECT_EQ(renderWith({false, true}, "{{<x}}{{>*p}}", R"({"<x": "a", "p": "p"})", partials), "aplain");
    // With inheritance alone, {{>*p}} finds "*p" ("star"), and a block with no parent renders its
    // own content "c".
    EXPECT_EQ(renderWith({true, false}, "{{>*p}}{{$b}}c{{/b}}", "{}", partials), "starc");
}

TEST(Inheritance, TreeShapes) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        // Only blocks (and the end) stay in a parent; other content is read and dropped.
        {"{{<p}} x {{v}}{{#s}}{{$in}}{{/in}}{{/s}}{{$a}}A{{/a}}{{!c}}{{/p}}",
         "Root[Parent'p'[Block'a'[Text'A' End'a'] End'p']]"},
        // A line of parent and block tags stands alone as a whole.
        {"{{<p}}{{$a}}\n  x\n  y\n{{/a}}{{/p}}\n",
         "Root[Indent'' Parent'p'[Block'a'[WS'\n' Text'x\ny\n' End'a'] End'p'] WS'\n']"},
        {"a\n  {{<p}}{{/p}}\nb", "Root[Text'a\n' Indent'  ' Parent'p'[End'p'] WS'\n' Text'b']"},
        // A block on a line of its own takes the indentation of the line after it, which its
        // lines lose.
        {"  {{$b}}\n    x\n      y\n  {{/b}}\n",
         "Root[WS'  ' Indent'    ' Block'b'[WS'\n' Text'x\n  y\n' End'b'] WS'\n']"},
        // A block that begins its line takes the blanks before it.
        {"  {{$b}}x{{/b}}\n", "Root[Indent'  ' Block'b'[Text'x' End'b'] Text'\n']"},
        {"y {{$b}}x{{/b}}", "Root[Text'y ' Block'b'[Text'x' End'b']]"},
        // Block tags alone, or with sections, make no run.
        {"{{$b}}{{/b}}\n", "Root[Indent'' Block'b'[End'b'] Text'\n']"},
        {"{{#s}}{{/s}}{{<p}}{{/p}}\n", "Root[Sec's'[End's'] Parent'p'[End'p'] Text'\n']"},
        {"{{>*a.b}} {{> * c }}", "Root[Partial*'a.b' Text' ' Partial*'c']"},
        {"{{<*a}}{{/a}}", "Root[Indent'' Parent*'a'[End'a']]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tree(c.text), c.tree);
    }
    // With inheritance alone, '<*' names a parent called "*a".
    EXPECT_EQ(tree("{{<*a}}{{/*a}}", {true, false}), "Root[Indent'' Parent'*a'[End'*a']]");
}

TEST(Inheritance, SyntaxErrors) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Every case is compiled with both switches on. In "{{<p}}{{$a}}{{/p}}", block a is still open
    // when {{/p}} arrives, so the mismatch names both tags.
    const Case cases[] = {
        {"{{<}}{{/}}", "Empty tag name"},
        {"{{$ }}", "Empty tag name"},
        {"{{>*}}", "Empty tag name"},
        {"{{<* }}{{/x}}", "Empty tag name"},
        {"{{<p}}{{$a}}{{/p}}", "Closing tag 'p' does not match open section 'a'"},
        {"{{<p}}x", "Unclosed section 'p'"},
        {"{{<p}}{{#s}}{{/p}}", "Closing tag 'p' does not match open section 's'"},
        {"{{$a}}{{/b}}", "Closing tag 'b' does not match open section 'a'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureOf([&] {
                      Quorlane q;
                      setSwitches(q, both);
                      q.compile(c.text);
                  }),
                  c.message);
    }
    Tokenizer::Limits limits;
    // Parent a holds block b, which holds block c, three levels deep. The third opening tag
    // therefore passes a depth limit of 2.
    limits.maxSectionDepth = 2;
    Quorlane q;
    setSwitches(q, both);
    EXPECT_EQ(failureOf([&] { q.compile("{{<a}}{{$b}}{{$c}}{{/c}}{{/b}}{{/a}}", limits); }),
              "Template section nesting limit exceeded");
}

TEST(Inheritance, RenderRules) {
    struct Case {
        const char* what;
        const char* text;
        const char* json;
        std::map<std::string, std::string> partials;
        const char* expected;
    };
    // The footer partial holds its own "note" block. The first case shows that an override given
    // to the layout also reaches blocks inside the layout's partials.
    const std::map<std::string, std::string> layout = {
        {"layout", "<h1>{{$title}}Untitled{{/title}}</h1>\n{{$body}}\n  empty\n{{/body}}\n{{>footer}}"},
        {"footer", "<p>{{$note}}(c){{/note}}</p>\n"},
    };
    // In the third case, each list element renders row with [1] and then [2], because the
    // override's {{.}} is read in the section's context.
    const Case cases[] = {
        {"overrides fill blocks, the parent's own partials too", "{{<layout}}{{$title}}Home{{/title}}{{$note}}N{{/note}}{{/layout}}",
         "{}", layout, "<h1>Home</h1>\n  empty\n<p>N</p>\n"},
        {"a block keeps its indentation for an override", "{{<layout}}{{$body}}\na\nb\n{{/body}}{{/layout}}", "{}",
         layout, "<h1>Untitled</h1>\n  a\n  b\n<p>(c)</p>\n"},
        {"overrides see the context of the block", "{{#items}}{{<row}}{{$cell}}[{{.}}]{{/cell}}{{/row}}{{/items}}",
         R"({"items": [1, 2]})", {{"row", "<{{$cell}}{{/cell}}>"}}, "<[1]><[2]>"},
        {"a missing parent renders nothing", "a{{<none}}{{$x}}y{{/x}}{{/none}}b", "{}", {}, "ab"},
        {"a dynamic name that is no string renders nothing", "a{{>*n}}{{>*o}}{{>*m}}b", R"({"n": 1, "o": {}})",
         {{"1", "one"}}, "ab"},
        {"a dynamic parent takes its name from the data", "{{<*kind}}{{$x}}X{{/x}}{{/kind}}", R"({"kind": "k"})",
         {{"k", "({{$x}}-{{/x}})"}}, "(X)"},
        {"a standalone dynamic parent indents", "a\n  {{<*kind}}{{/kind}}\n", R"({"kind": "k"})",
         {{"k", "1\n2\n"}}, "a\n  1\n  2\n"},
        {"an override inside an override is found from the outermost parent",
         "{{<p}}{{$a}}({{$b}}b{{/b}}){{/a}}{{$b}}B{{/b}}{{/p}}", "{}", {{"p", "{{$a}}-{{/a}}"}}, "(B)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(renderWith(both, c.text, c.json, c.partials), c.expected);
    }
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(Inheritance, LimitsEndRunawayLayouts) {
    const std::string nestingMessage = "Render nesting limit exceeded";
    // Parents nested 300 deep, each the parent of the next.
    std::map<std::string, std::string> chain;
    // Each pN names pN+1 as its parent, and the last one names p300, which does not exist. The
    // default nesting limit is reached before that end.
    for (int i = 0; i < 300; ++i)
        chain["p" + std::to_string(i)] = "{{<p" + std::to_string(i + 1) + "}}{{$b}}x{{/b}}{{/p" + std::to_string(i + 1) + "}}";
    EXPECT_EQ(failureOf([&] { renderWith(both, "{{<p0}}{{/p0}}", "{}", chain); }), nestingMessage);
    // Parents and overrides nested in one template: each level costs nesting, at compile
    // time and at render time.
    const std::string deep = repeat("{{<p}}{{$b}}", 30) + repeat("{{/b}}{{/p}}", 30);
    RenderLimits shallow;
    shallow.maxNestingDepth = 40;
    EXPECT_EQ(failureOf([&] { renderWith(both, deep, "{}", {{"p", "{{$b}}{{/b}}"}}, shallow); }), nestingMessage);
    // Sixty-five pairs open 130 levels with no closing tags. The compile-time depth limit fails
    // before the missing closings are reached.
    EXPECT_EQ(failureOf([&] { renderWith(both, repeat("{{<p}}{{$b}}", 65), "{}"); }),
              "Template section nesting limit exceeded");
    // A parent that is its own partial, and an override that holds its own block.
    EXPECT_EQ(failureOf([&] { renderWith(both, "{{<p}}{{/p}}", "{}", {{"p", "{{<p}}{{/p}}"}}); }), nestingMessage);
    EXPECT_EQ(failureOf([&] { renderWith(both, "{{<p}}{{$a}}{{$a}}{{/a}}{{/a}}{{/p}}", "{}", {{"p", "{{$a}}{{/a}}"}}); }),
              nestingMessage);
    // Partial q renders {{>*n}}, which names q again.
    EXPECT_EQ(failureOf([&] { renderWith(both, "{{>*n}}", R"({"n": "q"})", {{"q", "{{>*n}}"}}); }), nestingMessage);
    // Overrides in a loop cost node visits and tags, like any other content.
    RenderLimits limits;
    // The list holds 501 elements, and each re-renders the parent and its override, going past
    // 1,000 visits.
    limits.maxNodeVisits = 1000;
    EXPECT_EQ(failureOf([&] {
                  renderWith(both, "{{#l}}{{<p}}{{$a}}{{.}}{{/a}}{{/p}}{{/l}}", R"({"l": [1)" + repeat(",1", 500) + "]}",
                             {{"p", "{{$a}}{{/a}}"}}, limits);
              }),
              "Render node visit limit exceeded");
    limits = RenderLimits();
    // Each of the six iterations renders p's tags again, pushing the count past 10.
    limits.maxTemplateTags = 10;
    EXPECT_EQ(failureOf([&] {
                  renderWith(both, "{{#l}}{{<p}}{{/p}}{{/l}}", R"({"l": [1, 2, 3, 4, 5, 6]})", {{"p", "{{$a}}{{/a}}"}},
                             limits);
              }),
              "Render template tag limit exceeded");
}

TEST(Inheritance, LambdasInBlocksAndLambdaResults) {
    Quorlane q;
    setSwitches(q, both);
    std::string seen;
    Data data = Data::object();
    // wrap records the raw text it receives and returns it in angle brackets as a Template result,
    // so that text is rendered again.
    data.set("wrap", Data::lambda([&seen](const quorlane::LambdaCall& call) {
                 seen = std::string(call.text());
                 return quorlane::LambdaResult("<" + std::string(call.text()) + ">",
                                               quorlane::LambdaResult::Kind::Template);
             }));
    data.set("layout", Data::lambda([](const quorlane::LambdaCall&) {
                 return quorlane::LambdaResult("{{<p}}{{$a}}from a lambda{{/a}}{{/p}}",
                                               quorlane::LambdaResult::Kind::Template);
             }));
    const std::map<std::string, CompiledTemplate> partials = {{"p", q.compile("[{{$a}}{{/a}}]")}};
    // A section lambda inside a block receives its raw text.
    EXPECT_EQ(q.render(q.compile("{{<p}}{{$a}}{{#wrap}}{{$x}} {{/x}}{{/wrap}}{{/a}}{{/p}}"), data, partials),
              "[< >]");
    EXPECT_EQ(seen, "{{$x}} {{/x}}");
    // A lambda's result is compiled with the switches of the template being rendered.
    EXPECT_EQ(q.render(q.compile("{{&layout}}"), data, partials), "[from a lambda]");
    Quorlane plain;
    data.set("v", Data::string("from data"));
    data.set("layout", Data::lambda([](const quorlane::LambdaCall&) {
                 return quorlane::LambdaResult("{{<v}}", quorlane::LambdaResult::Kind::Template);
             }));
    data.set("<v", Data::string("a variable"));
    // plain has both switches off, so "{{<v}}" is a variable named "<v". The value of "v" is never
    // read.
    EXPECT_EQ(plain.render(plain.compile("{{&layout}}"), data, partials), "a variable");
}

// The low-level renderer, a lambda rendering text through its call, and section text rebuilt
// from a tree that keeps no source all take the tree's switches and the new tags.
TEST(Inheritance, RendererLambdaCallsAndRebuiltSectionText) {
    Tokenizer tokenizer;
    tokenizer.setInheritance(true);
    tokenizer.setDynamicNames(true);
    // With section text not kept, call.text() must be rebuilt from the tree. seen shows that the
    // rebuilt text matches the source exactly, the new tags included.
    tokenizer.setKeepSectionText(false);
    auto compileNode = [&tokenizer](const std::string& text) {
        auto root = std::make_unique<Node>();
        tokenizer.tokenize(text, root.get(), Tokenizer::Limits(), false);
        return root;
    };
    // The low-level renderer takes raw Node roots by name instead of CompiledTemplate handles.
    std::map<std::string, std::unique_ptr<Node>> partials;
    partials.emplace("p", compileNode("[{{$a}}-{{/a}}]"));
    std::string seen;
    Data data = Data::object();
    data.set("kind", Data::string("p"));
    data.set("echo", Data::lambda([&seen](const quorlane::LambdaCall& call) {
                 seen = std::string(call.text());
                 // call.render renders the section text in the current context. The Literal result
                 // keeps the parentheses and their content from being rendered again.
                 return quorlane::LambdaResult("(" + call.render(call.text()) + ")", quorlane::LambdaResult::Kind::Literal);
             }));
    const auto root = compileNode("{{#echo}}{{<*kind}}{{$a}}A{{/a}}{{/kind}}{{>*kind}}{{/echo}}");
    std::string output;
    quorlane::Renderer renderer;
    renderer.init(root.get(), &data, &partials, &output, RenderLimits());
    renderer.render();
    // The dynamic parent resolves to p and fills a with "A", while {{>*kind}} renders p with its
    // default "-".
    EXPECT_EQ(output, "([A][-])");
    EXPECT_EQ(seen, "{{<*kind}}{{$a}}A{{/a}}{{/kind}}{{>*kind}}");
}

}  // namespace
