// Where the output of a render given options goes, and the escaping it asked for: the cold
// paths of the renderer's primitives.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "quorlane/exceptions.hpp"
#include "render_settings.hpp"
#include "render_with_options.hpp"
#include "renderer_primitives.hpp"

namespace quorlane::detail {

void deliverHeldOutput(RenderSettings& settings) {
    std::string& held = settings.buffer;
    for (std::size_t offset = 0; offset < held.size(); offset += renderSinkPieceBytes)
        (*settings.sink)(held.data() + offset, std::min(renderSinkPieceBytes, held.size() - offset));
    settings.delivered += held.size();
    held.clear();
}

void RendererAccess::outputLimitReached(Renderer& r, std::size_t bytes) {
    RenderSettings* settings = r.settings_;
    if (settings == nullptr || settings->sink == nullptr) throwRenderLimit("Render output byte limit exceeded");
    const std::uint64_t hard = settings->hardLimit;
    if (r.output_ != &settings->buffer) {
        // A lambda's text rendered aside is measured against the whole limit, as always.
        if (bytes > hard || r.output_->size() > hard - bytes) throwRenderLimit("Render output byte limit exceeded");
        return;
    }
    const std::uint64_t used = settings->delivered + settings->buffer.size();
    if (bytes > hard || used > hard - bytes) throwRenderLimit("Render output byte limit exceeded");
    deliverHeldOutput(*settings);
    // Hold about a piece more, or this append whole when it is larger.
    const std::uint64_t remaining = hard - settings->delivered;
    r.outputLimit_ = std::min<std::uint64_t>(remaining, std::max<std::uint64_t>(renderSinkPieceBytes, bytes));
}

void RendererAccess::appendOtherEscaping(Renderer& r, std::string_view text) {
    const Escaping& escaping = r.settings_->options->escape;
    if (!escaping.isCustom()) {
        reserveOutput(r, text.size());
        r.output_->append(text);
        return;
    }
    std::string& out = *r.output_;
    const std::size_t before = out.size();
    escaping.function()(text, out);
    if (out.size() < before) {
        out.resize(before);
        throw Exception("The escape function removed output");
    }
    if (out.size() <= r.outputLimit_) return;
    // Measured after the fact: what does not fit is taken back before the limit is checked.
    const std::size_t added = out.size() - before;
    std::string escaped(out, before);
    out.resize(before);
    reserveOutput(r, added);
    r.output_->append(escaped);
}

}  // namespace quorlane::detail

namespace quorlane::detail {

namespace {

// This thread's renderer, read on every render: a plain pointer in the initial TLS block is
// one load, where a thread_local object with a destructor is a call and a guard.
[[gnu::tls_model("initial-exec")]] thread_local ThreadRenderer* threadRenderer = nullptr;

// Frees this thread's renderer when the thread ends.
struct ThreadRendererOwner {
    std::unique_ptr<ThreadRenderer> renderer;
    ~ThreadRendererOwner() { threadRenderer = nullptr; }
};
thread_local ThreadRendererOwner threadRendererOwner;

[[gnu::cold, gnu::noinline]] ThreadRenderer* makeThreadRenderer() {
    threadRendererOwner.renderer = std::make_unique<ThreadRenderer>();
    threadRenderer = threadRendererOwner.renderer.get();
    return threadRenderer;
}

}  // namespace

const RenderOptions& defaultRenderOptions() noexcept {
    static const RenderOptions defaults;
    return defaults;
}

ThreadRenderer* borrowThreadRenderer() {
    ThreadRenderer* own = threadRenderer;
    if (own == nullptr) own = makeThreadRenderer();
    if (own->lent) return nullptr;
    own->lent = true;
    return own;
}

}  // namespace quorlane::detail
