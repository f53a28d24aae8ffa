// Tokenizer: template text to a tree of nodes.
#pragma once

#include <string>
#include <string_view>

#include "quorlane/export.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/node.hpp"

namespace quorlane {

/// Compiles template text into a `Node` tree.
///
/// The language: `{{name}}` (escaped), `{{&name}}` and `{{{name}}}` (unescaped),
/// `{{#name}}`...`{{/name}}` sections, `{{^name}}`...`{{/name}}` inverted sections,
/// `{{!comment}}`, `{{>partial}}` and `{{=<% %>=}}` to change the delimiters. Whitespace
/// inside tags is ignored; names may be dotted, and `.` is the current item. A line that
/// holds nothing but one section, inverted section, closing, comment, partial or
/// set-delimiter tag (and spaces or tabs) is standalone: its whitespace and line end stay
/// in the tree but produce no output.
///
/// Two optional modules are off until switched on: parents and blocks (`setInheritance`)
/// and partial names taken from the data (`setDynamicNames`).
class QUORLANE_API Tokenizer {
public:
    /// Limits of one `tokenize`.
    using Limits = TokenizerLimits;

    /// A tokenizer with the delimiters "{{" and "}}" that keeps section text.
    Tokenizer() = default;

    /// The delimiters a template starts with; a set-delimiter tag changes them for the rest
    /// of that template only.
    void setStartSequence(std::string_view start) { startSequence_ = start; }
    void setStopSequence(std::string_view stop) { stopSequence_ = stop; }
    const std::string& startSequence() const noexcept { return startSequence_; }
    const std::string& stopSequence() const noexcept { return stopSequence_; }

    /// Whether compiled sections keep their raw body text (one shared copy of the source
    /// per template), so that a section lambda receives its body exactly as written.
    /// When false, no copy of the source is kept and a section lambda receives a body
    /// rebuilt from the tree. Default: true.
    void setKeepSectionText(bool keep) noexcept { keepSectionText_ = keep; }
    bool keepSectionText() const noexcept { return keepSectionText_; }

    /// Layouts: `{{<name}}`...`{{/name}}` renders the partial `name` with the blocks given
    /// between its tags in place of the partial's blocks of the same names, and
    /// `{{$name}}`...`{{/name}}` is a block, rendering its own content unless an enclosing
    /// parent tag overrides it. When off, `<` and `$` begin variable names as they always
    /// did. The compiled root records the setting (`Node::Inheritance`). Default: false.
    void setInheritance(bool on) noexcept { inheritance_ = on; }
    bool inheritance() const noexcept { return inheritance_; }

    /// Partial names taken from the data: `{{>*name}}` renders the partial named by the
    /// value of `name` (and, with inheritance on, `{{<*name}}`...`{{/name}}` is such a
    /// parent). When off, `*` is part of a partial's name. The compiled root records the
    /// setting (`Node::DynamicNames`). Default: false.
    void setDynamicNames(bool on) noexcept { dynamicNames_ = on; }
    bool dynamicNames() const noexcept { return dynamicNames_; }

    /// Fills `root` (which becomes a `Root` node) from `text`, starting with the
    /// delimiters set on this tokenizer. When `escapeSections` is true every `Section`
    /// node is flagged `Escape`, so section lambdas in the tree are told they are escaped:
    /// a lambda section's result is compiled this way when its section was escaped, so the
    /// flag carries down to the sections inside it. Throws `TokenizerException` for a
    /// syntax error or a passed limit.
    void tokenize(std::string_view text, Node* root, const Limits& limits, bool escapeSections);

private:
    std::string startSequence_ = "{{";
    std::string stopSequence_ = "}}";
    bool keepSectionText_ = true;
    bool inheritance_ = false;
    bool dynamicNames_ = false;
};

}  // namespace quorlane
