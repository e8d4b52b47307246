// Scaled image drawing: an image resampled into any box of the kit's surface, through its clip,
// at an opacity. Only the kit's public functions are used, so this works with the shared kit
// as with the static one.
//
// The rule, per destination pixel and channel, in integers throughout:
//  - Each axis has weights over source indices that sum to kOne (2^14): shrinking, the exact
//    overlap of the destination pixel's span with each source pixel's; growing, bilinear at
//    source coordinate (dst + 0.5) * src / dst - 0.5 with the edges clamped; 1:1, the one
//    source pixel. Exact weights, whose total T is src (shrink) or 2 * dst (grow), become
//    fixed point by rounding their running sums: the weight of source k is
//    R(C_k) - R(C_{k-1}), R(c) = floor((c * kOne + T / 2) / T), C_k the exact weight of
//    sources up to k. The weights then sum to kOne exactly, so a uniform image stays uniform
//    and an opaque one opaque.
//  - Source pixels are premultiplied exactly, P = c * a (no rounding; at 16 bits c is the
//    channel cut to the surface's 5 or 6 bits, as the kit's RGBA blit takes it), and filtered
//    with the product of the two axes' weights without any rounding in between: V = sum of
//    wx * wy * P, and Va the same of the alphas.
//  - The one rounding is the blend's, a floor like the kit's own blit:
//    out = floor((V * opacity + d * (kOne^2 * 255 * 255 - Va * opacity)) / (kOne^2 * 255 * 255)).
//    At 1:1 and opacity 255 this is floor((c * a + d * (255 - a)) / 255), the kit's blit
//    exactly. A 32-bit pixel whose Va is above 0 gets its pad byte set to 0xFF, as every store
//    of the kit sets it; one with Va of 0 is left as it is.
// The filter is separable: each source row under the visible rows is filtered across the
// visible columns once (two rows are kept, which is all a bilinear step or an area step shares
// with the row before), then the rows are summed.
#include "quib_image.h"

#include "quib_ui_gfx.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kShift = 14;
constexpr uint32_t kOne = uint32_t{1} << kShift;

// One axis's taps for the destination indices [lo, hi) of a destination of dst pixels from src:
// index i - lo has first[i - lo] as its first source and weights weight[start[i - lo]] to
// weight[start[i - lo + 1] - 1] over consecutive sources.
struct Axis {
    int n = 0;
    int32_t *first = nullptr;
    uint32_t *start = nullptr;
    uint16_t *weight = nullptr;
};

int64_t round_share(int64_t c, int64_t total) {
    return (c * kOne + total / 2) / total;
}

// The number of weights the axis needs at most, so that one allocation holds them all.
int64_t axis_taps(int64_t src, int64_t dst, int64_t lo, int64_t hi) {
    if (dst < src) {
        const int64_t k0 = lo * src / dst, k1 = (hi * src - 1) / dst;
        return (hi - lo) + (k1 - k0 + 1);
    }
    return 2 * (hi - lo);
}

void build_axis(Axis &ax, int64_t src, int64_t dst, int64_t lo, int64_t hi) {
    ax.n = static_cast<int>(hi - lo);
    uint32_t used = 0;
    for (int64_t i = lo; i < hi; ++i) {
        const auto j = static_cast<std::size_t>(i - lo);
        ax.start[j] = used;
        if (dst == src) {
            ax.first[j] = static_cast<int32_t>(i);
            ax.weight[used++] = static_cast<uint16_t>(kOne);
        } else if (dst < src) {
            // Destination i spans [i * src, (i + 1) * src), source k [k * dst, (k + 1) * dst).
            const int64_t begin = i * src, end = begin + src;
            const int64_t k0 = begin / dst, k1 = (end - 1) / dst;
            ax.first[j] = static_cast<int32_t>(k0);
            int64_t prev = 0;
            for (int64_t k = k0; k <= k1; ++k) {
                const int64_t q = round_share(std::min((k + 1) * dst, end) - begin, src);
                ax.weight[used++] = static_cast<uint16_t>(q - prev);
                prev = q;
            }
        } else {
            // The coordinate in units of 1 / (2 * dst): (2i + 1) * src - dst, at least
            // src - dst > -2 * dst, so the pixel below it is -1 at the least.
            const int64_t total = 2 * dst, num = (2 * i + 1) * src - dst;
            const int64_t k = num < 0 ? -1 : num / total, frac = num - k * total;
            const int64_t lo_k = std::max<int64_t>(k, 0), hi_k = std::min(k + 1, src - 1);
            ax.first[j] = static_cast<int32_t>(lo_k);
            if (lo_k == hi_k || frac == 0) {
                ax.weight[used++] = static_cast<uint16_t>(kOne);
            } else {
                const auto w0 = static_cast<uint32_t>(round_share(total - frac, total));
                ax.weight[used++] = static_cast<uint16_t>(w0);
                ax.weight[used++] = static_cast<uint16_t>(kOne - w0);
            }
        }
    }
    ax.start[ax.n] = used;
}

// A source pixel premultiplied in the surface's channel widths, alpha last.
template <int bpp> inline void premultiply(const uint8_t *p, uint32_t out[4]) {
    const uint32_t a = p[3];
    if constexpr (bpp == 16) {
        out[0] = (p[0] >> 3) * a;
        out[1] = (p[1] >> 2) * a;
        out[2] = (p[2] >> 3) * a;
    } else {
        out[0] = p[0] * a;
        out[1] = p[1] * a;
        out[2] = p[2] * a;
    }
    out[3] = a;
}

// The scratch every call carves its tables and rows from, kept between calls and grown only
// when a larger draw needs more: a list's icons, frame after frame, allocate nothing. Main
// thread, as all drawing is.
struct Scratch {
    std::unique_ptr<unsigned char[]> block;
    std::size_t size = 0;
};
Scratch g_scratch;

unsigned char *scratch(std::size_t bytes) {
    if (bytes > g_scratch.size) {
        unsigned char *grown = new (std::nothrow) unsigned char[bytes];
        if (!grown) return nullptr;
        g_scratch.block.reset(grown);
        g_scratch.size = bytes;
    }
    return g_scratch.block.get();
}

// Everything one call needs, in one block of the scratch.
struct Work {
    Axis ax, ay;
    uint32_t *rows[2] = {}; // horizontally filtered source rows, 4 lanes a column
    int32_t row_of[2] = {-1, -1};
    int newest = 0;
    uint64_t *acc = nullptr;
    uint32_t *premultiplied = nullptr; // the sources of one row under the visible columns

    template <class T> static T *carve(unsigned char *&p, std::size_t n) {
        T *t = reinterpret_cast<T *>(p);
        p += (n * sizeof(T) + 15) / 16 * 16;
        return t;
    }

    bool make(std::size_t nx, std::size_t ny, std::size_t tx, std::size_t ty) {
        const auto pad = [](std::size_t b) { return (b + 15) / 16 * 16; };
        const std::size_t bytes = pad(nx * 4) + pad((nx + 1) * 4) + pad(tx * 2) + pad(ny * 4) +
                                  pad((ny + 1) * 4) + pad(ty * 2) + 2 * pad(nx * 16) +
                                  pad(nx * 32) + pad(tx * 16);
        unsigned char *p = scratch(bytes);
        if (!p) return false;
        ax.first = carve<int32_t>(p, nx);
        ax.start = carve<uint32_t>(p, nx + 1);
        ax.weight = carve<uint16_t>(p, tx);
        ay.first = carve<int32_t>(p, ny);
        ay.start = carve<uint32_t>(p, ny + 1);
        ay.weight = carve<uint16_t>(p, ty);
        rows[0] = carve<uint32_t>(p, nx * 4);
        rows[1] = carve<uint32_t>(p, nx * 4);
        acc = carve<uint64_t>(p, nx * 4);
        // The visible columns' sources are consecutive and no more than the axis's taps.
        premultiplied = carve<uint32_t>(p, tx * 4);
        return true;
    }
};

// Source row sy filtered across the visible columns: each lane at most kOne * 255 * 255 < 2^30.
template <int bpp> const uint32_t *filtered_row(Work &wk, const quib_image &img, int32_t sy) {
    for (int s = 0; s < 2; ++s)
        if (wk.row_of[s] == sy) {
            wk.newest = s;
            return wk.rows[s];
        }
    const int s = 1 - wk.newest;
    wk.newest = s;
    wk.row_of[s] = sy;
    uint32_t *out = wk.rows[s];
    const uint8_t *src =
        img.pixels + static_cast<std::size_t>(sy) * static_cast<std::size_t>(img.stride);
    const Axis &ax = wk.ax;
    // Each source pixel is premultiplied once, though neighbouring columns share it.
    const int32_t k0 = ax.first[0];
    const auto span =
        static_cast<uint32_t>(ax.first[ax.n - 1] - k0) + (ax.start[ax.n] - ax.start[ax.n - 1]);
    uint32_t *pre = wk.premultiplied;
    src += static_cast<std::size_t>(k0) * 4;
    for (uint32_t k = 0; k < span; ++k) premultiply<bpp>(src + 4 * k, pre + 4 * k);
    for (int j = 0; j < ax.n; ++j) {
        uint32_t sum[4] = {0, 0, 0, 0};
        const uint32_t *q = pre + static_cast<std::size_t>(ax.first[j] - k0) * 4;
        for (uint32_t t = ax.start[j]; t < ax.start[j + 1]; ++t, q += 4) {
            const uint32_t w = ax.weight[t];
            for (int c = 0; c < 4; ++c) sum[c] += w * q[c];
        }
        for (int c = 0; c < 4; ++c) out[4 * j + c] = sum[c];
    }
    return out;
}

constexpr uint64_t kScale = uint64_t{1} << (2 * kShift); // the weights' product sums to this

// floor((v * op + d * (kScale * 65025 - va * op)) / (kScale * 65025)): the shift first, since
// nested floors of a quotient are the floor of the whole. The shifted sum is below 256 * 65025,
// so the division is a 32-bit one, which the compiler makes a multiplication.
inline uint32_t blend(uint64_t v, uint64_t va_op, uint32_t op, uint32_t d) {
    const uint64_t n = v * op + d * (kScale * 65025 - va_op);
    return static_cast<uint32_t>(n >> (2 * kShift)) / 65025u;
}

using u32x4 = uint32_t __attribute__((vector_size(16)));

// Four pixels of the unscaled blend below at 32 bits, an image pixel a little-endian word
// R | G << 8 | B << 16 | A << 24. The numerator is d * 65025 + (c - d) * m, one multiplication a
// channel; the difference wraps, but the sum is the true one, which fits.
inline void unscaled_4x32(const uint8_t *src, uint32_t *dst, uint32_t op) {
    u32x4 s, d;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d, dst, sizeof d);
    const u32x4 a = s >> 24, m = a * op;
    const auto channel = [&](u32x4 c, u32x4 dc) {
        return ((dc << 16) - (dc << 9) + dc + (c - dc) * m) / 65025u;
    };
    const u32x4 r = channel(s & 0xFF, d >> 24), g = channel(s >> 8 & 0xFF, d >> 16 & 0xFF),
                b = channel(s >> 16 & 0xFF, d >> 8 & 0xFF);
    const u32x4 drawn = reinterpret_cast<u32x4>(a != 0); // all ones where a > 0
    const u32x4 out = r << 24 | g << 16 | b << 8 | (drawn & 0xFF) | (~drawn & d & 0xFF);
    std::memcpy(dst, &out, sizeof out);
}

using u16x4 = uint16_t __attribute__((vector_size(8)));

// The same at 16 bits, the channels cut to the surface's widths as premultiply cuts them.
inline void unscaled_4x16(const uint8_t *src, uint16_t *dst, uint32_t op) {
    u32x4 s;
    u16x4 d16;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d16, dst, sizeof d16);
    const u32x4 d = __builtin_convertvector(d16, u32x4);
    const u32x4 m = (s >> 24) * op;
    const auto channel = [&](u32x4 c, u32x4 dc) {
        return ((dc << 16) - (dc << 9) + dc + (c - dc) * m) / 65025u;
    };
    const u32x4 r = channel((s & 0xFF) >> 3, d >> 11),
                g = channel((s >> 8 & 0xFF) >> 2, d >> 5 & 0x3F),
                b = channel((s >> 16 & 0xFF) >> 3, d & 0x1F);
    const u16x4 out = __builtin_convertvector(r << 11 | g << 5 | b, u16x4);
    std::memcpy(dst, &out, sizeof out);
}

// Unscaled: each sum is one pixel's times kScale, which cancels out of the blend, leaving
// floor((c * a * op + d * (65025 - a * op)) / 65025) on 32-bit values (below 256 * 65025). A
// clear pixel gives d back, and only its pad byte must be left as it is, so the loops need no
// branch and take four pixels at a time.
template <int bpp>
void draw_unscaled(const quib_image &img, int sx, int sy, int left, int top, int nx, int ny,
                   uint32_t op) {
    uint8_t *buf = quib_ui_back_buf();
    const auto pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    for (int i = 0; i < ny; ++i) {
        const uint8_t *src =
            img.pixels + static_cast<std::size_t>(sy + i) * static_cast<std::size_t>(img.stride) +
            static_cast<std::size_t>(sx) * 4;
        uint8_t *row = buf + static_cast<std::size_t>(top + i) * pitch;
        if constexpr (bpp == 16) {
            uint16_t *px = reinterpret_cast<uint16_t *>(row) + left;
            int j = 0;
            if constexpr (std::endian::native == std::endian::little)
                for (; j + 4 <= nx; j += 4) unscaled_4x16(src + 4 * j, px + j, op);
            for (; j < nx; ++j) {
                const uint8_t *p = src + 4 * j;
                const uint32_t m = p[3] * op, k = 65025 - m, d = px[j];
                const uint32_t r = ((p[0] >> 3) * m + (d >> 11) * k) / 65025u;
                const uint32_t g = ((p[1] >> 2) * m + ((d >> 5) & 0x3F) * k) / 65025u;
                const uint32_t b = ((p[2] >> 3) * m + (d & 0x1F) * k) / 65025u;
                px[j] = static_cast<uint16_t>(r << 11 | g << 5 | b);
            }
        } else {
            uint32_t *px = reinterpret_cast<uint32_t *>(row) + left;
            int j = 0;
            if constexpr (std::endian::native == std::endian::little)
                for (; j + 4 <= nx; j += 4) unscaled_4x32(src + 4 * j, px + j, op);
            for (; j < nx; ++j) {
                const uint8_t *p = src + 4 * j;
                const uint32_t m = p[3] * op, k = 65025 - m, d = px[j];
                const uint32_t r = (p[0] * m + (d >> 24) * k) / 65025u;
                const uint32_t g = (p[1] * m + ((d >> 16) & 0xFF) * k) / 65025u;
                const uint32_t b = (p[2] * m + ((d >> 8) & 0xFF) * k) / 65025u;
                const uint32_t pad = p[3] != 0 ? 0xFFu : (d & 0xFFu);
                px[j] = r << 24 | g << 16 | b << 8 | pad;
            }
        }
    }
}

// Stores one destination pixel from its sums v (three colours, then alpha).
template <int bpp> inline void store(uint8_t *row, int x, const uint64_t v[4], uint32_t op) {
    if (v[3] == 0) return; // clear: the pixel stays
    const uint64_t va_op = v[3] * op;
    if constexpr (bpp == 16) {
        auto *px = reinterpret_cast<uint16_t *>(row) + x;
        const uint32_t d = *px;
        const uint32_t r = blend(v[0], va_op, op, d >> 11);
        const uint32_t g = blend(v[1], va_op, op, (d >> 5) & 0x3F);
        const uint32_t b = blend(v[2], va_op, op, d & 0x1F);
        *px = static_cast<uint16_t>(r << 11 | g << 5 | b);
    } else {
        auto *px = reinterpret_cast<uint32_t *>(row) + x;
        const uint32_t d = *px;
        const uint32_t r = blend(v[0], va_op, op, d >> 24);
        const uint32_t g = blend(v[1], va_op, op, (d >> 16) & 0xFF);
        const uint32_t b = blend(v[2], va_op, op, (d >> 8) & 0xFF);
        *px = r << 24 | g << 16 | b << 8 | 0xFF;
    }
}

template <int bpp> void draw_rows(Work &wk, const quib_image &img, int left, int top, uint32_t op) {
    uint8_t *buf = quib_ui_back_buf();
    const auto pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    const Axis &ax = wk.ax, &ay = wk.ay;
    const auto lanes = static_cast<std::size_t>(ax.n) * 4;
    for (int i = 0; i < ay.n; ++i) {
        uint8_t *row = buf + static_cast<std::size_t>(top + i) * pitch;
        // A row of one or two source rows of weight (every row growing, and most shrinking by
        // less than half) is blended from them directly: the two filtered rows kept are those.
        uint32_t t0 = ay.start[i], t1 = ay.start[i + 1];
        int32_t sy = ay.first[i];
        while (t0 < t1 && ay.weight[t0] == 0) ++t0, ++sy;
        while (t1 > t0 && ay.weight[t1 - 1] == 0) --t1;
        if (t1 - t0 <= 2) {
            if (t0 == t1) continue; // no weight at all: nothing is drawn
            const uint64_t w0 = ay.weight[t0], w1 = t1 - t0 == 2 ? ay.weight[t0 + 1] : 0;
            const uint32_t *h0 = filtered_row<bpp>(wk, img, sy);
            // The second fetch keeps the first row: it replaces the row fetched before it.
            const uint32_t *h1 = w1 ? filtered_row<bpp>(wk, img, sy + 1) : h0;
            for (int j = 0; j < ax.n; ++j) {
                uint64_t v[4];
                for (int c = 0; c < 4; ++c) v[c] = w0 * h0[4 * j + c] + w1 * h1[4 * j + c];
                store<bpp>(row, left + j, v, op);
            }
            continue;
        }
        std::fill(wk.acc, wk.acc + lanes, uint64_t{0});
        for (uint32_t t = t0; t < t1; ++t, ++sy) {
            const uint64_t w = ay.weight[t];
            if (w == 0) continue;
            const uint32_t *h = filtered_row<bpp>(wk, img, sy);
            for (std::size_t l = 0; l < lanes; ++l) wk.acc[l] += w * h[l];
        }
        for (int j = 0; j < ax.n; ++j) store<bpp>(row, left + j, wk.acc + 4 * j, op);
    }
}

} // namespace

extern "C" void quib_image_draw(const quib_image *image, int x, int y, int w, int h, int opacity) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0 ||
        image->stride / 4 < image->width || w <= 0 || h <= 0 || opacity <= 0)
        return;
    int cx, cy, cw, ch;
    if (quib_gfx_clip_get(&cx, &cy, &cw, &ch) != 0 || !quib_ui_back_buf()) return;
    const int bpp = quib_ui_back_buf_bpp();
    if (bpp != 16 && bpp != 32) return;
    // The visible part, in 64 bits: x + w may pass the int range.
    const int64_t bx0 = x, by0 = y, bx1 = bx0 + w, by1 = by0 + h;
    const int64_t vx0 = std::max<int64_t>(bx0, cx), vx1 = std::min<int64_t>(bx1, int64_t{cx} + cw);
    const int64_t vy0 = std::max<int64_t>(by0, cy), vy1 = std::min<int64_t>(by1, int64_t{cy} + ch);
    if (vx0 >= vx1 || vy0 >= vy1) return;
    const auto op = static_cast<uint32_t>(std::min(opacity, 255));
    // Unscaled, contiguous and at full opacity the rule is the kit's blit, pixel for pixel and
    // in what it marks, and the blit is many times faster than the general path.
    if (w == image->width && h == image->height && op == 255 &&
        int64_t{image->stride} == int64_t{w} * 4) {
        quib_gfx_blit_rgba(x, y, w, h, image->pixels, 255);
        return;
    }
    const int64_t sw = image->width, sh = image->height;
    const int64_t lo_x = vx0 - bx0, hi_x = vx1 - bx0, lo_y = vy0 - by0, hi_y = vy1 - by0;
    if (w == sw && h == sh) {
        const int sx = static_cast<int>(lo_x), sy = static_cast<int>(lo_y);
        const int nx = static_cast<int>(hi_x - lo_x), ny = static_cast<int>(hi_y - lo_y);
        if (bpp == 16)
            draw_unscaled<16>(*image, sx, sy, static_cast<int>(vx0), static_cast<int>(vy0), nx, ny,
                              op);
        else
            draw_unscaled<32>(*image, sx, sy, static_cast<int>(vx0), static_cast<int>(vy0), nx, ny,
                              op);
        quib_gfx_mark_dirty(static_cast<int>(vx0), static_cast<int>(vy0),
                            static_cast<int>(vx1 - vx0), static_cast<int>(vy1 - vy0));
        return;
    }
    Work wk;
    if (!wk.make(static_cast<std::size_t>(hi_x - lo_x), static_cast<std::size_t>(hi_y - lo_y),
                 static_cast<std::size_t>(axis_taps(sw, w, lo_x, hi_x)),
                 static_cast<std::size_t>(axis_taps(sh, h, lo_y, hi_y))))
        return;
    build_axis(wk.ax, sw, w, lo_x, hi_x);
    build_axis(wk.ay, sh, h, lo_y, hi_y);
    if (bpp == 16)
        draw_rows<16>(wk, *image, static_cast<int>(vx0), static_cast<int>(vy0), op);
    else
        draw_rows<32>(wk, *image, static_cast<int>(vx0), static_cast<int>(vy0), op);
    quib_gfx_mark_dirty(static_cast<int>(vx0), static_cast<int>(vy0), static_cast<int>(vx1 - vx0),
                        static_cast<int>(vy1 - vy0));
}

extern "C" int quib_ui_img_scaled(int x, int y, int w, int h, const void *image) {
    if (!image) return -1;
    quib_image_draw(static_cast<const quib_image *>(image), x, y, w, h, 255);
    return 0;
}
