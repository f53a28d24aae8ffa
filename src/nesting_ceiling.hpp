// The one depth nothing nests past, whatever a caller's limits say.
#pragma once

#include <cstddef>

namespace quorlane::detail {

/// Depth 255 at most (256 levels, the root at depth 0) for loaded data, rendered nodes and
/// archived nodes alike. Raising a configured limit never lifts it, so recursion and the
/// stacks sized from it stay bounded.
inline constexpr std::size_t nestingCeiling = 255;

}  // namespace quorlane::detail
