// Writing archives: the writer's bytes against archives written byte by byte from tables,
// the pool and partial order, the limits checked while counting (each at its edge), and
// every refusal the input can cause, with its exact message.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/cista_state.hpp"
#include "archive/cista_writer.hpp"
#include "archive_tables.hpp"
#include "archive_trees.hpp"
#include "quorlane/quorlane.hpp"

namespace {

namespace at = archive_tables;
namespace tr = archive_trees;
namespace qb = quorlane_benchmark;
using quorlane::ArchivedTemplateException;
using quorlane::ArchivedTemplateLimits;
using quorlane::CompiledTemplate;
using quorlane::Node;
using Compiled = std::map<std::string, CompiledTemplate>;

const tr::Partials noPartials;

/// The message of the writer's failure, or "" when it wrote. The writer reports every
/// failure as a plain `Exception`; anything else is marked.
std::string failureOf(const std::function<void()>& write) {
    // The catch clauses are tried in order, so an ArchivedTemplateException is matched and marked
    // before the general quorlane::Exception clause can take it. Any other exception type is not
    // caught here and reaches the test framework.
    try {
        write();
        // An empty string means the write succeeded. The limit tests compare against "" for rows
        // that must fit.
        return "";
    } catch (const ArchivedTemplateException& failure) {
        return std::string("(archive exception) ") + failure.what();
    } catch (const quorlane::Exception& failure) {
        return failure.what();
    }
}

/// A main tree with its partials, made afresh for each write.
struct Trees {
    // Each Trees comes from a builder function called once per write, so no write sees a tree
    // built for an earlier one.
    tr::NodePtr root;
    tr::Partials partials;
};

// Defaults to default-constructed limits. Tests that pass archive_trees::unlimited() get bytes to
// compare against, so they can check that a limit changes whether the writer succeeds but never
// what it writes.
at::Bytes write(const Trees& trees, const ArchivedTemplateLimits& limits = ArchivedTemplateLimits()) {
    return quorlane::serializeArchivedTemplate(*trees.root, trees.partials, limits);
}

// The trees of the tables in archive_tables.hpp, built by hand.

Trees treesHi() { return Trees{tr::root(tr::list(tr::text("Hi"))), {}}; }

Trees treesSection() {
    // The source is shared by the Section. "{{#a}}" is 6 bytes long, so the section body "x"
    // starts at offset 6 and is 1 byte long. The view test reads this back as originalSectionText
    // "x".
    auto source = std::make_shared<const std::string>("{{#a}}x{{/a}}");
    Trees trees;
    trees.root = tr::root(tr::list(tr::section("a", source, 6, 1, tr::list(tr::text("x"), tr::sectionEnd("a")))));
    // Partial "p" holds a single Text "y", which is what the view test finds through
    // visitPartial("p").
    trees.partials.emplace("p", tr::root(tr::list(tr::text("y"))));
    return trees;
}

Trees treesIndented() {
    Trees trees;
    // The blank Text with flags 6 comes directly before a Partial, the only place the refusal rows
    // accept indentation. The trailing "\n" carries flags 2.
    trees.root = tr::root(tr::list(tr::text("  ", 6), tr::partial("p"), tr::variable("a.b.c"), tr::text("\n", 2)));
    trees.partials.emplace("p", tr::root(tr::list(tr::text("y"))));
    return trees;
}

// The lone root is one node with no partials and no strings. It comes to 136 + 48 = 184 bytes, the
// smallest archive in these tests.
Trees treesEmptyRoot() { return Trees{tr::root(), {}}; }

Trees treesTwoPartials() {
    Trees trees;
    // Only "a" is referenced from the tree, yet both partials are written, so stored partials do
    // not depend on being used.
    trees.root = tr::root(tr::list(tr::partial("a")));
    trees.partials.emplace("a", tr::root(tr::list(tr::text("1"))));
    trees.partials.emplace("b", tr::root(tr::list(tr::text("2"))));
    return trees;
}

Trees treesNames() {
    Trees trees;
    // This tree has 8 nodes: the root, the Variable, the NamedMarker, the inverted section, its
    // Variable, its section end, the Comment and the Partial. Its name parts are a.b.c 3 + d.e.f 3
    // + g.h 2 + i.j 2 + g.h 2 = 12. The comment and partial names add none, which is why the limit
    // rows use 8 and 12.
    trees.root = tr::root(tr::list(
        tr::variable("a.b.c"), tr::make(Node::Type::NamedMarker, std::string("d.e.f")),
        tr::inverted("g.h", tr::list(tr::variable("i.j", false), tr::sectionEnd("g.h"))),
        tr::comment("x.y"), tr::partial("p.q")));
    return trees;
}

// Trees and tables are held as functions, so every use builds fresh values instead of sharing one
// tree between writes.
struct ExampleRow {
    const char* what;
    std::function<Trees()> trees;
    std::function<at::Table()> table;
};

const std::vector<ExampleRow>& exampleRows() {
    // A function-local static, built once on first call and shared by every test that reads the
    // rows.
    static const std::vector<ExampleRow> rows = {
        {"Root > Text Hi", treesHi, at::exampleHi},
        {"section with original text and a partial", treesSection, at::exampleSection},
        {"partial indentation and a dotted variable", treesIndented, at::exampleIndented},
        {"lone root", treesEmptyRoot, at::exampleEmptyRoot},
        {"two partials", treesTwoPartials, at::exampleTwoPartials},
        {"dotted names under every kind", treesNames, at::exampleNames},
    };
    return rows;
}

TEST(ArchiveWriter, WritesTheTablesByteForByteAndTheSameBytesEveryTime) {
    for (const ExampleRow& row : exampleRows()) {
        SCOPED_TRACE(row.what);
        const Trees trees = row.trees();
        const at::Bytes expected = at::encode(row.table());
        // Writing the same trees twice must give identical bytes, so output depends on the trees
        // alone and not on earlier writes.
        EXPECT_EQ(write(trees), expected);
        EXPECT_EQ(write(trees), expected);
        // Unlimited limits must produce the same bytes as the defaults: limits only refuse, they
        // never reshape the output.
        EXPECT_EQ(write(row.trees(), archive_trees::unlimited()), expected);
    }
    // One node: 136 + 48 * 1 = 184 bytes.
    EXPECT_EQ(write(treesEmptyRoot()).size(), 184u);
    // Six nodes (4 in the main tree, 2 in the partial), one partial and 22 pool bytes. The 22 are
    // a, {{, }}, the 13-byte source, x, a, p and y. So 136 + 288 + 12 + 22 = 458, shown here as
    // the 24-byte preamble plus 434 encoded bytes.
    EXPECT_EQ(write(treesSection()).size(), 24u + 434u);
}

TEST(ArchiveWriter, CompiledTemplatesWriteTheirTrees) {
    // The tokenizer's tree of {{#a}}x{{/a}} is the hand-built one of the second example.
    const Compiled partials{{"p", quorlane::compile("y")}};
    // The tokenizer's tree must serialize to exactly the hand-encoded table, so compile and the
    // hand-built trees agree node for node.
    const CompiledTemplate main = quorlane::compile("{{#a}}x{{/a}}");
    const at::Bytes expected = at::encode(at::exampleSection());
    EXPECT_EQ(quorlane::serializeArchivedTemplate(main, partials, ArchivedTemplateLimits()), expected);
    EXPECT_EQ(quorlane::serializeArchivedTemplate(main, partials, ArchivedTemplateLimits()), expected);
    EXPECT_EQ(quorlane::serializeArchivedTemplate(quorlane::compile("Hi"), Compiled(),
                                                  ArchivedTemplateLimits()),
              at::encode(at::exampleHi()));
}

TEST(ArchiveWriter, HeaderValuesDescribeTheBytes) {
    const Compiled partials{{"row", quorlane::compile("<td>{{x}}</td>\n")},
                            {"head", quorlane::compile("{{#t}}{{.}}{{/t}}")}};
    const at::Bytes bytes = quorlane::serializeArchivedTemplate(
        quorlane::compile("{{>head}}\n{{#rows}}\n  {{>row}}\n{{/rows}}\n"), partials,
        ArchivedTemplateLimits());
    // 136 bytes is the fixed part before any node, partial or pool byte. Requiring more keeps the
    // offset reads below inside the buffer.
    ASSERT_GT(bytes.size(), 136u);
    // The 8-byte magic includes its trailing NUL, so the string is built with an explicit length.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("QUORARC\0", 8));
    EXPECT_EQ(at::get(bytes, 8, 8), 3u);
    EXPECT_EQ(at::get(bytes, 16, 8), at::expectedFingerprint());
    EXPECT_EQ(at::get(bytes, at::typeVersionAt, 8), at::expectedTypeVersion());
    // The checksum covers every byte from offset 40 to the end with seed 0. The first 40 bytes,
    // which include the checksum field itself, are outside it.
    EXPECT_EQ(at::get(bytes, at::checksumAt, 8), at::xxh(bytes.data() + 40, bytes.size() - 40, 0));
    // The encoded length excludes the 24-byte preamble, matching the 24 + 434 split of the section
    // example.
    EXPECT_EQ(at::get(bytes, at::encodedLengthAt, 8), bytes.size() - 24);
    EXPECT_EQ(at::get(bytes, at::graphMagicAt, 8), 0x51554F5243495354u);
    EXPECT_EQ(at::get(bytes, at::schemaVersionAt, 4), 2u);
    EXPECT_EQ(at::get(bytes, at::rootAt, 4), 0u);
    const std::uint64_t n = at::get(bytes, at::nodesHeaderAt + at::vecSize, 4);
    const std::uint64_t p = at::get(bytes, at::partialsHeaderAt + at::vecSize, 4);
    const std::uint64_t s = at::get(bytes, at::bytesHeaderAt + at::vecSize, 4);
    EXPECT_EQ(p, 2u);
    // The file size is fully determined by the three counts: fixed header, 48 bytes per node, 12
    // per partial, and the pool.
    EXPECT_EQ(bytes.size(), 136 + 48 * n + 12 * p + s);
    // Together with the two checks that follow, these offsets place the nodes, then the partials
    // after 48n node bytes, then the pool after 12p more.
    EXPECT_EQ(at::get(bytes, at::nodesHeaderAt + at::vecData, 8), 72u);
    EXPECT_EQ(at::get(bytes, at::partialsHeaderAt + at::vecData, 8), 48 + 48 * n);
    EXPECT_EQ(at::get(bytes, at::bytesHeaderAt + at::vecData, 8), 24 + 48 * n + 12 * p);
    // Pre-order: a node with children has its first child right after it.
    for (std::uint32_t i = 0; i < n; ++i) {
        // A node with no children stores noIndex, so only real first-child links are checked for
        // pre-order adjacency.
        const std::uint64_t first = at::get(bytes, at::nodeAt(i) + at::nodeFirstChild, 4);
        if (first != at::noIndex) {
            EXPECT_EQ(first, i + 1u);
        }
    }
    // Whatever the writer emits under default limits must also pass the loader's checks.
    EXPECT_TRUE(quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits()));
}

// ---------------------------------------------------------------------------------------
// What goes into the pool, and in which order.

/// The loaded graph of `bytes`, read through the loader's own view of its state.
struct Loaded {
    // The archive owns the loaded bytes that graph points into. It is declared first so it is
    // constructed before graph's initializer reads it, and a Loaded must outlive any text taken
    // from graph.
    quorlane::ArchivedTemplate archive;
    const qb::ArchiveGraph* graph;

    explicit Loaded(const at::Bytes& bytes)
        : archive(quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits())),
          graph(static_cast<const qb::ArchiveGraph*>(quorlane::detail::archivedTemplateBytes(archive).graph)) {}

    std::string pool() const {
        // The whole string pool as raw bytes, for comparing exact pool contents and order.
        return std::string(reinterpret_cast<const char*>(graph->bytes.data()), graph->bytes.size());
    }
    std::string text(qb::ArchiveSlice slice) const { return std::string(qb::archiveSliceText(*graph, slice)); }
    std::vector<std::string> partialNames() const {
        std::vector<std::string> names;
        // Names come back in stored order, which the ordering tests check directly.
        for (const qb::ArchivePartial& partial : graph->partials) names.push_back(text(partial.name));
        return names;
    }
    /// The original section texts of all Sections, in index order.
    std::vector<std::string> sectionTexts() const {
        std::vector<std::string> texts;
        for (const qb::ArchiveNode& node : graph->nodes)
            if (node.presence & qb::ArchivePresence::HasOriginalSectionText) texts.push_back(text(node.originalSectionText));
        return texts;
    }
};

TEST(ArchiveWriterPool, ATemplateSourceIsStoredOnceForAllItsSections) {
    // Worked pool order: Section a writes "a{{}}" then the whole main source once, then Text "1"
    // and end "a". Section b reuses that source, so only "b{{}}", "2" and "b" follow. Then the
    // partial name "p" and its own source.
    const std::string mainSource = "{{#a}}1{{/a}}{{#b}}2{{/b}}";
    const std::string partialSource = "{{#c}}3{{/c}}";
    const Loaded loaded(quorlane::serializeArchivedTemplate(
        quorlane::compile(mainSource), Compiled{{"p", quorlane::compile(partialSource)}},
        ArchivedTemplateLimits()));
    // Node by node: data, delimiters, and the source at the first Section that keeps text.
    EXPECT_EQ(loaded.pool(), "a{{}}" + mainSource + "1a" + "b{{}}2b" + "p" + "c{{}}" + partialSource + "3c");
    // "1" and "2" are slices into the single stored copy of the main source, so deduplication does
    // not lose either section's text.
    EXPECT_EQ(loaded.sectionTexts(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(ArchiveWriterPool, SourcesAreKnownByTheirObjectNotTheirText) {
    const std::string source = "{{#a}}x{{/a}}";
    // A single compiled object used as the main template and as two partials: its source is
    // recognised by identity and stored once.
    const CompiledTemplate shared = quorlane::compile(source);
    const auto count = [&](const at::Bytes& bytes) {
        const std::string pool = Loaded(bytes).pool();
        std::size_t found = 0;
        // Searching again from at + 1 also counts copies that overlap, so adjacent copies are not
        // undercounted.
        for (std::size_t at = pool.find(source); at != std::string::npos; at = pool.find(source, at + 1)) ++found;
        return found;
    };
    // One compiled template as the main template and as two partials: one copy.
    EXPECT_EQ(count(quorlane::serializeArchivedTemplate(shared, Compiled{{"p", shared}, {"q", shared}},
                                                       ArchivedTemplateLimits())),
              1u);
    // Three compilations of the same text: three copies.
    EXPECT_EQ(count(quorlane::serializeArchivedTemplate(
                  quorlane::compile(source),
                  Compiled{{"p", quorlane::compile(source)}, {"q", quorlane::compile(source)}},
                  ArchivedTemplateLimits())),
              3u);
}

TEST(ArchiveWriterPool, PresentEmptyStringsDifferFromAbsentOnes) {
    Trees trees;
    tr::NodePtr section = tr::section("s", tr::list(tr::text("")));
    section->startSequence = "";
    section->stopSequence = "";
    // Pool so far: "ab" (2 bytes) then the Section's data "s" (1 byte), so empty strings written
    // next get offset 3.
    trees.root = tr::root(tr::list(tr::text("ab"), std::move(section), tr::variable("")));
    const at::Bytes bytes = write(trees);
    // Node 2 is the Section: present but empty delimiters point at the pool end so far.
    EXPECT_EQ(at::get(bytes, at::nodeAt(2) + at::nodeStart + at::sliceOffset, 4), 3u);
    EXPECT_EQ(at::get(bytes, at::nodeAt(2) + at::nodeStart + at::sliceLength, 4), 0u);
    // Present empty strings get an offset at the current pool end and length 0. The presence byte
    // is what separates them from absent fields, which stay all zero.
    EXPECT_EQ(at::get(bytes, at::nodeAt(2) + at::nodePresence, 1), 0x07u);
    // Node 3, its empty Text: present data at offset 3, length 0.
    EXPECT_EQ(at::get(bytes, at::nodeAt(3) + at::nodeData + at::sliceOffset, 4), 3u);
    // The empty Text has only its data present; it keeps the same offset 3 because nothing was
    // added to the pool in between.
    EXPECT_EQ(at::get(bytes, at::nodeAt(3) + at::nodePresence, 1), 0x01u);
    // The root's absent data is all zero.
    EXPECT_EQ(at::get(bytes, at::nodeAt(0) + at::nodeData, 8), 0u);
    EXPECT_EQ(at::get(bytes, at::nodeAt(0) + at::nodePresence, 1), 0u);
    EXPECT_TRUE(quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits()));
}

TEST(ArchiveWriterPool, PartialsAreStoredInBytewiseNameOrder) {
    struct Row {
        std::vector<std::string> rootNames;
        std::vector<std::string> callerNames;
        std::vector<std::string> stored;
    };
    // Order is by raw bytes: "a" sorts before "a.b" as a prefix, "B" (0x42) before "a" (0x61), and
    // 0xC3 after "z". The root's own names and the caller's are merged into one order, and a name
    // given by both is stored once.
    const std::vector<Row> rows = {
        {{}, {"b", "a.b", "a"}, {"a", "a.b", "b"}},
        {{}, {"ab", "a"}, {"a", "ab"}},
        {{}, {"a", "B"}, {"B", "a"}},
        {{}, {"\xc3\xa9", "z"}, {"z", "\xc3\xa9"}},  // bytes above 0x7F sort after ASCII
        {{"b"}, {"a"}, {"a", "b"}},
        {{"a", "c"}, {"b", "d"}, {"a", "b", "c", "d"}},
        {{"p"}, {"p"}, {"p"}},
    };
    for (const Row& row : rows) {
        Trees trees;
        trees.root = tr::root();
        // Partials owned by the root's node are written along with those the caller passes in.
        for (const std::string& name : row.rootNames) trees.root->partials.emplace(name, tr::root());
        for (const std::string& name : row.callerNames) trees.partials.emplace(name, tr::root());
        EXPECT_EQ(Loaded(write(trees)).partialNames(), row.stored);
    }
}

TEST(ArchiveWriterPool, ACallersPartialReplacesTheRootsOwnUnderTheSameName) {
    Trees trees;
    trees.root = tr::root(tr::list(tr::partial("p")));
    trees.root->partials.emplace("p", tr::root(tr::list(tr::text("old"))));
    trees.root->partials.emplace("q", tr::root(tr::list(tr::text("kept"))));
    trees.partials.emplace("p", tr::root(tr::list(tr::text("new"))));
    const Loaded loaded(write(trees));
    // Pool: "p" from the Partial node in the main tree, then the stored name "p" and its tree
    // "new", then "q" and "kept". The root's "old" tree is never written.
    EXPECT_EQ(loaded.pool(), "ppnewqkept");  // the name once, the old tree not at all
    EXPECT_EQ(quorlane::render(loaded.archive, quorlane::Data::object()), "new");

    // A null tree of the caller's is skipped: the root's own stays, a new name is not added.
    Trees skipped;
    skipped.root = tr::root(tr::list(tr::partial("p")));
    skipped.root->partials.emplace("p", tr::root(tr::list(tr::text("old"))));
    // A null caller entry neither replaces "p" nor adds "z", and the root's own null "y" is
    // dropped too, leaving only "p".
    skipped.partials.emplace("p", nullptr);
    skipped.partials.emplace("z", nullptr);
    skipped.root->partials.emplace("y", nullptr);
    const Loaded kept(write(skipped));
    EXPECT_EQ(kept.partialNames(), std::vector<std::string>{"p"});
    EXPECT_EQ(quorlane::render(kept.archive, quorlane::Data::object()), "old");
}

TEST(ArchiveWriterPool, TheCompiledEntryReadsTheRootsOwnPartialsToo) {
    // The state is built by hand so its root carries its own partial "own" alongside the caller's
    // "given".
    auto state = std::make_shared<CompiledTemplate::State>();
    state->root.type = Node::Type::Root;
    state->root.children.push_back(tr::partial("own"));
    state->root.children.push_back(tr::partial("given"));
    state->root.partials.emplace("own", tr::root(tr::list(tr::text("1"))));
    const CompiledTemplate main{std::shared_ptr<const CompiledTemplate::State>(state)};
    const Loaded loaded(quorlane::serializeArchivedTemplate(
        main, Compiled{{"given", quorlane::compile("2")}}, ArchivedTemplateLimits()));
    // "given" sorts before "own" bytewise. Rendering "12" shows both names resolve after loading.
    EXPECT_EQ(loaded.partialNames(), (std::vector<std::string>{"given", "own"}));
    EXPECT_EQ(quorlane::render(loaded.archive, quorlane::Data::object()), "12");
}

// ---------------------------------------------------------------------------------------
// Limits: each at its edge, checked while counting.

struct LimitRow {
    const char* what;
    std::function<Trees()> trees;
    // Applied first; the write must then succeed with bytes identical to the unlimited write.
    std::function<void(ArchivedTemplateLimits&)> fits;  // the tightest limits that pass
    // Applied on top of fits, tightening one limit by one step. Null means the row has no failing
    // edge to check.
    std::function<void(ArchivedTemplateLimits&)> tighter;
    const char* message;
};

Trees treesOf(tr::NodePtr root) { return Trees{std::move(root), {}}; }

TEST(ArchiveWriterLimits, EachLimitHoldsExactlyAtItsEdge) {
    using L = ArchivedTemplateLimits;
    const std::vector<LimitRow> rows = {
        {"archive bytes: the lone root is 184", treesEmptyRoot, [](L& l) { l.maxArchiveBytes = 184; },
         [](L& l) { l.maxArchiveBytes = 183; }, "Cista archive output byte limit exceeded"},
        {"archive bytes: the section example is 458", treesSection, [](L& l) { l.maxArchiveBytes = 458; },
         [](L& l) { l.maxArchiveBytes = 457; }, "Cista archive output byte limit exceeded"},
        {"archive bytes below the preamble", treesEmptyRoot, [](L&) {}, [](L& l) { l.maxArchiveBytes = 23; },
         "Cista archive output byte limit exceeded"},
        {"archive bytes of zero", treesEmptyRoot, [](L&) {}, [](L& l) { l.maxArchiveBytes = 0; },
         "Cista archive output byte limit exceeded"},
        {"depth: deepest node at maxDepth - 1", [] { return treesOf(tr::chain(5)); }, [](L& l) { l.maxDepth = 6; },
         [](L& l) { l.maxDepth = 5; }, "Cista archive nesting limit exceeded"},
        {"depth: a lone root needs 1", treesEmptyRoot, [](L& l) { l.maxDepth = 1; }, [](L& l) { l.maxDepth = 0; },
         "Cista archive nesting limit exceeded"},
        {"depth: partial trees count from their own root",
         [] {
             // The partial's chain(3) needs depth 4 on its own, while the main chain(1) needs
             // less, so the partial tree sets the limit.
             Trees t{tr::chain(1), {}};
             t.partials.emplace("p", tr::chain(3));
             return t;
         },
         [](L& l) { l.maxDepth = 4; }, [](L& l) { l.maxDepth = 3; }, "Cista archive nesting limit exceeded"},
        {"depth: 255 levels whatever the limit", [] { return treesOf(tr::chain(255)); },
         [](L& l) { l.maxDepth = UINT64_MAX; }, [](L& l) { l.maxDepth = 255; },
         "Cista archive nesting limit exceeded"},
        {"nodes", treesNames, [](L& l) { l.maxNodes = 8; }, [](L& l) { l.maxNodes = 7; },
         "Cista archive node count limit exceeded"},
        {"nodes: partials counted against what the main tree leaves",
         [] {
             // The main tree has 2 nodes (root and "m") and each empty partial root adds 1, giving
             // 4.
             Trees t{tr::root(tr::list(tr::text("m"))), {}};
             t.partials.emplace("a", tr::root());
             t.partials.emplace("b", tr::root());
             return t;
         },
         [](L& l) { l.maxNodes = 4; }, [](L& l) { l.maxNodes = 3; }, "Cista archive node count limit exceeded"},
        {"string bytes", treesSection, [](L& l) { l.maxStringBytes = 22; }, [](L& l) { l.maxStringBytes = 21; },
         "Cista archive string byte limit exceeded"},
        {"string bytes: partial names count", treesTwoPartials, [](L& l) { l.maxStringBytes = 5; },
         [](L& l) { l.maxStringBytes = 4; }, "Cista archive string byte limit exceeded"},
        {"parts per node: a.b.c is three", treesNames, [](L& l) { l.maxDataPartsPerNode = 3; },
         [](L& l) { l.maxDataPartsPerNode = 2; }, "Cista archive per-node data-part limit exceeded"},
        {"parts: comments and partial names are not split", treesNames, [](L& l) { l.maxDataParts = 12; },
         [](L& l) { l.maxDataParts = 11; }, "Cista archive data-part limit exceeded"},
        {"parts: an empty name is one part", [] { return treesOf(tr::root(tr::list(tr::variable("")))); },
         [](L& l) {
             // The empty variable name still counts as one part, both in total and per node.
             l.maxDataParts = 1;
             l.maxDataPartsPerNode = 1;
         },
         [](L& l) { l.maxDataParts = 0; }, "Cista archive data-part limit exceeded"},
        {"parts: text, comments and partials need none",
         [] { return treesOf(tr::root(tr::list(tr::text("a.b"), tr::comment("c.d"), tr::partial("e.f")))); },
         [](L& l) {
             // No node here has its name split, so limits of zero parts still let the write
             // through.
             l.maxDataParts = 0;
             l.maxDataPartsPerNode = 0;
         },
         nullptr, nullptr},
    };
    for (const LimitRow& row : rows) {
        SCOPED_TRACE(row.what);
        ArchivedTemplateLimits limits;
        row.fits(limits);
        // The reference bytes come from an unlimited write, so the limited write is checked for
        // equal output, not just for success.
        const at::Bytes expected = write(row.trees(), archive_trees::unlimited());
        EXPECT_EQ(write(row.trees(), limits), expected);
        // What the writer accepts loads under the same limits.
        EXPECT_TRUE(quorlane::loadArchivedTemplate(expected, limits));
        if (!row.tighter) continue;
        row.tighter(limits);
        // The tightened limits are the fitting ones changed by one step, so each row fails on
        // exactly the limit it names.
        EXPECT_EQ(failureOf([&] { write(row.trees(), limits); }), row.message);
    }
}

TEST(ArchiveWriterLimits, TheMinimumSizeIsCheckedWhileCountingWithoutOverflow) {
    struct Row {
        std::uint64_t limit, nodes, partials, strings;
        bool fits;
    };
    // 24 + 16 + 96 + 48 n + 12 p + s bytes.
    const std::vector<Row> rows = {
        {136, 0, 0, 0, true},
        {135, 0, 0, 0, false},
        {39, 0, 0, 0, false},
        {23, 0, 0, 0, false},
        {136 + 48 * 2 + 12 + 5, 2, 1, 5, true},
        {136 + 48 * 2 + 12 + 5, 2, 1, 6, false},
        {136 + 48 * 2 + 12 + 5, 2, 0, 17, true},
        {136 + 48 * 2 + 12 + 5, 2, 2, 0, false},
        {136 + 48 * 2 + 12 + 5, 3, 0, 0, false},
        {UINT64_MAX, (UINT64_MAX - 136) / 48, 0, 0, true},
        {UINT64_MAX, (UINT64_MAX - 136) / 48 + 1, 0, 0, false},
        {UINT64_MAX, UINT64_MAX / 48 + 1, 0, 0, false},
        {UINT64_MAX, 0, UINT64_MAX / 12 + 1, 0, false},
        {UINT64_MAX, 0, 0, UINT64_MAX, false},
        {UINT64_MAX, UINT64_MAX / 48, UINT64_MAX / 12, 0, false},
    };
    // The last rows push counts where 48n, 12p or the sum would wrap a 64-bit value. They must
    // still be refused, so the check cannot rely on the wrapped total.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.limit) + ": " + std::to_string(row.nodes) + " nodes, " +
                     std::to_string(row.partials) + " partials, " + std::to_string(row.strings) + " bytes");
        ArchivedTemplateLimits limits = archive_trees::unlimited();
        limits.maxArchiveBytes = row.limit;
        // The counters are set directly so validateMinimumSize is tested on its own, without
        // building any tree.
        qb::ArchiveBuilder builder(limits);
        builder.nodeCount = row.nodes;
        builder.partialCount = row.partials;
        builder.stringBytes = row.strings;
        EXPECT_EQ(failureOf([&] { builder.validateMinimumSize(); }),
                  row.fits ? "" : "Cista archive output byte limit exceeded");
    }

    // A tree too large for the limit fails while it is counted: nothing has been built.
    ArchivedTemplateLimits limits;
    // Two nodes need 136 + 96 = 232 bytes, one more than allowed.
    limits.maxArchiveBytes = 136 + 48 * 2 - 1;
    qb::ArchiveBuilder builder(limits);
    const tr::NodePtr tree = tr::root(tr::list(tr::text("")));
    // The Text child is the second node. The refusal comes as it is counted, so nodeCount stops at
    // 2 and the graph's node array has never been allocated.
    EXPECT_EQ(failureOf([&] { builder.countNode(*tree, 0); }), "Cista archive output byte limit exceeded");
    EXPECT_EQ(builder.nodeCount, 2u);
    EXPECT_TRUE(builder.graph.nodes.empty());
    EXPECT_EQ(builder.graph.nodes.capacity(), 0u);
}

TEST(ArchiveWriterLimits, FormatLimitsOfThe32BitFields) {
    const ArchivedTemplateLimits limits = archive_trees::unlimited();
    {
        qb::ArchiveBuilder builder(limits);
        // 0xFFFFFFFF is the largest pool that 32-bit offsets can address. Adding 1 to it is
        // refused.
        builder.addStringBytes(0xFFFFFFFFu);  // the largest pool 32-bit offsets address
        EXPECT_EQ(builder.stringBytes, 0xFFFFFFFFu);
        EXPECT_EQ(failureOf([&] { builder.addStringBytes(1); }), "Cista archive string bytes exceed format limit");
        // With the total already past the format limit, even adding 0 is refused, so the check is
        // on the total rather than on the increment.
        builder.stringBytes = std::uint64_t{1} << 32;
        EXPECT_EQ(failureOf([&] { builder.addStringBytes(0); }), "Cista archive string bytes exceed format limit");
    }
    {
        qb::ArchiveBuilder builder(limits);
        // Starting at 0xFFFFFFFE, one more name is allowed; the name that would bring the count to
        // 0xFFFFFFFF is refused.
        builder.partialCount = 0xFFFFFFFEu;
        builder.addPartialName("a");
        EXPECT_EQ(failureOf([&] { builder.addPartialName("b"); }), "Cista archive partial count exceeds format limit");
    }
    {
        qb::ArchiveBuilder builder(limits);
        // At 0xFFFFFFFF nodes, counting one more is refused with the node-count message.
        builder.nodeCount = 0xFFFFFFFFu;
        const tr::NodePtr tree = tr::root();
        EXPECT_EQ(failureOf([&] { builder.countNode(*tree, 0); }), "Cista archive node count limit exceeded");
    }
}

// ---------------------------------------------------------------------------------------
// Refusals of the trees themselves.

tr::NodePtr withType(Node::Type type) { return tr::make(type, std::string("x")); }

TEST(ArchiveWriterRefusals, TreesTheArchiveCannotHoldAreRefusedWithTheirMessage) {
    // contained outlives every row, since the lambdas capture it by reference and all rows run
    // inside this test.
    const Node contained;
    struct Row {
        const char* what;
        std::function<Trees()> trees;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"a null child",
         [] {
             tr::NodePtr root = tr::root(tr::list(tr::text("a")));
             root->children.push_back(nullptr);
             return treesOf(std::move(root));
         },
         "Invalid null Cista archive child"},
        {"a null child in a partial",
         [] {
             Trees t{tr::root(), {}};
             tr::NodePtr p = tr::root();
             p->children.push_back(nullptr);
             t.partials.emplace("p", std::move(p));
             return t;
         },
         "Invalid null Cista archive child"},
        {"a container with its tree",
         [&contained] {
             tr::NodePtr container = tr::make(Node::Type::Container);
             container->containedRoot = &contained;
             return treesOf(tr::root(tr::list(std::move(container))));
         },
         "Cista archive experiment does not support container nodes"},
        {"a container without one", [] { return treesOf(tr::root(tr::list(tr::make(Node::Type::Container)))); },
         "Invalid Cista archive node type"},
        {"a None node", [] { return treesOf(tr::root(tr::list(withType(Node::Type::None)))); },
         "Invalid Cista archive node type"},
        {"two kind bits at once", [] { return treesOf(tr::root(tr::list(withType(static_cast<Node::Type>(0x003))))); },
         "Invalid Cista archive node type"},
        {"a kind beyond the table", [] { return treesOf(tr::root(tr::list(withType(static_cast<Node::Type>(0x8000))))); },
         "Invalid Cista archive node type"},
        {"flags wider than 16 bits", [] { return treesOf(tr::root(tr::list(tr::text("a", 0x10000)))); },
         "Cista archive node flags exceed format limit"},
        // Rules of the layout the builder leaves to the validator.
        {"a main root that is not a Root", [] { return treesOf(tr::text("a")); }, "Invalid Cista archive root"},
        {"an empty partial name",
         [] {
             Trees t{tr::root(), {}};
             t.partials.emplace("", tr::root());
             return t;
         },
         "Invalid empty Cista archive partial name"},
        {"flags 3", [] { return treesOf(tr::root(tr::list(tr::text("a", 3)))); }, "Invalid Cista archive node flags"},
        {"flags 8", [] { return treesOf(tr::root(tr::list(tr::text("a", 8)))); }, "Invalid Cista archive node flags"},
        {"standalone whitespace on a variable",
         [] {
             tr::NodePtr v = tr::variable("a");
             v->flags = Node::StandaloneWhitespace;
             return treesOf(tr::root(tr::list(std::move(v))));
         },
         "Invalid Cista archive node flags"},
        {"indentation before a variable",
         [] { return treesOf(tr::root(tr::list(tr::text(" ", 6), tr::variable("a")))); },
         "Invalid Cista archive partial indentation metadata"},
        {"indentation as the last child", [] { return treesOf(tr::root(tr::list(tr::text(" ", 6)))); },
         "Invalid Cista archive partial indentation metadata"},
        {"indentation that is not blank",
         [] { return treesOf(tr::root(tr::list(tr::text(" x", 6), tr::partial("p")))); },
         "Invalid Cista archive partial indentation metadata"},
        {"a section with only its opening delimiter",
         [] {
             tr::NodePtr s = tr::section("s", tr::list());
             // Resetting only the closing delimiter leaves a Section with one present and one
             // absent, which the writer refuses.
             s->stopSequence.reset();
             return treesOf(tr::root(tr::list(std::move(s))));
         },
         "Invalid Cista archive section delimiters"},
        {"delimiters on an inverted section",
         [] {
             tr::NodePtr s = tr::inverted("s", tr::list());
             s->startSequence = "{{";
             s->stopSequence = "}}";
             return treesOf(tr::root(tr::list(std::move(s))));
         },
         "Invalid Cista archive section delimiters"},
        {"data on the root",
         [] {
             tr::NodePtr root = tr::root();
             root->data = "r";
             return treesOf(std::move(root));
         },
         "Invalid Cista archive node data"},
        {"a text without data", [] { return treesOf(tr::root(tr::list(tr::make(Node::Type::Text)))); },
         "Invalid Cista archive node data"},
        {"children under a variable",
         [] { return treesOf(tr::root(tr::list(tr::with(tr::variable("v"), tr::list(tr::text("c")))))); },
         "Invalid Cista archive node children"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row builds its trees inside the call, so a failure in one row cannot affect the
        // next.
        EXPECT_EQ(failureOf([&] { write(row.trees()); }), row.message);
    }
}

TEST(ArchiveWriterRefusals, EmptyCompiledHandles) {
    const ArchivedTemplateLimits limits;
    // A default-constructed CompiledTemplate holds no tree and is refused by name.
    EXPECT_EQ(failureOf([&] { quorlane::serializeArchivedTemplate(CompiledTemplate(), Compiled(), limits); }),
              "Empty compiled template");
    // The empty template is reported before any limit is looked at.
    ArchivedTemplateLimits none;
    // A byte limit of zero would refuse any archive, yet the empty-template message still comes
    // first.
    none.maxArchiveBytes = 0;
    EXPECT_EQ(failureOf([&] { quorlane::serializeArchivedTemplate(CompiledTemplate(), Compiled(), none); }),
              "Empty compiled template");

    const CompiledTemplate main = quorlane::compile("x");
    EXPECT_EQ(failureOf([&] {
                  // A template compiled from "" is not an empty handle; only the
                  // default-constructed "b" is refused.
                  quorlane::serializeArchivedTemplate(main, Compiled{{"a", quorlane::compile("")}, {"b", CompiledTemplate()}},
                                                      limits);
              }),
              "Empty compiled partial");

    // A new name is counted first, so a limit that the name breaks is reported instead.
    ArchivedTemplateLimits twoNodes;
    // Main "x" is a root and a Text, 2 nodes. Counting the new name "b" goes past the limit before
    // its empty handle is looked at.
    twoNodes.maxNodes = 2;  // the main tree's two nodes
    EXPECT_EQ(failureOf([&] { quorlane::serializeArchivedTemplate(main, Compiled{{"b", CompiledTemplate()}}, twoNodes); }),
              "Cista archive node count limit exceeded");
    // A name the root already has is not counted again (counting it would break the limit:
    // the root and its own partial use both nodes): the empty handle is reported at once.
    auto state = std::make_shared<CompiledTemplate::State>();
    state->root.type = Node::Type::Root;
    state->root.partials.emplace("b", tr::root());
    const CompiledTemplate withOwn{std::shared_ptr<const CompiledTemplate::State>(state)};
    // "b" is already among the root's partials, so it is not counted again; the empty handle is
    // then the first failure.
    EXPECT_EQ(failureOf([&] { quorlane::serializeArchivedTemplate(withOwn, Compiled{{"b", CompiledTemplate()}}, twoNodes); }),
              "Empty compiled partial");
}

TEST(ArchiveWriterRefusals, TheWriterLeavesItsTreesAsTheyWere) {
    const Trees trees = treesSection();
    write(trees);
    ArchivedTemplateLimits tight;
    // The section example needs 22 pool bytes, so a limit of 1 fails partway through the write.
    tight.maxStringBytes = 1;
    EXPECT_EQ(failureOf([&] { write(trees, tight); }), "Cista archive string byte limit exceeded");
    // After both a successful and a failed write, the trees keep their shape and data, and a later
    // write still gives the reference bytes.
    EXPECT_EQ(trees.root->children.size(), 1u);
    EXPECT_EQ(trees.root->children[0]->children.size(), 2u);
    EXPECT_EQ(*trees.root->children[0]->data, "a");
    EXPECT_EQ(trees.partials.size(), 1u);
    EXPECT_EQ(write(trees), at::encode(at::exampleSection()));
}

}  // namespace
