// One fuzz input through the archive loader, shared by the fuzzer and by the test that runs
// the seed corpus.
//
// The loader must either accept the bytes or throw `ArchivedTemplateException`; anything
// else escapes from here (and is a finding). An accepted archive is then walked again, with
// an explicit stack and without trusting anything the loader proved, to check what rendering
// relies on. Because random edits almost never keep the identity values and the checksum
// right, each input is also loaded with those fixed up, so that the graph checks are
// reached; and once more under tight limits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/cista_loader.hpp"
#include "archive/cista_state.hpp"
#include "hash.hpp"
#include "quorlane/archive.hpp"

namespace archive_fuzz {
// Local to each program that includes it, like the archive internals it checks.
namespace {

namespace qb = quorlane_benchmark;

/// Tight limits that small inputs can reach.
inline quorlane::ArchivedTemplateLimits tightLimits() {
    quorlane::ArchivedTemplateLimits limits;
    limits.maxArchiveBytes = 4096;
    limits.maxDepth = 4;
    limits.maxNodes = 12;
    limits.maxStringBytes = 64;
    limits.maxDataPartsPerNode = 3;
    limits.maxDataParts = 8;
    return limits;
}

/// Checks an accepted archive independently of the validator; "" when it holds.
inline std::string checkAcceptedArchive(const quorlane::detail::ArchivedTemplateBytes& loaded,
                                        const quorlane::ArchivedTemplateLimits& limits) {
    const unsigned char* begin = loaded.data;
    const unsigned char* end = loaded.data + loaded.size;
    if (loaded.graph != begin + 40) return "graph not at archive offset 40";
    const auto* graph = static_cast<const qb::ArchiveGraph*>(loaded.graph);
    auto inside = [&](const void* first, std::uint64_t bytes) {
        const auto* p = static_cast<const unsigned char*>(first);
        return p >= begin + 24 && p <= end && bytes <= static_cast<std::uint64_t>(end - p);
    };
    const std::uint64_t n = graph->nodes.size();
    const std::uint64_t poolSize = graph->bytes.size();
    if (n == 0 || n > limits.maxNodes) return "node count";
    if (!inside(graph->nodes.data(), n * sizeof(qb::ArchiveNode))) return "nodes outside";
    if (reinterpret_cast<std::uintptr_t>(graph->nodes.data()) % 4 != 0) return "nodes unaligned";
    if (graph->partials.size() > 0) {
        if (!inside(graph->partials.data(), graph->partials.size() * sizeof(qb::ArchivePartial)))
            return "partials outside";
        if (reinterpret_cast<std::uintptr_t>(graph->partials.data()) % 4 != 0)
            return "partials unaligned";
    }
    if (poolSize > 0 && !inside(graph->bytes.data(), poolSize)) return "pool outside";
    if (poolSize > limits.maxStringBytes) return "pool limit";
    if (graph->encodedLength != loaded.size - 24) return "encoded length";

    auto slice = [&](qb::ArchiveSlice s) { return std::uint64_t{s.offset} + s.length <= poolSize; };
    auto text = [&](qb::ArchiveSlice s) {
        return std::string_view(reinterpret_cast<const char*>(graph->bytes.data()) + s.offset,
                                s.length);
    };
    std::vector<bool> seen(n, false);
    std::uint64_t parts = 0;
    std::uint64_t reached = 0;
    if (limits.maxDepth == 0) return "accepted under maxDepth 0";
    const std::uint64_t maxDepth = std::min<std::uint64_t>(255, limits.maxDepth - 1);

    auto walkTree = [&](std::uint32_t root) -> std::string {
        if (root >= n) return "root index";
        if (graph->nodes[root].nextSibling != qb::noIndex) return "root sibling";
        std::vector<std::pair<std::uint32_t, std::uint64_t>> stack = {{root, 0}};
        while (!stack.empty()) {
            const auto [index, depth] = stack.back();
            stack.pop_back();
            if (index >= n) return "index";
            if (seen[index]) return "node reached twice";
            seen[index] = true;
            ++reached;
            if (depth > maxDepth) return "too deep";
            const qb::ArchiveNode& node = graph->nodes[index];
            const std::uint32_t type = node.type;
            if (!quorlane::detail::kindIsArchivable(type)) return "type";
            const bool isText = type == 0x002, isSection = type == 0x040;
            if (node.flags != 0 && node.flags != 1 &&
                !(isText && (node.flags == 2 || node.flags == 6)))
                return "flags";
            if ((node.presence & 1) != (type != 0x001 ? 1 : 0)) return "data presence";
            if (!slice(node.data) || !slice(node.startSequence) || !slice(node.stopSequence) ||
                !slice(node.originalSectionText))
                return "slice";
            if (((node.presence >> 1) & 1) != ((node.presence >> 2) & 1)) return "delimiters";
            if ((node.presence & 0x0E) != 0 && !isSection) return "section strings";
            if (node.presence > 15 || node.reserved0 || node.reserved1 || node.reserved2)
                return "reserved";
            if (quorlane::detail::kindHasDottedName(type)) {
                std::uint64_t p = 1;
                for (char c : text(node.data)) p += c == '.';
                if (p > limits.maxDataPartsPerNode) return "parts per node";
                parts += p;
                if (parts > limits.maxDataParts) return "parts";
            }
            if (node.firstChild != qb::noIndex && !quorlane::detail::kindMayOwnChildren(type))
                return "children";
            if (node.flags == 6) {
                if (depth == 0) return "indentation root";
                if (node.nextSibling >= n) return "indentation not before a partial";
                const std::uint32_t next = graph->nodes[node.nextSibling].type;
                // A partial, a parent, a block, or a partial named by the data.
                if (next != 0x200 && next != 0x800 && next != 0x1000 && next != 0x2000 && next != 0x4000)
                    return "indentation not before a partial";
                for (char c : text(node.data))
                    if (c != ' ' && c != '\t') return "indentation text";
            }
            // Parents (0x800, 0x4000), blocks (0x1000) and partials named by the data (0x2000)
            // have names; parents and blocks end with a SectionEnd (0x080) of their name, and
            // parents hold nothing but blocks before it.
            const bool isParent = type == 0x800 || type == 0x4000;
            if ((isParent || type == 0x1000 || type == 0x2000) && node.data.length == 0) return "empty name";
            if (isParent || type == 0x1000) {
                std::uint32_t last = qb::noIndex;
                std::uint64_t count = 0;
                for (std::uint32_t c = node.firstChild; c != qb::noIndex; c = graph->nodes[c].nextSibling) {
                    if (c >= n || ++count > n) return "child chain";
                    const qb::ArchiveNode& child = graph->nodes[c];
                    if (isParent && child.type != 0x1000 && !(child.type == 0x080 && child.nextSibling == qb::noIndex))
                        return "parent holds more than blocks";
                    last = c;
                }
                if (last == qb::noIndex) return "no end";
                const qb::ArchiveNode& endNode = graph->nodes[last];
                if (endNode.type != 0x080 || (endNode.presence & 1) == 0 || !slice(endNode.data) ||
                    text(endNode.data) != text(node.data))
                    return "end of another name";
            }
            // Children in order; the sibling chain is bounded by the node count.
            std::uint64_t count = 0;
            for (std::uint32_t c = node.firstChild; c != qb::noIndex;
                 c = graph->nodes[c].nextSibling) {
                if (c >= n || ++count > n) return "child chain";
                stack.push_back({c, depth + 1});
            }
        }
        return "";
    };

    if (graph->root >= n || graph->nodes[graph->root].type != 0x001) return "main root";
    if (std::string problem = walkTree(graph->root); !problem.empty()) return problem;
    for (std::uint32_t i = 0; i < graph->partials.size(); ++i) {
        const qb::ArchivePartial& partial = graph->partials[i];
        if (!slice(partial.name) || partial.name.length == 0) return "partial name";
        if (i > 0 &&
            qb::compareArchiveNames(text(graph->partials[i - 1].name), text(partial.name)) >= 0)
            return "partial order";
        if (std::string problem = walkTree(partial.root); !problem.empty()) return problem;
    }
    if (reached != n) return "unreached nodes";
    return "";
}

/// Loads `bytes`; a refusal must be an `ArchivedTemplateException` (anything else escapes);
/// an acceptance must pass `checkAcceptedArchive`. Returns "" or the problem found.
inline std::string loadAndCheck(std::string_view bytes,
                                const quorlane::ArchivedTemplateLimits& limits) {
    quorlane::ArchivedTemplate loaded;
    try {
        loaded = quorlane::loadArchivedTemplate(bytes, limits);
    } catch (const quorlane::ArchivedTemplateException& refused) {
        if (std::string_view(refused.what()).empty()) return "refused without a message";
        return "";
    }
    if (!loaded) return "accepted but empty";
    const auto state = quorlane::detail::archivedTemplateBytes(loaded);
    if (state.size != bytes.size() ||
        (state.size != 0 && std::memcmp(state.data, bytes.data(), state.size) != 0))
        return "loaded bytes differ";
    return checkAcceptedArchive(state, limits);
}

/// `bytes` with the identity values made those of this build, optionally `encodedLength`
/// made the payload size, and the checksum made right.
inline std::string repaired(std::string_view bytes, bool fixEncodedLength) {
    std::string fixed(bytes);
    auto put64 = [&fixed](std::size_t at, std::uint64_t value) {
        for (int i = 0; i < 8 && at + i < fixed.size(); ++i)
            fixed[at + i] = static_cast<char>(value >> (8 * i));
    };
    fixed.replace(0, std::min<std::size_t>(8, fixed.size()), std::string("QUORARC\0", 8), 0,
                  std::min<std::size_t>(8, fixed.size()));
    put64(8, qb::formatGeneration);
    put64(16, qb::archiveCompatibilityFingerprint());
    put64(24, qb::archiveTypeVersion());
    if (fixEncodedLength && fixed.size() >= 64) put64(56, fixed.size() - 24);
    if (fixed.size() >= 40) {
        put64(32, quorlane_cista_xxh3_64bits_with_seed(fixed.data() + 40, fixed.size() - 40, 0));
    }
    return fixed;
}

/// The whole harness for one input; "" when everything held.
inline std::string runArchiveLoadInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quorlane::ArchivedTemplateLimits defaults;
    if (std::string problem = loadAndCheck(bytes, defaults); !problem.empty()) return problem;
    for (const bool fixLength : {false, true}) {
        const std::string fixed = repaired(bytes, fixLength);
        if (std::string problem = loadAndCheck(fixed, defaults); !problem.empty())
            return "repaired: " + problem;
        if (std::string problem = loadAndCheck(fixed, tightLimits()); !problem.empty())
            return "repaired, tight limits: " + problem;
    }
    return "";
}

}  // namespace
}  // namespace archive_fuzz
