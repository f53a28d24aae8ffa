// Rendering workloads, each beside a baseline that produces the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"
#include "workloads.hpp"

namespace {

using quorlane::Data;
using quorlane_bench::escapeInto;
using quorlane_bench::timeOutput;
using quorlane_bench::Workload;

void BM_TextHeavy_Render(benchmark::State& state) {
    const Workload w = quorlane_bench::textHeavy();
    auto tmpl = quorlane::compile(w.text);
    // Rendered once before timing to get the output size, so that bytes processed counts output
    // bytes per iteration.
    const std::size_t size = quorlane::render(tmpl, w.data).size();
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data); }, size);
}
BENCHMARK(BM_TextHeavy_Render);

// Baseline: a copy of the same output bytes into a fresh string.
void BM_TextHeavy_CopyBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::textHeavy();
    const std::string expected = quorlane::render(quorlane::compile(w.text), w.data);
    // A fresh string each iteration matches the render, which also returns a new string.
    timeOutput(state, [&] { return std::string(expected.data(), expected.size()); }, expected.size());
}
BENCHMARK(BM_TextHeavy_CopyBaseline);

void BM_Escape_Render(benchmark::State& state) {
    const Workload w = quorlane_bench::escapeHeavy();
    auto tmpl = quorlane::compile(w.text);
    const std::size_t size = quorlane::render(tmpl, w.data).size();
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data); }, size);
}
BENCHMARK(BM_Escape_Render);

// Baseline: the same output written by hand from the same Data, same escaping rules.
std::string escapeHandWritten(const Data& data) {
    // Each item is a string whose special characters are escaped; for example, "Tom & Jerry <b>"
    // becomes "Tom &amp; Jerry &lt;b&gt;".
    std::string out;
    for (const Data& item : data.find("items")->arrayItems()) {
        out += "<li>";
        escapeInto(out, item.stringValue());
        out += "</li>\n";
    }
    return out;
}

void BM_Escape_HandWrittenBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::escapeHeavy();
    const std::string expected = quorlane::render(quorlane::compile(w.text), w.data);
    if (escapeHandWritten(w.data) != expected) state.SkipWithError("baseline output differs from the render");
    // The bytes per iteration are the render's output size, so both throughput figures count the
    // same bytes.
    timeOutput(state, [&] { return escapeHandWritten(w.data); }, expected.size());
}
BENCHMARK(BM_Escape_HandWrittenBaseline);

}  // namespace
