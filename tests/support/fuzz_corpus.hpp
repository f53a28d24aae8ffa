// Runs a fuzzer's seeds, and the inputs it once failed on, through its harness.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorlane_test {

using Harness = std::string (*)(const std::uint8_t*, std::size_t);

/// The seeds of `target`, and the inputs its fuzzer once failed on, when there are any.
inline void runCorpus(const std::string& target, Harness harness) {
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

}  // namespace quorlane_test
