// The real quorlanec binary: arguments reach the driver unchanged, the streams are the
// process's own, and the exit status reports every failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "driver.hpp"

using quorlane_cli_test::readFile;
using quorlane_cli_test::RunResult;
using quorlane_cli_test::ScratchDir;
using quorlane_cli_test::writeFile;

namespace {

// Runs the program with `args`; its standard output goes to `stdoutPath` when one is given
// (and is captured otherwise); a non-zero `fileSizeLimit` makes writes past it fail.
RunResult runProgram(const ScratchDir& dir, const std::vector<std::string>& args,
                     const std::string& stdoutPath = "", rlim_t fileSizeLimit = 0) {
    // When stdoutPath is given, such as /dev/full, the program writes there and nothing is read
    // back as output.
    const std::string outPath = stdoutPath.empty() ? dir / "captured.out" : stdoutPath;
    const std::string errPath = dir / "captured.err";
    std::vector<std::string> words = {QUORLANEC_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings held by words, which stay alive until execv has used them.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 means a failed redirection and 127 a failed exec. Neither clashes with the 0, 1 and
        // 2 statuses that the program returns itself.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        // In the child SIGXFSZ is ignored, so a write past the limit fails with an error the
        // program must report, instead of killing it.
        if (fileSizeLimit != 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return {-1, "", "cannot run the program"};
    // A death by signal is reported as 128 plus the signal number, the shell's convention, so it
    // is never mistaken for an exit status.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, stdoutPath.empty() ? readFile(outPath) : "", readFile(errPath)};
}

// The same arguments are given to the driver in this process, as the reference that the binary's
// results must match exactly.
RunResult runDriver(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = quorlane_cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(Program, ArgumentsAndStreamsReachTheDriverUnchanged) {
    ScratchDir dir;
    // The length passed keeps the embedded NUL and the bytes after it, so the file holds bytes
    // beyond a C string.
    writeFile(dir / "page with spaces.txt", std::string("{{! comment }}text\r\nwith \0 byte", 29));
    const std::vector<std::vector<std::string>> argumentLists = {
        {},
        {"-h"},
        {"--version"},
        {"-r", "-h"},
        {"-t", ""},
        {"-t", dir / "page with spaces.txt"},
        {"-t", dir / "missing.txt"},
    };
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult program = runProgram(dir, args);
        const RunResult driver = runDriver(args);
        EXPECT_EQ(program.status, driver.status);
        EXPECT_EQ(program.out, driver.out);
        EXPECT_EQ(program.err, driver.err);
    }
    const RunResult none = runProgram(dir, {});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "quorlanec: A template file is required; use -t <file>\n");
}

TEST(Program, RenderedTextReachesStdoutOrTheOutputFile) {
    ScratchDir dir;
    writeFile(dir / "page.txt", "{{greeting}}, {{name}}");
    writeFile(dir / "data.yaml", "greeting: Hello\nname: <you>\n");
    RunResult result = runProgram(dir, {"-t", dir / "page.txt", "-d", dir / "data.yaml"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Hello, &lt;you&gt;");
    EXPECT_EQ(result.err, "");

    result = runProgram(dir, {"-t", dir / "page.txt", "-d", dir / "data.yaml", "-o", "/dev/null"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

TEST(Program, OutputThatCannotBeWrittenFails) {
    ScratchDir dir;
    writeFile(dir / "page.txt", "text");
    // Standard output is /dev/full here, so the program's own write to stdout fails.
    RunResult result = runProgram(dir, {"-t", dir / "page.txt"}, "/dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorlanec: Cannot write rendered output to stdout\n");

    // Help text writes to stdout through a different path and has its own message.
    result = runProgram(dir, {"--help"}, "/dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorlanec: Cannot write to stdout\n");

    result = runProgram(dir, {"-t", dir / "page.txt", "-o", "/dev/full"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorlanec: Cannot write output file '/dev/full'\n");
}

TEST(Program, AWriteThatFailsHalfWayKeepsThePreviousOutput) {
    ScratchDir dir;
    writeFile(dir / "page.txt", std::string(256 * 1024, 'n'));
    writeFile(dir / "out.txt", "previous good output");
    // 256 KiB of rendered output against a 4096-byte file size limit makes the output file write
    // fail after some bytes.
    const RunResult result = runProgram(dir, {"-t", dir / "page.txt", "-o", dir / "out.txt"}, "", 4096);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorlanec: Cannot write output file '" + dir / "out.txt" + "'\n");
    EXPECT_EQ(readFile(dir / "out.txt"), "previous good output");
}

}  // namespace
