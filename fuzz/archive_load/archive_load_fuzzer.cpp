// libFuzzer target: archive bytes through the loader. A refusal other than
// ArchivedTemplateException, a crash, an out-of-bounds read (sanitizers) or an accepted
// archive that breaks a layout rule is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive_load/archive_load_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = archive_fuzz::runArchiveLoadInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "archive_load: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
