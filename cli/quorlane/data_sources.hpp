// The data a render sees: data files and standard input merged in order, then the
// environment and the values set on the command line.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "files.hpp"
#include "quorlane/data.hpp"

namespace quorlane_tool {


/// `overlay` laid over `base`: two objects merge member by member (members of both merge
/// again, the overlay's value winning otherwise), in the order members were first set;
/// any other overlay replaces the base.
quorlane::Data mergeData(const quorlane::Data& base, const quorlane::Data& overlay);

/// What `render` reads its data from.
struct DataSources {
    std::vector<std::string> files;  // "-" is standard input
    std::optional<quorlane_cli::DataFormat> format;
    std::vector<Assignment> assignments;
    const std::vector<std::string>* environment = nullptr;  // null: no env object
};

/// Loads and merges everything; null data when there is nothing at all.
quorlane::Data loadData(const DataSources& sources, std::istream& in, const quorlane::Data::ParseLimits& limits);

}  // namespace quorlane_tool
