// quorlane, the program with subcommands: what main() hands over and the one entry point.
// Tests and the fuzzer drive run() with string streams and a made-up environment.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quorlane_tool {

/// Exit statuses: success, a failure, and a command line that makes no sense.
constexpr int statusSuccess = 0;
constexpr int statusFailure = 1;
constexpr int statusUsage = 2;

/// The process around a run.
struct Process {
    std::istream* in = nullptr;   // standard input, read for the data file "-"
    std::ostream* out = nullptr;  // standard output
    std::ostream* err = nullptr;  // standard error: failures, progress
    /// The environment as "NAME=value" entries, for --env.
    std::vector<std::string> environment;
    /// Whether standard error is a terminal: a batch shows its progress only there.
    bool errIsTerminal = false;
};

/// The whole program: 0 on success, 1 on a failure, 2 on wrong usage; every failure is one
/// line "quorlane: " + message on the error stream. Nothing escapes it.
int run(const std::vector<std::string>& args, const Process& process);

}  // namespace quorlane_tool
