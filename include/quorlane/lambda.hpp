// Lambda values: code that a template calls instead of reading a plain value.
#pragma once

#include <string>
#include <utility>

#include "quorlane/export.hpp"

namespace quorlane {

class LambdaCall;

/// What a renderer does with a lambda result of kind `Default`.
enum class LambdaStringMode : int {
    Template = 0,  ///< compile the text and render it in the current contexts
    Literal = 1,   ///< output the text as it is
};

/// The text a lambda returns, and how it is to be treated.
class QUORLANE_API LambdaResult {
public:
    enum class Kind : int {
        Default = 0,   ///< as the renderer's `LambdaStringMode` says
        Literal = 1,   ///< output as it is
        Template = 2,  ///< compiled and rendered (every value above 1 counts as this)
    };

    /// `text` of kind `Default`, so that a lambda may simply return a string.
    LambdaResult(std::string text) : text_(std::move(text)) {}  // NOLINT: implicit on purpose
    /// `text` of the given kind.
    LambdaResult(std::string text, Kind kind) : kind_(kind), text_(std::move(text)) {}

    /// How the text is to be treated.
    Kind kind() const noexcept { return kind_; }
    /// The text the lambda returned.
    const std::string& text() const noexcept { return text_; }

private:
    Kind kind_ = Kind::Default;
    std::string text_;
};

/// A lambda value, owned by the `Data` that holds it. Subclass it, or make one from a
/// function with `Data::lambda`.
class QUORLANE_API Lambda {
public:
    Lambda() = default;
    Lambda(const Lambda&) = delete;
    Lambda& operator=(const Lambda&) = delete;
    virtual ~Lambda();

    /// The call made for a variable tag. `escaped` is whether the tag escapes its output
    /// (`{{name}}` rather than `{{&name}}` or `{{{name}}}`); it only informs the lambda.
    LambdaResult invoke(bool escaped = false) const;

    /// Called for variables (through `invoke`) and for sections; `call` says which.
    virtual LambdaResult call(const LambdaCall& call) const = 0;
};

}  // namespace quorlane
