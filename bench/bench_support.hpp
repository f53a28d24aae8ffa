// Shared helpers of the benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace quorlane_bench {

/// Allocations made by the process so far.
std::uint64_t allocationCount();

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

}  // namespace quorlane_bench
