// Loading and merging the data of a render. Data values are move-only and read-only once
// built, so a merge builds a new tree from copies of what it keeps: data files are loaded
// once per run, which makes the copy cheap next to parsing them.
#include "data_sources.hpp"

#include <istream>
#include <stdexcept>
#include <string>
#include <utility>

#include "quorlane/exceptions.hpp"

namespace quorlane_tool {
namespace {

using quorlane::Data;

// Reads in readChunkSize pieces until end of input and refuses the run once the total would pass
// byteLimit. The test is written as a subtraction so nothing wraps: with a limit of 10, 8 bytes
// held and 4 more read, 4 > 2 throws, while reaching exactly 10 is accepted.
std::string readStandardInput(std::istream& in, std::uint64_t byteLimit) {
    std::string text;
    char chunk[quorlane_cli::readChunkSize];
    for (;;) {
        in.read(chunk, static_cast<std::streamsize>(sizeof chunk));
        const auto n = static_cast<std::uint64_t>(in.gcount());
        if (n > 0) {
            if (text.size() > byteLimit || n > byteLimit - text.size()) {
                throw std::runtime_error("standard input exceeds its input byte limit");
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
        // A short last read sets both eof and fail, so eof is tested first; the final piece has
        // already been appended and the text is returned.
        if (in.eof()) return text;
        if (in.fail()) throw std::runtime_error("Cannot read standard input");
    }
}

// Standard input has no extension to go by, so it falls back to JSON unless --format is given. A
// file without --format is left to loadDataFile to read and interpret. With --format, the file is
// read under the same byte limit and converted as that format.
Data loadOne(const std::string& path, const DataSources& sources, std::istream& in,
             const Data::ParseLimits& limits) {
    if (path == "-") {
        const quorlane_cli::DataFormat format = sources.format.value_or(quorlane_cli::DataFormat::Json);
        return quorlane_cli::convertDataText(readStandardInput(in, limits.maxInputBytes), format, "-", limits);
    }
    if (!sources.format) return quorlane_cli::loadDataFile(path, limits);
    return quorlane_cli::convertDataText(quorlane_cli::readInputFile(path, "data file", limits.maxInputBytes),
                                         *sources.format, path, limits);
}

// {a: {b: value}} for the path a.b: laid over the data, it sets just that name.
Data nestedValue(const std::vector<std::string>& path, Data value) {
    // Wraps from the innermost name outwards: path a.b with value 1 gives {b: 1} first, then {a:
    // {b: 1}}. An empty path returns the value itself, laid over the whole data.
    for (auto part = path.rbegin(); part != path.rend(); ++part) {
        Data holder = Data::object();
        holder.set(*part, std::move(value));
        value = std::move(holder);
    }
    return value;
}

Data assignedValue(const Assignment& assignment, const Data::ParseLimits& limits) {
    // Plain --set values are never parsed, so "1" stays the string "1".
    if (!assignment.json) return Data::string(assignment.value);
    std::string name;
    // Joins the path back into its dotted form, only so a parse error can name it, as in
    // "--set-json a.b: ...".
    for (const std::string& part : assignment.path) name += (name.empty() ? "" : ".") + part;
    try {
        return Data::fromJSON(assignment.value, limits);
    } catch (const quorlane::Exception& e) {
        throw quorlane::Exception("--set-json " + name + ": " + e.what());
    }
}

Data environmentObject(const std::vector<std::string>& environment) {
    Data env = Data::object();
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        // Entries with no '=' or an empty name are skipped. The value is everything after the
        // first '=', so "A=b=c" gives A the value "b=c".
        if (equals == std::string::npos || equals == 0) continue;
        env.set(entry.substr(0, equals), Data::string(entry.substr(equals + 1)));
    }
    Data holder = Data::object();
    holder.set("env", std::move(env));
    return holder;
}

// The first source is taken as it is, moved without a copy. Later ones are merged onto it. `any`
// separates "nothing loaded yet" from data that is null, so the first source is never merged into
// the default value.
void layOver(Data& data, bool& any, Data overlay) {
    data = any ? mergeData(data, overlay) : std::move(overlay);
    any = true;
}

}  // namespace

Data mergeData(const Data& base, const Data& overlay) {
    // An overlay replaces the base whenever either side is not an object, so a scalar replaces an
    // object and an object replaces a scalar.
    if (base.type() != Data::Type::Object || overlay.type() != Data::Type::Object) return overlay.clone();
    Data result = Data::object();
    // Base members come first in base order, merged with the overlay's member of the same name.
    // Overlay-only members follow. Example: {a:{x:1},b:2} under {a:{y:3},c:4} gives
    // {a:{x:1,y:3},b:2,c:4}.
    for (const auto& [key, member] : base.objectItems()) {
        const Data* over = overlay.find(key);
        result.set(key, over == nullptr ? member.clone() : mergeData(member, *over));
    }
    for (const auto& [key, member] : overlay.objectItems()) {
        if (base.find(key) == nullptr) result.set(key, member.clone());
    }
    return result;
}

// Later sources win: data files in the order given, then the env object, then each assignment in
// turn. So --set overrides both a file and the environment.
Data loadData(const DataSources& sources, std::istream& in, const Data::ParseLimits& limits) {
    Data data;
    bool any = false;
    for (const std::string& path : sources.files) layOver(data, any, loadOne(path, sources, in, limits));
    if (sources.environment != nullptr) layOver(data, any, environmentObject(*sources.environment));
    for (const Assignment& assignment : sources.assignments) {
        layOver(data, any, nestedValue(assignment.path, assignedValue(assignment, limits)));
    }
    return data;
}

}  // namespace quorlane_tool
