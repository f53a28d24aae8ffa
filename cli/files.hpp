// The file operations of quorlanec: reading inputs within byte limits, compiling
// template files, loading data files by extension, and writing the rendered text.
// Every failure is an exception whose message names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/tokenizer.hpp"

namespace quorlane_cli {

enum class DataFormat { Json, Yaml };

/// Files are read in pieces of at most this many bytes, so a file far beyond its limit
/// is refused after one piece too many, not read to its end.
constexpr std::size_t readChunkSize = 8192;

/// The whole file, byte for byte; fails when it cannot be opened or read, or when it is
/// longer than `byteLimit` (a file of exactly that length is accepted).
std::string readInputFile(const std::string& path, std::string_view label, std::uint64_t byteLimit);

/// The system's text for an error number; "I/O error" for 0.
std::string errnoText(int error);

/// Reads and compiles a template file; a syntax error keeps its position and gains the
/// label and path in front of its message.
quorlane::CompiledTemplate compileTemplateFile(const std::string& path, std::string_view label,
                                               const quorlane::Tokenizer::Limits& limits);
/// The same with `tokenizer`'s settings (its delimiters, say).
quorlane::CompiledTemplate compileTemplateFile(const std::string& path, std::string_view label,
                                               const quorlane::Tokenizer::Limits& limits,
                                               const quorlane::Tokenizer& tokenizer);
/// Compiles `text`, read from `path`; a syntax error is labelled as `compileTemplateFile` does.
quorlane::CompiledTemplate compileTemplateText(const std::string& text, const std::string& path,
                                               std::string_view label,
                                               const quorlane::Tokenizer::Limits& limits,
                                               const quorlane::Tokenizer& tokenizer);

/// JSON for ".json", YAML for ".yaml" and ".yml", in any letter case; fails otherwise.
DataFormat detectDataFormat(const std::string& path);

/// Reads and converts a data file; a conversion failure gains the path in front.
quorlane::Data loadDataFile(const std::string& path, const quorlane::Data::ParseLimits& limits);

/// Converts data text read from `path` (which names it in messages) as `loadDataFile` does
/// once the file is read: empty text fails, a conversion failure gains the path in front.
quorlane::Data convertDataText(const std::string& text, DataFormat format, const std::string& path,
                               const quorlane::Data::ParseLimits& limits);

/// Writes `text` to `out` when `outputPath` is empty, otherwise to that file. A regular
/// file is replaced only once the new text is completely on disk, so a failed write
/// leaves the previous content as it was.
void writeRenderedOutput(const std::string& text, const std::string& outputPath, std::ostream& out);

}  // namespace quorlane_cli
