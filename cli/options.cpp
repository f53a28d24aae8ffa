// Reading quorlanec's argument list. The program takes no operands: every argument is an
// option or an option's value, and "--" only ends the options.
#include <stdexcept>
#include <string>

#include "driver.hpp"

namespace quorlane_cli {
namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string requiresArgument(std::string_view spelling) {
    return "Option " + std::string(spelling) + " requires an argument";
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Only ASCII digits are accepted, with no sign, space or '+', so "-1" and " 5" are refused as
// non-integers.
std::uint64_t readRenderCount(const std::string& value) {
    if (value.empty()) fail("Render count must be a positive integer: " + value);
    std::uint64_t count = 0;
    bool tooLarge = false;
    for (const char c : value) {
        if (c < '0' || c > '9') fail("Render count must be a positive integer: " + value);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Once past the largest count the exact number no longer matters, only its digits.
        if (count > maxRenderCount) tooLarge = true;
        else count = count * 10 + digit;
    }
    // "0" and "000" give a count of 0, and "1000001" exceeds the maximum; both fail with the range
    // message.
    if (tooLarge || count == 0 || count > maxRenderCount) {
        fail("Render count must be between 1 and " + std::to_string(maxRenderCount) + ": " + value);
    }
    return count;
}

void addPartial(Options& options, const std::string& value) {
    const std::size_t equals = value.find('=');
    // The name ends at the first '=', so "a=b=c" names partial "a" with file "b=c". "=x", "x=" and
    // "x" are all refused.
    if (equals == std::string::npos || equals == 0 || value.back() == '=') {
        fail("Partial must use the form <name>=<file>: " + value);
    }
    std::string name = value.substr(0, equals);
    // A repeated name is an error; it does not replace the earlier file.
    if (options.partialPaths.count(name) != 0) fail("Duplicate partial name: " + name);
    options.partialPaths.emplace(std::move(name), value.substr(equals + 1));
}

void setOnce(std::string& field, std::string value, const char* what) {
    // An empty field means it has not been set, because matchValueOption never returns an empty
    // value.
    if (!field.empty()) fail(std::string(what) + " was specified more than once");
    field = std::move(value);
}

}  // namespace

bool matchValueOption(const std::vector<std::string>& args, std::size_t& index, std::string_view shortName,
                      std::string_view longName, std::string& value) {
    const std::string& arg = args[index];
    // When the option is a separate argument, the next argument is taken as its value even if it
    // starts with '-', so "-t -d" sets the template path to "-d".
    if (arg == shortName || arg == longName) {
        if (index + 1 >= args.size()) fail(requiresArgument(arg));
        ++index;
        value = args[index];
    } else if (arg.size() > shortName.size() && startsWith(arg, shortName)) {
        value = arg.substr(shortName.size());
        if (value[0] == '=') {
            fail("Option " + std::string(shortName) + " does not use '='; separate its value or use " +
                 std::string(longName) + "=<value>");
        }
    } else if (arg.size() > longName.size() && startsWith(arg, longName) && arg[longName.size()] == '=') {
        value = arg.substr(longName.size() + 1);
    } else {
        return false;
    }
    // An empty value names the short spelling whichever was written.
    if (value.empty()) fail(requiresArgument(shortName));
    return true;
}

Options readOptions(const std::vector<std::string>& args) {
    Options options;
    bool endOfOptions = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Since the program takes no operands, any argument after "--" is an error.
        if (endOfOptions) fail("Unexpected argument: " + arg);
        // Help and version return at once, so arguments after them are never checked: "-h -x"
        // prints help, but "-x -h" fails on "-x".
        if (arg == "--version" || arg == "-v") {
            options.mode = Mode::Version;
            return options;
        }
        if (arg == "--help" || arg == "-h") {
            options.mode = Mode::Help;
            return options;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        if (arg == "-r") {
            options.compatibilityOptionSeen = true;
            continue;
        }
        std::string value;
        // When the value was a separate argument, matchValueOption has already moved i past it, so
        // the loop's increment goes on to the next option.
        if (matchValueOption(args, i, "-t", "--template", value)) {
            setOnce(options.templatePath, std::move(value), "Template file");
        } else if (matchValueOption(args, i, "-d", "--data", value)) {
            setOnce(options.dataPath, std::move(value), "Data file");
        } else if (matchValueOption(args, i, "-o", "--output", value)) {
            setOnce(options.outputPath, std::move(value), "Output file");
        } else if (matchValueOption(args, i, "-n", "--repeat", value)) {
            if (options.renderCountSet) fail("Render count was specified more than once");
            options.renderCount = readRenderCount(value);
            options.renderCountSet = true;
        } else if (matchValueOption(args, i, "-l", "--partial", value)) {
            addPartial(options, value);
        } else if (!arg.empty() && arg[0] == '-') {
            fail("Unknown option: " + arg);
        } else {
            fail("Unexpected argument: " + arg);
        }
    }
    return options;
}

}  // namespace quorlane_cli
