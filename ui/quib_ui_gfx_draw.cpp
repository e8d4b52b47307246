// quib_ui_gfx primitives: clears, solid and translucent rectangles, rounded rectangles,
// circles and rings, thick lines and arcs, status-bar icons and RGBA images.
//
// Every shape is drawn as row spans: for each row it works out, in integer arithmetic, which
// columns its per-pixel rule accepts (rr_inside / rr_border, the distance tests) and stores
// or blends that run of pixels, cut to the top clip box. The runs give exactly the pixels the
// per-pixel rules give; the tests keep those rules as a reference. No allocation and no
// floating point while drawing. The surface, the dirty list and the clip stack belong to
// quib_ui_gfx.cpp; the icon artwork to quib_ui_gfx_icons.cpp.
//
// Sections: [SECTION] blend arithmetic, [SECTION] row stores, [SECTION] shape geometry,
// [SECTION] clear and rectangles, [SECTION] rounded rectangles, [SECTION] circles and rings,
// [SECTION] lines and arcs, [SECTION] icons and images.
#include "quib_ui_gfx.h"

#include "internal/quib_ui_gfx_internal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cwchar>

namespace quib::gfx {
namespace {

// [SECTION] blend arithmetic -----------------------------------------------------------------

// x / 255 for every x a blend can produce (a * s + (255 - a) * d <= 255 * 255), computed from
// x + 1 with two shifts and an add, which vectorise where a division does not. The blend
// constants carry the + 1. Exact on that whole range, as checked below, and never above 16 bits.
template <class T> constexpr T div255_of_next(T next) {
    return (next + (next >> 8)) >> 8;
}

constexpr bool div255_exact() {
    for (uint32_t x = 0; x <= 255u * 255u; ++x)
        if (div255_of_next(x + 1) != x / 255 || x + 1 + ((x + 1) >> 8) > 0xFFFFu) return false;
    return true;
}
static_assert(div255_exact());

// The blend of one channel, (a * s + (255 - a) * d) / 255.
constexpr uint32_t blend_channel(uint32_t s, uint32_t d, uint32_t a) {
    return div255_of_next(a * s + (255 - a) * d + 1);
}

uint16_t blend_565(uint32_t d, uint32_t s, uint32_t a) {
    const uint32_t r = blend_channel(s >> 11, d >> 11, a);
    const uint32_t g = blend_channel((s >> 5) & 0x3F, (d >> 5) & 0x3F, a);
    const uint32_t b = blend_channel(s & 0x1F, d & 0x1F, a);
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

uint32_t blend_8888(uint32_t d, uint32_t colour, uint32_t a) {
    const uint32_t r = blend_channel((colour >> 16) & 0xFF, d >> 24, a);
    const uint32_t g = blend_channel((colour >> 8) & 0xFF, (d >> 16) & 0xFF, a);
    const uint32_t b = blend_channel(colour & 0xFF, (d >> 8) & 0xFF, a);
    return (r << 24) | (g << 16) | (b << 8) | 0xFF;
}

// What a shape puts into its runs: an opaque pixel value, or a colour blended at 0 < a < 255.
// The translucent form keeps the constant parts of the blend as 32-bit patterns of two 16-bit
// lanes: the destination weights (255 - a) and a times each source field plus one.
struct Ink {
    bool opaque = true;
    uint32_t px = 0; // opaque: the pixel as stored; translucent: the colour
    uint32_t alpha = 255;
    uint32_t keep = 0, keep0 = 0, add0 = 0, add1 = 0, add2 = 0;
};

constexpr uint32_t both_lanes(uint32_t v) {
    return v * 0x10001u;
}

uint32_t stored_px(uint32_t colour) {
    return g_bpp == 16 ? rgb565(colour) : pack32(colour);
}

Ink opaque_ink(uint32_t colour) {
    Ink k;
    k.px = stored_px(colour);
    return k;
}

Ink translucent_ink(uint32_t colour, int alpha) {
    Ink k;
    k.opaque = false;
    k.px = colour;
    k.alpha = static_cast<uint32_t>(alpha);
    const uint32_t a = k.alpha;
    k.keep = k.keep0 = both_lanes(255 - a);
    if (g_bpp == 16) {
        const uint32_t s = rgb565(colour);
        k.add0 = both_lanes(a * (s >> 11) + 1);
        k.add1 = both_lanes(a * ((s >> 5) & 0x3F) + 1);
        k.add2 = both_lanes(a * (s & 0x1F) + 1);
    } else {
        // Split into 16-bit lanes, a stored pixel's low bytes are the pad byte and green, its
        // high bytes blue and red. The pad lane ignores the destination and comes out as
        // (255 * 255) / 255 = 0xFF.
        const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        k.keep0 = (255 - a) << 16;
        k.add0 = (a * g + 1) << 16 | (255 * 255 + 1);
        k.add1 = (a * r + 1) << 16 | (a * b + 1);
    }
    return k;
}

// Vector extensions: the compiler lowers them to NEON on the device and SSE on hosts. A 32-bit
// pattern repeated over the lanes splits into 16-bit lanes the same way pixels loaded from
// memory do, so the lane patterns hold on either byte order.
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));

u16x8 splat(uint32_t pattern) {
    return std::bit_cast<u16x8>(u32x4{} + pattern);
}

struct BlendLanes {
    u16x8 keep, keep0, add0, add1, add2;
    explicit BlendLanes(const Ink &k)
        : keep(splat(k.keep)), keep0(splat(k.keep0)), add0(splat(k.add0)), add1(splat(k.add1)),
          add2(splat(k.add2)) {}

    // Eight RGB565 pixels.
    u16x8 blend(u16x8 d, uint16_t) const {
        const u16x8 r = div255_of_next(add0 + keep * (d >> 11));
        const u16x8 g = div255_of_next(add1 + keep * ((d >> 5) & 0x3F));
        const u16x8 b = div255_of_next(add2 + keep * (d & 0x1F));
        return (r << 11) | (g << 5) | b;
    }
    // Four 32-bit pixels: every byte blended in its own 16-bit field.
    u16x8 blend(u16x8 d, uint32_t) const {
        const u16x8 lo = div255_of_next(add0 + keep0 * (d & 0xFF));
        const u16x8 hi = div255_of_next(add1 + keep * (d >> 8));
        return (hi << 8) | lo;
    }
};

// Blends whole vectors of pixels from p on, two at a time so that two independent chains are
// in flight; returns the pixels left over.
template <class Px> std::size_t blend_vectors(Px *&p, std::size_t n, const Ink &k) {
    constexpr std::size_t per_vector = sizeof(u16x8) / sizeof(Px);
    const BlendLanes lanes(k);
    for (; n >= 2 * per_vector; n -= 2 * per_vector, p += 2 * per_vector) {
        u16x8 a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + per_vector, sizeof b);
        a = lanes.blend(a, Px{});
        b = lanes.blend(b, Px{});
        std::memcpy(p, &a, sizeof a);
        std::memcpy(p + per_vector, &b, sizeof b);
    }
    if (n >= per_vector) {
        u16x8 a;
        std::memcpy(&a, p, sizeof a);
        a = lanes.blend(a, Px{});
        std::memcpy(p, &a, sizeof a);
        n -= per_vector;
        p += per_vector;
    }
    return n;
}

// [SECTION] row stores -----------------------------------------------------------------------

uint8_t *px_addr(int x, int y) {
    return row_ptr(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(g_bpp / 8);
}

// Runs longer than this go to the C library's tuned 32-bit fill, wmemset (wchar_t has 32 bits
// on Linux): it is to 32-bit patterns what memset is to bytes. Shorter ones, the rows of
// small shapes, are cheaper stored in place than through a call.
static_assert(sizeof(wchar_t) == 4);
constexpr std::size_t kLongRunBytes = 128;

// len bytes from p, len a multiple of the pixel size, from a vector of pixels, and the same
// at q when it is not null (the mirrored row of a symmetric shape). Any store that starts on a
// pixel boundary lays down the same pattern, so the stores of a run overlap instead of
// finishing pixel by pixel, and each size class is a fixed set of stores: rows of a shape
// differ in length, and a loop would mispredict its exit on nearly every one.
void store_short(uint8_t *p, uint8_t *q, std::size_t len, const u16x8 &lanes) {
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

// len bytes of a 32-bit word pattern (at 16 bits, the pixel twice) from p, through the C
// library. At 16 bits a run starting between words takes its first pixel on its own, and an
// odd count its last.
void store_long(uint8_t *p, std::size_t len, uint32_t word) {
    if (reinterpret_cast<uintptr_t>(p) % 4 != 0) {
        std::memcpy(p, &word, 2);
        p += 2;
        len -= 2;
    }
    std::wmemset(reinterpret_cast<wchar_t *>(p), static_cast<wchar_t>(word), len / 4);
    if (len % 4 != 0) std::memcpy(p + len - 2, &word, 2);
}

void blend_run_16(uint16_t *p, std::size_t n, const Ink &k) {
    n = blend_vectors(p, n, k);
    const uint32_t s = rgb565(k.px);
    for (; n > 0; --n, ++p) *p = blend_565(*p, s, k.alpha);
}

void blend_run_32(uint32_t *p, std::size_t n, const Ink &k) {
    n = blend_vectors(p, n, k);
    for (; n > 0; --n, ++p) *p = blend_8888(*p, k.px, k.alpha);
}

// Paints the runs of one drawing call: the ink, the box it may write in and the surface
// geometry, prepared once instead of for every run.
class Pen {
  public:
    Pen(const Ink &ink, const Box &box)
        : ink_(ink), box_(box), fb_(g_fb), pitch_(static_cast<std::size_t>(g_line)),
          px_bytes_(static_cast<std::size_t>(g_bpp / 8)),
          word_(g_bpp == 16 ? both_lanes(ink.px) : ink.px), lanes_(splat(word_)) {}

    const Box &box() const { return box_; }

    // n pixels from (x, y) onwards; a run may continue over the following rows, which lie
    // right after it because the pitch is tight. The caller keeps the run inside the box.
    void run(int x, int y, std::size_t n) const {
        uint8_t *p = addr(x, y);
        const std::size_t len = n * px_bytes_;
        if (ink_.opaque && len <= kLongRunBytes)
            store_short(p, nullptr, len, lanes_);
        else if (ink_.opaque)
            store_long(p, len, word_);
        else if (px_bytes_ == 2)
            blend_run_16(reinterpret_cast<uint16_t *>(p), n, ink_);
        else
            blend_run_32(reinterpret_cast<uint32_t *>(p), n, ink_);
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
};

// A clamped rectangle; rows as wide as the surface are one run.
void paint_rect(const Ink &k, const Rect &r) {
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

Scan scan_cut(int64_t left, int64_t top, int64_t right, int64_t bottom) {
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
int64_t disc_half(RowRoot &root, uint64_t r2, int64_t dy) {
    const uint64_t dy2 = static_cast<uint64_t>(dy) * static_cast<uint64_t>(dy);
    return static_cast<int64_t>(root(r2 - dy2));
}

} // namespace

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

// [SECTION] rounded rectangles ---------------------------------------------------------------

namespace quib::gfx {
namespace {

// The rows of a rounded rectangle as runs. In a corner row the corner discs of rr_inside
// leave the columns within the disc's half-width of the corner centres, and everything
// between the two centres; both together are one run.
class RoundRows {
  public:
    RoundRows(int64_t x, int64_t y, int64_t w, int64_t h, int64_t r)
        : x_(x), y_(y), w_(w), h_(h), r_(r), square_(r <= 0 || w < 2 * r || h < 2 * r) {}

    // The inclusive columns [a, b] of row py inside the shape; false when the row misses it
    // (a > b is an empty run too).
    bool row(int64_t py, int64_t &a, int64_t &b) {
        if (w_ <= 0 || py < y_ || py >= y_ + h_) return false;
        a = x_;
        b = x_ + w_ - 1;
        if (square_) return true;
        const int64_t ct = y_ + r_, cb = y_ + h_ - r_ - 1;
        const int64_t dy = py < ct ? ct - py : (py > cb ? py - cb : 0);
        if (dy == 0) return true;
        const int64_t half = disc_half(root_, static_cast<uint64_t>(r_ * r_), dy);
        a = x_ + r_ - half;
        b = x_ + w_ - r_ - 1 + half;
        return true;
    }

  private:
    int64_t x_, y_, w_, h_, r_;
    bool square_;
    RowRoot root_;
};

// Rows of the 1-pixel border: the outer run less the inner shape's run, at most two runs.
void paint_round_border(const Pen &pen, int64_t x, int64_t y, int64_t w, int64_t h, int64_t r) {
    RoundRows outer(x, y, w, h, r);
    const bool has_inner = w > 2 && h > 2;
    RoundRows inner(x + 1, y + 1, w - 2, h - 2, std::max<int64_t>(r - 1, 0));
    for (int py = pen.box().top; py < pen.box().bottom; ++py) {
        int64_t a = 0, b = 0, ia = 0, ib = 0;
        if (!outer.row(py, a, b)) continue;
        if (!has_inner || !inner.row(py, ia, ib) || ia > ib) {
            pen.cols(py, a, b);
            continue;
        }
        pen.cols(py, a, std::min(b, ia - 1));
        pen.cols(py, std::max(a, ib + 1), b);
    }
}

void paint_round_fill(const Pen &pen, int64_t x, int64_t y, int64_t w, int64_t h, int64_t r) {
    RoundRows shape(x, y, w, h, r);
    for (int py = pen.box().top; py < pen.box().bottom; ++py) {
        int64_t a = 0, b = 0;
        if (shape.row(py, a, b)) pen.cols(py, a, b);
    }
}

enum class RoundForm { fill, border };

void draw_round(RoundForm form, const Ink &k, int x, int y, int w, int h, int r) {
    if (!g_init_ok || !g_fb) return;
    const Scan scan = scan_cut(x, y, int64_t{x} + w, int64_t{y} + h);
    const Box box = scan.paint_box();
    if (form == RoundForm::fill)
        paint_round_fill(Pen(k, box), x, y, w, h, r);
    else
        paint_round_border(Pen(k, box), x, y, w, h, r);
    scan.mark_dirty();
}

} // namespace

} // namespace quib::gfx

extern "C" void quib_gfx_fill_round(int x, int y, int w, int h, int radius, uint32_t colour) {
    draw_round(RoundForm::fill, opaque_ink(colour), x, y, w, h, radius);
}

extern "C" void quib_ui_draw_rect_round(int x, int y, int w, int h, int radius, uint32_t colour) {
    draw_round(RoundForm::border, opaque_ink(colour), x, y, w, h, radius);
}

extern "C" void quib_gfx_fill_round_alpha(int x, int y, int w, int h, int radius, uint32_t colour,
                                          int alpha) {
    if (alpha <= 0) return;
    if (alpha >= 255) {
        quib_gfx_fill_round(x, y, w, h, radius, colour);
        return;
    }
    if (w <= 0 || h <= 0) return;
    draw_round(RoundForm::fill, translucent_ink(colour, alpha), x, y, w, h, radius);
}

// [SECTION] circles and rings ----------------------------------------------------------------

namespace quib::gfx {
namespace {

// Every pixel with squared distance d from the centre in inner2 <= d <= outer2, over rows of
// the box: the outer disc's run less the columns with d < inner2, at most two runs per row.
// Rows at the same distance above and below the centre have the same runs, so each distance
// is worked out once for both.
void paint_ring(const Pen &pen, int64_t cx, int64_t cy, uint64_t inner2, uint64_t outer2) {
    const int64_t top = pen.box().top, bottom = pen.box().bottom - 1; // inclusive rows
    if (top > bottom) return;
    const int64_t k_first = cy < top ? top - cy : (cy > bottom ? cy - bottom : 0);
    const int64_t k_last = std::max(cy - top, bottom - cy);
    RowRoot outer_root, inner_root;
    for (int64_t k = k_first; k <= k_last; ++k) {
        const uint64_t k2 = static_cast<uint64_t>(k) * static_cast<uint64_t>(k);
        if (k2 > outer2) break;
        const auto half = static_cast<int64_t>(outer_root(outer2 - k2));
        // Columns within hole of the centre are nearer than the inner radius: d < inner2
        // exactly when dx^2 <= inner2 - k2 - 1. No hole when the row passes outside it.
        const int64_t hole = k2 < inner2 ? static_cast<int64_t>(inner_root(inner2 - k2 - 1)) : -1;
        // The row above the centre and the row below it, where they lie in the box.
        const bool upper = cy - k >= top, lower = k != 0 && cy + k <= bottom;
        if (!upper && !lower) continue;
        const auto y = static_cast<int>(upper ? cy - k : cy + k);
        const auto mirror_y = static_cast<int>(upper && lower ? cy + k : y);
        if (hole < 0) {
            pen.cols_mirrored(y, mirror_y, cx - half, cx + half);
            continue;
        }
        pen.cols_mirrored(y, mirror_y, cx - half, cx - hole - 1);
        pen.cols_mirrored(y, mirror_y, cx + hole + 1, cx + half);
    }
}

void full_ring(int cx, int cy, int r, int t, uint32_t colour) {
    const int64_t inner = std::max<int64_t>(int64_t{r} - t / 2, 0);
    const int64_t outer = int64_t{r} + t / 2; // not negative once the scan is not empty
    const Scan scan = scan_cut(cx - outer, cy - outer, cx + outer + 1, cy + outer + 1);
    if (scan.empty()) return;
    const auto in = static_cast<uint64_t>(inner), out = static_cast<uint64_t>(outer);
    paint_ring(Pen(opaque_ink(colour), scan.paint_box()), cx, cy, in * in, out * out);
    scan.mark_dirty();
}

// A filled circle at a centre given in 64 bits, so that line and arc points far off the
// surface need no narrowing.
void fill_disc(int64_t cx, int64_t cy, int64_t r, uint32_t colour) {
    if (!g_init_ok || !g_fb || r <= 0) return;
    const Scan scan = scan_cut(cx - r, cy - r, cx + r + 1, cy + r + 1);
    if (scan.empty()) return;
    paint_ring(Pen(opaque_ink(colour), scan.paint_box()), cx, cy, 0, static_cast<uint64_t>(r * r));
    scan.mark_dirty();
}

} // namespace
} // namespace quib::gfx

extern "C" void quib_gfx_fill_circle(int cx, int cy, int radius, uint32_t colour) {
    fill_disc(cx, cy, radius, colour);
}

// [SECTION] lines and arcs -------------------------------------------------------------------

namespace quib::gfx {
namespace {

// round(1024 * cos(d degrees)) for d = 0..90.
constexpr int32_t m_cos90[91] = {
    1024, 1024, 1023, 1023, 1022, 1020, 1018, 1016, 1014, 1011, 1008, 1005, 1002, 998, 994, 989,
    984,  979,  974,  968,  962,  956,  949,  943,  935,  928,  920,  912,  904,  896, 887, 878,
    868,  859,  849,  839,  828,  818,  807,  796,  784,  773,  761,  749,  737,  724, 711, 698,
    685,  672,  658,  644,  630,  616,  602,  587,  573,  558,  543,  527,  512,  496, 481, 465,
    449,  433,  416,  400,  384,  367,  350,  333,  316,  299,  282,  265,  248,  230, 213, 195,
    178,  160,  143,  125,  107,  89,   71,   54,   36,   18,   0};

int reduce_deg(int64_t deg) {
    const auto d = static_cast<int>(deg % 360);
    return d < 0 ? d + 360 : d;
}

// d * i / n truncated towards zero, for |d| < n and 0 <= i <= n with n <= 2^32 + 1: the
// product is formed unsigned, where it fits.
int64_t step_offset(int64_t d, int64_t i, int64_t n) {
    const uint64_t mag = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
    const auto q = static_cast<int64_t>(mag * static_cast<uint64_t>(i) / static_cast<uint64_t>(n));
    return d < 0 ? -q : q;
}

struct StepRange {
    int64_t first, last; // empty when first > last
};

// The steps i in 0..n whose coordinate a0 + d * i / n lies in [lo, hi]. The coordinate moves
// one way only, so they form one range, found by bisection.
StepRange steps_within(int64_t a0, int64_t d, int64_t n, int64_t lo, int64_t hi) {
    if (d < 0) return steps_within(-a0, -d, n, -hi, -lo); // truncation is symmetric
    auto first_step_where = [&](auto reached) {
        int64_t lo_i = 0, hi_i = n + 1;
        while (lo_i < hi_i) {
            const int64_t mid = lo_i + (hi_i - lo_i) / 2;
            if (reached(a0 + step_offset(d, mid, n)))
                hi_i = mid;
            else
                lo_i = mid + 1;
        }
        return lo_i;
    };
    return {first_step_where([&](int64_t a) { return a >= lo; }),
            first_step_where([&](int64_t a) { return a > hi; }) - 1};
}

// A chain of discs (or single pixels when thin) from (x0, y0) towards (x1, y1). Steps whose
// disc cannot reach the clip box would neither draw nor mark anything, so only the others are
// visited: a line far longer than the screen costs what its visible part costs.
void line_between(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int t, uint32_t colour) {
    if (!g_init_ok || !g_fb) return;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 1;
    int half = t / 2;
    if (n <= 1) {
        fill_disc(x0, y0, int64_t{half} + 1, colour);
        return;
    }
    if (half <= 0) half = 1;
    const bool discs = half > 1;
    const int64_t reach = discs ? half : 0;
    const Box c = clip_cur();
    const StepRange sx = steps_within(x0, dx, n, c.left - reach, c.right - 1 + reach);
    const StepRange sy = steps_within(y0, dy, n, c.top - reach, c.bottom - 1 + reach);
    const int64_t last = std::min(sx.last, sy.last);
    for (int64_t i = std::max(sx.first, sy.first); i <= last; ++i) {
        const int64_t px = x0 + step_offset(dx, i, n), py = y0 + step_offset(dy, i, n);
        if (discs)
            fill_disc(px, py, half, colour);
        else // a visited thin step lies inside the clip box, so it fits an int
            put_px(static_cast<int>(px), static_cast<int>(py), colour);
    }
}

void arc_point(int cx, int cy, int r, int64_t deg, int64_t &px, int64_t &py) {
    const int a = reduce_deg(deg);
    px = cx + int64_t{r} * m_cos_deg(a) / 1024;
    py = cy - int64_t{r} * m_sin_deg(a) / 1024;
}

} // namespace

int m_cos_deg(int deg) {
    const int a = reduce_deg(deg);
    if (a <= 90) return m_cos90[a];
    if (a <= 180) return -m_cos90[180 - a];
    if (a <= 270) return -m_cos90[a - 180];
    return m_cos90[360 - a];
}

int m_sin_deg(int deg) {
    return m_cos_deg(90 - reduce_deg(deg));
}

} // namespace quib::gfx

extern "C" void quib_gfx_line(int x0, int y0, int x1, int y1, int thickness, uint32_t colour) {
    line_between(x0, y0, x1, y1, thickness, colour);
}

extern "C" void quib_gfx_ring_arc(int cx, int cy, int radius, int thickness, int start_deg,
                                  int sweep_deg, uint32_t colour) {
    if (!g_init_ok || !g_fb || radius <= 0) return;
    if (sweep_deg >= 360 || sweep_deg <= -360) {
        full_ring(cx, cy, radius, thickness, colour);
        return;
    }
    const int s = reduce_deg(sweep_deg);
    if (s == 0) return;
    const int n = std::max(s / 2 + 1, 2);
    int64_t px = 0, py = 0;
    arc_point(cx, cy, radius, start_deg, px, py);
    for (int i = 1; i <= n; ++i) {
        int64_t qx = 0, qy = 0;
        arc_point(cx, cy, radius, int64_t{start_deg} + s * i / n, qx, qy);
        line_between(px, py, qx, qy, thickness, colour);
        px = qx;
        py = qy;
    }
}

// [SECTION] icons and images -----------------------------------------------------------------

namespace quib::gfx {
namespace {

// Mixes the colour into a stored pixel by k sixteenths, channel by channel in the surface's
// own channel widths.
uint32_t icon_mix(uint32_t stored, uint32_t colour, uint32_t k) {
    auto mix = [k](uint32_t c, uint32_t d) { return (c * k + d * (16 - k)) >> 4; };
    if (g_bpp == 16) {
        const uint32_t c = rgb565(colour);
        return mix(c >> 11, stored >> 11) << 11 | mix((c >> 5) & 0x3F, (stored >> 5) & 0x3F) << 5 |
               mix(c & 0x1F, stored & 0x1F);
    }
    return mix((colour >> 16) & 0xFF, stored >> 24) << 24 |
           mix((colour >> 8) & 0xFF, (stored >> 16) & 0xFF) << 16 |
           mix(colour & 0xFF, (stored >> 8) & 0xFF) << 8 | 0xFF;
}

void icon_px(int x, int y, uint32_t v, uint32_t colour) {
    if (v <= 7) return;
    if (v >= 240) {
        put_px(x, y, colour);
        return;
    }
    uint8_t *p = px_addr(x, y);
    if (g_bpp == 16) {
        uint16_t d;
        std::memcpy(&d, p, sizeof d);
        d = static_cast<uint16_t>(icon_mix(d, colour, v >> 4));
        std::memcpy(p, &d, sizeof d);
    } else {
        uint32_t d;
        std::memcpy(&d, p, sizeof d);
        d = icon_mix(d, colour, v >> 4);
        std::memcpy(p, &d, sizeof d);
    }
}

} // namespace
} // namespace quib::gfx

extern "C" void quib_gfx_blit_icon(int index, int x, int top, int h, uint32_t colour, int cy) {
    (void)top; // the icon is centred on cy instead
    if (!g_init_ok || !g_fb || index < 0 || index >= kIconCount) return;
    const uint8_t *map = sb_icons[index];
    const IconBox &b = sb_icon_box[index];
    const int64_t cw = b.maxx - b.minx + 1, ch = b.maxy - b.miny + 1;
    const int64_t th = h > 0 ? h : ch;
    const int64_t tw = std::clamp<int64_t>(cw * th / ch, 1, 64);
    const int64_t left = x + (kIconSide - tw) / 2, top_row = cy - th / 2;
    // Target pixels outside the clip box are skipped, so only rows and columns inside it are
    // visited: a huge height costs no more than the visible part.
    const Box target = intersect(box_of(left, top_row, tw, th), clip_cur());
    for (int64_t ty = target.top; ty < target.bottom; ++ty) {
        const int64_t i = ty - top_row;
        const uint8_t *src = map + (b.miny + i * ch / th) * kIconSide + b.minx;
        for (int64_t tx = target.left; tx < target.right; ++tx)
            icon_px(static_cast<int>(tx), static_cast<int>(ty), src[(tx - left) * cw / tw], colour);
    }
    dirty_add(x, 0, kIconSide, 28);
}

extern "C" void quib_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t *pixels, int opacity) {
    if (!g_init_ok || !g_fb || !pixels || w <= 0 || h <= 0 || opacity <= 0) return;
    const Box target = intersect(box_of(x, y, w, h), clip_cur());
    for (int64_t ty = target.top; ty < target.bottom; ++ty) {
        const uint8_t *row =
            pixels + static_cast<std::size_t>(ty - y) * static_cast<std::size_t>(w) * 4;
        for (int64_t tx = target.left; tx < target.right; ++tx) {
            const uint8_t *s = row + static_cast<std::size_t>(tx - x) * 4;
            const int64_t a = int64_t{opacity} * s[3] / 255;
            if (a <= 0) continue;
            const uint32_t colour = uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
            if (a >= 255)
                put_px(static_cast<int>(tx), static_cast<int>(ty), colour);
            else
                put_px_blend(static_cast<int>(tx), static_cast<int>(ty), colour,
                             static_cast<int>(a));
        }
    }
    dirty_add(x, y, w, h);
}
