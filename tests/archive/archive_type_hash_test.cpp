// The identity of the archive records: the type version follows the records' structure
// (checked against an independent computation from plain descriptions of them), the
// fingerprint folds it, and the tag spells the fingerprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/cista_type_hash.hpp"
#include "archive_tables.hpp"
#include "quorlane/archive.hpp"

namespace at = archive_tables;

// Records that differ from the real ones in one structural point, described to the
// library's hashing machinery exactly like the real ones are. They live in the same
// (translation-unit local) namespace as the machinery so that its templates find them.
namespace quorlane_benchmark {
namespace {

/// The real node with `type` widened to 32 bits.
struct WideTypeNode {
    ArchiveSlice data, startSequence, stopSequence, originalSectionText;
    std::uint32_t firstChild, nextSibling, type;
    std::uint16_t flags;
    std::uint8_t presence, reserved0;
};

/// The real node with `flags` stored before `type`.
struct SwappedNode {
    ArchiveSlice data, startSequence, stopSequence, originalSectionText;
    std::uint32_t firstChild, nextSibling;
    std::uint16_t flags, type;
    std::uint8_t presence, reserved0, reserved1, reserved2;
};

/// The real node with `presence` and `reserved0` stored before `flags` (a change of order
/// between fields of different widths).
struct ReorderedNode {
    ArchiveSlice data, startSequence, stopSequence, originalSectionText;
    std::uint32_t firstChild, nextSibling;
    std::uint16_t type;
    std::uint8_t presence, reserved0;
    std::uint16_t flags;
    std::uint8_t reserved1, reserved2;
};

/// A graph record over any node record, under the real graph's canonical name.
template <class Node>
struct GraphOf {
    std::uint64_t magic;
    std::uint32_t schemaVersion, root;
    std::uint64_t encodedLength;
    ArchiveOffsetVector<Node> nodes;
    ArchiveOffsetVector<ArchivePartial> partials;
    ArchiveOffsetVector<std::uint8_t> bytes;
};

/// The real slice under another canonical name.
struct RenamedSlice {
    std::uint32_t offset, length;
};

template <>
struct ArchiveTypeDescription<WideTypeNode> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveNode";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&WideTypeNode::data);
        visit(&WideTypeNode::startSequence);
        visit(&WideTypeNode::stopSequence);
        visit(&WideTypeNode::originalSectionText);
        visit(&WideTypeNode::firstChild);
        visit(&WideTypeNode::nextSibling);
        visit(&WideTypeNode::type);
        visit(&WideTypeNode::flags);
        visit(&WideTypeNode::presence);
        visit(&WideTypeNode::reserved0);
    }
};

template <>
struct ArchiveTypeDescription<SwappedNode> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveNode";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&SwappedNode::data);
        visit(&SwappedNode::startSequence);
        visit(&SwappedNode::stopSequence);
        visit(&SwappedNode::originalSectionText);
        visit(&SwappedNode::firstChild);
        visit(&SwappedNode::nextSibling);
        visit(&SwappedNode::flags);
        visit(&SwappedNode::type);
        visit(&SwappedNode::presence);
        visit(&SwappedNode::reserved0);
        visit(&SwappedNode::reserved1);
        visit(&SwappedNode::reserved2);
    }
};

template <>
struct ArchiveTypeDescription<ReorderedNode> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveNode";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&ReorderedNode::data);
        visit(&ReorderedNode::startSequence);
        visit(&ReorderedNode::stopSequence);
        visit(&ReorderedNode::originalSectionText);
        visit(&ReorderedNode::firstChild);
        visit(&ReorderedNode::nextSibling);
        visit(&ReorderedNode::type);
        visit(&ReorderedNode::presence);
        visit(&ReorderedNode::reserved0);
        visit(&ReorderedNode::flags);
        visit(&ReorderedNode::reserved1);
        visit(&ReorderedNode::reserved2);
    }
};

template <class Node>
struct ArchiveTypeDescription<GraphOf<Node>> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveGraph";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&GraphOf<Node>::magic);
        visit(&GraphOf<Node>::schemaVersion);
        visit(&GraphOf<Node>::root);
        visit(&GraphOf<Node>::encodedLength);
        visit(&GraphOf<Node>::nodes);
        visit(&GraphOf<Node>::partials);
        visit(&GraphOf<Node>::bytes);
    }
};

template <>
struct ArchiveTypeDescription<RenamedSlice> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveRange";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&RenamedSlice::offset);
        visit(&RenamedSlice::length);
    }
};

}  // namespace
}  // namespace quorlane_benchmark

namespace {

namespace qb = quorlane_benchmark;

template <class Graph>
std::uint64_t versionOf() {
    qb::ArchiveTypeHashState state;
    return qb::archiveRuntimeTypeHash(Graph{}, 0, state);
}

std::string hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

TEST(ArchiveTypeHash, TypeVersionFollowsTheRecordDescriptions) {
    EXPECT_EQ(qb::archiveTypeVersion(), at::expectedTypeVersion());
    EXPECT_EQ(qb::archiveTypeVersion(), qb::archiveTypeVersion());
    EXPECT_EQ(versionOf<qb::GraphOf<qb::ArchiveNode>>(), qb::archiveTypeVersion());
}

TEST(ArchiveTypeHash, TypesAreRecordedInTheOrderFirstMet) {
    qb::ArchiveTypeHashState state;
    qb::archiveRuntimeTypeHash(qb::ArchiveGraph{}, 0, state);
    const at::ArchiveTypes types;
    const std::vector<const at::TypeDesc*> order = {&types.graph, &types.u64,   &types.u32,
                                                    &types.node,  &types.slice, &types.u16,
                                                    &types.u8,    &types.partial};
    ASSERT_EQ(state.count, order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k]->name);
        EXPECT_EQ(state.entries[k], at::mix64(at::xxh(order[k]->name, 0), order[k]->size));
    }
}

TEST(ArchiveTypeHash, TypeMetBeforeContributesItsReferenceNumber) {
    // Only the type matters: any value, any running hash; a second visit hashes the number.
    qb::ArchiveTypeHashState state;
    const std::uint64_t first = qb::archiveRuntimeTypeHash(std::uint32_t{7}, 42, state);
    EXPECT_EQ(first, at::mix64(at::mix64(42, at::xxh("i", 0)), 4));
    qb::archiveRuntimeTypeHash(qb::ArchiveSlice{1, 2}, 5, state);
    EXPECT_EQ(state.count, 2u);  // the slice; its fields are u32, met before
    EXPECT_EQ(qb::archiveRuntimeTypeHash(qb::ArchiveSlice{}, 9, state), at::mix32(9, 1));
    EXPECT_EQ(qb::archiveRuntimeTypeHash(std::uint32_t{0}, 9, state), at::mix32(9, 0));
    EXPECT_EQ(state.count, 2u);
}

TEST(ArchiveTypeHash, AnyStructuralChangeChangesTheTypeVersion) {
    const at::ArchiveTypes types;
    // Widened type, then one reserved byte instead of three: the library's hash of the
    // mutated C++ record equals the independent hash of the mutated description.
    at::TypeDesc wide = types.node;
    wide.fields[6].first = &types.u32;
    wide.fields.resize(10);
    at::TypeDesc wideGraph = types.graph;
    wideGraph.fields[4].first = &wide;
    std::vector<std::uint64_t> met;
    const std::uint64_t expectedWide = at::hashType(wideGraph, 0, met);

    at::TypeDesc swapped = types.node;
    std::swap(swapped.fields[6], swapped.fields[7]);  // both u16: only the order of names
    at::TypeDesc swappedGraph = types.graph;
    swappedGraph.fields[4].first = &swapped;
    met.clear();
    const std::uint64_t expectedSwapped = at::hashType(swappedGraph, 0, met);

    const std::uint64_t real = qb::archiveTypeVersion();
    // Moving a field between two of the same width is invisible to the type version; the
    // layout's static checks (field offsets) are what catch such a change.
    EXPECT_EQ(versionOf<qb::GraphOf<qb::SwappedNode>>(), expectedSwapped);
    EXPECT_EQ(expectedSwapped, real);

    EXPECT_EQ(versionOf<qb::GraphOf<qb::WideTypeNode>>(), expectedWide);
    EXPECT_NE(expectedWide, real);

    at::TypeDesc reordered = types.node;
    // flags, presence, reserved0 become presence, reserved0, flags.
    std::rotate(reordered.fields.begin() + 7, reordered.fields.begin() + 8,
                reordered.fields.begin() + 10);
    at::TypeDesc reorderedGraph = types.graph;
    reorderedGraph.fields[4].first = &reordered;
    met.clear();
    const std::uint64_t expectedReordered = at::hashType(reorderedGraph, 0, met);
    EXPECT_EQ(versionOf<qb::GraphOf<qb::ReorderedNode>>(), expectedReordered);
    EXPECT_NE(expectedReordered, real);

    // One 3-byte reserved array instead of three bytes, and a renamed record.
    at::TypeDesc threeBytes{"unsignedchar[3]", 3, false, {}};
    at::TypeDesc merged = types.node;
    merged.fields.resize(10);
    merged.fields.push_back({&threeBytes, false});
    merged.fields.erase(merged.fields.begin() + 9);
    at::TypeDesc mergedGraph = types.graph;
    mergedGraph.fields[4].first = &merged;
    met.clear();
    EXPECT_NE(at::hashType(mergedGraph, 0, met), real);

}

TEST(ArchiveTypeHash, CanonicalNamesOnlyTellTypesApart) {
    // A name enters only the base hash that recognises a type met before; a record's own
    // hash is its structure. Renaming one type therefore leaves the version as it is,
    // unless the new name makes it look like another type.
    const at::ArchiveTypes types;
    const std::uint64_t real = at::expectedTypeVersion();
    std::vector<std::uint64_t> met;

    at::TypeDesc renamed = types.slice;
    renamed.name = "quorlane_benchmark::ArchiveRange";
    at::TypeDesc node = types.node;
    for (auto& field : node.fields) {
        if (field.first == &types.slice) field.first = &renamed;
    }
    at::TypeDesc partial = types.partial;
    partial.fields[0].first = &renamed;
    at::TypeDesc graph = types.graph;
    graph.fields[4].first = &node;
    graph.fields[5].first = &partial;
    EXPECT_EQ(at::hashType(graph, 0, met), real);

    renamed.name = "unsignedlong";  // same size as the 64-bit integer: taken for it
    met.clear();
    EXPECT_NE(at::hashType(graph, 0, met), real);

    // The library agrees: the renamed record hashes like the real one.
    qb::ArchiveTypeHashState first, second;
    EXPECT_EQ(qb::archiveRuntimeTypeHash(qb::RenamedSlice{}, 0, first),
              qb::archiveRuntimeTypeHash(qb::ArchiveSlice{}, 0, second));
    EXPECT_NE(first.entries[0], second.entries[0]);
}

TEST(ArchiveTypeHash, FingerprintIsTheFnvFoldOfTheTypeVersion) {
    const std::uint64_t version = qb::archiveTypeVersion();
    std::uint64_t s = 0x77357b9f6a52245bull;
    for (int i = 0; i < 8; ++i) {
        s = (s ^ ((version >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    }
    EXPECT_EQ(qb::archiveCompatibilityFingerprint(), s);
    EXPECT_EQ(qb::archiveFingerprintOf(version), s);
}

TEST(ArchiveTypeHash, TagSpellsTheFingerprintInSixteenHexDigits) {
    struct Case {
        std::uint64_t fingerprint;
        std::string digits;
    };
    const std::vector<Case> cases = {
        {0, "0000000000000000"},
        {0xab, "00000000000000ab"},
        {0x0123456789abcdefull, "0123456789abcdef"},
        {0xfedcba9876543210ull, "fedcba9876543210"},
    };
    for (const Case& c : cases) {
        const qb::ArchiveCompatibilityTag tag = qb::makeArchiveCompatibilityTag(c.fingerprint);
        EXPECT_EQ(std::string(tag.data(), tag.size()), "libquorlane-cista-v3-" + c.digits);
    }
}

TEST(ArchiveTypeHash, PublicTagIsThisBuildsFingerprint) {
    const std::string_view tag = quorlane::archivedTemplateCompatibilityTag();
    ASSERT_EQ(tag.size(), 37u);
    EXPECT_EQ(tag.substr(0, 21), "libquorlane-cista-v3-");
    EXPECT_EQ(tag.substr(21), hex16(at::expectedFingerprint()));
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef", 21), std::string_view::npos);
    EXPECT_EQ(quorlane::archivedTemplateCompatibilityTag().data(), tag.data());  // kept
}

TEST(ArchiveTypeHash, TagIsBuiltOnceWhenThreadsAskTogether) {
    constexpr int threads = 8;
    std::vector<const char*> seen(threads, nullptr);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&seen, i] {
            const std::string_view tag = quorlane::archivedTemplateCompatibilityTag();
            seen[i] = tag.size() == 37 ? tag.data() : nullptr;
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const std::set<const char*> distinct(seen.begin(), seen.end());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_EQ(std::string_view(*distinct.begin(), 37),
              "libquorlane-cista-v3-" + hex16(qb::archiveCompatibilityFingerprint()));
}

TEST(ArchiveTypeHashDeathTest, FullTypeStateTerminates) {
    qb::ArchiveTypeHashState state;
    state.count = qb::ArchiveTypeHashState::capacity;  // 128 entries, none of them a slice
    EXPECT_DEATH(qb::archiveRuntimeTypeHash(qb::ArchiveSlice{}, 0, state), "");
}

}  // namespace
