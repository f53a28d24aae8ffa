// RenderOptions: everything one render may be told, and RenderOutput: where it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorlane/data.hpp"
#include "quorlane/export.hpp"
#include "quorlane/lambda.hpp"
#include "quorlane/limits.hpp"

namespace quorlane {

class CompiledTemplate;

/// The built-in ways of escaping a value: the five HTML characters `& < > " '` (the
/// default), or none at all (for configuration files, source code, plain text).
enum class Escape : std::uint8_t { Html = 0, None = 1 };

/// A caller's escaping: appends the escaped form of `value` to `out`.
using EscapeFunction = std::function<void(std::string_view value, std::string& out)>;

/// How escaped output is written: `{{name}}` and escaped lambda results, never template
/// text, `{{&name}}` or `{{{name}}}`. Either an `Escape` or a caller's function.
class QUORLANE_API Escaping {
public:
    Escaping(Escape mode = Escape::Html) noexcept : mode_(mode) {}
    /// A caller's function; it may throw, which fails the render. An empty function
    /// fails the render with "Empty escape function".
    template <class Function,
              class = std::enable_if_t<std::is_invocable_v<Function&, std::string_view, std::string&>>>
    Escaping(Function function) : custom_(true), function_(std::move(function)) {}

    bool isCustom() const noexcept { return custom_; }
    /// The built-in mode; meaningless when `isCustom()`.
    Escape mode() const noexcept { return mode_; }
    const EscapeFunction& function() const noexcept { return function_; }

private:
    Escape mode_ = Escape::Html;
    bool custom_ = false;
    EscapeFunction function_;
};

/// What a name or partial that cannot be found means: nothing (the default), or a failed
/// render that names the tag and where it stands.
enum class Missing : std::uint8_t { Ignore = 0, Error = 1 };

/// The kind of tag whose name could not be found.
enum class TagKind : std::uint8_t { Variable, Section, InvertedSection, Partial };

/// A caller's answer to a missing name: the value to use in its place (a null value
/// renders as a present null does), or an exception, which fails the render.
using MissingNameHandler = std::function<Data(std::string_view name, TagKind kind)>;

/// A caller's answer to a missing partial: it may throw, which fails the render; when it
/// returns, the partial renders nothing. (Partials are supplied by `partialResolver`.)
using MissingPartialHandler = std::function<void(std::string_view name)>;

/// A name is missing when no context has its first part, or a later part of a dotted name
/// is absent (or its value is no object); a present null or false is not missing. Under
/// `Missing::Error`, a variable or section over a missing name fails with "Unresolved name
/// 'customer.name' at line 3, character 12" ("... in partial 'row' at line ..." inside a
/// partial); an inverted section over a missing name renders as always, since testing
/// absence is its job. Archived templates keep no positions: their messages end after the
/// name (or the partial's name).
class QUORLANE_API MissingNames {
public:
    MissingNames(Missing mode = Missing::Ignore) noexcept : mode_(mode) {}
    /// A handler, asked for every missing name, inverted sections included.
    template <class Function,
              class = std::enable_if_t<std::is_invocable_r_v<Data, Function&, std::string_view, TagKind>>>
    MissingNames(Function handler) : custom_(true), handler_(std::move(handler)) {}

    bool isCustom() const noexcept { return custom_; }
    Missing mode() const noexcept { return mode_; }
    const MissingNameHandler& handler() const noexcept { return handler_; }

private:
    Missing mode_ = Missing::Ignore;
    bool custom_ = false;
    MissingNameHandler handler_;
};

/// The same for `{{>name}}` with no partial of that name (after the map, the archive and
/// `partialResolver`): "Unresolved partial 'header' at line 1, character 1".
class QUORLANE_API MissingPartials {
public:
    MissingPartials(Missing mode = Missing::Ignore) noexcept : mode_(mode) {}
    template <class Function, class = std::enable_if_t<std::is_invocable_v<Function&, std::string_view>>>
    MissingPartials(Function handler) : custom_(true), handler_(std::move(handler)) {}

    bool isCustom() const noexcept { return custom_; }
    Missing mode() const noexcept { return mode_; }
    const MissingPartialHandler& handler() const noexcept { return handler_; }

private:
    Missing mode_ = Missing::Ignore;
    bool custom_ = false;
    MissingPartialHandler handler_;
};

/// Supplies a partial that the partial map (or the archive) does not have: its compiled
/// template, or an empty handle when there is none. Asked at most once per name per render;
/// the answer is held until the render ends. Called on the rendering thread; a resolver
/// shared by threads rendering at once must be safe for that.
using PartialResolverFunction = std::function<CompiledTemplate(std::string_view name)>;

/// Everything a render may be told. The defaults give exactly what the overloads without
/// options give.
struct QUORLANE_API RenderOptions {
    RenderLimits limits;
    /// What a lambda result of kind `Default` becomes.
    LambdaStringMode lambdaStringMode = LambdaStringMode::Template;
    Escaping escape;
    MissingNames missingNames;
    MissingPartials missingPartials;
    /// When on, a name is looked up whole (dots included) in the innermost context only,
    /// for data whose keys contain dots.
    bool flatLookup = false;
    PartialResolverFunction partialResolver;
    /// Values searched after the render's data, innermost (last) first, as if each had been
    /// pushed as a section's context outside it: site-wide values around a record, say.
    /// Read in place, like the data: they must outlive the render and not change during it.
    std::vector<const Data*> outerContexts;
};

/// Receives the output of a render in pieces of at most `renderSinkPieceBytes` bytes.
using RenderSink = std::function<void(const char* bytes, std::size_t size)>;

/// The most bytes a sink receives at once, and about the most a render holds before
/// passing them on (a single value larger than this is held whole, then passed in pieces).
inline constexpr std::size_t renderSinkPieceBytes = 64 * 1024;

/// Where `renderTo` writes:
/// - a `std::string`, appended to (its capacity is reused); when the render fails the
///   string is cut back to its length before the render, so nothing half-written stays;
///   the output byte limit counts only what this render appends;
/// - a sink (any callable taking `(const char*, std::size_t)`), given the output in pieces
///   as it is produced, so memory does not grow with the output;
/// - a `std::ostream`, written like a sink; a stream that fails fails the render with
///   "Cannot write render output to the stream".
/// For a sink or a stream, what was delivered before a failure stays delivered, and the
/// exception (the render's, the sink's or the stream's) reaches the caller.
class QUORLANE_API RenderOutput {
public:
    RenderOutput(std::string& text) noexcept : string_(&text) {}
    RenderOutput(std::ostream& stream) noexcept : stream_(&stream) {}
    template <class Sink, class = std::enable_if_t<std::is_invocable_v<Sink&, const char*, std::size_t>>>
    RenderOutput(Sink sink) : sink_(std::move(sink)) {}

    std::string* string() const noexcept { return string_; }
    std::ostream* stream() const noexcept { return stream_; }
    const RenderSink& sink() const noexcept { return sink_; }

private:
    std::string* string_ = nullptr;
    std::ostream* stream_ = nullptr;
    RenderSink sink_;
};

}  // namespace quorlane
