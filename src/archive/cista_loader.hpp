// The archive loader's checks: `validateProtectedArchive` proves a whole archive, preamble,
// identity values, vector headers, checksum and graph, in that order, and returns its graph
// record. Identity values come before the checksum, so that an archive of another build is
// reported as unsupported even when it is also damaged. Its failures leave it as
// `ArchivedTemplateException`.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "archive/cista_failure.hpp"
#include "archive/cista_format.hpp"
#include "archive/cista_type_hash.hpp"
#include "archive/cista_validator.hpp"
#include "hash.hpp"
#include "quorlane/archive.hpp"

namespace quorlane_benchmark {
namespace {

[[noreturn]] inline void failLoad(ArchiveFailureReason reason, const char* message) {
    failArchive(ArchiveFailureContext::Load, reason, message);
}

/// One vector header at payload offset `header` (the payload is at least 112
/// bytes long and 8-aligned by now): proves that the element range lies inside the payload.
inline void validateArchiveVectorHeader(const unsigned char* payload, std::uint64_t payloadSize,
                                        std::uint64_t header, std::uint64_t elementSize,
                                        std::uint64_t alignment) {
    const auto data = static_cast<std::int64_t>(readArchiveU64(payload + header));
    const std::uint32_t size = readArchiveU32(payload + header + 8);
    const std::uint32_t capacity = readArchiveU32(payload + header + 12);
    const unsigned char selfAllocated = payload[header + 16];

    if (capacity != size || selfAllocated != 0) {
        failLoad(ArchiveFailureReason::Invalid, "Invalid Cista archive vector header");
    }
    if (data == nullOffset) {
        if (size != 0) {
            failLoad(ArchiveFailureReason::Invalid, "Invalid Cista archive null vector");
        }
        return;
    }
    if (size == 0) {
        failLoad(ArchiveFailureReason::Invalid, "Invalid Cista archive empty vector pointer");
    }
    // t = header + data must satisfy 0 <= t <= payload size, compared without overflow.
    if (data >= 0 ? static_cast<std::uint64_t>(data) > payloadSize - header
                  : static_cast<std::uint64_t>(-data) > header) {
        failLoad(ArchiveFailureReason::Invalid, "Invalid Cista archive vector pointer");
    }
    const std::uint64_t target = data >= 0 ? header + static_cast<std::uint64_t>(data)
                                           : header - static_cast<std::uint64_t>(-data);
    if (std::uint64_t{size} * elementSize > payloadSize - target) {
        failLoad(ArchiveFailureReason::Invalid, "Invalid Cista archive vector range");
    }
    if (alignment > 1 && target % alignment != 0) {
        failLoad(ArchiveFailureReason::Invalid, "Invalid Cista archive vector alignment");
    }
}

/// The checks of `validateProtectedArchive`, failing with `ArchiveReadException`.
inline const ArchiveGraph* validateProtectedArchiveSteps(
    std::string_view archive, const quorlane::ArchivedTemplateLimits& limits) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(archive.data());
    const std::uint64_t size = archive.size();

    // The preamble and the identity values of the build that wrote it.
    if (size == 0) {
        failLoad(ArchiveFailureReason::Invalid, "Empty Cista archive");
    }
    if (size > limits.maxArchiveBytes) {
        failLoad(ArchiveFailureReason::LimitExceeded, "Cista archive input byte limit exceeded");
    }
    if (size < archivePreambleSize) {
        failLoad(ArchiveFailureReason::Invalid, "Truncated Cista archive preamble");
    }
    if (std::memcmp(bytes + archivePreambleMagicOffset, archivePreambleMagic,
                    sizeof archivePreambleMagic) != 0) {
        failLoad(ArchiveFailureReason::Invalid, "Invalid Cista archive preamble magic");
    }
    if (readArchiveU64(bytes + archiveFormatGenerationOffset) != formatGeneration) {
        failLoad(ArchiveFailureReason::Unsupported,
                 "Unsupported libquorlane archive format generation");
    }
    if (readArchiveU64(bytes + archiveCompatibilityFingerprintOffset) !=
        archiveCompatibilityFingerprint()) {
        failLoad(ArchiveFailureReason::Unsupported,
                 "Unsupported libquorlane archive compatibility");
    }

    // The payload: its type version, its alignment, room for the graph header.
    const unsigned char* payload = bytes + archivePreambleSize;
    const std::uint64_t payloadSize = size - archivePreambleSize;
    if (payloadSize == 0) {
        failLoad(ArchiveFailureReason::Invalid, "Empty Cista archive payload");
    }
    if (payloadSize < 8) {
        failLoad(ArchiveFailureReason::Invalid, "Truncated Cista archive type version");
    }
    if (readArchiveU64(payload + archiveTypeVersionOffset) != archiveTypeVersion()) {
        failLoad(ArchiveFailureReason::Unsupported, "Unsupported Cista archive type version");
    }
    if (reinterpret_cast<std::uintptr_t>(payload) % alignof(ArchiveGraph) != 0) {
        failLoad(ArchiveFailureReason::Invalid, "Unaligned Cista archive buffer");
    }
    if (payloadSize < archiveMinimumPayloadSize) {
        failLoad(ArchiveFailureReason::Invalid, "Truncated Cista archive graph header");
    }

    // The three vector headers, so that every element read later stays in the payload.
    validateArchiveVectorHeader(payload, payloadSize, archiveNodesHeaderOffset,
                                archiveNodeRecordSize, alignof(ArchiveNode));
    validateArchiveVectorHeader(payload, payloadSize, archivePartialsHeaderOffset,
                                archivePartialRecordSize, alignof(ArchivePartial));
    validateArchiveVectorHeader(payload, payloadSize, archiveBytesHeaderOffset, 1, 1);

    // The checksum over payload bytes 16 to the end (archive bytes 40 to the end).
    const std::uint64_t checksum = quorlane_cista_xxh3_64bits_with_seed(
        payload + archiveChecksumStart, payloadSize - archiveChecksumStart, 0);
    if (readArchiveU64(payload + archiveChecksumOffset) != checksum) {
        failLoad(ArchiveFailureReason::Invalid, "invalid checksum");
    }

    // The graph and all its trees.
    const auto* graph = reinterpret_cast<const ArchiveGraph*>(payload + archiveGraphOffset);
    ArchiveValidator validator{graph, &limits, payloadSize, ArchiveFailureContext::Load};
    validator.validate();
    return graph;
}

/// Checks a whole archive within `limits` and returns its graph record (archive offset 40).
/// Every failure throws `quorlane::ArchivedTemplateException` with the check's message and
/// the error equal to its reason.
inline const ArchiveGraph* validateProtectedArchive(
    std::string_view archive, const quorlane::ArchivedTemplateLimits& limits) {
    try {
        return validateProtectedArchiveSteps(archive, limits);
    } catch (const ArchiveReadException& failure) {
        throw quorlane::ArchivedTemplateException(archivedTemplateErrorFor(failure.reason()),
                                                  failure.what());
    }
}

}  // namespace
}  // namespace quorlane_benchmark
