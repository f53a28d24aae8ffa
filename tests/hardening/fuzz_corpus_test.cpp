// Every seed and every saved failing input of the fuzzers, through the same harness as the fuzzer,
// so that the ordinary test suite exercises them without clang or libFuzzer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_differential/archive_differential_harness.hpp"
#include "archive_render/archive_render_harness.hpp"
#include "cli_driver/cli_driver_harness.hpp"
#include "json_data/json_data_harness.hpp"
#ifdef QUORLANE_TOOL_FUZZ_CORPUS
#include "quorlane_driver/quorlane_driver_harness.hpp"
#endif
#include "template_render/template_render_harness.hpp"
#include "yaml_data/yaml_data_harness.hpp"

namespace {

using Harness = std::string (*)(const std::uint8_t*, std::size_t);

/// The seeds of `target`, and the inputs its fuzzer once failed on, when there are any.
void runCorpus(const std::string& target, Harness harness) {
    const std::filesystem::path fuzz(QUORLANE_FUZZ_DIR);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / "corpus" / target))
        if (entry.is_regular_file()) files.push_back(entry.path());
    ASSERT_FALSE(files.empty()) << "no seed for " << target;
    if (std::filesystem::is_directory(fuzz / "regressions" / target)) {
        for (const auto& entry : std::filesystem::directory_iterator(fuzz / "regressions" / target))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(harness(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "");
    }
}

TEST(FuzzCorpus, TemplateRender) { runCorpus("template_render", template_fuzz::runTemplateRenderInput); }
TEST(FuzzCorpus, JsonData) { runCorpus("json_data", data_fuzz::runJsonDataInput); }
TEST(FuzzCorpus, YamlData) { runCorpus("yaml_data", data_fuzz::runYamlDataInput); }
TEST(FuzzCorpus, CliDriver) { runCorpus("cli_driver", cli_fuzz::runCliDriverInput); }
#ifdef QUORLANE_TOOL_FUZZ_CORPUS
TEST(FuzzCorpus, QuorlaneDriver) { runCorpus("quorlane_driver", quorlane_fuzz::runQuorlaneDriverInput); }
#endif
TEST(FuzzCorpus, ArchiveRender) { runCorpus("archive_render", archive_render_fuzz::runArchiveRenderInput); }
TEST(FuzzCorpus, ArchiveDifferential) {
    runCorpus("archive_differential", archive_differential_fuzz::runArchiveDifferentialInput);
}

}  // namespace
