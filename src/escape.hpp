// HTML escaping of values: & < > " ' become &amp; &lt; &gt; &quot; &#39;.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorlane::detail {

/// The most bytes one input byte can become.
constexpr std::size_t maxEscapeExpansion = 6;

struct EscapeTable {
    std::array<bool, 256> special{};
    constexpr EscapeTable() {
        special['&'] = special['<'] = special['>'] = special['"'] = special['\''] = true;
    }
};
inline constexpr EscapeTable escapeTable{};

inline std::string_view escapeEntity(char c) noexcept {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        default: return "&#39;";
    }
}

/// The length of the clean run at the start of `text`. Eight bytes are tested at a time:
/// values are mostly long clean runs.
inline std::size_t cleanPrefix(std::string_view text) noexcept {
    const char* data = text.data();
    std::size_t size = text.size();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const auto& t = escapeTable.special;
        if (t[static_cast<unsigned char>(data[i])] | t[static_cast<unsigned char>(data[i + 1])] |
            t[static_cast<unsigned char>(data[i + 2])] | t[static_cast<unsigned char>(data[i + 3])] |
            t[static_cast<unsigned char>(data[i + 4])] | t[static_cast<unsigned char>(data[i + 5])] |
            t[static_cast<unsigned char>(data[i + 6])] | t[static_cast<unsigned char>(data[i + 7])])
            break;
    }
    while (i < size && !escapeTable.special[static_cast<unsigned char>(data[i])]) ++i;
    return i;
}

/// Appends `text` escaped to `out`. `reserve` is called with the bytes about to be added
/// before each append, so a caller can refuse growth past a limit.
template <class Reserve>
void appendEscaped(std::string& out, std::string_view text, Reserve&& reserve) {
    while (!text.empty()) {
        std::size_t run = cleanPrefix(text);
        if (run > 0) {
            reserve(run);
            out.append(text.data(), run);
            text.remove_prefix(run);
            if (text.empty()) break;
        }
        std::string_view entity = escapeEntity(text.front());
        reserve(entity.size());
        out.append(entity);
        text.remove_prefix(1);
    }
}

}  // namespace quorlane::detail
