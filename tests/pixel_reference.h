// Per-pixel references for the drawing and blending tests: the rules of the primitives written
// one pixel at a time, straight into the back buffer, with a real division by 255 for
// translucent colours, sixteenths for icon coverage and 64-bit products for image alphas. The
// fast row-span paths are held to them; they mark nothing dirty, so a test that compares
// dirty state adds the marks the primitive makes.
#pragma once

#include "test_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quib::test::pixel_ref {

inline int bpp() {
    return quib_ui_back_buf_bpp();
}

inline uint8_t *px_at(int x, int y) {
    return quib_ui_back_buf() + static_cast<std::size_t>(y) * quib_ui_back_buf_pitch() +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp() / 8);
}

// The stored pixel word at (x, y), an RGB565 word or a 32-bit word.
inline uint32_t load(int x, int y) {
    if (bpp() == 16) {
        uint16_t v;
        std::memcpy(&v, px_at(x, y), sizeof v);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, px_at(x, y), sizeof v);
    return v;
}

inline void store(int x, int y, uint32_t v) {
    if (bpp() == 16) {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(px_at(x, y), &w, sizeof w);
    } else {
        std::memcpy(px_at(x, y), &v, sizeof v);
    }
}

// On the surface and inside the clip box.
inline bool visible(int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < quib_ui_width() && y < quib_ui_height() &&
           gfx::clip_contains(static_cast<int>(x), static_cast<int>(y));
}

// A colour 0xRRGGBB as the surface stores it.
inline uint32_t opaque(uint32_t colour) {
    return bpp() == 16 ? gfx::rgb565(colour) : gfx::pack32(colour);
}

// Each channel at the surface's own width: RGB565 fields, or the 8-bit red, green and blue of
// a stored 32-bit pixel (whose low byte is stored as 0xFF). f(source, destination).
template <class F> uint32_t per_channel(uint32_t stored, uint32_t colour, F f) {
    if (bpp() == 16) {
        const uint32_t s = gfx::rgb565(colour);
        return f(s >> 11, stored >> 11) << 11 | f((s >> 5) & 63, (stored >> 5) & 63) << 5 |
               f(s & 31, stored & 31);
    }
    return f((colour >> 16) & 255, stored >> 24) << 24 |
           f((colour >> 8) & 255, (stored >> 16) & 255) << 16 |
           f(colour & 255, (stored >> 8) & 255) << 8 | 0xFF;
}

// colour over the stored pixel at alpha a (0..255), truncating.
inline uint32_t blend(uint32_t stored, uint32_t colour, uint32_t a) {
    return per_channel(stored, colour,
                       [a](uint32_t s, uint32_t d) { return (a * s + (255 - a) * d) / 255; });
}

// colour over the stored pixel at k sixteenths, truncating.
inline uint32_t blend_sixteenths(uint32_t stored, uint32_t colour, uint32_t k) {
    return per_channel(stored, colour,
                       [k](uint32_t s, uint32_t d) { return (s * k + d * (16 - k)) >> 4; });
}

// The colour written opaque, or blended at alpha, where the pixel is visible.
inline void put(int64_t x, int64_t y, uint32_t colour) {
    if (visible(x, y)) store(static_cast<int>(x), static_cast<int>(y), opaque(colour));
}
inline void put_blend(int64_t x, int64_t y, uint32_t colour, uint32_t alpha) {
    if (!visible(x, y)) return;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    store(ix, iy, blend(load(ix, iy), colour, alpha));
}

// Columns [x0, x1) and rows [y0, y1) of a box cut to the surface.
struct Scan {
    int64_t x0, y0, x1, y1;
};
inline Scan scan(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t w = quib_ui_width(), h = quib_ui_height();
    return {std::clamp<int64_t>(x0, 0, w), std::clamp<int64_t>(y0, 0, h),
            std::clamp<int64_t>(x1, 0, w), std::clamp<int64_t>(y1, 0, h)};
}

// The translucent fill: nothing at alpha 0 or below, opaque at 255 and above.
inline void fill_alpha(int x, int y, int w, int h, uint32_t colour, int alpha) {
    if (alpha <= 0 || w <= 0 || h <= 0) return;
    const Scan s = scan(x, y, int64_t{x} + w, int64_t{y} + h);
    for (int64_t py = s.y0; py < s.y1; ++py)
        for (int64_t px = s.x0; px < s.x1; ++px) {
            if (alpha >= 255)
                put(px, py, colour);
            else
                put_blend(px, py, colour, static_cast<uint32_t>(alpha));
        }
}

// A status icon: its 32x32 map trimmed to the bytes above 31, scaled to height h (its own
// height when h <= 0) by integer division, centred in a 32-pixel column at x and on row cy,
// coverage 0..7 skipped, 240 and above opaque, the rest mixed by sixteenths.
inline void icon(int index, int x, int h, uint32_t colour, int cy) {
    if (index < 0 || index >= gfx::kIconCount) return;
    const uint8_t *map = gfx::sb_icons[index];
    int minx = 32, miny = 32, maxx = -1, maxy = -1;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            if (map[r * 32 + c] > 31) {
                minx = std::min(minx, c), maxx = std::max(maxx, c);
                miny = std::min(miny, r), maxy = std::max(maxy, r);
            }
    if (maxx < 0) minx = miny = 0, maxx = maxy = 31;
    const int64_t cw = maxx - minx + 1, ch = maxy - miny + 1, th = h > 0 ? h : ch;
    const int64_t tw = std::clamp<int64_t>(cw * th / ch, 1, 64);
    const int64_t left = x + (32 - tw) / 2, top = cy - th / 2;
    // Rows far outside the surface are skipped as a whole so that huge heights stay cheap.
    const int64_t i0 = std::max<int64_t>(0, -top - 1), i1 = std::min(th, quib_ui_height() - top);
    for (int64_t i = i0; i < i1; ++i)
        for (int64_t j = 0; j < tw; ++j) {
            if (!visible(left + j, top + i)) continue;
            const uint32_t v = map[(miny + i * ch / th) * 32 + minx + j * cw / tw];
            const int px = static_cast<int>(left + j), py = static_cast<int>(top + i);
            if (v <= 7) continue;
            if (v >= 240) {
                store(px, py, opaque(colour));
                continue;
            }
            store(px, py, blend_sixteenths(load(px, py), colour, v >> 4));
        }
}

// An RGBA image of w x h pixels at (x, y): each pixel's alpha scaled by opacity (0..255).
inline void rgba(int x, int y, int w, int h, const uint8_t *pixels, int opacity) {
    if (!pixels || w <= 0 || h <= 0 || opacity <= 0) return;
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) {
            if (!visible(x + i, y + j)) continue;
            const uint8_t *s = pixels + (j * w + i) * 4;
            const int64_t a = int64_t{opacity} * s[3] / 255;
            const uint32_t c = uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
            const int px = static_cast<int>(x + i), py = static_cast<int>(y + j);
            if (a <= 0) continue;
            store(px, py, a >= 255 ? opaque(c) : blend(load(px, py), c, static_cast<uint32_t>(a)));
        }
}

} // namespace quib::test::pixel_ref
