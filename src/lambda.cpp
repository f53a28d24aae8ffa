/*
 * Invoke runs call with an empty text, default delimiters, null pointers and the caller's escaping
 * flag.
 */
#include "quorlane/lambda.hpp"

#include "quorlane/renderer.hpp"

namespace quorlane {

Lambda::~Lambda() = default;

LambdaResult Lambda::invoke(bool escaped) const {
    return call(LambdaCall(false, std::string_view(), "{{", "}}", escaped, nullptr, nullptr));
}

}  // namespace quorlane
