// The byte layout: archives written from tables load, their figures hold, and the library's
// records, viewed in place, read exactly the fields the tables wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/cista_state.hpp"
#include "archive_internal.hpp"
#include "archive_tables.hpp"
#include "quorlane/archive.hpp"

namespace {

namespace at = archive_tables;
namespace qb = quorlane_benchmark;
using archive_internal::PlacedBytes;

// Only offset and length are compared; the text a slice names is checked through the pool
// separately.
bool sameSlice(const qb::ArchiveSlice& slice, const at::Slice& row) {
    return slice.offset == row.offset && slice.length == row.length;
}

/// Validates `table`'s archive and compares every record, viewed in place through the
/// library's types, with the rows it was written from.
void expectRecordsMatch(const at::Table& table) {
    const at::Bytes bytes = at::encode(table);
    // Validation returns the graph header in place, 40 bytes into the archive and 16 past the
    // 24-byte preamble; every address below is checked against the same base.
    const PlacedBytes placed(bytes);
    const qb::ArchiveGraph* graph =
        qb::validateProtectedArchive(placed.view(), quorlane::ArchivedTemplateLimits());
    const unsigned char* base = placed.base();
    ASSERT_EQ(reinterpret_cast<const unsigned char*>(graph), base + 40);

    EXPECT_EQ(graph->magic, 0x51554F5243495354ull);
    EXPECT_EQ(graph->schemaVersion, 2u);
    EXPECT_EQ(graph->root, table.root);
    // encodedLength counts the payload only, so it is the archive size less the 24-byte preamble.
    EXPECT_EQ(graph->encodedLength, bytes.size() - 24);

    ASSERT_EQ(graph->nodes.size(), table.nodes.size());
    // Node records start at 136 and take 48 bytes each; partial records follow right after the
    // last node.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(graph->nodes.data()), base + 136);
    for (std::uint32_t i = 0; i < table.nodes.size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        const qb::ArchiveNode& node = graph->nodes[i];
        const at::NodeRow& row = table.nodes[i];
        EXPECT_TRUE(sameSlice(node.data, row.data));
        EXPECT_TRUE(sameSlice(node.startSequence, row.start));
        EXPECT_TRUE(sameSlice(node.stopSequence, row.stop));
        EXPECT_TRUE(sameSlice(node.originalSectionText, row.original));
        EXPECT_EQ(node.firstChild, row.firstChild);
        EXPECT_EQ(node.nextSibling, row.nextSibling);
        EXPECT_EQ(node.type, row.type);
        EXPECT_EQ(node.flags, row.flags);
        EXPECT_EQ(node.presence, row.presence);
        // The reserved fields must read zero in every record.
        EXPECT_EQ(node.reserved0, 0);
        EXPECT_EQ(node.reserved1, 0);
        EXPECT_EQ(node.reserved2, 0);
    }

    ASSERT_EQ(graph->partials.size(), table.partials.size());
    if (table.partials.empty()) {
        // An empty array stores nullOffset instead of an address, and data() turns that into
        // nullptr.
        EXPECT_EQ(graph->partials.data_, qb::nullOffset);
        EXPECT_EQ(graph->partials.data(), nullptr);
    } else {
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(graph->partials.data()),
                  base + 136 + 48 * table.nodes.size());
    }
    for (std::uint32_t i = 0; i < table.partials.size(); ++i) {
        EXPECT_TRUE(sameSlice(graph->partials[i].name, table.partials[i].name));
        EXPECT_EQ(graph->partials[i].root, table.partials[i].root);
    }

    ASSERT_EQ(graph->bytes.size(), table.pool.size());
    if (table.pool.empty()) {
        EXPECT_EQ(graph->bytes.data_, qb::nullOffset);
    } else {
        // The pool occupies the final bytes of the archive, so it ends where the bytes end.
        EXPECT_EQ(graph->bytes.data(), base + bytes.size() - table.pool.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(graph->bytes.data()),
                              graph->bytes.size()),
                  table.pool);
    }
}

TEST(ArchiveFormat, RecordsViewedInPlaceReadTheWrittenFields) {
    // Covers text only, a section, indentation, an empty root, two partials, a chain and names.
    const std::vector<std::pair<const char*, at::Table>> tables = {
        {"hi", at::exampleHi()},          {"section", at::exampleSection()},
        {"indented", at::exampleIndented()}, {"empty root", at::exampleEmptyRoot()},
        {"two partials", at::exampleTwoPartials()}, {"chain", at::exampleChain(5)},
        {"names", at::exampleNames()},
    };
    for (const auto& [name, table] : tables) {
        SCOPED_TRACE(name);
        expectRecordsMatch(table);
    }
}

/// The figures of one archive, read from its bytes.
struct Figures {
    std::size_t archiveSize;
    std::uint64_t encodedLength;
    // Stored offsets of the three arrays, each relative to its own header; nullOffset marks an
    // empty array.
    std::int64_t nodesData, partialsData, bytesData;
    std::uint64_t nodes, partials, poolSize;
};

// Reads each array header's 8-byte data field as a signed offset and its 4-byte size field.
Figures figuresOf(const at::Bytes& bytes) {
    auto data = [&](std::size_t header) {
        return static_cast<std::int64_t>(at::get(bytes, header + at::vecData, 8));
    };
    auto size = [&](std::size_t header) { return at::get(bytes, header + at::vecSize, 4); };
    return Figures{bytes.size(),         at::get(bytes, at::encodedLengthAt, 8),
                   data(at::nodesHeaderAt), data(at::partialsHeaderAt),
                   data(at::bytesHeaderAt), size(at::nodesHeaderAt),
                   size(at::partialsHeaderAt), size(at::bytesHeaderAt)};
}

// The pool runs from its start to the end of the archive.
std::string poolOf(const at::Bytes& bytes) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at::poolAt(bytes)),
                       bytes.end());
}

TEST(ArchiveFormat, TextOnlyArchiveHasItsLayoutFigures) {
    const at::Bytes bytes = at::encode(at::exampleHi());
    const Figures f = figuresOf(bytes);
    // Two nodes fill 136..232 and the two-byte pool ends at 234; offsets are relative to their
    // headers, so nodes give 136 - 64 = 72 and the pool 232 - 112 = 120.
    EXPECT_EQ(f.archiveSize, 234u);
    EXPECT_EQ(f.encodedLength, 210u);
    EXPECT_EQ(f.nodesData, 72);
    EXPECT_EQ(f.partialsData, qb::nullOffset);
    EXPECT_EQ(f.partials, 0u);
    EXPECT_EQ(at::get(bytes, at::partialsHeaderAt + at::vecCapacity, 4), 0u);
    EXPECT_EQ(f.bytesData, 120);
    EXPECT_EQ(f.poolSize, 2u);
    EXPECT_EQ(poolOf(bytes), "Hi");

    const quorlane::ArchivedTemplate loaded =
        quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits());
    ASSERT_TRUE(loaded);
    const auto state = quorlane::detail::archivedTemplateBytes(loaded);
    ASSERT_EQ(state.size, bytes.size());
    EXPECT_EQ(at::Bytes(state.data, state.data + state.size), bytes);
    // The loaded state holds a copy of the bytes rather than the caller's buffer, with the graph
    // 40 bytes in.
    EXPECT_NE(state.data, bytes.data());  // the loader keeps its own copy
    EXPECT_EQ(state.graph, state.data + 40);
    // The payload start, 24 bytes in, sits on an 8-byte boundary in the copy.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(state.data + 24) % 8, 0u);
}

TEST(ArchiveFormat, SectionAndPartialArchiveHasItsLayoutFigures) {
    const at::Bytes bytes = at::encode(at::exampleSection());
    const Figures f = figuresOf(bytes);
    // Six nodes run 136..424, the one 12-byte partial record 424..436 and the 22-byte pool
    // 436..458; relative to headers at 64, 88 and 112 that gives 72, 336 and 324.
    EXPECT_EQ(f.encodedLength, 434u);
    EXPECT_EQ(f.archiveSize, 458u);
    EXPECT_EQ(f.nodes, 6u);
    EXPECT_EQ(f.partials, 1u);
    EXPECT_EQ(f.poolSize, 22u);
    EXPECT_EQ(f.nodesData, 72);
    EXPECT_EQ(f.partialsData, 336);
    EXPECT_EQ(f.bytesData, 324);
    const std::string pool = poolOf(bytes);
    EXPECT_EQ(pool, "a{{}}{{#a}}x{{/a}}xapy");
    EXPECT_EQ(pool.substr(5, 13), "{{#a}}x{{/a}}");  // the source, stored once
    EXPECT_EQ(pool.substr(11, 1), "x");              // the section's original text
    EXPECT_EQ(pool.substr(20, 1), "p");              // the partial's name

    const quorlane::ArchivedTemplate loaded =
        quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits());
    EXPECT_TRUE(loaded);
}

TEST(ArchiveFormat, SmallestArchiveIsARootAlone) {
    const at::Bytes bytes = at::encode(at::exampleEmptyRoot());
    const Figures f = figuresOf(bytes);
    // A root node alone: 136 + 48 = 184, with both the partial and pool arrays empty and marked by
    // nullOffset.
    EXPECT_EQ(f.archiveSize, 184u);
    EXPECT_EQ(f.partialsData, qb::nullOffset);
    EXPECT_EQ(f.bytesData, qb::nullOffset);
    EXPECT_EQ(f.partials, 0u);
    EXPECT_EQ(f.poolSize, 0u);
    EXPECT_TRUE(quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits()));
}

TEST(ArchiveFormat, PartialThatIsALoneRootAddsOneNodeOneRecordAndItsName) {
    at::Table table = at::exampleHi();
    const std::size_t before = at::encode(table).size();
    // Adds a partial named q rooted at node 2, which the next line appends.
    table.partials.push_back(at::PartialRow{table.add("q"), 2});
    table.nodes.push_back(at::NodeRow{});  // a Root without children
    const at::Bytes bytes = at::encode(table);
    // Growth is one 48-byte node, one 12-byte partial record and the one-byte name, with no
    // padding between them.
    EXPECT_EQ(bytes.size(), before + 48 + 12 + 1);
    EXPECT_TRUE(quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits()));
}

TEST(ArchiveFormat, PresentEmptyStringsDifferFromAbsentOnesByTheirBit) {
    at::Table table;
    const at::Slice name = table.add("s");
    // A zero-length slice at the pool's current end, used wherever an empty but present string is
    // needed.
    const at::Slice empty{static_cast<std::uint32_t>(table.pool.size()), 0};
    // Node 1's child is its SectionEnd at 2 and its sibling the empty Text at 3; only the Has bits
    // mark these empty slices as present.
    table.nodes = {
        at::NodeRow{at::Root, {}, {}, {}, {}, 1, at::noIndex, 0, 0, {}},
        // A Section with present but empty delimiters, then an empty Text.
        at::NodeRow{at::Section, name, empty, empty, {}, 2, 3, 0,
                    at::HasData | at::HasStart | at::HasStop, {}},
        at::NodeRow{at::SectionEnd, name, {}, {}, {}, at::noIndex, at::noIndex, 0, at::HasData, {}},
        at::NodeRow{at::Text, empty, {}, {}, {}, at::noIndex, at::noIndex, 0, at::HasData, {}},
    };
    EXPECT_TRUE(quorlane::loadArchivedTemplate(at::encode(table), quorlane::ArchivedTemplateLimits()));
}

TEST(ArchiveFormat, SectionsOfOneTemplateShareOnePooledSource) {
    // {{#a}}x{{/a}}{{#b}}y{{/b}}: both sections point into one copy of the source; the
    // partial's section points into the partial's own copy.
    at::Table t;
    const at::Slice a = t.add("a");
    const at::Slice open = t.add("{{");
    const at::Slice close = t.add("}}");
    // Records where the main template's source begins in the pool, so slices can point into it.
    const std::uint32_t source = static_cast<std::uint32_t>(t.pool.size());
    t.add("{{#a}}x{{/a}}{{#b}}y{{/b}}");
    const at::Slice x = t.add("x");
    const at::Slice aEnd = t.add("a");
    const at::Slice b = t.add("b");
    const at::Slice open2 = t.add("{{");
    const at::Slice close2 = t.add("}}");
    const at::Slice y = t.add("y");
    const at::Slice bEnd = t.add("b");
    const at::Slice pName = t.add("p");
    const at::Slice c = t.add("c");
    const at::Slice open3 = t.add("{{");
    const at::Slice close3 = t.add("}}");
    const std::uint32_t partialSource = static_cast<std::uint32_t>(t.pool.size());
    t.add("{{#c}}z{{/c}}");
    const at::Slice z = t.add("z");
    const at::Slice cEnd = t.add("c");
    const std::uint8_t all = at::HasData | at::HasStart | at::HasStop | at::HasOriginal;
    // Both sections' original-text slices point into the one pooled source: offset 6 is the x
    // after {{#a}}, offset 19 the y after {{#b}}; node 7 is the partial's own root, and its
    // section points 6 bytes into the partial's source.
    t.nodes = {
        at::NodeRow{at::Root, {}, {}, {}, {}, 1, at::noIndex, 0, 0, {}},
        at::NodeRow{at::Section, a, open, close, {source + 6, 1}, 2, 4, 0, all, {}},
        at::NodeRow{at::Text, x, {}, {}, {}, at::noIndex, 3, 0, at::HasData, {}},
        at::NodeRow{at::SectionEnd, aEnd, {}, {}, {}, at::noIndex, at::noIndex, 0, at::HasData, {}},
        at::NodeRow{at::Section, b, open2, close2, {source + 19, 1}, 5, at::noIndex, 0, all, {}},
        at::NodeRow{at::Text, y, {}, {}, {}, at::noIndex, 6, 0, at::HasData, {}},
        at::NodeRow{at::SectionEnd, bEnd, {}, {}, {}, at::noIndex, at::noIndex, 0, at::HasData, {}},
        at::NodeRow{at::Root, {}, {}, {}, {}, 8, at::noIndex, 0, 0, {}},
        at::NodeRow{at::Section, c, open3, close3, {partialSource + 6, 1}, 9, at::noIndex, 0, all, {}},
        at::NodeRow{at::Text, z, {}, {}, {}, at::noIndex, 10, 0, at::HasData, {}},
        at::NodeRow{at::SectionEnd, cEnd, {}, {}, {}, at::noIndex, at::noIndex, 0, at::HasData, {}},
    };
    // Partial p is rooted at node 7.
    t.partials = {at::PartialRow{pName, 7}};
    EXPECT_EQ(t.pool.substr(source + 6, 1), "x");
    EXPECT_EQ(t.pool.substr(source + 19, 1), "y");
    EXPECT_EQ(t.pool.substr(partialSource + 6, 1), "z");
    expectRecordsMatch(t);
}

TEST(ArchiveFormat, CanonicalNameOrderIsBytewiseWithPrefixesFirst) {
    struct Case {
        std::string left, right;
        int expected;
    };
    // Bytewise and unsigned: "B" (0x42) sorts before "a" (0x61), "\x80" after "a", and a string
    // sorts before any longer string it prefixes, so "a" precedes "a.b" and "" precedes "a".
    const std::vector<Case> cases = {
        {"a", "a.b", -1}, {"a.b", "b", -1}, {"a", "ab", -1},  {"B", "a", -1},
        {"a", "a", 0},    {"b", "a", 1},    {"ab", "a", 1},   {"\x80", "a", 1},  // unsigned
        {"", "a", -1},    {"a", "a\x7f", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left + " vs " + c.right);
        const int result = qb::compareArchiveNames(c.left, c.right);
        // Only the sign of the result is compared, not its magnitude.
        EXPECT_EQ((result > 0) - (result < 0), c.expected);
    }
}

TEST(ArchiveFormat, SliceBoundsAreCheckedWithoutOverflow) {
    struct Case {
        std::uint32_t offset, length;
        std::uint64_t pool;
        bool inside;
    };
    // Inside means offset + length is at most the pool size, computed without 32-bit wraparound:
    // 0xFFFFFFFF + 1 would wrap to 0 and look inside a pool of 5, while the largest offset plus
    // the largest length, 0x1FFFFFFFE, fits a pool of exactly that size; an empty slice may sit at
    // the pool's end but not past it.
    const std::vector<Case> cases = {
        {0, 0, 0, true},          {1, 0, 0, false},          {5, 0, 5, true},
        {3, 2, 5, true},          {3, 3, 5, false},          {6, 0, 5, false},
        {0xFFFFFFFFu, 1, 5, false}, {1, 0xFFFFFFFFu, 5, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0x1FFFFFFFEull, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        EXPECT_EQ(qb::archiveSliceInPool(qb::ArchiveSlice{c.offset, c.length}, c.pool), c.inside);
    }
}

TEST(ArchiveFormat, PayloadSizeFollowsTheCounts) {
    // The figures match 112 + 48 per node + 12 per partial record + pool bytes: 112 + 48 = 160, or
    // 184 with the preamble; 112 + 96 + 2 = 210; 112 + 288 + 12 + 22 = 434.
    EXPECT_EQ(qb::archivePayloadSize(1, 0, 0) + qb::archivePreambleSize, 184u);
    EXPECT_EQ(qb::archivePayloadSize(2, 0, 2), 210u);
    EXPECT_EQ(qb::archivePayloadSize(6, 1, 22), 434u);
    // For these tables, too, the payload size plus the 24-byte preamble must equal the encoded
    // size exactly.
    for (const at::Table& table : {at::exampleIndented(), at::exampleTwoPartials()}) {
        EXPECT_EQ(qb::archivePayloadSize(table.nodes.size(), table.partials.size(),
                                         table.pool.size()) +
                      24,
                  at::encode(table).size());
    }
}

TEST(ArchiveFormat, OnlySomeNodeTypesOwnChildrenOrSplitNames) {
    struct Case {
        std::uint16_t type;
        bool archivable, children, parts;
    };
    // The children and dotted-name answers are checked only for archivable kinds; 0x000, 0x003,
    // 0x8000 and Container are refused, while the bare values 0x800 to 0x4000 are accepted with
    // their own answers.
    const std::vector<Case> cases = {
        {0x000, false, false, false},          {at::Root, true, true, false},
        {at::Text, true, false, false},        {at::NamedMarker, true, false, true},
        {at::Container, false, false, false},  {at::Variable, true, false, true},
        {at::InvertedSection, true, true, true}, {at::Section, true, true, true},
        {at::SectionEnd, true, false, true},   {at::Comment, true, false, false},
        {at::Partial, true, false, false},     {at::OpaqueGroup, true, true, false},
        {0x800, true, true, false},            {0x1000, true, true, false},
        {0x2000, true, false, true},           {0x4000, true, true, true},
        {0x8000, false, false, false},         {0x003, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(quorlane::detail::kindIsArchivable(c.type), c.archivable);
        if (c.archivable) {
            EXPECT_EQ(quorlane::detail::kindMayOwnChildren(c.type), c.children);
            EXPECT_EQ(quorlane::detail::kindHasDottedName(c.type), c.parts);
        }
    }
}

TEST(ArchiveFormat, GraphBuiltInMemoryPointsAtItsOwnArrays) {
    // The writer's graph lives in memory with its arrays elsewhere: a header designates
    // them relative to its own address.
    std::vector<qb::ArchiveNode> nodes(2);
    std::vector<std::uint8_t> pool = {'H', 'i'};
    qb::ArchiveGraph graph{};
    // point() stores each address relative to the header field, so data() gives the same address
    // back; capacity is set to the size.
    graph.nodes.point(nodes.data(), 2);
    // A null array is stored as nullOffset, the same marker an empty array has in an archive.
    graph.partials.point(nullptr, 0);
    graph.bytes.point(pool.data(), 2);
    EXPECT_EQ(graph.nodes.data(), nodes.data());
    EXPECT_EQ(graph.nodes.size(), 2u);
    EXPECT_EQ(graph.nodes.capacity_, 2u);
    EXPECT_EQ(&graph.nodes[1], &nodes[1]);
    EXPECT_EQ(graph.partials.data_, qb::nullOffset);
    EXPECT_EQ(graph.partials.data(), nullptr);
    EXPECT_EQ(graph.bytes.data(), pool.data());
    // archiveSliceText reads a slice of the pool through the header, here both bytes of "Hi".
    EXPECT_EQ(qb::archiveSliceText(graph, qb::ArchiveSlice{0, 2}), "Hi");
}

}  // namespace
