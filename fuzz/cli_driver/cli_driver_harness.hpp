// One fuzz input through quorlanec's driver, shared by the fuzzer and by the test that runs
// the seed corpus.
//
// Input, as text: the arguments, one per line, up to the first line that starts with "%% ";
// then files, each a line "%% <name>" followed by its content (every line up to the next
// such header). The files are written to a private scratch folder and the driver runs with
// that folder as its working directory; an argument holding a '/' could reach outside it,
// so such inputs are skipped, and so are arguments with a NUL byte (no process gets one)
// and render counts above a handful (they only repeat the same work).
//
// The driver must never let anything escape and must answer 0 or 1; a failure is exactly
// one line "quorlanec: ..." on the error stream and nothing on the output stream; a run is
// deterministic; and no file but the output file is left behind.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver.hpp"

namespace cli_fuzz {

/// The scratch folder, made once per process and removed at its end.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorlanec-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            result.push_back(entry.path().filename().string());
        return result;
    }

private:
    std::filesystem::path path_;
};

/// Runs with `folder` as the working directory, and goes back afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

struct File {
    std::string name;
    std::string content;
};

inline bool isFileName(std::string_view name) {
    if (name.empty() || name.size() > 32 || name == "." || name == "..") return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

/// False when the input is to be skipped.
inline bool parseInput(std::string_view input, std::vector<std::string>& args, std::vector<File>& files) {
    std::size_t pos = 0;
    File* current = nullptr;
    while (pos < input.size()) {
        const std::size_t newline = input.find('\n', pos);
        const std::size_t end = newline == std::string_view::npos ? input.size() : newline + 1;
        const std::string_view line = input.substr(pos, end - pos);
        pos = end;
        if (line.substr(0, 3) == "%% ") {
            std::string_view name = line.substr(3);
            if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
            if (!isFileName(name) || files.size() >= 8) return false;
            files.push_back(File{std::string(name), std::string()});
            current = &files.back();
        } else if (current != nullptr) {
            current->content.append(line);
        } else {
            std::string_view arg = line;
            if (!arg.empty() && arg.back() == '\n') arg.remove_suffix(1);
            // A process argument never holds a NUL byte, so such lists are not tried.
            if (arg.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos || args.size() >= 32)
                return false;
            args.emplace_back(arg);
        }
    }
    try {
        if (quorlane_cli::readOptions(args).renderCount > 3) return false;
    } catch (const std::exception&) {
        // The driver reports bad arguments itself.
    }
    return true;
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
    bool operator==(const RunResult& o) const { return status == o.status && out == o.out && err == o.err; }
};

inline RunResult runDriver(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = quorlane_cli::run(args, out, err);
    return RunResult{status, out.str(), err.str()};
}

inline std::string checkRun(const RunResult& r) {
    if (r.status != 0 && r.status != 1) return "status " + std::to_string(r.status);
    const std::string warning = "quorlanec: warning: -r is deprecated and ignored\n";
    std::string_view err = r.err;
    if (err.substr(0, warning.size()) == warning) err.remove_prefix(warning.size());
    if (r.status == 0) return err.empty() ? "" : "error output on success";
    if (!r.out.empty()) return "output on failure";
    if (err.substr(0, 11) != "quorlanec: " || err.empty() || err.back() != '\n')
        return "a failure is not an error line";
    // Names and paths quoted from the input may hold line breaks; the line must stay one.
    if (err.find('\n') != err.size() - 1) return "a failure is not exactly one error line";
    return "";
}

/// The whole harness for one input; "" when everything held.
inline std::string runCliDriverInput(const std::uint8_t* bytes, std::size_t size) {
    static const Scratch scratch;
    std::vector<std::string> args;
    std::vector<File> files;
    if (!parseInput(std::string_view(reinterpret_cast<const char*>(bytes), size), args, files)) return "";

    scratch.clear();
    for (const File& file : files) {
        std::ofstream stream(scratch.path() / file.name, std::ios::binary | std::ios::trunc);
        stream << file.content;
    }
    // The only file a run may add is its output file.
    std::string outputPath;
    try {
        outputPath = quorlane_cli::readOptions(args).outputPath;
    } catch (const std::exception&) {
        // Options that do not read are refused before any file is written.
    }
    const WorkingDirectory inside(scratch.path());
    const RunResult first = runDriver(args);
    if (std::string problem = checkRun(first); !problem.empty()) return problem + ": " + first.err;
    for (const std::string& name : scratch.names()) {
        bool expected = name == outputPath;
        for (const File& file : files) expected = expected || name == file.name;
        if (!expected) return "file left behind: " + name;
    }
    // A run that writes a file may read it back the second time (as its own template, say),
    // so only runs that write to the output stream are repeated.
    if (outputPath.empty() && !(runDriver(args) == first)) return "a second run differs";
    return "";
}

}  // namespace cli_fuzz
