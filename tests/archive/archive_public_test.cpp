// The archive API as a user of the shared library sees it: limits, handles, the
// compatibility tag, and failures caught by type across the library boundary.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "archive_tables.hpp"
#include "quorlane/quorlane.hpp"

namespace {

namespace at = archive_tables;
using quorlane::ArchivedTemplate;
using quorlane::ArchivedTemplateError;
using quorlane::ArchivedTemplateException;
using quorlane::ArchivedTemplateLimits;

// The static_asserts fix the layout at compile time: six 64-bit fields, in this order, at 8-byte
// steps from offset 0. Adding, reordering or resizing a field breaks the build before any test
// runs. The two byte defaults, 67108864, equal 64 × 1024 × 1024.
TEST(ArchivePublic, LimitsAreSixUnsignedFieldsWithTheirDefaults) {
    static_assert(sizeof(ArchivedTemplateLimits) == 6 * sizeof(std::uint64_t));
    static_assert(std::is_same_v<decltype(ArchivedTemplateLimits::maxArchiveBytes), std::uint64_t>);
    static_assert(offsetof(ArchivedTemplateLimits, maxArchiveBytes) == 0);
    static_assert(offsetof(ArchivedTemplateLimits, maxDepth) == 8);
    static_assert(offsetof(ArchivedTemplateLimits, maxNodes) == 16);
    static_assert(offsetof(ArchivedTemplateLimits, maxStringBytes) == 24);
    static_assert(offsetof(ArchivedTemplateLimits, maxDataPartsPerNode) == 32);
    static_assert(offsetof(ArchivedTemplateLimits, maxDataParts) == 40);
    const ArchivedTemplateLimits limits;
    EXPECT_EQ(limits.maxArchiveBytes, 67108864u);
    EXPECT_EQ(limits.maxDepth, 64u);
    EXPECT_EQ(limits.maxNodes, 100000u);
    EXPECT_EQ(limits.maxStringBytes, 67108864u);
    EXPECT_EQ(limits.maxDataPartsPerNode, 256u);
    EXPECT_EQ(limits.maxDataParts, 100000u);
}

// The enum is four bytes wide, with Invalid, Unsupported and LimitExceeded pinned to 0, 1 and 2.
// The exception keeps its message for what() and its category for reason(), and a copy keeps the
// category.
TEST(ArchivePublic, ErrorValuesAreFixed) {
    static_assert(sizeof(ArchivedTemplateError) == 4);
    EXPECT_EQ(static_cast<int>(ArchivedTemplateError::Invalid), 0);
    EXPECT_EQ(static_cast<int>(ArchivedTemplateError::Unsupported), 1);
    EXPECT_EQ(static_cast<int>(ArchivedTemplateError::LimitExceeded), 2);
    const ArchivedTemplateException made(ArchivedTemplateError::Unsupported, "message");
    EXPECT_STREQ(made.what(), "message");
    EXPECT_EQ(made.reason(), ArchivedTemplateError::Unsupported);
    const ArchivedTemplateException copy = made;
    EXPECT_EQ(copy.reason(), ArchivedTemplateError::Unsupported);
}

TEST(ArchivePublic, FailuresAreCaughtByTypeOutsideTheLibrary) {
    at::Bytes bytes = at::encode(at::exampleHi());
    // Offset 8 holds the format generation; describeArchivedTemplate below reports 3 for a good
    // archive, so 2 must be refused as Unsupported.
    bytes[8] = 2;  // another format generation
    try {
        quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits());
        ADD_FAILURE() << "loaded";
    } catch (const ArchivedTemplateException& failure) {
        EXPECT_STREQ(failure.what(), "Unsupported libquorlane archive format generation");
        EXPECT_EQ(failure.reason(), ArchivedTemplateError::Unsupported);
    }
    // As the library's exception and as a standard one, too.
    bytes.resize(10);
    // Cut to 10 bytes, the input still carries the altered generation at offset 8, yet the
    // expected message is the truncated preamble. So the length check must run before the
    // generation is read.
    try {
        quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits());
        ADD_FAILURE() << "loaded";
    } catch (const quorlane::Exception& failure) {
        EXPECT_STREQ(failure.what(), "Truncated Cista archive preamble");
        // Catching by the base quorlane::Exception still yields the derived type, which the
        // dynamic_cast confirms before its reason() is read.
        ASSERT_NE(dynamic_cast<const ArchivedTemplateException*>(&failure), nullptr);
        EXPECT_EQ(dynamic_cast<const ArchivedTemplateException&>(failure).reason(),
                  ArchivedTemplateError::Invalid);
    }
    at::Bytes good = at::encode(at::exampleHi());
    ArchivedTemplateLimits limits;
    limits.maxArchiveBytes = 100;
    // A 100-byte cap is below the encoded size, so the size limit fails the load. The catch by
    // std::runtime_error shows the archive exception converts to that standard type; any other
    // type would escape and fail the test as an error.
    try {
        quorlane::loadArchivedTemplate(good, limits);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Cista archive input byte limit exceeded");
    }
}

// Handles share one State through a shared pointer: a copy compares equal and raises use_count to
// 2, while a move, by construction or by assignment, leaves its source empty. A
// default-constructed handle is empty and converts to false.
TEST(ArchivePublic, HandlesShareMoveAndEmpty) {
    const at::Bytes bytes = at::encode(at::exampleSection());
    ArchivedTemplate loaded = quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded.empty());
    const ArchivedTemplate copy = loaded;
    EXPECT_EQ(copy.state, loaded.state);
    EXPECT_EQ(loaded.state.use_count(), 2);
    ArchivedTemplate moved(std::move(loaded));
    EXPECT_TRUE(loaded.empty());  // NOLINT(bugprone-use-after-move): moving empties
    EXPECT_EQ(moved.state, copy.state);
    ArchivedTemplate assigned;
    EXPECT_TRUE(assigned.empty());
    EXPECT_FALSE(static_cast<bool>(assigned));
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move): moving empties
    EXPECT_EQ(assigned.state, copy.state);
}

TEST(ArchivePublic, LoadsFromAnyAddressThroughEitherOverload) {
    const at::Bytes bytes = at::encode(at::exampleIndented());
    std::string storage(bytes.size() + 8, '\0');
    // Shifts 0 to 7 place the view's first byte at every remainder modulo 8, so the loader must
    // accept input at any alignment. The 8 spare bytes let shift 7 fit.
    for (std::size_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        std::copy(bytes.begin(), bytes.end(), storage.begin() + static_cast<std::ptrdiff_t>(shift));
        const std::string_view view(storage.data() + shift, bytes.size());
        EXPECT_TRUE(quorlane::loadArchivedTemplate(view, ArchivedTemplateLimits()));
    }
    // This call uses the byte-vector overload on the vector's own buffer.
    EXPECT_TRUE(quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits()));
}

TEST(ArchivePublic, CompatibilityTagNamesThisBuild) {
    const std::string_view tag = quorlane::archivedTemplateCompatibilityTag();
    char digits[17];
    // The expected tag is "libquorlane-cista-v3-" followed by the fingerprint as 16 lowercase,
    // zero-padded hex digits; digits holds those 16 characters plus the terminator.
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(at::expectedFingerprint()));
    EXPECT_EQ(tag, std::string("libquorlane-cista-v3-") + digits);
    // A second call must return a view of the same storage, so the tag is not rebuilt per call and
    // earlier views stay valid.
    EXPECT_EQ(quorlane::archivedTemplateCompatibilityTag().data(), tag.data());
}

}  // namespace

namespace {

// What describeArchivedTemplate reports, against an archive written byte by byte by the
// tests' own reference writer.
TEST(ArchivePublic, DescribeReadsTheLoadedArchivesOwnFields) {
    const at::Bytes bytes = at::encode(at::exampleSection());
    const ArchivedTemplate loaded = quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits());
    const quorlane::ArchivedTemplateInfo info = quorlane::describeArchivedTemplate(loaded);
    // archiveBytes 458 minus payloadBytes 434 leaves 24 bytes outside the payload. The fingerprint
    // and type version are compared with the raw 8-byte fields at offsets 16 and 24.
    EXPECT_EQ(info.formatGeneration, 3u);
    EXPECT_EQ(info.fingerprint, at::get(bytes, 16, 8));
    EXPECT_EQ(info.typeVersion, at::get(bytes, 24, 8));
    EXPECT_EQ(info.archiveBytes, 458u);
    EXPECT_EQ(info.payloadBytes, 434u);
    EXPECT_EQ(info.stringBytes, 22u);
    EXPECT_EQ(info.nodeCount, 6u);
    EXPECT_EQ(info.partialNames, std::vector<std::string>{"p"});

    try {
        // A default-constructed handle has no state, so describing it throws the same message the
        // render entries give.
        quorlane::describeArchivedTemplate(ArchivedTemplate());
        ADD_FAILURE() << "an empty handle was described";
    } catch (const quorlane::Exception& e) {
        EXPECT_STREQ(e.what(), "Empty archived template");
    }
}

}  // namespace
