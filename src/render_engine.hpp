// The render engine: the one place where the rendering rules live. It walks a tree, in
// memory or in a loaded archive (through a node view), against the data, and appends
// through the renderer's primitives. All per-render state lives in the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <algorithm>
#include <utility>
#include <vector>

#include "bound_partial_source.hpp"
#include "data_node.hpp"
#include "owned_node_view.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/node.hpp"
#include "quorlane/renderer.hpp"
#include "quorlane/tokenizer.hpp"
#include "lambda_text.hpp"
#include "name_lookup.hpp"
#include "nesting_ceiling.hpp"
#include "render_settings.hpp"
#include "node_kinds.hpp"
#include "render_support.hpp"
#include "renderer_primitives.hpp"

namespace quorlane::detail {


[[noreturn]] void throwRenderError(const char* message);

/// Kept out of the node walk: rare paths inlined into renderNode would widen its stack frame
/// for every node.
#define QUORLANE_COLD __attribute__((noinline))

/// The absent string, passed by reference: a temporary per call would cost a stack copy of
/// 32 bytes on every node.
inline const RenderString noRenderString{};

template <class PartialSource>
class RenderEngine final : public Renderer::ActiveRenderEngine {
public:
    RenderEngine(Renderer* renderer, PartialSource* partials) noexcept
        : renderer_(renderer), partials_(partials) {}

    void renderOwnedNode(const Node* node, std::size_t depth) override {
        renderNode(OwnedNodeView(node), depth, noRenderString, false);
    }

    std::uint32_t treeSwitches() const noexcept override { return treeSwitches_; }

    template <class View>
    void renderRoot(View root) {
        Renderer& r = *renderer_;
        if (r.rendering_) throwRenderError("Renderer is already rendering");
        if (!root) throwRenderError("Empty tree");
        if (r.rootData_ == nullptr) throwRenderError("Empty data");
        if (r.output_ == nullptr) throwRenderError("Missing output buffer");
        if (r.output_->size() > r.outputLimit_) throwRenderError("Render output byte limit exceeded");

        r.rendering_ = true;
        // From here every way out leaves the renderer ready for its next render: a renderer
        // kept by the thread would otherwise refuse every later one.
        RenderScopeExit guard([&r] {
            r.contextStack_.clear();
            r.indentationStack_.clear();
            r.indentationText_.clear();
            r.currentDepth_ = 0;
            r.rendering_ = false;
        });
        r.outputBase_ = r.output_->size();
        r.templateTags_ = 0;
        r.nodeVisits_ = 0;
        r.lambdaTemplateBytes_ = 0;
        r.currentDepth_ = 0;
        r.indentationStack_.clear();
        r.indentationText_.clear();
        r.contextStack_.clear();
        const std::vector<const Data*>* outer = r.settings_ ? &r.settings_->options->outerContexts : nullptr;
        // Contexts nest no deeper than the render does: one allocation per render.
        r.contextStack_.reserve(nestingCeiling + 1 + (outer ? outer->size() : 0));
        if (outer && !outer->empty()) r.contextStack_.insert(r.contextStack_.end(), outer->begin(), outer->end());
        r.contextStack_.push_back(r.rootData_);
        reserveOutput(root);
        adoptTreeSwitches(root);
        renderNode(root, 0, noRenderString, false);
    }

    template <class View>
    void renderNode(View node, std::size_t depth, const RenderString& indentation, bool allowIndentation) {
        Renderer& r = *renderer_;
        if (!node) throwRenderError("Empty tree node");
        checkDepth(depth);
        r._consumeNodeVisit();

        const std::uint32_t flags = node.flags();
        const std::uint32_t type = static_cast<std::uint32_t>(node.type());
        RenderString data = node.data();
        if (flags & Node::PartialIndentation) {
            if (!allowIndentation || !isIndentationNode(type, flags, data.present(), data ? data.value() : ""))
                throwRenderError("Invalid standalone partial indentation metadata");
        }

        if (r.contextStack_.empty()) throwRenderError("Whoops, empty data");
        if (kindCarriesName(type) && !data) throwRenderError("Whoops, empty tag");

        const Data* value = nullptr;
        bool empty = true;
        if (type & resolvedKinds) {
            value = resolve(node, data);
            if (value == nullptr && r.missingNamesMatter_) value = missingName(node, data, type);
            empty = value == nullptr || isEmptyValue(*value);
        }

        switch (static_cast<Node::Type>(type)) {
            case Node::Type::None: break;
            case Node::Type::Root: renderChildren(node, depth); break;
            case Node::Type::Text: renderText(flags, data); break;
            case Node::Type::Container: {
                auto contained = node.containedRoot();
                if (!contained) throwRenderError("Empty container node");
                renderNode(contained, depth + 1, noRenderString, false);
                break;
            }
            case Node::Type::Variable:
                r._beginTemplateTag();
                if (!empty) renderValue(node, *value, depth);
                break;
            case Node::Type::InvertedSection:
                r._beginTemplateTag();
                if (empty) renderChildren(node, depth);
                break;
            case Node::Type::Section: {
                r._beginTemplateTag();
                if (empty) break;
                auto renderItem = [this, node, depth](const Data* item) {
                    Renderer& rr = *renderer_;
                    rr.contextStack_.push_back(item);
                    RenderScopeExit pop([&rr] { rr.contextStack_.pop_back(); });
                    renderChildren(node, depth);
                };
                renderSection(node, *value, depth, renderItem);
                break;
            }
            case Node::Type::Partial:
                r._beginTemplateTag();
                renderPartial(node, depth, indentation);
                break;
            case Node::Type::Parent:
                r._beginTemplateTag();
                renderParent(node, data, depth, indentation);
                break;
            case Node::Type::DynamicParent:
                r._beginTemplateTag();
                renderParent(node, nameFromData(value), depth, indentation);
                break;
            case Node::Type::Block:
                r._beginTemplateTag();
                renderBlock(node, data, depth, indentation);
                break;
            case Node::Type::DynamicPartial:
                r._beginTemplateTag();
                renderNamedPartial(node, nameFromData(value), depth, indentation);
                break;
            case Node::Type::NamedMarker:
            case Node::Type::SectionEnd:
            case Node::Type::Comment:
            case Node::Type::OpaqueGroup: r._beginTemplateTag(); break;
            default: throwRenderError("Unknown tree node type");
        }
    }

    template <class View>
    void renderChildren(View node, std::size_t depth) {
        auto child = node.children();
        while (child) {
            View current = child.value();
            child.advance();
            // Most children carry no indentation: the pair check is paid by those that do.
            if (!current || (current.flags() & Node::PartialIndentation) == 0) {
                if (!current || !renderLeaf(current, depth + 1))
                    renderNode(current, depth + 1, noRenderString, false);
                continue;
            }
            View next = child ? child.value() : View();
            RenderString indentation = validatePartialIndentation(current, next);
            renderNode(current, depth + 1, noRenderString, true);
            renderNode(next, depth + 1, indentation, false);
            child.advance();
        }
    }

    /// Renders a well-formed leaf (text, variable, comment, section end) without the call
    /// and the checks of `renderNode`, with the same budgets, in the same order. Returns
    /// false, having done nothing, for any other node: `renderNode` takes it, and gives a
    /// malformed one its exact message.
    template <class View>
    bool renderLeaf(View node, std::size_t depth) {
        const std::uint32_t flags = node.flags();
        const Node::Type type = node.type();
        switch (type) {
            case Node::Type::Text:
                if ((flags & ~std::uint32_t{Node::StandaloneWhitespace}) != 0) return false;
                break;
            case Node::Type::Variable:
            case Node::Type::Comment:
            case Node::Type::SectionEnd:
                if ((flags & ~std::uint32_t{Node::Escape}) != 0) return false;
                break;
            default: return false;
        }
        RenderString data = node.data();
        if (!data) return false;
        Renderer& r = *renderer_;
        checkDepth(depth);
        r._consumeNodeVisit();
        if (r.contextStack_.empty()) throwRenderError("Whoops, empty data");
        switch (type) {
            case Node::Type::Text: renderText(flags, data); break;
            case Node::Type::Variable: {
                const Data* value = resolve(node, data);
                if (value == nullptr && r.missingNamesMatter_)
                    value = missingName(node, data, kindBit(Node::Type::Variable));
                r._beginTemplateTag();
                if (value != nullptr && !isEmptyValue(*value)) renderValue(node, *value, depth);
                break;
            }
            default: r._beginTemplateTag(); break;
        }
        return true;
    }

    void renderText(std::uint32_t flags, const RenderString& data) {
        if (flags & Node::StandaloneWhitespace)
            renderer_->_consumeTemplateSource(data.value());
        else
            renderer_->_appendTemplateOutput(data.value());
    }

    template <class View>
    void renderValue(View node, const Data& value, std::size_t depth) {
        Renderer& r = *renderer_;
        const bool escape = (node.flags() & Node::Escape) != 0;
        std::string_view text;
        char buffer[scalarTextCapacity];
        switch (value.type()) {
            case Data::Type::String: text = stringOf(value); break;
            case Data::Type::Integer:
            case Data::Type::Floating:
            case Data::Type::Boolean: text = scalarText(value, buffer); break;
            case Data::Type::Lambda: renderVariableLambda(*value.lambdaValue(), escape, depth); return;
            default: return;
        }
        if (escape)
            r._appendEscaped(text, false);
        else
            r._append(text);
    }

    template <class View>
    RenderString validatePartialIndentation(View node, View next) const {
        if (!node || (node.flags() & Node::PartialIndentation) == 0) return noRenderString;
        RenderString text = node.data();
        if (!text || !isIndentationNode(kindBit(node.type()), node.flags(), true, text.value()) || !next ||
            !kindTakesIndentation(kindBit(next.type())))
            throwRenderError("Invalid standalone partial indentation metadata");
        return text;
    }

    template <class View, class RenderItem>
    void renderSection(View node, const Data& value, std::size_t depth, const RenderItem& renderItem) {
        switch (value.type()) {
            case Data::Type::String:
            case Data::Type::Object:
            case Data::Type::Integer:
            case Data::Type::Floating:
            case Data::Type::Boolean: renderItem(&value); break;
            case Data::Type::List:
            case Data::Type::Array:
                for (const Data& item : itemsOf(value)) renderItem(&item);
                break;
            case Data::Type::Lambda: renderSectionLambda(node, value.lambdaValue(), depth); break;
            case Data::Type::Null: break;
        }
    }

    template <class View>
    QUORLANE_COLD void renderPartial(View node, std::size_t depth, const RenderString& indentation) {
        renderNamedPartial(node, node.data(), depth, indentation);
    }

    /// Renders the partial called `name` for the tag `node` (a partial, a parent, or a
    /// partial named by the data, whose data may give no name), with `indentation` when the
    /// tag stands alone. One that cannot be found is the resolver's to supply, or what a
    /// missing partial means.
    template <class View>
    QUORLANE_COLD void renderNamedPartial(View node, const RenderString& name, std::size_t depth,
                                          const RenderString& indentation) {
        Renderer& r = *renderer_;
        auto render = [&](auto rootView) {
            // A standalone partial's last line is the enclosing line; an inline partial's
            // output sits inside the enclosing line, and a line end in it starts no line there.
            const bool standalone = static_cast<bool>(indentation);
            if (standalone)
                RendererAccess::pushIndentedFrame(r, indentation.value());
            else
                RendererAccess::pushInlineFrame(r);
            RenderScopeExit pop([&r, standalone] { RendererAccess::popFrame(r, standalone); });
            RenderSettings* settings = r.settings_;
            if (settings == nullptr) {
                renderNode(rootView, depth + 1, noRenderString, false);
                return;
            }
            // Named in messages about what the partial's tags miss.
            const std::string_view enclosing = settings->currentPartial;
            settings->currentPartial = name.value();
            RenderScopeExit restore([settings, enclosing] { settings->currentPartial = enclosing; });
            renderNode(rootView, depth + 1, noRenderString, false);
        };
        if constexpr (BindsPartialTags<PartialSource>::value && std::is_same_v<View, typename PartialSource::View>) {
            if (const auto bound = PartialSource::boundPartial(node)) {
                render(View(bound));
                return;
            }
        }
        if (name && partials_->visitPartial(name, render)) return;
        if (r.settings_ != nullptr) resolveMissingPartial(node, name, render);
    }

    /// A partial the map or archive does not have: the resolver's answer, held for the rest
    /// of the render, or what a missing partial means.
    template <class View, class Render>
    QUORLANE_COLD void resolveMissingPartial(View node, const RenderString& name, const Render& render) {
        RenderSettings& settings = *renderer_->settings_;
        const RenderOptions& options = *settings.options;
        if (options.partialResolver && name) {
            auto found = settings.resolvedPartials.find(name.value());
            if (found == settings.resolvedPartials.end())
                found = settings.resolvedPartials
                            .emplace(std::string(name.value()), options.partialResolver(name.value()))
                            .first;
            if (found->second.state) {
                render(OwnedNodeView(&found->second.state->root));
                return;
            }
        }
        // A partial named by the data, where the data names none, is called by its tag.
        const std::string shown = name ? std::string(name.value()) : "*" + std::string(node.data().value());
        const MissingPartials& missing = options.missingPartials;
        if (missing.isCustom()) {
            missing.handler()(shown);
        } else if (missing.mode() == Missing::Error) {
            throw Exception(unresolvedMessage("Unresolved partial '", shown, node));
        }
    }

    /// The value a missing name stands for: the handler's, or none; or the render fails.
    template <class View>
    QUORLANE_COLD const Data* missingName(View node, const RenderString& name, std::uint32_t type) {
        RenderSettings& settings = *renderer_->settings_;
        const MissingNames& missing = settings.options->missingNames;
        const TagKind kind = type == kindBit(Node::Type::Variable)  ? TagKind::Variable
                             : type == kindBit(Node::Type::Section) ? TagKind::Section
                                                                    : TagKind::InvertedSection;
        if (missing.isCustom()) {
            settings.suppliedValues.push_front(missing.handler()(name.value(), kind));
            return &settings.suppliedValues.front();
        }
        // Testing absence is what an inverted section is for.
        if (kind == TagKind::InvertedSection) return nullptr;
        throw Exception(unresolvedMessage("Unresolved name '", name.value(), node));
    }

    /// "<what>'name'", the partial it stands in, and the tag's position where it is known.
    template <class View>
    std::string unresolvedMessage(const char* what, std::string_view name, View node) const {
        std::string message = what;
        message.append(name).append("'");
        const std::string_view partial = renderer_->settings_->currentPartial;
        if (!partial.empty()) message.append(" in partial '").append(partial).append("'");
        if (node.line() != 0) {
            message.append(" at line ").append(std::to_string(node.line()));
            message.append(", character ").append(std::to_string(node.character()));
        }
        return message;
    }

    // Layouts (parents and blocks) and partials named by the data.

    /// The partial name a dynamic tag's value gives: a string, or none.
    static RenderString nameFromData(const Data* value) noexcept {
        if (value == nullptr || value->type() != Data::Type::String) return RenderString();
        return RenderString(stringOf(*value));
    }

    /// A parent: its partial renders with the parent's blocks as overrides, on top of
    /// (and beneath, in precedence) those of the enclosing parents.
    template <class View>
    QUORLANE_COLD void renderParent(View node, const RenderString& partialName,
                                    std::size_t depth, const RenderString& indentation) {
        if (overrides_.capacity() == 0) overrides_.reserve(nestingCeiling + 1);
        if constexpr (std::is_same_v<View, OwnedNodeView>)
            overrides_.push_back(OverrideFrame{node, SourceView(), false});
        else
            overrides_.push_back(OverrideFrame{OwnedNodeView(), node, true});
        RenderScopeExit pop([this] { overrides_.pop_back(); });
        renderNamedPartial(node, partialName, depth, indentation);
    }

    /// A block: the outermost override of its name, or its own content, indented where the
    /// block stands.
    template <class View>
    QUORLANE_COLD void renderBlock(View node, const RenderString& name, std::size_t depth,
                                   const RenderString& indentation) {
        Renderer& r = *renderer_;
        const bool indented = static_cast<bool>(indentation);
        if (indented) RendererAccess::pushIndentedFrame(r, indentation.value());
        RenderScopeExit pop([&r, indented] {
            if (indented) RendererAccess::popFrame(r, true);
        });
        const auto renderContent = [this, depth](auto block) { this->renderChildren(block, depth); };
        if (!withOverride(name.value(), renderContent)) renderChildren(node, depth);
    }

    /// Calls `renderContent` with the override of the block called `name`, if an enclosing
    /// parent gives one: the outermost one wins. Each block compared costs a node visit.
    template <class RenderContent>
    bool withOverride(std::string_view name, const RenderContent& renderContent) {
        // By index: frames are pushed while an override renders (never past the reserve).
        for (std::size_t i = 0; i < overrides_.size(); ++i) {
            const OverrideFrame frame = overrides_[i];
            if (frame.inSource ? findOverride(frame.source, name, renderContent)
                               : findOverride(frame.owned, name, renderContent))
                return true;
        }
        return false;
    }

    template <class View, class RenderContent>
    bool findOverride(View parent, std::string_view name, const RenderContent& renderContent) {
        for (auto child = parent.children(); child; child.advance()) {
            View block = child.value();
            if (!block || block.type() != Node::Type::Block) continue;
            renderer_->_consumeNodeVisit();
            RenderString blockName = block.data();
            if (blockName && blockName.value() == name) {
                renderContent(block);
                return true;
            }
        }
        return false;
    }

    bool isLiteralResult(const LambdaResult& result) const noexcept {
        switch (result.kind()) {
            case LambdaResult::Kind::Literal: return true;
            case LambdaResult::Kind::Default:
                return renderer_->lambdaStringMode_ == LambdaStringMode::Literal;
            default: return false;
        }
    }

    template <class View>
    std::string lambdaSectionText(View section, std::string_view start, std::string_view stop,
                                  std::size_t depth) {
        Renderer& r = *renderer_;
        std::string text;
        if (RenderString original = section.originalSectionText()) {
            r._appendLambdaTemplate(&text, original.value());
            return text;
        }
        auto child = section.children();
        while (child) {
            View current = child.value();
            child.advance();
            View next = child ? child.value() : View();
            validatePartialIndentation(current, next);
            if (!current) throwRenderError("Invalid null child node");
            if (current.type() == Node::Type::SectionEnd) {
                checkDepth(depth + 1);
                r._consumeNodeVisit();
                continue;
            }
            appendLambdaNodeTemplate(current, start, stop, &text, depth + 1);
        }
        return text;
    }

    template <class View>
    void appendLambdaNodeTemplate(View node, std::string_view start, std::string_view stop,
                                  std::string* out, std::size_t depth) {
        Renderer& r = *renderer_;
        if (!node) throwRenderError("Invalid null child node");
        checkDepth(depth);
        r._consumeNodeVisit();
        const std::uint32_t type = static_cast<std::uint32_t>(node.type());
        if (kindCarriesName(type) && !node.data()) throwRenderError("Invalid node without data");

        auto tag = [&](std::string_view sigil, std::string_view name) {
            r._appendLambdaTemplate(out, start);
            r._appendLambdaTemplate(out, sigil);
            r._appendLambdaTemplate(out, name);
            r._appendLambdaTemplate(out, stop);
        };
        auto children = [&] {
            auto child = node.children();
            while (child) {
                View current = child.value();
                child.advance();
                validatePartialIndentation(current, child ? child.value() : View());
                appendLambdaNodeTemplate(current, start, stop, out, depth + 1);
            }
        };

        switch (static_cast<Node::Type>(type)) {
            case Node::Type::Root: children(); break;
            case Node::Type::Text: r._appendLambdaTemplate(out, requireNodeData(node)); break;
            case Node::Type::Variable:
                tag((node.flags() & Node::Escape) ? "" : "&", requireNodeData(node));
                break;
            case Node::Type::Section:
                tag("#", requireNodeData(node));
                children();
                break;
            case Node::Type::InvertedSection:
                tag("^", requireNodeData(node));
                children();
                break;
            case Node::Type::SectionEnd: tag("/", requireNodeData(node)); break;
            case Node::Type::Comment: tag("!", requireNodeData(node)); break;
            case Node::Type::Partial: tag(">", requireNodeData(node)); break;
            case Node::Type::DynamicPartial: tag(">*", requireNodeData(node)); break;
            case Node::Type::Parent:
                tag("<", requireNodeData(node));
                children();
                break;
            case Node::Type::DynamicParent:
                tag("<*", requireNodeData(node));
                children();
                break;
            case Node::Type::Block:
                tag("$", requireNodeData(node));
                children();
                break;
            case Node::Type::None:
            case Node::Type::NamedMarker:
            case Node::Type::Container:
            case Node::Type::OpaqueGroup: break;
            default: throwRenderError("Unknown tree node type");
        }
    }

    template <class View>
    std::string_view requireNodeData(View node) const {
        RenderString data = node.data();
        if (!data) throwRenderError("Invalid node without data");
        return data.value();
    }

private:
    /// Most output is template text: one allocation the size of the template's source spares
    /// the output its growth steps (never past the output limit). Views of other trees (an
    /// archive) keep no source and name their own hint.
    template <class View>
    void reserveOutput(View root) {
        std::uint64_t hint = 0;
        if constexpr (std::is_same_v<View, OwnedNodeView>) {
            const Node* node = root.node();
            if (!node->sourceText) return;
            hint = node->sourceText->size();
        } else {
            hint = root.outputSizeHint();
        }
        Renderer& r = *renderer_;
        std::uint64_t room = r.outputLimit_ - r.output_->size();
        std::uint64_t want = std::min<std::uint64_t>(hint, room);
        // A reused output usually has the room already: no call then.
        if (want > r.output_->capacity() - r.output_->size())
            r.output_->reserve(r.output_->size() + static_cast<std::size_t>(want));
    }

    /// Text a lambda returns is compiled with the switches of the tree being rendered.
    template <class View>
    void adoptTreeSwitches(View root) {
        treeSwitches_ = root.treeSwitches();
    }

    void checkDepth(std::size_t depth) const {
        if (depth > nestingCeiling || depth >= renderer_->nestingLimit_)
            throwRenderError("Render nesting limit exceeded");
    }

    template <class View>
    const Data* resolve(View node, const RenderString& name) const {
        const Renderer& r = *renderer_;
        return resolveName(r.contextStack_, r.flatLookup_, name.value(), node.dataParts());
    }

    QUORLANE_COLD void renderVariableLambda(const Lambda& lambda, bool escape, std::size_t depth) {
        Renderer& r = *renderer_;
        LambdaResult result = lambda.invoke(escape);
        if (isLiteralResult(result)) {
            if (escape)
                r._appendEscaped(result.text(), false);
            else
                r._append(result.text());
            return;
        }
        const LambdaText text{result.text(), false, {}, {}, false, treeSwitches_};
        if (!escape) {
            renderLambdaText(r, text, nullptr, true, renderLambdaRoot(depth));
            return;
        }
        std::string local;
        renderLambdaText(r, text, &local, true, renderLambdaRoot(depth));
        r._appendEscaped(local, true);
    }

    template <class View>
    QUORLANE_COLD void renderSectionLambda(View node, Lambda* lambda, std::size_t depth) {
        Renderer& r = *renderer_;
        RenderString start = node.startSequence();
        RenderString stop = node.stopSequence();
        if (!start || !stop) throwRenderError("Missing section delimiters");
        std::string text = lambdaSectionText(node, start.value(), stop.value(), depth);
        const bool escaped = (node.flags() & Node::Escape) != 0;
        LambdaResult result = [&] {
            // The depth a lambda's own render starts from; a lambda may catch a failed
            // render and render again, so the depth is restored on every way out.
            const std::uint64_t savedDepth = r.currentDepth_;
            r.currentDepth_ = depth;
            RenderScopeExit restore([&r, savedDepth] { r.currentDepth_ = savedDepth; });
            return r._invokeSectionLambda(lambda, text, start.value(), stop.value(), escaped, this);
        }();
        if (isLiteralResult(result)) {
            r._append(result.text());
            return;
        }
        renderLambdaText(r, LambdaText{result.text(), true, start.value(), stop.value(), escaped, treeSwitches_},
                         nullptr, true, renderLambdaRoot(depth));
    }

    /// Renders the root of a lambda's compiled text one level deeper than the tag.
    auto renderLambdaRoot(std::size_t depth) {
        return [this, depth](const Node* root) { renderNode(OwnedNodeView(root), depth + 1, noRenderString, false); };
    }

    Renderer* renderer_;
    PartialSource* partials_;

    /// One enclosing parent whose blocks override: a node of the source's trees, or of a
    /// tree compiled from a lambda's text during the render.
    using SourceView = typename PartialSource::View;
    struct OverrideFrame {
        OwnedNodeView owned;
        SourceView source;
        bool inSource;
    };
    /// Outermost first; reserved once, at the first parent.
    std::vector<OverrideFrame> overrides_;
    std::uint32_t treeSwitches_ = 0;
};

}  // namespace quorlane::detail
