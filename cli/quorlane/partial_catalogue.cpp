// Partial folders are listed up front (cheap, and it fixes which names exist) but read
// lazily: a site's partial folder often holds drafts and files for other pages.
#include "partial_catalogue.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "files.hpp"

namespace quorlane_tool {
namespace {

namespace fs = std::filesystem;

// Names the file in read and compile errors, as in "partial 'nav' file".
std::string label(const std::string& name) { return "partial '" + name + "' file"; }

// Any hidden component hides the path: "drafts/.old/a.html" is left out along with ".b.html".
bool hidden(const fs::path& relative) {
    for (const fs::path& part : relative) {
        const std::string text = part.string();
        if (!text.empty() && text[0] == '.') return true;
    }
    return false;
}

// "cards/product.html" gives "cards/product": the folders stay, the extension goes.
std::string partialName(const fs::path& relative) {
    fs::path name = relative;
    // Only the last extension goes, so "a.min.html" becomes "a.min". generic_string joins folders
    // with '/' on every platform.
    if (relative.filename().has_extension()) name.replace_extension();
    return name.generic_string();
}

}  // namespace

void PartialCatalogue::addFolder(const std::string& folder) {
    std::error_code error;
    // Directory symlinks are followed, so a linked folder's files are listed under the link's
    // path.
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, error);
    if (error) throw std::runtime_error("Cannot read partial folder '" + folder + "': " + error.message());
    std::map<std::string, std::vector<std::string>> found;
    // Everything is gathered into `found` before the lock is taken. A listing error throws before
    // any name is added, so the catalogue never holds part of a folder.
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        const fs::path relative = it->path().lexically_relative(folder);
        if (hidden(relative)) {
            // Skips a hidden folder's whole contents instead of visiting each file only to reject
            // it.
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory(error)) continue;
        // Files such as "a.html" and "a.txt" collect under one name. The clash is reported only if
        // find asks for that name.
        found[partialName(relative)].push_back(it->path().string());
    }
    if (error) throw std::runtime_error("Cannot read partial folder '" + folder + "': " + error.message());
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [name, paths] : found) {
        if (entries_.count(name) != 0) continue;
        Entry entry;
        entry.paths = std::move(paths);
        entries_.emplace(name, std::move(entry));
    }
}

// Compiled outside the lock, so a slow read does not block other lookups. A failed compile throws
// before entries_ changes. A later -l of the same name replaces the earlier one.
void PartialCatalogue::addFile(const std::string& name, const std::string& path) {
    Entry entry;
    entry.paths = {path};
    entry.fromFolder = false;
    entry.compiled = quorlane_cli::compileTemplateFile(path, label(name), limits_, tokenizer_);
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_[name] = std::move(entry);
}

// The lock is held while a partial compiles, so concurrent renders asking for partials wait and
// each file compiles once. A failed compile leaves the entry uncompiled, so the next find tries
// again and throws again.
quorlane::CompiledTemplate PartialCatalogue::find(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(name);
    if (it == entries_.end()) return quorlane::CompiledTemplate();
    Entry& entry = it->second;
    if (!entry.compiled) {
        if (entry.paths.size() > 1) {
            throw std::runtime_error("Partial '" + name + "' is ambiguous: both '" + entry.paths[0] + "' and '" +
                                     entry.paths[1] + "' give that name");
        }
        entry.compiled = quorlane_cli::compileTemplateFile(entry.paths[0], label(name), limits_, tokenizer_);
    }
    return entry.compiled;
}

std::vector<std::string> PartialCatalogue::names() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> result;
    for (const auto& entry : entries_) result.push_back(entry.first);
    return result;
}

std::vector<std::string> PartialCatalogue::files() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> result;
    // An ambiguous name contributes every one of its files.
    for (const auto& entry : entries_) result.insert(result.end(), entry.second.paths.begin(), entry.second.paths.end());
    return result;
}

std::string PartialCatalogue::pathOf(const std::string& name) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(name);
    // An unknown name gives an empty string.
    return it == entries_.end() ? std::string() : it->second.paths.front();
}

quorlane::PartialResolverFunction PartialCatalogue::resolver() {
    // Captures `this`. The view is copied into a std::string for the map lookup.
    return [this](std::string_view name) { return find(std::string(name)); };
}

}  // namespace quorlane_tool
