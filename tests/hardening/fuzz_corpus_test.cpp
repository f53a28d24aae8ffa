// Every seed and every saved failing input of the fuzzers, through the same harness as the fuzzer,
// so that the ordinary test suite exercises them without clang or libFuzzer.
#include <gtest/gtest.h>

#include "archive_differential/archive_differential_harness.hpp"
#include "archive_render/archive_render_harness.hpp"
#include "cli_driver/cli_driver_harness.hpp"
#include "json_data/json_data_harness.hpp"
#ifdef QUORLANE_TOOL_FUZZ_CORPUS
#include "quorlane_driver/quorlane_driver_harness.hpp"
#endif
#include "support/fuzz_corpus.hpp"
#include "template_render/template_render_harness.hpp"
#include "yaml_data/yaml_data_harness.hpp"

namespace {

using quorlane_test::runCorpus;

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
