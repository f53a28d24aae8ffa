// quorlane's run: read the command line, run one subcommand, and turn every failure into
// one line on the error stream with the status that says what kind of failure it was.
#include "tool.hpp"

#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "commands.hpp"
#include "one_line.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane_tool {
namespace {

// Messages quote names and paths from the input, which may hold line breaks: the failure
// stays on one line all the same.
void reportFailure(std::ostream& err, std::string_view message, const quorlane::TokenizerException* syntax) noexcept {
    try {
        err << "quorlane: ";
        quorlane_cli::writeOneLine(err, message);
        if (syntax != nullptr && syntax->line() > 0 && syntax->character() > 0) {
            err << " at line " << syntax->line() << ", character " << syntax->character();
        }
        err << '\n';
        err.flush();
    } catch (...) {
        // Nowhere is left to report to.
    }
}

void writeText(std::ostream& out, const std::string& text) {
    out << text << std::flush;
    if (out.fail()) throw std::runtime_error("Cannot write to stdout");
}

int dispatch(const Invocation& invocation, const Process& process) {
    switch (invocation.command) {
        case Command::Help: writeText(*process.out, helpText(invocation.helpFor)); return statusSuccess;
        case Command::Version: writeText(*process.out, versionText()); return statusSuccess;
        case Command::Render: return renderCommand(invocation, process);
        case Command::Compile: return compileCommand(invocation, process);
        case Command::Inspect: return inspectCommand(invocation, process);
        case Command::Check: return checkCommand(invocation, process);
        case Command::None: break;
    }
    throw std::logic_error("no command");
}

}  // namespace

int run(const std::vector<std::string>& args, const Process& process) {
    std::ostream& err = *process.err;
    try {
        return dispatch(readCommandLine(args), process);
    } catch (const UsageError& e) {
        reportFailure(err, e.what(), nullptr);
        return statusUsage;
    } catch (const quorlane::TokenizerException& e) {
        reportFailure(err, e.what(), &e);
    } catch (const std::exception& e) {
        reportFailure(err, e.what(), nullptr);
    } catch (...) {
        reportFailure(err, "unknown failure", nullptr);
    }
    return statusFailure;
}

}  // namespace quorlane_tool
