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
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void release(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

std::uint64_t quorlane_bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }
std::int64_t quorlane_bench::liveHeapBytes() { return liveBytes.load(std::memory_order_relaxed); }
std::int64_t quorlane_bench::peakHeapBytes() { return peakBytes.load(std::memory_order_relaxed); }
void quorlane_bench::resetPeakHeapBytes() { peakBytes.store(liveBytes.load()); }

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    std::int64_t live = liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                                            std::memory_order_relaxed) +
                        static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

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
