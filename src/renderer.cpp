/*
 * Defines the out-of-line parts of Renderer. init records the tree, data, partial map, output
 * string and limits, and render then runs a RenderEngine over the root, with partials drawn from
 * that map or from the resolver given to setPartialResolver. Section lambdas get a LambdaCall that
 * carries this renderer and the active engine, so LambdaCall::render can feed text back through
 * the same engine, one depth below the current one. The throw helpers declared for the inline
 * primitives are defined here too.
 */
#include "quorlane/renderer.hpp"

#include "lambda_text.hpp"
#include "owned_partial_source.hpp"
#include "render_engine.hpp"
#include "renderer_primitives.hpp"

namespace quorlane {

namespace detail {

void throwRenderLimit(const char* message) { throw Exception(message); }
void throwRenderError(const char* message) { throw Exception(message); }

}  // namespace detail

Renderer::ActiveRenderEngine::~ActiveRenderEngine() = default;

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::init(const Node* root, const Data* data,
                    const std::map<std::string, std::unique_ptr<Node>>* partials,
                    std::string* output, const RenderLimits& limits) {
    root_ = root;
    rootData_ = data;
    partials_ = partials;
    output_ = output;
    limits_ = limits;
    // No base is added, unlike applyOptions: bytes already in the output string count against
    // maxOutputBytes.
    outputLimit_ = limits.maxOutputBytes;
    nestingLimit_ = limits.maxNestingDepth;
}

void Renderer::setPartialResolver(PartialResolver resolver) { resolver_ = std::move(resolver); }

void Renderer::render() {
    detail::OwnedPartialSource source(partials_, &resolver_);
    detail::RenderEngine<detail::OwnedPartialSource> engine(this, &source);
    engine.renderRoot(detail::OwnedNodeView(root_));
}

LambdaResult Renderer::_invokeSectionLambda(Lambda* lambda, std::string_view text,
                                            std::string_view start, std::string_view stop,
                                            bool escaped, ActiveRenderEngine* engine) {
    return lambda->call(LambdaCall(true, text, start, stop, escaped, this, engine));
}

std::string LambdaCall::render(std::string_view templateText) const {
    // Only _invokeSectionLambda builds calls with section set and both pointers given; any other
    // call is refused.
    if (!section_ || renderer_ == nullptr || engine_ == nullptr)
        throw Exception("Only a section lambda can render template text");
    Renderer& r = *renderer_;
    // A LambdaCall kept and used after its lambda has returned fails here.
    if (!r.rendering_) throw Exception("A lambda can render template text only while it is called");

    std::string text;
    // Rendered into a string of its own: the line state of the output stays as it was.
    detail::renderLambdaText(r, detail::LambdaText{templateText, true, start_, stop_, escaped_, engine_->treeSwitches()}, &text, false,
                             [&r, this](const Node* root) { engine_->renderOwnedNode(root, r.currentDepth_ + 1); });
    return text;
}

}  // namespace quorlane
