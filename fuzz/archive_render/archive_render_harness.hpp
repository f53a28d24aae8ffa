// One fuzz input through loadArchivedTemplate and, when it loads, through render; shared by
// the fuzzer and by the test that runs the seed corpus.
//
// Input: archive bytes. They are tried as they are, and again with the identity values of
// this build and a right checksum (random edits almost never keep those, and without them
// nothing gets past the first checks). A refusal must be an `ArchivedTemplateException`
// with a message; a loaded archive renders against the template fuzzer's data in both
// lambda modes, may fail only with `quorlane::Exception`, stays within its output limit
// and renders the same way twice.
#pragma once

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/quorlane.hpp"
#include "template_render/template_render_harness.hpp"

namespace archive_render_fuzz {

constexpr std::size_t identityBytes = 32;  // magic, format generation, fingerprint, type version
constexpr std::size_t checksumAt = 32;
constexpr std::size_t checkedFrom = 40;

/// `bytes` with the identity values of a freshly written archive and the checksum made right.
inline std::string repaired(std::string_view bytes) {
    static const std::vector<unsigned char> reference =
        quorlane::serializeArchivedTemplate(quorlane::compile("x"), {}, quorlane::ArchivedTemplateLimits());
    std::string fixed(bytes);
    for (std::size_t i = 0; i < identityBytes && i < fixed.size(); ++i) fixed[i] = static_cast<char>(reference[i]);
    if (fixed.size() >= checkedFrom) {
        const std::uint64_t sum = XXH3_64bits_withSeed(fixed.data() + checkedFrom, fixed.size() - checkedFrom, 0);
        for (std::size_t i = 0; i < 8; ++i) fixed[checksumAt + i] = static_cast<char>(sum >> (8 * i));
    }
    return fixed;
}

struct Outcome {
    bool failed = false;
    std::string text;
    bool operator==(const Outcome& o) const { return failed == o.failed && text == o.text; }
};

inline Outcome renderArchive(const quorlane::ArchivedTemplate& archive, const quorlane::Data& data,
                             const quorlane::RenderLimits& limits, quorlane::LambdaStringMode mode) {
    Outcome o;
    try {
        o.text = quorlane::render(archive, data, limits, mode);
    } catch (const quorlane::Exception& e) {
        o.failed = true;
        o.text = e.what();
    }
    return o;
}

/// Loads `bytes`; renders what loads. "" when everything held.
inline std::string loadAndRender(std::string_view bytes, const quorlane::Data& data) {
    quorlane::ArchivedTemplate archive;
    try {
        archive = quorlane::loadArchivedTemplate(bytes, quorlane::ArchivedTemplateLimits());
    } catch (const quorlane::ArchivedTemplateException& e) {
        return std::string_view(e.what()).empty() ? "refused without a message" : "";
    }
    if (!archive) return "loaded an empty handle";
    const quorlane::RenderLimits limits = template_fuzz::renderLimits(0);
    for (const auto mode : {quorlane::LambdaStringMode::Template, quorlane::LambdaStringMode::Literal}) {
        const Outcome first = renderArchive(archive, data, limits, mode);
        if (first.failed && first.text.empty()) return "render failed without a message";
        if (!first.failed && first.text.size() > limits.maxOutputBytes) return "output passed its limit";
        if (!(renderArchive(archive, data, limits, mode) == first)) return "a second render differs";
    }
    return "";
}

/// The whole harness for one input; "" when everything held.
inline std::string runArchiveRenderInput(const std::uint8_t* bytes, std::size_t size) {
    static const quorlane::Data data = template_fuzz::fixedData();
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    if (std::string problem = loadAndRender(input, data); !problem.empty()) return problem;
    if (std::string problem = loadAndRender(repaired(input), data); !problem.empty()) return "repaired: " + problem;
    return "";
}

}  // namespace archive_render_fuzz
