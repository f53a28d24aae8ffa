// Small value types of the render engine: an optional string reference and a scope guard.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>

namespace quorlane::detail {

/// An optional reference to text. When the text lives in a `std::string` (a name of an
/// in-memory node), `ownedString()` points at it, so that map lookups can use it without
/// building a key.
class RenderString {
public:
    RenderString() noexcept = default;
    explicit RenderString(std::string_view text, const std::string* owned = nullptr) noexcept
        : text_(text), owned_(owned), present_(true) {}
    static RenderString of(const std::string& text) noexcept { return RenderString(text, &text); }

    explicit operator bool() const noexcept { return present_; }
    bool present() const noexcept { return present_; }
    std::string_view value() const noexcept {
        assert(present_);
        return text_;
    }
    const std::string* ownedString() const noexcept {
        assert(present_);
        return owned_;
    }

private:
    std::string_view text_;
    const std::string* owned_ = nullptr;
    bool present_ = false;
};

/// Runs a function object when it goes out of scope, normally or by an exception: every
/// push onto renderer state is undone by one of these.
template <class Function>
class RenderScopeExit {
public:
    explicit RenderScopeExit(Function function) noexcept : function_(std::move(function)) {}
    RenderScopeExit(const RenderScopeExit&) = delete;
    RenderScopeExit& operator=(const RenderScopeExit&) = delete;
    ~RenderScopeExit() { function_(); }

private:
    Function function_;
};

}  // namespace quorlane::detail
