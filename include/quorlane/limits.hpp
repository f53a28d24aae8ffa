// The limit records of every stage, with their defaults as named constants.
#pragma once

#include <cstdint>

namespace quorlane {

/// Limits of compiling template text (`Tokenizer::Limits`).
struct TokenizerLimits {
    static constexpr std::uint64_t defaultMaxInputBytes = 64ull << 20;      // 64 MiB
    static constexpr std::uint64_t defaultMaxNodes = 4'000'000;
    static constexpr std::uint64_t defaultMaxSectionDepth = 128;
    static constexpr std::uint64_t defaultMaxTagBytes = 4096;

    /// Bytes of template text; also the command line's limit for template and partial files.
    std::uint64_t maxInputBytes = defaultMaxInputBytes;
    /// Nodes in one compiled tree.
    std::uint64_t maxNodes = defaultMaxNodes;
    /// Sections and inverted sections open at once.
    std::uint64_t maxSectionDepth = defaultMaxSectionDepth;
    /// Bytes of one tag, delimiters included.
    std::uint64_t maxTagBytes = defaultMaxTagBytes;
};

/// Limits of turning JSON or YAML text into data (`Data::ParseLimits`).
struct DataParseLimits {
    static constexpr std::uint64_t defaultMaxInputBytes = 256ull << 20;  // 256 MiB
    static constexpr std::uint64_t defaultMaxDepth = 256;
    static constexpr std::uint64_t defaultMaxNodes = 100'000'000;
    static constexpr std::uint64_t defaultMaxStringBytes = 1ull << 30;  // 1 GiB
    static constexpr std::uint64_t defaultMaxContainerEntries = 100'000'000;

    /// Bytes of data text: the loaders refuse longer text, and the command line stops reading
    /// a data file that passes it.
    std::uint64_t maxInputBytes = defaultMaxInputBytes;
    /// Containers open at once, plus one: with N, a value may begin inside N - 1 open
    /// containers. 256 levels at most whatever this says.
    std::uint64_t maxDepth = defaultMaxDepth;
    /// Values of every kind in the whole document.
    std::uint64_t maxNodes = defaultMaxNodes;
    /// Bytes of string values, object keys and the text of floating numbers, summed.
    std::uint64_t maxStringBytes = defaultMaxStringBytes;
    /// Array elements and object members, summed over the whole document.
    std::uint64_t maxContainerEntries = defaultMaxContainerEntries;
};

/// Limits of one render.
struct RenderLimits {
    static constexpr std::uint64_t defaultMaxOutputBytes = 256ull << 20;  // 256 MiB
    static constexpr std::uint64_t defaultMaxNestingDepth = 256;
    static constexpr std::uint64_t defaultMaxTemplateTags = 50'000'000;
    static constexpr std::uint64_t defaultMaxNodeVisits = 100'000'000;
    static constexpr std::uint64_t defaultMaxLambdaTemplateBytes = 64ull << 20;  // 64 MiB

    /// Length the output string may reach, counting what it held before the render.
    std::uint64_t maxOutputBytes = defaultMaxOutputBytes;
    /// Every rendered node's depth (the root is 0) must be below this; 256 levels at most.
    std::uint64_t maxNestingDepth = defaultMaxNestingDepth;
    /// Tags rendered (variables, sections, partials, comments...), each time they render.
    std::uint64_t maxTemplateTags = defaultMaxTemplateTags;
    /// Nodes visited, each time they are visited.
    std::uint64_t maxNodeVisits = defaultMaxNodeVisits;
    /// Bytes of lambda results compiled as templates, summed over the render; also the
    /// size a section text rebuilt for a lambda may reach.
    std::uint64_t maxLambdaTemplateBytes = defaultMaxLambdaTemplateBytes;
};

}  // namespace quorlane
