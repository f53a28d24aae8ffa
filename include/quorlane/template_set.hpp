// TemplateSet: named templates compiled together, their partial tags bound once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/archive.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/export.hpp"
#include "quorlane/render_options.hpp"
#include "quorlane/tokenizer.hpp"

namespace quorlane {

/// Named templates compiled together (a layout, its cards, their fields), each partial tag
/// bound to the set's template of that name when the set is built, so that a render finds
/// its partials without searching for them. A tag naming a template the set lacks stays
/// unbound and behaves as with a partial map: it renders nothing, or is asked of the
/// options' `partialResolver`, or fails under `Missing::Error`.
///
/// A set is an immutable shared handle like `CompiledTemplate`: copies share it, and any
/// number of threads may render it at once.
class QUORLANE_API TemplateSet {
public:
    /// What the handles share: the templates by name.
    struct State {
        std::map<std::string, CompiledTemplate> templates;
    };

    /// An empty set; rendering from it fails as for a name it lacks.
    TemplateSet() noexcept = default;

    /// Compiles every text under its name with `tokenizer` (its delimiters, section text and
    /// other settings) within `limits`, then binds the partial tags. A syntax error throws
    /// `TokenizerException` whose message is prefixed with "template 'name': ".
    static TemplateSet compile(const std::map<std::string, std::string>& texts,
                               const Tokenizer& tokenizer = Tokenizer(),
                               const Tokenizer::Limits& limits = Tokenizer::Limits());

    /// The template called `name`, or an empty handle.
    CompiledTemplate find(std::string_view name) const;
    /// Every template of the set by name: a partial map for the functions that take one.
    const std::map<std::string, CompiledTemplate>& templates() const noexcept;

    std::shared_ptr<const State> state;
};

/// Renders the set's template `name` with its partials bound, under `options`. A name the
/// set lacks fails with "No template 'name' in the set".
QUORLANE_API std::string render(const TemplateSet& set, std::string_view name, const Data& data,
                                const RenderOptions& options);
QUORLANE_API void renderTo(RenderOutput output, const TemplateSet& set, std::string_view name, const Data& data,
                           const RenderOptions& options);
/// The same with the default options, which the caller then builds no record of.
QUORLANE_API std::string render(const TemplateSet& set, std::string_view name, const Data& data);
QUORLANE_API void renderTo(RenderOutput output, const TemplateSet& set, std::string_view name, const Data& data);

/// Writes the set's template `name` as an archive, with every other template of the set as
/// its partials.
QUORLANE_API std::vector<unsigned char> serializeArchivedTemplate(const TemplateSet& set, std::string_view name,
                                                                  const ArchivedTemplateLimits& limits);

}  // namespace quorlane
