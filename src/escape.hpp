// HTML escaping of values: & < > " ' become &amp; &lt; &gt; &quot; &#39;.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace quorlane::detail {

/// Each byte's escaped form, padded to eight bytes so that one store writes any of them, and
/// how many bytes the form adds to the byte (0 for the bytes that stay as they are): the one
/// table every escaping question is answered from.
struct EscapeForms {
    std::array<std::array<char, 8>, 256> bytes{};
    std::array<unsigned char, 256> extra{};
    constexpr EscapeForms() {
        for (int c = 0; c < 256; ++c) bytes[c][0] = static_cast<char>(c);
        set('&', "&amp;");
        set('<', "&lt;");
        set('>', "&gt;");
        set('"', "&quot;");
        set('\'', "&#39;");
    }

private:
    constexpr void set(unsigned char c, const char* form) {
        unsigned char n = 0;
        for (; form[n] != '\0'; ++n) bytes[c][n] = form[n];
        extra[c] = static_cast<unsigned char>(n - 1);
    }
};
inline constexpr EscapeForms escapeForms{};

/// The most bytes one byte becomes ("&quot;").
constexpr std::size_t maxEscapedForm = 6;

/// The length of the clean run at the start of `text`. Eight bytes are tested at a time,
/// their lookups combined with a branch-free '|': values are mostly long clean runs.
inline std::size_t cleanPrefix(std::string_view text) noexcept {
    const auto& t = escapeForms.extra;
    const char* data = text.data();
    std::size_t size = text.size();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (t[static_cast<unsigned char>(data[i])] | t[static_cast<unsigned char>(data[i + 1])] |
            t[static_cast<unsigned char>(data[i + 2])] | t[static_cast<unsigned char>(data[i + 3])] |
            t[static_cast<unsigned char>(data[i + 4])] | t[static_cast<unsigned char>(data[i + 5])] |
            t[static_cast<unsigned char>(data[i + 6])] | t[static_cast<unsigned char>(data[i + 7])])
            break;
    }
    while (i < size && t[static_cast<unsigned char>(data[i])] == 0) ++i;
    return i;
}

/// The bytes `text` grows by when escaped.
inline std::size_t escapedGrowth(std::string_view text) noexcept {
    std::size_t extra = 0;
    for (char c : text) extra += escapeForms.extra[static_cast<unsigned char>(c)];
    return extra;
}

/// Bytes escaped per pass of `writeEscapedPadded`, and the buffer such a pass needs.
constexpr std::size_t escapeChunk = 64;
constexpr std::size_t escapeChunkBuffer = escapeChunk * maxEscapedForm + 8;

/// Writes `text` escaped at `out` and returns the end. `out` needs room for
/// `maxEscapedForm` bytes per byte of `text` plus 8: every byte is written with one
/// eight-byte store, without a branch on what it is (values are often dense with specials).
inline char* writeEscapedPadded(char* out, std::string_view text) noexcept {
    for (char c : text) {
        const auto index = static_cast<unsigned char>(c);
        std::memcpy(out, escapeForms.bytes[index].data(), 8);
        out += 1 + escapeForms.extra[index];
    }
    return out;
}

/// Appends `text` escaped to `out`, a chunk at a time through a buffer on the stack. Not
/// inlined: the buffer would widen the frame of every caller.
__attribute__((noinline)) inline void appendEscapedChunks(std::string& out, std::string_view text) {
    char buffer[escapeChunkBuffer];
    while (!text.empty()) {
        std::string_view chunk = text.substr(0, escapeChunk);
        out.append(buffer, static_cast<std::size_t>(writeEscapedPadded(buffer, chunk) - buffer));
        text.remove_prefix(chunk.size());
    }
}

}  // namespace quorlane::detail
