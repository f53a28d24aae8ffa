// The archive failure vocabulary: the internal reason and context, the internal
// exception, and `failArchive`, the single place where archive failures are thrown.
#pragma once

#include <cstdint>

#include "quorlane/archive.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane_benchmark {
namespace {

/// The same three values as the public `ArchivedTemplateError`.
enum class ArchiveFailureReason : std::uint32_t {
    Invalid = 0,
    Unsupported = 1,
    LimitExceeded = 2,
};

/// Who is checking: the loader (failures become `ArchivedTemplateException`) or the
/// writer (failures are plain `Exception`). Any value other than `Load` acts as `Write`.
enum class ArchiveFailureContext : std::uint32_t {
    Load = 0,
    Write = 1,
};

/// The loader's internal failure. It never leaves the library: `validateProtectedArchive`
/// turns it into an `ArchivedTemplateException`.
class ArchiveReadException : public quorlane::Exception {
public:
    ArchiveReadException(const char* message, ArchiveFailureReason reason)
        : quorlane::Exception(message), reason_(reason) {}

    ArchiveFailureReason reason() const noexcept { return reason_; }

private:
    ArchiveFailureReason reason_;
};

/// Throws the failure: `ArchiveReadException(message, reason)` when loading, otherwise a
/// plain `Exception(message)` (the reason is dropped).
[[noreturn]] inline void failArchive(ArchiveFailureContext context, ArchiveFailureReason reason,
                                     const char* message) {
    if (context == ArchiveFailureContext::Load) {
        throw ArchiveReadException(message, reason);
    }
    throw quorlane::Exception(message);
}

/// The public error equal to `reason`; `Invalid` for any value outside the three.
inline quorlane::ArchivedTemplateError archivedTemplateErrorFor(
    ArchiveFailureReason reason) noexcept {
    switch (reason) {
    case ArchiveFailureReason::Unsupported:
        return quorlane::ArchivedTemplateError::Unsupported;
    case ArchiveFailureReason::LimitExceeded:
        return quorlane::ArchivedTemplateError::LimitExceeded;
    case ArchiveFailureReason::Invalid:
    default:
        return quorlane::ArchivedTemplateError::Invalid;
    }
}

}  // namespace
}  // namespace quorlane_benchmark
