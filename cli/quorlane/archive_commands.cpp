// quorlane compile and quorlane inspect: writing an archive of a template with the partials
// it needs, and describing one.
#include <cstdio>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "commands.hpp"
#include "files.hpp"
#include "partial_catalogue.hpp"
#include "quorlane/archive.hpp"
#include "quorlane/compiled_template.hpp"
#include "template_names.hpp"

namespace quorlane_tool {
namespace {

// Formats a 64-bit value as exactly 16 lowercase hex digits with leading zeros, so 255 becomes
// 00000000000000ff; the 24-byte buffer holds those 16 digits and the terminating NUL with room to
// spare.
std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Maps a load failure reason to the short phrase shown in parentheses in inspect's error; the
// return after the switch covers a value outside the three listed enumerators.
const char* reasonText(quorlane::ArchivedTemplateError reason) {
    switch (reason) {
        case quorlane::ArchivedTemplateError::Invalid: return "invalid";
        case quorlane::ArchivedTemplateError::Unsupported: return "unsupported";
        case quorlane::ArchivedTemplateError::LimitExceeded: return "over a limit";
    }
    return "invalid";
}

}  // namespace

// checkComplete has already required exactly one operand and a non-empty -o for compile, so
// operands[0] and outputPath are set here.
int compileCommand(const Invocation& invocation, const Process& process) {
    const RunLimits limits = runLimits(invocation);
    const quorlane::Tokenizer tokenizer = runTokenizer(invocation);
    const quorlane::CompiledTemplate compiled =
        quorlane_cli::compileTemplateFile(invocation.operands[0], "template file", limits.tokenizer, tokenizer);
    PartialCatalogue catalogue(tokenizer, limits.tokenizer);
    addRunPartials(catalogue, invocation);

    std::map<std::string, quorlane::CompiledTemplate> partials;
    bool dynamic = false;
    // Without --all-partials, only the partials that the template's tree names are collected.
    if (!invocation.allPartials) partials = usedPartials(compiled.state->root, catalogue, dynamic);
    // When usedPartials sets dynamic, or with --all-partials, every catalogue partial is added;
    // emplace leaves names already collected untouched.
    if (invocation.allPartials || dynamic) {
        for (const std::string& name : catalogue.names()) partials.emplace(name, catalogue.find(name));
    }
    // The archive bytes are copied into a string so they go out through the same writer as
    // rendered text.
    const std::vector<unsigned char> bytes = quorlane::serializeArchivedTemplate(compiled, partials, limits.archive);
    quorlane_cli::writeRenderedOutput(std::string(bytes.begin(), bytes.end()), invocation.outputPath, *process.out);
    return statusSuccess;
}

int inspectCommand(const Invocation& invocation, const Process& process) {
    const std::string& path = invocation.operands[0];
    const RunLimits limits = runLimits(invocation);
    // The file is read under the archive byte limit, so a file over that limit fails before any
    // loading is attempted.
    const std::string bytes = quorlane_cli::readInputFile(path, "archive file", limits.archive.maxArchiveBytes);
    quorlane::ArchivedTemplate archive;
    try {
        archive = quorlane::loadArchivedTemplate(bytes, limits.archive);
    } catch (const quorlane::ArchivedTemplateException& e) {
        *process.out << "valid: no\n" << std::flush;
        // "valid: no" has already been written and flushed to stdout before this throw, so stdout
        // ends with a verdict whether or not the archive loads.
        throw std::runtime_error("archive file '" + path + "' does not load (" + reasonText(e.reason()) +
                                 "): " + e.what());
    }
    const quorlane::ArchivedTemplateInfo info = quorlane::describeArchivedTemplate(archive);
    std::ostream& out = *process.out;
    out << "format generation: " << info.formatGeneration << '\n'
        << "type version: " << hex(info.typeVersion) << '\n'
        << "fingerprint: " << hex(info.fingerprint) << '\n'
        << "tag: " << quorlane::archivedTemplateCompatibilityTag() << '\n'
        << "archive bytes: " << info.archiveBytes << '\n'
        << "payload bytes: " << info.payloadBytes << '\n'
        << "string bytes: " << info.stringBytes << '\n'
        << "nodes: " << info.nodeCount << '\n'
        << "partials: " << info.partialNames.size() << '\n';
    for (const std::string& name : info.partialNames) out << "partial: " << name << '\n';
    // "valid: yes" comes only after every field line, so it marks a complete description; a failed
    // write turns into an error only after the flush.
    out << "valid: yes\n" << std::flush;
    if (out.fail()) throw std::runtime_error("Cannot write to stdout");
    return statusSuccess;
}

}  // namespace quorlane_tool
