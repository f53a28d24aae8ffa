/*
 * Reads a compiled tree for the names its tags look up and the partials it renders, then follows
 * partials through a catalogue to collect every one that can be reached. Both walks use explicit
 * work lists instead of recursion: a stack for one tree and a queue across the partial trees.
 */
#include "template_names.hpp"

#include <deque>
#include <unordered_set>

#include "partial_catalogue.hpp"

namespace quorlane_tool {

TemplateNames templateNames(const quorlane::Node& root) {
    using Type = quorlane::Node::Type;
    TemplateNames names;
    std::unordered_set<std::string> seen;
    // The walk is depth-first with a stack; null entries are skipped, so a container without a
    // contained root does no harm.
    std::vector<const quorlane::Node*> pending{&root};
    while (!pending.empty()) {
        const quorlane::Node* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        if (node->data) {
            // Static partial and parent tags name a partial; the dynamic kinds hold a name looked
            // up in the data, so that name counts as a value.
            if (node->type == Type::Partial || node->type == Type::Parent) {
                names.partials.insert(*node->data);
            } else if (node->type == Type::Variable || node->type == Type::Section ||
                       node->type == Type::InvertedSection || node->type == Type::DynamicPartial ||
                       node->type == Type::DynamicParent) {
                // `seen` drops repeats while `values` keeps the order of first use.
                if (seen.insert(*node->data).second) names.values.push_back(*node->data);
            }
            if (node->type == Type::DynamicPartial || node->type == Type::DynamicParent) names.dynamicPartials = true;
        }
        // Pushed before the children, so the contained tree is walked after them.
        if (node->type == Type::Container) pending.push_back(node->containedRoot);
        // Children go on in reverse, so that they come off in the order they were written.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return names;
}

std::map<std::string, quorlane::CompiledTemplate> usedPartials(const quorlane::Node& root,
                                                              PartialCatalogue& catalogue, bool& dynamic) {
    std::map<std::string, quorlane::CompiledTemplate> used;
    // Each name is looked up once, so partials that render each other, or themselves, still end
    // the loop; names the catalogue lacks stay in `asked` as well.
    std::set<std::string> asked;
    std::deque<const quorlane::Node*> pending{&root};
    while (!pending.empty()) {
        const quorlane::Node* tree = pending.front();
        pending.pop_front();
        const TemplateNames names = templateNames(*tree);
        // Only ever set, never cleared: the caller must start `dynamic` at false.
        dynamic = dynamic || names.dynamicPartials;
        for (const std::string& name : names.partials) {
            if (!asked.insert(name).second) continue;
            quorlane::CompiledTemplate partial = catalogue.find(name);
            if (!partial) continue;
            // The pointer is taken through `state`, whose target stays put when the handle is
            // moved into `used`.
            pending.push_back(&partial.state->root);
            used.emplace(name, std::move(partial));
        }
    }
    return used;
}

}  // namespace quorlane_tool
