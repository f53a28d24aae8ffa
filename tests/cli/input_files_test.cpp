// Reading input files within byte limits, compiling template files and loading data
// files by their extension.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/failure_of.hpp"
#include "cli_test_support.hpp"
#include "files.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

using quorlane_cli::DataFormat;
using quorlane_cli::readChunkSize;
using quorlane_cli_test::ScratchDir;
using quorlane_cli_test::writeFile;

namespace {

using quorlane_test::failureOf;

// The limit passed is the largest allowed size: a file of exactly that size is read whole and one
// byte less is refused.
TEST(InputFiles, FilesAreReadWholeUpToTheirLimit) {
    ScratchDir dir;
    // Sizes around the chunk size catch a limit checked only on whole chunks or only at the end.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, readChunkSize - 1, readChunkSize,
                                   readChunkSize + 1, 3 * readChunkSize}) {
        SCOPED_TRACE(size);
        std::string content;
        // Bytes cycle through every value including NUL, e.g. i = 37 gives 259 % 256 = 3.
        for (std::size_t i = 0; i < size; ++i) content.push_back(static_cast<char>(i * 7 % 256));
        const std::string path = dir / "input.bin";
        writeFile(path, content);
        EXPECT_EQ(quorlane_cli::readInputFile(path, "template file", size), content);
        if (size > 0) {
            // The refusal names the label and the path, not the sizes.
            EXPECT_EQ(failureOf([&] { quorlane_cli::readInputFile(path, "template file", size - 1); }),
                      "template file exceeds its input byte limit: " + path);
        }
    }
    // Line ends and NUL bytes pass untouched.
    const std::string raw("a\r\nb\0c\r", 7);
    // The length-taking constructor is needed because the literal holds a NUL that would otherwise
    // end the string early.
    writeFile(dir / "raw.txt", raw);
    EXPECT_EQ(quorlane_cli::readInputFile(dir / "raw.txt", "data file", 100), raw);
}

TEST(InputFiles, UnreadableFilesNameTheirLabel) {
    ScratchDir dir;
    const std::string missing = dir / "missing.txt";
    // A missing file names the label, the quoted path and the errno text.
    EXPECT_EQ(failureOf([&] { quorlane_cli::readInputFile(missing, "partial 'x' file", 10); }),
              "Cannot open partial 'x' file '" + missing + "': No such file or directory");
    // A folder opens but cannot be read, and that message carries no errno text.
    EXPECT_EQ(failureOf([&] { quorlane_cli::readInputFile(dir.path().string(), "template file", 10); }),
              "Cannot read template file '" + dir.path().string() + "'");
    // errno 0 gives a generic "I/O error" instead of a system text.
    EXPECT_EQ(quorlane_cli::errnoText(0), "I/O error");
    EXPECT_EQ(quorlane_cli::errnoText(ENOENT), "No such file or directory");
}

TEST(InputFiles, DataFormatComesFromTheExtension) {
    struct Case {
        const char* path;
        bool supported;
        DataFormat format;
    };
    const std::vector<Case> cases = {
        {"data.json", true, DataFormat::Json},   {"data.JSON", true, DataFormat::Json},
        {"data.Yml", true, DataFormat::Yaml},    {"dir/data.yaml", true, DataFormat::Yaml},
        {".json", true, DataFormat::Json},       {"dir\\x.YAML", true, DataFormat::Yaml},
        {"a.b/c.yml", true, DataFormat::Yaml},   {"data.json.bak", false, DataFormat::Json},
        {"data", false, DataFormat::Json},       {"dir.json/data", false, DataFormat::Json},
        {"dir.json\\data", false, DataFormat::Json}, {"data.", false, DataFormat::Json},
        {"data.jsonl", false, DataFormat::Json}, {"data.yml ", false, DataFormat::Json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.supported) {
            EXPECT_EQ(quorlane_cli::detectDataFormat(c.path), c.format);
        } else {
            EXPECT_EQ(failureOf([&] { quorlane_cli::detectDataFormat(c.path); }),
                      std::string("Unsupported data file type for '") + c.path +
                          "'; expected .json, .yml, or .yaml");
        }
    }
}

TEST(InputFiles, DataFilesAreCheckedThenConverted) {
    ScratchDir dir;
    const quorlane::Data::ParseLimits limits;
    // The name is refused before the file is looked for.
    const std::string unsupported = dir / "missing.txt";
    // The file does not exist, yet the type error is reported, so the extension is checked before
    // any open.
    EXPECT_EQ(failureOf([&] { quorlane_cli::loadDataFile(unsupported, limits); }),
              "Unsupported data file type for '" + unsupported + "'; expected .json, .yml, or .yaml");

    const std::string empty = dir / "empty.yaml";
    writeFile(empty, "");
    // A zero-byte file is refused with the driver's own message, while a single space reaches the
    // YAML parser and its message is prefixed with label and path.
    EXPECT_EQ(failureOf([&] { quorlane_cli::loadDataFile(empty, limits); }), "Data file is empty: " + empty);

    const std::string blank = dir / "blank.yml";
    writeFile(blank, " ");
    EXPECT_EQ(failureOf([&] { quorlane_cli::loadDataFile(blank, limits); }),
              "data file '" + blank + "': Invalid YAML data: no document in the stream");

    const std::string json = dir / "bad.json";
    writeFile(json, " ");
    std::string converterMessage;
    try {
        // Captures the converter's wording for a blank JSON text so the expected message is not
        // hardcoded.
        quorlane::Data::fromJSON(" ");
    } catch (const quorlane::Exception& e) {
        converterMessage = e.what();
    }
    ASSERT_FALSE(converterMessage.empty());
    EXPECT_EQ(failureOf([&] { quorlane_cli::loadDataFile(json, limits); }),
              "data file '" + json + "': " + converterMessage);

    quorlane::Data::ParseLimits small;
    // A limit of 3 against a 4-byte file; the upper-case .JSON is accepted, so the size limit is
    // what fails.
    small.maxInputBytes = 3;
    const std::string big = dir / "big.JSON";
    writeFile(big, "1234");
    EXPECT_EQ(failureOf([&] { quorlane_cli::loadDataFile(big, small); }),
              "data file exceeds its input byte limit: " + big);

    const std::string yaml = dir / "ok.yaml";
    writeFile(yaml, "n: 5\n");
    // A valid YAML mapping loads, and key n holds the integer 5.
    EXPECT_EQ(quorlane_cli::loadDataFile(yaml, limits).find("n")->integerValue(), 5);
}

TEST(InputFiles, TemplateSyntaxErrorsKeepTheirPosition) {
    ScratchDir dir;
    const std::string path = dir / "page.txt";
    const std::string text = "ok\n{{/unopened}}";
    writeFile(path, text);
    try {
        // Compiling the same text directly captures the library's exception for comparison.
        quorlane::compile(text);
        FAIL() << "the template compiled";
    } catch (const quorlane::TokenizerException& original) {
        try {
            quorlane_cli::compileTemplateFile(path, "partial 'p' file", quorlane::Tokenizer::Limits());
            FAIL() << "the template file compiled";
        } catch (const quorlane::TokenizerException& e) {
            // The rethrown exception keeps its type, line and character; only its message gains
            // the label and quoted path.
            EXPECT_EQ(std::string(e.what()), "partial 'p' file '" + path + "': " + original.what());
            EXPECT_EQ(e.line(), original.line());
            EXPECT_EQ(e.character(), original.character());
        }
    }
    quorlane::Tokenizer::Limits limits;
    // The file holds 16 bytes, so a limit of 1 refuses it before compiling, with the template
    // label in the message.
    limits.maxInputBytes = 1;
    EXPECT_EQ(failureOf([&] { quorlane_cli::compileTemplateFile(path, "template file", limits); }),
              "template file exceeds its input byte limit: " + path);
}

}  // namespace
