// Batch rendering: one output file per item of a list in the data, rendered in parallel.
#pragma once

#include <string>

#include "partial_catalogue.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/render_options.hpp"
#include "quorlane/tokenizer.hpp"
#include "tool.hpp"

namespace quorlane_tool {

struct BatchSettings {
    std::string templatePath;  // names the template in messages
    std::string listName;      // dotted name of the list
    std::string pathTemplate;  // the text of -o
    unsigned jobs = 0;         // 0: every core
};

/// Renders `tmpl` once per item of the list, each item the data with `data` around it, to
/// the file its path template names, with `options` (whose partial resolver and outer
/// contexts it sets). Every path is known and checked before the first file is written;
/// returns the number of files written.
std::size_t renderBatch(const quorlane::CompiledTemplate& tmpl, const quorlane::Data& data,
                        PartialCatalogue& partials, const BatchSettings& settings,
                        const quorlane::Tokenizer& tokenizer, const quorlane::Tokenizer::Limits& tokenizerLimits,
                        quorlane::RenderOptions options, const Process& process);

}  // namespace quorlane_tool
