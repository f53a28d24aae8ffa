// libFuzzer target: see json_differential_harness.hpp for what counts as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json_differential/json_differential_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = json_differential_fuzz::runJsonDifferentialInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "json_differential: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
