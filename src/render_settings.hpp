// The per-render state behind RenderOptions and RenderOutput: escaping, what a missing name
// or partial means, partials resolved on demand, and output passed on to a sink in pieces.
#pragma once

#include <cstdint>
#include <forward_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/render_options.hpp"

namespace quorlane::detail {

struct RenderSettings {
    explicit RenderSettings(const RenderOptions& options) noexcept : options(&options) {}

    const RenderOptions* options;

    /// Values supplied by the missing-name handler, kept until the render ends: contexts
    /// and the output refer to them. A list: earlier ones never move, and an empty one
    /// allocates nothing.
    std::forward_list<Data> suppliedValues;

    /// Answers of the partial resolver, by name, held until the render ends (an empty
    /// handle for a name it has no partial for): it is asked once per name.
    std::map<std::string, CompiledTemplate, std::less<>> resolvedPartials;

    /// The partial being rendered, for messages ("in partial 'row'"); empty at the top.
    std::string_view currentPartial;

    /// A sink or stream target: the render writes into `buffer` and the renderer passes it
    /// on once it holds about a piece's worth. `delivered` bytes are gone already and still
    /// count against the output byte limit, `hardLimit`.
    const RenderSink* sink = nullptr;
    std::string buffer;
    std::uint64_t delivered = 0;
    std::uint64_t hardLimit = 0;
};

}  // namespace quorlane::detail
