/*
 * Frees node trees without recursion and cuts a section's text out of its shared source; the
 * destructor moves children and partials onto its own stack.
 */
#include "quorlane/node.hpp"

namespace quorlane {

Node::~Node() {
    if (children.empty() && partials.empty()) return;
    std::vector<std::unique_ptr<Node>> pending;
    auto take = [&pending](Node& node) {
        for (auto& child : node.children) pending.push_back(std::move(child));
        node.children.clear();
        for (auto& entry : node.partials) pending.push_back(std::move(entry.second));
        node.partials.clear();
    };
    take(*this);
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        // Each popped node is emptied first, so its own destructor stops at the first check.
        if (node) take(*node);
    }
}

std::optional<std::string_view> Node::originalSectionText() const {
    if (type != Type::Section || !hasSectionText || !sourceText) return std::nullopt;
    const std::string& source = *sourceText;
    // Comparing against size minus offset cannot overflow, unlike offset plus length.
    if (sectionTextOffset > source.size() || sectionTextLength > source.size() - sectionTextOffset)
        return std::nullopt;
    return std::string_view(source).substr(sectionTextOffset, sectionTextLength);
}

}  // namespace quorlane
