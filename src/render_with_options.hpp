// One render given RenderOptions and a RenderOutput, for compiled and archived templates
// alike: set-up, the output target, and what happens to it when the render fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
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

/// The options of the entry points that take none: one record for every such render.
const RenderOptions& defaultRenderOptions() noexcept;

/// The renderer each thread keeps between its renders: a render sets up no renderer of its
/// own, and one into a reused string allocates nothing. `lent` while a render uses it.
struct ThreadRenderer {
    Renderer renderer;
    bool lent = false;
};

/// This thread's renderer, now lent to the caller; null when it is lent out already (a
/// lambda rendering another template inside a render). The thread's first call makes it.
ThreadRenderer* borrowThreadRenderer();

/// The renderer of one render: this thread's, with the settings of a new renderer, or a new
/// one when this thread's is in use.
class RendererLease {
public:
    RendererLease() : lent_(borrowThreadRenderer()) {
        if (lent_ != nullptr) {
            renderer_ = &lent_->renderer;
            RendererAccess::resetSettings(*renderer_);
        } else {
            renderer_ = &own_.emplace();
        }
    }
    ~RendererLease() {
        if (lent_ != nullptr) lent_->lent = false;
    }
    RendererLease(const RendererLease&) = delete;
    RendererLease& operator=(const RendererLease&) = delete;

    Renderer& operator*() const noexcept { return *renderer_; }

private:
    ThreadRenderer* lent_;
    std::optional<Renderer> own_;
    Renderer* renderer_ = nullptr;
};

// Inline: with the renderer kept by the thread, setting it up is most of a small render.
inline void RendererAccess::applyOptions(Renderer& r, const Data& data, RenderSettings& settings,
                                         std::string* output, std::uint64_t base) {
    const RenderOptions& options = *settings.options;
    if (options.escape.isCustom() && !options.escape.function()) throw Exception("Empty escape function");
    if (options.missingNames.isCustom() && !options.missingNames.handler())
        throw Exception("Empty missing-name handler");
    if (options.missingPartials.isCustom() && !options.missingPartials.handler())
        throw Exception("Empty missing-partial handler");
    r.root_ = nullptr;
    r.partials_ = nullptr;
    r.rootData_ = &data;
    r.limits_ = options.limits;
    r.nestingLimit_ = options.limits.maxNestingDepth;
    r.lambdaStringMode_ = options.lambdaStringMode;
    r.flatLookup_ = options.flatLookup;
    r.settings_ = &settings;
    r.htmlEscaping_ = !options.escape.isCustom() && options.escape.mode() == Escape::Html;
    r.missingNamesMatter_ = options.missingNames.isCustom() || options.missingNames.mode() == Missing::Error;
    const std::uint64_t limit = options.limits.maxOutputBytes;
    if (settings.sink != nullptr) {
        settings.hardLimit = limit;
        r.output_ = &settings.buffer;
        r.outputLimit_ = std::min<std::uint64_t>(limit, renderSinkPieceBytes);
        return;
    }
    // Only what this render appends counts against the limit.
    r.output_ = output;
    r.outputLimit_ = base > UINT64_MAX - limit ? UINT64_MAX : base + limit;
}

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

    RendererLease lease;
    Renderer& renderer = *lease;
    RendererAccess::applyOptions(renderer, data, settings, text, base);
    try {
        body(renderer);
    } catch (...) {
        if (text != nullptr) text->resize(base);
        throw;
    }
    if (settings.sink != nullptr) deliverHeldOutput(settings);
}

}  // namespace quorlane::detail
