// quorlane render: one template (or archive) with merged data, to standard output or a
// file, or one file per item with --each.
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "batch.hpp"
#include "commands.hpp"
#include "data_sources.hpp"
#include "files.hpp"
#include "partial_catalogue.hpp"
#include "quorlane/archive.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/renderer.hpp"

namespace quorlane_tool {

// Copies the optional command-line caps over the defaults: one input cap bounds template text,
// data text and archive size alike, and one depth cap bounds render nesting, data depth and
// section depth; unset options leave the defaults.
RunLimits runLimits(const Invocation& invocation) {
    RunLimits limits;
    if (invocation.maxInputBytes) {
        limits.tokenizer.maxInputBytes = *invocation.maxInputBytes;
        limits.data.maxInputBytes = *invocation.maxInputBytes;
        limits.archive.maxArchiveBytes = *invocation.maxInputBytes;
    }
    if (invocation.maxOutputBytes) limits.render.maxOutputBytes = *invocation.maxOutputBytes;
    if (invocation.maxDepth) {
        // The library caps every nesting at its own ceiling whatever these say.
        limits.render.maxNestingDepth = *invocation.maxDepth;
        limits.data.maxDepth = *invocation.maxDepth;
        limits.tokenizer.maxSectionDepth = *invocation.maxDepth;
    }
    return limits;
}

quorlane::RenderOptions runRenderOptions(const Invocation& invocation, const RunLimits& limits) {
    quorlane::RenderOptions options;
    options.limits = limits.render;
    // Escaping stays at its default unless the option was given and is false.
    if (invocation.escapeHtml && !*invocation.escapeHtml) options.escape = quorlane::Escape::None;
    // --strict turns both missing names and missing partials into render errors instead of empty
    // output.
    if (invocation.strict) {
        options.missingNames = quorlane::Missing::Error;
        options.missingPartials = quorlane::Missing::Error;
    }
    return options;
}

quorlane::Tokenizer runTokenizer(const Invocation& invocation) {
    quorlane::Tokenizer tokenizer;
    // One switch turns on both inheritance tags and dynamic names.
    tokenizer.setInheritance(invocation.extensions);
    tokenizer.setDynamicNames(invocation.extensions);
    if (invocation.delimiters) {
        tokenizer.setStartSequence(invocation.delimiters->first);
        tokenizer.setStopSequence(invocation.delimiters->second);
    }
    return tokenizer;
}

void addRunPartials(PartialCatalogue& catalogue, const Invocation& invocation) {
    // Named files are added first, then whole folders, each in command-line order.
    for (const auto& [name, path] : invocation.namedPartials) catalogue.addFile(name, path);
    for (const std::string& folder : invocation.partialFolders) catalogue.addFolder(folder);
}

namespace {

using PartialMap = std::map<std::string, quorlane::CompiledTemplate>;

quorlane::ArchivedTemplate loadArchiveFile(const std::string& path, const quorlane::ArchivedTemplateLimits& limits) {
    // The file is read under the archive size cap before the loader sees any byte.
    const std::string bytes = quorlane_cli::readInputFile(path, "archive file", limits.maxArchiveBytes);
    try {
        return quorlane::loadArchivedTemplate(bytes, limits);
    } catch (const quorlane::Exception& e) {
        // The rethrow is a plain quorlane::Exception whose message leads with the path.
        throw quorlane::Exception("archive file '" + path + "': " + e.what());
    }
}

// A render failure (a passed limit, a name --strict misses) names the file rendered; a
// partial's syntax error already names its own.
template <class Render>
std::string labelled(const std::string& label, const std::string& path, Render&& render) {
    try {
        return render();
    } catch (const quorlane::TokenizerException&) {
        // Rethrown unchanged so run() still sees a TokenizerException and can add its line and
        // character.
        throw;
    } catch (const quorlane::Exception& e) {
        throw quorlane::Exception(label + " '" + path + "': " + e.what());
    }
}

DataSources dataSources(const Invocation& invocation, const Process& process, std::size_t firstDataOperand) {
    DataSources sources;
    // Skips operands that are not data files: with operands {"page.tmpl", "a.json", "b.yaml"} and
    // 1, the files are {"a.json", "b.yaml"}.
    sources.files.assign(invocation.operands.begin() + static_cast<std::ptrdiff_t>(firstDataOperand),
                         invocation.operands.end());
    sources.format = invocation.format;
    sources.assignments = invocation.assignments;
    // The sources point at the process's environment, so the process must outlive them.
    if (invocation.environment) sources.environment = &process.environment;
    return sources;
}

}  // namespace

int renderCommand(const Invocation& invocation, const Process& process) {
    const RunLimits limits = runLimits(invocation);
    // An archive path takes over the command: no template is compiled, and every operand is data.
    if (!invocation.archivePath.empty()) {
        const quorlane::ArchivedTemplate archive = loadArchiveFile(invocation.archivePath, limits.archive);
        // 0: with an archive, no operand is the template.
        const quorlane::Data data = loadData(dataSources(invocation, process, 0), *process.in, limits.data);
        const quorlane::RenderOptions options = runRenderOptions(invocation, limits);
        const std::string text = labelled("archive file", invocation.archivePath,
                                          [&] { return quorlane::render(archive, data, options); });
        quorlane_cli::writeRenderedOutput(text, invocation.outputPath, *process.out);
        return statusSuccess;
    }

    // operands[0] is the template; the same tokenizer is used for it and for the partials the
    // catalogue compiles.
    const quorlane::Tokenizer tokenizer = runTokenizer(invocation);
    const quorlane::CompiledTemplate compiled =
        quorlane_cli::compileTemplateFile(invocation.operands[0], "template file", limits.tokenizer, tokenizer);
    PartialCatalogue partials(tokenizer, limits.tokenizer);
    addRunPartials(partials, invocation);
    quorlane::Data data = loadData(dataSources(invocation, process, 1), *process.in, limits.data);

    // With --each, renderBatch gets the catalogue itself, not a resolver, and writes one file per
    // item.
    if (!invocation.eachPath.empty()) {
        const BatchSettings settings{invocation.operands[0], invocation.eachPath, invocation.outputPath,
                                     invocation.jobs};
        const std::size_t written = renderBatch(compiled, data, partials, settings, tokenizer, limits.tokenizer,
                                                runRenderOptions(invocation, limits), process);
        *process.out << "Wrote " << written << (written == 1 ? " file\n" : " files\n") << std::flush;
        // A failed write becomes an exception, so run() reports it and returns status 1.
        if (process.out->fail()) throw std::runtime_error("Cannot write to stdout");
        return statusSuccess;
    }

    quorlane::RenderOptions options = runRenderOptions(invocation, limits);
    // Partials come only through the resolver, so the map passed below is empty.
    options.partialResolver = partials.resolver();
    const std::string output = labelled("template file", invocation.operands[0],
                                        [&] { return quorlane::render(compiled, data, PartialMap(), options); });
    quorlane_cli::writeRenderedOutput(output, invocation.outputPath, *process.out);
    return statusSuccess;
}

}  // namespace quorlane_tool
