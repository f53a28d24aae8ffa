// The guide's code samples: shown in the guide exactly as kept in docs/samples, and doing
// what the guide says they do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "quorlane/quorlane.hpp"

// Defined by the samples.
std::string greet();
quorlane::Data makeOrder();
quorlane::Data loadOrder();
quorlane::Data makePerson();
quorlane::Data withRank(const quorlane::Data& record);
quorlane::Data fromContainers();
quorlane::Data fromConfig(const nlohmann::json& config);
std::string page();
std::string shout();
std::string literalMode(const quorlane::CompiledTemplate& page, const quorlane::Data& data);
std::string bounded(const quorlane::CompiledTemplate& page, const quorlane::Data& data);
void storePage(const std::string& path);
std::string renderStored(const std::string& path, const quorlane::Data& data);
std::string nginxHeader(const quorlane::Data& data);
std::string strictGreeting(const quorlane::Data& data);
std::string renderWithFolder(const quorlane::CompiledTemplate& page, const quorlane::Data& data,
                             const std::filesystem::path& folder);
std::vector<std::string> pages(const quorlane::Data& site, const quorlane::Data& records);
void appendAll(const quorlane::CompiledTemplate& row, const quorlane::Data& rows, std::string& buffer);
bool writePage(const quorlane::CompiledTemplate& page, const quorlane::Data& data, std::FILE* file);
std::string homePage();
std::string feed();

namespace {

// Reads the file in binary mode so that the guide's blocks and the sample files are compared byte
// for byte.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each ```cpp fence in guide.md is paired, in order, with the sample files sorted by path. The
// counts must match, and block n must equal file n.
TEST(Guide, ShowsEverySampleFileExactly) {
    // QUORLANE_DOCS_DIR comes from the build as a preprocessor definition.
    const std::filesystem::path docs = QUORLANE_DOCS_DIR;
    const std::string guide = readFile(docs / "guide.md");
    std::vector<std::string> blocks;
    const std::string open = "```cpp\n", close = "```";
    // Each search resumes after the previous block's closing fence, so a closing ``` is never
    // taken as the start of another block.
    for (std::size_t at = guide.find(open); at != std::string::npos; at = guide.find(open, at)) {
        at += open.size();
        std::size_t end = guide.find(close, at);
        // An unterminated fence stops the test here instead of taking the rest of the guide as a
        // block.
        ASSERT_NE(end, std::string::npos);
        blocks.push_back(guide.substr(at, end - at));
        at = end + close.size();
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(docs / "samples")) files.push_back(entry.path());
    // directory_iterator gives no fixed order. Sorting makes the match depend on file names, so
    // sample names must sort in the order their blocks appear in the guide.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(blocks.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        EXPECT_EQ(blocks[i], readFile(files[i]));
    }
}

TEST(Guide, SamplesDoWhatTheGuideSays) {
    EXPECT_EQ(greet(), "Hello world!");
    EXPECT_EQ(page(), "Items:\n  - a\n  - b\n");
    EXPECT_EQ(shout(), "HI ADA");
    EXPECT_EQ(homePage(), "<title>Home</title>\n<main>\n  <p>Hello Ada!</p>\n</main>\n");
    EXPECT_EQ(feed(), "[note] hi\n[photo] a.png\n");
    quorlane::Data order = makeOrder();
    // The order's items are iterated, with {{.}} naming each element in turn.
    EXPECT_EQ(quorlane::render(quorlane::compile("{{id}} {{total}}{{#items}} {{.}}{{/items}}"), order),
              "42 7.50 tea cake");
    // loadOrder must produce the same total as makeOrder.
    EXPECT_EQ(loadOrder().find("total")->toString(), "7.50");

    const quorlane::Data person = makePerson();
    std::string keys;
    for (const auto& member : person.objectItems()) keys += member.first + " ";
    // "name age tags active" is not in alphabetical order, so objectItems does not sort its keys.
    EXPECT_EQ(keys, "name age tags active ");
    const quorlane::Data ranked = withRank(person);
    const auto card = quorlane::compile("{{name}} {{age}}{{#tags}} {{.}}{{/tags}} {{rank}}");
    EXPECT_EQ(quorlane::render(card, ranked), "Ada 37 x y 1");
    // The original person still renders age 36 and no rank. withRank therefore returns a changed
    // copy and leaves its argument untouched.
    EXPECT_EQ(quorlane::render(card, person), "Ada 36 x y ");
    // The empty brackets show that nickname renders as nothing.
    EXPECT_EQ(quorlane::render(quorlane::compile("{{#ada}}{{.}}{{/ada}} {{#grace}}{{.}}{{/grace}} [{{nickname}}]"),
                               fromContainers()),
              "910 8 []");
    EXPECT_EQ(fromContainers().objectItems().front().first, "ada");
    EXPECT_EQ(quorlane::render(quorlane::compile("{{site.name}}"),
                               fromConfig(nlohmann::json{{"site", {{"name", "example"}}}})),
              "example");

    quorlane::Data data = quorlane::Data::object();
    data.set("f", quorlane::Data::lambda([](const quorlane::LambdaCall&) { return quorlane::LambdaResult("{{x}}"); }));
    EXPECT_EQ(literalMode(quorlane::compile("{{f}}"), data), "{{x}}");
    // The process id in the file name keeps concurrent test runs from sharing a file, and the file
    // is removed after use.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quorlane-guide-" + std::to_string(::getpid()) + ".qar")).string();
    storePage(path);
    EXPECT_EQ(renderStored(path, quorlane::Data::fromJSON(R"({"title":"Home","site":"example"})")),
              "Home\n-- example\n");
    std::filesystem::remove(path);

    const quorlane::Data policy = quorlane::Data::fromJSON(R"({"policy": "default-src 'self'"})");
    EXPECT_EQ(nginxHeader(policy), "add_header Content-Security-Policy \"default-src 'self'\";");
    try {
        strictGreeting(quorlane::Data::fromJSON(R"({"customer": {"first_name": "Ada"}})"));
        ADD_FAILURE() << "a misspelt name passes";
    } catch (const quorlane::Exception& e) {
        // The strict render names the whole dotted path it could not resolve, together with its
        // position in the template.
        EXPECT_STREQ(e.what(), "Unresolved name 'customer.firstname' at line 1, character 6");
    }
    EXPECT_EQ(strictGreeting(quorlane::Data::fromJSON(R"({"customer": {"firstname": "Ada"}})")), "Dear Ada,");

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quorlane-guide-partials-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "row.tmpl") << "<{{.}}>";
    // Only the folder's row.tmpl produces output, once per list element. {{>../row}} and {{>none}}
    // add nothing.
    EXPECT_EQ(renderWithFolder(quorlane::compile("{{#l}}{{>row}}{{/l}}{{>../row}}{{>none}}"),
                               quorlane::Data::fromJSON(R"({"l": [1, 2]})"), folder),
              "<1><2>");
    std::filesystem::remove_all(folder);

    const quorlane::Data site = quorlane::Data::fromJSON(R"({"site": {"name": "Docs"}})");
    // One page is produced per record, each also drawing on the shared site data.
    EXPECT_EQ(pages(site, quorlane::Data::fromJSON(R"([{"title": "A"}, {"title": "B"}])")),
              (std::vector<std::string>{"A | Docs", "B | Docs"}));

    std::string buffer = "rows:";
    // appendAll adds to the existing buffer rather than replacing its "rows:" prefix.
    appendAll(quorlane::compile(" {{.}}"), quorlane::Data::fromJSON("[1, 2, 3]"), buffer);
    EXPECT_EQ(buffer, "rows: 1 2 3");
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(writePage(quorlane::compile("{{#l}}{{.}},{{/l}}"), quorlane::Data::fromJSON(R"({"l": [1, 2]})"), file));
    std::rewind(file);
    // The buffer is zero-filled and larger than the four bytes written, so EXPECT_STREQ sees a
    // terminated string.
    char written[16] = {};
    // The file is rewound first, so this reads back exactly what writePage wrote: four bytes,
    // "1,2,".
    EXPECT_EQ(std::fread(written, 1, sizeof written, file), 4u);
    EXPECT_STREQ(written, "1,2,");
    std::fclose(file);

    std::string many = "{\"l\":[1";
    // This builds a list of 60,000 ones. The failure text below counts 120,000 visits, two per
    // element, against bounded's limit of 100,000.
    for (int i = 1; i < 60000; ++i) many += ",1";
    many += "]}";
    try {
        bounded(quorlane::compile("{{#l}}{{.}}{{/l}}"), quorlane::Data::fromJSON(many));
        ADD_FAILURE() << "120,000 node visits pass a limit of 100,000";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Render node visit limit exceeded");
    }
}

}  // namespace
