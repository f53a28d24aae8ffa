// Loading: every way an archive is refused, each produced by a small edit of a good archive,
// with its exact message and error; and what a successful load gives.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/cista_state.hpp"
#include "archive_internal.hpp"
#include "archive_messages.hpp"
#include "archive_tables.hpp"
#include "quorlane/archive.hpp"

namespace {

namespace at = archive_tables;
namespace qb = quorlane_benchmark;
using archive_internal::PlacedBytes;
using quorlane::ArchivedTemplateError;
using quorlane::ArchivedTemplateException;
using quorlane::ArchivedTemplateLimits;
using Error = ArchivedTemplateError;
using archive_messages::loadMessages;

/// The outcome of loading: the message and error of the failure, or "" for success.
struct Outcome {
    // Empty on success; otherwise the exception's what() text, which the tests compare exactly.
    std::string message;
    // Meaningful only when message is set; on success it keeps this default.
    Error error = Error::Invalid;
};

// Loads through the vector overload of the public loader and catches only
// ArchivedTemplateException, so any other exception escapes and fails the calling test. A load
// that returns must give a non-empty template.
Outcome load(const at::Bytes& bytes, const ArchivedTemplateLimits& limits) {
    try {
        const quorlane::ArchivedTemplate loaded = quorlane::loadArchivedTemplate(bytes, limits);
        EXPECT_TRUE(loaded);
        return Outcome{};
    } catch (const ArchivedTemplateException& failure) {
        return Outcome{failure.what(), failure.reason()};
    }
}

// The good archive a row starts from. All but Layout come from the hand-built tables of
// archive_tables; Layout comes from the compiler.
enum class Base { Hi, Section, Indented, TwoPartials, Names, Layout };

// Nodes: 0 root, 1 parent "p", 2 its block "a", 3 text, 4 end "a", 5 end "p", 6 partial named
// by "n"; 7 the root of partial "p", 8 its text.
at::Bytes layoutBytes() {
    // Both switches are on, so the page holds a parent, a block and a data-named partial, the
    // kinds the last group of failure rows edits. Those rows rely on the node numbers in the
    // comment above.
    quorlane::Quorlane q;
    q.tokenizer.setInheritance(true);
    q.tokenizer.setDynamicNames(true);
    const std::map<std::string, quorlane::CompiledTemplate> partials = {{"p", q.compile("y")}};
    return quorlane::serializeArchivedTemplate(q.compile("{{<p}}{{$a}}x{{/a}}{{/p}}{{>*n}}"), partials,
                                               ArchivedTemplateLimits());
}

// Built afresh on each call, so every row edits its own copy.
at::Bytes baseBytes(Base base) {
    switch (base) {
    case Base::Hi: return at::encode(at::exampleHi());
    case Base::Section: return at::encode(at::exampleSection());
    case Base::Indented: return at::encode(at::exampleIndented());
    case Base::TwoPartials: return at::encode(at::exampleTwoPartials());
    case Base::Names: return at::encode(at::exampleNames());
    case Base::Layout: return layoutBytes();
    }
    // Reached only by a Base value outside the enum; the empty byte vector then goes to the loader
    // like any other input.
    return {};
}

using Edit = std::function<void(at::Bytes&)>;
using LimitsEdit = std::function<void(ArchivedTemplateLimits&)>;

// One refused archive: start from base, apply edit, optionally repair the checksum, adjust the
// limits, and expect message.
struct FailureRow {
    const char* what;
    Base base;
    Edit edit;
    bool fixChecksum;  // for checks that come after the checksum
    // Applied to default-constructed limits; defaults() leaves them unchanged.
    LimitsEdit limits;
    // Also the key looked up in loadMessages to find the expected error.
    const char* message;
};

// Editing helpers; offsets are archive offsets.
Edit put(std::size_t at, std::uint64_t value, int width) {
    // Captures by copy, because the returned Edit outlives this call; width is the number of bytes
    // at::put writes.
    return [=](at::Bytes& b) { at::put(b, at, value, width); };
}
// Targets a field of node record index. nodeAt takes only the index, so the record's place is
// found without reading the bytes.
Edit node(std::uint32_t index, std::size_t field, std::uint64_t value, int width) {
    return put(at::nodeAt(index) + field, value, width);
}
// A string field is an offset and a length into the pool, stored as two 4-byte values. Setting
// both lets a row point a string anywhere, including past the pool.
Edit slice(std::uint32_t index, std::size_t field, std::uint32_t offset, std::uint32_t length) {
    return [=](at::Bytes& b) {
        at::put(b, at::nodeAt(index) + field + at::sliceOffset, offset, 4);
        at::put(b, at::nodeAt(index) + field + at::sliceLength, length, 4);
    };
}
// partialAt takes the bytes, so the partial record is located within the archive being edited.
Edit partial(std::uint32_t index, std::size_t field, std::uint64_t value, int width) {
    return [=](at::Bytes& b) { at::put(b, at::partialAt(b, index) + field, value, width); };
}
// Like slice, for the name of partial record index.
Edit partialName(std::uint32_t index, std::uint32_t offset, std::uint32_t length) {
    return [=](at::Bytes& b) {
        at::put(b, at::partialAt(b, index) + at::partialName + at::sliceOffset, offset, 4);
        at::put(b, at::partialAt(b, index) + at::partialName + at::sliceLength, length, 4);
    };
}
// Index 0 is the first pool byte; b.at throws std::out_of_range rather than writing past the
// buffer.
Edit poolByte(std::size_t index, unsigned char value) {
    return [=](at::Bytes& b) { b.at(at::poolAt(b) + index) = value; };
}
// Cuts the archive to size bytes; the rows use it to reach each truncation check in turn.
Edit truncate(std::size_t size) {
    return [=](at::Bytes& b) { b.resize(size); };
}
// Rewrites the three fields of the vector header at archive offset header. data is signed, so rows
// can write nullOffset and offsets that point before the header.
Edit vector(std::size_t header, std::int64_t data, std::uint32_t size, std::uint32_t capacity) {
    return [=](at::Bytes& b) {
        at::put(b, header + at::vecData, static_cast<std::uint64_t>(data), 8);
        at::put(b, header + at::vecSize, size, 4);
        at::put(b, header + at::vecCapacity, capacity, 4);
    };
}
// Applies first, then second, to the same bytes.
Edit both(Edit first, Edit second) {
    return [=](at::Bytes& b) {
        first(b);
        second(b);
    };
}
// For rows whose failure comes from the limits alone.
Edit none() {
    return [](at::Bytes&) {};
}
LimitsEdit defaults() {
    return [](ArchivedTemplateLimits&) {};
}

// A vector's data offset counts from its own header. The nodes header sits at payload 40, because
// the row "nodes at payload 113" writes 73. So sectionPayload - 40 + 1 lands one byte past the
// end, and -41 lands one byte before the start.
constexpr std::uint64_t sectionPayload = 434;  // the payload size of Base::Section
// A vector with this data offset counts as null. The null rows give such a vector a size so that
// it is refused, while "no nodes" shows an empty null nodes vector gets past the headers and fails
// later, at the graph.
constexpr std::int64_t nullOffset = at::nullOffset;

// The failures, in the order the loader checks them. Base::Section has nodes 0 Root,
// 1 Section a, 2 Text x, 3 SectionEnd a, 4 partial Root, 5 Text y, a 22-byte pool and one
// partial p; Base::Indented has 0 Root, 1 indentation Text, 2 Partial p, 3 Variable a.b.c,
// 4 Text, 5 partial Root, 6 Text y.
const std::vector<FailureRow>& failureRows() {
    // Built once on first use and shared by the tests below. Some orders follow from the rows: an
    // empty input is refused even with a zero byte budget, so emptiness is checked before the byte
    // limit. Hi is 234 bytes, since 233 is refused. The preamble is 24 bytes, with the generation
    // at 8 and the fingerprint at 16, and the type version fills 24 to 31. A wrong type version
    // wins over a damaged pool, so it is checked before the checksum.
    static const std::vector<FailureRow> rows = {
        // The preamble and the identity values, before the checksum.
        {"no bytes", Base::Hi, truncate(0), false, defaults(), "Empty Cista archive"},
        {"no bytes, no byte budget", Base::Hi, truncate(0), false,
         [](ArchivedTemplateLimits& l) { l.maxArchiveBytes = 0; }, "Empty Cista archive"},
        {"one byte more than allowed", Base::Hi, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxArchiveBytes = 233; },
         "Cista archive input byte limit exceeded"},
        {"23 bytes", Base::Hi, truncate(23), false, defaults(), "Truncated Cista archive preamble"},
        {"1 byte", Base::Hi, truncate(1), false, defaults(), "Truncated Cista archive preamble"},
        {"magic letter", Base::Hi, put(0, 'X', 1), false, defaults(),
         "Invalid Cista archive preamble magic"},
        {"magic terminator", Base::Hi, put(7, '!', 1), false, defaults(),
         "Invalid Cista archive preamble magic"},
        {"generation 2", Base::Hi, put(8, 2, 8), false, defaults(),
         "Unsupported libquorlane archive format generation"},
        {"generation 4, rest garbage", Base::Hi,
         [](at::Bytes& b) {
             // Garbage fills everything after the generation, the fingerprint included, yet the
             // generation message is what comes out: the generation is checked before the fields
             // after it.
             for (std::size_t i = 16; i < b.size(); ++i) b[i] = 0xA5;
             at::put(b, 8, 4, 8);
         },
         false, defaults(), "Unsupported libquorlane archive format generation"},
        {"fingerprint", Base::Hi, put(16, at::expectedFingerprint() ^ 1, 8), false, defaults(),
         "Unsupported libquorlane archive compatibility"},
        {"preamble alone", Base::Hi, truncate(24), false, defaults(), "Empty Cista archive payload"},
        {"25 bytes", Base::Hi, truncate(25), false, defaults(),
         "Truncated Cista archive type version"},
        {"31 bytes", Base::Hi, truncate(31), false, defaults(),
         "Truncated Cista archive type version"},
        {"type version", Base::Hi, put(24, at::expectedTypeVersion() ^ 0x100, 8), false,
         defaults(), "Unsupported Cista archive type version"},
        {"type version, damaged too", Base::Hi,
         both(put(24, at::expectedTypeVersion() + 1, 8), poolByte(0, 'h')), false, defaults(),
         "Unsupported Cista archive type version"},
        {"32 bytes", Base::Hi, truncate(32), false, defaults(),
         "Truncated Cista archive graph header"},
        {"135 bytes", Base::Hi, truncate(135), false, defaults(),
         "Truncated Cista archive graph header"},

        // The vector headers, before the checksum.
        {"nodes capacity", Base::Section, put(at::nodesHeaderAt + at::vecCapacity, 7, 4), false,
         defaults(), "Invalid Cista archive vector header"},
        {"partials self-allocated", Base::Section,
         put(at::partialsHeaderAt + at::vecSelfAllocated, 1, 1), false, defaults(),
         "Invalid Cista archive vector header"},
        {"bytes capacity", Base::Section, put(at::bytesHeaderAt + at::vecCapacity, 0, 4), false,
         defaults(), "Invalid Cista archive vector header"},
        {"nodes null with a size", Base::Section, put(at::nodesHeaderAt + at::vecData,
                                                      static_cast<std::uint64_t>(nullOffset), 8),
         false, defaults(), "Invalid Cista archive null vector"},
        {"bytes null with a size", Base::Section, vector(at::bytesHeaderAt, nullOffset, 22, 22),
         false, defaults(), "Invalid Cista archive null vector"},
        {"partials empty but pointing", Base::Section, vector(at::partialsHeaderAt, 336, 0, 0),
         false, defaults(), "Invalid Cista archive empty vector pointer"},
        {"nodes before the payload", Base::Section, vector(at::nodesHeaderAt, -41, 6, 6), false,
         defaults(), "Invalid Cista archive vector pointer"},
        {"nodes past the payload", Base::Section,
         vector(at::nodesHeaderAt, static_cast<std::int64_t>(sectionPayload) - 40 + 1, 6, 6), false,
         defaults(), "Invalid Cista archive vector pointer"},
        {"bytes far past the payload", Base::Section,
         vector(at::bytesHeaderAt, INT64_MAX, 22, 22), false, defaults(),
         "Invalid Cista archive vector pointer"},
        {"partials far before the payload", Base::Section,
         vector(at::partialsHeaderAt, nullOffset + 1, 1, 1), false, defaults(),
         "Invalid Cista archive vector pointer"},
        {"nodes one too many", Base::Section, vector(at::nodesHeaderAt, 72, 7, 7), false,
         defaults(), "Invalid Cista archive vector range"},
        {"bytes at the very end", Base::Section,
         vector(at::bytesHeaderAt, static_cast<std::int64_t>(sectionPayload) - 88, 22, 22), false,
         defaults(), "Invalid Cista archive vector range"},
        {"nodes 2^32-1 records", Base::Section,
         vector(at::nodesHeaderAt, 72, 0xFFFFFFFFu, 0xFFFFFFFFu), false, defaults(),
         "Invalid Cista archive vector range"},
        {"nodes at payload 113", Base::Section, vector(at::nodesHeaderAt, 73, 6, 6), false,
         defaults(), "Invalid Cista archive vector alignment"},
        {"partials at payload 401", Base::Section, vector(at::partialsHeaderAt, 337, 1, 1), false,
         defaults(), "Invalid Cista archive vector alignment"},

        // The checksum covers everything from the graph on.
        {"pool byte", Base::Section, poolByte(21, 'z'), false, defaults(), "invalid checksum"},
        {"graph magic", Base::Section, put(at::graphMagicAt, 0, 8), false, defaults(),
         "invalid checksum"},
        {"checksum itself", Base::Section,
         [](at::Bytes& b) { b[at::checksumAt] ^= 1; }, false, defaults(), "invalid checksum"},

        // The graph, with the checksum made right again.
        {"graph magic", Base::Section, put(at::graphMagicAt, 0x51554F5243495355ull, 8), true,
         defaults(), "Invalid Cista archive header"},
        {"no nodes", Base::Section, vector(at::nodesHeaderAt, nullOffset, 0, 0), true, defaults(),
         "Invalid Cista archive header"},
        {"schema 3", Base::Section, put(at::schemaVersionAt, 3, 4), true, defaults(),
         "Unsupported Cista archive schema version"},
        {"6 nodes, 5 allowed", Base::Section, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxNodes = 5; }, "Cista archive node count limit exceeded"},
        {"encoded length", Base::Section, put(at::encodedLengthAt, sectionPayload + 1, 8), true,
         defaults(), "Invalid Cista archive encoded length"},
        {"22 pool bytes, 21 allowed", Base::Section, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxStringBytes = 21; },
         "Cista archive string byte limit exceeded"},
        {"root out of range", Base::Section, put(at::rootAt, 6, 4), true, defaults(),
         "Invalid Cista archive root"},
        {"root is a Section", Base::Section, put(at::rootAt, 1, 4), true, defaults(),
         "Invalid Cista archive root"},
        {"root with a sibling", Base::Section, node(0, at::nodeNextSibling, 4, 4), true,
         defaults(), "Invalid Cista archive root sibling"},
        {"depth 1 with maxDepth 1", Base::Hi, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxDepth = 1; }, "Cista archive nesting limit exceeded"},
        {"depth 2 with maxDepth 2", Base::Section, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxDepth = 2; }, "Cista archive nesting limit exceeded"},
        {"root alone with maxDepth 0", Base::Section, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxDepth = 0; }, "Cista archive nesting limit exceeded"},
        {"all 6 of 6 nodes entered, one more reached", Base::Section,
         node(5, at::nodeNextSibling, 2, 4), true,
         [](ArchivedTemplateLimits& l) { l.maxNodes = 6; }, "Cista archive node count limit exceeded"},
        {"node reached from two trees", Base::Section, node(5, at::nodeNextSibling, 2, 4), true,
         defaults(), "Cista archive nodes must form disjoint trees"},
        {"partial root inside the main tree", Base::Section, partial(0, at::partialRoot, 1, 4), true,
         defaults(), "Cista archive nodes must form disjoint trees"},
        {"siblings in a loop", Base::Section, node(3, at::nodeNextSibling, 2, 4), true, defaults(),
         "Cista archive nodes must form disjoint trees"},
        {"section is its own child", Base::Section, node(1, at::nodeFirstChild, 1, 4), true,
         defaults(), "Cista archive nodes must form disjoint trees"},
        {"partial root is the main root", Base::Section, partial(0, at::partialRoot, 0, 4), true,
         defaults(), "Cista archive nodes must form disjoint trees"},
        {"type Container", Base::Section, node(2, at::nodeType, 0x008, 2), true, defaults(),
         "Invalid Cista archive node type"},
        {"type None", Base::Section, node(2, at::nodeType, 0, 2), true, defaults(),
         "Invalid Cista archive node type"},
        {"type 0x8000", Base::Section, node(2, at::nodeType, 0x8000, 2), true, defaults(),
         "Invalid Cista archive node type"},
        {"type of two bits", Base::Section, node(2, at::nodeType, 0x003, 2), true, defaults(),
         "Invalid Cista archive node type"},
        {"flags 8", Base::Section, node(2, at::nodeFlags, 8, 2), true, defaults(),
         "Invalid Cista archive node flags"},
        {"flags 3 on a Text", Base::Section, node(2, at::nodeFlags, 3, 2), true, defaults(),
         "Invalid Cista archive node flags"},
        {"flags 2 on a SectionEnd", Base::Section, node(3, at::nodeFlags, 2, 2), true, defaults(),
         "Invalid Cista archive node flags"},
        {"flags 6 on the main root", Base::Section, node(0, at::nodeFlags, 6, 2), true, defaults(),
         "Invalid Cista archive node flags"},
        {"flags 7 on the main root", Base::Section, node(0, at::nodeFlags, 7, 2), true, defaults(),
         "Invalid Cista archive node flags"},
        {"flags 0x101", Base::Section, node(2, at::nodeFlags, 0x101, 2), true, defaults(),
         "Invalid Cista archive node flags"},
        {"child flags 4", Base::Section, node(2, at::nodeFlags, 4, 2), true, defaults(),
         "Invalid Cista archive partial indentation metadata"},
        {"child flags 5", Base::Section, node(2, at::nodeFlags, 5, 2), true, defaults(),
         "Invalid Cista archive partial indentation metadata"},
        {"child flags 6 on a Section", Base::Section, node(1, at::nodeFlags, 6, 2), true, defaults(),
         "Invalid Cista archive partial indentation metadata"},
        {"indentation before a Variable", Base::Indented, node(2, at::nodeType, 0x010, 2), true,
         defaults(), "Invalid Cista archive partial indentation metadata"},
        {"indentation that is not blank", Base::Indented, poolByte(1, 'x'), true, defaults(),
         "Invalid Cista archive partial indentation metadata"},
        {"indentation without data", Base::Indented,
         both(node(1, at::nodePresence, 0, 1), slice(1, at::nodeData, 0, 0)), true, defaults(),
         "Invalid Cista archive partial indentation metadata"},
        {"indentation on a Comment", Base::Indented, node(1, at::nodeType, 0x100, 2), true,
         defaults(), "Invalid Cista archive partial indentation metadata"},
        {"indentation as the last child", Base::Indented, node(4, at::nodeFlags, 6, 2), true,
         defaults(), "Invalid Cista archive partial indentation metadata"},
        {"Text partial root with flags 6", Base::Section,
         both(partial(0, at::partialRoot, 5, 4), node(5, at::nodeFlags, 6, 2)), true, defaults(),
         "Invalid Cista archive partial indentation metadata"},
        {"presence 0x11", Base::Section, node(2, at::nodePresence, 0x11, 1), true, defaults(),
         "Invalid Cista archive node presence bits"},
        {"presence 0x80 on the root", Base::Section, node(0, at::nodePresence, 0x80, 1), true,
         defaults(), "Invalid Cista archive node presence bits"},
        {"reserved0", Base::Section, node(2, at::nodeReserved0, 1, 1), true, defaults(),
         "Invalid Cista archive reserved bytes"},
        {"reserved1", Base::Section, node(0, at::nodeReserved1, 0x80, 1), true, defaults(),
         "Invalid Cista archive reserved bytes"},
        {"reserved2", Base::Section, node(5, at::nodeReserved2, 1, 1), true, defaults(),
         "Invalid Cista archive reserved bytes"},
        {"root with data", Base::Section, node(0, at::nodePresence, 0x01, 1), true, defaults(),
         "Invalid Cista archive node data"},
        {"Text without data", Base::Section, node(2, at::nodePresence, 0x00, 1), true, defaults(),
         "Invalid Cista archive node data"},
        {"data past the pool", Base::Section, slice(2, at::nodeData, 22, 1), true, defaults(),
         "Invalid Cista archive string range"},
        {"empty data past the pool", Base::Section, slice(2, at::nodeData, 23, 0), true, defaults(),
         "Invalid Cista archive string range"},
        {"data of wrapping length", Base::Section, slice(2, at::nodeData, 1, 0xFFFFFFFFu), true,
         defaults(), "Invalid Cista archive string range"},
        {"root's absent data past the pool", Base::Section, slice(0, at::nodeData, 30, 0), true,
         defaults(), "Invalid Cista archive string range"},
        {"opening delimiter past the pool", Base::Section, slice(1, at::nodeStart, 21, 2), true,
         defaults(), "Invalid Cista archive string range"},
        {"closing delimiter past the pool", Base::Section, slice(1, at::nodeStop, 0xFFFFFFFFu, 1),
         true, defaults(), "Invalid Cista archive string range"},
        {"original text past the pool", Base::Section, slice(1, at::nodeOriginal, 21, 2), true,
         defaults(), "Invalid Cista archive string range"},
        {"partial name past the pool", Base::Section, partialName(0, 22, 1), true, defaults(),
         "Invalid Cista archive string range"},
        {"indentation past the pool", Base::Indented, slice(1, at::nodeData, 11, 1), true,
         defaults(), "Invalid Cista archive string range"},
        {"root's absent data not zero", Base::Section, slice(0, at::nodeData, 0, 1), true,
         defaults(), "Invalid absent Cista archive node data"},
        {"root's absent data with an offset", Base::Section, slice(0, at::nodeData, 1, 0), true,
         defaults(), "Invalid absent Cista archive node data"},
        {"Text with a child", Base::Section, node(2, at::nodeFirstChild, 3, 4), true, defaults(),
         "Invalid Cista archive node children"},
        {"Partial with a child", Base::Indented, node(2, at::nodeFirstChild, 4, 4), true,
         defaults(), "Invalid Cista archive node children"},
        {"opening delimiter only", Base::Section, node(1, at::nodePresence, 0x0B, 1), true,
         defaults(), "Invalid Cista archive section delimiters"},
        {"closing delimiter only", Base::Section, node(1, at::nodePresence, 0x0D, 1), true,
         defaults(), "Invalid Cista archive section delimiters"},
        {"delimiters on a Text", Base::Section, node(2, at::nodePresence, 0x07, 1), true, defaults(),
         "Invalid Cista archive section delimiters"},
        {"absent delimiters not zero", Base::Section, slice(2, at::nodeStop, 1, 0), true,
         defaults(), "Invalid Cista archive section delimiters"},
        {"original text on a Text", Base::Section, node(2, at::nodePresence, 0x09, 1), true,
         defaults(), "Invalid Cista archive original section text"},
        {"absent original text not zero", Base::Section, node(1, at::nodePresence, 0x07, 1), true,
         defaults(), "Invalid Cista archive original section text"},
        {"a.b.c with 2 parts per node", Base::Indented, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxDataPartsPerNode = 2; },
         "Cista archive per-node data-part limit exceeded"},
        {"a.b.c with 2 parts in all", Base::Indented, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxDataParts = 2; },
         "Cista archive data-part limit exceeded"},
        {"12 parts in all, 11 allowed", Base::Names, none(), false,
         [](ArchivedTemplateLimits& l) { l.maxDataParts = 11; },
         "Cista archive data-part limit exceeded"},
        {"empty name counts one part", Base::Names, slice(2, at::nodeData, 0, 0), true,
         [](ArchivedTemplateLimits& l) { l.maxDataParts = 9; },
         "Cista archive data-part limit exceeded"},
        {"first child out of range", Base::Section, node(0, at::nodeFirstChild, 6, 4), true,
         defaults(), "Invalid Cista archive child index"},
        {"first child 0xFFFFFFFE", Base::Section, node(1, at::nodeFirstChild, 0xFFFFFFFEu, 4), true,
         defaults(), "Invalid Cista archive child index"},
        {"sibling out of range", Base::Section, node(2, at::nodeNextSibling, 6, 4), true,
         defaults(), "Invalid Cista archive sibling index"},

        // The partial table, after the main tree.
        {"partial name empty", Base::Section, partialName(0, 20, 0), true, defaults(),
         "Invalid empty Cista archive partial name"},
        {"partial names b then a", Base::TwoPartials,
         both(partialName(0, 3, 1), partialName(1, 1, 1)), true, defaults(),
         "Cista archive partial names are not canonical"},
        {"partial names equal", Base::TwoPartials, partialName(1, 1, 1), true, defaults(),
         "Cista archive partial names are not canonical"},
        {"partial root out of range", Base::Section, partial(0, at::partialRoot, 6, 4), true,
         defaults(), "Invalid Cista archive partial root"},
        {"partial root noIndex", Base::Section, partial(0, at::partialRoot, at::noIndex, 4), true,
         defaults(), "Invalid Cista archive partial root"},
        {"partial root with a sibling", Base::Section, node(4, at::nodeNextSibling, 5, 4), true,
         defaults(), "Invalid Cista archive partial root sibling"},
        {"node in no tree", Base::Section, node(4, at::nodeFirstChild, at::noIndex, 4), true,
         defaults(), "Unreachable Cista archive node"},
        {"partial tree dropped", Base::Section, vector(at::partialsHeaderAt, nullOffset, 0, 0), true,
         defaults(), "Unreachable Cista archive node"},

        // Parents, blocks and partials named by the data.
        {"parent without a name", Base::Layout, node(1, at::nodeData + at::sliceLength, 0, 4), true, defaults(),
         "Invalid empty Cista archive tag name"},
        {"dynamic partial without a name", Base::Layout, node(6, at::nodeData + at::sliceLength, 0, 4), true,
         defaults(), "Invalid empty Cista archive tag name"},
        {"parent end of another name", Base::Layout, node(5, at::nodeData + at::sliceLength, 0, 4), true,
         defaults(), "Invalid Cista archive parent or block end"},
        {"parent without its end", Base::Layout, node(2, at::nodeNextSibling, at::noIndex, 4), true, defaults(),
         "Invalid Cista archive parent or block end"},
        {"block end turned into a comment", Base::Layout, node(4, at::nodeType, 0x100, 2), true, defaults(),
         "Invalid Cista archive parent or block end"},
        {"parent end turned into a text", Base::Layout, node(5, at::nodeType, 0x002, 2), true, defaults(),
         "Invalid Cista archive parent child"},
        {"override turned into an inverted section", Base::Layout, node(2, at::nodeType, 0x020, 2), true,
         defaults(), "Invalid Cista archive parent child"},
        {"dynamic partial with children", Base::Layout, node(6, at::nodeFirstChild, 8, 4), true, defaults(),
         "Invalid Cista archive node children"},
    };
    return rows;
}

// For each row: build the base, edit it, repair the checksum when the row asks, then compare the
// message and the error loadMessages pairs with it. ASSERT_NE ends this test if a row's message is
// missing from that table.
TEST(ArchiveLoader, EveryFailureHasItsMessageAndError) {
    for (const FailureRow& row : failureRows()) {
        SCOPED_TRACE(row.what);
        at::Bytes bytes = baseBytes(row.base);
        row.edit(bytes);
        // Needed for edits past the checksum; without the repair they would stop at "invalid
        // checksum", as the next test shows.
        if (row.fixChecksum) {
            at::fixChecksum(bytes);
        }
        // Fresh default limits for each row, so one row's limit edit never reaches the next.
        ArchivedTemplateLimits limits;
        row.limits(limits);
        const Outcome outcome = load(bytes, limits);
        EXPECT_EQ(outcome.message, row.message);
        // loadMessages maps each message to one error, so the error is checked through the message
        // rather than listed per row.
        const auto known = loadMessages().find(row.message);
        ASSERT_NE(known, loadMessages().end());
        EXPECT_EQ(outcome.error, known->second);
    }
}

// Only rows that ask for the checksum to be repaired are replayed, with no repair and with default
// limits.
TEST(ArchiveLoader, ChecksumGuardsEveryEditOfTheGraphAndBeyond) {
    // The same edits without the checksum made right again fail on the checksum first.
    for (const FailureRow& row : failureRows()) {
        if (!row.fixChecksum) {
            continue;
        }
        SCOPED_TRACE(row.what);
        at::Bytes bytes = baseBytes(row.base);
        row.edit(bytes);
        // With default limits, "invalid checksum" must come before every rule check these edits
        // would otherwise fail.
        const Outcome outcome = load(bytes, ArchivedTemplateLimits());
        EXPECT_EQ(outcome.message, "invalid checksum");
    }
}

// Compares the messages the rows produce with every message loadMessages knows, so each check in
// that table needs a row here.
TEST(ArchiveLoader, EveryMessageIsProducedByATest) {
    std::set<std::string> produced;
    for (const FailureRow& row : failureRows()) {
        produced.insert(row.message);
    }
    // Two checks cannot be reached by edits through the public loader: its own copy is
    // always aligned, and no parent hands the node check an index it has not checked.
    // ArchiveLoader.UnalignedPayloadIsRefused and ArchiveValidator.NodeIndexIsChecked
    // produce them.
    produced.insert("Unaligned Cista archive buffer");
    produced.insert("Invalid Cista archive node index");
    std::set<std::string> all;
    for (const auto& [message, error] : loadMessages()) {
        all.insert(message);
    }
    EXPECT_EQ(produced, all);
}

// Each row keeps the rules, and the checksum is always repaired, so an edit is judged only by the
// rules. Limit rows mark the edges: maxDepth must exceed the depth, since Hi at depth 1 loads with
// 2 but not with 1, while node, pool and byte limits may equal the count.
TEST(ArchiveLoader, GoodArchivesLoadAndEditsThatKeepTheRulesToo) {
    struct Row {
        const char* what;
        Base base;
        Edit edit;
        LimitsEdit limits;
    };
    // The Names archive has 12 parts. Emptying node 2's name lets a limit of 10 pass where 9
    // fails, so that name had three parts and now counts one.
    const std::vector<Row> rows = {
        {"hi", Base::Hi, none(), defaults()},
        {"section", Base::Section, none(), defaults()},
        {"indented", Base::Indented, none(), defaults()},
        {"two partials", Base::TwoPartials, none(), defaults()},
        {"exactly the byte limit", Base::Hi, none(),
         [](ArchivedTemplateLimits& l) { l.maxArchiveBytes = 234; }},
        {"exactly the node limit", Base::Section, none(),
         [](ArchivedTemplateLimits& l) { l.maxNodes = 6; }},
        {"exactly the pool limit", Base::Section, none(),
         [](ArchivedTemplateLimits& l) { l.maxStringBytes = 22; }},
        {"depth 1 with maxDepth 2", Base::Hi, none(),
         [](ArchivedTemplateLimits& l) { l.maxDepth = 2; }},
        {"depth 2 with maxDepth 3", Base::Section, none(),
         [](ArchivedTemplateLimits& l) { l.maxDepth = 3; }},
        {"a.b.c with 3 parts per node", Base::Indented, none(),
         [](ArchivedTemplateLimits& l) { l.maxDataPartsPerNode = 3; }},
        {"a.b.c with 3 parts in all", Base::Indented, none(),
         [](ArchivedTemplateLimits& l) { l.maxDataParts = 3; }},
        {"12 parts in all, 12 allowed", Base::Names, none(),
         [](ArchivedTemplateLimits& l) { l.maxDataParts = 12; }},
        {"empty name counts one part, 10 allowed", Base::Names, slice(2, at::nodeData, 0, 0),
         [](ArchivedTemplateLimits& l) { l.maxDataParts = 10; }},
        {"empty data at the end of the pool", Base::Section, slice(2, at::nodeData, 22, 0),
         defaults()},
        {"empty indentation", Base::Indented, slice(1, at::nodeData, 2, 0), defaults()},
        {"tab indentation", Base::Indented, poolByte(0, '\t'), defaults()},
        {"escaped section", Base::Section, node(1, at::nodeFlags, 1, 2), defaults()},
        {"standalone Text", Base::Section, node(2, at::nodeFlags, 2, 2), defaults()},
        // Readers follow the headers, wherever inside the payload they point: a pool that
        // starts one byte earlier (overlapping the partial record) still loads.
        {"pool read one byte earlier", Base::Section,
         vector(at::bytesHeaderAt, 323, 22, 22), defaults()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        at::Bytes bytes = baseBytes(row.base);
        row.edit(bytes);
        at::fixChecksum(bytes);
        ArchivedTemplateLimits limits;
        row.limits(limits);
        // An empty message means the load returned a non-empty template.
        EXPECT_EQ(load(bytes, limits).message, "");
    }
}

// The partial-root check accepts a type other than Root. The table is edited before encoding, so
// the encoded archive carries a matching checksum.
TEST(ArchiveLoader, PartialRootOfAnotherTypeIsFine) {
    // Partial root of type OpaqueGroup: node 4 becomes an OpaqueGroup with data.
    at::Table table = at::exampleSection();
    table.nodes[4].type = at::OpaqueGroup;
    // add places "g" in the pool and returns its slice. HasData is set too, since the failure rows
    // refuse a node whose presence bits disagree with its data.
    table.nodes[4].data = table.add("g");
    table.nodes[4].presence = at::HasData;
    EXPECT_EQ(load(at::encode(table), ArchivedTemplateLimits()).message, "");
}

// validateProtectedArchive checks bytes in place, so each shift from 1 to 7 moves the archive off
// its 8-byte alignment and is refused. PlacedBytes keeps the bytes alive for the view.
TEST(ArchiveLoader, UnalignedPayloadIsRefused) {
    const at::Bytes bytes = at::encode(at::exampleSection());
    // Shift 0 is left out, because PlacedBytes then starts on an 8-aligned address.
    for (std::size_t shift = 1; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        const PlacedBytes placed(bytes, shift);
        try {
            qb::validateProtectedArchive(placed.view(), ArchivedTemplateLimits());
            // Reached only if validation returns; the test then records a failure instead of
            // passing silently.
            ADD_FAILURE() << "loaded";
        } catch (const ArchivedTemplateException& failure) {
            EXPECT_STREQ(failure.what(), "Unaligned Cista archive buffer");
            EXPECT_EQ(failure.reason(), Error::Invalid);
        }
        // The public loader works on its own aligned copy.
        EXPECT_TRUE(quorlane::loadArchivedTemplate(placed.view(), ArchivedTemplateLimits()));
    }
    // Identity values are checked before alignment.
    at::Bytes other = bytes;
    // The type version at offset 24 is zeroed and the bytes are placed at shift 3; the
    // type-version message, not the alignment one, must come out.
    at::put(other, 24, 0, 8);
    const PlacedBytes placed(other, 3);
    try {
        qb::validateProtectedArchive(placed.view(), ArchivedTemplateLimits());
        ADD_FAILURE() << "loaded";
    } catch (const ArchivedTemplateException& failure) {
        EXPECT_STREQ(failure.what(), "Unsupported Cista archive type version");
    }
}

// exampleEmptyRoot encodes to 184 bytes. A limit of 183 is refused by the public loader and by the
// in-place check alike, and 184 loads.
TEST(ArchiveLoader, ByteLimitIsAppliedByTheCheckToo) {
    // The loader refuses before copying; the check itself refuses the same way.
    const at::Bytes bytes = at::encode(at::exampleEmptyRoot());
    ArchivedTemplateLimits limits;
    limits.maxArchiveBytes = 183;
    EXPECT_EQ(load(bytes, limits).message, "Cista archive input byte limit exceeded");
    // Shift 0, so alignment cannot be what fails.
    const PlacedBytes placed(bytes);
    try {
        qb::validateProtectedArchive(placed.view(), limits);
        ADD_FAILURE() << "loaded";
    } catch (const ArchivedTemplateException& failure) {
        EXPECT_STREQ(failure.what(), "Cista archive input byte limit exceeded");
        EXPECT_EQ(failure.reason(), Error::LimitExceeded);
    }
    limits.maxArchiveBytes = 184;
    EXPECT_EQ(load(bytes, limits).message, "");
}

// Node 3 of Indented is its Variable. Setting it to type 0x008, which the "type Container" row
// shows is refused, gives a failing archive with a matching checksum. The good archive leaves both
// strings empty.
TEST(ArchiveLoader, BothOverloadsBehaveAlike) {
    const at::Bytes good = at::encode(at::exampleIndented());
    at::Bytes bad = good;
    at::put(bad, at::nodeAt(3) + at::nodeType, 0x008, 2);
    at::fixChecksum(bad);
    // The cast gives both pointers one type for the braced list.
    for (const at::Bytes* bytes : {&good, static_cast<const at::Bytes*>(&bad)}) {
        std::string fromVector, fromView;
        try {
            quorlane::loadArchivedTemplate(*bytes, ArchivedTemplateLimits());
        } catch (const ArchivedTemplateException& failure) {
            fromVector = failure.what();
        }
        // The view overload reads a std::string copy, so the two loads see the same bytes in
        // different memory.
        const std::string copy(at::view(*bytes));
        try {
            quorlane::loadArchivedTemplate(std::string_view(copy), ArchivedTemplateLimits());
        } catch (const ArchivedTemplateException& failure) {
            fromView = failure.what();
        }
        EXPECT_EQ(fromVector, fromView);
    }
}

// The loader keeps its own copy: zeroing and freeing the caller's vector afterwards leaves the
// loaded bytes equal to the original.
TEST(ArchiveLoader, LoadedArchiveOwnsItsBytes) {
    at::Bytes bytes = at::encode(at::exampleSection());
    const at::Bytes original = bytes;
    quorlane::ArchivedTemplate loaded =
        quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits());
    std::fill(bytes.begin(), bytes.end(), 0);  // the caller reuses its buffer
    bytes.clear();
    bytes.shrink_to_fit();
    // detail::archivedTemplateBytes exposes the loaded state; its graph pointer must sit 40 bytes
    // past the start of the copy.
    const auto state = quorlane::detail::archivedTemplateBytes(loaded);
    // Compared with the saved copy, since the caller's buffer is gone by now.
    EXPECT_EQ(at::Bytes(state.data, state.data + state.size), original);
    EXPECT_EQ(state.graph, state.data + 40);

    // Copies share the state; a move empties its source.
    const quorlane::ArchivedTemplate copy = loaded;
    EXPECT_EQ(quorlane::detail::archivedTemplateBytes(copy).data, state.data);
    quorlane::ArchivedTemplate moved = std::move(loaded);
    EXPECT_TRUE(loaded.empty());  // NOLINT(bugprone-use-after-move): moving empties
    EXPECT_FALSE(static_cast<bool>(loaded));
    EXPECT_EQ(quorlane::detail::archivedTemplateBytes(moved).data, state.data);
    // A moved-from template reports a null data pointer.
    EXPECT_EQ(quorlane::detail::archivedTemplateBytes(loaded).data, nullptr);

    // A default-constructed template is empty and converts to false, like a moved-from one.
    const quorlane::ArchivedTemplate none;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(static_cast<bool>(none));
}

// Reason values outside the three named ones, such as 3 or all bits set, map to Invalid.
TEST(ArchiveLoader, FailureReasonsMapToErrors) {
    using qb::ArchiveFailureReason;
    EXPECT_EQ(qb::archivedTemplateErrorFor(ArchiveFailureReason::Invalid), Error::Invalid);
    EXPECT_EQ(qb::archivedTemplateErrorFor(ArchiveFailureReason::Unsupported), Error::Unsupported);
    EXPECT_EQ(qb::archivedTemplateErrorFor(ArchiveFailureReason::LimitExceeded),
              Error::LimitExceeded);
    EXPECT_EQ(qb::archivedTemplateErrorFor(static_cast<ArchiveFailureReason>(3)), Error::Invalid);
    EXPECT_EQ(qb::archivedTemplateErrorFor(static_cast<ArchiveFailureReason>(0xFFFFFFFFu)),
              Error::Invalid);

    // Loading fails with the internal exception, anything else with a plain one.
    try {
        // With the Load context, failArchive throws ArchiveReadException carrying both the message
        // and the reason.
        qb::failArchive(qb::ArchiveFailureContext::Load, ArchiveFailureReason::Unsupported, "m");
    } catch (const qb::ArchiveReadException& failure) {
        EXPECT_STREQ(failure.what(), "m");
        EXPECT_EQ(failure.reason(), ArchiveFailureReason::Unsupported);
    }
    // Write and an out-of-range context must not raise the internal exception; the message still
    // reaches a quorlane::Exception handler.
    for (const auto context : {qb::ArchiveFailureContext::Write,
                               static_cast<qb::ArchiveFailureContext>(7)}) {
        try {
            qb::failArchive(context, ArchiveFailureReason::LimitExceeded, "w");
        } catch (const qb::ArchiveReadException&) {
            ADD_FAILURE() << "internal exception outside loading";
        } catch (const quorlane::Exception& failure) {
            EXPECT_STREQ(failure.what(), "w");
        }
    }
}

}  // namespace
