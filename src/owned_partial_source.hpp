// Where an in-memory render finds its partials: the map given to the renderer, then its
// resolver.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "owned_node_view.hpp"
#include "quorlane/node.hpp"
#include "quorlane/renderer.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

class OwnedPartialSource {
public:
    OwnedPartialSource(const std::map<std::string, std::unique_ptr<Node>>* partials,
                       const Renderer::PartialResolver* resolver) noexcept
        : partials_(partials), resolver_(resolver) {}

    /// Calls `visitor` with the root of the partial called `name`, if there is one.
    template <class Visitor>
    void visitPartial(RenderString name, Visitor&& visitor) {
        std::string key;
        const std::string* owned = name.ownedString();
        if (owned == nullptr) {
            key.assign(name.value());
            owned = &key;
        }
        if (partials_ != nullptr) {
            auto it = partials_->find(*owned);
            if (it != partials_->end()) {
                visitor(OwnedNodeView(it->second.get()));
                return;
            }
        }
        if (resolver_ == nullptr || !*resolver_) return;
        // Held while the partial renders: the resolver may hand out the only reference.
        std::shared_ptr<const Node> tree = (*resolver_)(*owned);
        if (tree) visitor(OwnedNodeView(tree.get()));
    }

    template <class Visitor>
    void visitPartial(std::string_view name, Visitor&& visitor) {
        visitPartial(RenderString(name), std::forward<Visitor>(visitor));
    }

private:
    const std::map<std::string, std::unique_ptr<Node>>* partials_;
    const Renderer::PartialResolver* resolver_;
};

}  // namespace quorlane::detail
