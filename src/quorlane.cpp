// The entry points for templates held in memory.
#include <memory>

#include "compiled_partial_source.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/exceptions.hpp"
#include "render_engine.hpp"
#include "render_with_options.hpp"

namespace quorlane {

// Uses default tokenizer limits, exactly as if `Tokenizer::Limits()` were passed.
CompiledTemplate Quorlane::compile(std::string_view text) {
    return compile(text, Tokenizer::Limits());
}

CompiledTemplate Quorlane::compile(std::string_view text, const Tokenizer::Limits& limits) {
    // The tree is built inside a shared State and then handed out as const, so every copy of the
    // returned template reads one tree.
    auto state = std::make_shared<CompiledTemplate::State>();
    tokenizer.tokenize(text, &state->root, limits, false);
    return CompiledTemplate(std::shared_ptr<const CompiledTemplate::State>(std::move(state)));
}

namespace {

using Partials = std::map<std::string, CompiledTemplate>;

// One empty map serves every overload called without partials; as a function-local static it is
// built once, on first use, and lives until exit.
const Partials& noPartials() {
    static const Partials none;
    return none;
}

// Every render of a compiled template goes through one of these two; the entry points
// build nothing else (no `Quorlane`, no renderer of their own).
std::string renderCompiled(const CompiledTemplate& tmpl, const Data& data, const Partials& partials,
                           const RenderLimits& limits, LambdaStringMode mode) {
    // Read in place, like the data (no reference taken: that is two atomic operations).
    const CompiledTemplate::State* state = tmpl.state.get();
    // A template that holds no state is refused with an exception instead of being dereferenced.
    if (state == nullptr) throw Exception("Empty compiled template");

    std::string result;
    // The renderer comes from the lease instead of being built here. Its lambda mode is set, then
    // init points it at this root, the data and `result`; the render's output lands in `result`.
    detail::RendererLease lease;
    Renderer& renderer = *lease;
    renderer.setLambdaStringMode(mode);
    renderer.init(&state->root, &data, nullptr, &result, limits);
    // Partials are found through this source over the caller's map. The source and the engine live
    // on this frame, and they hold pointers to the map and the renderer only for this call.
    detail::CompiledPartialSource source(&partials);
    detail::RenderEngine<detail::CompiledPartialSource> engine(&renderer, &source);
    engine.renderRoot(detail::OwnedNodeView(&state->root));
    return result;
}

void renderCompiledTo(const RenderOutput& output, const CompiledTemplate& tmpl, const Data& data,
                      const Partials& partials, const RenderOptions& options) {
    // Read in place, like the data (no reference taken: that is two atomic operations).
    const CompiledTemplate::State* state = tmpl.state.get();
    if (state == nullptr) throw Exception("Empty compiled template");
    // The callable receives the renderer that renderWithOptions supplies for `output`, `data` and
    // `options`, and it builds the same source and engine as renderCompiled. Its by-reference
    // captures hold only while the call lasts.
    detail::renderWithOptions(output, data, options, [&](Renderer& renderer) {
        detail::CompiledPartialSource source(&partials);
        detail::RenderEngine<detail::CompiledPartialSource> engine(&renderer, &source);
        engine.renderRoot(detail::OwnedNodeView(&state->root));
    });
}

}  // namespace

// Member overloads pass on this instance's lambda string mode. The free functions below use
// `LambdaStringMode::Template` unless a mode is given.
std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data) const {
    return renderCompiled(tmpl, data, noPartials(), RenderLimits(), renderer.getLambdaStringMode());
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data,
                             const RenderLimits& limits) const {
    return renderCompiled(tmpl, data, noPartials(), limits, renderer.getLambdaStringMode());
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data, const Partials& partials) const {
    return renderCompiled(tmpl, data, partials, RenderLimits(), renderer.getLambdaStringMode());
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data, const Partials& partials,
                             const RenderLimits& limits) const {
    return renderCompiled(tmpl, data, partials, limits, renderer.getLambdaStringMode());
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data, const Partials& partials,
                             const RenderOptions& options) const {
    // `result` is handed on as the RenderOutput, so the options path fills the very string
    // returned to the caller.
    std::string result;
    renderCompiledTo(result, tmpl, data, partials, options);
    return result;
}

void Quorlane::renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data,
                        const Partials& partials, const RenderOptions& options) const {
    renderCompiledTo(output, tmpl, data, partials, options);
}

// The free compile functions build a fresh Quorlane for each call, with its default settings.
CompiledTemplate compile(std::string_view text) { return Quorlane().compile(text); }

CompiledTemplate compile(std::string_view text, const Tokenizer::Limits& limits) {
    return Quorlane().compile(text, limits);
}

// No `Quorlane` is built here: these go straight to renderCompiled with no partials and default
// limits.
std::string render(const CompiledTemplate& tmpl, const Data& data) {
    return renderCompiled(tmpl, data, noPartials(), RenderLimits(), LambdaStringMode::Template);
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const RenderLimits& limits) {
    return renderCompiled(tmpl, data, noPartials(), limits, LambdaStringMode::Template);
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const Partials& partials) {
    return renderCompiled(tmpl, data, partials, RenderLimits(), LambdaStringMode::Template);
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const Partials& partials,
                   const RenderLimits& limits) {
    return renderCompiled(tmpl, data, partials, limits, LambdaStringMode::Template);
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const RenderLimits& limits,
                   LambdaStringMode mode) {
    return renderCompiled(tmpl, data, noPartials(), limits, mode);
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const Partials& partials,
                   const RenderLimits& limits, LambdaStringMode mode) {
    return renderCompiled(tmpl, data, partials, limits, mode);
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const Partials& partials,
                   const RenderOptions& options) {
    std::string result;
    renderCompiledTo(result, tmpl, data, partials, options);
    return result;
}

void renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data, const Partials& partials,
              const RenderOptions& options) {
    renderCompiledTo(output, tmpl, data, partials, options);
}

// Without options, this renders with `detail::defaultRenderOptions()`.
void renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data, const Partials& partials) {
    renderCompiledTo(output, tmpl, data, partials, detail::defaultRenderOptions());
}

}  // namespace quorlane
