// Copies of fewer than 16 bytes as a few fixed-size copies that may overlap: no call and no
// loop, for the tails of rows that the vector code moves a vector at a time. Header-only, so
// the font library, which links none of the kit, shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quib {

inline void copy_short(void *dst, const void *src, std::size_t len) {
    auto *d = static_cast<uint8_t *>(dst);
    const auto *s = static_cast<const uint8_t *>(src);
    if (len >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + len - 8, s + len - 8, 8);
    } else if (len >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + len - 4, s + len - 4, 4);
    } else if (len >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + len - 2, s + len - 2, 2);
    } else if (len == 1) {
        *d = *s;
    }
}

} // namespace quib
