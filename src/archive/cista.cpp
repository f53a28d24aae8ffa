// The library's one translation unit of the archive implementation. The implementation
// lives in an anonymous namespace inside `quorlane_benchmark`, so its pieces are headers,
// one job each, brought together here:
//
//   cista_format.hpp     records, constants, layout rules and their static checks
//   cista_type_hash.hpp  type version, compatibility fingerprint and tag
//   cista_failure.hpp    failure reasons, contexts, ArchiveReadException, failArchive
//   cista_validator.hpp  ArchiveValidator: the graph and its trees
//   cista_loader.hpp     validateProtectedArchive: the whole archive
//   cista_encoder.hpp    payload encoding: counting and bounded passes, checksum, framing
//   cista_writer.hpp     ArchiveBuilder and the two writer entry points
//   cista_render.hpp     ArchiveNodeView and ArchivePartialSource for the render engine
//
// `ArchivedTemplate::State` is defined in this file because its `graph` member points at a
// type of the anonymous namespace (a class with external linkage defined in a header could
// not hold it).
#include "archive/cista_state.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/cista_format.hpp"
#include "archive/cista_loader.hpp"
#include "archive/cista_render.hpp"
#include "archive/cista_type_hash.hpp"
#include "archive/cista_writer.hpp"
#include "quorlane/archive.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/renderer.hpp"
#include "render_engine.hpp"
#include "render_with_options.hpp"

namespace quorlane {

/// A loaded archive: the loader's own copy of the bytes (whose storage is at least
/// 8-aligned, so the payload at archive offset 24 is too) and the validated graph inside it.
/// Never changed after loading.
struct ArchivedTemplate::State {
    std::vector<unsigned char> buffer;
    const quorlane_benchmark::ArchiveGraph* graph = nullptr;
    /// About the size of the main template's source, measured once at loading: what each
    /// render reserves for its output.
    std::uint64_t mainTemplateSize = 0;
    /// The tokenizer switches its trees need, for text that lambdas return.
    std::uint32_t treeSwitches = 0;
    /// Each name's parts and each partial tag's partial (see measureArchive).
    quorlane_benchmark::ArchiveMeasures measures;
};

namespace {

ArchivedTemplate loadArchive(std::string_view bytes, const ArchivedTemplateLimits& limits) {
    if (bytes.size() > limits.maxArchiveBytes) {
        throw ArchivedTemplateException(ArchivedTemplateError::LimitExceeded,
                                        "Cista archive input byte limit exceeded");
    }
    auto state = std::make_shared<ArchivedTemplate::State>();
    state->buffer.assign(bytes.begin(), bytes.end());
    const std::string_view copy(reinterpret_cast<const char*>(state->buffer.data()),
                                state->buffer.size());
    state->graph = quorlane_benchmark::validateProtectedArchive(copy, limits);
    state->mainTemplateSize = quorlane_benchmark::archiveMainTemplateSize(*state->graph);
    state->treeSwitches = quorlane_benchmark::archiveTreeSwitches(*state->graph);
    state->measures = quorlane_benchmark::measureArchive(*state->graph);
    return ArchivedTemplate(std::move(state));
}

}  // namespace

ArchivedTemplate loadArchivedTemplate(const std::vector<unsigned char>& bytes,
                                      const ArchivedTemplateLimits& limits) {
    return loadArchive(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits);
}

ArchivedTemplate loadArchivedTemplate(std::string_view bytes,
                                      const ArchivedTemplateLimits& limits) {
    return loadArchive(bytes, limits);
}

std::vector<unsigned char> serializeArchivedTemplate(
    const Node& root, const std::map<std::string, std::unique_ptr<Node>>& partials,
    const ArchivedTemplateLimits& limits) {
    return quorlane_benchmark::serializeArchivedTree(root, partials, limits);
}

std::vector<unsigned char> serializeArchivedTemplate(
    const CompiledTemplate& tmpl, const std::map<std::string, CompiledTemplate>& partials,
    const ArchivedTemplateLimits& limits) {
    return quorlane_benchmark::serializeArchivedCompiled(tmpl, partials, limits);
}

namespace {

// Our own reference to the state: the archive bytes outlive the render even if every other
// handle is released meanwhile.
std::shared_ptr<const ArchivedTemplate::State> requireArchive(const ArchivedTemplate& tmpl) {
    std::shared_ptr<const ArchivedTemplate::State> state = tmpl.state;
    if (state == nullptr || state->graph == nullptr) throw Exception("Empty archived template");
    return state;
}

// Renders the archive with a renderer set up by the caller. The renderer's own root and
// partial map play no part: the engine is given the archive's root, partials and switches.
void renderArchiveWith(Renderer& renderer, const ArchivedTemplate::State& state) {
    quorlane_benchmark::ArchivePartialSource source(state.graph, state.mainTemplateSize, state.treeSwitches,
                                                    &state.measures);
    detail::RenderEngine<quorlane_benchmark::ArchivePartialSource> engine(&renderer, &source);
    engine.renderRoot(source.root());
}

std::string renderArchive(const ArchivedTemplate& tmpl, const Data& data,
                          const RenderLimits& limits, LambdaStringMode mode) {
    const std::shared_ptr<const ArchivedTemplate::State> state = requireArchive(tmpl);
    std::string result;
    detail::RendererLease lease;
    Renderer& renderer = *lease;
    renderer.setLambdaStringMode(mode);
    renderer.init(nullptr, &data, nullptr, &result, limits);
    renderArchiveWith(renderer, *state);
    return result;
}

void renderArchiveTo(const RenderOutput& output, const ArchivedTemplate& tmpl, const Data& data,
                     const RenderOptions& options) {
    const std::shared_ptr<const ArchivedTemplate::State> state = requireArchive(tmpl);
    detail::renderWithOptions(output, data, options,
                              [&](Renderer& renderer) { renderArchiveWith(renderer, *state); });
}

}  // namespace

std::string render(const ArchivedTemplate& tmpl, const Data& data, const RenderOptions& options) {
    std::string result;
    renderArchiveTo(result, tmpl, data, options);
    return result;
}

void renderTo(RenderOutput output, const ArchivedTemplate& tmpl, const Data& data, const RenderOptions& options) {
    renderArchiveTo(output, tmpl, data, options);
}

void renderTo(RenderOutput output, const ArchivedTemplate& tmpl, const Data& data) {
    renderArchiveTo(output, tmpl, data, detail::defaultRenderOptions());
}

std::string Quorlane::render(const ArchivedTemplate& tmpl, const Data& data, const RenderOptions& options) const {
    return quorlane::render(tmpl, data, options);
}

void Quorlane::renderTo(RenderOutput output, const ArchivedTemplate& tmpl, const Data& data,
                        const RenderOptions& options) const {
    renderArchiveTo(output, tmpl, data, options);
}

std::string render(const ArchivedTemplate& tmpl, const Data& data) {
    return renderArchive(tmpl, data, RenderLimits(), LambdaStringMode::Template);
}

std::string render(const ArchivedTemplate& tmpl, const Data& data, const RenderLimits& limits) {
    return renderArchive(tmpl, data, limits, LambdaStringMode::Template);
}

std::string render(const ArchivedTemplate& tmpl, const Data& data, const RenderLimits& limits,
                   LambdaStringMode mode) {
    return renderArchive(tmpl, data, limits, mode);
}

std::string Quorlane::render(const ArchivedTemplate& tmpl, const Data& data) const {
    return renderArchive(tmpl, data, RenderLimits(), renderer.getLambdaStringMode());
}

std::string Quorlane::render(const ArchivedTemplate& tmpl, const Data& data,
                             const RenderLimits& limits) const {
    return renderArchive(tmpl, data, limits, renderer.getLambdaStringMode());
}

ArchivedTemplateInfo describeArchivedTemplate(const ArchivedTemplate& tmpl) {
    const std::shared_ptr<const ArchivedTemplate::State> state = tmpl.state;
    if (state == nullptr || state->graph == nullptr) throw Exception("Empty archived template");
    const std::vector<unsigned char>& buffer = state->buffer;
    const auto field = [&buffer](std::uint64_t offset) {
        std::uint64_t value = 0;
        std::memcpy(&value, buffer.data() + offset, sizeof value);
        return value;
    };
    const quorlane_benchmark::ArchiveGraph& graph = *state->graph;
    ArchivedTemplateInfo info;
    info.formatGeneration = field(quorlane_benchmark::archiveFormatGenerationOffset);
    info.fingerprint = field(quorlane_benchmark::archiveCompatibilityFingerprintOffset);
    info.typeVersion =
        field(quorlane_benchmark::archivePreambleSize + quorlane_benchmark::archiveTypeVersionOffset);
    info.archiveBytes = buffer.size();
    info.payloadBytes = buffer.size() - quorlane_benchmark::archivePreambleSize;
    info.stringBytes = graph.bytes.size();
    info.nodeCount = graph.nodes.size();
    const char* pool = reinterpret_cast<const char*>(graph.bytes.data());
    for (const quorlane_benchmark::ArchivePartial& partial : graph.partials) {
        info.partialNames.emplace_back(pool + partial.name.offset, partial.name.length);
    }
    return info;
}

std::string_view archivedTemplateCompatibilityTag() noexcept {
    const auto& tag = quorlane_benchmark::archiveCompatibilityTag();
    return std::string_view(tag.data(), tag.size());
}

namespace detail {

ArchivedTemplateBytes archivedTemplateBytes(const ArchivedTemplate& tmpl) noexcept {
    const std::shared_ptr<const ArchivedTemplate::State> state = tmpl.state;
    if (state == nullptr) {
        return ArchivedTemplateBytes{};
    }
    return ArchivedTemplateBytes{state->buffer.data(), state->buffer.size(), state->graph};
}

}  // namespace detail

}  // namespace quorlane
