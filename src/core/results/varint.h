#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Unsigned numbers stored seven bits a byte, low bits first, the high bit
// set on every byte but the last: small numbers take one byte.

// Writes v at `to` (room for 10 bytes) and says how many bytes it took.
inline size_t putVarint(char* to, uint64_t v)
{
    size_t n = 0;
    while (v >= 0x80) {
        to[n++] = static_cast<char>(0x80 | (v & 0x7F));
        v >>= 7;
    }
    to[n++] = static_cast<char>(v);
    return n;
}

// Reads a number written by putVarint and moves `from` past it.
inline uint64_t getVarint(const char*& from)
{
    uint64_t v = 0;
    int shift = 0;
    for (;;) {
        const auto c = static_cast<unsigned char>(*from++);
        v |= uint64_t(c & 0x7F) << shift;
        if (c < 0x80)
            return v;
        shift += 7;
    }
}

} // namespace corvane
