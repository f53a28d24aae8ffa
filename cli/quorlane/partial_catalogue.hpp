// The partials a run may use: files named on the command line (-l), compiled at once, and
// every file under partial folders (-p), compiled only when a render first asks for it, so
// a folder may hold files no template uses, even unreadable ones. Safe to share between
// the threads of a batch.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quorlane/compiled_template.hpp"
#include "quorlane/render_options.hpp"
#include "quorlane/tokenizer.hpp"

namespace quorlane_tool {

class PartialCatalogue {
public:
    PartialCatalogue(const quorlane::Tokenizer& tokenizer, const quorlane::Tokenizer::Limits& limits)
        : tokenizer_(tokenizer), limits_(limits) {}

    /// Lists the files under `folder` (files whose path holds a name beginning with '.'
    /// are left out). A name an earlier folder or `-l` gave is kept.
    void addFolder(const std::string& folder);
    /// Reads and compiles `path` now; replaces any folder file of that name.
    void addFile(const std::string& name, const std::string& path);

    /// The partial called `name`, compiled on first use; an empty handle when there is
    /// none. Throws when its file cannot be read or compiled, or when two files of one
    /// folder give that name.
    quorlane::CompiledTemplate find(const std::string& name);

    /// Every name the catalogue can answer, in byte order.
    std::vector<std::string> names() const;
    /// Every file of the catalogue, each once, ordered by name.
    std::vector<std::string> files() const;
    /// The file behind `name` (the first one when several give it).
    std::string pathOf(const std::string& name) const;

    /// A resolver for `RenderOptions::partialResolver` that answers from this catalogue,
    /// which must outlive the renders.
    quorlane::PartialResolverFunction resolver();

private:
    struct Entry {
        std::vector<std::string> paths;  // more than one: ambiguous
        quorlane::CompiledTemplate compiled;
        bool fromFolder = true;
    };

    quorlane::Tokenizer tokenizer_;
    quorlane::Tokenizer::Limits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace quorlane_tool
