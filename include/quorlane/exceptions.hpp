// The exception classes every failure of the library is reported with.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "quorlane/export.hpp"

namespace quorlane {

/// The library's exception: a runtime error carrying a fixed English message.
/// Every failure of compiling, loading data, rendering and archiving is an `Exception`
/// or a class derived from it.
class QUORLANE_API Exception : public std::runtime_error {
public:
    /// An exception whose `what()` is `message`.
    explicit Exception(const std::string& message);
    explicit Exception(const char* message);
    ~Exception() override;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
};

/// A template syntax error (or a tokenizer limit hit at a known place). `what()` is the
/// message alone; `line()` and `character()` give the 1-based position of the offending
/// tag, or 0 when the failure has no position (such as an input that is too large).
class QUORLANE_API TokenizerException : public Exception {
public:
    /// An exception at the 1-based `line` and `character` (both 0 when there is no position).
    TokenizerException(const std::string& message, std::int32_t line, std::int32_t character);
    ~TokenizerException() override;
    TokenizerException(const TokenizerException&) = default;
    TokenizerException& operator=(const TokenizerException&) = default;

    /// The position of the offending tag; 0 when there is none.
    std::int32_t line() const noexcept { return line_; }
    std::int32_t character() const noexcept { return character_; }

private:
    std::int32_t line_;
    std::int32_t character_;
};

}  // namespace quorlane
