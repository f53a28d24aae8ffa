// Sections over many objects, chains of partials and a page over a layout, each beside hand-written C++ that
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

// The main template and its partials are compiled once, and each iteration renders through the
// partial map.
void timeRender(benchmark::State& state, const Workload& w) {
    auto tmpl = quorlane::compile(w.text);
    Partials partials = compileAll(w.partials);
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data, partials); });
}

// The same workload from a template set, its partial tags bound once.
void timeSetRender(benchmark::State& state, const Workload& w) {
    // Copies the partial texts and adds the main text under "(main)". std::map::emplace leaves an
    // existing entry alone, so a partial already named "(main)" would be kept in place of the main
    // text.
    quorlane_bench::Texts texts = w.partials;
    texts.emplace("(main)", w.text);
    const quorlane::TemplateSet set = quorlane::TemplateSet::compile(texts);
    timeOutput(state, [&] { return quorlane::render(set, "(main)", w.data); });
}

// --- A section over 10,000 objects with dotted names and an inner partial.

void BM_Section_Render(benchmark::State& state) { timeRender(state, quorlane_bench::sectionOverObjects()); }
BENCHMARK(BM_Section_Render);

// For each person it writes the first and last name, the city and the age into table cells. The
// age is written through toString without escaping, which matches the "age" partial's
// <td>{{age}}</td>.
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
    // The reference comes from the compiled render with partials; a mismatch marks the run as an
    // error before timing.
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

// Each partial tag is standalone and indented by two spaces, so every level is indented two spaces
// more than the one before. Level 0 has no indent, level 1 has two spaces, and level 29 has 58
// spaces.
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
        // The indent grows only after a level is written, so each level uses the indent of its own
        // depth.
        indent += "  ";
    }
    // The final "end" partial sits at depth chainLength, so it gets 2 * 30 = 60 spaces.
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

// The card partial is indented two spaces inside the layout, and the price partial two more inside
// the card. That gives "  <li>", then "    <a ...>" and "    <span ...>" for each product.
std::string productListingHandWritten(const Data& data) {
    std::string out = "<html><head><title>";
    escapeInto(out, data.find("title")->stringValue());
    out += "</title></head>\n<body>\n<ul class=\"products\">\n";
    // The currency is read once at the top level; in the template, {{currency}} inside each
    // product resolves from the enclosing context.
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
        // "sale" is true when i % 3 == 0, so products 0, 3, 6 and 9 get the extra markup.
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

// --- A page over a layout of five blocks.

quorlane::Quorlane& layoutCompiler() {
    // A single static instance is shared by both Layout benchmarks. Turning inheritance on lets
    // the {{<layout}} and {{$block}} tags parse; the setting is applied again on every call.
    static quorlane::Quorlane q;
    q.tokenizer.setInheritance(true);
    return q;
}

// Works like compileAll, but compiles through the inheritance-enabled instance so that the layout
// partial's block tags are accepted.
Partials compileLayouts(const quorlane_bench::Texts& texts) {
    Partials compiled;
    for (const auto& [name, text] : texts) compiled.emplace(name, layoutCompiler().compile(text));
    return compiled;
}

void BM_Layout_Render(benchmark::State& state) {
    const Workload w = quorlane_bench::layoutPage();
    quorlane::Quorlane& q = layoutCompiler();
    auto tmpl = q.compile(w.text);
    const Partials partials = compileLayouts(w.partials);
    timeOutput(state, [&] { return q.render(tmpl, w.data, partials); });
}
BENCHMARK(BM_Layout_Render);

// The page overrides the title, head, body and footer blocks; nav keeps the layout's default link.
// The title and site are each escaped twice because both appear in two blocks.
std::string layoutHandWritten(const Data& data) {
    const std::string& title = data.find("title")->stringValue();
    const std::string& site = data.find("site")->stringValue();
    std::string out = "<!doctype html>\n<html><head><title>";
    escapeInto(out, title);
    out += " - ";
    escapeInto(out, site);
    out += "</title>\n<meta name=\"description\" content=\"";
    escapeInto(out, data.find("description")->stringValue());
    out += "\">\n</head>\n<body>\n<nav><a href=\"/\">Home</a></nav>\n<main>\n  <h1>";
    escapeInto(out, title);
    out += "</h1>\n";
    for (const Data& article : data.find("articles")->arrayItems()) {
        out += "  <article><h2>";
        escapeInto(out, article.find("name")->stringValue());
        out += "</h2><p>";
        escapeInto(out, article.find("summary")->stringValue());
        out += "</p></article>\n";
    }
    // The year is written with toString and not escaped, as an integer value.
    out += "</main>\n<footer>(c) ";
    out += data.find("year")->toString();
    out += ' ';
    escapeInto(out, site);
    out += "</footer>\n</body></html>\n";
    return out;
}

void BM_Layout_HandWrittenBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::layoutPage();
    quorlane::Quorlane& q = layoutCompiler();
    // The reference render must use the same compiler instance so that the page's inheritance tags
    // are understood.
    const std::string expected = q.render(q.compile(w.text), w.data, compileLayouts(w.partials));
    if (layoutHandWritten(w.data) != expected) state.SkipWithError("baseline output differs from the render");
    timeOutput(state, [&] { return layoutHandWritten(w.data); });
}
BENCHMARK(BM_Layout_HandWrittenBaseline);

}  // namespace
