// A classic page: a header, a short list whose items switch markup on a boolean, links, and
// an inverted section over an empty list; beside hand-written C++ giving the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.hpp"
#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;
using quorlane_bench::escapeInto;

const char* classicTemplate =
    "<html><head><title>{{title}}</title></head>\n"
    "<body>\n"
    "<h1>{{header}}</h1>\n"
    "<ul>\n"
    "{{#items}}\n"
    "  {{#current}}\n"
    "<li><strong>{{name}}</strong></li>\n"
    "  {{/current}}\n"
    "  {{^current}}\n"
    "<li><a href=\"{{url}}\">{{name}}</a></li>\n"
    "  {{/current}}\n"
    "{{/items}}\n"
    "</ul>\n"
    "{{^empty}}<p>The list is empty.</p>{{/empty}}\n"
    "</body></html>\n";

Data classicData() {
    Data items = Data::array();
    for (int i = 0; i < 10; ++i) {
        Data item = Data::object();
        item.set("name", Data::string("Item & " + std::to_string(i)));
        item.set("current", Data::boolean(i == 3));
        item.set("url", Data::string("/items/" + std::to_string(i) + "?a=1&b=2"));
        items.push_back(std::move(item));
    }
    Data data = Data::object();
    data.set("title", Data::string("Classic <page>"));
    data.set("header", Data::string("Colors"));
    data.set("items", std::move(items));
    data.set("empty", Data::array());
    return data;
}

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
    if (data.find("empty")->isEmpty()) out += "<p>The list is empty.</p>\n";
    out += "</body></html>\n";
    return out;
}

void BM_Classic_Render(benchmark::State& state) {
    auto tmpl = quorlane::compile(classicTemplate);
    Data data = classicData();
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = quorlane::render(tmpl, data);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Classic_Render);

void BM_Classic_HandWrittenBaseline(benchmark::State& state) {
    Data data = classicData();
    if (classicHandWritten(data) != quorlane::render(quorlane::compile(classicTemplate), data))
        state.SkipWithError("baseline output differs from the render");
    quorlane_bench::AllocationCounter count(state);
    for (auto _ : state) {
        std::string out = classicHandWritten(data);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Classic_HandWrittenBaseline);

}  // namespace
