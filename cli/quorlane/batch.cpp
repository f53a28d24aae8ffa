// Each item is rendered as the data of its own render, with the whole data around it as an
// outer context: every render shares one immutable data tree and the compiled template, so
// threads share nothing they write but the queue position and the partial cache.
#include "batch.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane_tool {
namespace {

namespace fs = std::filesystem;
using quorlane::Data;

using PartialMap = std::map<std::string, quorlane::CompiledTemplate>;

// Walks a dotted name one segment at a time, so "site.pages" looks up "site" in the data and then
// "pages" inside it; a missing segment yields null, and the final value counts only if it is a
// List or an Array.
const std::vector<Data>* findList(const Data& data, const std::string& name) {
    const Data* value = &data;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        // The last segment runs to the end of the name, hence npos when no dot follows.
        value = value->find(std::string_view(name).substr(start, dot == std::string::npos ? name.npos : dot - start));
        if (value == nullptr) return nullptr;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (value->type() == Data::Type::List) return &value->listItems();
    if (value->type() == Data::Type::Array) return &value->arrayItems();
    return nullptr;
}

// Renders every item's output path up front, numbering items from 1 in messages. It refuses an
// empty path, or two paths that normalize the same: "out/a.html" and "out/./a.html" both become
// "out/a.html". Because this runs before any worker starts, a bad path means no file is written.
std::vector<std::string> renderPaths(const quorlane::CompiledTemplate& pathTemplate, const std::vector<Data>& items,
                                     const quorlane::RenderOptions& options) {
    std::vector<std::string> paths;
    paths.reserve(items.size());
    std::map<std::string, std::size_t> owners;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string path;
        try {
            // pathOptions is copied before renderBatch sets the partial resolver, and the map is
            // empty, so a path can use no partials.
            path = quorlane::render(pathTemplate, items[i], PartialMap(), options);
        } catch (const std::exception& e) {
            throw std::runtime_error("output path of item " + std::to_string(i + 1) + ": " + e.what());
        }
        if (path.empty()) throw std::runtime_error("The output path of item " + std::to_string(i + 1) + " is empty");
        const auto [it, added] = owners.emplace(fs::path(path).lexically_normal().generic_string(), i);
        if (!added) {
            throw std::runtime_error("Items " + std::to_string(it->second + 1) + " and " + std::to_string(i + 1) +
                                     " would both write '" + path + "'; nothing was written");
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// A bare file name has an empty parent and needs no folder; create_directories reports no error
// for folders that already exist, so several workers may call this for the same folder.
void makeParentFolder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) return;
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) {
        throw std::runtime_error("Cannot create folder '" + parent.string() + "' for output file '" + path +
                                 "': " + error.message());
    }
}

// Shows how far the batch is, on one line that each update rewrites.
class Progress {
public:
    // err_ is null when stderr is no terminal, and every call then does nothing.
    Progress(std::ostream* err, std::size_t total) : err_(err), total_(total) {}
    void advance(std::size_t done) {
        if (err_ == nullptr) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        // Workers bump the counter before taking the lock, so counts can arrive out of order. A
        // thread holding 5 that locks after the one holding 6 prints nothing, which keeps the
        // display from going backwards.
        if (done <= shown_) return;
        shown_ = done;
        *err_ << "\rrendered " << done << " of " << total_ << std::flush;
    }
    // Blanks the progress line with a carriage return and the ANSI erase-line sequence, but only
    // if something was shown.
    void finish() {
        if (err_ == nullptr || shown_ == 0) return;
        *err_ << "\r\x1b[K" << std::flush;
    }

private:
    std::ostream* err_;
    std::size_t total_;
    std::size_t shown_ = 0;
    std::mutex mutex_;
};

}  // namespace

std::size_t renderBatch(const quorlane::CompiledTemplate& tmpl, const Data& data, PartialCatalogue& partials,
                        const BatchSettings& settings, const quorlane::Tokenizer& tokenizer,
                        const quorlane::Tokenizer::Limits& tokenizerLimits, quorlane::RenderOptions options,
                        const Process& process) {
    const std::vector<Data>* list = data.type() == Data::Type::Object ? findList(data, settings.listName) : nullptr;
    if (list == nullptr) throw std::runtime_error("--each " + settings.listName + " names no list in the data");
    const std::size_t count = list->size();
    // Set before pathOptions is copied, so path templates can also reach the whole data around
    // each item.
    options.outerContexts = {&data};

    // A path is text, not HTML: it is rendered without escaping, and without partials.
    quorlane::RenderOptions pathOptions = options;
    pathOptions.escape = quorlane::Escape::None;
    quorlane::Quorlane pathCompiler;
    pathCompiler.tokenizer = tokenizer;
    quorlane::CompiledTemplate pathTemplate;
    try {
        pathTemplate = pathCompiler.compile(settings.pathTemplate, tokenizerLimits);
    } catch (const quorlane::TokenizerException& e) {
        // The compile error keeps its line and character, and names the -o text it came from.
        throw quorlane::TokenizerException("output path template '" + settings.pathTemplate + "': " + e.what(),
                                           e.line(), e.character());
    }
    const std::vector<std::string> paths = renderPaths(pathTemplate, *list, pathOptions);

    // hardware_concurrency may return 0, hence the floor of 1. The count is then capped at the
    // number of items but kept at least 1: 8 cores and 3 items give 3 threads, and an empty list
    // gives one thread that finds no work.
    unsigned threads = settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));

    options.partialResolver = partials.resolver();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Holding count means no failure yet, since any real item index is smaller.
    std::size_t failedItem = count;
    Progress progress(process.errIsTerminal ? process.err : nullptr, count);

    auto work = [&] {
        std::ostringstream unused;
        // next++ hands each index to exactly one thread; stop, set on the first failure, makes
        // every thread quit at its next claim.
        for (std::size_t i = next++; i < count && !stop; i = next++) {
            try {
                std::string text;
                // Tokenizer errors pass through unchanged, keeping their line and character; other
                // template errors gain the template path and the 1-based item number.
                try {
                    text = quorlane::render(tmpl, (*list)[i], PartialMap(), options);
                } catch (const quorlane::TokenizerException&) {
                    throw;
                } catch (const quorlane::Exception& e) {
                    throw quorlane::Exception("template file '" + settings.templatePath + "', item " +
                                              std::to_string(i + 1) + ": " + e.what());
                }
                makeParentFolder(paths[i]);
                // The stream argument is a per-thread local that is never read, so nothing a
                // worker writes to it reaches the process output.
                quorlane_cli::writeRenderedOutput(text, paths[i], unused);
                progress.advance(++written);
            } catch (...) {
                // Every failure, including folder and file errors, is stored rather than rethrown,
                // since an exception escaping a std::thread function ends the program.
                const std::lock_guard<std::mutex> lock(failureMutex);
                // The earliest item that failed is reported, whichever thread saw it first.
                if (i < failedItem) {
                    failedItem = i;
                    failure = std::current_exception();
                }
                stop = true;
            }
        }
    };
    std::vector<std::thread> workers;
    try {
        // The calling thread is the last worker, so only threads - 1 are started. If starting one
        // throws, the ones started are stopped and joined before rethrowing, because destroying a
        // joinable std::thread ends the program.
        for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    } catch (...) {
        stop = true;
        for (std::thread& worker : workers) worker.join();
        throw;
    }
    work();
    for (std::thread& worker : workers) worker.join();
    progress.finish();
    // The error is rethrown only after every worker has joined and the progress line is cleared.
    if (failure) std::rethrow_exception(failure);
    return written;
}

}  // namespace quorlane_tool
