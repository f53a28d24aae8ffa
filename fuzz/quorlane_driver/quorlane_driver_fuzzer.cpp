// libFuzzer target: see quorlane_driver_harness.hpp for the input format and what counts as a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorlane_driver/quorlane_driver_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = quorlane_fuzz::runQuorlaneDriverInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "quorlane_driver: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
