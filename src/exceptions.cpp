#include "quorlane/exceptions.hpp"

namespace quorlane {

// Out-of-line destructors anchor the type information in the library, so that a throw
// inside it and a catch outside it agree on the type.
Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::Exception(const char* message) : std::runtime_error(message) {}
Exception::~Exception() = default;

TokenizerException::TokenizerException(const std::string& message, std::int32_t line,
                                       std::int32_t character)
    : Exception(message), line_(line), character_(character) {}
TokenizerException::~TokenizerException() = default;

}  // namespace quorlane
