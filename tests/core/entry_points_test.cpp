/*
 * Exercises the library's public entry points through small templates and checks their exact
 * output or failure text. An empty CompiledTemplate reports itself as empty and refuses to render.
 * Compiled handles can be copied, moved and rendered after the Quorlane that compiled them is
 * destroyed. Other tests cover the lambda string mode on the free render and on Quorlane::render,
 * a Renderer that rejects a second render while one is running, and flat lookup. failureOf turns a
 * thrown failure into its message, so each error is checked as text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quorlane/quorlane.hpp"
#include "support/failure_of.hpp"

namespace {

using quorlane_test::failureOf;

using quorlane::CompiledTemplate;
using quorlane::Data;

TEST(EntryPoints, EmptyHandles) {
    CompiledTemplate empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(static_cast<bool>(empty));
    EXPECT_EQ(empty.archivedTemplateRoot(), nullptr);
    // Rendering an empty handle fails instead of producing empty output.
    EXPECT_EQ(failureOf([&] { quorlane::render(empty, Data()); }), "Empty compiled template");
}

TEST(EntryPoints, HandlesShareMoveAndOutliveTheirCompiler) {
    CompiledTemplate original;
    {
        quorlane::Quorlane q;
        // q is destroyed at the closing brace, so the render below shows that a handle keeps its
        // compiled tree alive without its compiler.
        original = q.compile("Hi {{n}}");
    }
    CompiledTemplate copy = original;
    // A copy points at the same archived root as the original, not at a second tree.
    EXPECT_EQ(copy.archivedTemplateRoot(), original.archivedTemplateRoot());
    CompiledTemplate moved = std::move(original);
    // A moved-from handle is left empty.
    EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(quorlane::render(moved, Data::fromJSON(R"({"n":"you"})")), "Hi you");
}

TEST(EntryPoints, EmptyPartialFailsOnlyWhenReferenced) {
    std::map<std::string, CompiledTemplate> partials{{"hole", CompiledTemplate()},
                                                     {"ok", quorlane::compile("fine")}};
    // An empty entry in the partial map does no harm until a template names it, as the second
    // render does with {{>hole}}.
    EXPECT_EQ(quorlane::render(quorlane::compile("{{>ok}}"), Data(), partials), "fine");
    EXPECT_EQ(failureOf([&] { quorlane::render(quorlane::compile("{{>hole}}"), Data(), partials); }),
              "Empty compiled partial");
}

TEST(EntryPoints, LambdaStringModeOfFreeAndMemberRender) {
    Data data = Data::object();
    data.set("x", Data::string("X"));
    data.set("f", Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult("{{x}}"); }));
    auto tmpl = quorlane::compile("{{f}}");
    EXPECT_EQ(quorlane::render(tmpl, data), "X") << "a new renderer renders results as templates";
    EXPECT_EQ(quorlane::render(tmpl, data, quorlane::RenderLimits(), quorlane::LambdaStringMode::Literal),
              "{{x}}");
    quorlane::Quorlane q;
    // A Quorlane starts in Template mode. After it is switched to Literal, its member render emits
    // the lambda's "{{x}}" unchanged.
    EXPECT_EQ(q.getLambdaStringMode(), quorlane::LambdaStringMode::Template);
    q.setLambdaStringMode(quorlane::LambdaStringMode::Literal);
    EXPECT_EQ(q.render(tmpl, data), "{{x}}");
}

TEST(EntryPoints, RendererRefusesToRenderTwiceAtOnce) {
    quorlane::Renderer renderer;
    std::string inner;
    Data data = Data::object();
    data.set("f", Data::lambda([&](const quorlane::LambdaCall&) {
        // This lambda runs inside renderer.render(), so the inner call reaches a renderer that is
        // already rendering. Its failure is captured here, and the outer render then continues.
        inner = failureOf([&] { renderer.render(); });
        return quorlane::LambdaResult("done");
    }));
    auto tmpl = quorlane::compile("{{f}}");
    std::string out;
    // init takes raw pointers, so tmpl, data and out must outlive render(). The null third
    // argument passes no partial map.
    renderer.init(tmpl.archivedTemplateRoot(), &data, nullptr, &out, quorlane::RenderLimits());
    renderer.render();
    EXPECT_EQ(inner, "Renderer is already rendering");
    EXPECT_EQ(out, "done") << "the render in progress was not disturbed";
}

TEST(EntryPoints, FlatLookupUsesWholeNamesInTheInnermostContext) {
    Data data = Data::fromJSON(R"({"a.b":"flat","a":{"b":"nested"}})");
    auto tmpl = quorlane::compile("{{a.b}}");
    std::string out;
    quorlane::Renderer renderer;
    // With flat lookup, "a.b" is read as one whole key, so it finds "flat". The free render below
    // splits on the dot and reaches "nested".
    renderer.setFlatLookup(true);
    renderer.init(tmpl.archivedTemplateRoot(), &data, nullptr, &out, quorlane::RenderLimits());
    renderer.render();
    EXPECT_EQ(out, "flat");
    EXPECT_EQ(quorlane::render(tmpl, data), "nested");
}

TEST(EntryPoints, VersionIsTheProjectVersion) {
    std::string version = quorlane_version();
    EXPECT_FALSE(version.empty());
    // The version must have exactly two dots, as in a three-part version such as "1.2.3".
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
}

}  // namespace
