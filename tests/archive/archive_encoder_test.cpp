// Payload encoding on its own: the two write targets agree on every offset and refuse the
// same writes, padding is zero, fixed-offset writes stay inside what was written, and the
// guards of the encoder's own consistency fire with their messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/cista_encoder.hpp"
#include "archive_tables.hpp"
#include "quorlane/archive.hpp"

namespace {

namespace at = archive_tables;
namespace qb = quorlane_benchmark;
using quorlane::ArchivedTemplateException;
using quorlane::ArchivedTemplateLimits;

// Returns "" when the action completes, the message with "(archive exception) " in front for
// ArchivedTemplateException, and the bare message for any other quorlane::Exception; anything else
// propagates. The expected messages below carry no prefix, so each is expected through the second
// clause.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
        return "";
    } catch (const ArchivedTemplateException& failure) {
        return std::string("(archive exception) ") + failure.what();
    } catch (const quorlane::Exception& failure) {
        return failure.what();
    }
}

// Sixteen distinct nonzero bytes: enough for every write length used here, and never mistaken for
// zero padding.
const unsigned char someBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// One write: how many bytes to copy and the alignment its start is padded to; 0 and 1 both give no
// padding in the rows below.
struct WriteStep {
    std::uint64_t length;
    std::uint64_t alignment;
};

TEST(ArchiveEncoder, BothTargetsPlaceAndRefuseWritesAlike) {
    struct Row {
        const char* what;
        std::uint64_t limit;
        std::vector<WriteStep> steps;
        std::vector<std::uint64_t> offsets;  // where each write starts
        bool refusedLast;
    };
    // Offsets follow from padding then writing: in "padded to the alignment", 3 bytes end at 3,
    // padding to 8 starts the next write at 8 and it ends at 16, already aligned to 4, then 1 byte
    // ends at 17 and padding to 4 starts the last at 20. A write is refused when padding plus
    // length passes the limit: with limit 15, 8 + 8 = 16 fails; with limit 6 the padding alone
    // reaches 8; with limit 8 an empty write at 8 still fits.
    const std::vector<Row> rows = {
        {"back to back", 100, {{3, 0}, {5, 1}, {8, 0}}, {0, 3, 8}, false},
        {"padded to the alignment", 100, {{3, 0}, {8, 8}, {1, 4}, {2, 4}}, {0, 8, 16, 20}, false},
        {"already aligned", 100, {{8, 0}, {4, 8}}, {0, 8}, false},
        {"exactly to the limit", 16, {{3, 0}, {8, 8}}, {0, 8}, false},
        {"one past the limit", 15, {{3, 0}, {8, 8}}, {0}, true},
        {"the padding alone passes the limit", 6, {{3, 0}, {0, 8}}, {0}, true},
        {"an empty write at the limit", 8, {{3, 0}, {0, 8}}, {0, 8}, false},
        {"nothing fits a zero limit", 0, {{1, 0}}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        qb::CistaSizeCounter counter(row.limit);
        // The second argument is the length release() will demand; zero does no harm here because
        // release() is never called.
        qb::CistaBoundedBuffer buffer(row.limit, 0);
        std::vector<std::uint64_t> counted;
        std::vector<std::uint64_t> stored;
        std::string counterFailure;
        std::string bufferFailure;
        for (const WriteStep& step : row.steps) {
            // Each step goes to both targets and overwrites the previous message, so after the
            // loop each string holds the last step's outcome.
            counterFailure = failureOf([&] { counted.push_back(counter.write(someBytes, step.length, step.alignment)); });
            bufferFailure = failureOf([&] { stored.push_back(buffer.write(someBytes, step.length, step.alignment)); });
            // Stops at the first refusal so that refusal is the one compared; the buffer must have
            // refused the same step.
            if (!counterFailure.empty()) break;
        }
        EXPECT_EQ(counted, row.offsets);
        EXPECT_EQ(stored, row.offsets);
        const char* expected = row.refusedLast ? "Cista archive output byte limit exceeded" : "";
        EXPECT_EQ(counterFailure, expected);
        EXPECT_EQ(bufferFailure, expected);
        // Both targets end at the same size, so a refused write leaves them alike.
        EXPECT_EQ(counter.size, buffer.bytes.size());
    }
}

TEST(ArchiveEncoder, TheBufferStoresTheBytesWithZeroPadding) {
    // Trace: 1,2,3 at 0; padding to 8 adds five zeros, then 9..12 at 8..11; 12 is already aligned
    // to 4, so 1..8 land at 12..19, twenty bytes, the length announced at construction.
    qb::CistaBoundedBuffer buffer(64, 20);
    buffer.write(someBytes, 3, 0);
    buffer.write(someBytes + 8, 4, 8);
    buffer.write(someBytes, 8, 4);
    EXPECT_EQ(buffer.bytes, (std::vector<unsigned char>{1, 2, 3, 0, 0, 0, 0, 0, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8}));
    // writeAt overwrites in place, least significant byte first: 0x01020304 becomes 4,3,2,1 at 8,
    // and -2 as a 64-bit value becomes 0xFE then seven 0xFF at 12..19.
    buffer.writeAt(8, std::uint32_t{0x01020304});
    buffer.writeAt(12, std::int64_t{-2});
    buffer.writeAt(1, std::uint8_t{0xAB});
    EXPECT_EQ(buffer.bytes, (std::vector<unsigned char>{1, 0xAB, 3, 0, 0, 0, 0, 0, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // release() succeeds because exactly the announced 20 bytes were written.
    EXPECT_EQ(buffer.release().size(), 20u);
}

TEST(ArchiveEncoder, FixedOffsetWritesStayInsideWhatWasWritten) {
    struct Row {
        std::uint64_t written;
        std::uint64_t offset;
        int width;
        bool inside;
    };
    // A write is inside only when offset plus width is at most what was written: 8 bytes at 8 end
    // at 16 and pass, at 9 they end at 17 and fail; with nothing written even one byte at 0 fails;
    // UINT64_MAX plus 8 would wrap around 64 bits and must still be refused.
    const std::vector<Row> rows = {
        {16, 8, 8, true}, {16, 9, 8, false}, {16, 12, 4, true}, {16, 13, 4, false},
        {16, 15, 1, true}, {16, 16, 1, false}, {0, 0, 1, false}, {16, UINT64_MAX, 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.written) + " written, " + std::to_string(row.width) + " bytes at " +
                     std::to_string(row.offset));
        qb::CistaSizeCounter counter(100);
        // The buffer is told to expect exactly row.written bytes, which the following write
        // supplies.
        qb::CistaBoundedBuffer buffer(100, row.written);
        counter.write(someBytes, row.written, 0);
        buffer.write(someBytes, row.written, 0);
        // Picks the writeAt overload by integer width; any width other than 1 or 4 writes 8 bytes.
        const auto writeAt = [&](auto& target) {
            switch (row.width) {
            case 1: target.writeAt(row.offset, std::uint8_t{0}); break;
            case 4: target.writeAt(row.offset, std::uint32_t{0}); break;
            default: target.writeAt(row.offset, std::uint64_t{0}); break;
            }
        };
        const char* expected = row.inside ? "" : "Invalid Cista archive serializer write";
        EXPECT_EQ(failureOf([&] { writeAt(counter); }), expected);
        EXPECT_EQ(failureOf([&] { writeAt(buffer); }), expected);
        // A refused fixed-offset write never grows the buffer.
        EXPECT_EQ(buffer.bytes.size(), row.written);
    }
}

TEST(ArchiveEncoder, GuardsOfTheEncodersOwnConsistency) {
    // The announced length may equal the limit but not pass it.
    EXPECT_EQ(failureOf([] { qb::CistaBoundedBuffer(10, 11); }), "Cista archive output byte limit exceeded");
    EXPECT_EQ(failureOf([] { qb::CistaBoundedBuffer(10, 10); }), "");

    // release() insists the written length equals the announced one, whether short (8 of 16) or
    // long (8 of 4).
    qb::CistaBoundedBuffer shorter(100, 16);
    shorter.write(someBytes, 8, 0);
    EXPECT_EQ(failureOf([&] { shorter.release(); }), "Cista archive size changed while framing");
    qb::CistaBoundedBuffer longer(100, 4);
    longer.write(someBytes, 8, 0);
    EXPECT_EQ(failureOf([&] { longer.release(); }), "Cista archive size changed while framing");

    // The type version must be the very first write, at offset 0: after one byte it is refused,
    // while on a fresh counter it takes 8 bytes.
    qb::CistaSizeCounter late(100);
    late.write(someBytes, 1, 0);
    EXPECT_EQ(failureOf([&] { qb::writeArchiveTypeVersion(late); }), "Invalid Cista archive type version offset");
    qb::CistaSizeCounter first(100);
    EXPECT_EQ(failureOf([&] { qb::writeArchiveTypeVersion(first); }), "");
    EXPECT_EQ(first.size, 8u);

    // The check needs 8 bytes to read the version and accepts only the exact expected value;
    // flipping its lowest bit is enough for a refusal.
    std::vector<unsigned char> payload(7, 0);
    EXPECT_EQ(failureOf([&] { qb::checkEncodedPayload(payload); }), "Truncated Cista archive type version");
    payload.assign(8, 0);
    at::put(payload, 0, at::expectedTypeVersion() ^ 1, 8);
    EXPECT_EQ(failureOf([&] { qb::checkEncodedPayload(payload); }), "Unsupported Cista archive type version");
    at::put(payload, 0, at::expectedTypeVersion(), 8);
    EXPECT_EQ(failureOf([&] { qb::checkEncodedPayload(payload); }), "");
}

// Framing prepends a 24-byte preamble (an 8-byte tag, the 8-byte value 3 and the format
// fingerprint), then copies the payload, so 10 payload bytes give exactly 34.
TEST(ArchiveEncoder, FramingPutsThePreambleInFront) {
    const std::vector<unsigned char> payload = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    ArchivedTemplateLimits limits;
    limits.maxArchiveBytes = 34;
    const std::vector<unsigned char> framed = qb::frameArchive(payload, limits);
    ASSERT_EQ(framed.size(), 34u);
    EXPECT_EQ(std::string(framed.begin(), framed.begin() + 8), std::string("QUORARC\0", 8));
    EXPECT_EQ(at::get(framed, 8, 8), 3u);
    EXPECT_EQ(at::get(framed, 16, 8), at::expectedFingerprint());
    EXPECT_EQ(std::vector<unsigned char>(framed.begin() + 24, framed.end()), payload);
    // 33 is one byte short, 23 cannot hold even the preamble, and 0 holds nothing.
    for (const std::uint64_t tooSmall : {std::uint64_t{33}, std::uint64_t{23}, std::uint64_t{0}}) {
        limits.maxArchiveBytes = tooSmall;
        EXPECT_EQ(failureOf([&] { qb::frameArchive(payload, limits); }), "Cista archive output byte limit exceeded");
    }
}

TEST(ArchiveEncoder, TheCountingPassRefusesBeforeAnythingIsStored) {
    // A graph of one Root: 112 + 48 payload bytes, 184 with the preamble.
    qb::ArchiveGraphBuild graph;
    // A single node of type value 0x001 with empty slices and no child or sibling.
    graph.nodes.push_back(qb::ArchiveNode{{}, {}, {}, {}, qb::noIndex, qb::noIndex, 0x001, 0, 0, 0, 0, 0});
    ArchivedTemplateLimits limits;
    limits.maxArchiveBytes = 183;
    EXPECT_EQ(failureOf([&] { qb::encodeArchive(graph, limits); }), "Cista archive output byte limit exceeded");
    EXPECT_EQ(graph.encodedLength, 0u);  // refused by the counter, before the buffer exists
    limits.maxArchiveBytes = 184;
    const std::vector<unsigned char> bytes = qb::encodeArchive(graph, limits);
    // The payload alone is 160 bytes; with the 24-byte preamble that is the 184 the limit allowed.
    EXPECT_EQ(graph.encodedLength, 160u);
    EXPECT_EQ(bytes, at::encode(at::exampleEmptyRoot()));
}

}  // namespace
