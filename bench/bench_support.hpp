// Shared helpers of the benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorlane_bench {

/// Allocations made through operator new by the process so far.
std::uint64_t allocationCount();
/// Bytes held through operator new now, and at most since the last reset.
std::int64_t liveHeapBytes();
std::int64_t peakHeapBytes();
void resetPeakHeapBytes();

/// Reports the most heap one iteration held above what was held before it, in MB.
class PeakHeapCounter {
public:
    explicit PeakHeapCounter(benchmark::State& state) : state_(state), base_(liveHeapBytes()) {
        resetPeakHeapBytes();
    }
    ~PeakHeapCounter() {
        state_.counters["peak_MB"] = static_cast<double>(peakHeapBytes() - base_) / 1e6;
    }

private:
    benchmark::State& state_;
    std::int64_t base_;
};

/// Counts the allocations of the timed loop as a per-iteration figure.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state) : state_(state), start_(allocationCount()) {}
    ~AllocationCounter() {
        if (state_.iterations() > 0)
            state_.counters["allocs/op"] = static_cast<double>(allocationCount() - start_) /
                                           static_cast<double>(state_.iterations());
    }

private:
    benchmark::State& state_;
    std::uint64_t start_;
};

/// The timed loop of every benchmark whose iteration produces a text. Bytes are recorded
/// while allocations are still counted, so that allocs/op stays comparable with earlier runs.
template <class Produce>
void timeOutput(benchmark::State& state, Produce&& produce, std::size_t bytesPerIteration = 0) {
    AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = produce();
        benchmark::DoNotOptimize(out.data());
    }
    if (bytesPerIteration > 0)
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
}

/// The hand-written baselines' escaping: the library's rules, one character at a time.
inline void escapeInto(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

}  // namespace quorlane_bench
