// The quorlanec driver: options, help and version texts, the render job and the way
// failures are reported. main() only hands the arguments and the process's streams to
// run(); tests drive run() with string streams instead.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/exceptions.hpp"

namespace quorlane_cli {

enum class Mode { Render = 0, Help = 1, Version = 2 };

/// The largest render count; printed in the help text and in the range message.
constexpr std::uint64_t maxRenderCount = 1000000;

struct Options {
    Mode mode = Mode::Render;
    std::string templatePath;
    std::string dataPath;
    std::string outputPath;
    std::map<std::string, std::string> partialPaths;  // name to file, in byte order of names
    std::uint64_t renderCount = 1;
    bool renderCountSet = false;
    bool compatibilityOptionSeen = false;
};

/// Whether args[index] is the value option spelled `shortName` or `longName`; on a match
/// stores its value and, when the value is the next argument, steps `index` past it.
/// Throws std::runtime_error for a missing or empty value or "-t=value".
bool matchValueOption(const std::vector<std::string>& args, std::size_t& index, std::string_view shortName,
                      std::string_view longName, std::string& value);

/// Reads the argument list; stops at the first help or version option. Throws
/// std::runtime_error with the message to report for any bad argument.
Options readOptions(const std::vector<std::string>& args);

/// Writes "quorlanec: " + message and a newline; never throws.
void reportError(std::ostream& err, const char* message) noexcept;
/// Writes the error line of a template syntax error, with its position when it has one.
void reportTokenizerError(std::ostream& err, const quorlane::TokenizerException& e) noexcept;

/// The whole program: 0 when the output, help or version was written, 1 on any failure
/// (reported as one line on `err`). Nothing escapes it.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quorlane_cli
