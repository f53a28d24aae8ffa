// The graph validator on its own: the depth bound holds whatever the limits and the bytes
// say, the node check refuses indices it was not meant to get, the writer's context gets
// plain exceptions, and random edits of good archives never get past it unchecked.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive_internal.hpp"
#include "archive_load/archive_load_harness.hpp"
#include "archive_messages.hpp"
#include "archive_tables.hpp"
#include "quorlane/archive.hpp"

namespace {

namespace at = archive_tables;
namespace qb = quorlane_benchmark;
using archive_internal::PlacedBytes;
using quorlane::ArchivedTemplateException;
using quorlane::ArchivedTemplateLimits;

// Folds both outcomes into one string, empty when the load succeeds and the exception's message
// when it is refused, so table rows can state either; any other exception type escapes and fails
// the test.
std::string loadMessage(const at::Bytes& bytes, const ArchivedTemplateLimits& limits) {
    try {
        quorlane::loadArchivedTemplate(bytes, limits);
        return "";
    } catch (const ArchivedTemplateException& failure) {
        return failure.what();
    }
}

// The rows show the rule: a chain is accepted only while its depth stays below both maxDepth and a
// fixed ceiling of 256. So 63 passes under 64 but 64 does not, 255 passes under 256 or UINT64_MAX,
// and 256 is refused even with UINT64_MAX or 1000. A bare root (depth 0) passes under a limit of
// 1.
TEST(ArchiveValidator, DepthIsBoundedByTheLimitAndByTheCeiling) {
    struct Row {
        std::uint32_t depth;  // levels below the root
        std::uint64_t maxDepth;
        const char* message;
    };
    const std::vector<Row> rows = {
        {63, 64, ""},
        {64, 64, "Cista archive nesting limit exceeded"},
        {255, 256, ""},
        {255, 255, "Cista archive nesting limit exceeded"},
        {255, UINT64_MAX, ""},
        {256, UINT64_MAX, "Cista archive nesting limit exceeded"},
        {256, 1000, "Cista archive nesting limit exceeded"},
        {1, 1, "Cista archive nesting limit exceeded"},
        {0, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.depth) + " / " + std::to_string(row.maxDepth));
        ArchivedTemplateLimits limits;
        limits.maxDepth = row.maxDepth;
        EXPECT_EQ(loadMessage(at::encode(at::exampleChain(row.depth)), limits), row.message);
    }
}

TEST(ArchiveValidator, DeepChainsFailAtTheBoundNotOnTheStack) {
    // Two hundred thousand levels: following them one frame per level would exhaust the
    // stack; the bound stops the descent at 256 levels.
    ArchivedTemplateLimits limits;
    // Node count and size limits are lifted too, so the only refusal possible is the nesting
    // check.
    limits.maxDepth = UINT64_MAX;
    limits.maxNodes = UINT64_MAX;
    limits.maxArchiveBytes = UINT64_MAX;
    EXPECT_EQ(loadMessage(at::encode(at::exampleChain(200000)), limits),
              "Cista archive nesting limit exceeded");
}

TEST(ArchiveValidator, LongSiblingChainsAreWalkedWithoutRecursion) {
    // Node 0 is the Root with firstChild 1; nodes 1 to 200000 are Text siblings, each linking to
    // the next and the last ending the chain with noIndex, giving 200001 nodes in all.
    at::Table table;
    const std::uint32_t children = 200000;
    table.nodes.push_back(at::NodeRow{at::Root, {}, {}, {}, {}, 1, at::noIndex, 0, 0, {}});
    // Every Text shares this one slice, so the byte pool stays at one byte however many siblings
    // there are.
    const at::Slice text = table.add("t");
    for (std::uint32_t i = 1; i <= children; ++i) {
        table.nodes.push_back(at::NodeRow{at::Text, text, {}, {}, {}, at::noIndex,
                                          i < children ? i + 1 : at::noIndex, 0, at::HasData, {}});
    }
    ArchivedTemplateLimits limits;
    // The count includes the root and may equal the limit: 200001 passes, while a limit of 200000
    // is one short and refuses.
    limits.maxNodes = children + 1;
    EXPECT_EQ(loadMessage(at::encode(table), limits), "");
    limits.maxNodes = children;
    EXPECT_EQ(loadMessage(at::encode(table), limits), "Cista archive node count limit exceeded");
}

TEST(ArchiveValidator, NodeIndexIsChecked) {
    // Every caller checks an index before handing it over; the node check refuses one
    // anyway rather than read past the node records.
    const PlacedBytes placed(at::encode(at::exampleSection()));
    // The graph record is read in place at byte 40 of the placed archive, as the next test does as
    // well.
    const auto* graph = reinterpret_cast<const qb::ArchiveGraph*>(placed.base() + 40);
    const ArchivedTemplateLimits limits;
    // Indices 6 and 7 lie past this example's node records, 0xFFFFFFFE sits just below noIndex,
    // and noIndex itself is refused as well.
    for (const std::uint32_t index : {6u, 7u, 0xFFFFFFFEu, qb::noIndex}) {
        SCOPED_TRACE(index);
        qb::ArchiveValidator validator(graph, &limits, 0, qb::ArchiveFailureContext::Load);
        // validateNode is called directly here, without validate(), so the visited marks are sized
        // to the node count by hand.
        validator.visited.assign(graph->nodes.size(), 0);
        try {
            validator.validateNode(index, 0, false);
            ADD_FAILURE() << "accepted";
        } catch (const qb::ArchiveReadException& failure) {
            EXPECT_STREQ(failure.what(), "Invalid Cista archive node index");
            EXPECT_EQ(failure.reason(), qb::ArchiveFailureReason::Invalid);
        }
        // A zero count shows the index is refused before the node is counted.
        EXPECT_EQ(validator.visitedCount, 0u);
    }
}

TEST(ArchiveValidator, ValidatorCountsWhatItVisits) {
    // Validates a whole graph and then checks the counters the walk keeps for the limits.
    const PlacedBytes placed(at::encode(at::exampleIndented()));
    const auto* graph = reinterpret_cast<const qb::ArchiveGraph*>(placed.base() + 40);
    const ArchivedTemplateLimits limits;
    qb::ArchiveValidator validator(graph, &limits, graph->encodedLength,
                                   qb::ArchiveFailureContext::Load);
    validator.validate();
    EXPECT_EQ(validator.visitedCount, 7u);
    EXPECT_EQ(validator.dataPartCount, 3u);  // a.b.c; the Partial's name is not split
    // Every one of the seven nodes ends with the mark 2, none skipped and none left at an earlier
    // mark.
    EXPECT_EQ(validator.visited, std::vector<unsigned char>(7, 2));
}

/// A graph held in memory, as the writer builds one: arrays of its own, headers pointing at
/// them.
struct MemoryGraph {
    std::vector<qb::ArchiveNode> nodes;
    std::vector<qb::ArchivePartial> partials;
    std::vector<std::uint8_t> pool;
    qb::ArchiveGraph graph{};

    // The headers point into the vectors' storage, so this must be called again after any edit
    // that can reallocate them, which is why the loop below calls it after each edit.
    void point() {
        graph.magic = qb::archiveGraphMagic;
        graph.schemaVersion = qb::archiveSchemaVersion;
        graph.nodes.point(nodes.data(), static_cast<std::uint32_t>(nodes.size()));
        graph.partials.point(partials.data(), static_cast<std::uint32_t>(partials.size()));
        graph.bytes.point(pool.data(), static_cast<std::uint32_t>(pool.size()));
    }
};

// A root whose first child is node 1, and a Text node whose data slice covers the two pool bytes
// "Hi"; each row below breaks exactly one rule of this good graph.
MemoryGraph memoryHi() {
    MemoryGraph m;
    m.pool = {'H', 'i'};
    qb::ArchiveNode root{};
    root.type = 0x001;
    root.firstChild = 1;
    root.nextSibling = qb::noIndex;
    qb::ArchiveNode text{};
    text.type = 0x002;
    text.data = qb::ArchiveSlice{0, 2};
    text.presence = qb::ArchivePresence::HasData;
    text.firstChild = qb::noIndex;
    text.nextSibling = qb::noIndex;
    m.nodes = {root, text};
    m.point();
    return m;
}

TEST(ArchiveValidator, WritingContextGetsPlainExceptionsWithTheSameMessages) {
    const ArchivedTemplateLimits limits;
    {
        MemoryGraph good = memoryHi();
        qb::ArchiveValidator validator(&good.graph, &limits, 0, qb::ArchiveFailureContext::Write);
        EXPECT_NO_THROW(validator.validate());  // no encoded length to compare yet
    }
    struct Row {
        const char* what;
        void (*edit)(MemoryGraph&);
        const char* message;
    };
    const std::vector<Row> rows = {
        {"root not a Root", [](MemoryGraph& m) { m.nodes[0].type = 0x400; },
         "Invalid Cista archive root"},
        {"Text flags 6 last", [](MemoryGraph& m) { m.nodes[1].flags = 6; },
         "Invalid Cista archive partial indentation metadata"},
        {"flags 2 on the root", [](MemoryGraph& m) { m.nodes[0].flags = 2; },
         "Invalid Cista archive node flags"},
        {"one delimiter", [](MemoryGraph& m) { m.nodes[1].presence |= 0x02; },
         "Invalid Cista archive section delimiters"},
        {"empty partial name",
         [](MemoryGraph& m) {
             // Appends a childless copy of the root and one partial entry whose name slice has
             // length 0, so the empty name is the only fault.
             m.nodes.push_back(m.nodes[0]);
             m.nodes.back().firstChild = qb::noIndex;
             m.partials = {qb::ArchivePartial{qb::ArchiveSlice{2, 0}, 2}};
         },
         "Invalid empty Cista archive partial name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryGraph m = memoryHi();
        row.edit(m);
        m.point();
        qb::ArchiveValidator validator(&m.graph, &limits, 0, qb::ArchiveFailureContext::Write);
        // The loader's exception is caught before quorlane::Exception, so a read exception is
        // reported as a failure rather than being accepted as the plain one.
        try {
            validator.validate();
            ADD_FAILURE() << "accepted";
        } catch (const qb::ArchiveReadException&) {
            ADD_FAILURE() << "the loader's exception while writing";
        } catch (const quorlane::Exception& failure) {
            EXPECT_STREQ(failure.what(), row.message);
        }
    }
}

TEST(ArchiveValidator, RandomEditsOfGoodArchivesAreAcceptedSoundlyOrRefusedWithAKnownMessage) {
    // Edits land anywhere from the graph record on and the checksum is made right again, so
    // every edit reaches the structural checks; accepted results are walked again
    // independently. Deterministic: a fixed seed.
    std::mt19937 random(20240611);
    const std::vector<at::Table> tables = {at::exampleHi(), at::exampleSection(),
                                           at::exampleIndented(), at::exampleTwoPartials(),
                                           at::exampleChain(6), at::exampleNames()};
    const auto& messages = archive_messages::loadMessages();
    int accepted = 0;
    int refused = 0;
    for (const at::Table& table : tables) {
        const at::Bytes good = at::encode(table);
        for (int round = 0; round < 4000; ++round) {
            at::Bytes bytes = good;
            // One to three byte edits for each round.
            const int edits = 1 + static_cast<int>(random() % 3);
            for (int e = 0; e < edits; ++e) {
                // Offsets are drawn from at::graphAt up to the end, so the bytes before the graph
                // record are never edited.
                const std::size_t at =
                    at::graphAt + random() % (bytes.size() - at::graphAt);
                // Small values, all-ones and single bits are where the checks change.
                switch (random() % 4) {
                case 0: bytes[at] = static_cast<unsigned char>(random() % 8); break;
                case 1: bytes[at] = 0xFF; break;
                case 2: bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;
                default: bytes[at] = static_cast<unsigned char>(random()); break;
                }
            }
            // Recomputing the checksum keeps the checksum check from refusing the edit first, so
            // it reaches the structural checks.
            at::fixChecksum(bytes);
            // Each edited archive is loaded twice, once under the default limits and once under
            // the fuzz harness's tight limits.
            for (const ArchivedTemplateLimits& limits :
                 {ArchivedTemplateLimits(), archive_fuzz::tightLimits()}) {
                try {
                    const quorlane::ArchivedTemplate loaded =
                        quorlane::loadArchivedTemplate(bytes, limits);
                    ++accepted;
                    // An accepted archive is walked again by the harness under the same limits,
                    // and an empty string means that walk found nothing wrong.
                    EXPECT_EQ(archive_fuzz::checkAcceptedArchive(
                                  quorlane::detail::archivedTemplateBytes(loaded), limits),
                              "");
                } catch (const ArchivedTemplateException& failure) {
                    ++refused;
                    // A refusal must carry one of the known load messages, and its reason must be
                    // the one recorded for that message.
                    const auto known = messages.find(failure.what());
                    ASSERT_NE(known, messages.end()) << failure.what();
                    EXPECT_EQ(known->second, failure.reason()) << failure.what();
                }
            }
        }
    }
    // Both outcomes occur, so the walk above checked accepted archives.
    EXPECT_GT(accepted, 0);
    // Both counters must be positive, otherwise the loop would have tested only one path.
    EXPECT_GT(refused, 0);
}

}  // namespace
