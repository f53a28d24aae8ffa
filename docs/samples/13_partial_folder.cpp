#include <quorlane/quorlane.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

// Partials loaded from `name.tmpl` files on first use and kept; one folder may serve
// renders on many threads at once.
class PartialFolder {
public:
    explicit PartialFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    quorlane::CompiledTemplate operator()(std::string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto cached = cache_.find(name);
        if (cached != cache_.end()) return cached->second;
        quorlane::CompiledTemplate partial;
        // Names come from templates: never let one reach outside the folder.
        if (name.find("..") == std::string_view::npos) {
            std::ifstream file(folder_ / (std::string(name) + ".tmpl"), std::ios::binary);
            std::ostringstream text;
            if (file && text << file.rdbuf()) partial = quorlane::compile(text.str());
        }
        cache_.emplace(std::string(name), partial);
        return partial;
    }

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, quorlane::CompiledTemplate, std::less<>> cache_;
};

std::string renderWithFolder(const quorlane::CompiledTemplate& page, const quorlane::Data& data,
                             const std::filesystem::path& folder) {
    PartialFolder partials(folder);  // in a server: one, kept for its whole life
    quorlane::RenderOptions options;
    options.partialResolver = std::ref(partials);
    return quorlane::render(page, data, {}, options);
}
