// The workloads of the benchmark program, built in one place so that a workload measured in
// two files (a render beside its baseline, and again as an archive) is the same bytes and the
// same data in both, and their figures compare.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "quorlane/quorlane.hpp"

namespace quorlane_bench {

using Data = quorlane::Data;
using Texts = std::map<std::string, std::string>;
using Partials = std::map<std::string, quorlane::CompiledTemplate>;

/// A template's text, the text of each partial it names, and the data it renders.
struct Workload {
    std::string text;
    Texts partials;
    Data data;
};

inline void fill(Data&) {}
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

inline Partials compileAll(const Texts& texts) {
    Partials compiled;
    for (const auto& [name, text] : texts) compiled.emplace(name, quorlane::compile(text));
    return compiled;
}

// About 200 KB of prose with twenty tags.
inline Workload textHeavy() {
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
inline Workload escapeHeavy() {
    Data items = Data::array();
    for (int i = 0; i < 10000; ++i)
        items.push_back(Data::string("Tom & Jerry <b>\"" + std::to_string(i) + "\"</b> & co"));
    return {"{{#items}}<li>{{.}}</li>\n{{/items}}", {}, object("items", std::move(items))};
}

// A header, a short list whose items switch markup on a boolean, links, and an inverted
// section over an empty list.
inline Workload classicPage() {
    Data items = Data::array();
    for (int i = 0; i < 10; ++i) {
        items.push_back(object("name", Data::string("Item & " + std::to_string(i)), "current",
                               Data::boolean(i == 3), "url",
                               Data::string("/items/" + std::to_string(i) + "?a=1&b=2")));
    }
    return {"<html><head><title>{{title}}</title></head>\n"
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
            "</body></html>\n",
            {},
            object("title", Data::string("Classic <page>"), "header", Data::string("Colors"),
                   "items", std::move(items), "empty", Data::array())};
}

// A section over 10,000 objects with dotted names and an inner partial.
inline Workload sectionOverObjects() {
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

// The hand-written baseline of the chain walks the same number of levels.
inline constexpr int chainLength = 30;

// A chain of nested standalone partials, each indenting the next.
inline Workload partialChain() {
    Texts partials;
    for (int i = 0; i < chainLength; ++i)
        partials["p" + std::to_string(i)] =
            "level " + std::to_string(i) + ": {{v}}\n  {{>p" + std::to_string(i + 1) + "}}\n";
    partials["p" + std::to_string(chainLength)] = "end: {{v}}\n";
    return {"{{>p0}}", partials, object("v", Data::string("value"))};
}

// A product listing: a layout partial around ten products, each through a standalone card
// partial that includes a price partial; about 2 KB out.
inline Workload productListing() {
    Data products = Data::array();
    for (int i = 0; i < 10; ++i) {
        products.push_back(object("name", Data::string("Kettle & cup no. " + std::to_string(i)), "url",
                                  Data::string("/p/" + std::to_string(i)), "amount",
                                  Data::integer(10 + 7 * i), "sale", Data::boolean(i % 3 == 0)));
    }
    return {"{{>layout}}",
            {{"layout", "<html><head><title>{{title}}</title></head>\n<body>\n<ul class=\"products\">\n"
                        "{{#products}}\n  {{>card}}\n{{/products}}\n</ul>\n</body></html>\n"},
             {"card", "<li>\n  <a href=\"{{url}}\">{{name}}</a>\n  {{>price}}\n</li>\n"},
             {"price", "<span class=\"price\">{{currency}} {{amount}}</span>{{#sale}} <em>sale</em>{{/sale}}\n"}},
            object("title", Data::string("Shop <all>"), "currency", Data::string("EUR"), "products",
                   std::move(products))};
}

// A page over a layout of five blocks: four overridden, the body a list of 100 articles,
// one left to its default. Compiled with inheritance on.
inline Workload layoutPage() {
    Texts partials;
    partials["layout"] =
        "<!doctype html>\n"
        "<html><head><title>{{$title}}Site{{/title}}</title>\n"
        "{{$head}}{{/head}}\n"
        "</head>\n"
        "<body>\n"
        "<nav>{{$nav}}<a href=\"/\">Home</a>{{/nav}}</nav>\n"
        "<main>\n"
        "  {{$body}}\n"
        "  <p>Nothing here.</p>\n"
        "  {{/body}}\n"
        "</main>\n"
        "<footer>{{$footer}}(c) {{site}}{{/footer}}</footer>\n"
        "</body></html>\n";
    const std::string text =
        "{{<layout}}\n"
        "{{$title}}{{title}} - {{site}}{{/title}}\n"
        "{{$head}}<meta name=\"description\" content=\"{{description}}\">{{/head}}\n"
        "{{$body}}\n"
        "<h1>{{title}}</h1>\n"
        "{{#articles}}\n"
        "<article><h2>{{name}}</h2><p>{{summary}}</p></article>\n"
        "{{/articles}}\n"
        "{{/body}}\n"
        "{{$footer}}(c) {{year}} {{site}}{{/footer}}\n"
        "{{/layout}}\n";
    Data articles = Data::array();
    for (int i = 0; i < 100; ++i)
        articles.push_back(object("name", Data::string("Article " + std::to_string(i)), "summary",
                                  Data::string("What happened to item " + std::to_string(i) + " & why")));
    return {text, partials,
            object("title", Data::string("News & Notes"), "site", Data::string("example.org"), "description",
                   Data::string("Latest <news>"), "year", Data::integer(2026), "articles", std::move(articles))};
}

// About 1 MB of template: blocks of prose, variables, sections, an inverted section and a
// partial, each block with its own names.
inline Workload generatedMegabyte() {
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
    for (int i = 0; i < 100; ++i)
        data.set("title" + std::to_string(i), Data::string("Title <" + std::to_string(i) + ">"));
    Data items = Data::array();
    for (int i = 0; i < 3; ++i)
        items.push_back(object("name", Data::string("n" + std::to_string(i)), "meta",
                               object("size", Data::integer(i * 10))));
    data.set("items", std::move(items));
    return {text, {{"card", "<aside>{{title7}}</aside>\n"}}, std::move(data)};
}

}  // namespace quorlane_bench
