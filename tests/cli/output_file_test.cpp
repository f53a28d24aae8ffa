// Writing the rendered text: to the output stream, or to a file that is replaced only
// once the new text is complete, keeping its permission bits and its links.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "support/failure_of.hpp"
#include "cli_test_support.hpp"
#include "files.hpp"

using quorlane_cli::writeRenderedOutput;
using quorlane_cli_test::readFile;
using quorlane_cli_test::ScratchDir;
using quorlane_cli_test::writeFile;
using Names = std::vector<std::string>;

namespace {

using quorlane_test::failureOf;

// Returns the permission bits, including the setuid, setgid and sticky bits kept by the 07777
// mask. It returns 0 when stat fails, so a missing file never matches an expected mode such as
// 0640.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// overflow answers eof and xsputn reports zero bytes taken, so the first write through an ostream
// over this buffer sets badbit. This makes the stream path fail without a real full device.
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Makes every write past `bytes` into a regular file fail, as a full disk would.
class FileSizeLimit {
public:
    // Saves the current limit and SIGXFSZ handler before changing them, and lowers only the soft
    // limit, leaving the hard limit as saved. Ignoring SIGXFSZ makes a write past the limit fail
    // with an error that the code under test can report, instead of killing the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the saved limit and handler so that tests run after this scope can write files of
    // any size.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedHandler_);
    }
    // Copying is refused because each copy's destructor would restore the saved values again.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

TEST(OutputFile, WithoutAPathTheTextGoesToTheStreamAsItIs) {
    std::ostringstream out;
    // The explicit length 18 keeps the NUL and the 8 bytes "with NUL" after it. The literal alone
    // would end the string at the NUL.
    const std::string text("two\nlines\0with NUL", 18);
    writeRenderedOutput(text, "", out);
    EXPECT_EQ(out.str(), text);

    RefusingBuffer refusing;
    std::ostream broken(&refusing);
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("x", "", broken); }), "Cannot write rendered output to stdout");
    // With exceptions enabled, the failing write throws instead of only setting badbit; both kinds
    // of stream must give the same message.
    std::ostream throwing(&refusing);
    throwing.exceptions(std::ios::badbit | std::ios::failbit);
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("x", "", throwing); }), "Cannot write rendered output to stdout");
}

TEST(OutputFile, NewFilesGetTheUsualPermissions) {
    ScratchDir dir;
    // The expected mode 0640 is 0666 with the 027 mask bits cleared. The mask is put back right
    // after the call so that it does not affect the checks or later tests.
    const mode_t savedMask = ::umask(027);
    std::ostringstream out;
    writeRenderedOutput("fresh", dir / "new.txt", out);
    ::umask(savedMask);
    EXPECT_EQ(readFile(dir / "new.txt"), "fresh");
    EXPECT_EQ(modeOf(dir / "new.txt"), 0640u);
    EXPECT_EQ(out.str(), "");
    // Only the written file is listed, so no temporary file is left in the folder.
    EXPECT_EQ(dir.names(), Names{"new.txt"});
}

TEST(OutputFile, ExistingFilesAreReplacedKeepingTheirPermissions) {
    ScratchDir dir;
    const std::string path = dir / "out.txt";
    // The old content is longer than "new", so a leftover tail would show if the file were not
    // fully replaced. 0604 is an unusual mode, so keeping it cannot happen by chance.
    writeFile(path, "an older, longer content");
    ::chmod(path.c_str(), 0604);
    std::ostringstream out;
    writeRenderedOutput("new", path, out);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(modeOf(path), 0604u);
    EXPECT_EQ(dir.names(), Names{"out.txt"});
}

TEST(OutputFile, TheOwnerOfAReplacedFileIsKeptWhereAllowed) {
    // Only root can hand a file to another owner. The file is given to an owner other than the
    // test's, and that owner must survive the replacement.
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file away";
    ScratchDir dir;
    const std::string path = dir / "owned.txt";
    writeFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    std::ostringstream out;
    writeRenderedOutput("new", path, out);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(readFile(path), "new");
}

TEST(OutputFile, ALinkKeepsPointingAtTheReplacedFile) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "real");
    const std::string target = dir / "real/target.txt";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0600);
    // The link target is relative to the link's folder. After the write the link must still be a
    // link, and the text and mode must land on the file it points to.
    std::filesystem::create_symlink("real/target.txt", dir / "link.txt");
    std::ostringstream out;
    writeRenderedOutput("through the link", dir / "link.txt", out);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readFile(target), "through the link");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(dir.names(), (Names{"link.txt", "real"}));
}

TEST(OutputFile, AFailedWriteKeepsThePreviousFile) {
    ScratchDir dir;
    const std::string path = dir / "out.txt";
    writeFile(path, "previous good output");
    // 64 KiB of output against a 1024-byte limit makes the write fail partway through.
    const std::string text(64 * 1024, 'x');
    std::ostringstream out;
    std::string message;
    {
        // The block ends the limit before the file is read back and the folder is listed.
        FileSizeLimit limit(1024);
        message = failureOf([&] { writeRenderedOutput(text, path, out); });
    }
    EXPECT_EQ(message, "Cannot write output file '" + path + "'");
    EXPECT_EQ(readFile(path), "previous good output");
    EXPECT_EQ(dir.names(), Names{"out.txt"});

    // Nor is a half-written new file left behind.
    {
        FileSizeLimit limit(1024);
        message = failureOf([&] { writeRenderedOutput(text, dir / "new.txt", out); });
    }
    EXPECT_EQ(message, "Cannot write output file '" + dir / "new.txt" + "'");
    EXPECT_EQ(dir.names(), Names{"out.txt"});
}

TEST(OutputFile, AWriterKilledMidWriteLeavesNothingBehind) {
    ScratchDir dir;
    const std::string path = dir / "out.txt";
    writeFile(path, "previous good output");
    const std::string text(64 * 1024, 'x');
    // The write runs in a child process so that the signal ends the child and not the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Passing the file size limit kills the writer between two of its writes, the way
        // `kill -9` would: no destructor or handler runs.
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        // Core dumps are turned off and SIGXFSZ is put back to its default, so passing the limit
        // kills the child with that signal. _exit(0) is reached only if the whole write succeeded,
        // and the WIFSIGNALED assertion then fails.
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::ostringstream out;
        writeRenderedOutput(text, path, out);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // After the kill, the old content must be intact and no new name may appear in the folder.
    EXPECT_EQ(readFile(path), "previous good output");
    EXPECT_EQ(dir.names(), Names{"out.txt"});
}

TEST(OutputFile, UnopenableDestinationsReportTheSystemText) {
    ScratchDir dir;
    std::ostringstream out;
    const std::string missingFolder = dir / "no/such/out.txt";
    // Open failures add the system's error text after the path.
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("x", missingFolder, out); }),
              "Cannot open output file '" + missingFolder + "': No such file or directory");
    // The scratch folder itself is used as the output path, so opening it fails as a directory.
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("x", dir.path().string(), out); }),
              "Cannot open output file '" + dir.path().string() + "': Is a directory");
    EXPECT_EQ(dir.names(), Names{});
}

TEST(OutputFile, DevicesAreWrittenDirectly) {
    std::ostringstream out;
    // "(no failure)" is what failureOf gives when nothing throws. /dev/full accepts the open but
    // refuses the write, so the write message is used and has no system text.
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("discarded", "/dev/null", out); }), "(no failure)");
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("no room", "/dev/full", out); }),
              "Cannot write output file '/dev/full'");
}

TEST(OutputFile, PermissionsDecideAsForAWriteInPlace) {
    // Root bypasses permission bits, so the denials below could not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    ScratchDir dir;
    std::ostringstream out;
    const std::string locked = dir / "locked.txt";
    writeFile(locked, "keep me");
    ::chmod(locked.c_str(), 0444);
    // A read-only file is refused at open and keeps its content, even though its folder would
    // allow a new file in its place.
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("x", locked, out); }),
              "Cannot open output file '" + locked + "': Permission denied");
    EXPECT_EQ(readFile(locked), "keep me");

    // A folder that refuses new files still lets a file the user may write be written.
    std::filesystem::create_directory(dir / "closed");
    const std::string inside = dir / "closed/out.txt";
    writeFile(inside, "old");
    ::chmod((dir / "closed").c_str(), 0555);
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("new", inside, out); }), "(no failure)");
    EXPECT_EQ(failureOf([&] { writeRenderedOutput("x", dir / "closed/other.txt", out); }),
              "Cannot open output file '" + dir / "closed/other.txt" + "': Permission denied");
    ::chmod((dir / "closed").c_str(), 0755);
    // The folder was made writable again above, because a non-root user cannot remove entries from
    // a 0555 folder.
    EXPECT_EQ(readFile(inside), "new");
}

}  // namespace
