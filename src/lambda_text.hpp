// Rendering a lambda's text as a template inside the render under way: the one path that a
// variable lambda's result, a section lambda's result and `LambdaCall::render` all take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quorlane/node.hpp"
#include "quorlane/renderer.hpp"
#include "quorlane/tokenizer.hpp"
#include "render_support.hpp"
#include "renderer_primitives.hpp"

namespace quorlane::detail {

/// Text to compile inside a render, and how: the delimiters in force (a section's; a
/// variable's text starts from the default ones) and whether its sections inherit an
/// escaping section's flag.
struct LambdaText {
    std::string_view text;
    bool sectionDelimiters = false;
    std::string_view start;
    std::string_view stop;
    bool escapeSections = false;
    /// The `Node::Inheritance` and `Node::DynamicNames` flags of the tree being rendered.
    std::uint32_t treeSwitches = 0;
};

/// Charges `lambda.text` to the lambda template budget, compiles it and has `renderRoot`
/// render the compiled root under a frame without indentation. With `into`, the output
/// goes to that string instead of the render's output. With `passLineState`, the output's
/// line state after the text is the enclosing frame's from then on. Every push is undone
/// on every way out.
template <class RenderRoot>
void renderLambdaText(Renderer& r, const LambdaText& lambda, std::string* into, bool passLineState,
                      const RenderRoot& renderRoot) {
    Tokenizer tokenizer;
    tokenizer.setInheritance((lambda.treeSwitches & Node::Inheritance) != 0);
    tokenizer.setDynamicNames((lambda.treeSwitches & Node::DynamicNames) != 0);
    if (lambda.sectionDelimiters) {
        tokenizer.setStartSequence(lambda.start);
        tokenizer.setStopSequence(lambda.stop);
    }
    Node root;
    RendererAccess::compileLambdaText(r, tokenizer, lambda.text, &root, lambda.escapeSections);
    RendererAccess::pushPlainFrame(r);
    RenderScopeExit pop([&r, passLineState] { RendererAccess::popFrame(r, passLineState); });
    std::string*& output = RendererAccess::output(r);
    std::uint64_t& limit = RendererAccess::outputLimit(r);
    std::string* previous = output;
    const std::uint64_t previousLimit = limit;
    if (into != nullptr) {
        output = into;
        limit = RendererAccess::configuredOutputLimit(r);
    }
    RenderScopeExit restore([&output, previous, &limit, previousLimit] {
        output = previous;
        limit = previousLimit;
    });
    renderRoot(static_cast<const Node*>(&root));
}

}  // namespace quorlane::detail
