// One fuzz input through compile and render, shared by the fuzzer and by the test that
// runs the seed corpus.
//
// Input: one byte of switches, then the main template, then up to four partials named
// "a" to "d", the texts separated by NUL bytes. The data is fixed: every kind of value,
// markup that needs escaping, nested objects and lists, and lambdas of every kind (variable
// and section, literal and template results, one that renders through its call, one that
// names itself).
//
// Compiling and rendering may refuse an input only with `quorlane::Exception`; anything else
// escapes from here and is a finding. Beyond that, an output must respect its limit, and a
// second render of the same tree (on the same renderer, after a failure too) must give the
// same text or the same message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorlane/quorlane.hpp"

namespace template_fuzz {

enum Switch : std::uint8_t {
    literalLambdas = 0x01,     // lambda results of kind Default are output as they are
    rebuildSectionText = 0x02, // trees keep no source: section lambdas get rebuilt text
    tightRenderLimits = 0x04,  // budgets small inputs can spend
    throughRenderer = 0x08,    // a Renderer with a map of owned partial trees
    flatLookup = 0x10,         // (with throughRenderer) whole names in the innermost context
    escapeSections = 0x20,     // (with throughRenderer) sections compiled as escaped
    tightTokenizerLimits = 0x40,
    withOptions = 0x10,        // (without throughRenderer) render options and output targets too
    layouts = 0x80,            // parents, blocks and partials named by the data
};

/// A tokenizer setting up for `switches`: the layout switches on or off together.
inline void setLayoutSwitches(quorlane::Tokenizer& tokenizer, std::uint8_t switches) {
    tokenizer.setInheritance((switches & layouts) != 0);
    tokenizer.setDynamicNames((switches & layouts) != 0);
}

inline quorlane::RenderLimits renderLimits(std::uint8_t switches) {
    quorlane::RenderLimits limits;
    if (switches & tightRenderLimits) {
        limits.maxOutputBytes = 256;
        limits.maxNestingDepth = 8;
        limits.maxTemplateTags = 64;
        limits.maxNodeVisits = 128;
        limits.maxLambdaTemplateBytes = 64;
    } else {
        // Large enough for depth 255 and long lambda chains, small enough that every input
        // finishes quickly.
        limits.maxOutputBytes = 1 << 20;
        limits.maxTemplateTags = 200'000;
        limits.maxNodeVisits = 400'000;
        limits.maxLambdaTemplateBytes = 1 << 16;
    }
    return limits;
}

inline quorlane::Tokenizer::Limits tokenizerLimits(std::uint8_t switches) {
    quorlane::Tokenizer::Limits limits;
    if (switches & tightTokenizerLimits) {
        limits.maxInputBytes = 512;
        limits.maxNodes = 64;
        limits.maxSectionDepth = 4;
        limits.maxTagBytes = 16;
    }
    return limits;
}

inline quorlane::Data fixedData() {
    using quorlane::Data;
    using quorlane::LambdaCall;
    using quorlane::LambdaResult;
    using Kind = LambdaResult::Kind;
    Data data = Data::fromJSON(R"({
        "name": "<b>Tom & \"Jerry\" 'x'</b>", "n": 0, "f": 1.5, "t": true, "no": false,
        "nil": null, "empty": "", "none": [], "blank": {},
        "list": [1, "two", {"name": "three"}, [4, 5], null, false],
        "objs": [{"name": "x", "v": 1}, {"name": "y", "v": 2, "list": ["z"]}],
        "obj": {"a": {"b": {"c": "deep"}}, "name": "outer"},
        "a.b": "dotted key",
        "kind": "a", "kinds": ["a", "b", "nowhere", 1], "named": {"kind": "c"}
    })");
    auto add = [&data](const char* name, Data::LambdaFunction f) {
        data.set(name, Data::lambda(std::move(f)));
    };
    add("lam", [](const LambdaCall&) { return LambdaResult("{{name}}!"); });
    add("lit", [](const LambdaCall&) { return LambdaResult("{{name}}<>", Kind::Literal); });
    add("tpl", [](const LambdaCall&) {
        return LambdaResult("<{{#list}}{{.}},{{/list}}{{>a}}>", Kind::Template);
    });
    add("self", [](const LambdaCall&) { return LambdaResult("{{self}}", Kind::Template); });
    add("text", [](const LambdaCall& call) { return LambdaResult(std::string(call.text())); });
    add("wrap", [](const LambdaCall& call) {
        return LambdaResult(std::string(call.startSequence()) + "name" + std::string(call.stopSequence()) +
                            "[" + std::string(call.text()) + "]");
    });
    add("render", [](const LambdaCall& call) {
        // For a variable this throws, which is part of what is tried.
        return LambdaResult("(" + call.render(call.text()) + ")", Kind::Literal);
    });
    add("info", [](const LambdaCall& call) {
        std::string text = call.isSection() ? "S" : "V";
        text += call.escaped() ? "E" : "-";
        text += std::string(call.startSequence()) + " " + std::string(call.stopSequence());
        return LambdaResult(text, Kind::Literal);
    });
    return data;
}

struct Outcome {
    bool failed = false;
    std::string text;  // the output, or the message of the failure
    bool operator==(const Outcome& o) const { return failed == o.failed && text == o.text; }
};

/// What `render` gives: its text, or the message it failed with.
template <class Render>
Outcome attempt(const Render& render) {
    Outcome o;
    try {
        o.text = render();
    } catch (const quorlane::Exception& e) {
        o.failed = true;
        o.text = e.what();
    }
    return o;
}

/// Splits the input into switches and texts; false when there is nothing to try.
inline bool splitInput(std::string_view input, std::uint8_t& switches, std::vector<std::string_view>& texts) {
    if (input.empty()) return false;
    switches = static_cast<std::uint8_t>(input[0]);
    input.remove_prefix(1);
    for (;;) {
        const std::size_t nul = input.find('\0');
        texts.push_back(input.substr(0, nul));
        if (nul == std::string_view::npos || texts.size() == 5) break;
        input.remove_prefix(nul + 1);
    }
    return true;
}

/// Compiles and renders through the public entry points: `compile` and `render`.
/// The partials of an input: texts after the first, named "a", "b", ... A partial that
/// does not compile is simply not there.
inline std::map<std::string, quorlane::CompiledTemplate> compilePartials(
    quorlane::Quorlane& q, const std::vector<std::string_view>& texts, const quorlane::Tokenizer::Limits& tokenizer) {
    std::map<std::string, quorlane::CompiledTemplate> partials;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        try {
            partials.emplace(std::string(1, static_cast<char>('a' + i - 1)), q.compile(texts[i], tokenizer));
        } catch (const quorlane::TokenizerException&) {
            continue;
        }
    }
    return partials;
}

/// The main template and the partials of an input, compiled with `q` (its section text
/// setting) under the input's tokenizer limits; false when the main template does not compile.
inline bool compileInput(quorlane::Quorlane& q, std::uint8_t switches, const std::vector<std::string_view>& texts,
                         quorlane::CompiledTemplate& main, std::map<std::string, quorlane::CompiledTemplate>& partials) {
    q.tokenizer.setKeepSectionText((switches & rebuildSectionText) == 0);
    setLayoutSwitches(q.tokenizer, switches);
    const quorlane::Tokenizer::Limits tokenizer = tokenizerLimits(switches);
    try {
        main = q.compile(texts[0], tokenizer);
    } catch (const quorlane::TokenizerException&) {
        return false;
    }
    partials = compilePartials(q, texts, tokenizer);
    return true;
}

inline std::string throughEntryPoints(std::uint8_t switches, const std::vector<std::string_view>& texts,
                                      const quorlane::Data& data) {
    quorlane::Quorlane q;
    q.tokenizer.setKeepSectionText((switches & rebuildSectionText) == 0);
    setLayoutSwitches(q.tokenizer, switches);
    q.setLambdaStringMode((switches & literalLambdas) ? quorlane::LambdaStringMode::Literal
                                                      : quorlane::LambdaStringMode::Template);
    const quorlane::Tokenizer::Limits tokenizer = tokenizerLimits(switches);
    quorlane::CompiledTemplate main;
    try {
        main = q.compile(texts[0], tokenizer);
    } catch (const quorlane::TokenizerException& e) {
        if (std::string_view(e.what()).empty()) return "syntax error without a message";
        return "";
    }
    const std::map<std::string, quorlane::CompiledTemplate> partials = compilePartials(q, texts, tokenizer);
    const quorlane::RenderLimits limits = renderLimits(switches);
    auto attempt = [&] {
        Outcome o;
        try {
            o.text = q.render(main, data, partials, limits);
        } catch (const quorlane::Exception& e) {
            o.failed = true;
            o.text = e.what();
        }
        return o;
    };
    const Outcome first = attempt();
    if (first.failed && first.text.empty()) return "render failed without a message";
    if (!first.failed && first.text.size() > limits.maxOutputBytes) return "output passed its limit";
    if (!(attempt() == first)) return "a second render differs";
    return "";
}

/// Renders through `render` with options and `renderTo`: the default options, a sink and an
/// appended string give what the plain render gives; strict and unescaped renders fail only
/// with a message, and a strict render that passes gives the plain text.
inline std::string throughOptions(std::uint8_t switches, const std::vector<std::string_view>& texts,
                                  const quorlane::Data& data) {
    quorlane::Quorlane q;
    quorlane::CompiledTemplate main;
    std::map<std::string, quorlane::CompiledTemplate> partials;
    if (!compileInput(q, switches, texts, main, partials)) return "";
    quorlane::RenderOptions options;
    options.limits = renderLimits(switches);
    options.lambdaStringMode = (switches & literalLambdas) ? quorlane::LambdaStringMode::Literal
                                                           : quorlane::LambdaStringMode::Template;
    q.setLambdaStringMode(options.lambdaStringMode);
    const Outcome plain = attempt([&] { return q.render(main, data, partials, options.limits); });
    if (!(attempt([&] { return quorlane::render(main, data, partials, options); }) == plain))
        return "default options differ from the plain render";
    std::string delivered;
    Outcome sunk = attempt([&] {
        quorlane::renderTo([&](const char* bytes, std::size_t size) {
            if (size > quorlane::renderSinkPieceBytes) throw quorlane::Exception("piece too large");
            delivered.append(bytes, size);
        }, main, data, partials, options);
        return delivered;
    });
    if (!(sunk == plain)) return "a sink receives other output";
    const std::string prefix = "prefix:";
    std::string appended = prefix;
    Outcome intoString = attempt([&] {
        quorlane::renderTo(appended, main, data, partials, options);
        return appended.substr(prefix.size());
    });
    if (intoString.failed && appended != prefix) return "a failed render left output in the string";
    if (!(intoString == plain)) return "an appended render differs";

    quorlane::RenderOptions strict = options;
    strict.missingNames = quorlane::Missing::Error;
    strict.missingPartials = quorlane::Missing::Error;
    const Outcome strictOutcome = attempt([&] { return quorlane::render(main, data, partials, strict); });
    if (strictOutcome.failed && strictOutcome.text.empty()) return "a strict render failed without a message";
    if (!strictOutcome.failed && !(strictOutcome == plain)) return "a strict render that passes differs";

    quorlane::RenderOptions unescaped = options;
    unescaped.escape = quorlane::Escape::None;
    const Outcome raw = attempt([&] { return quorlane::render(main, data, partials, unescaped); });
    if (raw.failed && raw.text.empty()) return "an unescaped render failed without a message";
    if (!raw.failed && raw.text.size() > options.limits.maxOutputBytes) return "output passed its limit";
    return "";
}

/// Compiles with a tokenizer and renders with one renderer, twice, partials in an owned map.
inline std::string throughRendererCore(std::uint8_t switches, const std::vector<std::string_view>& texts,
                                       const quorlane::Data& data) {
    quorlane::Tokenizer tokenizer;
    tokenizer.setKeepSectionText((switches & rebuildSectionText) == 0);
    setLayoutSwitches(tokenizer, switches);
    const quorlane::Tokenizer::Limits tokenizerLimit = tokenizerLimits(switches);
    const bool escaped = (switches & escapeSections) != 0;
    quorlane::Node root;
    try {
        tokenizer.tokenize(texts[0], &root, tokenizerLimit, escaped);
    } catch (const quorlane::TokenizerException&) {
        return "";
    }
    std::map<std::string, std::unique_ptr<quorlane::Node>> partials;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        auto partial = std::make_unique<quorlane::Node>();
        // A fresh tokenizer each time: a set-delimiter tag changes the tokenizer's delimiters.
        quorlane::Tokenizer own;
        own.setKeepSectionText(tokenizer.keepSectionText());
        setLayoutSwitches(own, switches);
        try {
            own.tokenize(texts[i], partial.get(), tokenizerLimit, escaped);
        } catch (const quorlane::TokenizerException&) {
            continue;
        }
        partials.emplace(std::string(1, static_cast<char>('a' + i - 1)), std::move(partial));
    }
    quorlane::Renderer renderer;
    renderer.setLambdaStringMode((switches & literalLambdas) ? quorlane::LambdaStringMode::Literal
                                                             : quorlane::LambdaStringMode::Template);
    renderer.setFlatLookup((switches & flatLookup) != 0);
    const quorlane::RenderLimits limits = renderLimits(switches);
    // Output already in the buffer counts against the limit and must survive any failure.
    const std::string prefix = "prefix:";
    auto attempt = [&] {
        Outcome o;
        std::string output = prefix;
        renderer.init(&root, &data, &partials, &output, limits);
        try {
            renderer.render();
        } catch (const quorlane::Exception& e) {
            o.failed = true;
            o.text = e.what();
        }
        if (output.compare(0, prefix.size(), prefix) != 0) {
            o.failed = true;
            o.text = "(the output lost what it held before)";
        } else if (!o.failed) {
            o.text = output;
        }
        return o;
    };
    const Outcome first = attempt();
    if (first.failed && first.text.empty()) return "render failed without a message";
    if (first.text == "(the output lost what it held before)") return first.text;
    if (!first.failed && first.text.size() > limits.maxOutputBytes) return "output passed its limit";
    if (!(attempt() == first)) return "a second render on the same renderer differs";
    return "";
}

/// The whole harness for one input; "" when everything held.
inline std::string runTemplateRenderInput(const std::uint8_t* bytes, std::size_t size) {
    static const quorlane::Data data = fixedData();
    std::uint8_t switches = 0;
    std::vector<std::string_view> texts;
    if (!splitInput(std::string_view(reinterpret_cast<const char*>(bytes), size), switches, texts)) return "";
    if (switches & throughRenderer) return throughRendererCore(switches, texts, data);
    if (switches & withOptions) return throughOptions(switches, texts, data);
    return throughEntryPoints(switches, texts, data);
}

}  // namespace template_fuzz
