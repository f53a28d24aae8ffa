// Rendering workloads, each beside a baseline that produces the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;
using quorlane_bench::escapeInto;

// About 200 KB of prose with twenty tags.
std::string textHeavyTemplate() {
    std::string paragraph =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
        "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.\n";
    std::string text;
    for (int tag = 0; tag < 20; ++tag) {
        while (text.size() < static_cast<std::size_t>(tag + 1) * 10000) text += paragraph;
        text += "<h2>{{title}}</h2>\n";
    }
    return text;
}

Data textHeavyData() {
    Data data = Data::object();
    data.set("title", Data::string("Chapter"));
    return data;
}

void BM_TextHeavy_Render(benchmark::State& state) {
    auto tmpl = quorlane::compile(textHeavyTemplate());
    Data data = textHeavyData();
    const std::size_t size = quorlane::render(tmpl, data).size();
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = quorlane::render(tmpl, data);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_TextHeavy_Render);

// Baseline: a copy of the same output bytes into a fresh string.
void BM_TextHeavy_CopyBaseline(benchmark::State& state) {
    const std::string expected = quorlane::render(quorlane::compile(textHeavyTemplate()), textHeavyData());
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out(expected.data(), expected.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
}
BENCHMARK(BM_TextHeavy_CopyBaseline);

// 10,000 values full of characters that must be escaped.
Data escapeData() {
    Data items = Data::array();
    for (int i = 0; i < 10000; ++i)
        items.push_back(Data::string("Tom & Jerry <b>\"" + std::to_string(i) + "\"</b> & co"));
    Data data = Data::object();
    data.set("items", std::move(items));
    return data;
}

void BM_Escape_Render(benchmark::State& state) {
    auto tmpl = quorlane::compile("{{#items}}<li>{{.}}</li>\n{{/items}}");
    Data data = escapeData();
    const std::size_t size = quorlane::render(tmpl, data).size();
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = quorlane::render(tmpl, data);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Escape_Render);

// Baseline: the same output written by hand from the same Data, same escaping rules.
std::string escapeHandWritten(const Data& data) {
    std::string out;
    for (const Data& item : data.find("items")->arrayItems()) {
        out += "<li>";
        escapeInto(out, item.stringValue());
        out += "</li>\n";
    }
    return out;
}

void BM_Escape_HandWrittenBaseline(benchmark::State& state) {
    Data data = escapeData();
    const std::string expected = quorlane::render(quorlane::compile("{{#items}}<li>{{.}}</li>\n{{/items}}"), data);
    if (escapeHandWritten(data) != expected) state.SkipWithError("baseline output differs from the render");
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = escapeHandWritten(data);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
}
BENCHMARK(BM_Escape_HandWrittenBaseline);

}  // namespace
