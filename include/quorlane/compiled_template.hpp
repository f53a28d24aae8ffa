// CompiledTemplate and the entry points for templates held in memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "quorlane/data.hpp"
#include "quorlane/export.hpp"
#include "quorlane/lambda.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/node.hpp"
#include "quorlane/render_options.hpp"
#include "quorlane/renderer.hpp"
#include "quorlane/tokenizer.hpp"

namespace quorlane {

class ArchivedTemplate;

/// A compiled template: a cheap, shared handle to an immutable tree. Copies share the
/// tree (one reference count); the tree lives as long as its last handle.
class QUORLANE_API CompiledTemplate {
public:
    /// What the handles share: the root of the compiled tree.
    struct State {
        Node root;
    };

    /// An empty handle; rendering it fails with "Empty compiled template".
    CompiledTemplate() noexcept = default;
    /// A handle on `state` (as `compile` makes one).
    explicit CompiledTemplate(std::shared_ptr<const State> state) noexcept
        : state(std::move(state)) {}

    /// Whether the handle holds no tree (default-constructed or moved from).
    bool empty() const noexcept { return state == nullptr; }
    /// Whether the handle holds a tree.
    explicit operator bool() const noexcept { return state != nullptr; }

    /// The root of the tree, or null for an empty handle. All copies return the same.
    const Node* archivedTemplateRoot() const noexcept { return state ? &state->root : nullptr; }

    /// The shared tree; null for an empty handle.
    std::shared_ptr<const State> state;
};

/// A tokenizer and a renderer setting bundled; the free functions below each use a new
/// default `Quorlane` for one call.
class QUORLANE_API Quorlane {
public:
    /// Compiles `text` with `tokenizer` (its delimiters and section text setting), within
    /// `limits` or the default limits. Throws `TokenizerException` for a syntax error or a
    /// passed limit.
    CompiledTemplate compile(std::string_view text);
    CompiledTemplate compile(std::string_view text, const Tokenizer::Limits& limits);

    /// Renders `tmpl` against `data` into a new string, in this object's lambda string
    /// mode, within `limits` or the default limits. `{{>name}}` renders `partials` (a name
    /// that is not there renders nothing); like `tmpl` and `data`, they are read in place
    /// and must not change while the render runs. Throws `Exception` for an empty handle or
    /// a passed limit; a lambda's own exception passes through.
    std::string render(const CompiledTemplate& tmpl, const Data& data) const;
    std::string render(const CompiledTemplate& tmpl, const Data& data,
                       const RenderLimits& limits) const;
    std::string render(const CompiledTemplate& tmpl, const Data& data,
                       const std::map<std::string, CompiledTemplate>& partials) const;
    std::string render(const CompiledTemplate& tmpl, const Data& data,
                       const std::map<std::string, CompiledTemplate>& partials,
                       const RenderLimits& limits) const;
    /// Renders a loaded archive (its partials travel with it) in this object's lambda
    /// string mode. `ArchivedTemplate` comes from "quorlane/archive.hpp".
    std::string render(const ArchivedTemplate& tmpl, const Data& data) const;
    std::string render(const ArchivedTemplate& tmpl, const Data& data,
                       const RenderLimits& limits) const;

    /// Renders with everything `options` says (its lambda string mode, not this object's),
    /// into a new string or to `output`; see "quorlane/render_options.hpp".
    std::string render(const CompiledTemplate& tmpl, const Data& data,
                       const std::map<std::string, CompiledTemplate>& partials,
                       const RenderOptions& options) const;
    void renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data,
                  const std::map<std::string, CompiledTemplate>& partials,
                  const RenderOptions& options) const;
    std::string render(const ArchivedTemplate& tmpl, const Data& data, const RenderOptions& options) const;
    void renderTo(RenderOutput output, const ArchivedTemplate& tmpl, const Data& data,
                  const RenderOptions& options) const;

    /// The mode `render` applies to lambda results of kind `Default`.
    void setLambdaStringMode(LambdaStringMode mode) noexcept { renderer.setLambdaStringMode(mode); }
    LambdaStringMode getLambdaStringMode() const noexcept { return renderer.getLambdaStringMode(); }

    /// Compiles for `compile`; set its delimiters or section text setting here.
    Tokenizer tokenizer;
    /// Holds the lambda string mode `render` uses; each render runs on a renderer of its own.
    Renderer renderer;
};

/// Compiles `text` with the default delimiters, within `limits` or the default limits.
/// Throws `TokenizerException` for a syntax error or a passed limit.
QUORLANE_API CompiledTemplate compile(std::string_view text);
QUORLANE_API CompiledTemplate compile(std::string_view text, const Tokenizer::Limits& limits);

/// Renders `tmpl` against `data` into a new string, as `Quorlane::render` does, with `mode`
/// for lambda results of kind `Default` (`LambdaStringMode::Template` when not given).
QUORLANE_API std::string render(const CompiledTemplate& tmpl, const Data& data);
QUORLANE_API std::string render(const CompiledTemplate& tmpl, const Data& data,
                                const RenderLimits& limits);
QUORLANE_API std::string render(const CompiledTemplate& tmpl, const Data& data,
                                const std::map<std::string, CompiledTemplate>& partials);
QUORLANE_API std::string render(const CompiledTemplate& tmpl, const Data& data,
                                const std::map<std::string, CompiledTemplate>& partials,
                                const RenderLimits& limits);
QUORLANE_API std::string render(const CompiledTemplate& tmpl, const Data& data,
                                const RenderLimits& limits, LambdaStringMode mode);
QUORLANE_API std::string render(const CompiledTemplate& tmpl, const Data& data,
                                const std::map<std::string, CompiledTemplate>& partials,
                                const RenderLimits& limits, LambdaStringMode mode);

/// Renders `tmpl` with everything `options` says: limits, lambda string mode, escaping,
/// what a missing name or partial means, flat lookup, partials resolved on demand and
/// contexts around the data (see "quorlane/render_options.hpp"). The defaults render
/// exactly as the overloads above.
QUORLANE_API std::string render(const CompiledTemplate& tmpl, const Data& data,
                                const std::map<std::string, CompiledTemplate>& partials,
                                const RenderOptions& options);
/// The same, written to `output`: appended to a string, passed to a sink or written to a
/// stream (`RenderOutput` says what a failure leaves behind in each).
QUORLANE_API void renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data,
                           const std::map<std::string, CompiledTemplate>& partials,
                           const RenderOptions& options);
/// The same with the default options, which the caller then builds no record of.
QUORLANE_API void renderTo(RenderOutput output, const CompiledTemplate& tmpl, const Data& data,
                           const std::map<std::string, CompiledTemplate>& partials);

}  // namespace quorlane
