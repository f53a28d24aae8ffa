// The template language's conformance cases through archives: each case's compiled template
// and partials are written as an archive, loaded and rendered from it, and must give the
// case's expected text, as the compiled template does. The cases are read at run time from
// the folder named by QUORLANE_CONFORMANCE_DIR (default: the shared folder beside the
// project).
#include <gtest/gtest.h>

#include <vector>

#include "quorlane/quorlane.hpp"
#include "support/conformance_cases.hpp"

namespace {

void runFile(const std::string& file, const quorlane::Tokenizer& tokenizer = quorlane::Tokenizer()) {
    int rendered = 0;
    quorlane_test::forEachConformanceCase(file, [&rendered, &tokenizer](const quorlane_test::ConformanceCase& c) {
        const auto compiled = quorlane_test::compileWith(tokenizer, c.templateText);
        const std::vector<unsigned char> bytes =
            quorlane::serializeArchivedTemplate(compiled, c.partials, quorlane::ArchivedTemplateLimits());
        const quorlane::ArchivedTemplate archived =
            quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits());
        EXPECT_EQ(quorlane::render(archived, c.data()), c.expected);
        EXPECT_EQ(quorlane::render(compiled, c.data(), c.partials), c.expected);
        ++rendered;
    }, tokenizer);
    if (!::testing::Test::IsSkipped()) {
        EXPECT_GT(rendered, 0);
    }
}

TEST(ArchiveConformance, Interpolation) { runFile("interpolation.json"); }
TEST(ArchiveConformance, Comments) { runFile("comments.json"); }
TEST(ArchiveConformance, Delimiters) { runFile("delimiters.json"); }
TEST(ArchiveConformance, Sections) { runFile("sections.json"); }
TEST(ArchiveConformance, InvertedSections) { runFile("inverted.json"); }
TEST(ArchiveConformance, Partials) { runFile("partials.json"); }
TEST(ArchiveConformance, Lambdas) { runFile("lambdas.json"); }
TEST(ArchiveConformance, Inheritance) { runFile("inheritance.json", quorlane_test::layoutTokenizer()); }
TEST(ArchiveConformance, DynamicNames) { runFile("dynamic-names.json", quorlane_test::layoutTokenizer()); }

}  // namespace
