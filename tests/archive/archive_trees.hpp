// Template trees built by hand, for the writer: nodes of any kind with any fields, so that
// tests can state exactly what goes into an archive, including trees the tokenizer never
// makes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorlane/archive.hpp"
#include "quorlane/node.hpp"

namespace archive_trees {

using quorlane::Node;
using NodePtr = std::unique_ptr<Node>;

/// Limits that refuse nothing, for tests about everything but the limits.
inline quorlane::ArchivedTemplateLimits unlimited() {
    quorlane::ArchivedTemplateLimits limits;
    limits.maxArchiveBytes = UINT64_MAX;
    limits.maxDepth = UINT64_MAX;
    limits.maxNodes = UINT64_MAX;
    limits.maxStringBytes = UINT64_MAX;
    limits.maxDataPartsPerNode = UINT64_MAX;
    limits.maxDataParts = UINT64_MAX;
    return limits;
}
using Partials = std::map<std::string, NodePtr>;

/// The nodes as a vector, in order (a braced list cannot hold move-only pointers).
template <class... Nodes>
std::vector<NodePtr> list(Nodes... nodes) {
    std::vector<NodePtr> out;
    out.reserve(sizeof...(nodes));
    (out.push_back(std::move(nodes)), ...);
    return out;
}

inline NodePtr make(Node::Type type, std::optional<std::string> data = std::nullopt,
                    std::uint32_t flags = 0) {
    auto node = std::make_unique<Node>();
    node->type = type;
    node->flags = flags;
    node->data = std::move(data);
    return node;
}

inline NodePtr with(NodePtr node, std::vector<NodePtr> children) {
    for (auto& child : children) node->children.push_back(std::move(child));
    return node;
}

inline NodePtr root(std::vector<NodePtr> children = {}) {
    return with(make(Node::Type::Root), std::move(children));
}
inline NodePtr text(std::string value, std::uint32_t flags = 0) {
    return make(Node::Type::Text, std::move(value), flags);
}
inline NodePtr variable(std::string name, bool escape = true) {
    return make(Node::Type::Variable, std::move(name), escape ? std::uint32_t{Node::Escape} : 0u);
}
inline NodePtr partial(std::string name) { return make(Node::Type::Partial, std::move(name)); }
inline NodePtr comment(std::string value) { return make(Node::Type::Comment, std::move(value)); }
inline NodePtr sectionEnd(std::string name) {
    return make(Node::Type::SectionEnd, std::move(name));
}
inline NodePtr inverted(std::string name, std::vector<NodePtr> children) {
    return with(make(Node::Type::InvertedSection, std::move(name)), std::move(children));
}

/// A Section with the delimiters "{{" and "}}" and no original text.
inline NodePtr section(std::string name, std::vector<NodePtr> children) {
    NodePtr node = with(make(Node::Type::Section, std::move(name)), std::move(children));
    node->startSequence = "{{";
    node->stopSequence = "}}";
    return node;
}

/// A Section whose original text lies at [offset, offset + length) of `source`.
inline NodePtr section(std::string name, std::shared_ptr<const std::string> source,
                       std::size_t offset, std::size_t length, std::vector<NodePtr> children) {
    NodePtr node = section(std::move(name), std::move(children));
    node->sourceText = std::move(source);
    node->sectionTextOffset = offset;
    node->sectionTextLength = length;
    node->hasSectionText = true;
    return node;
}

/// A chain of `levels` OpaqueGroups under a Root: the deepest node is at depth `levels`.
inline NodePtr chain(std::size_t levels) {
    NodePtr top = root();
    Node* at = top.get();
    for (std::size_t i = 0; i < levels; ++i) {
        at->children.push_back(make(Node::Type::OpaqueGroup, std::string("g")));
        at = at->children.back().get();
    }
    return top;
}

inline Partials partials(std::vector<std::pair<std::string, NodePtr>> entries) {
    Partials map;
    for (auto& [name, tree] : entries) map.emplace(name, std::move(tree));
    return map;
}

}  // namespace archive_trees
