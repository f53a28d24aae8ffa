// quorlanec's run: read the options, then print the help or version text or perform one
// render job. Every failure becomes one error line and status 1.
#include "driver.hpp"

#include <exception>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files.hpp"
#include "one_line.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/version.hpp"

namespace quorlane_cli {
namespace {

// The language level the program was compiled at, reported by --version.
constexpr long cxxStandard = __cplusplus;

// The text is built once, on the first call. The -n line takes its upper bound from
// maxRenderCount, so it reads "1-1000000".
const std::string& helpText() {
    static const std::string text =
        "Usage: quorlanec -t <template> [-d <data>] [options]\n"
        "\n"
        "Render a Quorlane template using JSON or YAML data.\n"
        "\n"
        "Options:\n"
        "  -t, --template <file>     Template file (required)\n"
        "  -d, --data <file>         JSON or YAML data (default: null)\n"
        "  -l, --partial <name=file> Add a named partial; may be repeated\n"
        "  -o, --output <file>       Write output to a file instead of stdout\n"
        "  -n, --repeat <count>      Render 1-" + std::to_string(maxRenderCount) + " times (default: 1)\n"
        "  -r                         Deprecated ignored compatibility option\n"
        "  -h, --help                Show this help\n"
        "  -v, --version             Show version and feature information\n";
    return text;
}

std::string versionText() {
    return std::string("quorlanec ") + quorlane_version() + "\n" +
           "JSON support: nlohmann/json\n"
           "YAML support: libyaml\n"
           "C++ standard: " + std::to_string(cxxStandard) + "\n";
}

// A stream may be set to throw on failure; either way a failed write is reported as such.
bool writeAll(std::ostream& stream, const std::string& text) noexcept {
    try {
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The flush makes a write that is still buffered fail here, where it is reported, rather
        // than unnoticed when the stream is later destroyed.
        stream.flush();
        // fail() is true when either failbit or badbit is set, so both a rejected write and a
        // broken stream count as failures.
        return !stream.fail();
    } catch (...) {
        return false;
    }
}

// Every input is compiled or loaded before anything is written. A bad partial or data file throws
// before any output exists, so a failed run never produces partial output.
void renderJob(const Options& options, std::ostream& out) {
    const quorlane::Tokenizer::Limits tokenizerLimits;
    const quorlane::Data::ParseLimits parseLimits;
    const quorlane::RenderLimits renderLimits;

    const quorlane::CompiledTemplate compiled =
        compileTemplateFile(options.templatePath, "template file", tokenizerLimits);
    std::map<std::string, quorlane::CompiledTemplate> partials;
    for (const auto& [name, path] : options.partialPaths) {
        // Each partial gets its own label, such as "partial 'header' file", so a syntax error
        // names the partial it came from.
        partials.emplace(name, compileTemplateFile(path, "partial '" + name + "' file", tokenizerLimits));
    }
    const quorlane::Data data =
        options.dataPath.empty() ? quorlane::Data::null() : loadDataFile(options.dataPath, parseLimits);

    std::string result;
    // readOptions keeps renderCount between 1 and maxRenderCount, so result is always assigned.
    // Each pass replaces the one before, and only the last result is written.
    for (std::uint64_t i = 0; i < options.renderCount; ++i) {
        result = quorlane::render(compiled, data, partials, renderLimits);
    }
    writeRenderedOutput(result, options.outputPath, out);
}

}  // namespace

void reportError(std::ostream& err, const char* message) noexcept {
    try {
        err << "quorlanec: ";
        // Names and paths quoted in the message may contain line breaks; these are escaped so the
        // report stays on one line.
        writeOneLine(err, message);
        err << '\n';
        err.flush();
    } catch (...) {
        // Nowhere is left to report to.
    }
}

void reportTokenizerError(std::ostream& err, const quorlane::TokenizerException& e) noexcept {
    try {
        err << "quorlanec: ";
        writeOneLine(err, e.what());
        // A position is appended only when both the line and the character are positive.
        if (e.line() > 0 && e.character() > 0) {
            err << " at line " << e.line() << ", character " << e.character();
        }
        err << '\n';
        err.flush();
    } catch (...) {
        // Nowhere is left to report to.
    }
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const Options options = readOptions(args);
        // The template check is made here, not in readOptions, because the help and version modes
        // need no template.
        if (options.mode == Mode::Render && options.templatePath.empty()) {
            throw std::runtime_error("A template file is required; use -t <file>");
        }
        // readOptions stops at -h or -v, so the warning is printed with help or version text only
        // when -r came before that option.
        if (options.compatibilityOptionSeen &&
            !writeAll(err, "quorlanec: warning: -r is deprecated and ignored\n")) {
            throw std::runtime_error("Cannot write deprecation warning to stderr");
        }
        switch (options.mode) {
        case Mode::Help:
            if (!writeAll(out, helpText())) throw std::runtime_error("Cannot write to stdout");
            return 0;
        case Mode::Version:
            if (!writeAll(out, versionText())) throw std::runtime_error("Cannot write to stdout");
            return 0;
        case Mode::Render:
            renderJob(options, out);
            return 0;
        }
        // Reached only for a Mode value outside the three listed.
        throw std::logic_error("unknown mode");
    } catch (const quorlane::TokenizerException& e) {
        reportTokenizerError(err, e);
    } catch (const std::exception& e) {
        reportError(err, e.what());
    } catch (...) {
        reportError(err, "unknown failure");
    }
    return 1;
}

}  // namespace quorlane_cli
