// The subcommands. Each returns the exit status of a run that went as planned and throws
// for anything that did not; run() turns the exception into the error line.
#pragma once

#include "command_line.hpp"
#include "partial_catalogue.hpp"
#include "quorlane/archive.hpp"
#include "quorlane/data.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/render_options.hpp"
#include "quorlane/tokenizer.hpp"
#include "tool.hpp"

namespace quorlane_tool {

/// Every limit of a run: the library's defaults, raised or lowered by --max-input,
/// --max-output and --max-depth.
struct RunLimits {
    quorlane::Tokenizer::Limits tokenizer;
    quorlane::Data::ParseLimits data;
    quorlane::RenderLimits render;
    quorlane::ArchivedTemplateLimits archive;
};

RunLimits runLimits(const Invocation& invocation);
/// The render options of a run: its limits, escaping and strictness (partials not yet).
quorlane::RenderOptions runRenderOptions(const Invocation& invocation, const RunLimits& limits);
/// A tokenizer with the run's delimiters.
quorlane::Tokenizer runTokenizer(const Invocation& invocation);
/// Adds the run's partials to `catalogue`: the files named by -l, then the folders of -p.
void addRunPartials(PartialCatalogue& catalogue, const Invocation& invocation);

int renderCommand(const Invocation& invocation, const Process& process);
int compileCommand(const Invocation& invocation, const Process& process);
int inspectCommand(const Invocation& invocation, const Process& process);
int checkCommand(const Invocation& invocation, const Process& process);

}  // namespace quorlane_tool
