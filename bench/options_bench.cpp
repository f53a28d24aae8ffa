// Renders given options: what the default options cost beside the overloads without them,
// a render into a reused string (allocations per render), and a sink receiving 1 GiB while
// the process holds far less.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"
#include "workloads.hpp"

namespace {

using quorlane::Data;
using quorlane_bench::timeOutput;
using quorlane_bench::Workload;
using Partials = std::map<std::string, quorlane::CompiledTemplate>;

void BM_DefaultOptions_Render(benchmark::State& state) {
    const Workload w = quorlane_bench::classicPage();
    const auto tmpl = quorlane::compile(w.text);
    const Partials partials;
    const quorlane::RenderOptions options;
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data, partials, options); });
}
BENCHMARK(BM_DefaultOptions_Render);

// Baseline: the same page through the overload without options.
void BM_DefaultOptions_OverloadBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::classicPage();
    const auto tmpl = quorlane::compile(w.text);
    const Partials partials;
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data, partials); });
}
BENCHMARK(BM_DefaultOptions_OverloadBaseline);

// The classic page appended to one string, cleared between renders: after the first
// render nothing is allocated (allocs/op).
void BM_ReusedString_Render(benchmark::State& state) {
    const Workload w = quorlane_bench::classicPage();
    const auto tmpl = quorlane::compile(w.text);
    const Partials partials;
    std::string out;
    quorlane::renderTo(out, tmpl, w.data, partials);
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        out.clear();
        quorlane::renderTo(out, tmpl, w.data, partials);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReusedString_Render);

// Baseline: the same page into a new string per render.
void BM_ReusedString_NewStringBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::classicPage();
    const auto tmpl = quorlane::compile(w.text);
    const Partials partials;
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data, partials); });
}
BENCHMARK(BM_ReusedString_NewStringBaseline);

// The fixed cost of a render: an empty template, through the overload that returns a new
// string, and appended to one reused string.
void BM_EmptyTemplate_NewString(benchmark::State& state) {
    const auto tmpl = quorlane::compile("");
    const Data data = Data::object();
    timeOutput(state, [&] { return quorlane::render(tmpl, data); });
}
BENCHMARK(BM_EmptyTemplate_NewString);

// Appended to one reused string; given options the caller builds for each render, as a
// caller passing options does, or through the overload without them.
template <bool givenOptions>
void emptyTemplateIntoReusedString(benchmark::State& state) {
    const auto tmpl = quorlane::compile("");
    const Data data = Data::object();
    std::string out;
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        out.clear();
        if constexpr (givenOptions)
            quorlane::renderTo(out, tmpl, data, {}, quorlane::RenderOptions());
        else
            quorlane::renderTo(out, tmpl, data, {});
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_EmptyTemplate_ReusedString(benchmark::State& state) { emptyTemplateIntoReusedString<false>(state); }
BENCHMARK(BM_EmptyTemplate_ReusedString);

void BM_EmptyTemplate_ReusedStringGivenOptions(benchmark::State& state) {
    emptyTemplateIntoReusedString<true>(state);
}
BENCHMARK(BM_EmptyTemplate_ReusedStringGivenOptions);

std::int64_t maxResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// 1 GiB of output (a 1 KiB row for each of 1,048,576 items) passed to a sink that only
// counts it. peak_MB is the most heap the render held beyond the data; maxrss_MB the
// process's peak resident size, meaningful when this runs alone
// (--benchmark_filter=BM_Sink).
void BM_Sink_OneGibibyte(benchmark::State& state) {
    Data items = Data::list();
    for (int i = 0; i < (1 << 20); ++i) items.push_back(Data::integer(i));
    Data data = Data::object();
    data.set("items", std::move(items));
    const auto tmpl = quorlane::compile("{{#items}}" + std::string(1016, 'x') + "{{.}}\n{{/items}}");
    quorlane::RenderOptions options;
    options.limits.maxOutputBytes = std::uint64_t{2} << 30;
    std::uint64_t delivered = 0;
    {
        quorlane_bench::PeakHeapCounter peak(state);
        for (auto _ : state) {
            delivered = 0;
            quorlane::renderTo([&](const char*, std::size_t size) { delivered += size; }, tmpl, data, {},
                               options);
        }
    }
    state.counters["output_MB"] = static_cast<double>(delivered) / 1e6;
    state.counters["maxrss_MB"] = static_cast<double>(maxResidentBytes()) / 1e6;
}
BENCHMARK(BM_Sink_OneGibibyte)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
