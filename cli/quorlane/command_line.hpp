// quorlane's command line: a subcommand, its options and its operands, read into one
// record. Reading never touches a file; every mistake is a UsageError (status 2).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files.hpp"

namespace quorlane_tool {

/// A command line that cannot be run as written.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { None, Help, Version, Render, Compile, Inspect, Check };

/// A value set at a dotted name: `--set` (a string) or `--set-json` (JSON text).
struct Assignment {
    std::vector<std::string> path;
    std::string value;
    bool json = false;
};

struct Invocation {
    Command command = Command::None;
    /// `quorlane help CMD` and `quorlane CMD --help`: the command whose help to print
    /// (None for the overview).
    Command helpFor = Command::None;

    std::vector<std::string> operands;
    std::vector<std::string> partialFolders;                         // -p
    std::vector<std::pair<std::string, std::string>> namedPartials;  // -l, in the order given
    std::vector<Assignment> assignments;                             // --set, --set-json
    std::optional<quorlane_cli::DataFormat> format;                  // --format
    bool environment = false;                                        // --env
    std::optional<std::pair<std::string, std::string>> delimiters;   // --delimiters
    std::string outputPath;                                          // -o
    std::string archivePath;                                         // --archive
    std::string eachPath;                                            // --each
    unsigned jobs = 0;                                               // --jobs; 0: every core
    bool allPartials = false;                                        // --all-partials
    bool names = false;                                              // --names
    std::optional<bool> escapeHtml;                                  // --escape html|none
    bool strict = false;                                             // --strict
    bool extensions = false;                                         // --extensions
    std::optional<std::uint64_t> maxOutputBytes;                     // --max-output
    std::optional<std::uint64_t> maxInputBytes;                      // --max-input
    std::optional<std::uint64_t> maxDepth;                           // --max-depth
};

/// Reads the arguments (without the program name). Throws UsageError.
Invocation readCommandLine(const std::vector<std::string>& args);

/// The help text of `command` (None: the overview of every command).
const std::string& helpText(Command command);

/// The version text.
std::string versionText();

}  // namespace quorlane_tool
