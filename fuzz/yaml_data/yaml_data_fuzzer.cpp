// libFuzzer target: see yaml_data_harness.hpp for the input format and what counts as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "yaml_data/yaml_data_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = data_fuzz::runYamlDataInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "yaml_data: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
