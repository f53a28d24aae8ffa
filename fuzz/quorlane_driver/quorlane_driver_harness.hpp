// One fuzz input through quorlane's run, shared by the fuzzer and by the test that runs the
// seed corpus. The input is written as for the quorlanec driver's fuzzer (arguments one per
// line, then "%% <name>" files, see cli_driver_harness.hpp, whose scratch folder this
// shares); a file named "stdin" is standard input. Arguments holding a '/' or a NUL byte
// are skipped, as there.
//
// run must never let anything escape and must answer 0, 1 or 2; a failure is exactly one
// line "quorlane: ..." on the error stream and a success writes nothing there; a run that
// writes no file is deterministic; and no temporary file of an atomic write is left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_driver/cli_driver_harness.hpp"
#include "tool.hpp"

namespace quorlane_fuzz {

// Inputs are laid out as for quorlanec's driver: arguments, then files.
using cli_fuzz::parseInput;

inline cli_fuzz::RunResult runTool(const std::vector<std::string>& args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    quorlane_tool::Process process;
    process.in = &in;
    process.out = &out;
    process.err = &err;
    process.environment = {"HOME=/nowhere", "LANG=C"};
    const int status = quorlane_tool::run(args, process);
    return cli_fuzz::RunResult{status, out.str(), err.str()};
}

inline std::string checkRun(const cli_fuzz::RunResult& r) {
    if (r.status < 0 || r.status > 2) return "status " + std::to_string(r.status);
    if (r.status == 0) return r.err.empty() ? "" : "error output on success";
    if (r.err.substr(0, 10) != "quorlane: " || r.err.back() != '\n') return "a failure is not an error line";
    if (r.err.find('\n') != r.err.size() - 1) return "a failure is not exactly one error line";
    return "";
}

/// Whether the run may write files: an output file, or the files of a batch.
inline bool writesFiles(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("-o", 0) == 0 || arg.rfind("--output", 0) == 0 || arg.rfind("--each", 0) == 0) return true;
    }
    return false;
}

/// The whole harness for one input; "" when everything held.
inline std::string runQuorlaneDriverInput(const std::uint8_t* bytes, std::size_t size) {
    static const cli_fuzz::Scratch scratch;
    std::vector<std::string> args;
    std::vector<cli_fuzz::File> files;
    if (!quorlane_fuzz::parseInput(std::string_view(reinterpret_cast<const char*>(bytes), size), args, files)) return "";

    scratch.clear();
    std::string input;
    for (const cli_fuzz::File& file : files) {
        std::ofstream stream(scratch.path() / file.name, std::ios::binary | std::ios::trunc);
        stream << file.content;
        if (file.name == "stdin") input = file.content;
    }
    const cli_fuzz::WorkingDirectory inside(scratch.path());
    const cli_fuzz::RunResult first = runTool(args, input);
    if (std::string problem = quorlane_fuzz::checkRun(first); !problem.empty()) return problem + ": " + first.err;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(scratch.path(), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0)
            return "temporary file left behind: " + name;
    }
    if (!writesFiles(args)) {
        for (const std::string& name : scratch.names()) {
            bool given = false;
            for (const cli_fuzz::File& file : files) given = given || name == file.name;
            if (!given) return "a run that writes no file left one: " + name;
        }
        if (!(runTool(args, input) == first)) return "a second run differs";
    }
    return "";
}

}  // namespace quorlane_fuzz
