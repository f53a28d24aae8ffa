// The renderer's primitives: how the engine appends output and charges budgets. Inline,
// since they sit on the hot path of every render.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "escape.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/renderer.hpp"
#include "quorlane/tokenizer.hpp"

namespace quorlane {

namespace detail {

[[noreturn]] void throwRenderLimit(const char* message);

struct RendererAccess {
    /// Refuses an append of `bytes` that would take the output past its limit.
    static void reserveOutput(Renderer& r, std::size_t bytes) {
        if (bytes > r.outputLimit_ || r.output_->size() > r.outputLimit_ - bytes)
            throwRenderLimit("Render output byte limit exceeded");
    }

    /// Starts a line of a partial with its indentation, if the output stands at the start of
    /// a line and the line is not empty.
    static void indentLine(Renderer& r, Renderer::IndentationFrame& frame, std::string_view line) {
        if (!frame.lineStart) return;
        if (line.front() == '\n' || (line.front() == '\r' && line.size() > 1 && line[1] == '\n'))
            return;  // an empty line stays empty: no trailing whitespace
        // One growth of the output for all pieces: deep partial chains have many.
        std::size_t total = 0;
        for (std::string_view piece : frame.indents) total += piece.size();
        if (total == 0) return;
        reserveOutput(r, total);
        std::string& out = *r.output_;
        std::size_t at = out.size();
        out.resize(at + total);
        for (std::string_view piece : frame.indents) {
            std::memcpy(&out[at], piece.data(), piece.size());
            at += piece.size();
        }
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
    const std::size_t growth = detail::escapedGrowth(text);
    if (growth > outputLimit_) detail::throwRenderLimit("Render output byte limit exceeded");
    detail::RendererAccess::reserveOutput(*this, text.size() + growth);
    std::string& out = *output_;
    if (growth == 0) {
        out.append(text);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + text.size() + growth);
    detail::writeEscaped(&out[at], text);
}

inline void Renderer::_appendTemplateOutput(std::string_view text) {
    if (text.empty()) return;
    if (indentationStack_.empty()) {
        detail::RendererAccess::reserveOutput(*this, text.size());
        output_->append(text);
        return;
    }
    IndentationFrame& frame = indentationStack_.back();
    if (frame.indents.empty()) {
        detail::RendererAccess::reserveOutput(*this, text.size());
        output_->append(text);
        frame.lineStart = text.back() == '\n';
        return;
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t newline = text.find('\n', begin);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view line = text.substr(begin, end - begin);
        detail::RendererAccess::indentLine(*this, frame, line);
        detail::RendererAccess::reserveOutput(*this, line.size());
        output_->append(line);
        frame.lineStart = newline != std::string_view::npos;
        begin = end;
    }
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
