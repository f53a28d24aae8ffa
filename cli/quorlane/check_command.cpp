// quorlane check: compiles every template and partial it is given, lists every syntax error
// (not just the first file's) as FILE:LINE:CHARACTER: MESSAGE, and with --names the names
// each template uses.
#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.hpp"
#include "files.hpp"
#include "partial_catalogue.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/exceptions.hpp"
#include "template_names.hpp"

namespace quorlane_tool {
namespace {

// The outcome of one file, so the caller can count failures and still list names from files that
// compiled.
struct Checked {
    quorlane::CompiledTemplate compiled;  // empty when the file failed
    std::string problem;                  // the diagnostic line, without its line end
};

// Never throws: read errors and compile errors both become the problem text, so one bad file does
// not stop the other files from being checked.
Checked checkFile(const std::string& path, const char* label, const RunLimits& limits,
                  const quorlane::Tokenizer& tokenizer) {
    Checked result;
    try {
        const std::string text = quorlane_cli::readInputFile(path, label, limits.tokenizer.maxInputBytes);
        quorlane::Quorlane compiler;
        compiler.tokenizer = tokenizer;
        result.compiled = compiler.compile(text, limits.tokenizer);
    } catch (const quorlane::TokenizerException& e) {
        result.problem = path + ":";
        // A zero line or character means the error has no position. The message then follows the
        // path directly, giving "a.tpl: msg" rather than "a.tpl:3:7: msg".
        if (e.line() > 0 && e.character() > 0) {
            result.problem += std::to_string(e.line()) + ":" + std::to_string(e.character()) + ":";
        }
        result.problem += std::string(" ") + e.what();
    } catch (const std::exception& e) {
        result.problem = path + ": " + e.what();
    }
    return result;
}

}  // namespace

int checkCommand(const Invocation& invocation, const Process& process) {
    const RunLimits limits = runLimits(invocation);
    const quorlane::Tokenizer tokenizer = runTokenizer(invocation);
    PartialCatalogue catalogue(tokenizer, limits.tokenizer);
    for (const std::string& folder : invocation.partialFolders) catalogue.addFolder(folder);

    std::ostream& out = *process.out;
    std::size_t failed = 0;
    std::size_t checked = 0;
    const auto report = [&](const Checked& result) {
        ++checked;
        if (result.problem.empty()) return;
        ++failed;
        out << result.problem << '\n';
    };
    // Names carry their template's path only when several templates are given, as in "a.tpl:
    // title" and "a.tpl: >footer".
    const bool labelNames = invocation.operands.size() > 1;
    for (const std::string& path : invocation.operands) {
        const Checked result = checkFile(path, "template file", limits, tokenizer);
        report(result);
        // Names are listed only with --names, and only for a template that compiled.
        if (!invocation.names || !result.compiled) continue;
        const TemplateNames names = templateNames(result.compiled.state->root);
        const std::string prefix = labelNames ? path + ": " : std::string();
        for (const std::string& name : names.values) out << prefix << name << '\n';
        for (const std::string& name : names.partials) out << prefix << '>' << name << '\n';
    }
    // Named partials and the files in partial folders are compiled too, but their names are never
    // listed.
    for (const auto& [name, path] : invocation.namedPartials) report(checkFile(path, "partial file", limits, tokenizer));
    for (const std::string& path : catalogue.files()) report(checkFile(path, "partial file", limits, tokenizer));
    out.flush();
    if (out.fail()) throw std::runtime_error("Cannot write to stdout");
    // The count is thrown only after every file is checked and stdout is flushed, as in "2 of 5
    // files failed to compile".
    if (failed != 0) {
        throw std::runtime_error(std::to_string(failed) + " of " + std::to_string(checked) +
                                 (checked == 1 ? " file" : " files") + " failed to compile");
    }
    return statusSuccess;
}

}  // namespace quorlane_tool
