// Parents, blocks and partials named by the data in archives: written, proved and rendered as
// in memory; trees without them keep their bytes; malformed ones are refused when written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive_trees.hpp"
#include "quorlane/quorlane.hpp"
#include "support/failure_of.hpp"

namespace {

namespace tr = archive_trees;
using quorlane::ArchivedTemplateLimits;
using quorlane::CompiledTemplate;
using quorlane::Data;
using quorlane::Node;
using quorlane::Quorlane;
using quorlane_test::failureOf;

// Turns on the two tokenizer switches that parent, block and data-named tags need; each test here
// calls it on its own Quorlane before compiling such tags.
void layoutSwitches(Quorlane& q) {
    q.tokenizer.setInheritance(true);
    q.tokenizer.setDynamicNames(true);
}

// One layout uses all three new kinds at once. The page overrides blocks of the parent "layout",
// and one override reaches into a footer that the layout names only through data, so the archive
// must hold both partials and apply overrides across them.
TEST(ArchiveLayouts, RenderAsInMemoryAfterARoundTrip) {
    Quorlane q;
    layoutSwitches(q);
    // "footer" is never named in a template; it is reached only because the data's "foot" value
    // names it for the {{>*foot}} tag.
    const std::map<std::string, CompiledTemplate> partials = {
        {"layout", q.compile("<title>{{$title}}Site{{/title}}</title>\n  {{$body}}\n  none\n  {{/body}}\n{{>*foot}}")},
        {"footer", q.compile("-- {{$sign}}me{{/sign}}\n")},
    };
    const CompiledTemplate page = q.compile(
        "{{<layout}}\n"
        "{{$title}}{{name}}{{/title}}\n"
        "{{$body}}\n"
        "{{#items}}\n"
        "- {{.}}\n"
        "{{/items}}\n"
        "{{/body}}\n"
        "{{$sign}}you{{/sign}}\n"
        "{{/layout}}\n");
    const Data data = Data::fromJSON(R"({"name": "Home", "items": ["a", "b"], "foot": "footer"})");
    // Traced: the title becomes "Home". The body override renders one line per item, each prefixed
    // by the two spaces before {{$body}} in the layout, and the default "none" is dropped. "foot"
    // names "footer", whose sign block takes "you" from the page.
    const std::string expected = "<title>Home</title>\n  - a\n  - b\n-- you\n";
    EXPECT_EQ(q.render(page, data, partials), expected);
    // The archive carries the partials, so the loaded render below gets only the data and must
    // still match the in-memory render above.
    const auto archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(page, partials, ArchivedTemplateLimits()), ArchivedTemplateLimits());
    EXPECT_EQ(quorlane::render(archived, data), expected);
}

// The switches leave no trace in an archive of a tree that does not use them.
TEST(ArchiveLayouts, TreesWithoutTheNewKindsKeepTheirBytes) {
    // None of these uses a parent, block or data-named tag: a plain variable, a partial indented
    // inside a section, changed delimiters, and an inverted section holding a comment.
    const char* texts[] = {"Hi {{name}}!", "{{#s}}\n  {{>p}}\n{{/s}}", "{{=<% %>=}}<%a%>{{b}}", "{{^x}}{{! c }}{{/x}}"};
    const std::map<std::string, CompiledTemplate> none;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Quorlane on;
        layoutSwitches(on);
        // Each text is compiled once with the switches on and once by the free compile function,
        // and the serialized bytes must be equal.
        EXPECT_EQ(quorlane::serializeArchivedTemplate(on.compile(text), none, ArchivedTemplateLimits()),
                  quorlane::serializeArchivedTemplate(quorlane::compile(text), none, ArchivedTemplateLimits()));
    }
}

// A lambda's text is compiled with the switches the archive's trees need.
TEST(ArchiveLayouts, LambdaResultsUseTheSwitchesOfTheArchivedTree) {
    Quorlane q;
    layoutSwitches(q);
    const std::map<std::string, CompiledTemplate> partials = {{"p", q.compile("[{{$a}}-{{/a}}]")}};
    Data data = Data::object();
    // Kind::Template has the returned text compiled and rendered, so the {{<p}} in it acts as a
    // parent only when it is compiled with inheritance on.
    data.set("l", Data::lambda([](const quorlane::LambdaCall&) {
                 return quorlane::LambdaResult("{{<p}}{{$a}}lambda{{/a}}{{/p}}", quorlane::LambdaResult::Kind::Template);
             }));
    const auto archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(q.compile("{{<p}}{{/p}}{{&l}}"), partials, ArchivedTemplateLimits()),
        ArchivedTemplateLimits());
    // "[-]" is p with its default block kept by the page's empty override; "[lambda]" is the
    // lambda's text with its own override.
    EXPECT_EQ(quorlane::render(archived, data), "[-][lambda]");
}

// A dynamic tag's own name may also name an archived partial: the partial rendered is still
// the one its data names, on every render of the same loaded archive.
TEST(ArchiveLayouts, DynamicTagsRenderThePartialTheirDataNames) {
    Quorlane q;
    layoutSwitches(q);
    const std::map<std::string, CompiledTemplate> partials = {
        {"p", q.compile("P")}, {"q", q.compile("Q")}, {"lp", q.compile("<{{$b}}lp{{/b}}>")},
        {"lq", q.compile("({{$b}}lq{{/b}})")},
    };
    struct Row {
        const char* what;
        const char* text;
    };
    // Each row pairs a data-named tag with a static tag of the same name, so that name is both an
    // archived partial and a key the data may point elsewhere.
    const Row rows[] = {
        {"a partial named by the data", "{{>*p}}|{{>p}}"},
        {"a parent named by the data", "{{<*lp}}{{$b}}B{{/b}}{{/lp}}|{{<lp}}{{/lp}}"},
        {"a name the archive lacks", "{{>*x}}|{{>x}}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CompiledTemplate page = q.compile(row.text);
        const auto archived = quorlane::loadArchivedTemplate(
            quorlane::serializeArchivedTemplate(page, partials, ArchivedTemplateLimits()), ArchivedTemplateLimits());
        // Three data sets are used: names that point at other partials, names that point at
        // themselves, and no names at all. The in-memory render is the reference for each, and one
        // loaded archive serves all three.
        for (const char* names : {R"({"p": "q", "lp": "lq", "x": "p"})", R"({"p": "p", "lp": "lp", "x": "q"})", "{}"}) {
            SCOPED_TRACE(names);
            const Data data = Data::fromJSON(names);
            EXPECT_EQ(quorlane::render(archived, data), q.render(page, data, partials));
        }
    }
    const CompiledTemplate both = q.compile("{{>*p}}{{>p}}{{<*lp}}{{/lp}}{{<lp}}{{/lp}}");
    const auto archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(both, partials, ArchivedTemplateLimits()), ArchivedTemplateLimits());
    // Traced: {{>*p}} reads "q" and gives "Q", and {{>p}} gives "P". {{<*lp}} reads "lq" and keeps
    // its default block, giving "(lq)", and {{<lp}} gives "<lp>".
    EXPECT_EQ(quorlane::render(archived, Data::fromJSON(R"({"p": "q", "lp": "lq"})")), "QP(lq)<lp>");
}

// Trees are built node by node with the archive_trees helpers, so the writer can be handed shapes
// such as a block with no end or text inside a parent.
TEST(ArchiveLayouts, MalformedTreesAreRefusedWhenWritten) {
    using T = Node::Type;
    struct Row {
        const char* what;
        // A plain function pointer: the captureless lambdas in the rows convert to it, and each
        // call builds a fresh tree.
        tr::NodePtr (*tree)();
        const char* message;
    };
    const Row rows[] = {
        {"a parent without its end", [] { return tr::root(tr::list(tr::make(T::Parent, "p"))); },
         "Invalid Cista archive parent or block end"},
        {"a block without its end", [] { return tr::root(tr::list(tr::with(tr::make(T::Block, "b"), tr::list(tr::text("x"))))); },
         "Invalid Cista archive parent or block end"},
        {"a block ended by another name",
         [] { return tr::root(tr::list(tr::with(tr::make(T::Block, "b"), tr::list(tr::sectionEnd("c"))))); },
         "Invalid Cista archive parent or block end"},
        {"a parent without a name", [] { return tr::root(tr::list(tr::with(tr::make(T::Parent, ""), tr::list(tr::sectionEnd(""))))); },
         "Invalid empty Cista archive tag name"},
        {"a dynamic partial without a name", [] { return tr::root(tr::list(tr::make(T::DynamicPartial, ""))); },
         "Invalid empty Cista archive tag name"},
        {"a dynamic parent without a name",
         [] { return tr::root(tr::list(tr::with(tr::make(T::DynamicParent, ""), tr::list(tr::sectionEnd(""))))); },
         "Invalid empty Cista archive tag name"},
        {"text where only overrides may stand",
         [] { return tr::root(tr::list(tr::with(tr::make(T::Parent, "p"), tr::list(tr::text("x"), tr::sectionEnd("p"))))); },
         "Invalid Cista archive parent child"},
        {"an override after the parent's end",
         [] {
             return tr::root(tr::list(tr::with(
                 tr::make(T::Parent, "p"),
                 tr::list(tr::sectionEnd("p"), tr::with(tr::make(T::Block, "b"), tr::list(tr::sectionEnd("b")))))));
         },
         "Invalid Cista archive parent child"},
        {"indentation before a block inside a parent",
         [] {
             // The text passed with 6 has the same form as the indentation in the last check
             // below; inside a parent, even that is refused before a block.
             return tr::root(tr::list(tr::with(
                 tr::make(T::DynamicParent, "p"),
                 tr::list(tr::text(" ", 6), tr::with(tr::make(T::Block, "b"), tr::list(tr::sectionEnd("b"))), tr::sectionEnd("p")))));
         },
         "Invalid Cista archive parent child"},
        {"children under a dynamic partial",
         [] { return tr::root(tr::list(tr::with(tr::make(T::DynamicPartial, "n"), tr::list(tr::text("x"))))); },
         "Invalid Cista archive node children"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each tree is serialized with no partials and default limits, and the failure text must
        // equal the row's message exactly.
        EXPECT_EQ(failureOf([&] { quorlane::serializeArchivedTemplate(*row.tree(), tr::Partials(), ArchivedTemplateLimits()); }),
                  row.message);
    }
    // Indentation may stand before each new kind, as before a partial.
    const tr::NodePtr indented = tr::root(tr::list(
        tr::text(" ", 6), tr::with(tr::make(T::Block, "b"), tr::list(tr::text("b\n"), tr::sectionEnd("b"))), tr::text("\t", 6),
        tr::make(T::DynamicPartial, "n"), tr::text("", 6),
        tr::with(tr::make(T::Parent, "p"), tr::list(tr::sectionEnd("p")))));
    const auto archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(*indented, tr::Partials(), ArchivedTemplateLimits()), ArchivedTemplateLimits());
    // Only the block writes text, so only its leading space shows. The tab before the dynamic
    // partial, whose name "n" the empty data lacks, adds nothing. The empty indentation before
    // parent p, which no partial supplies, adds nothing either.
    EXPECT_EQ(quorlane::render(archived, Data::fromJSON("{}")), " b\n");
}

}  // namespace
