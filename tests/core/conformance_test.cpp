// The template language's public conformance cases, through the public API.
#include <gtest/gtest.h>

#include "quorlane/quorlane.hpp"
#include "support/conformance_cases.hpp"

namespace {

void runFile(const std::string& file) {
    quorlane_test::forEachConformanceCase(file, [](const quorlane_test::ConformanceCase& c) {
        EXPECT_EQ(quorlane::render(quorlane::compile(c.templateText), c.data(), c.partials), c.expected);
    });
}

// The optional modules, with their switches on; through a `Quorlane`, which compiles and
// renders with the same tokenizer.
void runFileWithLayouts(const std::string& file) {
    const quorlane::Tokenizer tokenizer = quorlane_test::layoutTokenizer();
    quorlane_test::forEachConformanceCase(
        file,
        [&tokenizer](const quorlane_test::ConformanceCase& c) {
            quorlane::Quorlane q;
            q.tokenizer = tokenizer;
            EXPECT_EQ(q.render(q.compile(c.templateText), c.data(), c.partials), c.expected);
        },
        tokenizer);
}

TEST(Conformance, Interpolation) { runFile("interpolation.json"); }
TEST(Conformance, Comments) { runFile("comments.json"); }
TEST(Conformance, Delimiters) { runFile("delimiters.json"); }
TEST(Conformance, Sections) { runFile("sections.json"); }
TEST(Conformance, InvertedSections) { runFile("inverted.json"); }
TEST(Conformance, Partials) { runFile("partials.json"); }
TEST(Conformance, Lambdas) { runFile("lambdas.json"); }
TEST(Conformance, Inheritance) { runFileWithLayouts("inheritance.json"); }
TEST(Conformance, DynamicNames) { runFileWithLayouts("dynamic-names.json"); }

}  // namespace
