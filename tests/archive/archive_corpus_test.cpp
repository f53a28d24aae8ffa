// The fuzzer's seed corpus and the inputs it once failed on run through the loader on every
// test run: each file loads or is refused with ArchivedTemplateException, and the
// whole fuzz harness holds for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_load/archive_load_harness.hpp"
#include "archive_tables.hpp"
#include "quorlane/archive.hpp"

namespace {

namespace at = archive_tables;

std::filesystem::path fuzzDirectory() {
    if (const char* source = std::getenv("QUORLANE_SOURCE_DIR")) {
        return std::filesystem::path(source) / "fuzz";
    }
    return QUORLANE_FUZZ_DIR;
}

std::filesystem::path corpusDirectory() { return fuzzDirectory() / "corpus" / "archive_load"; }

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The seeds, then the inputs the fuzzer once failed on (when there are any).
std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path regressions = fuzzDirectory() / "regressions" / "archive_load";
    for (const auto& directory : {corpusDirectory(), regressions}) {
        if (!std::filesystem::is_directory(directory)) {
            continue;
        }
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

TEST(ArchiveLoadCorpus, EveryInputLoadsOrIsRefusedCleanly) {
    const std::vector<std::filesystem::path> files = corpusFiles();
    ASSERT_FALSE(files.empty()) << corpusDirectory();
    int loaded = 0;
    int refused = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = readFile(file);
        try {
            quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits());
            ++loaded;
        } catch (const quorlane::ArchivedTemplateException& failure) {
            EXPECT_NE(std::string(failure.what()), "");
            ++refused;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "escaped: " << other.what();
        } catch (...) {
            ADD_FAILURE() << "escaped: something that is not an exception class";
        }
        EXPECT_EQ(archive_fuzz::runArchiveLoadInput(
                      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  "");
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST(ArchiveLoadCorpus, SeedsAreArchivesOfThisBuild) {
    // The good seeds are the tests' example archives; when the format changes they must be
    // written again (target quorlane_archive_seeds), or the fuzzer starts from refusals.
    const std::vector<std::pair<const char*, at::Table>> seeds = {
        {"seed-hi", at::exampleHi()},
        {"seed-section", at::exampleSection()},
        {"seed-indented", at::exampleIndented()},
        {"seed-two-partials", at::exampleTwoPartials()},
        {"seed-empty-root", at::exampleEmptyRoot()},
        {"seed-chain", at::exampleChain(6)},
        {"seed-names", at::exampleNames()},
        {"seed-deep-chain", at::exampleChain(20)},
    };
    for (const auto& [name, table] : seeds) {
        SCOPED_TRACE(name);
        const at::Bytes expected = at::encode(table);
        const std::string bytes = readFile(corpusDirectory() / name);
        EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
    }
}

}  // namespace
