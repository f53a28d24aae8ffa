/*
 * Checks the tokenizer's output and refusals: the tree it builds for each tag kind, stated in the
 * one-line describe form, how dotted names are split, the delimiters and raw text a section keeps,
 * the message and 1-based position of each syntax error, the input limits at their exact boundary,
 * and nesting depth far beyond any render. Most tests run the Tokenizer directly on a fresh root
 * Node; error and limit tests go through quorlane::compile, which surfaces the same
 * TokenizerException.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorlane/quorlane.hpp"
#include "tree_text.hpp"

namespace {

using quorlane::Node;
using quorlane::Tokenizer;
using quorlane_test::describe;

// Default limits and false as the last argument; the test further down shows true marks every
// section as escaped.
std::string tree(const std::string& text) {
    Node root;
    Tokenizer().tokenize(text, &root, Tokenizer::Limits(), false);
    return describe(root);
}

TEST(Tokenizer, TreeShapes) {
    struct Case {
        const char* text;
        const char* tree;
    };
    // Whitespace around a tag that stands alone on its line becomes WS nodes, and a standalone
    // partial's leading spaces become an Indent node, even when empty; with other text on the
    // line, as in "x {{>p}}\n", the same characters stay Text. The set-delimiter tag leaves only
    // its WS nodes.
    const Case cases[] = {
        {"a{{name}}b", "Root[Text'a' Var'name' Text'b']"},
        {"{{& a }}{{{ b }}}{{ c }}", "Root[Raw'a' Raw'b' Var'c']"},
        {"a\n  {{#s}}\n  b\n  {{/s}}\nc",
         "Root[Text'a\n' WS'  ' Sec's'[WS'\n' Text'  b\n' WS'  ' End's'] WS'\n' Text'c']"},
        {"{{^s}}x{{/s}}", "Root[Inv's'[Text'x' End's']]"},
        {"  {{>p}}\n", "Root[Indent'  ' Partial'p' WS'\n']"},
        {"{{>p}}", "Root[Indent'' Partial'p']"},
        {"x {{>p}}\n", "Root[Text'x ' Partial'p' Text'\n']"},
        {"{{!c}}\r\nx", "Root[Comment'c' WS'\r\n' Text'x']"},
        {"{{! multi\nline }}", "Root[Comment' multi\nline ']"},
        {"{{ !c }}", "Root[Comment'c ']"},
        {"\t{{=<% %>=}}\n<%a%>", "Root[WS'\t' WS'\n' Var'a']"},
        // Two tags on one line: neither stands alone.
        {"{{#s}}{{/s}}\n", "Root[Sec's'[End's'] Text'\n']"},
        {" {{#s}} x\n{{/s}}", "Root[Text' ' Sec's'[Text' x\n' End's']]"},
    };
    // The trace labels any failure with the template text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tree(c.text), c.tree);
    }
}

// "a..b" yields an empty middle part; the lone "." is only checked as whole data, and the
// section's end tag carries the same parts as its opening tag.
TEST(Tokenizer, NamesAreSplitAtEveryDot) {
    Node root;
    Tokenizer().tokenize("{{a..b}}{{.}}{{#x.y}}{{/x.y}}", &root, Tokenizer::Limits(), false);
    EXPECT_EQ(root.children[0]->dataParts, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(*root.children[1]->data, ".");
    EXPECT_EQ(root.children[2]->dataParts, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(root.children[2]->children[0]->dataParts, (std::vector<std::string>{"x", "y"}));
}

TEST(Tokenizer, SectionsKeepDelimitersAndOriginalText) {
    Node root;
    // After the delimiter switch "{{b}}" is no longer a tag, so it stays literal inside the
    // section's raw text, which runs from the end of the opening tag to the start of the closing
    // tag.
    Tokenizer().tokenize("{{=<% %>=}}<%#s%>a {{b}} <%c%><%/s%>", &root, Tokenizer::Limits(), false);
    const Node& section = *root.children[0];
    ASSERT_EQ(section.type, Node::Type::Section);
    EXPECT_EQ(section.startSequence, "<%");
    EXPECT_EQ(section.stopSequence, "%>");
    EXPECT_EQ(section.originalSectionText(), "a {{b}} <%c%>");
    // Zero because false was passed as the escape argument.
    EXPECT_EQ(section.flags, 0u);
    // Pointer equality: nodes share the root's copy of the source rather than each holding one.
    EXPECT_EQ(root.children[0]->sourceText, root.sourceText) << "one shared copy of the source";
    // The root is not a section, so it has no section text.
    EXPECT_FALSE(root.originalSectionText().has_value());
}

TEST(Tokenizer, SettingAndLastArgumentHaveEffects) {
    Tokenizer tokenizer;
    tokenizer.setKeepSectionText(false);
    Node root;
    // With section text switched off no source copy is kept at all, so the root's sourceText is
    // null.
    tokenizer.tokenize("{{#s}}x{{/s}}", &root, Tokenizer::Limits(), true);
    EXPECT_FALSE(root.children[0]->originalSectionText().has_value());
    EXPECT_EQ(root.sourceText, nullptr);
    EXPECT_EQ(root.children[0]->flags, static_cast<std::uint32_t>(Node::Escape))
        << "escapeSections marks sections escaped";
}

TEST(Tokenizer, SyntaxErrorsNameTheTagAndItsPosition) {
    struct Case {
        const char* text;
        const char* message;
        int line;
        int character;
    };
    // Positions are of the opening tag that starts the faulty construct: "ab {{name" opens at
    // character 4, and in "{{#a}}{{^b}}{{/a}}" the closing tag starts at 6 + 6 + 1 = 13; a
    // mismatch names the innermost open section.
    const Case cases[] = {
        {"ab {{name", "Unclosed tag", 1, 4},
        {"{{{name}}", "Unclosed tag", 1, 1},
        {"x\n  {{#s}}y", "Unclosed section 's'", 2, 3},
        {"{{#a}}{{^b}}{{/a}}{{/b}}", "Closing tag 'a' does not match open section 'b'", 1, 13},
        {"x\n\n {{/a}}", "Closing tag 'a' has no open section", 3, 2},
        {"{{=<%=}}", "Invalid set-delimiter tag", 1, 1},
        {"{{=a b c=}}", "Invalid set-delimiter tag", 1, 1},
        {"{{= =}}", "Invalid set-delimiter tag", 1, 1},
        {"{{=a= b=}}", "Invalid set-delimiter tag", 1, 1},
        {"a{{ }}", "Empty tag name", 1, 2},
        {"{{#}}{{/}}", "Empty tag name", 1, 1},
        {"{{&}}", "Empty tag name", 1, 1},
        {"{{>  }}", "Empty tag name", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            quorlane::compile(c.text);
            ADD_FAILURE() << "expected a syntax error";
        } catch (const quorlane::TokenizerException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.character(), c.character);
        }
    }
}

// Each case passes at its limit and fails one below it: "{{abc}}" is 7 bytes, "a{{b}}c" fits a
// node limit of 3, two nested sections fit depth 2, and the tag "{{abc}}" counts 7 bytes with the
// "x " before it not charged.
TEST(Tokenizer, LimitsAreReachedExactlyAndRefusedOnePast) {
    using L = Tokenizer::Limits;
    struct Case {
        std::uint64_t L::*field;
        std::uint64_t limit;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {&L::maxInputBytes, 7, "{{abc}}", "Template input byte limit exceeded"},
        {&L::maxNodes, 3, "a{{b}}c", "Template node count limit exceeded"},
        {&L::maxSectionDepth, 2, "{{#a}}{{^b}}{{/b}}{{/a}}", "Template section nesting limit exceeded"},
        {&L::maxTagBytes, 7, "x {{abc}}", "Template tag length limit exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        L limits;
        // A pointer to member lets one loop set whichever field the case names, leaving the others
        // at their defaults.
        limits.*c.field = c.limit;
        EXPECT_NO_THROW(quorlane::compile(c.text, limits));
        limits.*c.field = c.limit - 1;
        try {
            quorlane::compile(c.text, limits);
            ADD_FAILURE() << "expected a limit failure";
        } catch (const quorlane::TokenizerException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Tokenizer, DeepNestingCostsNoStack) {
    // Far deeper than any render may go: the tokenizer builds the tree iteratively.
    std::string text;
    // 100000 opening tags then as many closing tags; the depth limit is raised to match, so only
    // stack use is under test.
    for (int i = 0; i < 100000; ++i) text += "{{#a}}";
    for (int i = 0; i < 100000; ++i) text += "{{/a}}";
    Tokenizer::Limits limits;
    limits.maxSectionDepth = 100000;
    EXPECT_NO_THROW(quorlane::compile(text, limits));
}

}  // namespace
