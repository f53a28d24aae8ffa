// Reading quorlanec's arguments: every spelling of every option and every refusal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver.hpp"

using quorlane_cli::Mode;
using quorlane_cli::Options;
using quorlane_cli::readOptions;
using Args = std::vector<std::string>;

namespace {

// The error line and status of a run that fails before any file is touched.
std::string failureOf(const Args& args) {
    // Runs the driver on string streams, checks for status 1 with nothing on out, and returns the
    // error text.
    std::ostringstream out;
    std::ostringstream err;
    const int status = quorlane_cli::run(args, out, err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), "");
    return err.str();
}

TEST(Options, SpellingsOfValueOptionsAreEquivalent) {
    // Separate, attached, long with a separate value and long with '=' must all give the same
    // path.
    for (const Args& args : {Args{"-t", "page.txt"}, Args{"-tpage.txt"}, Args{"--template", "page.txt"},
                             Args{"--template=page.txt"}}) {
        EXPECT_EQ(readOptions(args).templatePath, "page.txt");
    }
    // "007" reads as 7, "a=b=c" splits at the first '=', -r may repeat, and a final "--" with
    // nothing after it is accepted.
    const Options options = readOptions({"--data=d.json", "-oout.txt", "--repeat", "007", "-l", "a=b=c",
                                         "--partial=z=z.txt", "-r", "-r", "--"});
    EXPECT_EQ(options.mode, Mode::Render);
    EXPECT_EQ(options.dataPath, "d.json");
    EXPECT_EQ(options.outputPath, "out.txt");
    EXPECT_EQ(options.renderCount, 7u);
    EXPECT_TRUE(options.renderCountSet);
    EXPECT_TRUE(options.compatibilityOptionSeen);
    const std::map<std::string, std::string> partials = {{"a", "b=c"}, {"z", "z.txt"}};
    EXPECT_EQ(options.partialPaths, partials);
}

TEST(Options, ValuesAreTakenWhateverTheyLookLike) {
    // The next argument is taken as the value even when it looks like an option or the stop
    // marker.
    EXPECT_EQ(readOptions({"-t", "-d"}).templatePath, "-d");
    EXPECT_EQ(readOptions({"-t", "--"}).templatePath, "--");
    // Parsed as -o with the attached value "utput.txt", not as a long option.
    EXPECT_EQ(readOptions({"-output.txt"}).outputPath, "utput.txt");
    EXPECT_EQ(readOptions({"-lname=file"}).partialPaths.at("name"), "file");
    // Everything after the first '=' is the value, including a second '='.
    EXPECT_EQ(readOptions({"--data==x"}).dataPath, "=x");
    EXPECT_EQ(readOptions({"-n1000000"}).renderCount, 1000000u);
    // Leading zeros are not limited: 25 digits still parse as 1.
    EXPECT_EQ(readOptions({"-n", "0000000000000000000000001"}).renderCount, 1u);
}

TEST(Options, HelpAndVersionStopTheReading) {
    // Once -h is read, the rest is ignored, even an unknown option and a stray argument.
    EXPECT_EQ(readOptions({"-t", "x", "-h", "--bogus", "stray"}).mode, Mode::Help);
    EXPECT_EQ(readOptions({"--version", "-t"}).mode, Mode::Version);
    // Whichever of -v and -h comes first decides the mode.
    EXPECT_EQ(readOptions({"-v", "-h"}).mode, Mode::Version);
    EXPECT_FALSE(readOptions({"-h", "-r"}).compatibilityOptionSeen);
    // Only arguments before the stop are examined, and they are checked as usual.
    EXPECT_EQ(failureOf({"--bogus", "-h"}), "quorlanec: Unknown option: --bogus\n");
}

TEST(Options, BadArgumentsAreRefusedWithTheirMessage) {
    struct Case {
        Args args;
        const char* message;
    };
    // An empty value counts as missing, and "--template=" is reported under -t. Text that is not
    // all digits gets the integer message even when it would overflow, while all-digit values
    // outside 1..1000000 get the range message. Repeating an option is refused even with the same
    // value, -rx is unknown because -r takes no value, and a partial needs a non-empty name and
    // file.
    const std::vector<Case> cases = {
        {{}, "A template file is required; use -t <file>"},
        {{"-r"}, "A template file is required; use -t <file>"},
        {{"-d", "data.json"}, "A template file is required; use -t <file>"},
        {{"page.txt"}, "Unexpected argument: page.txt"},
        {{""}, "Unexpected argument: "},
        {{"-t", "x", "--", "extra"}, "Unexpected argument: extra"},
        {{"--", "--"}, "Unexpected argument: --"},
        {{"-"}, "Unknown option: -"},
        {{"--templates=x"}, "Unknown option: --templates=x"},
        {{"--data-file", "x"}, "Unknown option: --data-file"},
        {{"-rx"}, "Unknown option: -rx"},
        {{"-x"}, "Unknown option: -x"},
        {{"-t"}, "Option -t requires an argument"},
        {{"--template"}, "Option --template requires an argument"},
        {{"--template="}, "Option -t requires an argument"},
        {{"-t", ""}, "Option -t requires an argument"},
        {{"-n", ""}, "Option -n requires an argument"},
        {{"-t", "x", "--partial"}, "Option --partial requires an argument"},
        {{"-t=page.txt"}, "Option -t does not use '='; separate its value or use --template=<value>"},
        {{"-l=a=b"}, "Option -l does not use '='; separate its value or use --partial=<value>"},
        {{"-t", "a", "--template", "b"}, "Template file was specified more than once"},
        {{"-d", "a", "-db"}, "Data file was specified more than once"},
        {{"-o", "a", "--output=b"}, "Output file was specified more than once"},
        {{"-n", "2", "-n", "2"}, "Render count was specified more than once"},
        {{"-n", "+5"}, "Render count must be a positive integer: +5"},
        {{"-n", "-7"}, "Render count must be a positive integer: -7"},
        {{"-n", " 7"}, "Render count must be a positive integer:  7"},
        {{"-n", "7x"}, "Render count must be a positive integer: 7x"},
        {{"-n", "0x10"}, "Render count must be a positive integer: 0x10"},
        {{"-n", "99999999999999999999x"}, "Render count must be a positive integer: 99999999999999999999x"},
        {{"-n", "0"}, "Render count must be between 1 and 1000000: 0"},
        {{"-n", "000"}, "Render count must be between 1 and 1000000: 000"},
        {{"-n", "1000001"}, "Render count must be between 1 and 1000000: 1000001"},
        {{"-n", "18446744073709551616"}, "Render count must be between 1 and 1000000: 18446744073709551616"},
        {{"-l", "x"}, "Partial must use the form <name>=<file>: x"},
        {{"-l", "=x"}, "Partial must use the form <name>=<file>: =x"},
        {{"-l", "x="}, "Partial must use the form <name>=<file>: x="},
        {{"-l", "a=1", "-la=2"}, "Duplicate partial name: a"},
    };
    for (const Case& c : cases) {
        // Labels a failing case with its argument list.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(failureOf(c.args), std::string("quorlanec: ") + c.message + "\n");
    }
}

}  // namespace
