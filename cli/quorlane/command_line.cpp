// Reading quorlane's command line: the subcommand first, then its options and operands in
// any order. Options come from one table, which also says which subcommands take them, so
// an option added later is one row and one line in `apply`.
#include "command_line.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlane_tool {
namespace {

// Every parse error leaves this file as a UsageError.
[[noreturn]] void fail(const std::string& message) { throw UsageError(message); }

enum class Id {
    Help, PartialFolder, Partial, Output, Format, Set, SetJson, Env, Delimiters, Archive, Each, Jobs,
    AllPartials, Names, MaxOutput, MaxInput, MaxDepth, Escape, Strict, Extensions,
};

// Bits of the commands an option belongs to.
constexpr unsigned render = 1u << 0;
constexpr unsigned compile = 1u << 1;
constexpr unsigned inspect = 1u << 2;
constexpr unsigned check = 1u << 3;
// every is the union of all four command bits, for options that each subcommand accepts.
constexpr unsigned every = render | compile | inspect | check;

// One row of the option table; commands is a mask of the bits above, and readCommandLine rejects
// an option whose mask lacks the current command's bit.
struct OptionSpec {
    Id id;
    std::string_view shortName;  // empty when there is none
    std::string_view longName;
    bool takesValue;
    unsigned commands;
};

// A row may serve several commands: --help and --max-input apply to all four, while --names
// applies only to check and --all-partials only to compile.
constexpr OptionSpec optionTable[] = {
    {Id::Help, "-h", "--help", false, every},
    {Id::PartialFolder, "-p", "--partials", true, render | compile | check},
    {Id::Partial, "-l", "--partial", true, render | compile | check},
    {Id::Output, "-o", "--output", true, render | compile},
    {Id::Format, "", "--format", true, render},
    {Id::Set, "", "--set", true, render},
    {Id::SetJson, "", "--set-json", true, render},
    {Id::Env, "", "--env", false, render},
    {Id::Delimiters, "", "--delimiters", true, render | compile | check},
    {Id::Archive, "", "--archive", true, render},
    {Id::Each, "", "--each", true, render},
    {Id::Jobs, "-j", "--jobs", true, render},
    {Id::AllPartials, "", "--all-partials", false, compile},
    {Id::Names, "", "--names", false, check},
    {Id::Escape, "", "--escape", true, render},
    {Id::Strict, "", "--strict", false, render},
    {Id::Extensions, "", "--extensions", false, render | compile | check},
    {Id::MaxOutput, "", "--max-output", true, render},
    {Id::MaxInput, "", "--max-input", true, every},
    {Id::MaxDepth, "", "--max-depth", true, render | compile | check},
};

// The highest value --jobs accepts; readCount rejects 257 and above.
constexpr unsigned maxJobs = 256;

struct CommandName {
    std::string_view name;
    Command command;
    unsigned bit;
};

// The words accepted as subcommands, each paired with the bit that option rows are matched
// against.
constexpr CommandName commandNames[] = {
    {"render", Command::Render, render},
    {"compile", Command::Compile, compile},
    {"inspect", Command::Inspect, inspect},
    {"check", Command::Check, check},
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

const CommandName* findCommand(std::string_view name) {
    for (const CommandName& entry : commandNames) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// The option spelled by `arg`, with its value when the value is attached ("-ofile",
// "--output=file"); null when `arg` is no option of the table.
const OptionSpec* matchOption(const std::string& arg, std::optional<std::string>& attached) {
    for (const OptionSpec& option : optionTable) {
        if (arg == option.longName || (!option.shortName.empty() && arg == option.shortName)) return &option;
        // A long name followed by '=' carries its value. Requiring the '=' keeps "--set-json=x"
        // from matching the --set row: the character after "--set" is '-', so the search goes on
        // to the SetJson row.
        if (startsWith(arg, option.longName) && arg.size() > option.longName.size() &&
            arg[option.longName.size()] == '=') {
            attached = arg.substr(option.longName.size() + 1);
            return &option;
        }
        // Only value-taking short options accept an attached value, so "-ofile" gives -o with
        // "file", while "-hx" matches no row and is reported as unknown.
        if (option.takesValue && !option.shortName.empty() && arg.size() > option.shortName.size() &&
            startsWith(arg, option.shortName) && arg[1] != '-') {
            attached = arg.substr(option.shortName.size());
            return &option;
        }
    }
    return nullptr;
}

// Accepts only decimal digits that form a number from 1 to highest, and tests for overflow before
// each multiply. For highest 256 and "300", after "30" the digit 0 fails because 30 > (256 - 0) /
// 10 = 25. Empty text, any non-digit and zero all get the same message.
std::uint64_t readCount(std::string_view option, const std::string& value, std::uint64_t highest) {
    std::uint64_t number = 0;
    bool valid = !value.empty();
    for (const char c : value) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (c < '0' || c > '9' || number > (highest - digit) / 10) {
            valid = false;
            break;
        }
        number = number * 10 + digit;
    }
    if (!valid || number == 0) {
        fail("Option " + std::string(option) + " takes a whole number from 1 to " + std::to_string(highest) + ": " +
             value);
    }
    return number;
}

// Splits a dotted name into its parts and rejects any empty part, so "", "a." and "a..b" fail
// while "a.b" gives a and b.
std::vector<std::string> readDottedName(std::string_view option, const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty()) fail("Option " + std::string(option) + " names no value: " + name);
        parts.push_back(part);
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// Relies on the field staying empty until it is set; an empty value never reaches here, because
// readCommandLine rejects empty values for value-taking options.
void setOnce(std::string& field, const std::string& value, std::string_view option) {
    if (!field.empty()) fail("Option " + std::string(option) + " was given more than once");
    field = value;
}

void apply(Invocation& invocation, const OptionSpec& option, const std::string& value) {
    switch (option.id) {
        case Id::Help: break;
        case Id::PartialFolder: invocation.partialFolders.push_back(value); break;
        case Id::Partial: {
            // The name is the text before the first '=' and the file is the rest, so "nav=a=b.tpl"
            // names the file "a=b.tpl"; "=file" and "nav=" are rejected.
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || value.back() == '=') {
                fail("Partial must use the form <name>=<file>: " + value);
            }
            const std::string name = value.substr(0, equals);
            for (const auto& entry : invocation.namedPartials) {
                if (entry.first == name) fail("Duplicate partial name: " + name);
            }
            invocation.namedPartials.emplace_back(name, value.substr(equals + 1));
            break;
        }
        case Id::Output: setOnce(invocation.outputPath, value, option.longName); break;
        case Id::Format:
            // format starts unset, so a repeat is caught whatever value came first.
            if (invocation.format) fail("Option --format was given more than once");
            if (value == "json") invocation.format = quorlane_cli::DataFormat::Json;
            else if (value == "yaml") invocation.format = quorlane_cli::DataFormat::Yaml;
            else fail("Unknown data format: " + value + "; expected json or yaml");
            break;
        case Id::Set:
        case Id::SetJson: {
            // Only the first '=' splits, so "--set a.b=x=y" gives the parts a and b with the value
            // "x=y"; the last field marks a --set-json assignment.
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) {
                fail("Option " + std::string(option.longName) + " must use the form <name>=<value>: " + value);
            }
            invocation.assignments.push_back(Assignment{readDottedName(option.longName, value.substr(0, equals)),
                                                        value.substr(equals + 1), option.id == Id::SetJson});
            break;
        }
        case Id::Env: invocation.environment = true; break;
        case Id::Delimiters: {
            if (invocation.delimiters) fail("Option --delimiters was given more than once");
            // The value must be two markers with exactly one blank between them: "<% %>" gives
            // "<%" and "%>", while "<%  %>" leaves a blank in the stop marker and fails. Neither
            // marker may hold '=', a tab or a line break.
            const std::size_t blank = value.find(' ');
            const std::string start = value.substr(0, blank);
            const std::string stop = blank == std::string::npos ? std::string() : value.substr(blank + 1);
            if (start.empty() || stop.empty() || stop.find_first_of(" \t\n\r=") != std::string::npos ||
                start.find_first_of("\t\n\r=") != std::string::npos) {
                fail("Delimiters must be two markers separated by one blank, such as '<% %>': " + value);
            }
            invocation.delimiters.emplace(start, stop);
            break;
        }
        case Id::Archive: setOnce(invocation.archivePath, value, option.longName); break;
        case Id::Each:
            // Called only to validate the name; the raw text is stored, and findList splits it
            // again at render time.
            readDottedName(option.longName, value);
            setOnce(invocation.eachPath, value, option.longName);
            break;
        case Id::Jobs:
            // A jobs value of 0 means unset, and readCount can never return 0.
            if (invocation.jobs != 0) fail("Option --jobs was given more than once");
            invocation.jobs = static_cast<unsigned>(readCount(option.longName, value, maxJobs));
            break;
        case Id::Escape:
            if (invocation.escapeHtml) fail("Option --escape was given more than once");
            if (value != "html" && value != "none") fail("Unknown escaping: " + value + "; expected html or none");
            invocation.escapeHtml = value == "html";
            break;
        case Id::Strict: invocation.strict = true; break;
        case Id::Extensions: invocation.extensions = true; break;
        case Id::AllPartials: invocation.allPartials = true; break;
        case Id::Names: invocation.names = true; break;
        case Id::MaxOutput:
        case Id::MaxInput:
        case Id::MaxDepth: {
            // The output, input and depth limits share one path, choosing the field by option id,
            // and each accepts 1 through UINT64_MAX.
            std::optional<std::uint64_t>& field = option.id == Id::MaxOutput  ? invocation.maxOutputBytes
                                                  : option.id == Id::MaxInput ? invocation.maxInputBytes
                                                                            : invocation.maxDepth;
            if (field) fail("Option " + std::string(option.longName) + " was given more than once");
            field = readCount(option.longName, value, UINT64_MAX);
            break;
        }
    }
}

// What a command needs besides its options, checked once everything is read.
void checkComplete(const Invocation& invocation) {
    const std::size_t operands = invocation.operands.size();
    switch (invocation.command) {
        case Command::Render: {
            // An archive already holds its compiled template and partials. So render needs a
            // template operand only without --archive, and with --archive it refuses options that
            // would add partials or change delimiters.
            if (invocation.archivePath.empty() && operands == 0) fail("render needs a template file");
            if (!invocation.archivePath.empty() &&
                (!invocation.partialFolders.empty() || !invocation.namedPartials.empty() || invocation.delimiters)) {
                fail("An archive holds its partials and is compiled already: --archive takes no -p, -l or "
                     "--delimiters");
            }
            if (!invocation.eachPath.empty() && invocation.outputPath.empty()) {
                fail("--each needs -o with the path of each output file, such as -o 'out/{{name}}.html'");
            }
            if (!invocation.eachPath.empty() && !invocation.archivePath.empty()) {
                fail("--each cannot render an archive; render the template itself");
            }
            if (invocation.jobs != 0 && invocation.eachPath.empty()) fail("--jobs only applies with --each");
            // The template is no data file; "-" may appear once among the data files.
            std::size_t stdinReads = 0;
            // Without --archive, operand 0 is the template, so counting "-" starts at 1; with
            // --archive, every operand is counted.
            for (std::size_t i = invocation.archivePath.empty() ? 1 : 0; i < operands; ++i) {
                if (invocation.operands[i] == "-") ++stdinReads;
            }
            if (stdinReads > 1) fail("Standard input can be read only once");
            break;
        }
        case Command::Compile:
            // Exactly one operand is required here, so the compile and inspect commands can read
            // operands[0] without checking.
            if (operands != 1) fail("compile needs exactly one template file");
            if (invocation.outputPath.empty()) fail("compile needs -o with the archive file to write");
            break;
        case Command::Inspect:
            if (operands != 1) fail("inspect needs exactly one archive file");
            break;
        case Command::Check:
            if (operands == 0) fail("check needs at least one template file");
            break;
        default: break;
    }
}

}  // namespace

// args start at the subcommand. The version and help words are handled before the option table,
// because they may stand alone or, for help, name a command as in "help render".
Invocation readCommandLine(const std::vector<std::string>& args) {
    Invocation invocation;
    if (args.empty()) fail("A command is required; see 'quorlane help'");
    const std::string& first = args[0];
    // Any arguments after a version word are ignored.
    if (first == "--version" || first == "-v" || first == "version") {
        invocation.command = Command::Version;
        return invocation;
    }
    if (first == "--help" || first == "-h" || first == "help") {
        invocation.command = Command::Help;
        // "help render" sets helpFor; "help" alone asks for general help, and a third argument is
        // an error.
        if (first == "help" && args.size() > 1) {
            const CommandName* topic = findCommand(args[1]);
            if (topic == nullptr) fail("Unknown command: " + args[1]);
            invocation.helpFor = topic->command;
            if (args.size() > 2) fail("Unexpected argument: " + args[2]);
        }
        return invocation;
    }
    const CommandName* command = findCommand(first);
    if (command == nullptr) {
        // A leading dash in the first argument means an option came before any command, and the
        // message says so.
        fail((!first.empty() && first[0] == '-' ? "Unknown option: " : "Unknown command: ") + first);
    }
    invocation.command = command->command;

    bool endOfOptions = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-" (standard input), an empty argument and anything not starting with '-' are operands,
        // and so is every argument after "--".
        if (endOfOptions || arg == "-" || arg.empty() || arg[0] != '-') {
            invocation.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        std::optional<std::string> attached;
        const OptionSpec* option = matchOption(arg, attached);
        // An option that belongs only to other commands is reported as unknown here, such as
        // --names given with render.
        if (option == nullptr || (option->commands & command->bit) == 0) {
            fail("Unknown option for " + std::string(command->name) + ": " + arg);
        }
        // -h or --help anywhere makes this a help request for the command and stops parsing, so
        // later arguments are never checked and checkComplete is skipped.
        if (option->id == Id::Help) {
            invocation.command = Command::Help;
            invocation.helpFor = command->command;
            return invocation;
        }
        std::string value;
        if (!option->takesValue) {
            if (attached) fail("Option " + std::string(option->longName) + " takes no value");
        } else if (attached) {
            value = *attached;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even if it starts with '-', so "-o -x"
            // writes to "-x".
            value = args[++i];
        } else {
            fail("Option " + arg + " requires an argument");
        }
        // An empty value, whether attached as in "--output=" or given as a separate empty
        // argument, is rejected for every value-taking option.
        if (option->takesValue && value.empty()) fail("Option " + std::string(option->longName) + " requires an argument");
        apply(invocation, *option, value);
    }
    // Command requirements are checked only once every argument is read, since options and
    // operands may come in any order.
    checkComplete(invocation);
    return invocation;
}

}  // namespace quorlane_tool
