// Archives written byte by byte from tables of node and partial records, independently of
// the library's own records and hashing: field positions, identity values and the checksum
// are computed here from the byte layout itself, with xxHash called directly. Tests use it to
// make good archives and then edit single fields of them.
#pragma once

#include <xxhash.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace archive_tables {

using Bytes = std::vector<unsigned char>;

inline constexpr std::uint32_t noIndex = 0xFFFFFFFFu;
inline constexpr std::int64_t nullOffset = INT64_MIN;

// Node types and presence bits as stored.
inline constexpr std::uint16_t Root = 0x001, Text = 0x002, NamedMarker = 0x004,
                               Container = 0x008, Variable = 0x010, InvertedSection = 0x020,
                               Section = 0x040, SectionEnd = 0x080, Comment = 0x100,
                               Partial = 0x200, OpaqueGroup = 0x400;
inline constexpr std::uint8_t HasData = 0x01, HasStart = 0x02, HasStop = 0x04,
                              HasOriginal = 0x08;

// Archive offsets.
inline constexpr std::size_t preambleSize = 24;
inline constexpr std::size_t typeVersionAt = 24;
inline constexpr std::size_t checksumAt = 32;
inline constexpr std::size_t graphAt = 40;
inline constexpr std::size_t graphMagicAt = 40, schemaVersionAt = 48, rootAt = 52,
                             encodedLengthAt = 56;
inline constexpr std::size_t nodesHeaderAt = 64, partialsHeaderAt = 88, bytesHeaderAt = 112;
// Inside a vector header.
inline constexpr std::size_t vecData = 0, vecSize = 8, vecCapacity = 12, vecSelfAllocated = 16;
// Inside a node record.
inline constexpr std::size_t nodeData = 0, nodeStart = 8, nodeStop = 16, nodeOriginal = 24,
                             nodeFirstChild = 32, nodeNextSibling = 36, nodeType = 40,
                             nodeFlags = 42, nodePresence = 44, nodeReserved0 = 45,
                             nodeReserved1 = 46, nodeReserved2 = 47;
// Inside a slice and a partial record.
inline constexpr std::size_t sliceOffset = 0, sliceLength = 4;
inline constexpr std::size_t partialName = 0, partialRoot = 8;

struct Slice {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct NodeRow {
    std::uint16_t type = Root;
    Slice data;
    Slice start;
    Slice stop;
    Slice original;
    std::uint32_t firstChild = noIndex;
    std::uint32_t nextSibling = noIndex;
    std::uint16_t flags = 0;
    std::uint8_t presence = 0;
    std::array<std::uint8_t, 3> reserved{};
};

struct PartialRow {
    Slice name;
    std::uint32_t root = 0;
};

struct Table {
    std::uint32_t root = 0;
    std::vector<NodeRow> nodes;
    std::vector<PartialRow> partials;
    std::string pool;

    /// Appends `text` to the pool and returns its slice.
    Slice add(std::string_view text) {
        Slice slice{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(text.size())};
        pool.append(text);
        return slice;
    }
};

// ---------------------------------------------------------------------------------------
// Identity values, from their definitions.

inline std::uint64_t xxh(const void* data, std::size_t size, std::uint64_t seed) {
    return XXH3_64bits_withSeed(data, size, seed);
}
inline std::uint64_t xxh(std::string_view text, std::uint64_t seed) {
    return xxh(text.data(), text.size(), seed);
}
inline std::uint64_t mix64(std::uint64_t hash, std::uint64_t value) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    return xxh(b, 8, hash);
}
inline std::uint64_t mix32(std::uint64_t hash, std::uint32_t value) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    return xxh(b, 4, hash);
}

/// A type as the type version describes it: name, size and, for a record, its fields.
struct TypeDesc {
    std::string name;
    std::uint64_t size;
    bool record;
    std::vector<std::pair<const TypeDesc*, bool>> fields;  // (type, is a vector of it)
};

/// The running hash over one type, with the list of types already met.
inline std::uint64_t hashType(const TypeDesc& type, std::uint64_t h, std::vector<std::uint64_t>& met) {
    const std::uint64_t base = mix64(xxh(type.name, 0), type.size);
    for (std::size_t k = 0; k < met.size(); ++k) {
        if (met[k] == base) return mix32(h, static_cast<std::uint32_t>(k));
    }
    met.push_back(base);
    if (!type.record) return mix64(mix64(h, xxh("i", 0)), type.size);
    h = mix64(h, xxh("struct", 0));
    for (const auto& [fieldType, isVector] : type.fields) {
        if (isVector) h = mix64(h, xxh("vector", 0));
        h = hashType(*fieldType, h, met);
    }
    return h;
}

/// The archive records as the type version describes them: names, sizes, fields.
struct ArchiveTypes {
    TypeDesc u64{"unsignedlong", 8, false, {}};
    TypeDesc u32{"unsignedint", 4, false, {}};
    TypeDesc u16{"unsignedshort", 2, false, {}};
    TypeDesc u8{"unsignedchar", 1, false, {}};
    TypeDesc slice{"quorlane_benchmark::ArchiveSlice", 8, true, {}};
    TypeDesc node{"quorlane_benchmark::ArchiveNode", 48, true, {}};
    TypeDesc partial{"quorlane_benchmark::ArchivePartial", 12, true, {}};
    TypeDesc graph{"quorlane_benchmark::ArchiveGraph", 96, true, {}};

    ArchiveTypes() {
        slice.fields = {{&u32, false}, {&u32, false}};
        node.fields = {{&slice, false}, {&slice, false}, {&slice, false}, {&slice, false},
                       {&u32, false},   {&u32, false},   {&u16, false},   {&u16, false},
                       {&u8, false},    {&u8, false},    {&u8, false},    {&u8, false}};
        partial.fields = {{&slice, false}, {&u32, false}};
        graph.fields = {{&u64, false}, {&u32, false},     {&u32, false}, {&u64, false},
                        {&node, true}, {&partial, true}, {&u8, true}};
    }
    ArchiveTypes(const ArchiveTypes&) = delete;
};

inline std::uint64_t expectedTypeVersion() {
    const ArchiveTypes types;
    std::vector<std::uint64_t> met;
    return hashType(types.graph, 0, met);
}

inline std::uint64_t fnvFold(std::uint64_t value) {
    std::uint64_t s = 0x77357b9f6a52245bull;
    for (int i = 0; i < 8; ++i) {
        s ^= (value >> (8 * i)) & 0xFF;
        s *= 0x100000001b3ull;
    }
    return s;
}

inline std::uint64_t expectedFingerprint() { return fnvFold(expectedTypeVersion()); }

// ---------------------------------------------------------------------------------------
// Little-endian access to byte vectors.

inline void put(Bytes& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}
inline std::uint64_t get(const Bytes& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + i);
    return value;
}

inline std::size_t nodeAt(std::uint32_t index) { return 136 + 48 * std::size_t{index}; }
inline std::size_t partialAt(const Bytes& bytes, std::uint32_t index) {
    return 136 + 48 * get(bytes, nodesHeaderAt + vecSize, 4) + 12 * std::size_t{index};
}
inline std::size_t poolAt(const Bytes& bytes) {
    return 136 + 48 * get(bytes, nodesHeaderAt + vecSize, 4) +
           12 * get(bytes, partialsHeaderAt + vecSize, 4);
}

/// Recomputes the checksum: XXH3-64, seed 0, of archive bytes 40 to the end.
inline void fixChecksum(Bytes& bytes) {
    put(bytes, checksumAt, xxh(bytes.data() + graphAt, bytes.size() - graphAt, 0), 8);
}

// ---------------------------------------------------------------------------------------
// The encoder.

inline void putSlice(Bytes& bytes, std::size_t at, Slice slice) {
    put(bytes, at + sliceOffset, slice.offset, 4);
    put(bytes, at + sliceLength, slice.length, 4);
}

inline void putVector(Bytes& bytes, std::size_t headerAt, std::int64_t data, std::uint64_t size) {
    put(bytes, headerAt + vecData, static_cast<std::uint64_t>(data), 8);
    put(bytes, headerAt + vecSize, size, 4);
    put(bytes, headerAt + vecCapacity, size, 4);
    put(bytes, headerAt + vecSelfAllocated, 0, 1);
}

/// The archive of `table`, byte by byte: preamble, type version, checksum, graph,
/// node records, partial records, pool; no gaps.
inline Bytes encode(const Table& table) {
    const std::size_t n = table.nodes.size(), p = table.partials.size(), s = table.pool.size();
    const std::size_t payload = 112 + 48 * n + 12 * p + s;
    Bytes bytes(preambleSize + payload, 0);
    std::memcpy(bytes.data(), "QUORARC", 8);  // seven characters and the terminating zero
    put(bytes, 8, 3, 8);
    put(bytes, 16, expectedFingerprint(), 8);
    put(bytes, typeVersionAt, expectedTypeVersion(), 8);
    put(bytes, graphMagicAt, 0x51554F5243495354ull, 8);
    put(bytes, schemaVersionAt, 2, 4);
    put(bytes, rootAt, table.root, 4);
    put(bytes, encodedLengthAt, payload, 8);
    // Each `data` is the element's payload position minus the header's payload position.
    putVector(bytes, nodesHeaderAt, n == 0 ? nullOffset : 112 - 40, n);
    putVector(bytes, partialsHeaderAt,
              p == 0 ? nullOffset : static_cast<std::int64_t>(112 + 48 * n - 64), p);
    putVector(bytes, bytesHeaderAt,
              s == 0 ? nullOffset : static_cast<std::int64_t>(112 + 48 * n + 12 * p - 88), s);
    for (std::size_t i = 0; i < n; ++i) {
        const NodeRow& row = table.nodes[i];
        const std::size_t at = nodeAt(static_cast<std::uint32_t>(i));
        putSlice(bytes, at + nodeData, row.data);
        putSlice(bytes, at + nodeStart, row.start);
        putSlice(bytes, at + nodeStop, row.stop);
        putSlice(bytes, at + nodeOriginal, row.original);
        put(bytes, at + nodeFirstChild, row.firstChild, 4);
        put(bytes, at + nodeNextSibling, row.nextSibling, 4);
        put(bytes, at + nodeType, row.type, 2);
        put(bytes, at + nodeFlags, row.flags, 2);
        put(bytes, at + nodePresence, row.presence, 1);
        put(bytes, at + nodeReserved0, row.reserved[0], 1);
        put(bytes, at + nodeReserved1, row.reserved[1], 1);
        put(bytes, at + nodeReserved2, row.reserved[2], 1);
    }
    for (std::size_t i = 0; i < p; ++i) {
        const std::size_t at = 136 + 48 * n + 12 * i;
        putSlice(bytes, at + partialName, table.partials[i].name);
        put(bytes, at + partialRoot, table.partials[i].root, 4);
    }
    std::memcpy(bytes.data() + 136 + 48 * n + 12 * p, table.pool.data(), s);
    fixChecksum(bytes);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Tables used throughout the tests.

/// A main template that is a Root with one Text "Hi", no partials.
inline Table exampleHi() {
    Table t;
    t.pool = "Hi";
    t.nodes = {
        NodeRow{Root, {}, {}, {}, {}, 1, noIndex, 0, 0, {}},
        NodeRow{Text, {0, 2}, {}, {}, {}, noIndex, noIndex, 0, HasData, {}},
    };
    return t;
}

/// The source {{#a}}x{{/a}}: Root > Section a ("{{", "}}", original text x) > Text x,
/// SectionEnd a; one partial p: Root > Text y.
inline Table exampleSection() {
    Table t;
    t.pool = std::string("a") + "{{" + "}}" + "{{#a}}x{{/a}}" + "x" + "a" + "p" + "y";
    t.nodes = {
        NodeRow{Root, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 1, noIndex, 0, 0x00, {}},
        NodeRow{Section, {0, 1}, {1, 2}, {3, 2}, {11, 1}, 2, noIndex, 0, 0x0F, {}},
        NodeRow{Text, {18, 1}, {0, 0}, {0, 0}, {0, 0}, noIndex, 3, 0, 0x01, {}},
        NodeRow{SectionEnd, {19, 1}, {0, 0}, {0, 0}, {0, 0}, noIndex, noIndex, 0, 0x01, {}},
        NodeRow{Root, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 5, noIndex, 0, 0x00, {}},
        NodeRow{Text, {21, 1}, {0, 0}, {0, 0}, {0, 0}, noIndex, noIndex, 0, 0x01, {}},
    };
    t.partials = {PartialRow{{20, 1}, 4}};
    return t;
}

/// Root > Text "  " (partial indentation, flags 6), Partial p, Variable a.b.c (escaped),
/// Text "\n"; partial p: Root > Text y.
inline Table exampleIndented() {
    Table t;
    const Slice indent = t.add("  ");
    const Slice partialTag = t.add("p");
    const Slice variable = t.add("a.b.c");
    const Slice newline = t.add("\n");
    const Slice name = t.add("p");
    const Slice y = t.add("y");
    t.nodes = {
        NodeRow{Root, {}, {}, {}, {}, 1, noIndex, 0, 0, {}},
        NodeRow{Text, indent, {}, {}, {}, noIndex, 2, 6, HasData, {}},
        NodeRow{Partial, partialTag, {}, {}, {}, noIndex, 3, 0, HasData, {}},
        NodeRow{Variable, variable, {}, {}, {}, noIndex, 4, 1, HasData, {}},
        NodeRow{Text, newline, {}, {}, {}, noIndex, noIndex, 2, HasData, {}},
        NodeRow{Root, {}, {}, {}, {}, 6, noIndex, 0, 0, {}},
        NodeRow{Text, y, {}, {}, {}, noIndex, noIndex, 0, HasData, {}},
    };
    t.partials = {PartialRow{name, 5}};
    return t;
}

/// A Root with no children, no partials and no strings: the smallest archive.
inline Table exampleEmptyRoot() {
    Table t;
    t.nodes = {NodeRow{Root, {}, {}, {}, {}, noIndex, noIndex, 0, 0, {}}};
    return t;
}

/// Main: Root > Partial a; partials a (Root > Text 1) and b (Root > Text 2).
inline Table exampleTwoPartials() {
    Table t;
    const Slice tag = t.add("a");
    const Slice nameA = t.add("a");
    const Slice one = t.add("1");
    const Slice nameB = t.add("b");
    const Slice two = t.add("2");
    t.nodes = {
        NodeRow{Root, {}, {}, {}, {}, 1, noIndex, 0, 0, {}},
        NodeRow{Partial, tag, {}, {}, {}, noIndex, noIndex, 0, HasData, {}},
        NodeRow{Root, {}, {}, {}, {}, 3, noIndex, 0, 0, {}},
        NodeRow{Text, one, {}, {}, {}, noIndex, noIndex, 0, HasData, {}},
        NodeRow{Root, {}, {}, {}, {}, 5, noIndex, 0, 0, {}},
        NodeRow{Text, two, {}, {}, {}, noIndex, noIndex, 0, HasData, {}},
    };
    t.partials = {PartialRow{nameA, 2}, PartialRow{nameB, 4}};
    return t;
}

/// Dotted names under every kind of node that has one: Root > Variable a.b.c, NamedMarker
/// d.e.f, InvertedSection g.h (> Variable i.j, SectionEnd g.h), Comment x.y, Partial p.q:
/// 3 + 3 + 2 + 2 + 2 = 12 data parts (comments and partial names are not split).
inline Table exampleNames() {
    Table t;
    const Slice abc = t.add("a.b.c");
    const Slice def = t.add("d.e.f");
    const Slice gh = t.add("g.h");
    const Slice ij = t.add("i.j");
    const Slice ghEnd = t.add("g.h");
    const Slice comment = t.add("x.y");
    const Slice partial = t.add("p.q");
    t.nodes = {
        NodeRow{Root, {}, {}, {}, {}, 1, noIndex, 0, 0, {}},
        NodeRow{Variable, abc, {}, {}, {}, noIndex, 2, 1, HasData, {}},
        NodeRow{NamedMarker, def, {}, {}, {}, noIndex, 3, 0, HasData, {}},
        NodeRow{InvertedSection, gh, {}, {}, {}, 4, 6, 0, HasData, {}},
        NodeRow{Variable, ij, {}, {}, {}, noIndex, 5, 0, HasData, {}},
        NodeRow{SectionEnd, ghEnd, {}, {}, {}, noIndex, noIndex, 0, HasData, {}},
        NodeRow{Comment, comment, {}, {}, {}, noIndex, 7, 0, HasData, {}},
        NodeRow{Partial, partial, {}, {}, {}, noIndex, noIndex, 0, HasData, {}},
    };
    return t;
}

/// A chain Root > OpaqueGroup > OpaqueGroup > ... with `depth` levels below the root.
inline Table exampleChain(std::uint32_t depth) {
    Table t;
    t.nodes.push_back(NodeRow{Root, {}, {}, {}, {}, depth > 0 ? 1u : noIndex, noIndex, 0, 0, {}});
    const Slice name = t.add("g");
    for (std::uint32_t level = 1; level <= depth; ++level) {
        t.nodes.push_back(NodeRow{OpaqueGroup, name, {}, {}, {}, level < depth ? level + 1 : noIndex,
                                  noIndex, 0, HasData, {}});
    }
    return t;
}

inline std::string_view view(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace archive_tables
