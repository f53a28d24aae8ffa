// The benchmark program: every workload runs beside its baseline in the same run, and the
// allocations of each are counted by the replaced global operator new below.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "bench_support.hpp"

namespace {
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

// This is the replacement operator new's own storage: malloc and free are its pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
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

namespace {

// Prints, after the usual table, every workload's time as a ratio to its baseline measured in
// the same run (medians when the run has repetitions): "X_Render" against "X_...Baseline",
// and for archives load + render against compile + render, archived against compiled render.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            if (seen_.insert(name).second) order_.push_back(name);
            times_[name] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %-44s %8s\n", "workload", "baseline", "ratio");
        for (const std::string& name : order_) {
            std::string base = baselineOf(name);
            if (base.empty() || !times_.count(base) || times_[base] <= 0) continue;
            std::printf("%-44s %-44s %8.2f\n", name.c_str(), base.c_str(), times_[name] / times_[base]);
        }
    }

private:
    std::string baselineOf(const std::string& name) const {
        auto endsWith = [&](const std::string& suffix) {
            return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        auto replaceEnd = [&](const std::string& suffix, const std::string& with) {
            return name.substr(0, name.size() - suffix.size()) + with;
        };
        if (endsWith("_LoadRender")) return replaceEnd("_LoadRender", "_CompileRender");
        if (endsWith("_ArchivedRender")) return replaceEnd("_ArchivedRender", "_CompiledRender");
        if (name.find("Baseline") != std::string::npos || name.rfind("BM_Archive_", 0) == 0) return {};
        const std::string group = name.substr(0, name.rfind('_') + 1);
        for (const std::string& other : order_)
            if (other.rfind(group, 0) == 0 && other.find("Baseline") != std::string::npos) return other;
        return {};
    }

    std::set<std::string> seen_;
    std::vector<std::string> order_;
    std::map<std::string, double> times_;
};

}  // namespace

// Freed memory stays with the process: otherwise whether a benchmark's output buffer is handed
// back to the kernel between iterations (and faulted in again) depends on the order of frees,
// and the figures measure the allocator's trimming instead of the code.
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
