// Template archives beside compiled templates, on the same workloads in one run: compiling
// and rendering against loading an archive and rendering it, and rendering a compiled
// template against rendering a loaded archive.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;
using Texts = std::map<std::string, std::string>;
using Compiled = std::map<std::string, quorlane::CompiledTemplate>;

struct Workload {
    std::string text;
    Texts partials;
    Data data;
};

void fill(Data&) {}
template <class... Rest>
void fill(Data& data, const char* key, Data value, Rest&&... rest) {
    data.set(key, std::move(value));
    fill(data, std::forward<Rest>(rest)...);
}
/// An object from keys and values, in order: object("a", Data::integer(1), "b", ...).
template <class... Members>
Data object(Members&&... members) {
    Data data = Data::object();
    fill(data, std::forward<Members>(members)...);
    return data;
}

// About 200 KB of prose with twenty tags.
Workload textHeavy() {
    const std::string paragraph =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
        "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.\n";
    std::string text;
    for (int tag = 0; tag < 20; ++tag) {
        while (text.size() < static_cast<std::size_t>(tag + 1) * 10000) text += paragraph;
        text += "<h2>{{title}}</h2>\n";
    }
    return {text, {}, object("title", Data::string("Chapter"))};
}

// 10,000 values full of characters that must be escaped.
Workload escapeHeavy() {
    Data items = Data::array();
    for (int i = 0; i < 10000; ++i)
        items.push_back(Data::string("Tom & Jerry <b>\"" + std::to_string(i) + "\"</b> & co"));
    return {"{{#items}}<li>{{.}}</li>\n{{/items}}", {}, object("items", std::move(items))};
}

// A header, a short list whose items switch markup on a boolean, links, an empty list.
Workload classicPage() {
    Data items = Data::array();
    for (int i = 0; i < 10; ++i) {
        items.push_back(object("name", Data::string("Item & " + std::to_string(i)), "current",
                               Data::boolean(i == 3), "url",
                               Data::string("/items/" + std::to_string(i) + "?a=1&b=2")));
    }
    return {"<html><head><title>{{title}}</title></head>\n<body>\n<h1>{{header}}</h1>\n<ul>\n"
            "{{#items}}\n  {{#current}}\n<li><strong>{{name}}</strong></li>\n  {{/current}}\n"
            "  {{^current}}\n<li><a href=\"{{url}}\">{{name}}</a></li>\n  {{/current}}\n{{/items}}\n"
            "</ul>\n{{^empty}}<p>The list is empty.</p>{{/empty}}\n</body></html>\n",
            {},
            object("title", Data::string("Classic <page>"), "header", Data::string("Colors"), "items",
                   std::move(items), "empty", Data::array())};
}

// A section over 10,000 objects with dotted names and an inner partial.
Workload sectionOverObjects() {
    Data people = Data::array();
    for (int i = 0; i < 10000; ++i) {
        people.push_back(object("name",
                                object("first", Data::string("Ada" + std::to_string(i)), "last",
                                       Data::string("Lovelace & Co")),
                                "address", object("city", Data::string("London")), "age",
                                Data::integer(20 + i % 60)));
    }
    return {"<table>\n{{#people}}<tr><td>{{name.first}} {{name.last}}</td><td>{{address.city}}</td>{{>age}}</tr>\n"
            "{{/people}}</table>\n",
            {{"age", "<td>{{age}}</td>"}},
            object("people", std::move(people))};
}

// A chain of 30 nested standalone partials, each indenting the next.
Workload partialChain() {
    Texts partials;
    for (int i = 0; i < 30; ++i)
        partials["p" + std::to_string(i)] =
            "level " + std::to_string(i) + ": {{v}}\n  {{>p" + std::to_string(i + 1) + "}}\n";
    partials["p30"] = "end: {{v}}\n";
    return {"{{>p0}}", partials, object("v", Data::string("value"))};
}

// About 1 MB of template: blocks of prose, variables, sections, an inverted section and a
// partial, each block with its own names.
Workload generatedMegabyte() {
    std::string text;
    for (int block = 0; text.size() < (1u << 20); ++block) {
        const std::string n = std::to_string(block % 100);
        text += "<div class=\"item\" id=\"b" + std::to_string(block) + "\">\n  <h3>{{title" + n + "}}</h3>\n"
                "  {{#items}}<span>{{name}} &middot; {{meta.size}}</span>{{/items}}\n"
                "  {{^missing" + n + "}}<em>nothing here</em>{{/missing" + n + "}}\n"
                "  {{>card}}\n"
                "  <p>Sed ut perspiciatis unde omnis iste natus error sit voluptatem accusantium doloremque "
                "laudantium, totam rem aperiam, eaque ipsa quae ab illo inventore veritatis.</p>\n</div>\n";
    }
    Data data = Data::object();
    for (int i = 0; i < 100; ++i) data.set("title" + std::to_string(i), Data::string("Title <" + std::to_string(i) + ">"));
    Data items = Data::array();
    for (int i = 0; i < 3; ++i)
        items.push_back(object("name", Data::string("n" + std::to_string(i)), "meta",
                               object("size", Data::integer(i * 10))));
    data.set("items", std::move(items));
    return {text, {{"card", "<aside>{{title7}}</aside>\n"}}, std::move(data)};
}

Compiled compileAll(const Texts& texts) {
    Compiled compiled;
    for (const auto& [name, text] : texts) compiled.emplace(name, quorlane::compile(text));
    return compiled;
}

std::vector<unsigned char> archiveOf(const Workload& w) {
    return quorlane::serializeArchivedTemplate(quorlane::compile(w.text), compileAll(w.partials),
                                               quorlane::ArchivedTemplateLimits());
}

/// Checks once, outside the timing, that the archive renders what the compiled template
/// renders; a benchmark of wrong output would mean nothing.
bool sameOutput(benchmark::State& state, const Workload& w) {
    const std::string compiled = quorlane::render(quorlane::compile(w.text), w.data, compileAll(w.partials));
    const quorlane::ArchivedTemplate archived =
        quorlane::loadArchivedTemplate(archiveOf(w), quorlane::ArchivedTemplateLimits());
    if (quorlane::render(archived, w.data) != compiled) {
        state.SkipWithError("the archive renders other text than the compiled template");
        return false;
    }
    state.counters["archive bytes"] = static_cast<double>(archiveOf(w).size());
    return true;
}

void compileAndRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        const quorlane::CompiledTemplate tmpl = quorlane::compile(w.text);
        const Compiled partials = compileAll(w.partials);
        std::string out = quorlane::render(tmpl, w.data, partials);
        benchmark::DoNotOptimize(out.data());
    }
}

void loadAndRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    const std::vector<unsigned char> bytes = archiveOf(w);
    const quorlane::ArchivedTemplateLimits limits;
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        const quorlane::ArchivedTemplate archived = quorlane::loadArchivedTemplate(bytes, limits);
        std::string out = quorlane::render(archived, w.data);
        benchmark::DoNotOptimize(out.data());
    }
}

void compiledRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    const quorlane::CompiledTemplate tmpl = quorlane::compile(w.text);
    const Compiled partials = compileAll(w.partials);
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = quorlane::render(tmpl, w.data, partials);
        benchmark::DoNotOptimize(out.data());
    }
}

void archivedRender(benchmark::State& state, const Workload& w) {
    if (!sameOutput(state, w)) return;
    const quorlane::ArchivedTemplate archived =
        quorlane::loadArchivedTemplate(archiveOf(w), quorlane::ArchivedTemplateLimits());
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = quorlane::render(archived, w.data);
        benchmark::DoNotOptimize(out.data());
    }
}

// Each workload is built once and shared by its four benchmarks.
const int registered = [] {
    const std::vector<std::pair<const char*, std::function<Workload()>>> workloads = {
        {"TextHeavy", textHeavy},         {"Escape", escapeHeavy},         {"Classic", classicPage},
        {"Section", sectionOverObjects},  {"PartialChain", partialChain}, {"Generated1MB", generatedMegabyte},
    };
    const std::vector<std::pair<const char*, void (*)(benchmark::State&, const Workload&)>> ways = {
        {"CompileRender", compileAndRender},
        {"LoadRender", loadAndRender},
        {"CompiledRender", compiledRender},
        {"ArchivedRender", archivedRender},
    };
    for (const auto& [name, make] : workloads) {
        auto workload = std::make_shared<std::unique_ptr<Workload>>();
        auto build = make;
        for (const auto& [way, run] : ways) {
            benchmark::RegisterBenchmark((std::string("BM_Archive_") + name + "_" + way).c_str(),
                                         [workload, build, run = run](benchmark::State& state) {
                                             if (!*workload) *workload = std::make_unique<Workload>(build());
                                             run(state, **workload);
                                         });
        }
    }
    return 0;
}();

}  // namespace
