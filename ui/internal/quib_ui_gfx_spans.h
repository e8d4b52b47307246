// Row spans shared by the primitives' source files: the blend arithmetic, the stores that lay
// down a run of pixels (opaque or blended), and the scan geometry of shapes. Inline so that the
// hot loops stay inside each primitive.
#ifndef QUIB_UI_GFX_SPANS_H
#define QUIB_UI_GFX_SPANS_H

#include "quib_ui_gfx_internal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cwchar>

namespace quib::gfx {

// [SECTION] blend arithmetic -----------------------------------------------------------------

// x / 255 for every x a blend can produce (a * s + (255 - a) * d <= 255 * 255), in whichever
// of two exact forms the vector unit does in two instructions. With a 16-bit multiply-high
// (SSE2's pmulhuw) x / 255 is the high half of x * 0x8081 shifted right by 7, which is what
// compilers emit for a vector division by the constant. NEON has no such multiply (it would
// widen to 32-bit lanes and narrow back), but its shift-and-accumulate makes
// (x + 1 + ((x + 1) >> 8)) >> 8 two instructions; the blend constants carry the + 1 as
// kDivBias. Both forms are checked exact below, and neither leaves 16 bits.
#if defined(__SSE2__)
inline constexpr uint32_t kDivBias = 0;
#else
inline constexpr uint32_t kDivBias = 1;
#endif

// x / 255 from x + kDivBias.
template <class T> constexpr T div255_biased(T v) {
    if constexpr (kDivBias == 0)
        return v / 255;
    else
        return (v + (v >> 8)) >> 8;
}

constexpr uint32_t mul_high16(uint32_t x, uint32_t m) {
    return (x * m) >> 16;
}

constexpr bool div255_exact() {
    for (uint32_t x = 0; x <= 255u * 255u; ++x) {
        const uint32_t next = x + 1;
        if (mul_high16(x, 0x8081) >> 7 != x / 255) return false;
        if ((next + (next >> 8)) >> 8 != x / 255 || next + (next >> 8) > 0xFFFFu) return false;
        if (div255_biased(x + kDivBias) != x / 255) return false;
    }
    return true;
}
static_assert(div255_exact());

// The blend of one channel, (a * s + (255 - a) * d) / 255.
constexpr uint32_t blend_channel(uint32_t s, uint32_t d, uint32_t a) {
    return (a * s + (255 - a) * d) / 255;
}

inline uint16_t blend_565(uint32_t d, uint32_t s, uint32_t a) {
    const uint32_t r = blend_channel(s >> 11, d >> 11, a);
    const uint32_t g = blend_channel((s >> 5) & 0x3F, (d >> 5) & 0x3F, a);
    const uint32_t b = blend_channel(s & 0x1F, d & 0x1F, a);
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

inline uint32_t blend_8888(uint32_t d, uint32_t colour, uint32_t a) {
    const uint32_t r = blend_channel((colour >> 16) & 0xFF, d >> 24, a);
    const uint32_t g = blend_channel((colour >> 8) & 0xFF, (d >> 16) & 0xFF, a);
    const uint32_t b = blend_channel(colour & 0xFF, (d >> 8) & 0xFF, a);
    return (r << 24) | (g << 16) | (b << 8) | 0xFF;
}

// What a shape puts into its runs: an opaque pixel value, or a colour blended at 0 < a < 255.
// The translucent form keeps the constant parts of the blend as 32-bit patterns of two 16-bit
// lanes: the destination weights (255 - a) and a times each source field plus kDivBias.
struct Ink {
    bool opaque = true;
    uint32_t px = 0; // opaque: the pixel as stored; translucent: the colour
    uint32_t alpha = 255;
    uint32_t keep = 0, keep0 = 0, add0 = 0, add1 = 0, add2 = 0;
};

constexpr uint32_t both_lanes(uint32_t v) {
    return v * 0x10001u;
}

inline uint32_t stored_px(uint32_t colour) {
    return g_bpp == 16 ? rgb565(colour) : pack32(colour);
}

inline Ink opaque_ink(uint32_t colour) {
    Ink k;
    k.px = stored_px(colour);
    return k;
}

inline Ink translucent_ink(uint32_t colour, int alpha) {
    Ink k;
    k.opaque = false;
    k.px = colour;
    k.alpha = static_cast<uint32_t>(alpha);
    const uint32_t a = k.alpha;
    k.keep = k.keep0 = both_lanes(255 - a);
    if (g_bpp == 16) {
        const uint32_t s = rgb565(colour);
        k.add0 = both_lanes(a * (s >> 11) + kDivBias);
        k.add1 = both_lanes(a * ((s >> 5) & 0x3F) + kDivBias);
        k.add2 = both_lanes(a * (s & 0x1F) + kDivBias);
    } else {
        // Split into 16-bit lanes, a stored pixel's low bytes are the pad byte and green, its
        // high bytes blue and red. The pad lane ignores the destination and comes out as
        // (255 * 255) / 255 = 0xFF.
        const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        k.keep0 = (255 - a) << 16;
        k.add0 = (a * g + kDivBias) << 16 | (255 * 255 + kDivBias);
        k.add1 = (a * r + kDivBias) << 16 | (a * b + kDivBias);
    }
    return k;
}

// Vector extensions: the compiler lowers them to NEON on the device and SSE on hosts. A 32-bit
// pattern repeated over the lanes splits into 16-bit lanes the same way pixels loaded from
// memory do, so the lane patterns hold on either byte order.
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));

inline u16x8 splat(uint32_t pattern) {
    return std::bit_cast<u16x8>(u32x4{} + pattern);
}

struct BlendLanes {
    u16x8 keep, keep0, add0, add1, add2;
    explicit BlendLanes(const Ink &k)
        : keep(splat(k.keep)), keep0(splat(k.keep0)), add0(splat(k.add0)), add1(splat(k.add1)),
          add2(splat(k.add2)) {}

    // Eight RGB565 pixels.
    u16x8 blend(u16x8 d, uint16_t) const {
        const u16x8 r = div255_biased(add0 + keep * (d >> 11));
        const u16x8 g = div255_biased(add1 + keep * ((d >> 5) & 0x3F));
        const u16x8 b = div255_biased(add2 + keep * (d & 0x1F));
        return (r << 11) | (g << 5) | b;
    }
    // Four 32-bit pixels: every byte blended in its own 16-bit field.
    u16x8 blend(u16x8 d, uint32_t) const {
        const u16x8 lo = div255_biased(add0 + keep0 * (d & 0xFF));
        const u16x8 hi = div255_biased(add1 + keep * (d >> 8));
        return (hi << 8) | lo;
    }
};

// Blends whole vectors of pixels from p on, four at a time so that independent chains are in
// flight and the loop's own steps are few; returns the pixels left over.
template <class Px> std::size_t blend_vectors(Px *&p, std::size_t n, const BlendLanes &lanes) {
    constexpr std::size_t per_vector = sizeof(u16x8) / sizeof(Px);
    auto blend_at = [&lanes](Px *at) {
        u16x8 v;
        std::memcpy(&v, at, sizeof v);
        v = lanes.blend(v, Px{});
        std::memcpy(at, &v, sizeof v);
    };
    for (; n >= 4 * per_vector; n -= 4 * per_vector, p += 4 * per_vector)
        for (std::size_t i = 0; i < 4; ++i) blend_at(p + i * per_vector);
    for (; n >= per_vector; n -= per_vector, p += per_vector) blend_at(p);
    return n;
}

// [SECTION] row stores -----------------------------------------------------------------------

inline uint8_t *px_addr(int x, int y) {
    return row_ptr(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(g_bpp / 8);
}

// Runs longer than this are long: memset takes them when every byte of the pattern is the same
// (black, white), since the C library tunes it on every target. Other patterns go to the wide
// fill, wmemset (wchar_t has 32 bits on Linux), where glibc tunes it too (x86-64, its vector
// width chosen at load time); elsewhere, glibc on aarch64 among them, wmemset is a plain 4-byte
// loop, and a loop of whole vectors is what memset itself does there. Shorter runs, the rows
// of small shapes, are cheaper stored in place than through a call.
#if defined(__x86_64__) && defined(__GLIBC__)
constexpr bool kTunedWideFill = true;
#else
constexpr bool kTunedWideFill = false;
#endif
static_assert(sizeof(wchar_t) == 4);
constexpr std::size_t kLongRunBytes = 128;

// len bytes from p, len a multiple of the pixel size, from a vector of pixels, and the same
// at q when it is not null (the mirrored row of a symmetric shape). Any store that starts on a
// pixel boundary lays down the same pattern, so the stores of a run overlap instead of
// finishing pixel by pixel, and each size class is a fixed set of stores: rows of a shape
// differ in length, and a loop would mispredict its exit on nearly every one.
inline void store_short(uint8_t *p, uint8_t *q, std::size_t len, const u16x8 &lanes) {
    constexpr std::size_t v = sizeof lanes;
    auto put = [&](std::size_t at, std::size_t n) {
        std::memcpy(p + at, &lanes, n);
        if (q) std::memcpy(q + at, &lanes, n);
    };
    auto put4 = [&put](std::size_t at) {
        for (std::size_t i = 0; i < 4; ++i) put(at + i * v, v);
    };
    if (len > 4 * v) {
        std::size_t at = 0;
        for (; at + 8 * v < len; at += 4 * v) put4(at);
        put4(at);
        put4(len - 4 * v);
        return;
    }
    if (len > 2 * v) {
        put(0, v), put(v, v), put(len - 2 * v, v), put(len - v, v);
        return;
    }
    if (len > v)
        put(0, v), put(len - v, v);
    else if (len >= 8)
        put(0, 8), put(len - 8, 8);
    else if (len >= 4)
        put(0, 4), put(len - 4, 4);
    else if (len >= 2)
        put(0, 2);
}

// len bytes of a 32-bit word pattern (at 16 bits, the pixel twice; its vector in lanes) from p.
// At 16 bits a run starting between words takes its first pixel on its own before the wide
// fill, and an odd count its last.
inline void store_long(uint8_t *p, std::size_t len, uint32_t word, const u16x8 &lanes) {
    if (word == (word & 0xFF) * 0x01010101u) {
        std::memset(p, static_cast<int>(word & 0xFF), len);
        return;
    }
    if constexpr (!kTunedWideFill) {
        store_short(p, nullptr, len, lanes);
        return;
    }
    if (reinterpret_cast<uintptr_t>(p) % 4 != 0) {
        std::memcpy(p, &word, 2);
        p += 2;
        len -= 2;
    }
    std::wmemset(reinterpret_cast<wchar_t *>(p), static_cast<wchar_t>(word), len / 4);
    if (len % 4 != 0) std::memcpy(p + len - 2, &word, 2);
}

inline void blend_run_16(uint16_t *p, std::size_t n, const Ink &k, const BlendLanes &lanes) {
    n = blend_vectors(p, n, lanes);
    const uint32_t s = rgb565(k.px);
    for (; n > 0; --n, ++p) *p = blend_565(*p, s, k.alpha);
}

inline void blend_run_32(uint32_t *p, std::size_t n, const Ink &k, const BlendLanes &lanes) {
    n = blend_vectors(p, n, lanes);
    for (; n > 0; --n, ++p) *p = blend_8888(*p, k.px, k.alpha);
}

// Paints the runs of one drawing call: the ink and its blend lanes, the box it may write in
// and the surface geometry, prepared once instead of for every run.
class Pen {
  public:
    Pen(const Ink &ink, const Box &box)
        : ink_(ink), box_(box), fb_(g_fb), pitch_(static_cast<std::size_t>(g_line)),
          px_bytes_(static_cast<std::size_t>(g_bpp / 8)),
          word_(g_bpp == 16 ? both_lanes(ink.px) : ink.px), lanes_(splat(word_)), blend_(ink) {}

    const Box &box() const { return box_; }

    // n pixels from (x, y) onwards; a run may continue over the following rows, which lie
    // right after it because the pitch is tight. The caller keeps the run inside the box.
    void run(int x, int y, std::size_t n) const {
        uint8_t *p = addr(x, y);
        const std::size_t len = n * px_bytes_;
        if (ink_.opaque && len <= kLongRunBytes)
            store_short(p, nullptr, len, lanes_);
        else if (ink_.opaque)
            store_long(p, len, word_, lanes_);
        else if (px_bytes_ == 2)
            blend_run_16(reinterpret_cast<uint16_t *>(p), n, ink_, blend_);
        else
            blend_run_32(reinterpret_cast<uint32_t *>(p), n, ink_, blend_);
    }

    // The inclusive columns [a, b] of row y that lie in the box.
    void cols(int y, int64_t a, int64_t b) const { cols_mirrored(y, y, a, b); }

    // The same columns of rows y and mirror_y (equal when there is one row only), stored
    // together when short.
    void cols_mirrored(int y, int mirror_y, int64_t a, int64_t b) const {
        const int64_t x0 = std::max<int64_t>(a, box_.left);
        const int64_t x1 = std::min<int64_t>(b + 1, box_.right);
        if (x0 >= x1) return;
        const auto x = static_cast<int>(x0);
        const auto n = static_cast<std::size_t>(x1 - x0);
        if (ink_.opaque && n * px_bytes_ <= kLongRunBytes) {
            store_short(addr(x, y), mirror_y != y ? addr(x, mirror_y) : nullptr, n * px_bytes_,
                        lanes_);
            return;
        }
        run(x, y, n);
        if (mirror_y != y) run(x, mirror_y, n);
    }

  private:
    uint8_t *addr(int x, int y) const {
        return fb_ + static_cast<std::size_t>(y) * pitch_ + static_cast<std::size_t>(x) * px_bytes_;
    }

    Ink ink_;
    Box box_;
    uint8_t *fb_;
    std::size_t pitch_, px_bytes_;
    uint32_t word_;
    u16x8 lanes_;
    BlendLanes blend_;
};

// A clamped rectangle; rows as wide as the surface are one run.
inline void paint_rect(const Ink &k, const Rect &r) {
    const Pen pen(k, {r.x, r.y, r.x + r.w, r.y + r.h});
    if (r.w == g_xres) {
        pen.run(0, r.y, static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
        return;
    }
    for (int y = r.y; y < r.y + r.h; ++y) pen.run(r.x, y, static_cast<std::size_t>(r.w));
}

// [SECTION] shape geometry -------------------------------------------------------------------

// A shape's scan range cut to the surface: columns [x0, x1), rows [y0, y1). Geometry comes in
// as 64-bit values so that no sum of int arguments overflows.
struct Scan {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    void mark_dirty() const { dirty_add(x0, y0, x1 - x0, y1 - y0); }
    // Where the shape may write: the scan range cut to the top clip box.
    Box paint_box() const { return intersect(Box{x0, y0, x1, y1}, clip_cur()); }
};

inline Scan scan_cut(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    auto cut = [](int64_t v, int limit) {
        return static_cast<int>(std::clamp<int64_t>(v, 0, limit));
    };
    return {cut(left, g_xres), cut(top, g_yres), cut(right, g_xres), cut(bottom, g_yres)};
}

constexpr uint64_t isqrt(uint64_t v) {
    uint64_t root = 0, bit = uint64_t{1} << 62;
    while (bit > v) bit >>= 2;
    for (; bit != 0; bit >>= 2) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}
static_assert(isqrt(0) == 0 && isqrt(3) == 1 && isqrt(4) == 2 && isqrt(99) == 9);
static_assert(isqrt(uint64_t{3221225470} * 3221225470) == 3221225470);

// floor(sqrt(v)) for the rows of one shape. Neighbouring rows move the root by a step or two,
// so walking from the last root beats a full square root; far jumps take the full one.
class RowRoot {
  public:
    uint64_t operator()(uint64_t v) {
        for (int step = 0; step < 4; ++step) {
            if (root_ * root_ > v)
                --root_;
            else if ((root_ + 1) * (root_ + 1) <= v)
                ++root_;
            else
                return root_;
        }
        root_ = isqrt(v);
        return root_;
    }

  private:
    uint64_t root_ = 0;
};

// Half-width of the run of row offset dy inside a disc of squared radius r2 (|dy|^2 <= r2):
// the columns with dx^2 <= r2 - dy^2.
inline int64_t disc_half(RowRoot &root, uint64_t r2, int64_t dy) {
    const uint64_t dy2 = static_cast<uint64_t>(dy) * static_cast<uint64_t>(dy);
    return static_cast<int64_t>(root(r2 - dy2));
}

} // namespace quib::gfx

#endif // QUIB_UI_GFX_SPANS_H
