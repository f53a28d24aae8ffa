// libFuzzer target: see cli_driver_harness.hpp for the input format and what counts as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_driver/cli_driver_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = cli_fuzz::runCliDriverInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "cli_driver: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
