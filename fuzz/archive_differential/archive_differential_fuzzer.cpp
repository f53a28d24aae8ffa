// libFuzzer target: see archive_differential_harness.hpp for the input format and what counts as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive_differential/archive_differential_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = archive_differential_fuzz::runArchiveDifferentialInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "archive_differential: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
