// The template language's conformance cases through archives: each case's compiled template
// and partials are written as an archive, loaded and rendered from it, and must give the
// case's expected text, as the compiled template does. The cases are read at run time from
// the folder named by QUORLANE_CONFORMANCE_DIR (default: the shared folder beside the
// project).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "quorlane/quorlane.hpp"

namespace {

using nlohmann::json;
using quorlane::Data;
using quorlane::LambdaCall;
using quorlane::LambdaResult;

std::filesystem::path conformanceDir() {
    if (const char* dir = std::getenv("QUORLANE_CONFORMANCE_DIR"); dir && *dir) return dir;
    return QUORLANE_DEFAULT_CONFORMANCE_DIR;
}

// A lambda in the data is an object {"lambda": {"kind": ...}} (the folder's README lists the
// kinds); results are always rendered as templates, as the cases expect.
Data lambdaFrom(const json& description) {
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
Data dataFrom(const json& value) {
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

void runFile(const std::string& file) {
    const std::filesystem::path path = conformanceDir() / file;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "conformance cases not found at " << path
                     << " (set QUORLANE_CONFORMANCE_DIR to the folder that holds them)";
    std::ifstream in(path, std::ios::binary);
    const json suite = json::parse(in);
    ASSERT_FALSE(suite.at("cases").empty());
    int rendered = 0;
    for (const auto& testCase : suite.at("cases")) {
        const std::string name = testCase.at("name");
        SCOPED_TRACE(file + ": " + name);
        if (testCase.contains("skip")) continue;
        try {
            std::map<std::string, quorlane::CompiledTemplate> partials;
            for (const auto& [partialName, text] : testCase.at("partials").items())
                partials.emplace(partialName, quorlane::compile(text.get<std::string>()));
            const auto compiled = quorlane::compile(testCase.at("template").get<std::string>());
            const std::vector<unsigned char> bytes =
                quorlane::serializeArchivedTemplate(compiled, partials, quorlane::ArchivedTemplateLimits());
            const quorlane::ArchivedTemplate archived =
                quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits());
            // Fresh data for each render: counting lambdas keep their count in the data.
            EXPECT_EQ(quorlane::render(archived, dataFrom(testCase.at("data"))),
                      testCase.at("expected").get<std::string>());
            EXPECT_EQ(quorlane::render(compiled, dataFrom(testCase.at("data")), partials),
                      testCase.at("expected").get<std::string>());
            ++rendered;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
    EXPECT_GT(rendered, 0);
}

TEST(ArchiveConformance, Interpolation) { runFile("interpolation.json"); }
TEST(ArchiveConformance, Comments) { runFile("comments.json"); }
TEST(ArchiveConformance, Delimiters) { runFile("delimiters.json"); }
TEST(ArchiveConformance, Sections) { runFile("sections.json"); }
TEST(ArchiveConformance, InvertedSections) { runFile("inverted.json"); }
TEST(ArchiveConformance, Partials) { runFile("partials.json"); }
TEST(ArchiveConformance, Lambdas) { runFile("lambdas.json"); }

}  // namespace
