// The two readers behind Data::parseJSON. Internal: the loader, its tests and the
// differential fuzzer use them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "quorlane/data.hpp"

namespace quorlane::detail {

/// JSON text to data through the JSON library's own event parser. It is the reference for
/// every value, limit and message of the conversion.
Data parseJSONReference(std::string_view text, const Data::ParseLimits& limits);

/// The same conversion on the fast reader. Nothing when the text is refused or passes a
/// limit: the reference then says why, so a refusal costs a second parse and nothing else.
std::optional<Data> parseJSONFast(std::string_view text, const Data::ParseLimits& limits);

/// Text longer than twice this is read a piece at a time, so that the reader's buffers stay
/// small beside the loaded tree.
constexpr std::size_t jsonPieceBytes = std::size_t(512) << 10;
/// The same with pieces of `pieceBytes`: tests and fuzzers read small texts in pieces too.
std::optional<Data> parseJSONFast(std::string_view text, const Data::ParseLimits& limits, std::size_t pieceBytes);

}  // namespace quorlane::detail
