// The renderer's primitives: how the engine appends output and charges budgets. Inline,
// since they sit on the hot path of every render.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>
#include <string>
#include <string_view>

#include "escape.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/renderer.hpp"
#include "quorlane/tokenizer.hpp"

namespace quorlane {

namespace detail {

[[noreturn]] void throwRenderLimit(const char* message);
struct RenderSettings;

/// `text.find('\n', from)`, eight bytes at a time and without a call: indented partials
/// look for the line ends of every text they write, and most texts are a few words long.
inline std::size_t findNewline(std::string_view text, std::size_t from) noexcept {
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t newlines = 0x0A0A0A0A0A0A0A0Aull;
    // The high bit of each byte of `word` that is a line end, exactly: no carry crosses bytes,
    // so bytes read twice or before `from` flag only themselves.
    const auto lineEnds = [](std::uint64_t word) noexcept {
        const std::uint64_t x = word ^ newlines;
        return ~(((x & lows) + lows) | x | lows);
    };
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t at = from;
    for (; size - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, begin + at, sizeof word);
        if (const std::uint64_t found = lineEnds(word)) return at + (__builtin_ctzll(found) >> 3);
    }
    const std::size_t left = size - at;
    if (left == 0) return std::string_view::npos;
    if (size >= 8) {
        // The last eight bytes, of which the first 8 - left were read already.
        std::uint64_t word;
        std::memcpy(&word, begin + size - 8, sizeof word);
        const std::uint64_t found = lineEnds(word) >> (8 * (8 - left));
        return found ? at + (__builtin_ctzll(found) >> 3) : std::string_view::npos;
    }
    for (; at < size; ++at)
        if (begin[at] == '\n') return at;
    return std::string_view::npos;
}

struct RendererAccess {
    /// Refuses an append of `bytes` that would take the output past its limit. For output
    /// that goes to a sink, the limit checked here is how much is held before it is passed
    /// on: reaching it passes the output on instead.
    static void reserveOutput(Renderer& r, std::size_t bytes) {
        if (bytes > r.outputLimit_ || r.output_->size() > r.outputLimit_ - bytes) outputLimitReached(r, bytes);
    }

    /// Passes held output on to the sink, or fails with the output byte limit message.
    [[gnu::cold]] static void outputLimitReached(Renderer& r, std::size_t bytes);

    /// Escaped output other than the built-in HTML escaping: none, or the caller's function.
    [[gnu::cold]] static void appendOtherEscaping(Renderer& r, std::string_view text);

    /// Sets a renderer up for a render of `data` given options, writing to `output` (whose
    /// first `base` bytes are not the render's), or to `settings`' sink when it has one.
    static void applyOptions(Renderer& r, const Data& data, RenderSettings& settings, std::string* output,
                             std::uint64_t base);

    /// Gives a renderer kept between renders the settings of a new one; the room its
    /// stacks and indentation text hold is kept, so a render on it allocates none of them.
    static void resetSettings(Renderer& r) noexcept {
        r.root_ = nullptr;
        r.partials_ = nullptr;
        r.rootData_ = nullptr;
        r.output_ = nullptr;
        r.settings_ = nullptr;
        r.lambdaStringMode_ = LambdaStringMode::Template;
        r.flatLookup_ = false;
        r.htmlEscaping_ = true;
        r.missingNamesMatter_ = false;
    }

    static RenderSettings* settings(Renderer& r) noexcept { return r.settings_; }

    /// Appends template text line by line, each line begun with `frame`'s indentation where
    /// it starts one. A call of its own: inlined, the line search would crowd the unindented
    /// appends of every render out of their callers.
    [[gnu::noinline]] static void appendIndentedLines(Renderer& r, Renderer::IndentationFrame& frame,
                                                      std::string_view text) {
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t newline = findNewline(text, begin);
            std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
            std::string_view line = text.substr(begin, end - begin);
            indentLine(r, frame, line);
            reserveOutput(r, line.size());
            r.output_->append(line);
            frame.lineStart = newline != std::string_view::npos;
            begin = end;
        }
    }

    /// Starts a line of a partial with its indentation, if the output stands at the start of
    /// a line and the line is not empty. `frame` is the innermost frame.
    static void indentLine(Renderer& r, Renderer::IndentationFrame& frame, std::string_view line) {
        if (!frame.lineStart) return;
        std::size_t begin = frame.begin;
        if (frame.owesEnclosingLine) begin = beginEnclosingLines(r);
        if (begin == frame.end) return;
        if (line.front() == '\n' || (line.front() == '\r' && line.size() > 1 && line[1] == '\n'))
            return;  // an empty line stays empty: no trailing whitespace
        const std::size_t length = frame.end - begin;
        reserveOutput(r, length);
        r.output_->append(r.indentationText_.data() + begin, length);
    }

    /// The innermost frame's first byte also begins the lines of the frames it owes: they
    /// no longer stand at a line start. Returns where the indentation to write begins: the
    /// owing frames add their own pieces right after the lowest owed frame's bytes, so the
    /// whole run of indentation is one range of the text.
    static std::size_t beginEnclosingLines(Renderer& r) noexcept {
        std::size_t lowest = r.indentationStack_.size() - 1;
        while (lowest > 0 && r.indentationStack_[lowest].owesEnclosingLine) --lowest;
        for (std::size_t i = lowest; i + 1 < r.indentationStack_.size(); ++i)
            r.indentationStack_[i].lineStart = false;
        for (std::size_t i = lowest + 1; i < r.indentationStack_.size(); ++i)
            r.indentationStack_[i].owesEnclosingLine = false;
        return r.indentationStack_[lowest].begin;
    }

    /// Whether a frame entered now inside `enclosing` begins the enclosing frame's line: it
    /// stands at a line start and has indentation of its own or owed to write there.
    static bool owesLineOf(const Renderer::IndentationFrame& enclosing) noexcept {
        return enclosing.lineStart && (enclosing.begin != enclosing.end || enclosing.owesEnclosingLine);
    }

    /// Enters a standalone partial: its frame extends the enclosing frame's bytes with the
    /// partial's own `indentation`. The text past the innermost frame's end is stale (frames
    /// leave it behind when they end) and is written over here.
    static void pushIndentedFrame(Renderer& r, std::string_view indentation) {
        reserveFrames(r);
        std::size_t begin = 0;
        std::size_t end = 0;
        bool owes = false;
        if (!r.indentationStack_.empty()) {
            const Renderer::IndentationFrame& enclosing = r.indentationStack_.back();
            begin = enclosing.begin;
            end = enclosing.end;
            // Inside an inline partial (no bytes of its own) that has not begun its line yet.
            owes = begin == end && enclosing.owesEnclosingLine && enclosing.lineStart;
        }
        // Room for any usual nesting at once: grown only past 4 KB of indentation.
        if (r.indentationText_.capacity() < 4096) r.indentationText_.reserve(4096);
        // Cut back and appended, not replaced: no call for the cut, none of replace's
        // overlap handling.
        r.indentationText_.erase(end);
        r.indentationText_.append(indentation.data(), indentation.size());
        // Built in place, not aside and copied in (docs/performance.md).
        Renderer::IndentationFrame& frame = r.indentationStack_.emplace_back();
        frame.begin = begin;
        frame.end = end + indentation.size();
        frame.owesEnclosingLine = owes;
    }

    /// Enters an inline partial: no indentation of its own, but its first byte may begin
    /// the enclosing frame's line.
    static void pushInlineFrame(Renderer& r) {
        const bool owes = !r.indentationStack_.empty() && owesLineOf(r.indentationStack_.back());
        pushPlainFrame(r);
        r.indentationStack_.back().owesEnclosingLine = owes;
    }

    /// Enters a lambda result: no indentation inside, not even on its first line.
    static void pushPlainFrame(Renderer& r) {
        reserveFrames(r);
        const std::size_t end = r.indentationStack_.empty() ? 0 : r.indentationStack_.back().end;
        Renderer::IndentationFrame& frame = r.indentationStack_.emplace_back();
        frame.begin = frame.end = end;
    }

    /// Leaves the innermost frame. With `passLineState`, the enclosing frame takes over the
    /// line state: the output is where the popped frame left it.
    static void popFrame(Renderer& r, bool passLineState) noexcept {
        const bool lineStart = r.indentationStack_.back().lineStart;
        r.indentationStack_.pop_back();
        if (passLineState && !r.indentationStack_.empty()) r.indentationStack_.back().lineStart = lineStart;
    }

    /// Where the render's output goes now; a lambda's text may render into a string aside.
    static std::string*& output(Renderer& r) noexcept { return r.output_; }
    /// The limit the output is checked against now; a string aside is held to the
    /// configured limit alone, whatever the render's own output held before it began.
    static std::uint64_t& outputLimit(Renderer& r) noexcept { return r.outputLimit_; }
    static std::uint64_t configuredOutputLimit(const Renderer& r) noexcept { return r.limits_.maxOutputBytes; }

    /// Charges a lambda's text to its budget and compiles it. Its tags keep no positions: a
    /// line and character in a text the template's author never wrote would mislead.
    static void compileLambdaText(Renderer& r, Tokenizer& tokenizer, std::string_view text, Node* root,
                                  bool escapeSections) {
        r._consumeLambdaTemplate(text.size());
        r._tokenizeLambda(&tokenizer, text, root, escapeSections);
        if (r.settings_ == nullptr) return;  // only renders given options report positions
        std::vector<Node*> pending{root};
        while (!pending.empty()) {
            Node* node = pending.back();
            pending.pop_back();
            node->line = node->character = 0;
            for (auto& child : node->children) pending.push_back(child.get());
        }
    }

    /// Frames nest no deeper than the render does (256 levels at most): one allocation
    /// per render.
    static void reserveFrames(Renderer& r) {
        if (r.indentationStack_.capacity() == 0) r.indentationStack_.reserve(256);
    }
};

}  // namespace detail

inline void Renderer::_append(std::string_view text) {
    if (text.empty()) return;
    if (!indentationStack_.empty()) {
        IndentationFrame& frame = indentationStack_.back();
        detail::RendererAccess::indentLine(*this, frame, text);
        // A line end inside a value starts no indented line: only template text does.
        frame.lineStart = false;
    }
    detail::RendererAccess::reserveOutput(*this, text.size());
    output_->append(text);
}

inline void Renderer::_appendEscaped(std::string_view text, bool renderedLambda) {
    if (text.empty()) return;
    // A rendered lambda result appears under the lambda's own frame, which has no
    // indentation; it is appended as one value.
    if (!renderedLambda && !indentationStack_.empty()) {
        IndentationFrame& frame = indentationStack_.back();
        detail::RendererAccess::indentLine(*this, frame, text);
        frame.lineStart = false;
    }
    if (!htmlEscaping_) {
        detail::RendererAccess::appendOtherEscaping(*this, text);
        return;
    }
    std::string& out = *output_;
    const std::size_t room = out.size() < outputLimit_ ? outputLimit_ - out.size() : 0;
    if (text.size() > room / detail::maxEscapedForm) {
        // Near the limit, the escaped size is measured first: a value that does not fit adds
        // nothing to the output.
        detail::RendererAccess::reserveOutput(*this, text.size() + detail::escapedGrowth(text));
    }
    if (detail::cleanPrefix(text) == text.size()) {
        out.append(text);
        return;
    }
    detail::appendEscapedChunks(out, text);
}

inline void Renderer::_appendTemplateOutput(std::string_view text) {
    if (text.empty()) return;
    if (indentationStack_.empty()) {
        detail::RendererAccess::reserveOutput(*this, text.size());
        output_->append(text);
        return;
    }
    IndentationFrame& frame = indentationStack_.back();
    if (frame.begin == frame.end && !frame.owesEnclosingLine) {
        detail::RendererAccess::reserveOutput(*this, text.size());
        output_->append(text);
        frame.lineStart = text.back() == '\n';
        return;
    }
    detail::RendererAccess::appendIndentedLines(*this, frame, text);
}

inline void Renderer::_consumeTemplateSource(std::string_view) {
    // Standalone whitespace produces nothing; its node visit is its only cost.
}

inline void Renderer::_beginTemplateTag() {
    if (templateTags_ >= limits_.maxTemplateTags)
        detail::throwRenderLimit("Render template tag limit exceeded");
    ++templateTags_;
}

inline void Renderer::_consumeNodeVisit() {
    if (nodeVisits_ >= limits_.maxNodeVisits)
        detail::throwRenderLimit("Render node visit limit exceeded");
    ++nodeVisits_;
}

inline void Renderer::_consumeLambdaTemplate(std::size_t bytes) {
    const std::uint64_t limit = limits_.maxLambdaTemplateBytes;
    if (bytes > limit || lambdaTemplateBytes_ > limit - bytes)
        detail::throwRenderLimit("Render lambda template byte limit exceeded");
    lambdaTemplateBytes_ += bytes;
}

inline void Renderer::_appendLambdaTemplate(std::string* out, std::string_view text) {
    const std::uint64_t limit = limits_.maxLambdaTemplateBytes;
    if (text.size() > limit || out->size() > limit - text.size())
        detail::throwRenderLimit("Render lambda template byte limit exceeded");
    out->append(text);
}

inline void Renderer::_tokenizeLambda(Tokenizer* tokenizer, std::string_view text, Node* root,
                                      bool escapeSections) {
    tokenizer->tokenize(text, root, Tokenizer::Limits(), escapeSections);
}

}  // namespace quorlane
