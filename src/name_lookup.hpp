// How a tag's name finds its value: splitting at '.', the parts a node stores (or its whole
// name as the one part), "." for the current item, the dotted walk over the context stack,
// and flat lookup. Both node views and the tokenizer take their part of it from here.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data_node.hpp"
#include "quorlane/data.hpp"
#include "render_support.hpp"

namespace quorlane::detail {

/// The first '.' in [from, end), or end. Names that are not split in advance are split on
/// every lookup, so eight bytes are tested at a time. A word may extend past the name but
/// never past `limit` (the end of the memory holding it); bytes past the name are masked off.
inline const char* findNameDot(const char* from, const char* end, const char* limit) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    constexpr std::uint64_t dots = 0x2E2E2E2E2E2E2E2Eull;
    while (from != end) {
        if (limit - from < 8) {
            while (from != end && *from != '.') ++from;
            return from;
        }
        std::uint64_t word;
        std::memcpy(&word, from, sizeof word);
        const std::uint64_t x = word ^ dots;  // a zero byte where a '.' is
        // The lowest flagged byte is exactly the first zero byte (little-endian order);
        // flags can only be wrong above a true zero.
        std::uint64_t found = (x - ones) & ~x & highs;
        const auto left = static_cast<std::size_t>(end - from);
        if (left < 8) found &= (std::uint64_t{1} << (8 * left)) - 1;
        if (found != 0) return from + (__builtin_ctzll(found) >> 3);
        if (left <= 8) return end;
        from += 8;
    }
    return end;
}

/// A dotted name's parts, split at every '.' with empty parts kept ("a..b" has three), as
/// a compiled tree stores them.
inline std::vector<std::string> splitDottedName(std::string_view name) {
    std::vector<std::string> parts;
    const char* begin = name.data();
    const char* end = begin + name.size();
    for (;;) {
        const char* dot = findNameDot(begin, end, end);
        parts.emplace_back(begin, static_cast<std::size_t>(dot - begin));
        if (dot == end) return parts;
        begin = dot + 1;
    }
}

/// The parts of a name stored with its node; a node that stores none has its whole name as
/// the one part.
class StoredNameParts {
public:
    StoredNameParts(const std::string* begin, const std::string* end) noexcept
        : current_(begin), end_(end) {}
    StoredNameParts(const std::vector<std::string>& parts, const std::string* whole) noexcept
        : StoredNameParts(parts.empty() ? whole : parts.data(),
                          parts.empty() ? (whole ? whole + 1 : nullptr) : parts.data() + parts.size()) {}

    explicit operator bool() const noexcept { return current_ != end_; }
    RenderString value() const noexcept {
        assert(current_ != end_);
        return RenderString::of(*current_);
    }
    void advance() noexcept {
        assert(current_ != end_);
        ++current_;
    }

private:
    const std::string* current_;
    const std::string* end_;
};

/// The parts of a name split as they are read, or as measured in advance, for trees that store
/// only the whole name. With `split` false, the whole name is the one part.
class SplitNameParts {
public:
    SplitNameParts() noexcept = default;
    SplitNameParts(std::string_view whole, const char* limit, bool split) noexcept
        : begin_(whole.data()), end_(whole.data() + whole.size()), limit_(limit), split_(split),
          present_(true) {
        partEnd_ = findPartEnd(begin_);
    }
    /// The same, where every part was measured in advance: the first part's length, and the
    /// lengths of the later ones in order. No part is searched for.
    SplitNameParts(std::string_view whole, std::size_t firstPart, const std::uint32_t* laterParts) noexcept
        : begin_(whole.data()), partEnd_(whole.data() + firstPart), end_(whole.data() + whole.size()),
          laterParts_(laterParts), present_(true) {}

    explicit operator bool() const noexcept { return present_; }
    RenderString value() const noexcept {
        assert(present_);
        return RenderString(std::string_view(begin_, static_cast<std::size_t>(partEnd_ - begin_)));
    }
    void advance() noexcept {
        assert(present_);
        if (partEnd_ == end_) {
            present_ = false;
            return;
        }
        begin_ = partEnd_ + 1;
        partEnd_ = laterParts_ != nullptr ? begin_ + *laterParts_++ : findPartEnd(begin_);
    }

private:
    const char* findPartEnd(const char* from) const noexcept {
        return split_ ? findNameDot(from, end_, limit_) : end_;
    }

    const char* begin_ = nullptr;
    const char* partEnd_ = nullptr;
    const char* end_ = nullptr;
    const char* limit_ = nullptr;  // where reading must stop
    const std::uint32_t* laterParts_ = nullptr;  // when measured: the next part's length
    bool split_ = false;
    bool present_ = false;
};

/// The member `key` of `context`, or null when it has none or is no object. Objects are
/// searched by view: an archived name needs no key string of its own.
inline const Data* findInContext(const Data* context, std::string_view key) noexcept {
    return context == nullptr ? nullptr : findMember(*context, key);
}

/// The value `name` (whose parts `parts` gives) names, seen from the innermost of
/// `contexts`; null when it names nothing. "." is the innermost context itself. The first
/// part is searched from the innermost context outward; every later part only inside the
/// value found so far. With `flat`, the whole name, dots and all, is one key of the
/// innermost context.
template <class Parts>
const Data* resolveName(const std::vector<const Data*>& contexts, bool flat, std::string_view whole,
                        Parts parts) noexcept {
    if (whole.size() == 1 && whole[0] == '.') return contexts.back();
    if (flat) return findInContext(contexts.back(), whole);
    if (!parts) return nullptr;
    const std::string_view first = parts.value().value();
    const Data* value = nullptr;
    for (auto it = contexts.rbegin(); it != contexts.rend() && !value; ++it)
        value = findInContext(*it, first);
    if (!value) return nullptr;
    for (parts.advance(); parts; parts.advance()) {
        if (value->type() != Data::Type::Object) return nullptr;
        value = findInContext(value, parts.value().value());
        if (!value) return nullptr;
    }
    return value;
}

}  // namespace quorlane::detail
