#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvane {

// Whether a row's bytes are plain ASCII (every byte below 0x80): then its
// shown text is its bytes, with each control character (a byte below 0x20,
// or 0x7f) shown as "?", and the find bar may match it without decoding.
// When controls is given, it is also told whether the bytes hold a control
// character (set only when the answer is true). The bytes are read eight at
// a time; both searches of the find bar (plain text and expressions) ask
// here, so they agree on which rows are plain ASCII.
inline bool isPlainAscii(std::string_view bytes, bool* controls = nullptr)
{
    constexpr uint64_t High = 0x8080808080808080u;
    constexpr uint64_t Ones = 0x0101010101010101u;
    const char* p = bytes.data();
    const size_t n = bytes.size();
    bool anyControl = false;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & High)
            return false;
        if (controls) {
            const uint64_t del = w ^ (0x7f * Ones);
            // A byte below 0x20, or a byte 0x7f (zero after the xor).
            if (((w - 0x20 * Ones) & ~w & High) | ((del - Ones) & ~del & High))
                anyControl = true;
        }
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80)
            return false;
        anyControl = anyControl || c < 0x20 || c == 0x7f;
    }
    if (controls)
        *controls = anyControl;
    return true;
}

} // namespace corvane
