// The benchmark program: every workload runs beside its baseline in the same run, and the
// allocations of each are counted by the replaced global operator new below.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "bench_support.hpp"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

std::uint64_t quorlane_bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// Freed memory stays with the process: otherwise whether a benchmark's output buffer is handed
// back to the kernel between iterations (and faulted in again) depends on the order of frees,
// and the figures measure the allocator's trimming instead of the code.
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
