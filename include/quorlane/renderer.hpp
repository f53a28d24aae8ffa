// Renderer: the state of one render and the primitives the render engine appends through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/data.hpp"
#include "quorlane/export.hpp"
#include "quorlane/lambda.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/node.hpp"

namespace quorlane {

class Tokenizer;
class LambdaCall;

namespace detail {
template <class PartialSource>
class RenderEngine;
struct RendererAccess;
struct RenderSettings;
}  // namespace detail

/// Renders one tree against data into a string. Most callers use `render` or
/// `Quorlane::render` instead, which set a renderer up for one call.
///
/// A renderer serves one thread and one render at a time; trees and data are only read,
/// so several renderers may render the same ones at once.
class QUORLANE_API Renderer {
public:
    /// The engine currently rendering for this renderer; lambdas render through it.
    class QUORLANE_API ActiveRenderEngine {
    public:
        /// Renders `node`, a tree compiled during the render, at nesting `depth`.
        virtual void renderOwnedNode(const Node* node, std::size_t depth) = 0;
        /// The `Node::Inheritance` and `Node::DynamicNames` flags of the tree being
        /// rendered: text a lambda returns is compiled with the same switches.
        virtual std::uint32_t treeSwitches() const noexcept { return 0; }
        virtual ~ActiveRenderEngine();
    };

    /// The partial indentation in force: the bytes `[begin, end)` of the renderer's
    /// indentation text (the enclosing partials' pieces, outermost first) that begin every
    /// line of template text, and whether the output stands at the start of such a line.
    /// Nested frames share the enclosing bytes instead of copying them. Each frame keeps
    /// its own line state: only its own output starts or ends its lines.
    ///
    /// `owesEnclosingLine`: the frame was entered (an inline partial, or a partial inside
    /// one) where the enclosing frame's line had not begun yet, so its first byte begins
    /// that line too and is preceded by the enclosing frames' indentation.
    struct IndentationFrame {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool lineStart = true;
        bool owesEnclosingLine = false;
    };

    /// Answers a partial name with its tree; an empty pointer when there is none.
    using PartialResolver = std::function<std::shared_ptr<const Node>(const std::string&)>;

    /// A renderer with the default settings and no render set up.
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// What a lambda result of kind `Default` becomes. Default: `Template`.
    void setLambdaStringMode(LambdaStringMode mode) noexcept { lambdaStringMode_ = mode; }
    LambdaStringMode getLambdaStringMode() const noexcept { return lambdaStringMode_; }

    /// When on, a name is looked up whole (dots included) in the innermost context only,
    /// for data whose keys contain dots. Default: off.
    void setFlatLookup(bool flat) noexcept { flatLookup_ = flat; }
    bool getFlatLookup() const noexcept { return flatLookup_; }

    /// Sets up a render of `root` against `data`, appending to `*output`. `partials` (may
    /// be null) are asked first for a partial name, then the resolver.
    void init(const Node* root, const Data* data,
              const std::map<std::string, std::unique_ptr<Node>>* partials, std::string* output,
              const RenderLimits& limits);
    /// Answers the partial names that the `partials` given to `init` do not have; without
    /// one such a partial renders nothing.
    void setPartialResolver(PartialResolver resolver);

    /// Renders the tree given to `init`. Throws `Exception` on a passed limit or a
    /// malformed tree; the renderer can render again afterwards.
    void render();

private:
    template <class PartialSource>
    friend class detail::RenderEngine;
    friend struct detail::RendererAccess;
    friend class LambdaCall;

    // Primitives of the render engine (defined with the engine, inside the library).
    void _append(std::string_view text);
    void _appendEscaped(std::string_view text, bool renderedLambda);
    void _appendTemplateOutput(std::string_view text);
    void _consumeTemplateSource(std::string_view text);
    void _beginTemplateTag();
    void _consumeNodeVisit();
    void _consumeLambdaTemplate(std::size_t bytes);
    void _appendLambdaTemplate(std::string* out, std::string_view text);
    void _tokenizeLambda(Tokenizer* tokenizer, std::string_view text, Node* root,
                         bool escapeSections);
    LambdaResult _invokeSectionLambda(Lambda* lambda, std::string_view text,
                                      std::string_view start, std::string_view stop,
                                      bool escaped, ActiveRenderEngine* engine);

    // What init was given.
    const Node* root_ = nullptr;
    const std::map<std::string, std::unique_ptr<Node>>* partials_ = nullptr;
    PartialResolver resolver_;
    RenderLimits limits_;

    // State of the render under way, read and written by the engine.
    const Data* rootData_ = nullptr;
    std::vector<const Data*> contextStack_;
    std::string* output_ = nullptr;
    std::uint64_t outputLimit_ = RenderLimits::defaultMaxOutputBytes;
    std::uint64_t nestingLimit_ = RenderLimits::defaultMaxNestingDepth;
    LambdaStringMode lambdaStringMode_ = LambdaStringMode::Template;
    std::uint64_t outputBase_ = 0;
    std::uint64_t templateTags_ = 0;
    std::uint64_t nodeVisits_ = 0;
    std::uint64_t lambdaTemplateBytes_ = 0;
    std::vector<IndentationFrame> indentationStack_;
    std::string indentationText_;
    std::uint64_t currentDepth_ = 0;
    bool rendering_ = false;
    bool flatLookup_ = false;
    // What a render given options was told (escaping, missing names and partials, where
    // the output goes); null for every other render. The two flags spare the common case
    // a look at it.
    detail::RenderSettings* settings_ = nullptr;
    bool htmlEscaping_ = true;
    bool missingNamesMatter_ = false;
};

/// What a lambda is told about the tag that called it.
class QUORLANE_API LambdaCall {
public:
    /// True for a section tag, false for a variable tag.
    bool isSection() const noexcept { return section_; }
    /// The raw, unrendered text of the section body; empty for a variable.
    std::string_view text() const noexcept { return text_; }
    /// The delimiters in force at the section tag; "{{" and "}}" for a variable.
    std::string_view startSequence() const noexcept { return start_; }
    std::string_view stopSequence() const noexcept { return stop_; }
    /// Whether the tag escapes: for a variable, `{{name}}` rather than `{{&name}}`;
    /// for a section, whether its node carries the `Escape` flag.
    bool escaped() const noexcept { return escaped_; }

    /// Sections only: compiles `templateText` with the section's delimiters and renders it
    /// in the section's contexts, under the same limits and budgets as the render under
    /// way, and returns the text. Throws `Exception` when called for a variable.
    std::string render(std::string_view templateText) const;

private:
    friend class Renderer;
    friend class Lambda;
    LambdaCall(bool section, std::string_view text, std::string_view start,
               std::string_view stop, bool escaped, Renderer* renderer,
               Renderer::ActiveRenderEngine* engine) noexcept
        : section_(section), escaped_(escaped), text_(text), start_(start), stop_(stop),
          renderer_(renderer), engine_(engine) {}

    bool section_;
    bool escaped_;
    std::string_view text_;
    std::string_view start_;
    std::string_view stop_;
    Renderer* renderer_;
    Renderer::ActiveRenderEngine* engine_;
};

}  // namespace quorlane
