// Each item is rendered through a three-node wrapper around the template: a section over
// the item, then a container holding the template's own tree. The wrapper finds the item
// under a private member of the data (an object of copies keyed by item number), so every
// render shares one immutable data tree and the template is never compiled again.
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

#include "data_sources.hpp"
#include "files.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/renderer.hpp"

namespace quorlane_tool {
namespace {

namespace fs = std::filesystem;
using quorlane::Data;
using quorlane::Node;

// No template can write a name holding this byte by accident.
const std::string itemsMember = "\x01quorlane-each";

const std::vector<Data>* findList(const Data& data, const std::string& name) {
    const Data* value = &data;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        value = value->find(std::string_view(name).substr(start, dot == std::string::npos ? name.npos : dot - start));
        if (value == nullptr) return nullptr;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (value->type() == Data::Type::List) return &value->listItems();
    if (value->type() == Data::Type::Array) return &value->arrayItems();
    return nullptr;
}

// Root > Section over item `index` > Container holding `contained`. A section would render
// nothing for an empty item and once per element for a list: such an item is not pushed
// (Root > Container), so its file holds the template rendered in the data around it.
std::unique_ptr<Node> wrapperFor(std::size_t index, const Data& item, const Node* contained) {
    auto container = std::make_unique<Node>();
    container->type = Node::Type::Container;
    container->containedRoot = contained;
    auto root = std::make_unique<Node>();
    root->type = Node::Type::Root;
    if (item.isEmpty() || item.type() == Data::Type::List || item.type() == Data::Type::Array) {
        root->children.push_back(std::move(container));
        return root;
    }
    auto section = std::make_unique<Node>();
    section->type = Node::Type::Section;
    const std::string number = std::to_string(index);
    section->data = itemsMember + "." + number;
    section->dataParts = {itemsMember, number};
    section->children.push_back(std::move(container));
    root->children.push_back(std::move(section));
    return root;
}

// A path is text, not HTML: its variables are not escaped.
void clearEscapes(Node& root) {
    std::vector<Node*> pending{&root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->type == Node::Type::Variable) node->flags &= ~static_cast<std::uint32_t>(Node::Escape);
        for (auto& child : node->children) pending.push_back(child.get());
    }
}

std::string renderTree(const Node& root, const Data& data, const quorlane::Renderer::PartialResolver* resolver,
                       const quorlane::RenderLimits& limits) {
    std::string output;
    quorlane::Renderer renderer;
    renderer.init(&root, &data, nullptr, &output, limits);
    if (resolver != nullptr) renderer.setPartialResolver(*resolver);
    renderer.render();
    return output;
}

std::vector<std::string> renderPaths(const Node& pathRoot, const Data& data, const std::vector<Data>& items,
                                     const quorlane::RenderLimits& limits) {
    const std::size_t count = items.size();
    std::vector<std::string> paths;
    paths.reserve(count);
    std::map<std::string, std::size_t> owners;
    for (std::size_t i = 0; i < count; ++i) {
        std::string path;
        try {
            path = renderTree(*wrapperFor(i, items[i], &pathRoot), data, nullptr, limits);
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
    Progress(std::ostream* err, std::size_t total) : err_(err), total_(total) {}
    void advance(std::size_t done) {
        if (err_ == nullptr) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (done <= shown_) return;
        shown_ = done;
        *err_ << "\rrendered " << done << " of " << total_ << std::flush;
    }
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

std::size_t renderBatch(const quorlane::CompiledTemplate& tmpl, Data data, PartialCatalogue& partials,
                        const BatchSettings& settings, const quorlane::Tokenizer& tokenizer,
                        const quorlane::Tokenizer::Limits& tokenizerLimits,
                        const quorlane::RenderLimits& renderLimits, const Process& process) {
    const std::vector<Data>* list = data.type() == Data::Type::Object ? findList(data, settings.listName) : nullptr;
    if (list == nullptr) throw std::runtime_error("--each " + settings.listName + " names no list in the data");
    const std::size_t count = list->size();
    Data items = Data::object();
    for (std::size_t i = 0; i < count; ++i) items.set(std::to_string(i), copyData((*list)[i]));
    data.set(itemsMember, std::move(items));

    Node pathRoot;
    quorlane::Tokenizer pathTokenizer = tokenizer;
    try {
        pathTokenizer.tokenize(settings.pathTemplate, &pathRoot, tokenizerLimits, false);
    } catch (const quorlane::TokenizerException& e) {
        throw quorlane::TokenizerException(std::string("output path template '") + settings.pathTemplate +
                                               "': " + e.what(),
                                           e.line(), e.character());
    }
    clearEscapes(pathRoot);
    const std::vector<std::string> paths = renderPaths(pathRoot, data, *list, renderLimits);

    unsigned threads = settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));

    const Node* templateRoot = &tmpl.state->root;
    const quorlane::Renderer::PartialResolver resolver = partials.resolver();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::size_t failedItem = count;
    Progress progress(process.errIsTerminal ? process.err : nullptr, count);

    auto work = [&] {
        std::ostringstream unused;
        for (std::size_t i = next++; i < count && !stop; i = next++) {
            try {
                const std::string text = renderTree(*wrapperFor(i, (*list)[i], templateRoot), data, &resolver, renderLimits);
                makeParentFolder(paths[i]);
                quorlane_cli::writeRenderedOutput(text, paths[i], unused);
                progress.advance(++written);
            } catch (...) {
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
        for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    } catch (...) {
        stop = true;
        for (std::thread& worker : workers) worker.join();
        throw;
    }
    work();
    for (std::thread& worker : workers) worker.join();
    progress.finish();
    if (failure) std::rethrow_exception(failure);
    return written;
}

}  // namespace quorlane_tool
