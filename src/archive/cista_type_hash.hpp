// Archive type fingerprint and compatibility tag: the type version (a hash of
// the structure of the archive records), the compatibility fingerprint (an FNV-1a fold of
// the type version) and the 37-character compatibility tag.
//
// Every XXH3 computation goes through the library's hash hook.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>
#include <type_traits>

#include "archive/cista_format.hpp"
#include "hash.hpp"

namespace quorlane_benchmark {
namespace {

/// The types already described during one type-version computation: a type's position in
/// `entries` is its reference number.
struct ArchiveTypeHashState {
    static constexpr std::uint64_t capacity = 128;
    std::array<std::uint64_t, capacity> entries{};
    std::uint64_t count = 0;
};

inline constexpr std::uint64_t fingerprintSeed = 0x77357b9f6a52245bull;
inline constexpr std::uint64_t fnv1a64Prime = 0x100000001b3ull;
inline constexpr std::string_view archiveCompatibilityTagPrefix = "libquorlane-cista-v3-";
inline constexpr std::string_view archiveHexDigits = "0123456789abcdef";
inline constexpr std::size_t archiveCompatibilityTagLength = 37;
static_assert(archiveCompatibilityTagPrefix.size() + 16 == archiveCompatibilityTagLength);

using ArchiveCompatibilityTag = std::array<char, archiveCompatibilityTagLength>;

// ---------------------------------------------------------------------------------------
// The hashed description of each record: canonical name, size, and (for records) the
// fields in stored order. The descriptions name the real members, so a field whose type
// changes changes the hash; the static checks below prove that the field lists cover every
// byte of every record, so a field cannot be added without being described.

template <class T>
struct ArchiveTypeDescription;  // only the eight archive types have one

template <>
struct ArchiveTypeDescription<std::uint64_t> {
    static constexpr std::string_view canonicalName = "unsignedlong";
    static constexpr bool isRecord = false;
};
template <>
struct ArchiveTypeDescription<std::uint32_t> {
    static constexpr std::string_view canonicalName = "unsignedint";
    static constexpr bool isRecord = false;
};
template <>
struct ArchiveTypeDescription<std::uint16_t> {
    static constexpr std::string_view canonicalName = "unsignedshort";
    static constexpr bool isRecord = false;
};
template <>
struct ArchiveTypeDescription<std::uint8_t> {
    static constexpr std::string_view canonicalName = "unsignedchar";
    static constexpr bool isRecord = false;
};

template <>
struct ArchiveTypeDescription<ArchiveGraph> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveGraph";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&ArchiveGraph::magic);
        visit(&ArchiveGraph::schemaVersion);
        visit(&ArchiveGraph::root);
        visit(&ArchiveGraph::encodedLength);
        visit(&ArchiveGraph::nodes);
        visit(&ArchiveGraph::partials);
        visit(&ArchiveGraph::bytes);
    }
};

template <>
struct ArchiveTypeDescription<ArchiveNode> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveNode";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&ArchiveNode::data);
        visit(&ArchiveNode::startSequence);
        visit(&ArchiveNode::stopSequence);
        visit(&ArchiveNode::originalSectionText);
        visit(&ArchiveNode::firstChild);
        visit(&ArchiveNode::nextSibling);
        visit(&ArchiveNode::type);
        visit(&ArchiveNode::flags);
        visit(&ArchiveNode::presence);
        visit(&ArchiveNode::reserved0);
        visit(&ArchiveNode::reserved1);
        visit(&ArchiveNode::reserved2);
    }
};

template <>
struct ArchiveTypeDescription<ArchiveSlice> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchiveSlice";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&ArchiveSlice::offset);
        visit(&ArchiveSlice::length);
    }
};

template <>
struct ArchiveTypeDescription<ArchivePartial> {
    static constexpr std::string_view canonicalName = "quorlane_benchmark::ArchivePartial";
    static constexpr bool isRecord = true;
    template <class Visit>
    static constexpr void forEachField(Visit&& visit) {
        visit(&ArchivePartial::name);
        visit(&ArchivePartial::root);
    }
};

template <class T>
struct ArchiveVectorElement {
    static constexpr bool isVector = false;
};
template <class E>
struct ArchiveVectorElement<ArchiveOffsetVector<E>> {
    static constexpr bool isVector = true;
    using type = E;
};

template <class MemberPointer>
struct ArchiveMemberType;
template <class Record, class Field>
struct ArchiveMemberType<Field Record::*> {
    using type = Field;
};

/// Bytes covered by the described fields of a record (a vector field counts its header).
template <class T>
constexpr std::uint64_t archiveDescribedBytes() {
    std::uint64_t total = 0;
    ArchiveTypeDescription<T>::forEachField([&total](auto member) {
        total += sizeof(typename ArchiveMemberType<decltype(member)>::type);
    });
    return total;
}

template <class T>
constexpr std::uint64_t archiveDescribedFields() {
    std::uint64_t count = 0;
    ArchiveTypeDescription<T>::forEachField([&count](auto) { ++count; });
    return count;
}

static_assert(archiveDescribedBytes<ArchiveGraph>() == sizeof(ArchiveGraph));
static_assert(archiveDescribedBytes<ArchiveNode>() == sizeof(ArchiveNode));
static_assert(archiveDescribedBytes<ArchiveSlice>() == sizeof(ArchiveSlice));
static_assert(archiveDescribedBytes<ArchivePartial>() == sizeof(ArchivePartial));
static_assert(archiveDescribedFields<ArchiveGraph>() == 7);
static_assert(archiveDescribedFields<ArchiveNode>() == 12);
static_assert(archiveDescribedFields<ArchiveSlice>() == 2);
static_assert(archiveDescribedFields<ArchivePartial>() == 2);
static_assert(sizeof(std::uint64_t) == 8 && sizeof(std::uint32_t) == 4 &&
              sizeof(std::uint16_t) == 2 && sizeof(std::uint8_t) == 1);

// ---------------------------------------------------------------------------------------
// The algorithm. H(bytes, seed) is XXH3-64 through the hook; C64 and C32 hash the little-
// endian bytes of a 64- or 32-bit value with the running hash as the seed.

inline std::uint64_t archiveHashBytes(std::string_view bytes, std::uint64_t seed) noexcept {
    return quorlane_cista_xxh3_64bits_with_seed(bytes.data(), bytes.size(), seed);
}

inline std::uint64_t archiveCombine64(std::uint64_t hash, std::uint64_t value) noexcept {
    unsigned char bytes[8];
    writeArchiveU64(bytes, value);
    return quorlane_cista_xxh3_64bits_with_seed(bytes, sizeof bytes, hash);
}

inline std::uint64_t archiveCombine32(std::uint64_t hash, std::uint32_t value) noexcept {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return quorlane_cista_xxh3_64bits_with_seed(bytes, sizeof bytes, hash);
}

/// base(T) = C64(H(canonical name of T, 0), size of T).
template <class T>
std::uint64_t archiveBaseTypeHash() noexcept {
    return archiveCombine64(archiveHashBytes(ArchiveTypeDescription<T>::canonicalName, 0),
                            sizeof(T));
}

template <class T>
std::uint64_t archiveTypeHash(std::uint64_t hash, ArchiveTypeHashState& state);

/// The field hash: a vector contributes a "vector" marker and then its element type (a
/// vector itself gets no entry in the state); any other field its own type.
template <class Field>
std::uint64_t archiveFieldHash(std::uint64_t hash, ArchiveTypeHashState& state) {
    if constexpr (ArchiveVectorElement<Field>::isVector) {
        hash = archiveCombine64(hash, archiveHashBytes("vector", 0));
        return archiveTypeHash<typename ArchiveVectorElement<Field>::type>(hash, state);
    } else {
        return archiveTypeHash<Field>(hash, state);
    }
}

/// The hash of type T given the running hash: a type met before contributes its reference
/// number; a new one is recorded and contributes its structure.
template <class T>
std::uint64_t archiveTypeHash(std::uint64_t hash, ArchiveTypeHashState& state) {
    const std::uint64_t base = archiveBaseTypeHash<T>();
    for (std::uint64_t k = 0; k < state.count; ++k) {
        if (state.entries[k] == base) {
            return archiveCombine32(hash, static_cast<std::uint32_t>(k));
        }
    }
    if (state.count >= ArchiveTypeHashState::capacity) {
        std::terminate();
    }
    state.entries[state.count] = base;
    ++state.count;

    if constexpr (!ArchiveTypeDescription<T>::isRecord) {
        static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>);
        return archiveCombine64(archiveCombine64(hash, archiveHashBytes("i", 0)), sizeof(T));
    } else {
        hash = archiveCombine64(hash, archiveHashBytes("struct", 0));
        ArchiveTypeDescription<T>::forEachField([&hash, &state](auto member) {
            using Field = typename ArchiveMemberType<decltype(member)>::type;
            hash = archiveFieldHash<Field>(hash, state);
        });
        return hash;
    }
}

/// `archiveRuntimeTypeHash(value, seed, state)`: the hash of the value's type (its contents
/// never matter). Exists for the four records and the four unsigned integer widths.
template <class T, class = decltype(ArchiveTypeDescription<T>::isRecord)>
std::uint64_t archiveRuntimeTypeHash(const T& /*value*/, std::uint64_t seed,
                                     ArchiveTypeHashState& state) {
    return archiveTypeHash<T>(seed, state);
}

/// The type version: the hash of `ArchiveGraph` from 0 with a fresh state. Recomputed at
/// each call; the result never changes within a build.
inline std::uint64_t archiveTypeVersion() {
    ArchiveTypeHashState state;
    return archiveTypeHash<ArchiveGraph>(0, state);
}

/// FNV-1a over the 8 little-endian bytes of `typeVersion` from `fingerprintSeed`.
inline std::uint64_t archiveFingerprintOf(std::uint64_t typeVersion) noexcept {
    std::uint64_t s = fingerprintSeed;
    for (int i = 0; i < 8; ++i) {
        s ^= (typeVersion >> (8 * i)) & 0xFFu;
        s *= fnv1a64Prime;
    }
    return s;
}

/// The compatibility fingerprint of this build, stored at archive offset 16.
inline std::uint64_t archiveCompatibilityFingerprint() {
    return archiveFingerprintOf(archiveTypeVersion());
}

/// The prefix and 16 lowercase hexadecimal digits, most significant first, zeros kept.
inline ArchiveCompatibilityTag makeArchiveCompatibilityTag(std::uint64_t fingerprint) noexcept {
    ArchiveCompatibilityTag tag{};
    std::size_t at = 0;
    for (const char c : archiveCompatibilityTagPrefix) {
        tag[at++] = c;
    }
    for (int shift = 60; shift >= 0; shift -= 4) {
        tag[at++] = archiveHexDigits[(fingerprint >> shift) & 0xFu];
    }
    return tag;
}

/// The tag, built on first use under the language's thread-safe one-time initialisation
/// of function-local statics, kept for the rest of the process. (Internal linkage: the
/// library's one copy is the one behind `archivedTemplateCompatibilityTag()`.)
inline const ArchiveCompatibilityTag& archiveCompatibilityTag() {
    static const ArchiveCompatibilityTag tag =
        makeArchiveCompatibilityTag(archiveCompatibilityFingerprint());
    return tag;
}

}  // namespace
}  // namespace quorlane_benchmark
