// One fuzz input through Data::fromYAML, shared by the fuzzer and by the test that runs the
// seed corpus.
//
// The text is loaded under moderate limits (large enough for real documents, small enough
// that an alias bomb is cut short quickly) and under tight ones. A refusal must be a
// `quorlane::Exception` with a message; an accepted document, aliases expanded, must stay
// within the limits it was loaded under (counted again here); and loading is deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_walk.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

namespace data_fuzz {

inline quorlane::Data::ParseLimits moderateYamlLimits() {
    quorlane::Data::ParseLimits limits;
    limits.maxInputBytes = 1 << 16;
    limits.maxNodes = 20'000;
    limits.maxStringBytes = 1 << 20;
    limits.maxContainerEntries = 20'000;
    return limits;
}

/// The counts of the accepted document, or the message of the refusal.
inline std::string loadYaml(std::string_view text, const quorlane::Data::ParseLimits& limits, std::string& problem) {
    try {
        const quorlane::Data data = quorlane::Data::fromYAML(text, limits);
        problem = checkWithinLimits(data, limits);
        const DataCounts counts = countData(data);
        return "accepted " + std::to_string(counts.nodes) + " " + std::to_string(counts.entries) + " " +
               std::to_string(counts.stringBytes) + " " + std::to_string(counts.levels);
    } catch (const quorlane::Exception& e) {
        if (std::string_view(e.what()).empty()) problem = "refused without a message";
        return e.what();
    }
}

/// The whole harness for one input; "" when everything held.
inline std::string runYamlDataInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    for (const auto& limits : {moderateYamlLimits(), tightDataLimits()}) {
        std::string problem;
        const std::string first = loadYaml(text, limits, problem);
        if (!problem.empty()) return problem;
        if (loadYaml(text, limits, problem) != first) return "a second load differs";
    }
    return "";
}

}  // namespace data_fuzz
