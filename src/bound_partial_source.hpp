// Where a render of a TemplateSet finds its partials: through the binding its tags were
// given when the set was built, and by name only for tags compiled during the render (a
// lambda's text) or left unbound.
#pragma once

#include <type_traits>

#include "compiled_partial_source.hpp"
#include "owned_node_view.hpp"

namespace quorlane::detail {

class BoundPartialSource : public CompiledPartialSource {
public:
    using CompiledPartialSource::CompiledPartialSource;

    /// The partial a tag was bound to, or null.
    static const Node* boundPartial(OwnedNodeView tag) noexcept { return tag.node()->boundPartial; }
};

/// Whether a partial source binds tags (has `boundPartial`).
template <class Source, class = void>
struct BindsPartialTags : std::false_type {};
template <class Source>
struct BindsPartialTags<Source, std::void_t<decltype(&Source::boundPartial)>> : std::true_type {};

}  // namespace quorlane::detail
