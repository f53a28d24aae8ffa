// What a compiled template refers to: the names its tags look up and the partials it
// renders, read from its tree.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "quorlane/node.hpp"

namespace quorlane_tool {

struct TemplateNames {
    /// Names of variables, sections and inverted sections, each once, in order of first use.
    std::vector<std::string> values;
    /// Names of partial tags, in byte order.
    std::set<std::string> partials;
};

/// Walks the tree under `root` (without recursion: trees may be deep).
TemplateNames templateNames(const quorlane::Node& root);

}  // namespace quorlane_tool
