// Compiling a set of named templates and binding their partial tags, and rendering them.
#include "quorlane/template_set.hpp"

#include <utility>
#include <vector>

#include "bound_partial_source.hpp"
#include "quorlane/exceptions.hpp"
#include "render_engine.hpp"
#include "render_with_options.hpp"

namespace quorlane {

namespace {

// Binds every partial tag of `root` to the set's template of its name. Walks without
// recursion: a tree may be as deep as the tokenizer allows.
void bindPartials(Node& root, const std::map<std::string, CompiledTemplate>& templates) {
    std::vector<Node*> pending{&root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->type == Node::Type::Partial && node->data) {
            auto found = templates.find(*node->data);
            if (found != templates.end()) node->boundPartial = &found->second.state->root;
        }
        for (auto& child : node->children) pending.push_back(child.get());
    }
}

}  // namespace

TemplateSet TemplateSet::compile(const std::map<std::string, std::string>& texts, const Tokenizer& tokenizer,
                                 const Tokenizer::Limits& limits) {
    auto state = std::make_shared<State>();
    // Trees are bound before they are shared, while they can still be written.
    std::vector<std::pair<std::shared_ptr<CompiledTemplate::State>, std::string>> trees;
    for (const auto& [name, text] : texts) {
        auto tree = std::make_shared<CompiledTemplate::State>();
        Tokenizer own = tokenizer;  // a set-delimiter tag changes the tokenizer it runs on
        try {
            own.tokenize(text, &tree->root, limits, false);
        } catch (const TokenizerException& e) {
            throw TokenizerException("template '" + name + "': " + e.what(), e.line(), e.character());
        }
        state->templates.emplace(name, CompiledTemplate(tree));
        trees.emplace_back(std::move(tree), name);
    }
    for (auto& tree : trees) bindPartials(tree.first->root, state->templates);
    TemplateSet set;
    set.state = std::move(state);
    return set;
}

CompiledTemplate TemplateSet::find(std::string_view name) const {
    if (!state) return CompiledTemplate();
    auto found = state->templates.find(std::string(name));
    return found == state->templates.end() ? CompiledTemplate() : found->second;
}

const std::map<std::string, CompiledTemplate>& TemplateSet::templates() const noexcept {
    static const std::map<std::string, CompiledTemplate> none;
    return state ? state->templates : none;
}

namespace {

void renderSetTo(const RenderOutput& output, const TemplateSet& set, std::string_view name, const Data& data,
                 const RenderOptions& options) {
    // Our own reference: the set outlives the render whatever other handles do.
    const std::shared_ptr<const TemplateSet::State> state = set.state;
    // The set's own handle keeps the template: no second reference is taken.
    const CompiledTemplate::State* tmpl = nullptr;
    if (state) {
        const auto found = state->templates.find(std::string(name));
        if (found != state->templates.end()) tmpl = found->second.state.get();
    }
    if (tmpl == nullptr) throw Exception("No template '" + std::string(name) + "' in the set");
    detail::renderWithOptions(output, data, options, [&](Renderer& renderer) {
        detail::BoundPartialSource source(&state->templates);
        detail::RenderEngine<detail::BoundPartialSource> engine(&renderer, &source);
        engine.renderRoot(detail::OwnedNodeView(&tmpl->root));
    });
}

}  // namespace

void renderTo(RenderOutput output, const TemplateSet& set, std::string_view name, const Data& data,
              const RenderOptions& options) {
    renderSetTo(output, set, name, data, options);
}

void renderTo(RenderOutput output, const TemplateSet& set, std::string_view name, const Data& data) {
    renderSetTo(output, set, name, data, detail::defaultRenderOptions());
}

std::string render(const TemplateSet& set, std::string_view name, const Data& data, const RenderOptions& options) {
    std::string result;
    renderSetTo(result, set, name, data, options);
    return result;
}

std::string render(const TemplateSet& set, std::string_view name, const Data& data) {
    std::string result;
    renderSetTo(result, set, name, data, detail::defaultRenderOptions());
    return result;
}

std::vector<unsigned char> serializeArchivedTemplate(const TemplateSet& set, std::string_view name,
                                                     const ArchivedTemplateLimits& limits) {
    const CompiledTemplate tmpl = set.find(name);
    if (!tmpl) throw Exception("No template '" + std::string(name) + "' in the set");
    std::map<std::string, CompiledTemplate> partials = set.templates();
    partials.erase(std::string(name));
    return serializeArchivedTemplate(tmpl, partials, limits);
}

}  // namespace quorlane
