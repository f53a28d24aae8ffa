// Node: one node of a compiled template tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/export.hpp"

namespace quorlane {

/// One node of a compiled template. Trees are built by the tokenizer (or by hand, for
/// archives) and never changed while they render.
struct QUORLANE_API Node {
    /// Node kinds are single bits so that groups of kinds can be tested with masks.
    enum class Type : std::uint32_t {
        None = 0x000,
        Root = 0x001,
        Text = 0x002,
        NamedMarker = 0x004,
        Container = 0x008,
        Variable = 0x010,
        InvertedSection = 0x020,
        Section = 0x040,
        SectionEnd = 0x080,
        Comment = 0x100,
        Partial = 0x200,
        OpaqueGroup = 0x400,
        /// `{{<name}}`: renders the partial `name` with the blocks among its children
        /// overriding the partial's blocks of the same names.
        Parent = 0x800,
        /// `{{$name}}`: its children, unless an enclosing parent overrides the block.
        Block = 0x1000,
        /// `{{>*name}}`: renders the partial whose name is the value of `name`.
        DynamicPartial = 0x2000,
        /// `{{<*name}}`: a `Parent` whose partial's name is the value of `name`.
        DynamicParent = 0x4000,
    };

    /// Bits of `flags`.
    enum Flag : std::uint32_t {
        Escape = 0x1,                ///< variable output is HTML-escaped
        StandaloneWhitespace = 0x2,  ///< whitespace of a standalone line: kept, never output
        PartialIndentation = 0x4,    ///< with 0x2: the indentation of the next (partial) node
        /// On a `Root`: compiled with `Tokenizer::setInheritance(true)`; text a lambda
        /// returns during its render is compiled the same way.
        Inheritance = 0x8,
        /// On a `Root`: compiled with `Tokenizer::setDynamicNames(true)`; likewise.
        DynamicNames = 0x10,
    };

    /// A node of kind `None`, without data or children.
    Node() = default;
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    /// Frees the subtree without recursion, so a deep tree cannot exhaust the stack.
    ~Node();

    /// The kind of the node.
    Type type = Type::None;
    /// `Flag` bits.
    std::uint32_t flags = 0;
    /// Tag name, text, comment text or partial name.
    std::optional<std::string> data;
    /// The tag name split at every '.', empty parts kept; when empty, `data` is the one part.
    std::vector<std::string> dataParts;
    std::vector<std::unique_ptr<Node>> children;
    /// `Container` nodes only: the tree rendered in its place (not owned).
    const Node* containedRoot = nullptr;
    /// On a `Partial` of a `TemplateSet`'s tree: the root of the set's template of that name
    /// (not owned; the set keeps it). Only renders of the set read it.
    const Node* boundPartial = nullptr;
    /// On a root: partial trees that travel with the template (archived with it).
    std::map<std::string, std::unique_ptr<Node>> partials;
    /// On a `Section`: the delimiters in force at its opening tag.
    std::optional<std::string> startSequence;
    std::optional<std::string> stopSequence;
    /// The template's source text, shared by all nodes of one compiled template.
    std::shared_ptr<const std::string> sourceText;
    /// Where a section's body lies in `*sourceText`, when the tree kept it.
    std::size_t sectionTextOffset = 0;
    std::size_t sectionTextLength = 0;
    bool hasSectionText = false;

    /// Where the node's tag stands in the text it was compiled from: 1-based line and
    /// character of the tag's opening delimiter; 0 for text nodes and for trees that were
    /// not compiled from text (built by hand, or loaded from an archive).
    std::uint32_t line = 0;
    std::uint32_t character = 0;

    /// For a `Section` whose tree kept its source, the raw text between its opening and
    /// closing tags; no value for every other node.
    std::optional<std::string_view> originalSectionText() const;
};

}  // namespace quorlane
