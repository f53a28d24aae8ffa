// Sections over many objects and chains of partials, each beside hand-written C++ that
// produces the same output from the same Data through the public API.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"
#include "workloads.hpp"

namespace {

using quorlane::Data;
using quorlane_bench::chainLength;
using quorlane_bench::compileAll;
using quorlane_bench::escapeInto;
using quorlane_bench::Partials;
using quorlane_bench::timeOutput;
using quorlane_bench::Workload;

void timeRender(benchmark::State& state, const Workload& w) {
    auto tmpl = quorlane::compile(w.text);
    Partials partials = compileAll(w.partials);
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data, partials); });
}

// The same workload from a template set, its partial tags bound once.
void timeSetRender(benchmark::State& state, const Workload& w) {
    quorlane_bench::Texts texts = w.partials;
    texts.emplace("(main)", w.text);
    const quorlane::TemplateSet set = quorlane::TemplateSet::compile(texts);
    timeOutput(state, [&] { return quorlane::render(set, "(main)", w.data); });
}

// --- A section over 10,000 objects with dotted names and an inner partial.

void BM_Section_Render(benchmark::State& state) { timeRender(state, quorlane_bench::sectionOverObjects()); }
BENCHMARK(BM_Section_Render);

std::string sectionHandWritten(const Data& data) {
    std::string out = "<table>\n";
    for (const Data& person : data.find("people")->arrayItems()) {
        out += "<tr><td>";
        escapeInto(out, person.find("name")->find("first")->stringValue());
        out += ' ';
        escapeInto(out, person.find("name")->find("last")->stringValue());
        out += "</td><td>";
        escapeInto(out, person.find("address")->find("city")->stringValue());
        out += "</td><td>";
        out += person.find("age")->toString();
        out += "</td></tr>\n";
    }
    out += "</table>\n";
    return out;
}

void BM_Section_HandWrittenBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::sectionOverObjects();
    const std::string expected = quorlane::render(quorlane::compile(w.text), w.data, compileAll(w.partials));
    if (sectionHandWritten(w.data) != expected) state.SkipWithError("baseline output differs from the render");
    timeOutput(state, [&] { return sectionHandWritten(w.data); });
}
BENCHMARK(BM_Section_HandWrittenBaseline);

// --- A chain of nested standalone partials, each indenting the next.

void BM_PartialChain_Render(benchmark::State& state) { timeRender(state, quorlane_bench::partialChain()); }
BENCHMARK(BM_PartialChain_Render);

void BM_PartialChain_SetRender(benchmark::State& state) { timeSetRender(state, quorlane_bench::partialChain()); }
BENCHMARK(BM_PartialChain_SetRender);

std::string chainHandWritten(const Data& data) {
    std::string out;
    const std::string& v = data.find("v")->stringValue();
    std::string indent;
    for (int i = 0; i < chainLength; ++i) {
        out += indent;
        out += "level ";
        out += std::to_string(i);
        out += ": ";
        escapeInto(out, v);
        out += '\n';
        indent += "  ";
    }
    out += indent;
    out += "end: ";
    escapeInto(out, v);
    out += '\n';
    return out;
}

void BM_PartialChain_HandWrittenBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::partialChain();
    const std::string expected = quorlane::render(quorlane::compile(w.text), w.data, compileAll(w.partials));
    if (chainHandWritten(w.data) != expected) state.SkipWithError("baseline output differs from the render");
    timeOutput(state, [&] { return chainHandWritten(w.data); });
}
BENCHMARK(BM_PartialChain_HandWrittenBaseline);

// --- A product listing: layout, card and price partials around ten products.

void BM_ProductListing_Render(benchmark::State& state) { timeRender(state, quorlane_bench::productListing()); }
BENCHMARK(BM_ProductListing_Render);

void BM_ProductListing_SetRender(benchmark::State& state) {
    timeSetRender(state, quorlane_bench::productListing());
}
BENCHMARK(BM_ProductListing_SetRender);

std::string productListingHandWritten(const Data& data) {
    std::string out = "<html><head><title>";
    escapeInto(out, data.find("title")->stringValue());
    out += "</title></head>\n<body>\n<ul class=\"products\">\n";
    const std::string& currency = data.find("currency")->stringValue();
    for (const Data& product : data.find("products")->arrayItems()) {
        out += "  <li>\n    <a href=\"";
        escapeInto(out, product.find("url")->stringValue());
        out += "\">";
        escapeInto(out, product.find("name")->stringValue());
        out += "</a>\n    <span class=\"price\">";
        escapeInto(out, currency);
        out += ' ';
        out += product.find("amount")->toString();
        out += "</span>";
        if (product.find("sale")->booleanValue()) out += " <em>sale</em>";
        out += "\n  </li>\n";
    }
    out += "</ul>\n</body></html>\n";
    return out;
}

void BM_ProductListing_HandWrittenBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::productListing();
    const std::string expected = quorlane::render(quorlane::compile(w.text), w.data, compileAll(w.partials));
    if (productListingHandWritten(w.data) != expected) state.SkipWithError("baseline output differs from the render");
    timeOutput(state, [&] { return productListingHandWritten(w.data); });
}
BENCHMARK(BM_ProductListing_HandWrittenBaseline);

}  // namespace
