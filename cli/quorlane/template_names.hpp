// What a compiled template refers to: the names its tags look up and the partials it
// renders, read from its tree.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorlane/compiled_template.hpp"
#include "quorlane/node.hpp"

namespace quorlane_tool {

struct TemplateNames {
    /// Names of variables, sections and inverted sections, each once, in order of first use.
    std::vector<std::string> values;
    /// Names of the partials partial and parent tags render, in byte order.
    std::set<std::string> partials;
    /// Whether a tag takes its partial's name from the data, so that which partials render
    /// cannot be told from the tree.
    bool dynamicPartials = false;
};

/// Walks the tree under `root` (without recursion: trees may be deep).
TemplateNames templateNames(const quorlane::Node& root);

class PartialCatalogue;

/// The partials `root` renders, directly or through other partials, compiled; names the
/// catalogue does not have render nothing and are left out. `dynamic` is set when a tag
/// takes its partial's name from the data, so that any partial may render.
std::map<std::string, quorlane::CompiledTemplate> usedPartials(const quorlane::Node& root,
                                                              PartialCatalogue& catalogue, bool& dynamic);

}  // namespace quorlane_tool
