// The template language's public conformance cases, read at run time from the folder named
// by QUORLANE_CONFORMANCE_DIR (default: the shared folder beside the project).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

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

// Lambdas in the data are objects {"lambda": {"kind": ...}}; everything else is plain data,
// loaded through the library's own JSON loader so numbers keep their text.
Data lambdaFrom(const json& description) {
    const std::string kind = description.at("kind");
    auto template_ = [](std::string text) { return LambdaResult(std::move(text), LambdaResult::Kind::Template); };
    if (kind == "variable") {
        std::string returns = description.at("returns");
        return Data::lambda([template_, returns](const LambdaCall&) { return template_(returns); });
    }
    if (kind == "variable-counter") {
        auto count = std::make_shared<int>(0);
        return Data::lambda([template_, count](const LambdaCall&) { return template_(std::to_string(++*count)); });
    }
    if (kind == "section-equals") {
        std::string text = description.at("text"), then = description.at("then"), otherwise = description.at("else");
        return Data::lambda([=](const LambdaCall& call) {
            return template_(call.text() == text ? then : otherwise);
        });
    }
    if (kind == "section-wrap") {
        std::string prefix = description.at("prefix"), suffix = description.at("suffix");
        return Data::lambda([=](const LambdaCall& call) {
            return template_(prefix + std::string(call.text()) + suffix);
        });
    }
    if (kind == "section-mirror") {
        std::string middle = description.at("middle");
        return Data::lambda([=](const LambdaCall& call) {
            std::string text(call.text());
            return template_(text + middle + text);
        });
    }
    if (kind == "section-returns") {
        return Data::lambda([template_](const LambdaCall&) { return template_(""); });
    }
    ADD_FAILURE() << "unknown lambda kind " << kind;
    return Data::null();
}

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
    std::filesystem::path path = conformanceDir() / file;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "conformance cases not found at " << path
                     << " (set QUORLANE_CONFORMANCE_DIR to the folder that holds them)";
    std::ifstream in(path, std::ios::binary);
    json suite = json::parse(in);
    ASSERT_FALSE(suite.at("cases").empty());
    for (const auto& testCase : suite.at("cases")) {
        const std::string name = testCase.at("name");
        SCOPED_TRACE(file + ": " + name);
        if (testCase.contains("skip")) continue;
        std::map<std::string, quorlane::CompiledTemplate> partials;
        for (const auto& [partialName, text] : testCase.at("partials").items())
            partials.emplace(partialName, quorlane::compile(text.get<std::string>()));
        try {
            auto tmpl = quorlane::compile(testCase.at("template").get<std::string>());
            Data data = dataFrom(testCase.at("data"));
            EXPECT_EQ(quorlane::render(tmpl, data, partials), testCase.at("expected").get<std::string>());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

TEST(Conformance, Interpolation) { runFile("interpolation.json"); }
TEST(Conformance, Comments) { runFile("comments.json"); }
TEST(Conformance, Delimiters) { runFile("delimiters.json"); }
TEST(Conformance, Sections) { runFile("sections.json"); }
TEST(Conformance, InvertedSections) { runFile("inverted.json"); }
TEST(Conformance, Partials) { runFile("partials.json"); }
TEST(Conformance, Lambdas) { runFile("lambdas.json"); }

}  // namespace
