// quib_ui_gfx fills and blits: clears, solid and translucent rectangles, status-bar icons and RGBA
// images. Rounded rectangles, circles, rings, lines and arcs are quib_ui_gfx_shapes.cpp; the
// run stores and blend arithmetic they share are ui/internal/quib_ui_gfx_spans.h. The surface,
// the dirty list and the clip stack belong to quib_ui_gfx.cpp; the icon artwork to
// quib_ui_gfx_icons.cpp. No allocation and no floating point while drawing.
//
// Icons and images are mixed a vector of pixels at a time by one row walker, with the same
// arithmetic, pixel for pixel, as their per-pixel rules.
//
// Sections: [SECTION] clear and rectangles, [SECTION] row walker, [SECTION] icon mixing,
// [SECTION] image blending, [SECTION] icons and images.
#include "quib_ui_gfx.h"

#include "internal/quib_copy_short.h"
#include "internal/quib_statusbar_rows.h"
#include "internal/quib_ui_gfx_spans.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quib::gfx {

// [SECTION] clear and rectangles -------------------------------------------------------------

void put_px_blend(int x, int y, uint32_t colour, int alpha) {
    if (!g_fb || !clip_contains(x, y)) return;
    const auto a = static_cast<uint32_t>(alpha);
    if (g_bpp == 16) {
        px_write_rgb565(x, y, blend_565(px_read_rgb565(x, y), rgb565(colour), a));
        return;
    }
    uint32_t &p = reinterpret_cast<uint32_t *>(row_ptr(y))[x];
    p = blend_8888(p, colour, a);
}

} // namespace quib::gfx

using namespace quib::gfx;

extern "C" void quib_ui_fill_rect(int x, int y, int w, int h, uint32_t colour) {
    if (!g_init_ok || !g_fb) return;
    Rect r{x, y, w, h};
    if (!clamp_rect(r)) return;
    // The clamped rectangle lies inside the clip box, so its rows are stored without a test.
    paint_rect(opaque_ink(colour), r);
    dirty_add(r.x, r.y, r.w, r.h);
}

extern "C" void quib_ui_clear(uint32_t colour) {
    if (!g_init_ok || !g_fb) return;
    if (clip_active()) {
        quib_ui_fill_rect(0, 0, g_xres, g_yres, colour);
        return;
    }
    paint_rect(opaque_ink(colour), {0, 0, g_xres, g_yres});
    dirty_full();
}

extern "C" void quib_ui_fill_rect_alpha(int x, int y, int w, int h, uint32_t colour, int alpha) {
    if (alpha <= 0) return;
    if (alpha >= 255) {
        quib_ui_fill_rect(x, y, w, h, colour);
        return;
    }
    if (!g_init_ok || !g_fb) return;
    Rect r{x, y, w, h};
    if (!clamp_rect(r)) return;
    paint_rect(translucent_ink(colour, alpha), r);
    dirty_add(r.x, r.y, r.w, r.h);
}

extern "C" void quib_ui_draw_rect(int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    const int right = static_cast<int>(std::min<int64_t>(int64_t{x} + w - 1, INT32_MAX));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + h - 1, INT32_MAX));
    quib_ui_fill_rect(x, y, w, 1, colour);
    quib_ui_fill_rect(x, bottom, w, 1, colour);
    quib_ui_fill_rect(x, y, 1, h, colour);
    quib_ui_fill_rect(right, y, 1, h, colour);
}

namespace quib::gfx {
namespace {

// [SECTION] row walker -----------------------------------------------------------------------

typedef int16_t i16x8 __attribute__((vector_size(16)));

// All ones in the lanes above t, others 0, for lanes below 0x8000: signed, since SSE2 compares
// no other 16-bit lanes.
u16x8 above(u16x8 v, int16_t t) {
    return std::bit_cast<u16x8>(std::bit_cast<i16x8>(v) > t);
}

// Rewrites n pixels from p a vector at a time: mix(p + j, j, out) puts into out the vector of
// pixels j, j + 1, ... made from the stored ones at p + j, or returns false when they stay as
// they are (then nothing is stored, and the mix may not even have loaded them). The last vector
// ends at the row's end and may overlap the one before; it is computed before anything is
// stored, so both give the overlap the same values. A row shorter than a vector goes through
// a copy.
template <class Px, class Mix> void mix_row(Px *p, std::size_t n, const Mix &mix) {
    constexpr std::size_t per_vector = sizeof(u16x8) / sizeof(Px);
    u16x8 out{};
    if (n < per_vector) {
        Px copy[per_vector] = {};
        copy_short(copy, p, n * sizeof(Px));
        if (mix(copy, 0, out)) copy_short(p, &out, n * sizeof(Px));
        return;
    }
    u16x8 last{};
    const bool last_changes = mix(p + n - per_vector, n - per_vector, last);
    for (std::size_t j = 0; j + per_vector < n; j += per_vector) {
        u16x8 v;
        if (mix(p + j, j, v)) std::memcpy(p + j, &v, sizeof v);
    }
    if (last_changes) std::memcpy(p + n - per_vector, &last, sizeof last);
}

// The stored pixels at p as a vector.
template <class Px> u16x8 load_px(const Px *p) {
    u16x8 d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// The rows of box b, top to bottom, with the depth decided once for the box: next_row(y)
// readies the mix for row y before the row is mixed.
template <class Px, class Mix, class NextRow>
void mix_box_at(const Box &b, const Mix &mix, NextRow &next_row) {
    const auto n = static_cast<std::size_t>(b.width());
    const auto pitch = static_cast<std::size_t>(g_line);
    uint8_t *row = px_addr(b.left, b.top);
    for (int y = b.top; y < b.bottom; ++y, row += pitch) {
        next_row(y);
        mix_row(reinterpret_cast<Px *>(row), n, mix);
    }
}

template <class Mix, class NextRow> void mix_box(const Box &b, const Mix &mix, NextRow next_row) {
    if (g_bpp == 16)
        mix_box_at<uint16_t>(b, mix, next_row);
    else
        mix_box_at<uint32_t>(b, mix, next_row);
}

// [SECTION] icon mixing ----------------------------------------------------------------------

// Icons are mixed by sixteenths, channel by channel in the surface's own channel widths:
// (colour * k + stored * (16 - k)) >> 4. A map byte v up to 7 leaves the pixel as it is, one
// from 240 on stores the colour (k = 16), one between mixes k = v >> 4 in. That is
// k = (v >> 4) + (v >= 240) throughout, since k = 0 leaves a channel as it is; only the pad
// byte of a 32-bit pixel, which every store sets to 0xFF, tells v < 8 from 8 <= v < 16.

// The icon's width is clamped to this, so one row of the map cut to the box fits a fixed array.
constexpr int kIconMaxWidth = 64;

typedef uint8_t u8x16 __attribute__((vector_size(16)));

// floor(i * num / den) for i = first, first + 1, ... (first >= 0, den > 0), a step at a time
// without a division.
class ScaleStep {
  public:
    ScaleStep(int64_t first, int64_t num, int64_t den)
        : q_(first * num / den), r_(first * num % den), step_(num / den), rem_(num % den),
          den_(den) {}
    int64_t operator*() const { return q_; }
    void next() {
        q_ += step_;
        r_ += rem_;
        if (r_ >= den_) r_ -= den_, ++q_;
    }

  private:
    int64_t q_, r_, step_, rem_, den_;
};

// The map bytes src[cols[j]] for j < n, in whole words of eight (cols holds a valid column past
// n), stored as words: the vector loads that follow then read what one store wrote.
void gather_row(uint8_t *bytes, const uint8_t *src, const uint8_t *cols, std::size_t n) {
    for (std::size_t j = 0; j < n; j += 8) {
        uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t shift = std::endian::native == std::endian::little ? i : 7 - i;
            word |= uint64_t{src[cols[j + i]]} << (8 * shift);
        }
        std::memcpy(bytes + j, &word, sizeof word);
    }
}

// The colour's fields as lane patterns, and the mix of the vector of stored pixels at column j
// of a row of map bytes. Most of an icon is clear or covered, so vectors of pixels that are all
// either are decided from their bytes alone.
class IconLanes {
  public:
    IconLanes(uint32_t colour, const uint8_t *bytes)
        : v_(bytes), solid_(splat(g_bpp == 16 ? both_lanes(rgb565(colour)) : pack32(colour))) {
        if (g_bpp == 16) {
            const uint32_t c = rgb565(colour);
            c0_ = splat(both_lanes(c >> 11));
            c1_ = splat(both_lanes((c >> 5) & 0x3F));
            c2_ = splat(both_lanes(c & 0x1F));
        } else {
            const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
            c0_ = splat(g << 16 | 0xFF);
            c1_ = c2_ = splat(r << 16 | b);
        }
    }
    // Eight RGB565 pixels.
    bool operator()(const uint16_t *p, std::size_t j, u16x8 &out) const {
        uint64_t word;
        std::memcpy(&word, v_ + j, sizeof word);
        if ((word & 0xF8F8F8F8F8F8F8F8u) == 0) return false;
        if ((word & 0xF0F0F0F0F0F0F0F0u) == 0xF0F0F0F0F0F0F0F0u) {
            out = solid_;
            return true;
        }
        const u16x8 k = weight(bytes(j)), d = load_px(p);
        out =
            mix(c0_, d >> 11, k) << 11 | mix(c1_, (d >> 5) & 0x3F, k) << 5 | mix(c2_, d & 0x1F, k);
        return true;
    }
    // Four 32-bit pixels, each byte in both lanes of its pixel. The pad byte mixes like a
    // channel and is then set wherever v > 7: it keeps its value only where k = 0.
    bool operator()(const uint32_t *p, std::size_t j, u16x8 &out) const {
        uint32_t word;
        std::memcpy(&word, v_ + j, sizeof word);
        if ((word & 0xF8F8F8F8u) == 0) return false;
        if ((word & 0xF0F0F0F0u) == 0xF0F0F0F0u) {
            out = solid_;
            return true;
        }
        const u16x8 v = bytes(j), both = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
        const u16x8 k = weight(both), pad = above(both, 7) & splat(0xFF), d = load_px(p);
        out = mix(c1_, d >> 8, k) << 8 | mix(c0_, d & 0xFF, k) | pad;
        return true;
    }

  private:
    // The map bytes of columns j to j + 7 in 16-bit lanes: interleaved with zero bytes, which
    // is one unpack where a conversion of the vector type is several.
    u16x8 bytes(std::size_t j) const {
        u8x16 v;
        std::memcpy(&v, v_ + j, sizeof v);
        const u8x16 zero{};
        if constexpr (std::endian::native == std::endian::little)
            return std::bit_cast<u16x8>(__builtin_shufflevector(v, zero, 0, 16, 1, 17, 2, 18, 3, 19,
                                                                4, 20, 5, 21, 6, 22, 7, 23));
        else
            return std::bit_cast<u16x8>(__builtin_shufflevector(zero, v, 0, 16, 1, 17, 2, 18, 3, 19,
                                                                4, 20, 5, 21, 6, 22, 7, 23));
    }
    static u16x8 weight(u16x8 v) { return (v >> 4) - above(v, 239); }
    // (c * k + d * (16 - k)) >> 4 as d + floor((c - d) * k / 16), exact in signed 16-bit lanes
    // since |(c - d) * k| <= 255 * 16.
    static u16x8 mix(u16x8 c, u16x8 d, u16x8 k) {
        return d + std::bit_cast<u16x8>(std::bit_cast<i16x8>((c - d) * k) >> 4);
    }

    const uint8_t *v_;
    u16x8 solid_, c0_, c1_, c2_;
};

// [SECTION] image blending -------------------------------------------------------------------

// An image pixel's effective alpha is opacity * alpha / 255, and from 255 on it is opaque, which
// blending at 255 gives too. With the opacity cut to 65025 (past it every alpha above 0 is
// opaque, as at 65025) the alpha at which the product reaches 65025 is a threshold: below it
// the product fits 16 bits and its quotient is exact, from it on the pixel is opaque.
struct ImageAlpha {
    uint16_t opacity;  // cut to 65025
    int16_t opaque_at; // the smallest alpha that is opaque (256: none)
    explicit ImageAlpha(int op) {
        const auto o = static_cast<uint32_t>(std::min(op, 255 * 255));
        opacity = static_cast<uint16_t>(o);
        opaque_at = static_cast<int16_t>(o < 255 ? 256 : (255 * 255 + o - 1) / o);
    }
};

// The bytes R, G, B, A of four image pixels seen as 16-bit lanes G << 8 | R, A << 8 | B, on
// either byte order.
u16x8 rgba_lanes(const uint8_t *p) {
    u16x8 s;
    std::memcpy(&s, p, sizeof s);
    if constexpr (std::endian::native == std::endian::big) s = s << 8 | s >> 8;
    return s;
}

// Four image pixels' lanes laid over four stored 32-bit pixels' lanes: where a stored pixel
// holds blue and red in the high bytes of its lanes, the image pixel holds them in the low
// bytes; where the stored one holds pad and green in the low bytes, the image one holds alpha
// and green in the high bytes. On little-endian hosts that swaps each pixel's two lanes: a
// shuffle inside 64-bit halves, which compilers lower to one or two instructions.
constexpr bool kLittle = std::endian::native == std::endian::little;
u16x8 image_over_stored(const uint8_t *p) {
    const u16x8 v = rgba_lanes(p);
    if constexpr (kLittle)
        return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    else
        return v;
}

// The lane of each pixel that lies over the stored pad, in both lanes of the pixel.
u16x8 pad_lane_in_both(u16x8 v) {
    if constexpr (kLittle)
        return __builtin_shufflevector(v, v, 0, 0, 2, 2, 4, 4, 6, 6);
    else
        return __builtin_shufflevector(v, v, 1, 1, 3, 3, 5, 5, 7, 7);
}

// Two vectors' lanes interleaved, from their low or high halves: one unpack or zip.
u16x8 zip_lo(u16x8 a, u16x8 b) {
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
u16x8 zip_hi(u16x8 a, u16x8 b) {
    return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Eight image pixels from p as their G << 8 | R lanes and their A << 8 | B lanes, pixel i in
// lane i of each: three rounds of interleaving take every other lane apart.
struct RgbaPlanes {
    u16x8 gr, ab;
    explicit RgbaPlanes(const uint8_t *p) {
        const u16x8 s0 = rgba_lanes(p), s1 = rgba_lanes(p + 16);
        const u16x8 t0 = zip_lo(s0, s1), t1 = zip_hi(s0, s1);
        const u16x8 u0 = zip_lo(t0, t1), u1 = zip_hi(t0, t1);
        gr = zip_lo(u0, u1);
        ab = zip_hi(u0, u1);
    }
};

// Whether all n image pixels from p are clear, or all opaque, read as 64-bit words of two
// pixels each: cheaper than reducing a vector to a flag.
template <std::size_t n> struct AlphaWords {
    uint64_t any = 0, all = ~uint64_t{0};
    explicit AlphaWords(const uint8_t *p) {
        for (std::size_t i = 0; i < n / 2; ++i) {
            uint64_t w;
            std::memcpy(&w, p + 8 * i, sizeof w);
            any |= w;
            all &= w;
        }
    }
    // Alpha is the byte at offset 3 of each pixel, on either byte order.
    static constexpr uint64_t kAlphas =
        std::endian::native == std::endian::little ? 0xFF000000FF000000u : 0x000000FF000000FFu;
    bool clear() const { return (any & kAlphas) == 0; }
    bool opaque() const { return (all & kAlphas) == kAlphas; }
};

// The blend of one image row onto the stored pixels: the vector of pixels from column j.
// Vectors whose pixels are all clear or (when opaque ones exist) all opaque are decided from
// their alpha bytes alone. Full opacity, where the effective alpha is the pixel's own, is a
// case of its own so that no vector asks.
template <bool full> class ImageLanes {
  public:
    explicit ImageLanes(const ImageAlpha &a)
        : opacity_(splat(both_lanes(a.opacity))),
          opaque_below_(splat(both_lanes(static_cast<uint32_t>(a.opaque_at - 1)))),
          opaque_ok_(a.opaque_at <= 255) {}
    void set_row(const uint8_t *src) { src_ = src; }

    // Four 32-bit pixels. The pad lane mixes like a channel and is then set wherever the alpha
    // is above 0, as every store sets it.
    bool operator()(const uint32_t *px, std::size_t j, u16x8 &out) const {
        const uint8_t *src = src_ + j * 4;
        const AlphaWords<4> words(src);
        if (words.clear()) return false;
        const u16x8 over = image_over_stored(src);
        // Opaque: each lane's bytes swapped, its alpha of 255 becoming the pad.
        if (opaque_ok_ && words.opaque()) {
            out = over << 8 | over >> 8;
            return true;
        }
        const u16x8 lo_src = over >> 8, a = alpha(pad_lane_in_both(lo_src)), keep = 255 - a;
        const u16x8 d = load_px(px);
        const u16x8 hi = blend(a, over & 0xFF, keep, d >> 8);
        const u16x8 lo = blend(a, lo_src, keep, d & 0xFF);
        out = hi << 8 | lo | (above(a, 0) & splat(0xFF));
        return true;
    }

    // Eight RGB565 pixels, each channel of the eight in a lane of its own.
    bool operator()(const uint16_t *px, std::size_t j, u16x8 &out) const {
        const uint8_t *src = src_ + j * 4;
        const AlphaWords<8> words(src);
        if (words.clear()) return false;
        const RgbaPlanes s(src);
        const u16x8 r = s.gr >> 3 & 0x1F, g = s.gr >> 10, b = s.ab >> 3 & 0x1F;
        if (opaque_ok_ && words.opaque()) {
            out = r << 11 | g << 5 | b;
            return true;
        }
        const u16x8 a = alpha(s.ab >> 8), keep = 255 - a, d = load_px(px);
        out = blend(a, r, keep, d >> 11) << 11 | blend(a, g, keep, d >> 5 & 0x3F) << 5 |
              blend(a, b, keep, d & 0x1F);
        return true;
    }

  private:
    // The effective alphas of image alphas v (below 256) in their lanes.
    u16x8 alpha(u16x8 v) const {
        if constexpr (full) {
            return v;
        } else {
            const u16x8 q = div255_biased(v * opacity_ + kDivBias);
            const u16x8 opaque =
                std::bit_cast<u16x8>(std::bit_cast<i16x8>(v) > std::bit_cast<i16x8>(opaque_below_));
            return (q & ~opaque) | (opaque & 255);
        }
    }
    static u16x8 blend(u16x8 a, u16x8 s, u16x8 keep, u16x8 d) {
        return div255_biased(a * s + keep * d + kDivBias);
    }

    u16x8 opacity_, opaque_below_;
    bool opaque_ok_;
    const uint8_t *src_ = nullptr;
};

// The rows of an image cut to the target box.
template <class Lanes>
void blit_rows(Lanes lanes, const Box &target, int x, int y, int w, const uint8_t *pixels) {
    const auto n = static_cast<std::size_t>(target.width());
    const std::size_t per_vector = sizeof(u16x8) / static_cast<std::size_t>(g_bpp / 8);
    // A row narrower than a vector is read from a copy (eight image pixels, a vector's worth
    // at 16 bits): its vector would read past the image.
    uint8_t narrow[8 * 4] = {};
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    const uint8_t *src = pixels + static_cast<std::size_t>(target.top - y) * stride +
                         static_cast<std::size_t>(target.left - x) * 4;
    mix_box(target, lanes, [&](int) {
        if (n < per_vector)
            lanes.set_row(static_cast<const uint8_t *>(std::memcpy(narrow, src, n * 4)));
        else
            lanes.set_row(src);
        src += stride;
    });
}

} // namespace
} // namespace quib::gfx

// [SECTION] icons and images -----------------------------------------------------------------

extern "C" void quib_gfx_blit_icon(int index, int x, int top, int h, uint32_t colour, int cy) {
    (void)top; // the icon is centred on cy instead
    if (!g_init_ok || !g_fb || index < 0 || index >= kIconCount) return;
    const uint8_t *map = sb_icons[index];
    const IconBox &b = sb_icon_box[index];
    const int64_t cw = b.maxx - b.minx + 1, ch = b.maxy - b.miny + 1;
    const int64_t th = h > 0 ? h : ch;
    const int64_t tw = std::clamp<int64_t>(cw * th / ch, 1, kIconMaxWidth);
    const int64_t left = x + (kIconSide - tw) / 2, top_row = cy - th / 2;
    // Only rows and columns inside the clip box are visited: a huge height costs no more than
    // the visible part, and no pixel needs a test of its own.
    const Box target = intersect(box_of(left, top_row, tw, th), clip_cur());
    if (target.empty()) return dirty_add(x, 0, kIconSide, quib::kStatusBarRows);
    // The map's columns of the box, and its rows. Whole words of columns are gathered, and
    // whole vectors of bytes read, past n; what they give is never stored.
    const auto n = static_cast<std::size_t>(target.width());
    uint8_t cols[kIconMaxWidth] = {};
    ScaleStep col(target.left - left, cw, tw);
    for (std::size_t j = 0; j < n; ++j, col.next()) cols[j] = static_cast<uint8_t>(b.minx + *col);
    uint8_t bytes[kIconMaxWidth + sizeof(u8x16)] = {};
    const IconLanes lanes(colour, bytes);
    int64_t gathered = -1;
    ScaleStep row(target.top - top_row, ch, th);
    mix_box(target, lanes, [&](int ty) {
        if (ty != target.top) row.next();
        if (*row == gathered) return;
        gathered = *row;
        const uint8_t *src = map + (b.miny + *row) * kIconSide;
        gather_row(bytes, src, cols, n);
    });
    dirty_add(x, 0, kIconSide, quib::kStatusBarRows);
}

extern "C" void quib_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t *pixels, int opacity) {
    if (!g_init_ok || !g_fb || !pixels || w <= 0 || h <= 0 || opacity <= 0) return;
    const Box target = intersect(box_of(x, y, w, h), clip_cur());
    if (target.empty()) return dirty_add(x, y, w, h);
    const ImageAlpha alpha(opacity);
    if (alpha.opacity == 255)
        blit_rows(ImageLanes<true>(alpha), target, x, y, w, pixels);
    else
        blit_rows(ImageLanes<false>(alpha), target, x, y, w, pixels);
    dirty_add(x, y, w, h);
}
