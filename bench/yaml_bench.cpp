// Loading a large YAML document, beside the parser's bare event parse of the same text.
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"

namespace {

// About 50 MB of block-style records with strings, integers, decimals, booleans and nesting.
const std::string& largeYaml() {
    // The lambda runs once, on the first call, so the text is built a single time and shared by
    // both benchmarks. Each benchmark asks for it before its timed loop, so the build is never
    // measured.
    static const std::string text = [] {
        std::string s;
        // A record is always appended whole, so the loop stops at the first record that brings the
        // text to 50,000,000 bytes or more, and the text may run past that by less than one
        // record.
        for (int i = 0; s.size() < 50u * 1000 * 1000; ++i) {
            // The decimal part is not zero-padded: for i = 1205 the price is "205.5", and for i =
            // 7 it is "7.7".
            s += "- id: " + std::to_string(i) + "\n  name: \"Item number " + std::to_string(i) +
                 "\"\n  price: " + std::to_string(i % 1000) + "." + std::to_string(i % 100) +
                 "\n  active: " + (i % 2 ? "true" : "false") +
                 "\n  tags: [alpha, beta, gamma]\n  owner: {first: Ada, last: Lovelace}\n";
        }
        return s;
    }();
    return text;
}

void BM_Yaml_FromYAML(benchmark::State& state) {
    const std::string& text = largeYaml();
    quorlane_bench::AllocationCounter count(state);
    quorlane_bench::PeakHeapCounter peak(state);
    // Each iteration builds a fresh Data that is destroyed at the end of the iteration, so the
    // time includes its teardown as well as the parse.
    for (auto _ : state) {
        quorlane::Data data = quorlane::Data::fromYAML(text);
        benchmark::DoNotOptimize(&data);
    }
    // Reporting bytes per iteration makes the benchmark library show throughput; three iterations
    // count as three passes over the whole text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Yaml_FromYAML)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor any loader on this parser stands on: every event produced and freed, nothing built.
void BM_Yaml_BareEventParseBaseline(benchmark::State& state) {
    const std::string& text = largeYaml();
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        // The parser is set up and torn down inside the loop, so its setup cost is part of the
        // baseline, as it is for a loader.
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        std::size_t events = 0;
        // The count includes the final stream-end event, because the increment runs after that
        // event's pass.
        for (bool end = false; !end; ++events) {
            yaml_event_t event;
            // A failed parse fills no event, so there is nothing to delete. The break leaves only
            // the event loop, and the parser is still deleted below.
            if (!yaml_parser_parse(&parser, &event)) {
                state.SkipWithError("the parser refused the document");
                break;
            }
            // The type is read before yaml_event_delete, because the delete releases the event.
            end = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
        }
        yaml_parser_delete(&parser);
        // The count is passed on so the compiler cannot discard the whole parse loop as unused
        // work.
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Yaml_BareEventParseBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
