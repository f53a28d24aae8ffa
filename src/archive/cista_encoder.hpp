// Archive payload encoding: a finished graph becomes the archive bytes in two passes over
// one write sequence. The first pass only counts, so an archive that would pass the byte
// limit is refused before memory is reserved for it; the second stores into a buffer
// reserved at exactly the counted size. The payload is then checked once more and framed
// with the preamble.
//
// Failures go through `failArchive` in the writing context: plain `Exception`s.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/cista_failure.hpp"
#include "archive/cista_format.hpp"
#include "archive/cista_type_hash.hpp"
#include "hash.hpp"
#include "quorlane/archive.hpp"

namespace quorlane_benchmark {
namespace {

[[noreturn]] inline void failWrite(ArchiveFailureReason reason, const char* message) {
    failArchive(ArchiveFailureContext::Write, reason, message);
}

[[noreturn]] inline void failOutputLimit() {
    failWrite(ArchiveFailureReason::LimitExceeded, "Cista archive output byte limit exceeded");
}

/// A graph as the writer builds it: the header values and the three arrays in growable
/// vectors. `viewAs` gives the validator a stored-layout record over these arrays.
struct ArchiveGraphBuild {
    std::uint64_t magic = archiveGraphMagic;
    std::uint32_t schemaVersion = archiveSchemaVersion;
    std::uint32_t root = 0;
    std::uint64_t encodedLength = 0;
    std::vector<ArchiveNode> nodes;
    std::vector<ArchivePartial> partials;
    std::vector<std::uint8_t> bytes;

    /// Fills `record` (at its final address: its vector offsets are self-relative) so that
    /// it designates these arrays. Valid while the arrays are not resized.
    void viewAs(ArchiveGraph& record) const noexcept {
        record = ArchiveGraph{};
        record.magic = magic;
        record.schemaVersion = schemaVersion;
        record.root = root;
        record.encodedLength = encodedLength;
        record.nodes.point(nodes.data(), static_cast<std::uint32_t>(nodes.size()));
        record.partials.point(partials.data(), static_cast<std::uint32_t>(partials.size()));
        record.bytes.point(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
};

/// Where a write of `length` bytes after `current` bytes starts: past zero padding up to a
/// multiple of `alignment` (0 and 1 mean none). Refuses a write that would pass `limit`.
inline std::uint64_t archiveWriteStart(std::uint64_t current, std::uint64_t limit,
                                       std::uint64_t length, std::uint64_t alignment) {
    std::uint64_t start = current;
    if (alignment > 1 && start % alignment != 0) {
        const std::uint64_t pad = alignment - start % alignment;
        if (limit < start || limit - start < pad) {
            failOutputLimit();
        }
        start += pad;
    }
    if (static_cast<std::int64_t>(start) < 0 || limit < start || limit - start < length) {
        failOutputLimit();
    }
    return start;
}

/// A fixed-width write at `offset` must land inside what has been written.
inline void checkArchiveWriteAt(std::uint64_t current, std::uint64_t offset, std::uint64_t width) {
    if (current < offset || current - offset < width) {
        failWrite(ArchiveFailureReason::Invalid, "Invalid Cista archive serializer write");
    }
}

/// The counting target: learns the payload size, stores nothing, allocates nothing.
struct CistaSizeCounter {
    static constexpr bool keepsBytes = false;

    explicit CistaSizeCounter(std::uint64_t payloadLimit) noexcept : limit(payloadLimit) {}

    std::uint64_t limit;
    std::uint64_t size = 0;

    std::uint64_t write(const void* /*data*/, std::uint64_t length, std::uint64_t alignment) {
        const std::uint64_t start = archiveWriteStart(size, limit, length, alignment);
        size = start + length;
        return start;
    }

    template <class T>
    void writeAt(std::uint64_t offset, T /*value*/) {
        static_assert(std::is_integral_v<T>);
        checkArchiveWriteAt(size, offset, sizeof(T));
    }
};

/// The storing target: memory for exactly the counted size is reserved up front, so the
/// payload is allocated once and never moves.
struct CistaBoundedBuffer {
    static constexpr bool keepsBytes = true;

    CistaBoundedBuffer(std::uint64_t payloadLimit, std::uint64_t expected)
        : limit(payloadLimit), expectedSize(expected) {
        if (limit < expectedSize) {
            failOutputLimit();
        }
        bytes.reserve(static_cast<std::size_t>(expectedSize));
    }

    std::uint64_t limit;
    std::uint64_t expectedSize;
    std::vector<unsigned char> bytes;

    std::uint64_t write(const void* data, std::uint64_t length, std::uint64_t alignment) {
        const std::uint64_t start = archiveWriteStart(bytes.size(), limit, length, alignment);
        bytes.resize(static_cast<std::size_t>(start), 0);
        if (length > 0) {
            const auto* first = static_cast<const unsigned char*>(data);
            bytes.insert(bytes.end(), first, first + length);
        }
        return start;
    }

    template <class T>
    void writeAt(std::uint64_t offset, T value) {
        static_assert(std::is_integral_v<T>);
        checkArchiveWriteAt(bytes.size(), offset, sizeof(T));
        auto raw = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes[static_cast<std::size_t>(offset) + i] = static_cast<unsigned char>(raw & 0xFF);
            raw = static_cast<std::make_unsigned_t<T>>(raw >> 8);
        }
    }

    /// Hands the payload over; a size other than the counted one means the two passes
    /// disagreed, and nothing is handed over.
    std::vector<unsigned char> release() {
        if (bytes.size() != expectedSize) {
            failWrite(ArchiveFailureReason::Invalid, "Cista archive size changed while framing");
        }
        return std::move(bytes);
    }
};

/// The type version opens the payload: it must be the first thing written.
template <class Target>
void writeArchiveTypeVersion(Target& target) {
    unsigned char version[8];
    writeArchiveU64(version, archiveTypeVersion());
    if (target.write(version, sizeof version, 0) != archiveTypeVersionOffset) {
        failWrite(ArchiveFailureReason::Invalid, "Invalid Cista archive type version offset");
    }
}

/// One vector: its elements (none for an empty vector) and then its header at `header`.
template <class Target, class T>
void writeArchiveVector(Target& target, std::uint64_t header, const std::vector<T>& elements,
                        std::uint64_t alignment) {
    const auto count = static_cast<std::uint32_t>(elements.size());
    std::int64_t data = nullOffset;
    if (count > 0) {
        const std::uint64_t start =
            target.write(elements.data(), sizeof(T) * std::uint64_t{count}, alignment);
        data = static_cast<std::int64_t>(start - header);
    }
    target.writeAt(header + offsetof(ArchiveOffsetVector<T>, data_), data);
    target.writeAt(header + offsetof(ArchiveOffsetVector<T>, capacity_), count);
    target.writeAt(header + offsetof(ArchiveOffsetVector<T>, size_), count);
    target.writeAt(header + offsetof(ArchiveOffsetVector<T>, selfAllocated_), std::uint8_t{0});
}

/// Everything after the type version: the checksum field, the graph record, the node and
/// partial records and the pool, then the checksum itself.
template <class Target>
void serializeGraph(Target& target, const ArchiveGraphBuild& graph) {
    static const unsigned char zeros[8] = {};
    const std::uint64_t checksumAt = target.write(zeros, sizeof zeros, 0);

    // The record goes out with its final header values; the vector headers are zero here
    // and filled in once their elements have their places.
    ArchiveGraph record{};
    record.magic = graph.magic;
    record.schemaVersion = graph.schemaVersion;
    record.root = graph.root;
    record.encodedLength = graph.encodedLength;
    const std::uint64_t graphAt = target.write(&record, sizeof record, alignof(ArchiveGraph));

    writeArchiveVector(target, graphAt + offsetof(ArchiveGraph, nodes), graph.nodes,
                       alignof(ArchiveNode));
    writeArchiveVector(target, graphAt + offsetof(ArchiveGraph, partials), graph.partials,
                       alignof(ArchivePartial));
    writeArchiveVector(target, graphAt + offsetof(ArchiveGraph, bytes), graph.bytes, 1);

    std::uint64_t checksum = 0;
    if constexpr (Target::keepsBytes) {
        const std::uint64_t from = checksumAt + sizeof zeros;
        checksum = quorlane_cista_xxh3_64bits_with_seed(target.bytes.data() + from,
                                                        target.bytes.size() - from, 0);
    }
    target.writeAt(checksumAt, checksum);
}

/// The preamble in front of the payload: magic, format generation, fingerprint.
inline std::vector<unsigned char> frameArchive(const std::vector<unsigned char>& payload,
                                               const quorlane::ArchivedTemplateLimits& limits) {
    if (limits.maxArchiveBytes < archivePreambleSize ||
        payload.size() > limits.maxArchiveBytes - archivePreambleSize) {
        failOutputLimit();
    }
    std::vector<unsigned char> archive(archivePreambleSize + payload.size());
    std::memcpy(archive.data() + archivePreambleMagicOffset, archivePreambleMagic,
                sizeof archivePreambleMagic);
    writeArchiveU64(archive.data() + archiveFormatGenerationOffset, formatGeneration);
    writeArchiveU64(archive.data() + archiveCompatibilityFingerprintOffset,
                    archiveCompatibilityFingerprint());
    if (!payload.empty()) {
        std::memcpy(archive.data() + archivePreambleSize, payload.data(), payload.size());
    }
    return archive;
}

/// The payload must open with this build's type version: a last look before framing.
inline void checkEncodedPayload(const std::vector<unsigned char>& payload) {
    if (payload.size() < 8) {
        failWrite(ArchiveFailureReason::Invalid, "Truncated Cista archive type version");
    }
    if (readArchiveU64(payload.data()) != archiveTypeVersion()) {
        failWrite(ArchiveFailureReason::Unsupported, "Unsupported Cista archive type version");
    }
}

/// The archive of `graph`: counted, then stored at its exact size, checked and framed.
/// `graph.encodedLength` is set to the payload size on the way. The caller has checked that
/// `maxArchiveBytes` is at least the preamble size.
inline std::vector<unsigned char> encodeArchive(ArchiveGraphBuild& graph,
                                                const quorlane::ArchivedTemplateLimits& limits) {
    const std::uint64_t payloadLimit = limits.maxArchiveBytes - archivePreambleSize;

    CistaSizeCounter counter(payloadLimit);
    writeArchiveTypeVersion(counter);
    serializeGraph(counter, graph);
    graph.encodedLength = counter.size;

    CistaBoundedBuffer buffer(payloadLimit, counter.size);
    writeArchiveTypeVersion(buffer);
    serializeGraph(buffer, graph);
    const std::vector<unsigned char> payload = buffer.release();

    checkEncodedPayload(payload);
    return frameArchive(payload, limits);
}

}  // namespace
}  // namespace quorlane_benchmark
