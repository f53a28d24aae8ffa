// The differential fuzzer's seeds through its harness. The two JSON readers are internals,
// so this program links the static library, apart from the other corpora.
#include <gtest/gtest.h>

#include "json_differential/json_differential_harness.hpp"
#include "support/fuzz_corpus.hpp"

namespace {

TEST(FuzzCorpus, JsonDifferential) {
    quorlane_test::runCorpus("json_differential", json_differential_fuzz::runJsonDifferentialInput);
}

}  // namespace
