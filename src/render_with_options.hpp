// One render given RenderOptions and a RenderOutput, for compiled and archived templates
// alike: set-up, the output target, and what happens to it when the render fails.
#pragma once

#include <ostream>
#include <string>

#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/render_options.hpp"
#include "quorlane/renderer.hpp"
#include "render_settings.hpp"
#include "render_support.hpp"
#include "renderer_primitives.hpp"

namespace quorlane::detail {

void deliverHeldOutput(RenderSettings& settings);

/// The stacks of the last render on this thread, lent to the next one: a render into a
/// reused string then allocates nothing. A render inside a render (from a lambda) finds
/// them lent out and allocates its own.
RendererAccess::Scratch* borrowRenderScratch() noexcept;
void returnRenderScratch(RendererAccess::Scratch* scratch) noexcept;

/// Renders `data` to `target` under `options`: `body(renderer)` runs the engine.
template <class Body>
void renderWithOptions(const RenderOutput& target, const Data& data, const RenderOptions& options,
                       const Body& body) {
    RenderSettings settings(options);
    RenderSink streamSink;
    if (std::ostream* stream = target.stream()) {
        streamSink = [stream](const char* bytes, std::size_t size) {
            stream->write(bytes, static_cast<std::streamsize>(size));
            if (!*stream) throw Exception("Cannot write render output to the stream");
        };
        settings.sink = &streamSink;
    } else if (target.string() == nullptr) {
        settings.sink = &target.sink();
    }
    std::string* text = target.string();
    const std::size_t base = text != nullptr ? text->size() : 0;

    Renderer renderer;
    renderer.init(nullptr, &data, nullptr, text, options.limits);
    RendererAccess::applyOptions(renderer, settings, text, base);
    RendererAccess::Scratch* scratch = borrowRenderScratch();
    if (scratch != nullptr) RendererAccess::swapScratch(renderer, *scratch);
    RenderScopeExit giveBack([&renderer, scratch] {
        if (scratch == nullptr) return;
        RendererAccess::swapScratch(renderer, *scratch);
        returnRenderScratch(scratch);
    });
    try {
        body(renderer);
    } catch (...) {
        if (text != nullptr) text->resize(base);
        throw;
    }
    if (settings.sink != nullptr) deliverHeldOutput(settings);
}

}  // namespace quorlane::detail
