// The real quorlane binary: each subcommand run as a user runs it, with files in a scratch
// folder, standard input, the environment, and the exit status and error line compared
// exactly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "quorlane/archive.hpp"
#include "quorlane/version.hpp"
#include "tool.hpp"

using quorlane_cli_test::readFile;
using quorlane_cli_test::RunResult;
using quorlane_cli_test::ScratchDir;
using quorlane_cli_test::writeFile;

namespace {

// Runs the program in `dir` with `args`, `input` on its standard input and exactly
// `environment` as its environment.
RunResult runQuorlane(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& input = "",
                      std::vector<std::string> environment = {}) {
    // The input file is written even when empty, so standard input is always an empty or given
    // file and never the test's terminal.
    const std::string inPath = dir / "captured.in";
    const std::string outPath = dir / "captured.out";
    const std::string errPath = dir / "captured.err";
    writeFile(inPath, input);
    std::vector<std::string> words = {QUORLANE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The child gets exactly these entries as its environment, so an empty list means an empty
    // environment and no inherited variables.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Changing into the scratch folder lets relative paths in args name files there. 126 marks
        // a failed setup and 127 a failed exec.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir.path().c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return {-1, "", "cannot run the program"};
    // A death by signal is reported as 128 plus the signal number.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, readFile(outPath), readFile(errPath)};
}

// The same run in this process, through the driver with string streams.
RunResult runTool(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    quorlane_tool::Process process;
    process.in = &in;
    process.out = &out;
    process.err = &err;
    const int status = quorlane_tool::run(args, process);
    return {status, out.str(), err.str()};
}

void expectSuccess(const RunResult& result, const std::string& out) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, out);
}

// A failure must leave stdout empty and write exactly one line with the "quorlane: " prefix to
// stderr.
void expectFailure(const RunResult& result, int status, const std::string& message) {
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quorlane: " + message + "\n");
}

TEST(QuorlaneRender, MergesDataFilesInOrderAndAppliesSettings) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "{{a}}|{{o.x}}|{{o.y}}|{{o.z.w}}|{{#l}}{{.}},{{/l}}|{{n}}");
    writeFile(dir / "one.json", R"({"a": "1", "o": {"x": "x1", "y": "y1", "z": {"w": "w1"}}, "l": [1, 2], "n": 7})");
    writeFile(dir / "two.yaml", "o:\n  y: y2\n  z: {v: 0}\nl: [3]\n");
    writeFile(dir / "list.json", "[1]");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    } cases[] = {
        {{"render", "t.tmpl"}, "", "|||||"},
        {{"render", "t.tmpl", "one.json"}, "", "1|x1|y1|w1|1,2,|7"},
        // Objects merge member by member, lists and scalars are replaced.
        {{"render", "t.tmpl", "one.json", "two.yaml"}, "", "1|x1|y2|w1|3,|7"},
        {{"render", "t.tmpl", "two.yaml", "one.json"}, "", "1|x1|y1|w1|1,2,|7"},
        // A value that is no object replaces the whole data, and is replaced in turn.
        {{"render", "t.tmpl", "one.json", "list.json", "two.yaml"}, "", "||y2||3,|"},
        {{"render", "t.tmpl", "one.json", "-"}, R"({"a": "in", "o": {"x": "<x>"}})", "in|&lt;x&gt;|y1|w1|1,2,|7"},
        {{"render", "t.tmpl", "-", "--format", "yaml"}, "a: yaml\nn: 8\n", "yaml|||||8"},
        {{"render", "t.tmpl", "one.json", "--set", "o.z.w=set", "--set", "n=a=b"}, "", "1|x1|y1|set|1,2,|a=b"},
        {{"render", "t.tmpl", "one.json", "--set-json", "l=[true, 2.50]", "--set", "o=flat"}, "", "1||||true,2.50,|7"},
        {{"render", "t.tmpl", "--set", "a=only"}, "", "only|||||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        expectSuccess(runQuorlane(dir, c.args, c.input), c.out);
    }
}

TEST(QuorlaneRender, EnvironmentIsTheObjectEnv) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "{{env.GREETING}} {{env.EMPTY}}|{{env.WITH_EQUALS}}|{{#env}}in env{{/env}}");
    // An empty value stays present as an empty string, and WITH_EQUALS keeps everything after its
    // first '='.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "--env"}, "", {"GREETING=hi <you>", "EMPTY=", "WITH_EQUALS=a=b"}),
                  "hi &lt;you&gt; |a=b|in env");
    // Without --env there is no env object, so the names are empty and the env section is skipped
    // even though GREETING is set.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl"}, "", {"GREETING=hi"}), " ||");
}

TEST(QuorlaneRender, PartialFolderNamesFilesByRelativePathAndReadsThemOnFirstUse) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "parts" / "cards");
    std::filesystem::create_directories(dir.path() / "parts" / ".hidden");
    writeFile(dir / "t.tmpl", "{{>cards/product}}|{{>footer}}|{{>head.min}}|{{>.hidden/x}}");
    writeFile(dir / "parts/cards/product.html", "[{{name}} {{>cards/price}}]");
    writeFile(dir / "parts/cards/price.txt", "{{price}}");
    writeFile(dir / "parts/footer", "end");
    writeFile(dir / "parts/head.min.html", "head");
    writeFile(dir / "parts/.hidden/x.html", "never");
    // Neither of these is used: a broken file and a link to nothing must not fail the render.
    writeFile(dir / "parts/broken.html", "{{#open}} never closed");
    std::filesystem::create_symlink(dir / "nowhere.html", dir.path() / "parts" / "gone.html");
    writeFile(dir / "d.json", R"({"name": "Lamp", "price": 12})");
    // Traced: cards/product finds product.html and its cards/price finds price.txt. footer finds
    // the file with no extension, and head.min finds head.min.html. .hidden/x renders nothing
    // although x.html exists there.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "d.json", "-p", "parts"}), "[Lamp 12]|end|head|");

    writeFile(dir / "uses-broken.tmpl", "a {{>broken}}");
    // A broken partial fails only once a template uses it, and the message names both the partial
    // and its file.
    expectFailure(runQuorlane(dir, {"render", "uses-broken.tmpl", "-p", "parts"}), 1,
                  "partial 'broken' file 'parts/broken.html': Unclosed section 'open' at line 1, character 1");
    writeFile(dir / "uses-gone.tmpl", "{{>gone}}");
    expectFailure(runQuorlane(dir, {"render", "uses-gone.tmpl", "-p", "parts"}), 1,
                  "Cannot open partial 'gone' file 'parts/gone.html': No such file or directory");
    // A named partial wins over a folder's file of the same name.
    writeFile(dir / "other-footer.txt", "other");
    // No data file is given, so name and price render empty inside the brackets.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "-p", "parts", "-l", "footer=other-footer.txt"}),
                  "[ ]|other|head|");
}

TEST(QuorlaneRender, DelimitersApplyToTemplateAndPartials) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "<% name %> {{kept}} <%> p %>");
    writeFile(dir / "p.txt", "<%& name %>");
    // {{kept}} stays literal under the new markers. The partial p is read with the same
    // delimiters, and its unescaped tag gives a&b raw.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "--set", "name=a&b", "-l", "p=p.txt", "--delimiters", "<% %>"}),
                  "a&amp;b {{kept}} a&b");
}

TEST(QuorlaneRender, LimitsCanBeSetOnTheCommandLine) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "{{a}}");
    writeFile(dir / "d.json", R"({"a": "12345"})");
    // --max-output is inclusive: 5 allows the 5-byte "12345", while 4 fails the render.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "d.json", "--max-output", "5"}), "12345");
    expectFailure(runQuorlane(dir, {"render", "t.tmpl", "d.json", "--max-output", "4"}), 1,
                  "template file 't.tmpl': Render output byte limit exceeded");
    // d.json is 14 bytes, more than the input limit of 10.
    expectFailure(runQuorlane(dir, {"render", "t.tmpl", "d.json", "--max-input", "10"}), 1,
                  "data file exceeds its input byte limit: d.json");
}

TEST(QuorlaneRender, OutputFileIsWrittenWhole) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "new {{a}}");
    writeFile(dir / "out.txt", "old");
    // A failure to read the data comes before any write, so out.txt keeps "old".
    expectFailure(runQuorlane(dir, {"render", "t.tmpl", "missing.json", "-o", "out.txt"}), 1,
                  "Cannot open data file 'missing.json': No such file or directory");
    EXPECT_EQ(readFile(dir / "out.txt"), "old");
    // With -o the rendered text goes to the file and stdout stays empty.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "--set", "a=1", "-o", "out.txt"}), "");
    EXPECT_EQ(readFile(dir / "out.txt"), "new 1");
}

TEST(QuorlaneBatch, EachRecordGivesTheFileItsRenderAloneGives) {
    ScratchDir dir;
    // 1000 records are rendered with 2 jobs. Each file must equal a single render of that record
    // alone, with the root's site copied into it.
    constexpr int records = 1000;
    std::string json = R"({"site": "Shop & Co", "pages": [)";
    for (int i = 0; i < records; ++i) {
        json += (i ? "," : "") + std::string(R"({"slug": "p)") + std::to_string(i) + R"(", "title": "Item <)" +
                std::to_string(i) + R"(>", "tags": [)" + std::to_string(i % 7) + "," + std::to_string(i % 3) + "]}";
    }
    json += "]}";
    writeFile(dir / "site.json", json);
    writeFile(dir / "page.tmpl", "{{site}}: {{title}}\n{{#tags}}  {{>tag}}\n{{/tags}}{{slug}}.");
    writeFile(dir / "tag.txt", "<tag {{.}}>");
    const RunResult batch = runQuorlane(dir, {"render", "page.tmpl", "site.json", "--each", "pages", "-l",
                                              "tag=tag.txt", "-o", "site/{{slug}}/index.html", "--jobs", "2"});
    expectSuccess(batch, "Wrote 1000 files\n");
    for (int i = 0; i < records; ++i) {
        const std::string slug = "p" + std::to_string(i);
        const std::string item = dir / ("item" + std::to_string(i) + ".json");
        writeFile(item, R"({"site": "Shop & Co", "slug": ")" + slug + R"(", "title": "Item <)" + std::to_string(i) +
                            R"(>", "tags": [)" + std::to_string(i % 7) + "," + std::to_string(i % 3) + "]}");
        // The single render runs in process for speed, which is why every path here is absolute.
        const RunResult alone = runTool({"render", dir / "page.tmpl", item, "-l", "tag=" + (dir / "tag.txt")});
        ASSERT_EQ(alone.status, 0) << alone.err;
        ASSERT_EQ(readFile(dir / ("site/" + slug + "/index.html")), alone.out) << slug;
    }
}

TEST(QuorlaneBatch, TwoItemsNamingOnePathAreRefusedBeforeAnythingIsWritten) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "{{name}}");
    writeFile(dir / "d.json", R"({"items": [{"name": "a"}, {"name": "b"}, {"name": "c"}, {"name": "./b"}]})");
    expectFailure(runQuorlane(dir, {"render", "t.tmpl", "d.json", "--each", "items", "-o", "out/{{name}}"}), 1,
                  "Items 2 and 4 would both write 'out/./b'; nothing was written");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    expectFailure(runQuorlane(dir, {"render", "t.tmpl", "d.json", "--each", "name", "-o", "{{name}}"}), 1,
                  "--each name names no list in the data");
    // Paths are text: a name is not escaped in them.
    writeFile(dir / "amp.json", R"({"items": [{"name": "a&b"}]})");
    // The path template is not HTML-escaped and gives "a&b.txt", while the file's content is
    // escaped as usual.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "amp.json", "--each", "items", "-o", "{{name}}.txt"}),
                  "Wrote 1 file\n");
    EXPECT_EQ(readFile(dir / "a&b.txt"), "a&amp;b");
}

TEST(QuorlaneBatch, ProgressShowsOnATerminalOnly) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "{{.}}");
    writeFile(dir / "d.json", R"({"items": ["a", "b"]})");
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        quorlane_tool::Process process;
        process.in = &in;
        process.out = &out;
        process.err = &err;
        process.errIsTerminal = terminal;
        const std::vector<std::string> args = {"render", dir / "t.tmpl", dir / "d.json", "--each", "items",
                                               "--jobs", "1", "-o", dir / "{{.}}.txt"};
        EXPECT_EQ(quorlane_tool::run(args, process), 0);
        EXPECT_EQ(out.str(), "Wrote 2 files\n");
        // On a terminal each count overwrites the last after a carriage return, and the final ESC
        // [K clears the line. Otherwise stderr stays empty.
        EXPECT_EQ(err.str(), terminal ? "\rrendered 1 of 2\rrendered 2 of 2\r\x1b[K" : "");
        EXPECT_EQ(readFile(dir / "b.txt"), "b");
    }
}

TEST(QuorlaneBatch, EachItemIsTheDataOfItsRenderWithTheRestAroundIt) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "[{{n}}|{{#.}}x{{/.}}]");
    writeFile(dir / "d.json", R"({"n": "root", "items": [{"n": "own", "f": "a"}, false], "more": [[1, 2]]})");
    const std::string path = "{{#f}}{{f}}{{/f}}{{^f}}none{{/f}}.txt";
    // Item 1 has f, so its path is "a.txt". Item 2 is false, so f is missing and the inverted
    // section gives "none.txt".
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "d.json", "--each", "items", "-o", path}), "Wrote 2 files\n");
    // The object item is the section's value, so x appears once, and its own n hides the root's.
    EXPECT_EQ(readFile(dir / "a.txt"), "[own|x]");
    // A false item yields root's n through the surrounding data and an empty {{#.}} section.
    EXPECT_EQ(readFile(dir / "none.txt"), "[root|]");
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "d.json", "--each", "more", "-o", "list.txt"}),
                  "Wrote 1 file\n");
    // The one item of more is the list [1, 2], so {{#.}} runs twice.
    EXPECT_EQ(readFile(dir / "list.txt"), "[root|xx]");
}

TEST(QuorlaneRender, StrictFailsOnAMissingNameOrPartialWithItsPlace) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "{{a}}\n  {{#b}}{{/b}}{{^gone}}inverted{{/gone}}");
    writeFile(dir / "p.tmpl", "x\n{{>row}}");
    writeFile(dir / "row.txt", "{{ missing.part }}");
    writeFile(dir / "items.json", R"({"items": [{"a": 1, "b": true}, {"a": 2}]})");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"render", "t.tmpl", "--strict"}, "template file 't.tmpl': Unresolved name 'a' at line 1, character 1"},
        {{"render", "t.tmpl", "--strict", "--set", "a=1"},
         "template file 't.tmpl': Unresolved name 'b' at line 2, character 3"},
        {{"render", "p.tmpl", "--strict"}, "template file 'p.tmpl': Unresolved partial 'row' at line 2, character 1"},
        {{"render", "p.tmpl", "--strict", "-l", "row=row.txt"},
         "template file 'p.tmpl': Unresolved name 'missing.part' in partial 'row' at line 1, character 1"},
        {{"render", "t.tmpl", "items.json", "--strict", "--each", "items", "-o", "{{a}}.txt"},
         "template file 't.tmpl', item 2: Unresolved name 'b' at line 2, character 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectFailure(runQuorlane(dir, c.args), 1, c.message);
    }
    // An inverted section on a missing name is no failure under --strict. --set b= with an empty
    // value counts as present.
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl", "--strict", "--set", "a=1", "--set", "b="}), "1\n  inverted");
    expectSuccess(runQuorlane(dir, {"render", "t.tmpl"}), "\n  inverted");
}

TEST(QuorlaneRender, ExtensionsBringLayoutsAndPartialsNamedByTheData) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "parts");
    // With --extensions, {{<layout}} fills the layout's body block, and {{>*card}} takes the
    // partial's name from the data's card value.
    writeFile(dir / "page.tmpl", "{{<layout}}{{$body}}[{{>*card}}]{{/body}}{{/layout}}");
    writeFile(dir / "parts/layout.html", "<{{$title}}Untitled{{/title}}|{{$body}}empty{{/body}}>");
    writeFile(dir / "parts/lamp.html", "lamp {{price}}");
    writeFile(dir / "parts/chair.html", "chair");
    // Read on first use, as without the extensions: a broken file no render asks for is no failure.
    writeFile(dir / "parts/unused.html", "{{#unused");
    writeFile(dir / "d.json", R"({"card": "lamp", "price": 12})");
    const std::vector<std::string> render = {"render", "page.tmpl", "d.json", "-p", "parts", "--extensions"};
    expectSuccess(runQuorlane(dir, render), "<Untitled|[lamp 12]>");
    // Without the extensions the same tags are names and plain partials, as they always were.
    expectFailure(runQuorlane(dir, {"render", "page.tmpl", "d.json", "-p", "parts"}), 1,
                  "template file 'page.tmpl': Closing tag 'body' has no open section at line 1, character 33");

    // Which partial the data names cannot be known when compiling: the archive holds them all.
    writeFile(dir / "parts/unused.html", "unused");
    // unused.html is made valid first, because every folder file goes into the archive here, as
    // the listing of 4 partials shows.
    expectSuccess(runQuorlane(dir, {"compile", "page.tmpl", "-p", "parts", "--extensions", "-o", "page.qar"}), "");
    const RunResult inspected = runQuorlane(dir, {"inspect", "page.qar"});
    EXPECT_NE(inspected.out.find("partials: 4\npartial: chair\npartial: lamp\npartial: layout\npartial: unused\n"),
              std::string::npos)
        << inspected.out;
    // --set card=chair picks another partial from the archive at render time.
    expectSuccess(runQuorlane(dir, {"render", "--archive", "page.qar", "d.json", "--set", "card=chair"}),
                  "<Untitled|[chair]>");
    expectSuccess(runQuorlane(dir, {"check", "page.tmpl", "--extensions", "--names"}), "card\n>layout\n");
}

TEST(QuorlaneRender, EscapeNoneWritesValuesAsTheyAre) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "{{v}} {{&v}} {{>p}}");
    writeFile(dir / "p.txt", "{{v}}");
    const std::vector<std::string> base = {"render", "t.tmpl", "-l", "p=p.txt", "--set", "v=<a & 'b'>"};
    std::vector<std::string> none = base;
    none.insert(none.end(), {"--escape", "none"});
    expectSuccess(runQuorlane(dir, none), "<a & 'b'> <a & 'b'> <a & 'b'>");
    std::vector<std::string> html = base;
    html.insert(html.end(), {"--escape", "html"});
    // --escape html gives the same output as no --escape at all, and that output is escaped, as
    // the next check shows.
    expectSuccess(runQuorlane(dir, html), runQuorlane(dir, base).out);
    EXPECT_EQ(runQuorlane(dir, base).out.substr(0, 10), "&lt;a &amp");
    ASSERT_EQ(runQuorlane(dir, {"compile", "t.tmpl", "-l", "p=p.txt", "-o", "t.qar"}).status, 0);
    // An archive compiled without --escape still renders unescaped with --escape none, so escaping
    // is chosen at render time.
    expectSuccess(runQuorlane(dir, {"render", "--archive", "t.qar", "--set", "v=<>", "--escape", "none"}), "<> <> <>");
}

TEST(QuorlaneArchive, CompileInspectRenderRoundTrip) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "parts" / "nested");
    writeFile(dir / "t.tmpl", "{{#items}}{{>row}}{{/items}}");
    writeFile(dir / "parts/row.html", "<{{name}}{{>nested/cell}}>");
    writeFile(dir / "parts/nested/cell.html", "!");
    writeFile(dir / "parts/unused.html", "{{#broken");
    writeFile(dir / "d.json", R"({"items": [{"name": "a"}, {"name": "b&"}]})");
    // Without --all-partials the broken unused.html does not stop the compile, and only the 2
    // partials reached from t.tmpl are archived.
    expectSuccess(runQuorlane(dir, {"compile", "t.tmpl", "-p", "parts", "-o", "t.qar"}), "");
    const RunResult inspected = runQuorlane(dir, {"inspect", "t.qar"});
    EXPECT_EQ(inspected.status, 0);
    EXPECT_EQ(inspected.err, "");
    const std::string tag(quorlane::archivedTemplateCompatibilityTag());
    const std::string bytes = std::to_string(std::filesystem::file_size(dir.path() / "t.qar"));
    const std::string expectedStart = "format generation: 3\n";
    EXPECT_EQ(inspected.out.substr(0, expectedStart.size()), expectedStart);
    // The fingerprint printed is the last 16 characters of the compatibility tag.
    EXPECT_NE(inspected.out.find("\nfingerprint: " + tag.substr(tag.size() - 16) + "\ntag: " + tag + "\n"),
              std::string::npos);
    EXPECT_NE(inspected.out.find("\narchive bytes: " + bytes + "\n"), std::string::npos);
    const std::string expectedEnd = "partials: 2\npartial: nested/cell\npartial: row\nvalid: yes\n";
    ASSERT_GE(inspected.out.size(), expectedEnd.size());
    EXPECT_EQ(inspected.out.substr(inspected.out.size() - expectedEnd.size()), expectedEnd);

    const RunResult fromTemplate = runQuorlane(dir, {"render", "t.tmpl", "d.json", "-p", "parts"});
    expectSuccess(fromTemplate, "<a!><b&amp;!>");
    // Rendering from the archive must match rendering from the source files byte for byte.
    expectSuccess(runQuorlane(dir, {"render", "--archive", "t.qar", "d.json"}), fromTemplate.out);
    expectFailure(runQuorlane(dir, {"compile", "t.tmpl", "-p", "parts", "--all-partials", "-o", "all.qar"}), 1,
                  "partial 'unused' file 'parts/unused.html': Unclosed tag at line 1, character 1");
}

TEST(QuorlaneArchive, InspectGivesTheLoadersReasonForABrokenArchive) {
    ScratchDir dir;
    writeFile(dir / "t.tmpl", "hello {{name}}");
    ASSERT_EQ(runQuorlane(dir, {"compile", "t.tmpl", "-o", "t.qar"}).status, 0);
    const std::string good = readFile(dir / "t.qar");
    std::string flipped = good;
    // Flipping bit 0x20 of the last byte changes content without changing size, which is reported
    // as a checksum failure.
    flipped[flipped.size() - 1] = static_cast<char>(flipped.back() ^ 0x20);
    std::string otherGeneration = good;
    // Changing byte 8 to 9 is reported as an unsupported format generation rather than as damage.
    otherGeneration[8] = 9;
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {good.substr(0, 100), "(invalid): Truncated Cista archive graph header"},
        {flipped, "(invalid): invalid checksum"},
        {otherGeneration, "(unsupported): Unsupported libquorlane archive format generation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        writeFile(dir / "bad.qar", c.bytes);
        const RunResult result = runQuorlane(dir, {"inspect", "bad.qar"});
        EXPECT_EQ(result.status, 1);
        // Even for a broken archive, inspect still prints "valid: no" on stdout before failing.
        EXPECT_EQ(result.out, "valid: no\n");
        EXPECT_EQ(result.err, "quorlane: archive file 'bad.qar' does not load " + c.message + "\n");
    }
}

TEST(QuorlaneCheck, ListsEverySyntaxErrorOfEveryFile) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "parts");
    writeFile(dir / "a.tmpl", "ok {{#x}}\n  {{/y}}");
    writeFile(dir / "b.tmpl", "fine {{name}}");
    writeFile(dir / "c.tmpl", "line\n{{oops");
    writeFile(dir / "parts/p.html", "{{^open}}");
    const RunResult result = runQuorlane(dir, {"check", "a.tmpl", "b.tmpl", "c.tmpl", "missing.tmpl", "-p", "parts"});
    EXPECT_EQ(result.status, 1);
    // check keeps going after each failure. Syntax errors give file:line:character, while a file
    // that cannot be opened has no position. Folder partials are checked as well.
    EXPECT_EQ(result.out,
              "a.tmpl:2:3: Closing tag 'y' does not match open section 'x'\n"
              "c.tmpl:2:1: Unclosed tag\n"
              "missing.tmpl: Cannot open template file 'missing.tmpl': No such file or directory\n"
              "parts/p.html:1:1: Unclosed section 'open'\n");
    // a.tmpl, c.tmpl, missing.tmpl and parts/p.html fail, so 4 of 5.
    EXPECT_EQ(result.err, "quorlane: 4 of 5 files failed to compile\n");

    expectSuccess(runQuorlane(dir, {"check", "b.tmpl", "--names"}), "name\n");
    writeFile(dir / "names.tmpl", "{{a.b}}{{#list}}{{.}}{{>row}}{{^a.b}}{{/a.b}}{{/list}}{{&c}}{{>head}}");
    // Names come in order of first use, with a.b listed once, followed by partials marked '>' and
    // sorted, so head comes before row.
    expectSuccess(runQuorlane(dir, {"check", "names.tmpl", "--names"}), "a.b\nlist\n.\nc\n>head\n>row\n");
}

TEST(QuorlaneExample, PageRendersWithItsFolderAsPartialsAndOnePagePerMilestone) {
    ScratchDir dir;
    // This uses the example from the source tree and compares against its stored expected output.
    const std::string page = std::string(QUORLANE_EXAMPLES_DIR) + "/page";
    expectSuccess(runQuorlane(dir, {"render", page + "/page.tmpl", page + "/data.json", "-p", page}),
                  readFile(page + "/expected.txt"));
    expectSuccess(runQuorlane(dir, {"render", page + "/milestone.tmpl", page + "/data.yaml", "-p", page, "--each",
                                    "milestones", "-o", "site/{{title}}.html"}),
                  "Wrote 3 files\n");
    // The Packaging milestone's data gives an empty list, so only the tags around it remain.
    EXPECT_EQ(readFile(dir / "site/Packaging.html"), "<h1>Tools &amp; Tricks: Packaging</h1>\n<ul>\n</ul>\n");
    const std::string parser = readFile(dir / "site/Parser.html");
    EXPECT_NE(parser.find("  <li class=\"open\">\n    Tokenize &lt;tags&gt; (Zoë Adler)\n  </li>\n"), std::string::npos)
        << parser;
}

TEST(QuorlaneCommandLine, WrongUsageIsStatusTwoWithOneLine) {
    const struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "A command is required; see 'quorlane help'"},
        {{"paint"}, "Unknown command: paint"},
        {{"--paint"}, "Unknown option: --paint"},
        {{"help", "paint"}, "Unknown command: paint"},
        {{"render"}, "render needs a template file"},
        {{"render", "t", "--names"}, "Unknown option for render: --names"},
        {{"inspect", "a", "-o", "x"}, "Unknown option for inspect: -o"},
        {{"render", "t", "-o"}, "Option -o requires an argument"},
        {{"render", "t", "--output="}, "Option --output requires an argument"},
        {{"render", "t", "-o", "a", "-o", "b"}, "Option --output was given more than once"},
        {{"render", "t", "--format", "xml"}, "Unknown data format: xml; expected json or yaml"},
        {{"render", "t", "--set", "a"}, "Option --set must use the form <name>=<value>: a"},
        {{"render", "t", "--set", "a..b=1"}, "Option --set names no value: a..b"},
        {{"render", "t", "-l", "x"}, "Partial must use the form <name>=<file>: x"},
        {{"render", "t", "-l", "x=1", "-l", "x=2"}, "Duplicate partial name: x"},
        {{"render", "t", "--delimiters", "<%"}, "Delimiters must be two markers separated by one blank, such as '<% %>': <%"},
        {{"render", "t", "--each", "items"}, "--each needs -o with the path of each output file, such as -o 'out/{{name}}.html'"},
        {{"render", "t", "--jobs", "2"}, "--jobs only applies with --each"},
        {{"render", "t", "--each", "i", "-o", "x", "--jobs", "0"}, "Option --jobs takes a whole number from 1 to 256: 0"},
        {{"render", "t", "--max-output", "-1"}, "Option --max-output takes a whole number from 1 to 18446744073709551615: -1"},
        {{"render", "t", "--max-depth", "18446744073709551616"}, "Option --max-depth takes a whole number from 1 to 18446744073709551615: 18446744073709551616"},
        {{"render", "t", "-", "-"}, "Standard input can be read only once"},
        {{"render", "--archive", "a", "-p", "d"}, "An archive holds its partials and is compiled already: --archive takes no -p, -l or --delimiters"},
        {{"render", "--env=1", "t"}, "Option --env takes no value"},
        {{"render", "t", "--escape", "xml"}, "Unknown escaping: xml; expected html or none"},
        {{"render", "t", "--escape", "none", "--escape=html"}, "Option --escape was given more than once"},
        {{"check", "t", "--strict"}, "Unknown option for check: --strict"},
        {{"compile", "t"}, "compile needs -o with the archive file to write"},
        {{"compile", "t", "u", "-o", "x"}, "compile needs exactly one template file"},
        {{"check"}, "check needs at least one template file"},
    };
    // Runs in process. Every usage error gives status 2 and one line, unlike the status 1 of
    // failures found while running.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        expectFailure(runTool(c.args), 2, c.message);
    }
}

TEST(QuorlaneCommandLine, HelpAndVersion) {
    ScratchDir dir;
    const RunResult overview = runQuorlane(dir, {"help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_EQ(overview.out.rfind("Usage: quorlane <command>", 0), 0u);
    EXPECT_EQ(runQuorlane(dir, {"--help"}).out, overview.out);
    for (const char* command : {"render", "compile", "inspect", "check"}) {
        SCOPED_TRACE(command);
        const RunResult help = runQuorlane(dir, {"help", command});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: quorlane ") + command + " ", 0), 0u);
        // Help comes first, whatever the rest of the line says.
        EXPECT_EQ(runQuorlane(dir, {command, "-h", "--bogus"}).out, help.out);
    }
    expectSuccess(runQuorlane(dir, {"--version"}), std::string("quorlane ") + quorlane_version() + "\n");
}

}  // namespace
