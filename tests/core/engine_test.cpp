// The engine's rules on trees that the tokenizer never makes: hand-built trees, rendered
// through a Renderer like any tree.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <functional>
#include <memory>
#include <string>

#include "hash.hpp"
#include "owned_partial_source.hpp"
#include "quorlane/quorlane.hpp"
#include "render_engine.hpp"

namespace {

using quorlane::Data;
using quorlane::Node;
using T = Node::Type;

// Builds a bare node; nullopt data is distinct from an empty string, and the cases below use
// nullopt as "no name".
std::unique_ptr<Node> node(T type, std::optional<std::string> data = std::nullopt, std::uint32_t flags = 0) {
    auto n = std::make_unique<Node>();
    n->type = type;
    n->data = std::move(data);
    n->flags = flags;
    return n;
}

// Returns a reference to the new child so grandchildren can be added; the reference stays valid
// while the vector grows, because the node lives behind its unique_ptr.
Node& add(Node& parent, std::unique_ptr<Node> child) {
    parent.children.push_back(std::move(child));
    return *parent.children.back();
}

std::unique_ptr<Node> root() { return node(T::Root); }

struct Outcome {
    std::string output;
    std::string error;
};

// withData false passes a null data pointer to reach the "Empty data" refusal; a caller's buffer
// can be prefilled, and the output is read back even after a thrown error.
Outcome renderTree(const Node* tree, const Data& data, const quorlane::RenderLimits& limits = {},
                   const std::map<std::string, std::unique_ptr<Node>>* partials = nullptr,
                   std::string* output = nullptr, bool withData = true) {
    Outcome outcome;
    quorlane::Renderer renderer;
    std::string local;
    renderer.init(tree, withData ? &data : nullptr, partials, output ? output : &local, limits);
    try {
        renderer.render();
    } catch (const quorlane::Exception& e) {
        outcome.error = e.what();
    }
    outcome.output = output ? *output : local;
    return outcome;
}

// Fixed data with "v", "l" and "f", for tests that need only the error message.
std::string errorOf(const Node* tree, const quorlane::RenderLimits& limits = {}) {
    Data data = Data::fromJSON(R"({"v":"x","l":[1,2],"f":true})");
    return renderTree(tree, data, limits).error;
}

TEST(Engine, RefusalsBeforeTheRenderStarts) {
    auto tree = root();
    Data data;
    EXPECT_EQ(renderTree(nullptr, data).error, "Empty tree");
    EXPECT_EQ(renderTree(tree.get(), data, {}, nullptr, nullptr, false).error, "Empty data");

    quorlane::Renderer renderer;
    // A null output pointer is accepted by init and refused only once render starts.
    renderer.init(tree.get(), &data, nullptr, nullptr, {});
    try {
        renderer.render();
        FAIL();
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Missing output buffer");
    }

    // Bytes already in the buffer count toward maxOutputBytes: a prefilled "abc" with limit 3
    // passes, while "abcd" is refused.
    quorlane::RenderLimits limits;
    limits.maxOutputBytes = 3;
    std::string full = "abc";
    EXPECT_EQ(renderTree(tree.get(), data, limits, nullptr, &full).error, "") << "equal to the limit passes";
    std::string over = "abcd";
    Outcome o = renderTree(tree.get(), data, limits, nullptr, &over);
    EXPECT_EQ(o.error, "Render output byte limit exceeded");
    EXPECT_EQ(o.output, "abcd") << "a refused render leaves the output alone";
}

TEST(Engine, MalformedTrees) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Node>()> build;
        const char* message;
    };
    // Each tree is built fresh by its std::function, so no case sees another case's nodes.
    const Case cases[] = {
        {"null child",
         [] {
             auto r = root();
             r->children.push_back(nullptr);
             return r;
         },
         "Empty tree node"},
        {"unknown kind 0x003",
         [] {
             auto r = root();
             add(*r, node(static_cast<T>(0x003), "x"));
             return r;
         },
         "Unknown tree node type"},
        {"unknown kind 0x8000",
         [] {
             auto r = root();
             add(*r, node(static_cast<T>(0x8000)));
             return r;
         },
         "Unknown tree node type"},
        {"None needs a name",
         [] {
             auto r = root();
             add(*r, node(T::None));
             return r;
         },
         "Whoops, empty tag"},
        {"variable without a name",
         [] {
             auto r = root();
             add(*r, node(T::Variable));
             return r;
         },
         "Whoops, empty tag"},
        {"container without a root",
         [] {
             auto r = root();
             add(*r, node(T::Container));
             return r;
         },
         "Empty container node"},
        {"indentation node last",
         [] {
             auto r = root();
             add(*r, node(T::Text, "  ", 0x6));
             return r;
         },
         "Invalid standalone partial indentation metadata"},
        {"indentation before a variable",
         [] {
             auto r = root();
             add(*r, node(T::Text, "  ", 0x6));
             add(*r, node(T::Variable, "v", 0x1));
             return r;
         },
         "Invalid standalone partial indentation metadata"},
        {"indentation with a non-breaking space",
         [] {
             auto r = root();
             add(*r, node(T::Text, "\xC2\xA0", 0x6));
             add(*r, node(T::Partial, "p"));
             return r;
         },
         "Invalid standalone partial indentation metadata"},
        {"indentation flag with other flags",
         [] {
             auto r = root();
             add(*r, node(T::Text, " ", 0x4));
             add(*r, node(T::Partial, "p"));
             return r;
         },
         "Invalid standalone partial indentation metadata"},
        {"indentation node that is no text",
         [] {
             auto r = root();
             add(*r, node(T::Comment, " ", 0x6));
             add(*r, node(T::Partial, "p"));
             return r;
         },
         "Invalid standalone partial indentation metadata"},
        {"indentation without text",
         [] {
             auto r = root();
             add(*r, node(T::Text, std::nullopt, 0x6));
             add(*r, node(T::Partial, "p"));
             return r;
         },
         "Invalid standalone partial indentation metadata"},
        {"indentation node as the root",
         [] { return node(T::Text, " ", 0x6); },
         "Invalid standalone partial indentation metadata"},
        {"lambda section without delimiters",
         [] {
             // The section has a start sequence but no stop sequence, and "lambda" is a lambda in
             // the data, so the render takes the lambda path and finds the delimiters incomplete.
             auto r = root();
             Node& s = add(*r, node(T::Section, "lambda"));
             s.startSequence = "{{";
             add(s, node(T::SectionEnd, "lambda"));
             return r;
         },
         "Missing section delimiters"},
    };
    // One renderer for every case: after each failure it must render a good tree cleanly.
    quorlane::Renderer renderer;
    auto good = root();
    add(*good, node(T::Variable, "v", 0x1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = c.build();
        // Fresh data for each case, holding "v" for the good tree and a lambda for the section
        // case.
        Data data = Data::object();
        data.set("v", Data::string("x"));
        data.set("lambda", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult(""); }));
        std::string out;
        renderer.init(tree.get(), &data, nullptr, &out, {});
        try {
            renderer.render();
            ADD_FAILURE() << "expected a failure";
        } catch (const quorlane::Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // out is cleared so that only the good tree's output is compared; getting "x" shows that
        // the failed render left nothing behind in the renderer.
        out.clear();
        renderer.init(good.get(), &data, nullptr, &out, {});
        renderer.render();
        EXPECT_EQ(out, "x");
    }
}

// Each of the four kinds counts one tag and one node visit but writes nothing, and the variable
// inside the opaque group is skipped.
TEST(Engine, KindsThatOnlyCountATag) {
    auto tree = root();
    for (T type : {T::Comment, T::SectionEnd, T::NamedMarker, T::OpaqueGroup}) add(*tree, node(type, "n"));
    add(*tree->children.back(), node(T::Variable, "v", 0x1));  // inside the opaque group: not visited
    quorlane::RenderLimits limits;
    limits.maxTemplateTags = 4;
    // Visits are the root plus four children, 5 in all, which passes; limit 4 fails, and the tag
    // limit likewise needs 4.
    limits.maxNodeVisits = 5;
    EXPECT_EQ(errorOf(tree.get(), limits), "");
    limits.maxTemplateTags = 3;
    EXPECT_EQ(errorOf(tree.get(), limits), "Render template tag limit exceeded");
    limits.maxTemplateTags = 4;
    limits.maxNodeVisits = 4;
    EXPECT_EQ(errorOf(tree.get(), limits), "Render node visit limit exceeded");
}

TEST(Engine, ContainersRenderTheirRootOneLevelDeeper) {
    auto inner = root();
    add(*inner, node(T::Variable, "v", 0x1));
    auto tree = root();
    add(*tree, node(T::Container)).containedRoot = inner.get();
    Data data = Data::fromJSON(R"({"v":"<v>"})");
    EXPECT_EQ(renderTree(tree.get(), data).output, "&lt;v&gt;");
    quorlane::RenderLimits limits;
    // The variable reaches depth 3, and a limit of 3 is refused, so a depth equal to the limit
    // fails.
    limits.maxNestingDepth = 3;  // root 0, container 1, contained root 2, variable 3
    EXPECT_EQ(renderTree(tree.get(), data, limits).error, "Render nesting limit exceeded");
}

TEST(Engine, StandaloneWhitespaceIsConsumed) {
    auto tree = root();
    add(*tree, node(T::Text, " a ", 0x2));
    add(*tree, node(T::Text, " b "));
    // The text carrying 0x2 is dropped whole, while the unflagged text is written as is; a default
    // Data is still a non-null pointer, so the render runs.
    EXPECT_EQ(renderTree(tree.get(), Data()).output, " b ");
}

TEST(Engine, RebuildingSectionText) {
    // A lambda section without kept text: its body is rebuilt from the nodes.
    auto build = [](std::function<void(Node&)> fill) {
        auto tree = root();
        Node& s = add(*tree, node(T::Section, "lambda"));
        s.startSequence = "<";
        s.stopSequence = ">";
        fill(s);
        add(s, node(T::SectionEnd, "lambda"));
        return tree;
    };
    std::string seen;
    Data data = Data::object();
    // The lambda records the text it was given and returns an empty literal, so only the rebuilt
    // text is checked.
    data.set("lambda", Data::lambda([&](const quorlane::LambdaCall& call) {
        seen = std::string(call.text());
        return quorlane::LambdaResult("", quorlane::LambdaResult::Kind::Literal);
    }));
    auto good = build([](Node& s) {
        add(s, node(T::Text, "t"));
        add(s, node(T::Variable, "e", 0x1));
        add(s, node(T::Variable, "u"));
        Node& inner = add(s, node(T::InvertedSection, "i"));
        add(inner, node(T::Comment, "c"));
        add(inner, node(T::SectionEnd, "i"));
        add(s, node(T::Text, " ", 0x6));
        add(s, node(T::Partial, "p"));
        add(s, node(T::NamedMarker, "m"));
        add(*s.children.back(), node(T::Variable, "skipped"));
    });
    EXPECT_EQ(renderTree(good.get(), data).error, "");
    // In order: text t, escaped variable <e>, unescaped <&u>, the inverted section with its
    // comment, the indentation space and partial " <>p>"; the named marker and its child add
    // nothing.
    EXPECT_EQ(seen, "t<e><&u><^i><!c></i> <>p>");

    struct Case {
        const char* what;
        std::function<void(Node&)> fill;
        const char* message;
    };
    // While rebuilding, a null child and a nameless variable report their own messages, unlike the
    // render-time "Empty tree node" and "Whoops, empty tag".
    const Case cases[] = {
        {"null child", [](Node& s) { s.children.push_back(nullptr); }, "Invalid null child node"},
        {"nested null child",
         [](Node& s) {
             Node& inner = add(s, node(T::Section, "x"));
             inner.children.push_back(nullptr);
         },
         "Invalid null child node"},
        {"variable without a name", [](Node& s) { add(s, node(T::Variable)); }, "Invalid node without data"},
        {"unknown kind", [](Node& s) { add(s, node(static_cast<T>(0x8000), "x")); }, "Unknown tree node type"},
        {"bad indentation", [](Node& s) { add(s, node(T::Text, "x", 0x6)); },
         "Invalid standalone partial indentation metadata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = build(c.fill);
        EXPECT_EQ(renderTree(tree.get(), data).error, c.message);
    }

    // Rebuilding charges a node visit per node and respects the nesting limit.
    quorlane::RenderLimits limits;
    limits.maxNestingDepth = 2;  // the section is at 1; its body would be at 2
    EXPECT_EQ(renderTree(good.get(), data, limits).error, "Render nesting limit exceeded");
}

TEST(Engine, PartialsComeFromTheMapBeforeTheResolver) {
    std::map<std::string, std::unique_ptr<Node>> partials;
    partials["p"] = root();
    add(*partials["p"], node(T::Text, "from map"));
    auto resolved = std::make_shared<Node>();
    resolved->type = T::Root;
    add(*resolved, node(T::Text, "from resolver"));
    auto tree = root();
    add(*tree, node(T::Partial, "p"));
    add(*tree, node(T::Partial, "q"));

    int calls = 0;
    quorlane::Renderer renderer;
    std::string out;
    Data data;
    renderer.init(tree.get(), &data, &partials, &out, {});
    renderer.setPartialResolver([&](const std::string& name) -> std::shared_ptr<const Node> {
        ++calls;
        return name == "q" ? resolved : nullptr;
    });
    renderer.render();
    EXPECT_EQ(out, "from mapfrom resolver");
    // The map holds "p", so the resolver is called only for "q", exactly once.
    EXPECT_EQ(calls, 1);
}

TEST(Engine, EmptyContextStackIsRefused) {
    // Only reachable by driving the engine without starting a render.
    quorlane::Renderer renderer;
    std::string out;
    Data data;
    auto tree = root();
    renderer.init(tree.get(), &data, nullptr, &out, {});
    // The engine is built directly around a source with null pointers, so no data context was ever
    // pushed before renderOwnedNode.
    quorlane::detail::OwnedPartialSource source(nullptr, nullptr);
    quorlane::detail::RenderEngine<quorlane::detail::OwnedPartialSource> engine(&renderer, &source);
    try {
        engine.renderOwnedNode(tree.get(), 0);
        FAIL();
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Whoops, empty data");
    }
}

// The line ends an indented partial finds eight bytes at a time: every length around a
// word, a line end at every position, line ends before the start and bytes that differ
// from a line end by one bit or by a borrow ('\v', '\x8a', '\t').
TEST(Engine, LineEndsAreFoundAsByASearch) {
    const std::string fillers[] = {"a", "\v", "\x8a", "\t", "\x0b\x09"};
    for (const std::string& filler : fillers) {
        // Sizes 0 to 40 span several eight-byte words and every tail length after them.
        for (std::size_t size = 0; size <= 40; ++size) {
            std::string text;
            while (text.size() < size) text += filler;
            text.resize(size);
            for (std::size_t at = 0; at <= size; ++at) {
                std::string withEnd = text;
                // When at equals size, no line end is placed, covering texts that have none.
                if (at < size) withEnd[at] = '\n';
                for (std::size_t from = 0; from < size; ++from) {
                    // The expected answer is std::string_view::find, including npos when no line
                    // end follows from.
                    ASSERT_EQ(quorlane::detail::findNewline(withEnd, from), std::string_view(withEnd).find('\n', from))
                        << "size " << size << ", line end at " << at << ", from " << from;
                }
            }
        }
    }
    // Adjacent line ends, and runs longer than eight bytes between them, are checked from every
    // start position.
    const std::string lines = "ab\ncd\n\nefghijklmnop\nqrstuvwxyz0123\n";
    for (std::size_t from = 0; from < lines.size(); ++from)
        EXPECT_EQ(quorlane::detail::findNewline(lines, from), lines.find('\n', from)) << "from " << from;
}

TEST(HashHook, IsXxh3WithSeed) {
    // The hook must match XXH3_64bits_withSeed on empty input and, in the loop, with seeds 0, 1
    // and all bits set.
    EXPECT_EQ(quorlane_cista_xxh3_64bits_with_seed("", 0, 0), XXH3_64bits_withSeed("", 0, 0));
    const std::string text = "template archive";
    for (std::uint64_t seed : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull})
        EXPECT_EQ(quorlane_cista_xxh3_64bits_with_seed(text.data(), text.size(), seed),
                  XXH3_64bits_withSeed(text.data(), text.size(), seed));
}

}  // namespace
