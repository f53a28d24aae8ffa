// One fuzz input rendered two ways, in memory and through an archive written, loaded and
// rendered; shared by the fuzzer and by the test that runs the seed corpus.
//
// Input: as for the template fuzzer (a byte of switches, then the main template and up to
// four partials "a" to "d", separated by NUL bytes). A template that compiles is written as
// an archive with its partials. Writing may refuse only with a plain `quorlane::Exception`;
// it must write the same bytes each time; what it writes must load under the same limits;
// and the archive must render exactly what the compiled template renders, text or message,
// against the same data, limits and lambda mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "quorlane/quorlane.hpp"
#include "template_render/template_render_harness.hpp"

namespace archive_differential_fuzz {

/// The default limits with the nesting limit at its ceiling, so that every template the
/// renderer can nest is written.
inline quorlane::ArchivedTemplateLimits archiveLimits() {
    quorlane::ArchivedTemplateLimits limits;
    limits.maxDepth = 256;
    return limits;
}


/// The whole harness for one input; "" when everything held.
/// The length of `message` without a final " at line L, character C" (a quoted name may
/// hold those words too, so only a well-formed ending counts).
inline std::size_t withoutPosition(const std::string& message) {
    auto digitsBefore = [&](std::size_t end) {
        std::size_t begin = end;
        while (begin > 0 && message[begin - 1] >= '0' && message[begin - 1] <= '9') --begin;
        return begin;
    };
    const std::size_t character = digitsBefore(message.size());
    const std::string characterWord = ", character ";
    if (character == message.size() || character < characterWord.size() ||
        message.compare(character - characterWord.size(), characterWord.size(), characterWord) != 0)
        return message.size();
    const std::size_t line = digitsBefore(character - characterWord.size());
    const std::string lineWord = " at line ";
    if (line == character - characterWord.size() || line < lineWord.size() ||
        message.compare(line - lineWord.size(), lineWord.size(), lineWord) != 0)
        return message.size();
    return line - lineWord.size();
}

/// Whether the trees hold a kind that only inheritance makes and one that only dynamic
/// names make.
inline bool showsBothLayoutSwitches(const quorlane::CompiledTemplate& main,
                                    const std::map<std::string, quorlane::CompiledTemplate>& partials) {
    using T = quorlane::Node::Type;
    bool inheritance = false, dynamic = false;
    std::vector<const quorlane::Node*> pending{main.archivedTemplateRoot()};
    for (const auto& entry : partials) pending.push_back(entry.second.archivedTemplateRoot());
    while (!pending.empty()) {
        const quorlane::Node* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        inheritance = inheritance || node->type == T::Parent || node->type == T::Block || node->type == T::DynamicParent;
        dynamic = dynamic || node->type == T::DynamicPartial || node->type == T::DynamicParent;
        for (const auto& child : node->children) pending.push_back(child.get());
    }
    return inheritance && dynamic;
}

inline std::string runArchiveDifferentialInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace template_fuzz;
    static const quorlane::Data data = fixedData();
    std::uint8_t switches = 0;
    std::vector<std::string_view> texts;
    if (!splitInput(std::string_view(reinterpret_cast<const char*>(bytes), size), switches, texts)) return "";

    quorlane::Quorlane q;
    quorlane::CompiledTemplate main;
    // A partial that does not compile is simply not there, in either render.
    std::map<std::string, quorlane::CompiledTemplate> partials;
    if (!compileInput(q, switches, texts, main, partials)) return "";
    // An archive keeps no tokenizer switches (its bytes would change): it takes them from the
    // kinds it holds, and a lambda's text compiles with those. Only trees whose kinds show
    // every switch they were compiled with can render alike both ways.
    if ((switches & layouts) != 0 && !showsBothLayoutSwitches(main, partials)) return "";

    const quorlane::ArchivedTemplateLimits limits = archiveLimits();
    std::vector<unsigned char> archive;
    try {
        archive = quorlane::serializeArchivedTemplate(main, partials, limits);
    } catch (const quorlane::Exception& e) {
        if (typeid(e) != typeid(quorlane::Exception)) return "the writer refused with another exception class";
        if (std::string_view(e.what()).empty()) return "the writer refused without a message";
        return "";
    }
    if (quorlane::serializeArchivedTemplate(main, partials, limits) != archive) return "the writer is not deterministic";
    quorlane::ArchivedTemplate loaded;
    try {
        loaded = quorlane::loadArchivedTemplate(archive, limits);
    } catch (const quorlane::ArchivedTemplateException& e) {
        return std::string("a written archive does not load: ") + e.what();
    }

    const quorlane::RenderLimits renderLimit = renderLimits(switches);
    const quorlane::LambdaStringMode mode =
        (switches & literalLambdas) ? quorlane::LambdaStringMode::Literal : quorlane::LambdaStringMode::Template;
    const Outcome inMemory = attempt([&] { return quorlane::render(main, data, partials, renderLimit, mode); });
    const Outcome archived = attempt([&] { return quorlane::render(loaded, data, renderLimit, mode); });
    if (!(inMemory == archived)) {
        return "in memory " + std::string(inMemory.failed ? "failed: " : "rendered: ") + inMemory.text +
               "\nthrough an archive " + (archived.failed ? "failed: " : "rendered: ") + archived.text;
    }
    if ((switches & withOptions) == 0) return "";

    // Strict and unescaped, both ways: the same text, or the same message but for the tag's
    // position, which archives do not keep.
    quorlane::RenderOptions options;
    options.limits = renderLimit;
    options.lambdaStringMode = mode;
    options.escape = quorlane::Escape::None;
    options.missingNames = quorlane::Missing::Error;
    options.missingPartials = quorlane::Missing::Error;
    Outcome strictInMemory = attempt([&] { return quorlane::render(main, data, partials, options); });
    const Outcome strictArchived = attempt([&] { return quorlane::render(loaded, data, options); });
    // (Tags compiled from a lambda's text have no position either way.)
    if (strictInMemory.failed && strictInMemory.text.rfind("Unresolved ", 0) == 0)
        strictInMemory.text.resize(withoutPosition(strictInMemory.text));
    if (!(strictInMemory == strictArchived)) {
        return "strict in memory " + std::string(strictInMemory.failed ? "failed: " : "rendered: ") +
               strictInMemory.text + "\nthrough an archive " + (strictArchived.failed ? "failed: " : "rendered: ") +
               strictArchived.text;
    }
    return "";
}

}  // namespace archive_differential_fuzz
