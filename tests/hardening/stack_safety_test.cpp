// The deepest nesting that every recursive path allows must complete on a thread with a
// 1 MiB stack (a common size for worker threads), under the default limits and with the
// nesting limits raised as far as they go; one level more must fail with its message, not
// overflow the stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "quorlane/quorlane.hpp"

namespace {

using quorlane::Data;

constexpr std::uint64_t unlimited = UINT64_MAX;

/// Runs `work` on a new thread with a 1 MiB stack and returns what it returned.
std::string onSmallStack(const std::function<std::string()>& work) {
    struct Job {
        const std::function<std::string()>* work;
        std::string result;
        std::exception_ptr error;
    } job{&work, {}, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{1} << 20);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* j = static_cast<Job*>(argument);
            try {
                j->result = (*j->work)();
            } catch (...) {
                j->error = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return job.result;
}

/// The outcome of `work`: what it returns, or "error: " and the library's message.
std::string outcome(const std::function<std::string()>& work) {
    try {
        return work();
    } catch (const quorlane::Exception& e) {
        return std::string("error: ") + e.what();
    }
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

/// `sections` nested sections on `name` around `body`.
std::string nestedSections(int sections, const std::string& body, const char* name = "t") {
    return repeat(std::string("{{#") + name + "}}", sections) + body + repeat(std::string("{{/") + name + "}}", sections);
}

quorlane::Tokenizer::Limits sectionDepth(std::uint64_t depth) {
    quorlane::Tokenizer::Limits limits;
    limits.maxSectionDepth = depth;
    return limits;
}

quorlane::RenderLimits nesting(std::uint64_t depth) {
    quorlane::RenderLimits limits;
    limits.maxNestingDepth = depth;
    return limits;
}

Data::ParseLimits dataDepth(std::uint64_t depth) {
    Data::ParseLimits limits;
    limits.maxDepth = depth;
    return limits;
}

const Data& truthy() {
    static const Data data = Data::fromJSON(R"({"t": true})");
    return data;
}

/// Renders `levels` partials deep: partial i holds a section around partial i + 1, and the
/// last one holds `last`. The main template's root is at depth 0, partial i's root at
/// 2 + 3i, so with `levels` 84 the text "x" of the last partial renders at depth 255.
std::string partialChain(int levels, const std::string& last, const quorlane::RenderLimits& limits) {
    std::map<std::string, quorlane::CompiledTemplate> partials;
    for (int i = 0; i < levels; ++i)
        partials["p" + std::to_string(i)] = quorlane::compile("{{#t}}{{>p" + std::to_string(i + 1) + "}}{{/t}}");
    partials["p" + std::to_string(levels)] = quorlane::compile(last);
    return quorlane::render(quorlane::compile("{{>p0}}"), truthy(), partials, limits);
}

/// Renders a section lambda at depth 1 whose kept-nothing body holds `inner` nested
/// sections around "x"; the lambda gets the rebuilt text and returns its length.
std::string rebuiltSectionText(int inner, const quorlane::RenderLimits& limits) {
    Data data = Data::object();
    data.set("f", Data::lambda([](const quorlane::LambdaCall& call) {
        return quorlane::LambdaResult(std::to_string(call.text().size()), quorlane::LambdaResult::Kind::Literal);
    }));
    quorlane::Quorlane q;
    q.tokenizer.setKeepSectionText(false);
    const auto tmpl = q.compile("{{#f}}" + nestedSections(inner, "x") + "{{/f}}", sectionDepth(unlimited));
    return q.render(tmpl, data, limits);
}

quorlane::ArchivedTemplateLimits archiveDepth(std::uint64_t depth) {
    quorlane::ArchivedTemplateLimits limits;
    limits.maxDepth = depth;
    return limits;
}

/// Writes `tmpl` and `partials` as an archive, validates and loads it, and renders it.
std::string throughArchive(const quorlane::CompiledTemplate& tmpl,
                           const std::map<std::string, quorlane::CompiledTemplate>& partials,
                           const quorlane::ArchivedTemplateLimits& limits) {
    const auto archive = quorlane::loadArchivedTemplate(quorlane::serializeArchivedTemplate(tmpl, partials, limits), limits);
    return quorlane::render(archive, truthy(), nesting(unlimited));
}

/// The partial chain of `partialChain`, through an archive.
std::string archivedPartialChain(int levels, const std::string& last) {
    std::map<std::string, quorlane::CompiledTemplate> partials;
    for (int i = 0; i < levels; ++i)
        partials["p" + std::to_string(i)] = quorlane::compile("{{#t}}{{>p" + std::to_string(i + 1) + "}}{{/t}}");
    partials["p" + std::to_string(levels)] = quorlane::compile(last);
    return throughArchive(quorlane::compile("{{>p0}}"), partials, archiveDepth(unlimited));
}

std::string jsonLevels(const std::string& text, const Data::ParseLimits& limits) {
    const Data data = Data::fromJSON(text, limits);
    return "loaded";
}

std::string yamlLevels(const std::string& text, const Data::ParseLimits& limits) {
    const Data data = Data::fromYAML(text, limits);
    return "loaded";
}

/// A block mapping `levels` deep: each key's value is the next mapping, the last a scalar.
std::string yamlBlockMappings(int levels) {
    std::string text;
    for (int i = 0; i < levels - 1; ++i) text += std::string(2 * i, ' ') + "a:\n";
    text.back() = ' ';
    return text + "x\n";
}

TEST(StackSafety, DeepestNestingCompletesOnASmallStack) {
    // 256 characters of brackets: the innermost array begins inside 255 open ones.
    const std::string json256 = std::string(256, '[') + std::string(256, ']');
    const std::string json257 = std::string(257, '[') + std::string(257, ']');
    const std::string objects256 = repeat("{\"a\":", 255) + "1" + std::string(255, '}');
    // An anchor 128 levels deep, expanded by an alias 128 levels down: 256 levels in all.
    const std::string yamlAlias = "a: &deep " + std::string(127, '[') + "1" + std::string(127, ']') + "\nb: " +
                                  std::string(127, '[') + "*deep" + std::string(127, ']') + "\n";
    const std::string yamlAliasTooDeep = "a: &deep " + std::string(127, '[') + "1" + std::string(127, ']') +
                                         "\nb: " + std::string(128, '[') + "*deep" + std::string(128, ']') + "\n";

    struct Case {
        const char* what;
        std::function<std::string()> work;
        std::string expected;
    };
    const Case cases[] = {
        {"tokenizer: the default section limit",
         [] { return quorlane::render(quorlane::compile(nestedSections(128, "x")), truthy()); }, "x"},
        {"tokenizer: one section past the default limit",
         [] { return quorlane::render(quorlane::compile(nestedSections(129, "x")), truthy()); },
         "error: Template section nesting limit exceeded"},
        {"tokenizer: no section limit, a tree far deeper than any render",
         [] {
             const auto tmpl = quorlane::compile(nestedSections(100000, "x"), sectionDepth(unlimited));
             return quorlane::render(tmpl, truthy(), nesting(unlimited));
         },
         "error: Render nesting limit exceeded"},
        {"render: sections to depth 255",
         [] { return quorlane::render(quorlane::compile(nestedSections(254, "x"), sectionDepth(254)), truthy()); },
         "x"},
        {"render: partials and sections to depth 255",
         [] { return partialChain(84, "x", quorlane::RenderLimits()); }, "x"},
        {"render: partials and sections to depth 255, nesting limit raised",
         [] { return partialChain(84, "x", nesting(unlimited)); }, "x"},
        {"render: partials and sections to depth 256, nesting limit raised",
         [] { return partialChain(84, "{{#t}}x{{/t}}", nesting(unlimited)); },
         "error: Render nesting limit exceeded"},
        {"render: a partial that includes itself, nesting limit raised",
         [] {
             std::map<std::string, quorlane::CompiledTemplate> partials{
                 {"self", quorlane::compile("{{#t}}{{>self}}{{/t}}")}};
             return quorlane::render(quorlane::compile("{{>self}}"), truthy(), partials, nesting(unlimited));
         },
         "error: Render nesting limit exceeded"},
        {"render: a lambda whose result names it again, nesting limit raised",
         [] {
             Data data = Data::object();
             data.set("f", Data::lambda([](const quorlane::LambdaCall&) {
                 return quorlane::LambdaResult("{{#f}}{{/f}}{{f}}", quorlane::LambdaResult::Kind::Template);
             }));
             return quorlane::render(quorlane::compile("{{f}}"), data, nesting(unlimited));
         },
         "error: Render nesting limit exceeded"},
        // The lambda section is at depth 1, its rebuilt body from depth 2: 253 sections put
        // the text at 255. The text is "x" and every section's two tags of 6 bytes.
        {"lambda: section text rebuilt to depth 255",
         [] { return rebuiltSectionText(253, quorlane::RenderLimits()); }, std::to_string(1 + 253 * 12)},
        {"lambda: section text rebuilt to depth 255, nesting limit raised",
         [] { return rebuiltSectionText(253, nesting(unlimited)); }, std::to_string(1 + 253 * 12)},
        {"lambda: section text rebuilt to depth 256",
         [] { return rebuiltSectionText(254, nesting(unlimited)); }, "error: Render nesting limit exceeded"},
        // An archive node may sit maxDepth - 1 levels below its root (64 by default), 255 at most.
        {"archive: sections to the default depth limit",
         [] { return throughArchive(quorlane::compile(nestedSections(62, "x")), {}, {}); }, "x"},
        {"archive: sections one level past the default depth limit",
         [] { return throughArchive(quorlane::compile(nestedSections(63, "x")), {}, {}); },
         "error: Cista archive nesting limit exceeded"},
        {"archive: sections to depth 255, depth limit raised",
         [] {
             return throughArchive(quorlane::compile(nestedSections(254, "x"), sectionDepth(254)), {},
                                   archiveDepth(unlimited));
         },
         "x"},
        {"archive: sections to depth 256, depth limit raised",
         [] {
             return throughArchive(quorlane::compile(nestedSections(255, "x"), sectionDepth(255)), {},
                                   archiveDepth(unlimited));
         },
         "error: Cista archive nesting limit exceeded"},
        {"archive: partials and sections to depth 255", [] { return archivedPartialChain(84, "x"); }, "x"},
        {"archive: partials and sections to depth 256",
         [] { return archivedPartialChain(84, "{{#t}}x{{/t}}"); }, "error: Render nesting limit exceeded"},
        {"json: 256 levels of arrays", [&] { return jsonLevels(json256, Data::ParseLimits()); }, "loaded"},
        {"json: 256 levels of objects, depth limit raised",
         [&] { return jsonLevels(objects256, dataDepth(unlimited)); }, "loaded"},
        {"json: 257 levels, depth limit raised", [&] { return jsonLevels(json257, dataDepth(unlimited)); },
         "error: JSON nesting limit exceeded"},
        {"yaml: 256 levels of flow sequences", [&] { return yamlLevels(json256, Data::ParseLimits()); }, "loaded"},
        {"yaml: 257 levels, depth limit raised", [&] { return yamlLevels(json257, dataDepth(unlimited)); },
         "error: YAML nesting limit exceeded"},
        {"yaml: 256 levels of block mappings, depth limit raised",
         [] { return yamlLevels(yamlBlockMappings(256), dataDepth(unlimited)); }, "loaded"},
        {"yaml: an alias expanded to 256 levels", [&] { return yamlLevels(yamlAlias, dataDepth(unlimited)); },
         "loaded"},
        {"yaml: an alias expanded to 257 levels",
         [&] { return yamlLevels(yamlAliasTooDeep, dataDepth(unlimited)); }, "error: YAML nesting limit exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(onSmallStack([&c] { return outcome(c.work); }), c.expected);
    }
}

TEST(StackSafety, DeepDataRendersAndFreesOnASmallStack) {
    // Sections over 255 nested objects put each level's context on the stack of contexts.
    const std::string json = repeat("{\"a\":", 255) + "\"x\"" + std::string(255, '}');
    const std::string result = onSmallStack([&json] {
        return outcome([&json] {
            const Data data = Data::fromJSON(json);
            const auto tmpl = quorlane::compile(nestedSections(254, "{{a}}", "a"), sectionDepth(254));
            return quorlane::render(tmpl, data);
        });
    });
    EXPECT_EQ(result, "x");
}

}  // namespace
