#include "template_names.hpp"

#include <unordered_set>

namespace quorlane_tool {

TemplateNames templateNames(const quorlane::Node& root) {
    using Type = quorlane::Node::Type;
    TemplateNames names;
    std::unordered_set<std::string> seen;
    std::vector<const quorlane::Node*> pending{&root};
    while (!pending.empty()) {
        const quorlane::Node* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        if (node->data) {
            if (node->type == Type::Partial) {
                names.partials.insert(*node->data);
            } else if (node->type == Type::Variable || node->type == Type::Section ||
                       node->type == Type::InvertedSection) {
                if (seen.insert(*node->data).second) names.values.push_back(*node->data);
            }
        }
        if (node->type == Type::Container) pending.push_back(node->containedRoot);
        // Children go on in reverse, so that they come off in the order they were written.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return names;
}

}  // namespace quorlane_tool
