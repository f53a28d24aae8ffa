// Template archives beside compiled templates, on the same workloads in one run: compiling
// and rendering against loading an archive and rendering it, and rendering a compiled
// template against rendering a loaded archive.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"
#include "workloads.hpp"

namespace {

using quorlane_bench::compileAll;
using quorlane_bench::Partials;
using quorlane_bench::timeOutput;
using quorlane_bench::Workload;

// Serializes the main template and every partial, each compiled anew on every call, with default
// archive limits; so every caller pays a fresh compile and serialization.
std::vector<unsigned char> archiveOf(const Workload& w) {
    return quorlane::serializeArchivedTemplate(quorlane::compile(w.text), compileAll(w.partials),
                                               quorlane::ArchivedTemplateLimits());
}

/// Checks once, outside the timing, that the archive renders what the compiled template
/// renders; a benchmark of wrong output would mean nothing.
bool sameOutput(benchmark::State& state, const Workload& w) {
    // The reference text is a render of the compiled template with its compiled partials.
    const std::string compiled = quorlane::render(quorlane::compile(w.text), w.data, compileAll(w.partials));
    const quorlane::ArchivedTemplate archived =
        quorlane::loadArchivedTemplate(archiveOf(w), quorlane::ArchivedTemplateLimits());
    // The archived render is given no partials, so for a workload such as PartialChain the two
    // texts match only if the loaded archive supplies the partials itself.
    if (quorlane::render(archived, w.data) != compiled) {
        state.SkipWithError("the archive renders other text than the compiled template");
        return false;
    }
    // Serializing again here keeps the extra work outside the timed loop; the counter reports one
    // archive's size per benchmark.
    state.counters["archive bytes"] = static_cast<double>(archiveOf(w).size());
    return true;
}

// Every iteration compiles the main template and every partial before rendering. The ratio table
// pairs a name ending in _LoadRender with the same name ending in _CompileRender.
void compileAndRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    timeOutput(state, [&] {
        const quorlane::CompiledTemplate tmpl = quorlane::compile(w.text);
        const Partials partials = compileAll(w.partials);
        return quorlane::render(tmpl, w.data, partials);
    });
}

void loadAndRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    // Serialized once before timing, so each iteration measures only loading and rendering.
    const std::vector<unsigned char> bytes = archiveOf(w);
    const quorlane::ArchivedTemplateLimits limits;
    timeOutput(state, [&] {
        const quorlane::ArchivedTemplate archived = quorlane::loadArchivedTemplate(bytes, limits);
        return quorlane::render(archived, w.data);
    });
}

// Compiling happens once outside the loop, so only rendering is timed; this is the baseline for
// ArchivedRender.
void compiledRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    const quorlane::CompiledTemplate tmpl = quorlane::compile(w.text);
    const Partials partials = compileAll(w.partials);
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data, partials); });
}

void archivedRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    // Loading happens once outside the loop, so the timed loop matches compiledRender's but reads
    // from the archive.
    const quorlane::ArchivedTemplate archived =
        quorlane::loadArchivedTemplate(archiveOf(w), quorlane::ArchivedTemplateLimits());
    timeOutput(state, [&] { return quorlane::render(archived, w.data); });
}

// Each workload is built once and shared by its four benchmarks.
const int registered = [] {
    // Each entry pairs a name part with the workload factory that workloads.hpp also uses for the
    // render benchmarks, so both measure the same bytes and data.
    const std::vector<std::pair<const char*, std::function<Workload()>>> workloads = {
        {"TextHeavy", quorlane_bench::textHeavy},
        {"Escape", quorlane_bench::escapeHeavy},
        {"Classic", quorlane_bench::classicPage},
        {"Section", quorlane_bench::sectionOverObjects},
        {"PartialChain", quorlane_bench::partialChain},
        {"Generated1MB", quorlane_bench::generatedMegabyte},
    };
    // These suffixes are what the ratio table matches on, for example
    // BM_Archive_Classic_LoadRender against BM_Archive_Classic_CompileRender.
    const std::vector<std::pair<const char*, void (*)(benchmark::State&, const Workload&)>> ways = {
        {"CompileRender", compileAndRender},
        {"LoadRender", loadAndRender},
        {"CompiledRender", compiledRender},
        {"ArchivedRender", archivedRender},
    };
    for (const auto& [name, make] : workloads) {
        // Starts empty, and its four benchmarks share it by copying the shared pointer. A workload
        // whose benchmarks are all filtered out is therefore never built.
        auto workload = std::make_shared<std::unique_ptr<Workload>>();
        auto build = make;
        for (const auto& [way, run] : ways) {
            benchmark::RegisterBenchmark((std::string("BM_Archive_") + name + "_" + way).c_str(),
                                         [workload, build, run = run](benchmark::State& state) {
                                             // The first of the four benchmarks to run builds the
                                             // workload, and the others reuse it.
                                             if (!*workload) *workload = std::make_unique<Workload>(build());
                                             run(state, **workload);
                                         });
        }
    }
    // The value only makes the lambda run during static initialization, before main runs the
    // benchmarks.
    return 0;
}();

}  // namespace
