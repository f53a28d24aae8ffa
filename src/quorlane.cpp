// The entry points for templates held in memory.
#include <memory>

#include "compiled_partial_source.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/exceptions.hpp"
#include "render_engine.hpp"
#include "render_with_options.hpp"

namespace quorlane {

CompiledTemplate Quorlane::compile(std::string_view text) {
    return compile(text, Tokenizer::Limits());
}

CompiledTemplate Quorlane::compile(std::string_view text, const Tokenizer::Limits& limits) {
    auto state = std::make_shared<CompiledTemplate::State>();
    tokenizer.tokenize(text, &state->root, limits, false);
    return CompiledTemplate(std::shared_ptr<const CompiledTemplate::State>(std::move(state)));
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data) const {
    return render(tmpl, data, std::map<std::string, CompiledTemplate>(), RenderLimits());
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data,
                             const RenderLimits& limits) const {
    return render(tmpl, data, std::map<std::string, CompiledTemplate>(), limits);
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data,
                             const std::map<std::string, CompiledTemplate>& partials) const {
    return render(tmpl, data, partials, RenderLimits());
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data,
                             const std::map<std::string, CompiledTemplate>& partials,
                             const RenderLimits& limits) const {
    std::shared_ptr<const CompiledTemplate::State> state = tmpl.state;
    if (!state) throw Exception("Empty compiled template");

    std::string result;
    Renderer local;
    local.setLambdaStringMode(renderer.getLambdaStringMode());
    local.init(&state->root, &data, nullptr, &result, limits);
    detail::CompiledPartialSource source(&partials);
    detail::RenderEngine<detail::CompiledPartialSource> engine(&local, &source);
    engine.renderRoot(detail::OwnedNodeView(&state->root));
    return result;
}

std::string Quorlane::render(const CompiledTemplate& tmpl, const Data& data,
                             const std::map<std::string, CompiledTemplate>& partials,
                             const RenderOptions& options) const {
    std::string result;
    renderTo(result, tmpl, data, partials, options);
    return result;
}

void Quorlane::renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data,
                        const std::map<std::string, CompiledTemplate>& partials,
                        const RenderOptions& options) const {
    std::shared_ptr<const CompiledTemplate::State> state = tmpl.state;
    if (!state) throw Exception("Empty compiled template");
    detail::renderWithOptions(output, data, options, [&](Renderer& renderer) {
        detail::CompiledPartialSource source(&partials);
        detail::RenderEngine<detail::CompiledPartialSource> engine(&renderer, &source);
        engine.renderRoot(detail::OwnedNodeView(&state->root));
    });
}

CompiledTemplate compile(std::string_view text) { return Quorlane().compile(text); }

CompiledTemplate compile(std::string_view text, const Tokenizer::Limits& limits) {
    return Quorlane().compile(text, limits);
}

std::string render(const CompiledTemplate& tmpl, const Data& data) {
    return Quorlane().render(tmpl, data, std::map<std::string, CompiledTemplate>(), RenderLimits());
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const RenderLimits& limits) {
    return Quorlane().render(tmpl, data, std::map<std::string, CompiledTemplate>(), limits);
}

std::string render(const CompiledTemplate& tmpl, const Data& data,
                   const std::map<std::string, CompiledTemplate>& partials) {
    return Quorlane().render(tmpl, data, partials, RenderLimits());
}

std::string render(const CompiledTemplate& tmpl, const Data& data,
                   const std::map<std::string, CompiledTemplate>& partials,
                   const RenderLimits& limits) {
    return Quorlane().render(tmpl, data, partials, limits);
}

std::string render(const CompiledTemplate& tmpl, const Data& data, const RenderLimits& limits,
                   LambdaStringMode mode) {
    Quorlane q;
    q.renderer.setLambdaStringMode(mode);
    return q.render(tmpl, data, std::map<std::string, CompiledTemplate>(), limits);
}

std::string render(const CompiledTemplate& tmpl, const Data& data,
                   const std::map<std::string, CompiledTemplate>& partials,
                   const RenderLimits& limits, LambdaStringMode mode) {
    Quorlane q;
    q.renderer.setLambdaStringMode(mode);
    return q.render(tmpl, data, partials, limits);
}

std::string render(const CompiledTemplate& tmpl, const Data& data,
                   const std::map<std::string, CompiledTemplate>& partials, const RenderOptions& options) {
    return Quorlane().render(tmpl, data, partials, options);
}

void renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data,
              const std::map<std::string, CompiledTemplate>& partials, const RenderOptions& options) {
    Quorlane().renderTo(std::move(output), tmpl, data, partials, options);
}

}  // namespace quorlane
