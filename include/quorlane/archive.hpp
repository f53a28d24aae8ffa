// Template archives: a compiled template and its partials as one self-checking byte buffer
// that is validated and loaded once and then rendered without compiling again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/export.hpp"
#include "quorlane/lambda.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/node.hpp"

namespace quorlane {

/// Limits of loading (and of writing) a template archive. An archive written under some
/// limits loads under the same limits.
struct ArchivedTemplateLimits {
    static constexpr std::uint64_t defaultMaxArchiveBytes = 64ull << 20;  // 64 MiB
    static constexpr std::uint64_t defaultMaxDepth = 64;
    static constexpr std::uint64_t defaultMaxNodes = 100'000;
    static constexpr std::uint64_t defaultMaxStringBytes = 64ull << 20;  // 64 MiB
    static constexpr std::uint64_t defaultMaxDataPartsPerNode = 256;
    static constexpr std::uint64_t defaultMaxDataParts = 100'000;

    /// Bytes of the whole archive, preamble included.
    std::uint64_t maxArchiveBytes = defaultMaxArchiveBytes;
    /// Nesting: a node may sit at most `maxDepth` - 1 levels below its root (and never
    /// more than 255).
    std::uint64_t maxDepth = defaultMaxDepth;
    /// Node records in the archive.
    std::uint64_t maxNodes = defaultMaxNodes;
    /// Bytes of the archive's string pool.
    std::uint64_t maxStringBytes = defaultMaxStringBytes;
    /// Dotted-name parts of one node.
    std::uint64_t maxDataPartsPerNode = defaultMaxDataPartsPerNode;
    /// Dotted-name parts of all nodes together.
    std::uint64_t maxDataParts = defaultMaxDataParts;
};

/// Why an archive was refused.
enum class ArchivedTemplateError : std::uint32_t {
    Invalid = 0,        ///< not a well-formed archive: truncated, corrupted or inconsistent
    Unsupported = 1,    ///< a well-formed archive of another format, build or schema
    LimitExceeded = 2,  ///< the archive passes a field of `ArchivedTemplateLimits`
};

/// Every failure of `loadArchivedTemplate`: the message and the coarse reason.
class QUORLANE_API ArchivedTemplateException : public Exception {
public:
    ArchivedTemplateException(ArchivedTemplateError error, const std::string& message);
    ~ArchivedTemplateException() override;
    ArchivedTemplateException(const ArchivedTemplateException&) = default;
    ArchivedTemplateException& operator=(const ArchivedTemplateException&) = default;

    ArchivedTemplateError reason() const noexcept { return error_; }

private:
    ArchivedTemplateError error_;
};

/// A loaded, validated archive: a cheap, shared handle to an immutable state that owns a
/// private copy of the archive bytes. Copies share the state; moving empties the source;
/// the state is freed with its last handle. Handles may be used from any number of
/// threads at once.
class QUORLANE_API ArchivedTemplate {
public:
    /// The loader's copy of the bytes and the validated graph inside them (defined by the
    /// library; users only hold it).
    struct State;

    ArchivedTemplate() noexcept = default;
    explicit ArchivedTemplate(std::shared_ptr<const State> state) noexcept
        : state(std::move(state)) {}
    ArchivedTemplate(const ArchivedTemplate&) noexcept = default;
    ArchivedTemplate(ArchivedTemplate&&) noexcept = default;
    ArchivedTemplate& operator=(const ArchivedTemplate&) noexcept = default;
    ArchivedTemplate& operator=(ArchivedTemplate&&) noexcept = default;
    ~ArchivedTemplate() = default;

    bool empty() const noexcept { return state == nullptr; }
    explicit operator bool() const noexcept { return state != nullptr; }

    std::shared_ptr<const State> state;
};

/// Validates a copy of `bytes` within `limits` and returns a handle on it. The caller's
/// buffer may be freed or reused as soon as the call returns and need not be aligned.
/// Every failure throws `ArchivedTemplateException`.
QUORLANE_API ArchivedTemplate loadArchivedTemplate(const std::vector<unsigned char>& bytes,
                                                   const ArchivedTemplateLimits& limits);
QUORLANE_API ArchivedTemplate loadArchivedTemplate(std::string_view bytes,
                                                   const ArchivedTemplateLimits& limits);

/// What a loaded archive holds, for tools that describe archives. Every field is read
/// from the validated archive itself.
struct ArchivedTemplateInfo {
    std::uint64_t formatGeneration = 0;  ///< the preamble's format generation
    std::uint64_t fingerprint = 0;       ///< the preamble's compatibility fingerprint
    std::uint64_t typeVersion = 0;       ///< the payload's type version
    std::uint64_t archiveBytes = 0;      ///< the whole archive, preamble included
    std::uint64_t payloadBytes = 0;      ///< the payload, its header included
    std::uint64_t stringBytes = 0;       ///< the string pool
    std::uint64_t nodeCount = 0;         ///< node records, of the template and every partial
    /// The partials' names, in the order the archive keeps them (byte order).
    std::vector<std::string> partialNames;
};

/// Describes a loaded archive. An empty handle fails with "Empty archived template".
QUORLANE_API ArchivedTemplateInfo describeArchivedTemplate(const ArchivedTemplate& tmpl);

/// "libquorlane-cista-v3-" and the archive compatibility fingerprint of this build in 16
/// lowercase hexadecimal digits: 37 characters, built once, valid for the whole process.
/// Archives are only loadable by builds with the same tag.
QUORLANE_API std::string_view archivedTemplateCompatibilityTag() noexcept;

/// Writes `root` and its partials as an archive: the root's own `partials`, then
/// `partials`, whose trees replace the root's under the same name (null trees are
/// skipped). Every limit of `limits` is enforced while the trees are counted, before the
/// archive is built, so the result loads under the same limits. The trees are only read.
/// Every failure throws `Exception` (never `ArchivedTemplateException`).
QUORLANE_API std::vector<unsigned char> serializeArchivedTemplate(
    const Node& root, const std::map<std::string, std::unique_ptr<Node>>& partials,
    const ArchivedTemplateLimits& limits);
/// The same for a compiled template and compiled partials; an empty handle fails with
/// "Empty compiled template" or "Empty compiled partial".
QUORLANE_API std::vector<unsigned char> serializeArchivedTemplate(
    const CompiledTemplate& tmpl, const std::map<std::string, CompiledTemplate>& partials,
    const ArchivedTemplateLimits& limits);

/// Renders a loaded archive against `data`, with its partials found in the archive.
/// Without a mode, lambda results of kind `Default` render as templates. The render holds
/// its own reference to the archive, so other handles may be released meanwhile. An empty
/// handle fails with "Empty archived template"; rendering fails as for compiled templates.
QUORLANE_API std::string render(const ArchivedTemplate& tmpl, const Data& data);
QUORLANE_API std::string render(const ArchivedTemplate& tmpl, const Data& data,
                                const RenderLimits& limits);
QUORLANE_API std::string render(const ArchivedTemplate& tmpl, const Data& data,
                                const RenderLimits& limits, LambdaStringMode mode);
/// Renders a loaded archive with everything `options` says, as for compiled templates;
/// partials the archive lacks are asked of `options.partialResolver`. Archives keep no
/// positions of tags, so messages about missing names end after the name.
QUORLANE_API std::string render(const ArchivedTemplate& tmpl, const Data& data, const RenderOptions& options);
QUORLANE_API void renderTo(RenderOutput output, const ArchivedTemplate& tmpl, const Data& data,
                           const RenderOptions& options);
/// The same with the default options, which the caller then builds no record of.
QUORLANE_API void renderTo(RenderOutput output, const ArchivedTemplate& tmpl, const Data& data);

}  // namespace quorlane
