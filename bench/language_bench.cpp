// Sections over many objects and chains of partials, each beside hand-written C++ that
// produces the same output from the same Data through the public API.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;
using quorlane_bench::escapeInto;
using Partials = std::map<std::string, quorlane::CompiledTemplate>;

// --- A section over 10,000 objects with dotted names and an inner partial.

Data peopleData() {
    Data people = Data::array();
    for (int i = 0; i < 10000; ++i) {
        Data name = Data::object();
        name.set("first", Data::string("Ada" + std::to_string(i)));
        name.set("last", Data::string("Lovelace & Co"));
        Data address = Data::object();
        address.set("city", Data::string("London"));
        Data person = Data::object();
        person.set("name", std::move(name));
        person.set("address", std::move(address));
        person.set("age", Data::integer(20 + i % 60));
        people.push_back(std::move(person));
    }
    Data data = Data::object();
    data.set("people", std::move(people));
    return data;
}

const char* peopleTemplate =
    "<table>\n{{#people}}<tr><td>{{name.first}} {{name.last}}</td><td>{{address.city}}</td>{{>age}}</tr>\n"
    "{{/people}}</table>\n";

void BM_Section_Render(benchmark::State& state) {
    auto tmpl = quorlane::compile(peopleTemplate);
    Partials partials{{"age", quorlane::compile("<td>{{age}}</td>")}};
    Data data = peopleData();
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = quorlane::render(tmpl, data, partials);
        benchmark::DoNotOptimize(out.data());
    }
}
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
    Data data = peopleData();
    const std::string expected = quorlane::render(quorlane::compile(peopleTemplate), data,
                                                  Partials{{"age", quorlane::compile("<td>{{age}}</td>")}});
    if (sectionHandWritten(data) != expected) state.SkipWithError("baseline output differs from the render");
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = sectionHandWritten(data);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Section_HandWrittenBaseline);

// --- A chain of 30 nested standalone partials, each indenting the next.

constexpr int chainLength = 30;

Partials chainPartials() {
    Partials partials;
    for (int i = 0; i < chainLength; ++i)
        partials["p" + std::to_string(i)] = quorlane::compile(
            "level " + std::to_string(i) + ": {{v}}\n  {{>p" + std::to_string(i + 1) + "}}\n");
    partials["p" + std::to_string(chainLength)] = quorlane::compile("end: {{v}}\n");
    return partials;
}

Data chainData() {
    Data data = Data::object();
    data.set("v", Data::string("value"));
    return data;
}

void BM_PartialChain_Render(benchmark::State& state) {
    auto tmpl = quorlane::compile("{{>p0}}");
    Partials partials = chainPartials();
    Data data = chainData();
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = quorlane::render(tmpl, data, partials);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PartialChain_Render);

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
    Data data = chainData();
    const std::string expected = quorlane::render(quorlane::compile("{{>p0}}"), data, chainPartials());
    if (chainHandWritten(data) != expected) state.SkipWithError("baseline output differs from the render");
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = chainHandWritten(data);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PartialChain_HandWrittenBaseline);

}  // namespace
