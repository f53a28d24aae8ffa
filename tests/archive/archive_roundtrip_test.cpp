// Generated templates round the whole cycle: compile, write, load, render. What each archive
// needs of every limit is measured here from the trees and the bytes, independently of the
// writer; under limits just around those needs the writer and the loader must accept and
// refuse alike (refusals naming a limit that is short), an accepted write must give the
// same bytes as an unlimited one, and the archive must render what the compiled template
// renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive_tables.hpp"
#include "archive_trees.hpp"
#include "quorlane/quorlane.hpp"

namespace {

namespace at = archive_tables;
using quorlane::ArchivedTemplateException;
using quorlane::ArchivedTemplateLimits;
using quorlane::CompiledTemplate;
using quorlane::Data;
using quorlane::Node;
using Compiled = std::map<std::string, CompiledTemplate>;

/// Random template text over the whole language: text and line ends, escaped and raw
/// variables with dotted names, sections, inverted sections, comments, partials (standalone
/// or not) and delimiter changes.
class TemplateGenerator {
public:
    explicit TemplateGenerator(std::uint32_t seed) : rng_(seed) {}

    std::string make(int depth) {
        open_ = "{{";
        close_ = "}}";
        return body(depth);
    }

    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }

private:
    std::string pick(const std::vector<std::string>& from) { return from[below(static_cast<std::uint32_t>(from.size()))]; }

    std::string tag(const std::string& inside) { return open_ + inside + close_; }

    std::string body(int depth) {
        std::string out;
        const std::uint32_t pieces = below(7);
        for (std::uint32_t i = 0; i < pieces; ++i) out += piece(depth);
        return out;
    }

    std::string piece(int depth) {
        static const std::vector<std::string> names = {"a", "b", "a.b", "c.d.e", "x", "list", ".", "missing", "a..b"};
        static const std::vector<std::string> sections = {"a", "list", "obj", "flag", "missing", "a.b", "empty"};
        switch (below(depth > 0 ? 12 : 9)) {
        case 0: return pick({"text", " ", "\n", "  ", "<p>", "a.b", "&"});
        case 1: return tag(pick(names));
        case 2: return tag("&" + pick(names));
        case 3: return open_ == "{{" ? "{{{" + pick(names) + "}}}" : tag(" " + pick(names) + " ");
        case 4: return tag("! note." + pick(names) + " ");
        case 5: return tag(">" + pick({"p1", "p2", "nowhere", "p.q"}));
        case 6: return "\n  " + tag(">" + pick({"p1", "p2"})) + "\n";
        case 7: return "\n" + tag("!standalone") + "\n";
        case 8: {
            // New delimiters for the rest of the text (never the ones in force: the tag
            // could not be closed).
            const std::vector<std::pair<std::string, std::string>> pairs = {{"<%", "%>"}, {"{{", "}}"}, {"[", "]"}};
            std::uint32_t choice = below(static_cast<std::uint32_t>(pairs.size()));
            if (pairs[choice].first == open_) choice = (choice + 1) % pairs.size();
            const auto& next = pairs[choice];
            std::string change = tag("=" + next.first + " " + next.second + "=");
            open_ = next.first;
            close_ = next.second;
            return change;
        }
        default: {
            const std::string name = pick(sections);
            const std::string sigil = below(3) == 0 ? "^" : "#";
            const bool standalone = below(2) == 0;
            std::string out = (standalone ? "\n" : "") + tag(sigil + name) + (standalone ? "\n" : "");
            out += body(depth - 1);
            out += (standalone ? "\n" : "") + tag("/" + name) + (standalone ? "\n" : "");
            return out;
        }
        }
    }

    std::mt19937 rng_;
    std::string open_;
    std::string close_;
};

/// What an archive needs of each limit, measured from the trees and the bytes.
struct Needs {
    std::uint64_t archiveBytes = 0;
    std::uint64_t depth = 0;  // maxDepth must be above the deepest level
    std::uint64_t nodes = 0;
    std::uint64_t stringBytes = 0;
    std::uint64_t partsPerNode = 0;
    std::uint64_t parts = 0;
};

void measure(const Node& node, std::uint64_t depth, Needs& needs) {
    needs.depth = std::max(needs.depth, depth + 1);
    using T = Node::Type;
    const bool named = node.type == T::NamedMarker || node.type == T::Variable || node.type == T::InvertedSection ||
                       node.type == T::Section || node.type == T::SectionEnd;
    if (named && node.data) {
        const auto parts = 1 + static_cast<std::uint64_t>(std::count(node.data->begin(), node.data->end(), '.'));
        needs.partsPerNode = std::max(needs.partsPerNode, parts);
        needs.parts += parts;
    }
    for (const auto& child : node.children) measure(*child, depth + 1, needs);
}

Needs measure(const CompiledTemplate& main, const Compiled& partials, const at::Bytes& bytes) {
    Needs needs;
    measure(*main.archivedTemplateRoot(), 0, needs);
    for (const auto& [name, partial] : partials) measure(*partial.archivedTemplateRoot(), 0, needs);
    needs.archiveBytes = bytes.size();
    needs.nodes = at::get(bytes, at::nodesHeaderAt + at::vecSize, 4);
    needs.stringBytes = at::get(bytes, at::bytesHeaderAt + at::vecSize, 4);
    return needs;
}

/// The refusals that name each short limit, for the writer and for the loader.
std::set<std::string> expectedMessages(const Needs& needs, const ArchivedTemplateLimits& limits, bool writer) {
    std::set<std::string> messages;
    if (limits.maxArchiveBytes < needs.archiveBytes)
        messages.insert(writer ? "Cista archive output byte limit exceeded" : "Cista archive input byte limit exceeded");
    if (limits.maxDepth < needs.depth) messages.insert("Cista archive nesting limit exceeded");
    if (limits.maxNodes < needs.nodes) messages.insert("Cista archive node count limit exceeded");
    if (limits.maxStringBytes < needs.stringBytes) messages.insert("Cista archive string byte limit exceeded");
    if (limits.maxDataPartsPerNode < needs.partsPerNode)
        messages.insert("Cista archive per-node data-part limit exceeded");
    if (limits.maxDataParts < needs.parts) messages.insert("Cista archive data-part limit exceeded");
    return messages;
}

std::uint64_t around(std::uint64_t need, std::uint32_t choice) {
    switch (choice) {
    case 0: return need == 0 ? 0 : need - 1;
    case 1: return need;
    case 2: return need + 1;
    default: return UINT64_MAX;
    }
}

Data roundTripData() {
    return Data::fromJSON(R"({"a": {"b": "A.B<", "": {"b": "gap"}}, "b": "B&", "c": {"d": {"e": 5}},
        "x": "X", "list": [{"x": 1}, {"x": "two", "a": {"b": "inner"}}], "obj": {"a": "OA", "flag": false},
        "flag": true, "empty": []})");
}

std::string renderOutcome(const std::function<std::string()>& render) {
    try {
        return render();
    } catch (const quorlane::Exception& failure) {
        return std::string("failed: ") + failure.what();
    }
}

TEST(ArchiveRoundTrip, WriterAndLoaderAgreeOnEveryLimitAndArchivesRenderAsCompiled) {
    TemplateGenerator generator(20261212);
    const Data data = roundTripData();
    int templates = 0;
    int accepted = 0;
    int refused = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const std::string mainText = generator.make(3);
        const std::string p1 = generator.below(4) != 0 ? generator.make(2) : "";
        const std::string p2 = generator.below(3) == 0 ? generator.make(1) : "";
        SCOPED_TRACE("template: " + mainText + "\np1: " + p1 + "\np2: " + p2);
        CompiledTemplate main;
        Compiled partials;
        try {
            main = quorlane::compile(mainText);
            if (!p1.empty()) partials.emplace("p1", quorlane::compile(p1));
            if (!p2.empty()) partials.emplace("p2", quorlane::compile(p2));
        } catch (const quorlane::TokenizerException&) {
            continue;  // a generated text that is not a template
        }
        ++templates;

        const at::Bytes whole = quorlane::serializeArchivedTemplate(main, partials, archive_trees::unlimited());
        EXPECT_EQ(quorlane::serializeArchivedTemplate(main, partials, archive_trees::unlimited()), whole);
        const Needs needs = measure(main, partials, whole);
        ASSERT_EQ(needs.archiveBytes, 136 + 48 * needs.nodes +
                                          12 * at::get(whole, at::partialsHeaderAt + at::vecSize, 4) +
                                          needs.stringBytes);

        // The archive renders what the compiled template renders. Partials that call each
        // other end at the nesting limit; the visit budget keeps every render short.
        quorlane::RenderLimits renderLimits;
        renderLimits.maxNodeVisits = 200000;
        const quorlane::ArchivedTemplate loaded = quorlane::loadArchivedTemplate(whole, archive_trees::unlimited());
        EXPECT_EQ(renderOutcome([&] { return quorlane::render(loaded, data, renderLimits); }),
                  renderOutcome([&] { return quorlane::render(main, data, partials, renderLimits); }));

        for (int round = 0; round < 6; ++round) {
            ArchivedTemplateLimits limits;
            limits.maxArchiveBytes = around(needs.archiveBytes, generator.below(4));
            limits.maxDepth = around(needs.depth, generator.below(4));
            limits.maxNodes = around(needs.nodes, generator.below(4));
            limits.maxStringBytes = around(needs.stringBytes, generator.below(4));
            limits.maxDataPartsPerNode = around(needs.partsPerNode, generator.below(4));
            limits.maxDataParts = around(needs.parts, generator.below(4));

            const std::set<std::string> writerShort = expectedMessages(needs, limits, true);
            const std::set<std::string> loaderShort = expectedMessages(needs, limits, false);
            std::string writerFailure;
            try {
                EXPECT_EQ(quorlane::serializeArchivedTemplate(main, partials, limits), whole);
            } catch (const quorlane::Exception& failure) {
                writerFailure = failure.what();
            }
            std::string loaderFailure;
            try {
                EXPECT_TRUE(quorlane::loadArchivedTemplate(whole, limits));
            } catch (const ArchivedTemplateException& failure) {
                loaderFailure = failure.what();
                EXPECT_EQ(failure.reason(), quorlane::ArchivedTemplateError::LimitExceeded) << loaderFailure;
            }
            if (writerShort.empty()) {
                EXPECT_EQ(writerFailure, "");
                EXPECT_EQ(loaderFailure, "");
                ++accepted;
            } else {
                EXPECT_EQ(writerShort.count(writerFailure), 1u) << "writer: " << writerFailure;
                EXPECT_EQ(loaderShort.count(loaderFailure), 1u) << "loader: " << loaderFailure;
                ++refused;
            }
        }
    }
    // Most texts were templates, and both sides of the edge were reached often.
    EXPECT_GT(templates, 300) << templates;
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
