// Loading a large JSON document, beside a DOM parse of the same text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"

namespace {

// About 20 MB of records with strings, integers, decimals, booleans and nesting.
const std::string& largeJson() {
    // As a function-local static, the text is built on the first call and shared by both
    // benchmarks, which keeps its generation out of the timing. The loop stops only once the text
    // reaches 20,000,000 bytes, so the last record may go past that size.
    static const std::string text = [] {
        std::string s = "{\"records\":[";
        for (int i = 0; s.size() < 20u * 1000 * 1000; ++i) {
            // A comma goes before every record except the first, where i is 0.
            if (i) s += ',';
            s += "{\"id\":" + std::to_string(i) + ",\"name\":\"Item number " + std::to_string(i) +
                 "\",\"price\":" + std::to_string(i % 1000) + "." + std::to_string(i % 100) +
                 ",\"active\":" + (i % 2 ? "true" : "false") +
                 ",\"tags\":[\"alpha\",\"beta\",\"gamma\"],\"owner\":{\"first\":\"Ada\",\"last\":\"Lovelace\"}}";
        }
        s += "]}";
        return s;
    }();
    return text;
}

void BM_Json_FromJSON(benchmark::State& state) {
    const std::string& text = largeJson();
    quorlane_bench::AllocationCounter count(state);
    quorlane_bench::PeakHeapCounter peak(state);
    // Each iteration parses the whole text into a new Data. With exactly three iterations,
    // allocs/op and peak_MB are averaged over three parses.
    for (auto _ : state) {
        quorlane::Data data = quorlane::Data::fromJSON(text);
        benchmark::DoNotOptimize(&data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Json_FromJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Json_DomParseBaseline(benchmark::State& state) {
    const std::string& text = largeJson();
    quorlane_bench::AllocationCounter count(state);
    quorlane_bench::PeakHeapCounter peak(state);
    for (auto _ : state) {
        // The same text parsed into an nlohmann DOM, with the same counters and the same
        // bytes-processed figure.
        nlohmann::json dom = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(&dom);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Json_DomParseBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
