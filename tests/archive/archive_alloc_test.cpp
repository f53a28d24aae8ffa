// Allocations of rendering from a loaded archive, counted by a replaced global operator new
// (hence a program of its own): on every workload the archived render allocates no more
// than rendering the compiled template, so node views, partial lookups and name lookups in
// the archive allocate nothing of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quorlane/quorlane.hpp"
#include "support/counting_new.hpp"

namespace {

using quorlane::Data;
using Compiled = std::map<std::string, quorlane::CompiledTemplate>;

// One rendering case: a label for failure traces and the report, the template text, partial texts
// by name, and a factory so the data is built before any counting starts.
struct Workload {
    const char* what;
    std::string text;
    std::map<std::string, std::string> partials;
    std::function<Data()> data;
};

// Builds {"people": [...]} with count entries, each a nested name object plus an age of 20 + i %
// 60, so entry 65 gets age 25; the ampersand in every last name gives escaped interpolation
// something to change.
Data people(int count) {
    Data list = Data::array();
    for (int i = 0; i < count; ++i) {
        Data name = Data::object();
        name.set("first", Data::string("Ada" + std::to_string(i)));
        name.set("last", Data::string("Lovelace & Co"));
        Data person = Data::object();
        person.set("name", std::move(name));
        person.set("age", Data::integer(20 + i % 60));
        list.push_back(std::move(person));
    }
    Data data = Data::object();
    data.set("people", std::move(list));
    return data;
}

// Each workload renders well over 1000 bytes (checked below) from many repeated nodes or items, so
// an allocation made per node, item or lookup would push the count far past a handful.
std::vector<Workload> workloads() {
    std::vector<Workload> all;
    std::string prose;
    // 200 lines, each a text node followed by a section on t holding one interpolation.
    for (int i = 0; i < 200; ++i) prose += "Some prose, line " + std::to_string(i) + ".\n{{#t}}<h2>{{title}}</h2>{{/t}}\n";
    all.push_back({"text with tags", prose, {}, [] { return Data::fromJSON(R"({"t": true, "title": "Chapter"})"); }});
    all.push_back({"escaped list", "{{#items}}<li>{{.}}</li>\n{{/items}}", {}, [] {
                       Data items = Data::array();
                       // Each of the 2000 items holds &, < and >, so every {{.}} goes through
                       // escaping.
                       for (int i = 0; i < 2000; ++i) items.push_back(Data::string("Tom & Jerry <" + std::to_string(i) + ">"));
                       Data data = Data::object();
                       data.set("items", std::move(items));
                       return data;
                   }});
    // For each of 2000 people: two dotted-name lookups and the age partial, rendered in that
    // person's context.
    all.push_back({"objects with dotted names and a partial",
                   "<table>\n{{#people}}<tr><td>{{name.first}} {{name.last}}</td>{{>age}}</tr>\n{{/people}}</table>\n",
                   {{"age", "<td>{{age}}</td>"}}, [] { return people(2000); }});
    std::map<std::string, std::string> chain;
    // p0 to p29 each include the next after two spaces on a line of their own, so every include is
    // standalone and the chain nests 31 partials deep.
    for (int i = 0; i < 30; ++i)
        chain["p" + std::to_string(i)] = "level " + std::to_string(i) + ": {{v}}\n  {{>p" + std::to_string(i + 1) + "}}\n";
    chain["p30"] = "end: {{v}}\n";
    all.push_back({"a chain of standalone partials", "{{>p0}}", chain,
                   [] { return Data::fromJSON(R"({"v": "value"})"); }});
    // Names longer than any short-string buffer: a key string per lookup would show here.
    all.push_back({"long names", "{{#a_rather_long_list_name}}{{an_even_longer_member_name.and_a_long_inner_name}}{{/a_rather_long_list_name}}",
                   {}, [] {
                       // Each item nests an object under the long member name, so each render
                       // resolves a two-part name made of long segments.
                       Data items = Data::array();
                       for (int i = 0; i < 2000; ++i) {
                           Data inner = Data::object();
                           inner.set("and_a_long_inner_name", Data::integer(i));
                           Data item = Data::object();
                           item.set("an_even_longer_member_name", std::move(inner));
                           items.push_back(std::move(item));
                       }
                       Data data = Data::object();
                       data.set("a_rather_long_list_name", std::move(items));
                       return data;
                   }});
    return all;
}

// Counts the allocations between the two loads of the counter kept by the replaced operator new,
// which covers everything render() does; the move into out falls inside the window, but a string
// move assignment does not allocate.
template <class Render>
std::uint64_t allocationsOf(Render&& render, std::string& out) {
    const std::uint64_t before = quorlane_test::allocations.load();
    out = render();
    return quorlane_test::allocations.load() - before;
}

TEST(ArchiveAllocations, AnArchivedRenderAllocatesNoMoreThanTheCompiledOne) {
    for (const Workload& workload : workloads()) {
        SCOPED_TRACE(workload.what);
        Compiled partials;
        // The same compiled partials feed both the compiled render and the archive, so both paths
        // render identical templates.
        for (const auto& [name, text] : workload.partials) partials.emplace(name, quorlane::compile(text));
        const quorlane::CompiledTemplate compiled = quorlane::compile(workload.text);
        // Serialises under the default limits and loads the bytes back, so the archived render
        // runs from loaded bytes; the partials travel inside the archive, which is why its render
        // takes no partial map.
        const quorlane::ArchivedTemplate archived = quorlane::loadArchivedTemplate(
            quorlane::serializeArchivedTemplate(compiled, partials, quorlane::ArchivedTemplateLimits()),
            quorlane::ArchivedTemplateLimits());
        // Built here so the data's own allocations fall outside both counting windows.
        const Data data = workload.data();

        std::string fromCompiled;
        std::string fromArchive;
        // Warm both paths once (one-time initialisations are not per render).
        quorlane::render(compiled, data, partials);
        quorlane::render(archived, data);
        const std::uint64_t compiledCount =
            allocationsOf([&] { return quorlane::render(compiled, data, partials); }, fromCompiled);
        const std::uint64_t archivedCount = allocationsOf([&] { return quorlane::render(archived, data); }, fromArchive);
        // Equal output makes the two counts comparable, since both did the same work.
        EXPECT_EQ(fromArchive, fromCompiled);
        EXPECT_GT(fromArchive.size(), 1000u);
        EXPECT_LE(archivedCount, compiledCount);
        // The counts do not depend on the size of the work: a handful, not one per node.
        EXPECT_LT(archivedCount, 100u) << archivedCount;
        // Records both counts in the test report, so the numbers behind the comparison stay
        // visible even when it passes.
        RecordProperty(std::string(workload.what) + ": compiled, archived",
                       std::to_string(compiledCount) + ", " + std::to_string(archivedCount));
    }
}

}  // namespace
