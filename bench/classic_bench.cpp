// A classic page: a header, a short list whose items switch markup on a boolean, links, and
// an inverted section over an empty list; beside hand-written C++ giving the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"
#include "workloads.hpp"

namespace {

using quorlane::Data;
using quorlane_bench::escapeInto;
using quorlane_bench::timeOutput;
using quorlane_bench::Workload;

// Writes the classicPage output directly: an escaped title and header, then each item as a bold
// entry when "current" is true, otherwise as a link with an escaped url and name. Every key it
// looks up must be present, because find's result is dereferenced without a check.
std::string classicHandWritten(const Data& data) {
    std::string out = "<html><head><title>";
    escapeInto(out, data.find("title")->stringValue());
    out += "</title></head>\n<body>\n<h1>";
    escapeInto(out, data.find("header")->stringValue());
    out += "</h1>\n<ul>\n";
    for (const Data& item : data.find("items")->arrayItems()) {
        if (item.find("current")->booleanValue()) {
            out += "<li><strong>";
            escapeInto(out, item.find("name")->stringValue());
            out += "</strong></li>\n";
        } else {
            out += "<li><a href=\"";
            escapeInto(out, item.find("url")->stringValue());
            out += "\">";
            escapeInto(out, item.find("name")->stringValue());
            out += "</a></li>\n";
        }
    }
    out += "</ul>\n";
    // This matches the template's {{^empty}} section, which shows its text because classicPage
    // always sets "empty" to an empty array.
    if (data.find("empty")->isEmpty()) out += "<p>The list is empty.</p>\n";
    out += "</body></html>\n";
    return out;
}

void BM_Classic_Render(benchmark::State& state) {
    const Workload w = quorlane_bench::classicPage();
    // Compiled once before timing, so the timed loop measures only rendering.
    auto tmpl = quorlane::compile(w.text);
    timeOutput(state, [&] { return quorlane::render(tmpl, w.data); });
}
BENCHMARK(BM_Classic_Render);

void BM_Classic_HandWrittenBaseline(benchmark::State& state) {
    const Workload w = quorlane_bench::classicPage();
    // The outputs are compared once before timing. On a mismatch the run is marked as an error,
    // and the ratio reporter leaves error runs out of its table.
    if (classicHandWritten(w.data) != quorlane::render(quorlane::compile(w.text), w.data))
        state.SkipWithError("baseline output differs from the render");
    timeOutput(state, [&] { return classicHandWritten(w.data); });
}
BENCHMARK(BM_Classic_HandWrittenBaseline);

}  // namespace
