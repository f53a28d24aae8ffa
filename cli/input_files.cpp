// Reading quorlanec's input files within their byte limits and turning them into a
// compiled template or data; each failure names the file it concerns.
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "files.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane_cli {

// 0 means no system error was recorded, for example when the stream failed without setting errno.
std::string errnoText(int error) {
    if (error == 0) return "I/O error";
    return std::generic_category().message(error);
}

std::string readInputFile(const std::string& path, std::string_view label, std::uint64_t byteLimit) {
    // errno is cleared so that an open failure that sets no error number reports "I/O error"
    // instead of a leftover value.
    errno = 0;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("Cannot open " + std::string(label) + " '" + path + "': " + errnoText(errno));
    }
    std::string result;
    char chunk[readChunkSize];
    for (;;) {
        // A short final read sets both eof and fail, but gcount still reports the bytes that did
        // arrive, so they are counted and appended.
        in.read(chunk, static_cast<std::streamsize>(sizeof chunk));
        const auto n = static_cast<std::uint64_t>(in.gcount());
        if (n > 0) {
            // Checked before appending, so a huge file costs at most one chunk past the limit.
            if (result.size() > byteLimit || n > byteLimit - result.size()) {
                throw std::runtime_error(std::string(label) + " exceeds its input byte limit: " + path);
            }
            result.append(chunk, static_cast<std::size_t>(n));
        }
        // eof is tested before fail, because reaching the end of the file also sets failbit.
        if (in.eof()) return result;
        if (in.fail()) throw std::runtime_error("Cannot read " + std::string(label) + " '" + path + "'");
    }
}

quorlane::CompiledTemplate compileTemplateFile(const std::string& path, std::string_view label,
                                               const quorlane::Tokenizer::Limits& limits) {
    return compileTemplateFile(path, label, limits, quorlane::Tokenizer());
}

quorlane::CompiledTemplate compileTemplateFile(const std::string& path, std::string_view label,
                                               const quorlane::Tokenizer::Limits& limits,
                                               const quorlane::Tokenizer& tokenizer) {
    return compileTemplateText(readInputFile(path, label, limits.maxInputBytes), path, label, limits, tokenizer);
}

quorlane::CompiledTemplate compileTemplateText(const std::string& text, const std::string& path,
                                               std::string_view label,
                                               const quorlane::Tokenizer::Limits& limits,
                                               const quorlane::Tokenizer& tokenizer) {
    // A fresh compiler is made for each call, with the caller's tokenizer copied in, so custom
    // delimiters apply only to this text.
    quorlane::Quorlane compiler;
    compiler.tokenizer = tokenizer;
    try {
        return compiler.compile(text, limits);
    } catch (const quorlane::TokenizerException& e) {
        // The error is rethrown with the label and path in front, for example "template file
        // 'page.q': ...", keeping the original line and character.
        throw quorlane::TokenizerException(std::string(label) + " '" + path + "': " + e.what(), e.line(),
                                           e.character());
    }
}

DataFormat detectDataFormat(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    std::string extension;
    // An extension counts only if its dot lies in the last path component, so "dir.v2/data" has
    // none and fails, and "notes.json.gz" yields ".gz" and fails.
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
        extension = path.substr(dot);
        for (char& c : extension) {
            // Only ASCII capitals are lowered, so "DATA.YML" is read as YAML.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (extension == ".json") return DataFormat::Json;
    if (extension == ".yaml" || extension == ".yml") return DataFormat::Yaml;
    throw std::runtime_error("Unsupported data file type for '" + path + "'; expected .json, .yml, or .yaml");
}

quorlane::Data loadDataFile(const std::string& path, const quorlane::Data::ParseLimits& limits) {
    // The format is chosen before the file is read, so an unsupported extension fails without
    // opening the file.
    const DataFormat format = detectDataFormat(path);
    return convertDataText(readInputFile(path, "data file", limits.maxInputBytes), format, path, limits);
}

quorlane::Data convertDataText(const std::string& text, DataFormat format, const std::string& path,
                               const quorlane::Data::ParseLimits& limits) {
    // Empty text is refused here, before either converter sees it.
    if (text.empty()) throw std::runtime_error("Data file is empty: " + path);
    try {
        return format == DataFormat::Yaml ? quorlane::Data::fromYAML(text, limits)
                                          : quorlane::Data::fromJSON(text, limits);
    } catch (const quorlane::Exception& e) {
        throw quorlane::Exception("data file '" + path + "': " + e.what());
    }
}

}  // namespace quorlane_cli
