// The template language's public conformance cases, read at run time from the folder named by
// QUORLANE_CONFORMANCE_DIR (default: the shared folder beside the project), with their data
// turned into Data and their lambdas built from the folder's vocabulary.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "quorlane/quorlane.hpp"

namespace quorlane_test {

inline std::filesystem::path conformanceDir() {
    if (const char* dir = std::getenv("QUORLANE_CONFORMANCE_DIR"); dir && *dir) return dir;
    return QUORLANE_DEFAULT_CONFORMANCE_DIR;
}

// A lambda in the data is an object {"lambda": {"kind": ...}} (the folder's README lists the
// kinds); results are always rendered as templates, as the cases expect.
inline quorlane::Data lambdaFrom(const nlohmann::json& description) {
    using quorlane::Data;
    using quorlane::LambdaCall;
    using quorlane::LambdaResult;
    const std::string kind = description.at("kind");
    auto asTemplate = [](std::string text) { return LambdaResult(std::move(text), LambdaResult::Kind::Template); };
    if (kind == "variable") {
        const std::string returns = description.at("returns");
        return Data::lambda([asTemplate, returns](const LambdaCall&) { return asTemplate(returns); });
    }
    if (kind == "variable-counter") {
        auto count = std::make_shared<int>(0);
        return Data::lambda([asTemplate, count](const LambdaCall&) { return asTemplate(std::to_string(++*count)); });
    }
    if (kind == "section-equals") {
        const std::string text = description.at("text"), then = description.at("then"),
                          otherwise = description.at("else");
        return Data::lambda([=](const LambdaCall& call) { return asTemplate(call.text() == text ? then : otherwise); });
    }
    if (kind == "section-wrap") {
        const std::string prefix = description.at("prefix"), suffix = description.at("suffix");
        return Data::lambda([=](const LambdaCall& call) { return asTemplate(prefix + std::string(call.text()) + suffix); });
    }
    if (kind == "section-mirror") {
        const std::string middle = description.at("middle");
        return Data::lambda([=](const LambdaCall& call) {
            const std::string text(call.text());
            return asTemplate(text + middle + text);
        });
    }
    if (kind == "section-returns") {
        return Data::lambda([asTemplate](const LambdaCall&) { return asTemplate(""); });
    }
    ADD_FAILURE() << "unknown lambda kind " << kind;
    return Data::null();
}

// Plain values go through the library's JSON loader, so numbers keep their text.
inline quorlane::Data dataFrom(const nlohmann::json& value) {
    using quorlane::Data;
    if (value.is_object()) {
        if (value.size() == 1 && value.contains("lambda") && value["lambda"].is_object() &&
            value["lambda"].contains("kind"))
            return lambdaFrom(value["lambda"]);
        Data object = Data::object();
        for (const auto& [key, member] : value.items()) object.set(key, dataFrom(member));
        return object;
    }
    if (value.is_array()) {
        Data array = Data::array();
        for (const auto& item : value) array.push_back(dataFrom(item));
        return array;
    }
    return Data::fromJSON(value.dump());
}

/// Compiles `text` as `Quorlane::compile` does with `tokenizer`.
inline quorlane::CompiledTemplate compileWith(const quorlane::Tokenizer& tokenizer, const std::string& text) {
    quorlane::Quorlane q;
    q.tokenizer = tokenizer;
    return q.compile(text);
}

/// A tokenizer with both optional modules on: parents and blocks, and names from the data.
inline quorlane::Tokenizer layoutTokenizer() {
    quorlane::Tokenizer tokenizer;
    tokenizer.setInheritance(true);
    tokenizer.setDynamicNames(true);
    return tokenizer;
}

/// One case: its template text, compiled partials, expected output, and a maker of fresh data
/// (counting lambdas keep their count in the data, so each render needs its own).
struct ConformanceCase {
    std::string name;
    std::string templateText;
    std::map<std::string, quorlane::CompiledTemplate> partials;
    std::map<std::string, std::string> partialTexts;
    std::string expected;
    std::function<quorlane::Data()> data;
};

/// Runs `check` on every case of `file` (skipping the test when the folder is absent), each
/// under a trace naming it; a case that throws fails with the message. Partials are compiled
/// with `tokenizer`, as the case's template must be.
inline void forEachConformanceCase(const std::string& file,
                                   const std::function<void(const ConformanceCase&)>& check,
                                   const quorlane::Tokenizer& tokenizer = quorlane::Tokenizer()) {
    const std::filesystem::path path = conformanceDir() / file;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "conformance cases not found at " << path
                     << " (set QUORLANE_CONFORMANCE_DIR to the folder that holds them)";
    std::ifstream in(path, std::ios::binary);
    const nlohmann::json suite = nlohmann::json::parse(in);
    ASSERT_FALSE(suite.at("cases").empty());
    for (const auto& entry : suite.at("cases")) {
        ConformanceCase c;
        c.name = entry.at("name");
        SCOPED_TRACE(file + ": " + c.name);
        if (entry.contains("skip")) continue;
        try {
            c.templateText = entry.at("template");
            c.expected = entry.at("expected");
            for (const auto& [partialName, text] : entry.at("partials").items()) {
                c.partialTexts.emplace(partialName, text.get<std::string>());
                c.partials.emplace(partialName, compileWith(tokenizer, text.get<std::string>()));
            }
            const nlohmann::json data = entry.at("data");
            c.data = [data] { return dataFrom(data); };
            check(c);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

}  // namespace quorlane_test
