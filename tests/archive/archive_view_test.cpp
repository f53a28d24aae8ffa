// The archive's node view on its own: names split exactly as the tokenizer splits them, the
// word-at-a-time search for dots at every length and position, and what a view gives for
// each field of a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/cista_render.hpp"
#include "archive/cista_state.hpp"
#include "archive_tables.hpp"
#include "quorlane/quorlane.hpp"

namespace {

namespace at = archive_tables;
namespace qb = quorlane_benchmark;
using quorlane::ArchivedTemplateLimits;

TEST(ArchiveView, FindsTheFirstDotAtEveryLengthAndPosition) {
    // Names at the end of their buffer (the search may not read past it) and inside a
    // longer one (it may read ahead, but must not report a dot beyond the name).
    for (std::size_t length = 0; length <= 24; ++length) {
        for (std::size_t dot = 0; dot <= length; ++dot) {
            std::string name;
            for (std::size_t i = 0; i < length; ++i) name += i % 3 == 2 ? '\xE9' : 'a';  // bytes above 0x7F too
            if (dot < length) name[dot] = '.';
            const std::string padded = name + "x.........";  // dots one byte past the name
            for (const std::string* buffer : {static_cast<const std::string*>(&name), &padded}) {
                const char* begin = buffer->data();
                const char* end = begin + length;
                const char* limit = begin + buffer->size();
                SCOPED_TRACE(std::to_string(length) + " bytes, dot at " + std::to_string(dot) +
                             (buffer == &padded ? ", more bytes follow" : ", at the end"));
                EXPECT_EQ(quorlane::detail::findNameDot(begin, end, limit) - begin, std::find(begin, end, '.') - begin);
            }
        }
    }
}

/// The parts an archived Variable gives, and the parts the tokenizer stored for it. With
/// `measured`, the view knows every part from the table a load measures; without, it splits
/// the whole name as it reads it.
std::vector<std::string> archivedParts(const std::string& name, std::vector<std::string>* compiledParts,
                                       bool measured) {
    const quorlane::CompiledTemplate compiled = quorlane::compile("{{" + name + "}}");
    const quorlane::Node& variable = *compiled.archivedTemplateRoot()->children.at(0);
    *compiledParts = variable.dataParts.empty() ? std::vector<std::string>{*variable.data} : variable.dataParts;
    const quorlane::ArchivedTemplate archived = quorlane::loadArchivedTemplate(
        quorlane::serializeArchivedTemplate(compiled, {}, ArchivedTemplateLimits()), ArchivedTemplateLimits());
    const auto* graph =
        static_cast<const qb::ArchiveGraph*>(quorlane::detail::archivedTemplateBytes(archived).graph);
    const qb::ArchiveMeasures measures = qb::measureArchive(*graph);
    const qb::ArchivePartialSource source(graph, 0, 0, measured ? &measures : nullptr);
    const qb::ArchiveNodeView view = source.root().children().value();
    std::vector<std::string> parts;
    for (auto cursor = view.dataParts(); cursor; cursor.advance()) parts.emplace_back(cursor.value().value());
    return parts;
}

TEST(ArchiveView, SplitsNamesAsTheTokenizerDoes) {
    const std::vector<std::string> names = {
        "a", "a.b", "a.b.c", "a..b", "a.", "abcdefgh.ijklmnop.q", "averyveryverylongname",
        "x.averyveryverylongname", "\xc3\xa9t\xc3\xa9.caf\xc3\xa9", "0.1.2.3.4.5.6.7.8.9",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<std::string> compiled;
        EXPECT_EQ(archivedParts(name, &compiled, false), compiled);
        EXPECT_EQ(archivedParts(name, &compiled, true), compiled);
    }
}

TEST(ArchiveView, TheOutputHintIsTheMainTemplatesSourceSize) {
    // Written tightly, with the default delimiters, the estimate is exact; partials do not
    // count, however large.
    const std::vector<std::string> texts = {
        "", "plain text", "{{a}}", "{{&a}}", "{{#s}}x{{/s}}", "{{^s}}{{a.b}}{{/s}}", "{{!c}}{{>p}}",
        "<p>{{a}} and {{b.c}}</p>\n{{#list}}<li>{{.}}</li>{{/list}}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const quorlane::ArchivedTemplate archived = quorlane::loadArchivedTemplate(
            quorlane::serializeArchivedTemplate(quorlane::compile(text),
                                                {{"p", quorlane::compile(std::string(100000, 'x'))}},
                                                ArchivedTemplateLimits()),
            ArchivedTemplateLimits());
        const auto* graph =
            static_cast<const qb::ArchiveGraph*>(quorlane::detail::archivedTemplateBytes(archived).graph);
        EXPECT_EQ(qb::archiveMainTemplateSize(*graph), text.size());
    }
}

TEST(ArchiveView, ReadsEveryFieldOfARecord) {
    const at::Bytes bytes = at::encode(at::exampleSection());
    const quorlane::ArchivedTemplate archived = quorlane::loadArchivedTemplate(bytes, ArchivedTemplateLimits());
    const auto* graph =
        static_cast<const qb::ArchiveGraph*>(quorlane::detail::archivedTemplateBytes(archived).graph);
    qb::ArchivePartialSource source(graph, 0, 0);
    const qb::ArchiveNodeView root = source.root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.type(), quorlane::Node::Type::Root);
    EXPECT_FALSE(root.data());
    EXPECT_FALSE(root.dataParts());
    EXPECT_FALSE(root.containedRoot());
    EXPECT_FALSE(qb::ArchiveNodeView());

    const qb::ArchiveNodeView section = root.children().value();
    EXPECT_EQ(section.type(), quorlane::Node::Type::Section);
    EXPECT_EQ(section.data().value(), "a");
    EXPECT_EQ(section.startSequence().value(), "{{");
    EXPECT_EQ(section.stopSequence().value(), "}}");
    EXPECT_EQ(section.originalSectionText().value(), "x");
    EXPECT_EQ(section.data().ownedString(), nullptr);  // archived texts own no string

    std::vector<std::string> children;
    for (auto child = section.children(); child; child.advance()) {
        EXPECT_FALSE(child.value().startSequence());
        EXPECT_FALSE(child.value().originalSectionText());
        children.emplace_back(child.value().data().value());
    }
    EXPECT_EQ(children, (std::vector<std::string>{"x", "a"}));

    std::vector<std::string> found;
    source.visitPartial(std::string_view("p"), [&](qb::ArchiveNodeView partial) {
        found.emplace_back(partial.children().value().data().value());
    });
    source.visitPartial(std::string_view("q"), [&](qb::ArchiveNodeView) {
        found.emplace_back("q");
    });
    EXPECT_EQ(found, std::vector<std::string>{"y"});
}

}  // namespace
