// quorlane_cli::run: the help and version texts, the deprecation warning, failing
// streams, and the render job from files to the output.
#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "driver.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/version.hpp"

using quorlane_cli_test::readFile;
using quorlane_cli_test::RunResult;
using quorlane_cli_test::ScratchDir;
using quorlane_cli_test::writeFile;

namespace {

// Runs the driver on string streams so a test can compare the exact bytes written to each stream
// as well as the status.
RunResult runDriver(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = quorlane_cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

// A stream buffer that refuses every byte, as a closed or full output would.
class RefusingBuffer : public std::streambuf {
protected:
    // Both overrides report that nothing was accepted, so every write leaves the ostream with
    // badbit set, or throws when its exception mask is set.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Compared byte for byte with the driver's output, so any wording or spacing change in the help
// must be copied here.
const char* const helpText =
    "Usage: quorlanec -t <template> [-d <data>] [options]\n"
    "\n"
    "Render a Quorlane template using JSON or YAML data.\n"
    "\n"
    "Options:\n"
    "  -t, --template <file>     Template file (required)\n"
    "  -d, --data <file>         JSON or YAML data (default: null)\n"
    "  -l, --partial <name=file> Add a named partial; may be repeated\n"
    "  -o, --output <file>       Write output to a file instead of stdout\n"
    "  -n, --repeat <count>      Render 1-1000000 times (default: 1)\n"
    "  -r                         Deprecated ignored compatibility option\n"
    "  -h, --help                Show this help\n"
    "  -v, --version             Show version and feature information\n";

const char* const warning = "quorlanec: warning: -r is deprecated and ignored\n";

TEST(Driver, HelpTextIsPrintedExactly) {
    // In the third list -h follows valid options and precedes an unknown one; help still wins, and
    // the unknown option after it is never reported.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"-t", "x", "-d", "y.json", "-h", "--bogus"}}) {
        const RunResult result = runDriver(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, helpText);
        EXPECT_EQ(result.err, "");
    }
}

TEST(Driver, VersionNamesTheLibraryAndTheBuild) {
    // Built from the library's version string and this build's __cplusplus value rather than
    // literals. The -x after each spelling is unknown and must produce no error.
    const std::string expected = std::string("quorlanec ") + quorlane_version() +
                                 "\nJSON support: nlohmann/json\nYAML support: libyaml\nC++ standard: " +
                                 std::to_string(__cplusplus) + "\n";
    for (const char* spelling : {"-v", "--version"}) {
        const RunResult result = runDriver({spelling, "-x"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

TEST(Driver, DeprecationWarningOnlyForAnOptionReadBeforeTheStop) {
    // Two -r arguments give a single warning line, and it goes to err while help goes to out.
    RunResult result = runDriver({"-r", "-r", "-h"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, warning);
    EXPECT_EQ(result.out, helpText);

    // An -r placed after -h is never read, so no warning appears.
    result = runDriver({"-h", "-r"});
    EXPECT_EQ(result.err, "");

    // Alone, -r asks for a render without a template, which fails with status 1 after the warning.
    result = runDriver({"-r"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorlanec: A template file is required; use -t <file>\n");
}

TEST(Driver, FailingStreamsEndTheRunWithStatusOne) {
    RefusingBuffer refusing;
    std::ostream brokenOut(&refusing);
    std::ostringstream err;
    // The help text cannot be written, so the run returns 1 and reports stdout on err.
    EXPECT_EQ(quorlane_cli::run({"-h"}, brokenOut, err), 1);
    EXPECT_EQ(err.str(), "quorlanec: Cannot write to stdout\n");

    // A stream that throws on failure is a failing stream all the same.
    std::ostream throwingOut(&refusing);
    // With this mask the failing write throws instead of setting a flag; the driver must still end
    // with status 1 and the same message.
    throwingOut.exceptions(std::ios::badbit | std::ios::failbit);
    // Clears the text from the first run so only the second run's error line is compared.
    err.str("");
    EXPECT_EQ(quorlane_cli::run({"--version"}, throwingOut, err), 1);
    EXPECT_EQ(err.str(), "quorlanec: Cannot write to stdout\n");

    // The warning cannot be written, so neither can the error line; help is not printed.
    std::ostream brokenErr(&refusing);
    std::ostringstream out;
    EXPECT_EQ(quorlane_cli::run({"-r", "-h"}, out, brokenErr), 1);
    EXPECT_EQ(out.str(), "");

    std::ostream throwingErr(&refusing);
    throwingErr.exceptions(std::ios::badbit | std::ios::failbit);
    // The error line for the unknown option throws on write, and the run must still return 1
    // rather than let the exception escape.
    EXPECT_EQ(quorlane_cli::run({"--bogus"}, out, throwingErr), 1);
}

TEST(Driver, TokenizerErrorsShowTheirPositionOnlyWhenKnown) {
    struct Case {
        int line;
        int character;
        const char* expected;
    };
    // A position appears only when line and character are both positive: zero or negative in
    // either hides the whole suffix.
    for (const Case& c : {Case{2, 7, "quorlanec: bad tag at line 2, character 7\n"},
                          Case{0, 7, "quorlanec: bad tag\n"}, Case{3, 0, "quorlanec: bad tag\n"},
                          Case{-1, -1, "quorlanec: bad tag\n"}}) {
        std::ostringstream err;
        quorlane_cli::reportTokenizerError(err, quorlane::TokenizerException("bad tag", c.line, c.character));
        EXPECT_EQ(err.str(), c.expected);
    }
}

// Names and paths quoted from the input may hold line breaks; a failure stays one line.
TEST(Driver, AFailureIsOneLineWhateverTheMessageQuotes) {
    std::ostringstream err;
    // The quoted line break is written as the two characters backslash and n, and \r the same way,
    // so each report ends with exactly one newline.
    quorlane_cli::reportTokenizerError(err, quorlane::TokenizerException("Unclosed section 'a\nb'", 1, 1));
    quorlane_cli::reportError(err, "Cannot open data file 'x\r\ny': missing");
    EXPECT_EQ(err.str(),
              "quorlanec: Unclosed section 'a\\nb' at line 1, character 1\n"
              "quorlanec: Cannot open data file 'x\\r\\ny': missing\n");
}

// Each test gets its own scratch folder, deleted when the test ends, and path() joins a file name
// onto it.
class RenderJob : public testing::Test {
protected:
    ScratchDir dir;
    std::string path(const std::string& name) const { return dir / name; }
};

TEST_F(RenderJob, RendersTemplatePartialsAndDataToStdout) {
    // Combines two partials, an escaped {{name}}, an unescaped {{&name}} and a section over a
    // list, so one run checks all of them together.
    writeFile(path("page.txt"), "{{>head}}Hello {{name}}, {{#items}}<{{.}}>{{/items}}{{>foot}}");
    writeFile(path("head.txt"), "[{{title}}] ");
    writeFile(path("foot.txt"), " -- {{&name}}");
    // "A&B" comes out as A&amp;B through {{name}} but unchanged through {{&name}}, and the number
    // 2.50 keeps its trailing zero in the output.
    writeFile(path("data.json"), R"({"title": "T", "name": "A&B", "items": [1, 2.50, "x"]})");
    // Mixes the short -l with a separate value and the long --partial= spelling in one command
    // line.
    const RunResult result = runDriver({"-t", path("page.txt"), "-d", path("data.json"), "-l",
                                        "head=" + path("head.txt"), "--partial=foot=" + path("foot.txt")});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // No line end is added to the rendered text.
    EXPECT_EQ(result.out, "[T] Hello A&amp;B, <1><2.50><x> -- A&B");
}

TEST_F(RenderJob, WithoutDataTheTemplateSeesNull) {
    // With no -d the data is null, so x is false and the inverted section renders, while {{y}}
    // renders as nothing.
    writeFile(path("page.txt"), "{{#x}}set{{/x}}{{^x}}unset{{/x}}{{y}}.");
    const RunResult result = runDriver({"-t", path("page.txt")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "unset.");
}

TEST_F(RenderJob, RepeatedRendersWriteOnlyTheLastResult) {
    writeFile(path("page.txt"), "once\n");
    // The template is rendered three times but written only once.
    const RunResult result = runDriver({"-t", path("page.txt"), "-n", "3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "once\n");
}

TEST_F(RenderJob, OutputFileIsReplacedAndStdoutLeftEmpty) {
    writeFile(path("page.txt"), "new");
    // The old content is longer than the new text, so a leftover tail would show if the file were
    // not truncated.
    writeFile(path("out.txt"), "an older and longer content");
    const RunResult result = runDriver({"-t", path("page.txt"), "-o", path("out.txt")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(path("out.txt")), "new");
}

// Compiles the text directly to learn the library's own message and position, so the expected
// driver output is not tied to the tokenizer's wording. If the text compiles, the test is marked
// failed and line and character are left unchanged.
std::string tokenizerMessage(const std::string& text, int& line, int& character) {
    try {
        quorlane::compile(text);
    } catch (const quorlane::TokenizerException& e) {
        line = e.line();
        character = e.character();
        return e.what();
    }
    ADD_FAILURE() << "the template compiled: " << text;
    return "";
}

TEST_F(RenderJob, SyntaxErrorsNameTheFileAndPosition) {
    const std::string broken = "line one\n  {{#open}} never closed";
    int line = 0;
    int character = 0;
    const std::string message = tokenizerMessage(broken, line, character);
    // The driver prints a position only when both numbers are positive, so the expected suffix is
    // valid only after these checks.
    ASSERT_GT(line, 0);
    ASSERT_GT(character, 0);
    const std::string position = " at line " + std::to_string(line) + ", character " + std::to_string(character);

    writeFile(path("page.txt"), broken);
    RunResult result = runDriver({"-t", path("page.txt")});
    EXPECT_EQ(result.status, 1);
    // Expected form: label, quoted path, colon, library message, then the position.
    EXPECT_EQ(result.err, "quorlanec: template file '" + path("page.txt") + "': " + message + position + "\n");

    // Partials are compiled in the order of their names, not of the command line.
    writeFile(path("good.txt"), "fine");
    result = runDriver({"-t", path("good.txt"), "-l", "b=" + path("page.txt"), "-l", "a=" + path("page.txt")});
    // Only partial 'a' is reported, so the run stops at the first partial that fails to compile.
    EXPECT_EQ(result.err, "quorlanec: partial 'a' file '" + path("page.txt") + "': " + message + position + "\n");
}

// Returns the library's message for text that must fail to load as JSON, so expectations do not
// copy its wording.
std::string jsonMessage(const std::string& text) {
    try {
        quorlane::Data::fromJSON(text);
    } catch (const quorlane::Exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "the JSON loaded: " << text;
    return "";
}

TEST_F(RenderJob, AFailureBeforeWritingLeavesTheOutputFileAlone) {
    writeFile(path("page.txt"), "{{x}}");
    // The JSON ends after the colon, so loading fails before any render.
    writeFile(path("data.json"), "{\"x\": ");
    writeFile(path("out.txt"), "previous");
    // -o comes first on the command line, so the output file is already named when the data fails.
    const RunResult result = runDriver({"-o", path("out.txt"), "-t", path("page.txt"), "-d", path("data.json")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorlanec: data file '" + path("data.json") + "': " + jsonMessage("{\"x\": ") + "\n");
    EXPECT_EQ(readFile(path("out.txt")), "previous");
    // No temporary or partial file is left beside out.txt.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"data.json", "out.txt", "page.txt"}));
}

}  // namespace
