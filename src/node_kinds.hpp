// What each kind of node is: the one table the tokenizer, the render engine, the archive
// writer and the archive validator all read. A new kind is one new row here.
#pragma once

#include <cstdint>
#include <string_view>

#include "quorlane/node.hpp"

namespace quorlane::detail {

/// The properties of one node kind.
struct NodeKindTraits {
    Node::Type type;
    bool carriesName;     ///< its data must be present (every kind but Root and Container)
    bool dottedName;      ///< its name is split at '.' into data parts
    bool resolvesName;    ///< rendering it looks its name up in the data
    bool mayOwnChildren;  ///< it may have children (in an archive, a first child)
    bool archivable;      ///< it may be stored in an archive
    bool indented;        ///< an indentation node may stand right before it
    bool nonEmptyName;    ///< its name may not be empty (kinds newer than the archive's first)
};

// clang-format off
inline constexpr NodeKindTraits nodeKinds[] = {
    //  type                        name   dotted resolves children archivable indented nonEmptyName
    // A node of no kind is malformed, but is still held to carrying a name, so that it
    // fails as a nameless tag does.
    {Node::Type::None,              true,  false, false,   false,   false,     false,   false},
    {Node::Type::Root,              false, false, false,   true,    true,      false,   false},
    {Node::Type::Text,              true,  false, false,   false,   true,      false,   false},
    {Node::Type::NamedMarker,       true,  true,  false,   false,   true,      false,   false},
    {Node::Type::Container,         false, false, false,   false,   false,     false,   false},
    {Node::Type::Variable,          true,  true,  true,    false,   true,      false,   false},
    {Node::Type::InvertedSection,   true,  true,  true,    true,    true,      false,   false},
    {Node::Type::Section,           true,  true,  true,    true,    true,      false,   false},
    {Node::Type::SectionEnd,        true,  true,  false,   false,   true,      false,   false},
    {Node::Type::Comment,           true,  false, false,   false,   true,      false,   false},
    {Node::Type::Partial,           true,  false, false,   false,   true,      true,    false},
    {Node::Type::OpaqueGroup,       true,  false, false,   true,    true,      false,   false},
    {Node::Type::Parent,            true,  false, false,   true,    true,      true,    true},
    {Node::Type::Block,             true,  false, false,   true,    true,      true,    true},
    {Node::Type::DynamicPartial,    true,  true,  true,    false,   true,      true,    true},
    {Node::Type::DynamicParent,     true,  true,  true,    true,    true,      true,    true},
};
// clang-format on

constexpr std::uint32_t kindBit(Node::Type type) noexcept { return static_cast<std::uint32_t>(type); }

/// The kinds of the table whose `property` holds, as one mask of kind bits.
template <bool NodeKindTraits::*property>
constexpr std::uint32_t kindMask() noexcept {
    std::uint32_t mask = 0;
    for (const NodeKindTraits& kind : nodeKinds)
        if (kind.*property) mask |= kindBit(kind.type);
    return mask;
}

/// Every kind of the table.
constexpr std::uint32_t knownKindMask() noexcept {
    std::uint32_t mask = 0;
    for (const NodeKindTraits& kind : nodeKinds) mask |= kindBit(kind.type);
    return mask;
}

/// Whether `type` is exactly one kind of the table other than `None`.
constexpr bool isKnownKind(std::uint32_t type) noexcept {
    return type != 0 && (type & (type - 1)) == 0 && (type & knownKindMask()) == type;
}

/// The row of `None`, the one kind that is no bit.
constexpr const NodeKindTraits& noneKind() noexcept { return nodeKinds[0]; }
static_assert(nodeKinds[0].type == Node::Type::None);

/// Kinds whose names are split at '.', and kinds whose names are looked up in the data.
inline constexpr std::uint32_t dottedNameKinds = kindMask<&NodeKindTraits::dottedName>();
inline constexpr std::uint32_t resolvedKinds = kindMask<&NodeKindTraits::resolvesName>();

/// Whether a node of `type` must carry a name (its data).
constexpr bool kindCarriesName(std::uint32_t type) noexcept {
    if (type == 0) return noneKind().carriesName;
    return isKnownKind(type) && (type & kindMask<&NodeKindTraits::carriesName>()) != 0;
}
constexpr bool kindHasDottedName(std::uint32_t type) noexcept {
    return isKnownKind(type) && (type & dottedNameKinds) != 0;
}
constexpr bool kindMayOwnChildren(std::uint32_t type) noexcept {
    return isKnownKind(type) && (type & kindMask<&NodeKindTraits::mayOwnChildren>()) != 0;
}
constexpr bool kindIsArchivable(std::uint32_t type) noexcept {
    return isKnownKind(type) && (type & kindMask<&NodeKindTraits::archivable>()) != 0;
}
/// Whether an indentation node may stand right before a node of `type`.
constexpr bool kindTakesIndentation(std::uint32_t type) noexcept {
    return isKnownKind(type) && (type & kindMask<&NodeKindTraits::indented>()) != 0;
}
/// Whether a node of `type` must have a name that is not empty.
constexpr bool kindNeedsNonEmptyName(std::uint32_t type) noexcept {
    return isKnownKind(type) && (type & kindMask<&NodeKindTraits::nonEmptyName>()) != 0;
}

/// The kinds a template compiled with the inheritance switch or the dynamic names switch
/// may hold, and no other template.
inline constexpr std::uint32_t inheritanceKinds =
    kindBit(Node::Type::Parent) | kindBit(Node::Type::Block) | kindBit(Node::Type::DynamicParent);
inline constexpr std::uint32_t dynamicNameKinds =
    kindBit(Node::Type::DynamicPartial) | kindBit(Node::Type::DynamicParent);

/// The root flags that record a tree's switches.
inline constexpr std::uint32_t treeSwitchFlags = Node::Inheritance | Node::DynamicNames;

/// Blank, as a standalone line and the indentation of a partial understand it: a space or
/// a tab, nothing else (no other white space).
constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

constexpr bool isBlankText(std::string_view text) noexcept {
    for (char c : text)
        if (!isBlank(c)) return false;
    return true;
}

/// The flags an indentation node carries, and nothing else.
inline constexpr std::uint32_t indentationFlags = Node::StandaloneWhitespace | Node::PartialIndentation;

/// Whether a node is a well-formed indentation node: a Text with exactly the indentation
/// flags and blank text. Its pairing with the `Partial` right after it is the caller's to
/// check, since only the caller knows the next sibling.
constexpr bool isIndentationNode(std::uint32_t type, std::uint32_t flags, bool hasData,
                                 std::string_view text) noexcept {
    return type == kindBit(Node::Type::Text) && flags == indentationFlags && hasData && isBlankText(text);
}

}  // namespace quorlane::detail
