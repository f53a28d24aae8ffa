// Archive format: the constants, the plain records and the layout rules of a
// template archive. This is the one place where the byte layout is defined.
//
// Like all of the archive implementation, everything here lives in an anonymous namespace
// inside `quorlane_benchmark`. Every definition is therefore internal to the translation
// unit that includes it: the library has exactly one such unit (src/archive/cista.cpp);
// white-box tests and fuzzers include these headers and get their own copy of the same
// code. Functions are `inline` so that a unit that does not use one is not warned about it.
//
// The archive is a relocatable image:
//
//   archive offset  payload offset  width     content
//   0               -               8         archivePreambleMagic "QUORARC\0"
//   8               -               8         formatGeneration (3)
//   16              -               8         compatibility fingerprint
//   24              0               8         type version
//   32              8               8         checksum: XXH3-64, seed 0, payload[16, end)
//   40              16              96        ArchiveGraph
//   136             112             48 n      ArchiveNode[n]
//   136 + 48n       112 + 48n       12 p      ArchivePartial[p]
//   136 + 48n + 12p 112 + 48n + 12p s         string byte pool
//
// All integers are little-endian; the records below are plain structures whose in-memory
// layout on this (little-endian) machine equals the stored layout, so a validated payload,
// which always sits at an address that is a multiple of 8, is read in place.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorlane/node.hpp"
#include "../nesting_ceiling.hpp"
#include "../node_kinds.hpp"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The archive records are read in place: the archive code needs a little-endian machine."
#endif

namespace quorlane_benchmark {
namespace {

// ---------------------------------------------------------------------------------------
// Constants

/// The first 8 archive bytes: "QUORARC" and one zero byte, compared as 8 bytes.
inline constexpr unsigned char archivePreambleMagic[8] = {'Q', 'U', 'O', 'R', 'A', 'R', 'C', 0};
inline constexpr std::uint64_t formatGeneration = 3;

inline constexpr std::uint64_t archivePreambleSize = 24;
inline constexpr std::uint64_t archivePayloadHeaderSize = 16;  // type version + checksum
inline constexpr std::uint64_t archiveGraphRecordSize = 96;
inline constexpr std::uint64_t archiveNodeRecordSize = 48;
inline constexpr std::uint64_t archivePartialRecordSize = 12;
inline constexpr std::uint64_t archiveSliceSize = 8;
inline constexpr std::uint64_t archiveVectorHeaderSize = 24;

/// Archive offsets of the preamble fields.
inline constexpr std::uint64_t archivePreambleMagicOffset = 0;
inline constexpr std::uint64_t archiveFormatGenerationOffset = 8;
inline constexpr std::uint64_t archiveCompatibilityFingerprintOffset = 16;

/// Payload offsets of the payload header, the graph record and its vector headers.
inline constexpr std::uint64_t archiveTypeVersionOffset = 0;
inline constexpr std::uint64_t archiveChecksumOffset = 8;
inline constexpr std::uint64_t archiveChecksumStart = 16;  // the checksum covers [16, end)
inline constexpr std::uint64_t archiveGraphOffset = 16;
inline constexpr std::uint64_t archiveNodesHeaderOffset = 40;
inline constexpr std::uint64_t archivePartialsHeaderOffset = 64;
inline constexpr std::uint64_t archiveBytesHeaderOffset = 88;
/// The smallest payload that holds the payload header and the graph record.
inline constexpr std::uint64_t archiveMinimumPayloadSize = 112;

/// `ArchiveGraph::magic`: "QUORCIST" read as a big-endian number.
inline constexpr std::uint64_t archiveGraphMagic = 0x51554F5243495354ull;
inline constexpr std::uint32_t archiveSchemaVersion = 2;

/// The `data` of an empty offset vector: the most negative 64-bit value.
inline constexpr std::int64_t nullOffset = std::numeric_limits<std::int64_t>::min();
/// "No node" in `firstChild`, `nextSibling` and node views.
inline constexpr std::uint32_t noIndex = 0xFFFFFFFFu;


/// Bits of `ArchiveNode::presence` (values 0 to 15).
struct ArchivePresence {
    static constexpr std::uint8_t HasData = 0x01;
    static constexpr std::uint8_t HasStartSequence = 0x02;
    static constexpr std::uint8_t HasStopSequence = 0x04;
    static constexpr std::uint8_t HasOriginalSectionText = 0x08;
    static constexpr std::uint8_t All = 0x0F;
};

/// The only values `ArchiveNode::flags` may take.
inline constexpr std::uint16_t archiveFlagsEscape = quorlane::Node::Escape;  // 1
inline constexpr std::uint16_t archiveFlagsStandalone = quorlane::Node::StandaloneWhitespace;  // 2
inline constexpr std::uint16_t archiveFlagsIndentation =
    quorlane::Node::StandaloneWhitespace | quorlane::Node::PartialIndentation;  // 6

// ---------------------------------------------------------------------------------------
// Records

/// The 24-byte header of an offset vector: `data_` is the payload position of element 0
/// minus the position of `data_` itself (self-relative), or `nullOffset` when the vector
/// is empty. Because the offset is relative to the header's own address, a copy of a
/// header at another address points elsewhere: headers are read where they are stored.
template <class T>
struct ArchiveOffsetVector {
    using value_type = T;

    std::int64_t data_;           // stored field `data`
    std::uint32_t size_;          // stored field `size`
    std::uint32_t capacity_;      // stored field `capacity`, equal to `size`
    std::uint8_t selfAllocated_;  // stored field `selfAllocated`, 0
    std::uint8_t padding_[7];     // zero

    std::uint32_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    /// Element 0, or null for a `nullOffset` vector. Only meaningful for a header whose
    /// range the loader has proved (validateArchiveVectorHeader) or that the writer
    /// pointed itself.
    const T* data() const noexcept {
        if (data_ == nullOffset) {
            return nullptr;
        }
        // Address arithmetic in integers: the target lies outside this header object.
        const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(&data_);
        return reinterpret_cast<const T*>(self + static_cast<std::uintptr_t>(data_));
    }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() == nullptr ? nullptr : data() + size_; }
    const T& operator[](std::uint32_t index) const noexcept {
        assert(index < size_);
        return data()[index];
    }

    /// Makes this header (at its final address) designate `count` elements at `elements`:
    /// `nullOffset` and zeros when `count` is 0. For a graph built in memory.
    void point(const T* elements, std::uint32_t count) noexcept {
        if (count == 0 || elements == nullptr) {
            data_ = nullOffset;
            size_ = 0;
        } else {
            const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(&data_);
            data_ = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(elements) - self);
            size_ = count;
        }
        capacity_ = size_;
        selfAllocated_ = 0;
        std::fill(std::begin(padding_), std::end(padding_), std::uint8_t{0});
    }
};

/// A byte range of the string pool: [offset, offset + length).
struct ArchiveSlice {
    std::uint32_t offset;
    std::uint32_t length;
};

/// One node of a template tree.
struct ArchiveNode {
    ArchiveSlice data;                 // tag name, literal text, comment text or partial name
    ArchiveSlice startSequence;        // Section only: opening delimiter in force
    ArchiveSlice stopSequence;         // Section only: closing delimiter in force
    ArchiveSlice originalSectionText;  // Section only: raw body, inside the pooled source
    std::uint32_t firstChild;          // or noIndex
    std::uint32_t nextSibling;         // or noIndex
    std::uint16_t type;                // Node::Type value
    std::uint16_t flags;               // Node::Flag bits: 0, 1, 2 or 6
    std::uint8_t presence;             // ArchivePresence bits
    std::uint8_t reserved0;            // three separate one-byte fields, all 0
    std::uint8_t reserved1;
    std::uint8_t reserved2;
};

/// One partial: its name and the root of its tree.
struct ArchivePartial {
    ArchiveSlice name;   // never empty
    std::uint32_t root;  // node index
};

/// The graph record at payload offset 16.
struct ArchiveGraph {
    std::uint64_t magic;          // archiveGraphMagic
    std::uint32_t schemaVersion;  // archiveSchemaVersion
    std::uint32_t root;           // index of the main template's root node
    std::uint64_t encodedLength;  // payload size in bytes
    ArchiveOffsetVector<ArchiveNode> nodes;
    ArchiveOffsetVector<ArchivePartial> partials;  // canonical name order
    ArchiveOffsetVector<std::uint8_t> bytes;       // the string byte pool
};

// ---------------------------------------------------------------------------------------
// Static checks: in-memory layout == stored layout (sizes, offsets, alignment, no hidden
// padding), so that records can be viewed in place and written as bytes.

template <class T>
constexpr bool archivePlainRecord() {
    return std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T> &&
           std::is_trivially_default_constructible_v<T> &&
           std::has_unique_object_representations_v<T>;
}

static_assert(archivePlainRecord<ArchiveSlice>());
static_assert(archivePlainRecord<ArchiveNode>());
static_assert(archivePlainRecord<ArchivePartial>());
static_assert(archivePlainRecord<ArchiveGraph>());
static_assert(archivePlainRecord<ArchiveOffsetVector<ArchiveNode>>());
static_assert(archivePlainRecord<ArchiveOffsetVector<ArchivePartial>>());
static_assert(archivePlainRecord<ArchiveOffsetVector<std::uint8_t>>());

static_assert(sizeof(ArchiveSlice) == archiveSliceSize && alignof(ArchiveSlice) == 4);
static_assert(offsetof(ArchiveSlice, offset) == 0);
static_assert(offsetof(ArchiveSlice, length) == 4);

static_assert(sizeof(ArchiveNode) == archiveNodeRecordSize && alignof(ArchiveNode) == 4);
static_assert(offsetof(ArchiveNode, data) == 0);
static_assert(offsetof(ArchiveNode, startSequence) == 8);
static_assert(offsetof(ArchiveNode, stopSequence) == 16);
static_assert(offsetof(ArchiveNode, originalSectionText) == 24);
static_assert(offsetof(ArchiveNode, firstChild) == 32);
static_assert(offsetof(ArchiveNode, nextSibling) == 36);
static_assert(offsetof(ArchiveNode, type) == 40);
static_assert(offsetof(ArchiveNode, flags) == 42);
static_assert(offsetof(ArchiveNode, presence) == 44);
static_assert(offsetof(ArchiveNode, reserved0) == 45);
static_assert(offsetof(ArchiveNode, reserved1) == 46);
static_assert(offsetof(ArchiveNode, reserved2) == 47);

static_assert(sizeof(ArchivePartial) == archivePartialRecordSize && alignof(ArchivePartial) == 4);
static_assert(offsetof(ArchivePartial, name) == 0);
static_assert(offsetof(ArchivePartial, root) == 8);

template <class T>
constexpr bool archiveVectorLayout() {
    using V = ArchiveOffsetVector<T>;
    return sizeof(V) == archiveVectorHeaderSize && alignof(V) == 8 && offsetof(V, data_) == 0 &&
           offsetof(V, size_) == 8 && offsetof(V, capacity_) == 12 &&
           offsetof(V, selfAllocated_) == 16 && offsetof(V, padding_) == 17 &&
           sizeof(std::declval<V&>().data_) == 8 && sizeof(std::declval<V&>().size_) == 4 &&
           sizeof(std::declval<V&>().capacity_) == 4 &&
           sizeof(std::declval<V&>().selfAllocated_) == 1 &&
           sizeof(std::declval<V&>().padding_) == 7;
}
static_assert(archiveVectorLayout<ArchiveNode>());
static_assert(archiveVectorLayout<ArchivePartial>());
static_assert(archiveVectorLayout<std::uint8_t>());

static_assert(sizeof(ArchiveGraph) == archiveGraphRecordSize && alignof(ArchiveGraph) == 8);
static_assert(offsetof(ArchiveGraph, magic) == 0);
static_assert(offsetof(ArchiveGraph, schemaVersion) == 8);
static_assert(offsetof(ArchiveGraph, root) == 12);
static_assert(offsetof(ArchiveGraph, encodedLength) == 16);
static_assert(offsetof(ArchiveGraph, nodes) == 24);
static_assert(offsetof(ArchiveGraph, partials) == 48);
static_assert(offsetof(ArchiveGraph, bytes) == 72);
static_assert(archiveGraphOffset + offsetof(ArchiveGraph, nodes) == archiveNodesHeaderOffset);
static_assert(archiveGraphOffset + offsetof(ArchiveGraph, partials) ==
              archivePartialsHeaderOffset);
static_assert(archiveGraphOffset + offsetof(ArchiveGraph, bytes) == archiveBytesHeaderOffset);
static_assert(archiveGraphOffset % alignof(ArchiveGraph) == 0);
static_assert(archivePayloadHeaderSize + archiveGraphRecordSize == archiveMinimumPayloadSize);
static_assert(archiveMinimumPayloadSize % alignof(ArchiveNode) == 0);

// The node type and flag values stored in the archive are those of the in-memory tree.
static_assert(std::is_same_v<std::underlying_type_t<quorlane::Node::Type>, std::uint32_t>);
static_assert(static_cast<std::uint32_t>(quorlane::Node::Type::OpaqueGroup) == 0x400);

// ---------------------------------------------------------------------------------------
// Layout rules

/// 112 + 48 n + 12 p + s: the payload size for n nodes, p partials and s pool bytes
/// (exact for 32-bit counts; the archive size is 24 more).
inline constexpr std::uint64_t archivePayloadSize(std::uint64_t nodes, std::uint64_t partials,
                                                  std::uint64_t stringBytes) noexcept {
    return archiveMinimumPayloadSize + archiveNodeRecordSize * nodes +
           archivePartialRecordSize * partials + stringBytes;
}

inline constexpr std::uint32_t archiveType(quorlane::Node::Type type) noexcept {
    return static_cast<std::uint32_t>(type);
}

/// A slice is valid when offset + length <= pool size (computed without overflow); an
/// empty slice is valid at any offset up to and including the pool size.
inline constexpr bool archiveSliceInPool(ArchiveSlice slice, std::uint64_t poolSize) noexcept {
    return slice.offset <= poolSize && slice.length <= poolSize - slice.offset;
}

inline constexpr bool archiveSliceIsZero(ArchiveSlice slice) noexcept {
    return slice.offset == 0 && slice.length == 0;
}

/// The bytes of a slice that lies inside the pool of `graph`.
inline std::string_view archiveSliceText(const ArchiveGraph& graph, ArchiveSlice slice) noexcept {
    assert(archiveSliceInPool(slice, graph.bytes.size()));
    if (slice.length == 0) {
        return std::string_view();
    }
    return std::string_view(reinterpret_cast<const char*>(graph.bytes.data()) + slice.offset,
                            slice.length);
}

/// Canonical partial order: the common prefix compared as unsigned bytes, then the shorter
/// name first. Negative, zero or positive like `memcmp`.
inline int compareArchiveNames(std::string_view left, std::string_view right) noexcept {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (left.size() == right.size()) {
        return 0;
    }
    return left.size() < right.size() ? -1 : 1;
}

/// Reads a little-endian unsigned value at any (unaligned) address.
inline std::uint64_t readArchiveU64(const unsigned char* bytes) noexcept {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

inline std::uint32_t readArchiveU32(const unsigned char* bytes) noexcept {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

/// Writes `value` as 8 little-endian bytes.
inline void writeArchiveU64(unsigned char* bytes, std::uint64_t value) noexcept {
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

}  // namespace
}  // namespace quorlane_benchmark
