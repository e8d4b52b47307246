// Scaled image drawing read back from the back buffer at both depths, against a reference that
// works the rule out one pixel at a time with nothing shared with the library: each axis's
// weights from the exact overlap (shrink) or bilinear position (grow) with their running sums
// rounded to 1/16384, the two-dimensional sum of premultiplied pixels, and one floor in the
// blend. Everything outside box, clip and surface must stay as it was, byte for byte.
#include "test_support.h"

#include "../image/quib_image.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_gfx.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quib::gfx {
// Found by argument lookup when a dirty list is printed.
inline std::ostream &operator<<(std::ostream &os, const Rect &r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
} // namespace quib::gfx

namespace quib::test {
namespace {

// [SECTION] reference ------------------------------------------------------------------------

constexpr int64_t kOne = 1 << 14;

// C++ division truncates toward zero, so a negative quotient with a remainder needs one less.
// floor_div(-2, 8) has q = 0 and remainder -2, and gives -1. The first destinations of a growing
// axis have such negative positions.
int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The exact weight that destination i of dst gives the sources 0..k of src, out of *total.
int64_t weight_up_to(int64_t src, int64_t dst, int64_t i, int64_t k, int64_t *total) {
    // Equal sizes copy. The running sum steps from 0 to 1 at k == i, so taking differences leaves
    // weight 1 on source i and 0 elsewhere.
    if (src == dst) {
        *total = 1;
        return k >= i ? 1 : 0;
    }
    if (dst < src) {
        // Destination i covers source coordinates [i * src / dst, (i + 1) * src / dst).
        *total = src;
        // Everything is scaled by dst to stay in integers: sources 0..k end at (k + 1) * dst and
        // the destination starts at i * src. For src 3, dst 2, i 0 the sums are 2, 3, 3 of 3, so
        // the weights are 2/3, 1/3 and 0.
        return std::clamp<int64_t>((k + 1) * dst - i * src, 0, src);
    }
    // Source coordinate u = (i + 0.5) * src / dst - 0.5, in units of 1 / (2 * dst).
    const int64_t t = 2 * dst, num = (2 * i + 1) * src - dst;
    // k0 is the source at or before the position and frac the distance past it, in units of 1 / t.
    // For src 2, dst 4, i 1: num = 2, t = 8, k0 = 0, frac = 2, so source 0 gets 6/8 and source 1
    // gets 2/8.
    const int64_t k0 = floor_div(num, t), frac = num - k0 * t;
    // Past either end both neighbours clamp to the edge source. For src 2, dst 4, i 0: num = -2,
    // k0 = -1, frac = 6, so s0 and s1 are both 0 and source 0 takes 2 + 6 = 8 of 8.
    const int64_t s0 = std::clamp<int64_t>(k0, 0, src - 1),
                  s1 = std::clamp<int64_t>(k0 + 1, 0, src - 1);
    *total = t;
    return (s0 <= k ? t - frac : 0) + (s1 <= k ? frac : 0);
}

// Rounds c / total to the nearest 1/16384. c is never negative here, so adding half of total
// before the truncating division is enough.
int64_t fixed(int64_t c, int64_t total) {
    return (c * kOne + total / 2) / total;
}

// The running sums are rounded, not the weights, so the weights of one destination add up to
// exactly kOne. With three equal thirds the sums round to 5461, 10923 and 16384, giving weights
// 5461, 5462 and 5461. For k = 0 the sum up to -1 is 0 in every branch of weight_up_to.
int64_t weight(int64_t src, int64_t dst, int64_t i, int64_t k) {
    int64_t t = 0;
    const int64_t up_to = weight_up_to(src, dst, i, k, &t);
    const int64_t before = weight_up_to(src, dst, i, k - 1, &t);
    return fixed(up_to, t) - fixed(before, t);
}

// Owns RGBA pixels with straight alpha, 4 bytes each. stride counts bytes and may exceed w * 4.
struct Image {
    int w = 0, h = 0, stride = 0;
    std::vector<uint8_t> bytes;
    // The view points into bytes, so the Image must outlive it and bytes must not be resized while
    // it is in use.
    quib_image view() { return {w, h, stride, bytes.data()}; }
    const uint8_t *px(int x, int y) const {
        return bytes.data() + static_cast<std::size_t>(y) * stride +
               static_cast<std::size_t>(x) * 4;
    }
};

// The alpha patterns: Mixed has random alpha with extra 0 and 255, Opaque has 255 throughout, and
// HalfClear is a checkerboard of 128 and 0.
enum class Kind { Mixed, Opaque, HalfClear };

// Rows padded with opaque red that no drawing may read.
Image make_image(int w, int h, Kind kind, uint32_t seed, int pad_px = 2) {
    Image im{w, h, (w + pad_px) * 4, {}};
    im.bytes.assign(static_cast<std::size_t>(im.stride) * h, 0);
    // The standard fixes mt19937's sequence, so a seed names the same image on every run and a
    // failing case can be repeated.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w + pad_px; ++x) {
            uint8_t *p = im.bytes.data() + static_cast<std::size_t>(y) * im.stride + x * 4;
            if (x >= w) {
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
                continue;
            }
            // Colour is random under clear pixels too, so a filter that forgot to premultiply
            // would show it.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rng());
            // Taken for every kind although only Mixed uses it, so Opaque and HalfClear images of
            // one seed have the same colours.
            const uint32_t r = rng() % 8;
            switch (kind) {
            case Kind::Opaque:
                p[3] = 255;
                break;
            case Kind::HalfClear:
                p[3] = (x + y) % 2 ? 0 : 128;
                break;
            case Kind::Mixed:
                // One pixel in eight is clear and one in eight opaque. A plain random byte would
                // reach each of these edge values only once in 256.
                p[3] = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
                break;
            }
        }
    return im;
}

struct Box {
    int x, y, w, h;
};

// The common part of two boxes, or nullopt when they are disjoint or merely touch. The far ends
// are 64-bit so that x + w cannot overflow. {-7, -5, 45, 31} cut to the 96 x 72 surface gives {0,
// 0, 38, 26}.
std::optional<Box> cut(const Box &a, const Box &b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int64_t x1 = std::min<int64_t>(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
    const int64_t y1 = std::min<int64_t>(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Box{x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// The stored pixel at (px, py) after drawing im into box at op over stored pixel d.
uint32_t ref_pixel(const Image &im, const Box &box, int op, int px, int py, uint32_t d, int bpp) {
    // Positions count from the whole box, not from its visible part, so a clip or a surface edge
    // hides pixels without shifting the sampling of those that remain.
    const int64_t i = py - int64_t{box.y}, j = px - int64_t{box.x};
    unsigned __int128 v[3] = {0, 0, 0}, va = 0;
    for (int ky = 0; ky < im.h; ++ky) {
        const int64_t wy = weight(im.h, box.h, i, ky);
        if (wy == 0) continue;
        for (int kx = 0; kx < im.w; ++kx) {
            const int64_t wx = weight(im.w, box.w, j, kx);
            if (wx == 0) continue;
            const uint8_t *p = im.px(kx, ky);
            // Colours are cut to the surface's depth before they are weighted, not after: at 16
            // bits a red of 200 enters the sum as 25. Filtering at 8 bits and reducing at the end
            // could round differently.
            const int64_t c[3] = {bpp == 16 ? p[0] >> 3 : p[0], bpp == 16 ? p[1] >> 2 : p[1],
                                  bpp == 16 ? p[2] >> 3 : p[2]};
            for (int ch = 0; ch < 3; ++ch)
                v[ch] += static_cast<unsigned __int128>(wx * wy) * (c[ch] * p[3]);
            // va is the weighted alpha. The colour sums carry the same factor, so a source with
            // alpha 0 adds nothing to either.
            va += static_cast<unsigned __int128>(wx * wy) * p[3];
        }
    }
    // Returning d leaves the whole stored pixel alone. The blend below would keep the colour but
    // set the low byte of a 32-bit pixel to 0xFF.
    if (va == 0) return d;
    // Stored pixels are 5-6-5 with red on top at 16 bits, and red, green, blue and a fourth byte
    // from the top down at 32 bits.
    const int64_t dc[3] = {bpp == 16 ? d >> 11 : d >> 24,
                           bpp == 16 ? (d >> 5) & 63 : (d >> 16) & 255,
                           bpp == 16 ? d & 31 : (d >> 8) & 255};
    // The value that va * op reaches at full weight, alpha 255 and opacity 255. There the
    // destination's share is exactly 0.
    const unsigned __int128 den = static_cast<unsigned __int128>(kOne * kOne) * 255 * 255;
    uint32_t out[3];
    // Source and destination share one division, so the result is floored once. One source of 200
    // with alpha 128 at opacity 255 over 100 gives (200 * 128 + 100 * 127) / 255 = 150. Flooring
    // the two parts separately could lose one more.
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = static_cast<uint32_t>((v[ch] * op + dc[ch] * (den - va * op)) / den);
    if (bpp == 16) return out[0] << 11 | out[1] << 5 | out[2];
    return out[0] << 24 | out[1] << 16 | out[2] << 8 | 0xFF;
}

// [SECTION] fixture --------------------------------------------------------------------------

constexpr int kSurfW = 96, kSurfH = 72;

// Reads a copy of the back buffer using the pitch and depth of the current surface, so the copy
// must have been taken since the last init_surface. memcpy avoids any demand on the alignment of
// the bytes.
uint32_t px_of(const std::vector<uint8_t> &buf, int x, int y) {
    const std::size_t at = static_cast<std::size_t>(y) * quib_ui_back_buf_pitch();
    if (quib_ui_back_buf_bpp() == 16) {
        uint16_t v;
        std::memcpy(&v, buf.data() + at + x * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, buf.data() + at + x * 4, 4);
    return v;
}

// The counterpart of px_of, under the same condition. At 16 bits only the low half of v is stored.
void put_px_in(std::vector<uint8_t> &buf, int x, int y, uint32_t v) {
    const std::size_t at = static_cast<std::size_t>(y) * quib_ui_back_buf_pitch();
    if (quib_ui_back_buf_bpp() == 16) {
        const auto s = static_cast<uint16_t>(v);
        std::memcpy(buf.data() + at + x * 2, &s, 2);
    } else {
        std::memcpy(buf.data() + at + x * 4, &v, 4);
    }
}

// The first pixel where two buffers differ, or "" when they are the same.
std::string first_difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want) {
    for (int y = 0; y < quib_ui_height(); ++y)
        for (int x = 0; x < quib_ui_width(); ++x)
            if (px_of(got, x, y) != px_of(want, x, y)) {
                std::ostringstream os;
                // std::hex stays in force once set, so the coordinates go out before it, in
                // decimal.
                os << "pixel (" << x << ", " << y << "): got 0x" << std::hex << px_of(got, x, y)
                   << ", want 0x" << px_of(want, x, y);
                return os.str();
            }
    // The loops see only the visible width. Comparing the whole vectors also catches a write
    // between a row's end and the pitch.
    return got == want ? "" : "bytes past the pixels differ";
}

// A full-surface mark is returned as one rectangle of size -1 x -1. No expected list holds a
// negative size, so a draw that marks everything fails the comparison.
std::vector<gfx::Rect> dirty_list() {
    if (gfx::dirty_is_full()) return {{0, 0, -1, -1}};
    std::vector<gfx::Rect> out;
    for (int i = 0; i < gfx::dirty_count(); ++i) out.push_back(gfx::dirty_at(i));
    return out;
}

class ImageDrawTest : public SurfaceTest {
  protected:
    // Draws im into box at op under clip (none when absent) over noise, and checks every pixel
    // and the dirty list against the reference.
    void check_draw(Image &im, const Box &box, int op, std::optional<Box> clip, uint32_t seed) {
        fill_noise(seed);
        // Taken after the noise and before the draw: it supplies the destination pixels for the
        // blend and the expected value of every untouched pixel.
        const std::vector<uint8_t> before = back_buf_copy();
        if (clip) quib_gfx_clip_push(clip->x, clip->y, clip->w, clip->h);
        // Emptied just before the draw, so that the list read afterwards holds this draw's marks
        // only.
        quib_gfx_dirty_reset();
        const quib_image view = im.view();
        quib_image_draw(&view, box.x, box.y, box.w, box.h, op);
        const std::vector<gfx::Rect> dirty = dirty_list();
        if (clip) quib_gfx_clip_pop();

        std::vector<uint8_t> want = before;
        std::optional<Box> drawn = cut(box, {0, 0, kSurfW, kSurfH});
        if (drawn && clip) drawn = cut(*drawn, *clip);
        // The expected opacity is folded here, so callers pass the raw value: 300 is checked as
        // 255, and -5 as a draw that changes nothing.
        const int eff = std::min(op, 255);
        if (eff <= 0) drawn.reset();
        // The cut decides which pixels are worked out, while ref_pixel still gets the uncut box,
        // which sets the scale.
        if (drawn)
            for (int y = drawn->y; y < drawn->y + drawn->h; ++y)
                for (int x = drawn->x; x < drawn->x + drawn->w; ++x)
                    put_px_in(
                        want, x, y,
                        ref_pixel(im, box, eff, x, y, px_of(before, x, y), quib_ui_back_buf_bpp()));
        EXPECT_EQ(first_difference(back_buf_copy(), want), "");
        // One rectangle, exactly the visible part of the box, is expected even if every source
        // pixel in it is clear: the mark follows the geometry, not the alpha.
        std::vector<gfx::Rect> want_dirty;
        if (drawn) want_dirty.push_back({drawn->x, drawn->y, drawn->w, drawn->h});
        EXPECT_EQ(dirty, want_dirty);
    }
};

std::ostream &operator<<(std::ostream &os, const Box &b) {
    return os << "(" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << ")";
}

// [SECTION] scaling --------------------------------------------------------------------------

struct ScaleCase {
    const char *what;
    int sw, sh;
    Box box;
    int pad_px = 2; // 0: rows back to back
};

// Ratios in the names are destination over source, so "shrink 1/2" takes 40 x 30 to 20 x 15. Some
// boxes leave the surface on purpose, which makes the surface edge act as a clip.
const ScaleCase kScales[] = {
    {"shrink 1/2", 40, 30, {9, 7, 20, 15}},
    {"shrink 1/3", 45, 36, {5, 6, 15, 12}},
    {"shrink 7/64", 64, 64, {30, 20, 7, 7}},
    {"shrink to one pixel", 17, 13, {3, 4, 1, 1}},
    {"grow 2", 10, 8, {11, 5, 20, 16}},
    {"grow 3", 7, 5, {4, 9, 21, 15}},
    {"grow 5/3", 9, 6, {20, 10, 15, 10}},
    {"grow 13/4", 4, 4, {1, 2, 13, 13}},
    {"grow from one pixel", 1, 1, {6, 6, 13, 11}},
    {"1:1", 23, 17, {12, 13, 23, 17}},
    {"1:1, rows back to back", 23, 17, {-5, 60, 23, 17}, 0},
    {"shrink x, grow y", 30, 5, {10, 10, 10, 17}},
    {"grow x, shrink y", 4, 40, {7, 3, 37, 9}},
    {"past the top-left corner", 30, 20, {-7, -5, 45, 31}},
    {"past the bottom-right corner", 20, 20, {80, 60, 40, 30}},
    {"a box far larger than the surface", 3, 3, {-1000, -900, 5000, 3000}},
};

// Clips relative to the box: one cutting all four edges, one the top and left, one the right
// and bottom (reaching past them).
std::vector<Box> clips_for(const Box &b) {
    // For the box {9, 7, 20, 15} these are {14, 10, 10, 7}, {6, 4, 13, 10} and {19, 12, 20, 15}.
    // For the one-pixel box {3, 4, 1, 1} the second becomes {0, 1, 3, 3}, which misses it, so a
    // draw clipped to nothing is covered as well.
    return {
        {b.x + b.w / 4, b.y + b.h / 4, std::max(1, b.w / 2), std::max(1, b.h / 2)},
        {b.x - 3, b.y - 3, b.w / 2 + 3, b.h / 2 + 3},
        {b.x + b.w / 2, b.y + b.h / 3, b.w, b.h},
    };
}

TEST_F(ImageDrawTest, ScalesLikeTheReferenceAtBothDepths) {
    uint32_t seed = 1;
    for (const int bpp : {16, 32}) {
        init_surface(kSurfW, kSurfH, bpp);
        for (const ScaleCase &c : kScales)
            for (const Kind kind : {Kind::Mixed, Kind::Opaque, Kind::HalfClear}) {
                SCOPED_TRACE(testing::Message() << bpp << " bpp, " << c.what << ", image kind "
                                                << static_cast<int>(kind));
                // One image serves the unclipped draw and all three clips, while the noise beneath
                // changes each time. The running seed keeps the cases different yet repeatable.
                Image im = make_image(c.sw, c.sh, kind, ++seed, c.pad_px);
                check_draw(im, c.box, 255, std::nullopt, ++seed);
                for (const Box &clip : clips_for(c.box)) {
                    SCOPED_TRACE(testing::Message() << "clip " << clip);
                    check_draw(im, c.box, 255, clip, ++seed);
                }
            }
    }
}

// Opacity 0 and below draws and marks nothing; above 255 is 255.
TEST_F(ImageDrawTest, OpacityFoldsIntoTheBlend) {
    uint32_t seed = 100;
    for (const int bpp : {16, 32}) {
        init_surface(kSurfW, kSurfH, bpp);
        for (const ScaleCase &c : kScales)
            for (const int op : {0, 1, 128, 254, 255, 300, -5}) {
                SCOPED_TRACE(testing::Message() << bpp << " bpp, " << c.what << ", opacity " << op);
                Image im = make_image(c.sw, c.sh, Kind::Mixed, ++seed, c.pad_px);
                // Opacity is tested under the inner clip only; the other clips are covered at full
                // opacity by the scaling test.
                check_draw(im, c.box, op, clips_for(c.box)[0], ++seed);
            }
    }
}

// At 1:1 and full opacity the drawing is the kit's own RGBA blit, clipped or not, also where
// padded rows keep it from handing the image to the blit.
TEST_F(ImageDrawTest, OneToOneIsTheKitsBlit) {
    // One box inside the surface, one past its top-left corner, one past its bottom-right corner,
    // and a small one.
    const Box boxes[] = {{10, 12, 31, 9}, {-4, -3, 17, 12}, {70, 50, 40, 40}, {5, 5, 3, 2}};
    uint32_t seed = 500;
    for (const int bpp : {16, 32})
        for (const Box &b : boxes)
            for (const Kind kind : {Kind::Mixed, Kind::Opaque, Kind::HalfClear})
                for (const bool clipped : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << bpp << " bpp, box " << b << ", kind " << static_cast<int>(kind)
                                 << ", clipped " << clipped);
                    init_surface(kSurfW, kSurfH, bpp);
                    Image im = make_image(b.w, b.h, kind, ++seed, 1);
                    const quib_image view = im.view();
                    std::vector<uint8_t> packed;
                    // The blit call takes no stride, so the rows are copied without their one
                    // pixel of padding.
                    for (int y = 0; y < b.h; ++y)
                        packed.insert(packed.end(), im.px(0, y), im.px(0, y) + 4 * b.w);
                    const Box clip = clips_for(b)[0];
                    std::vector<uint8_t> blit, drawn;
                    std::vector<gfx::Rect> blit_dirty, drawn_dirty;
                    // Advanced once, outside the loop below, so that both passes start from the
                    // same noise. Otherwise translucent pixels would differ for that reason alone.
                    ++seed;
                    for (const bool ours : {false, true}) {
                        fill_noise(seed);
                        if (clipped) quib_gfx_clip_push(clip.x, clip.y, clip.w, clip.h);
                        quib_gfx_dirty_reset();
                        if (ours)
                            quib_image_draw(&view, b.x, b.y, b.w, b.h, 255);
                        else
                            quib_gfx_blit_rgba(b.x, b.y, b.w, b.h, packed.data(), 255);
                        (ours ? drawn_dirty : blit_dirty) = dirty_list();
                        if (clipped) quib_gfx_clip_pop();
                        (ours ? drawn : blit) = back_buf_copy();
                    }
                    EXPECT_EQ(first_difference(drawn, blit), "");
                    EXPECT_EQ(drawn_dirty, blit_dirty);
                }
}

// Colour under a clear pixel must not bleed into its neighbours: premultiplied filtering.
TEST_F(ImageDrawTest, ClearPixelsLendNoColour) {
    for (const int bpp : {16, 32})
        for (const uint8_t blue_alpha : {uint8_t{255}, uint8_t{128}})
            for (const Box &b : {Box{0, 0, 16, 4}, Box{0, 0, 1, 1}, Box{0, 0, 5, 3}}) {
                SCOPED_TRACE(testing::Message()
                             << bpp << " bpp, blue alpha " << int{blue_alpha} << ", box " << b);
                init_surface(kSurfW, kSurfH, bpp); // all black
                // A clear red pixel beside a blue one. In the one-pixel box each has half the
                // weight, so averaging straight colours would give visible red, while
                // premultiplied red is 255 * 0.
                Image im{2, 1, 8, {255, 0, 0, 0, 0, 0, 255, blue_alpha}};
                const quib_image view = im.view();
                quib_image_draw(&view, b.x, b.y, b.w, b.h, 255);
                int blue = 0;
                for (int y = 0; y < b.h; ++y)
                    for (int x = 0; x < b.w; ++x) {
                        const Rgb c = read_px(x, y);
                        EXPECT_EQ(c.r, 0) << "(" << x << ", " << y << ")";
                        blue = std::max(blue, c.b);
                    }
                // Without this a draw that did nothing would pass, since the black surface has no
                // red either.
                EXPECT_GT(blue, 0);
            }
}

// [SECTION] nothing to draw ------------------------------------------------------------------

TEST_F(ImageDrawTest, DrawsAndMarksNothingWithoutAnythingToDraw) {
    Image im = make_image(8, 8, Kind::Opaque, 7);
    quib_image_draw(nullptr, 0, 0, 8, 8, 255); // before the kit's init: nothing to reach
    const quib_image before_init = im.view();
    quib_image_draw(&before_init, 0, 0, 8, 8, 255);
    // Before init a valid image still returns 0, so 0 does not mean that pixels were drawn. A null
    // image returns -1 further down.
    EXPECT_EQ(quib_ui_img_scaled(0, 0, 8, 8, &before_init), 0);

    init_surface(kSurfW, kSurfH, 32);
    const quib_image good = im.view();
    // No width, no height, a negative width, a stride of 31 bytes for a row of 32, a negative
    // stride, and no pixels.
    const quib_image bad[] = {{0, 8, good.stride, good.pixels},  {8, 0, good.stride, good.pixels},
                              {-1, 8, good.stride, good.pixels}, {8, 8, 4 * 8 - 1, good.pixels},
                              {8, 8, -good.stride, good.pixels}, {8, 8, good.stride, nullptr}};
    // No width, a negative height, just past the right edge, and ending just above the top row.
    const Box boxes[] = {{0, 0, 0, 8},
                         {0, 0, 8, -1},
                         {kSurfW, 0, 8, 8},
                         {0, -8, 8, 8},
                         {10, 10, 8, 8}}; // the last lies outside the clip
    fill_noise(3);
    const std::vector<uint8_t> before = back_buf_copy();
    quib_gfx_clip_push(0, 0, 10, 10);
    quib_gfx_dirty_reset();
    // The box lies inside both surface and clip, so only the image itself can be what stops the
    // draw.
    for (const quib_image &b : bad) quib_image_draw(&b, 0, 0, 8, 8, 255);
    for (const Box &b : boxes) quib_image_draw(&good, b.x, b.y, b.w, b.h, 255);
    quib_image_draw(&good, 0, 0, 8, 8, 0);
    quib_image_draw(nullptr, 0, 0, 8, 8, 255);
    EXPECT_EQ(quib_ui_img_scaled(0, 0, 8, 8, nullptr), -1);
    quib_gfx_clip_pop();
    EXPECT_EQ(first_difference(back_buf_copy(), before), "");
    EXPECT_EQ(dirty_list(), std::vector<gfx::Rect>{});
}

// The kit's scaler is the drawing at full opacity.
TEST_F(ImageDrawTest, TheKitsScalerDrawsAtFullOpacity) {
    for (const int bpp : {16, 32}) {
        init_surface(kSurfW, kSurfH, bpp);
        Image im = make_image(9, 7, Kind::Mixed, 11);
        const quib_image view = im.view();
        fill_noise(5);
        quib_image_draw(&view, 3, 4, 20, 11, 255);
        const std::vector<uint8_t> want = back_buf_copy();
        // The same noise again, because the translucent pixels of a Mixed image depend on what
        // lies beneath.
        fill_noise(5);
        EXPECT_EQ(quib_ui_img_scaled(3, 4, 20, 11, &view), 0);
        EXPECT_EQ(first_difference(back_buf_copy(), want), "");
    }
}

// [SECTION] clip box -------------------------------------------------------------------------

TEST_F(ImageDrawTest, ClipBoxIsTheTopOneCutToTheSurface) {
    // The outputs start at 1 so that the zeros expected after the failing call prove they were
    // written.
    int x = 1, y = 1, w = 1, h = 1;
    quib_ui_shutdown();
    EXPECT_EQ(quib_gfx_clip_get(&x, &y, &w, &h), -1);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 0, 0}));
    init_surface(kSurfW, kSurfH, 16);
    EXPECT_EQ(quib_gfx_clip_get(&x, &y, &w, &h), 0);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, kSurfW, kSurfH}));
    quib_gfx_clip_push(-10, 20, 50, 100);
    EXPECT_EQ(quib_gfx_clip_get(&x, &y, &w, &h), 0);
    // x runs from -10 to 40 and is cut at 0, leaving 40 columns. y runs from 20 to 120 and is cut
    // at 72.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 20, 40, kSurfH - 20}));
    quib_gfx_clip_push(30, 10, 30, 20);
    EXPECT_EQ(quib_gfx_clip_get(&x, &y, &w, &h), 0);
    // A pushed box is cut by the one below it: 30..60 meets 0..40 as 30..40, and 10..30 meets
    // 20..72 as 20..30.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{30, 20, 10, 10}));
    EXPECT_EQ(quib_gfx_clip_get(nullptr, nullptr, nullptr, nullptr), 0);
    // Beside the last box, inside the surface: nothing of either is left.
    quib_gfx_clip_push(45, 20, 10, 10);
    EXPECT_EQ(quib_gfx_clip_get(&x, &y, &w, &h), 0);
    // Only the size is checked, since the position of an empty box carries no meaning here.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    fill_noise(9);
    const std::vector<uint8_t> before = back_buf_copy();
    quib_gfx_dirty_reset();
    Image im = make_image(4, 4, Kind::Opaque, 3);
    const quib_image view = im.view();
    // The image would cover the whole surface, so any pixel or dirty mark would show that an empty
    // clip was taken for no clip.
    quib_image_draw(&view, 0, 0, kSurfW, kSurfH, 255);
    EXPECT_EQ(first_difference(back_buf_copy(), before), "");
    EXPECT_EQ(dirty_list(), std::vector<gfx::Rect>{});
    // Three pops for the three pushes; the whole surface must be the clip again.
    quib_gfx_clip_pop();
    quib_gfx_clip_pop();
    quib_gfx_clip_pop();
    EXPECT_EQ(quib_gfx_clip_get(&x, &y, &w, &h), 0);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, kSurfW, kSurfH}));
}

// [SECTION] list views -----------------------------------------------------------------------

const quib_image *g_icon = nullptr;

// The image comes through g_icon, which must be set before the list is drawn. Rows other than 0
// have the image type with a null icon in both passes.
int icon_row(int index, quib_listview_item *out, void *) {
    out->enabled = 1;
    out->title = "ROW";
    out->icon_type = QUIB_LV_ICON_IMAGE;
    out->icon = index == 0 ? g_icon : nullptr;
    return 1;
}

// A list view's image icon is the image scaled into its 24 x 24 box, and nothing else of the
// row changes. The box of row 0 of a list at (10, 20) is (26, 36): 16 in, centred in 56 rows.
TEST_F(ImageDrawTest, ListViewImageIconsFillTheirBox) {
    for (const int bpp : {16, 32}) {
        SCOPED_TRACE(bpp);
        init_surface(480, 720, bpp);
        // 48 x 40 into a square box shrinks the two axes by different ratios, 2 and 5/3, so
        // swapped axes would show.
        Image im = make_image(48, 40, Kind::Opaque, 21);
        const quib_image view = im.view();
        std::vector<uint8_t> frames[2];
        // The first pass draws the row with a null icon and the second with the image. The icon
        // type is the same in both, so the frames should differ only in the icon's box.
        for (int with = 0; with < 2; ++with) {
            g_icon = with ? &view : nullptr;
            std::unique_ptr<quib_widget, void (*)(quib_widget *)> v(
                quib_listview_create(10, 20, 300, 200, 3, icon_row, nullptr, 0), quib_widget_free);
            // listview_draw is called directly here, so the test itself sets the clip to the
            // widget's rectangle.
            quib_gfx_clip_push(v->x, v->y, v->w, v->h);
            widget::listview_draw(v.get(), quib_theme_get());
            quib_gfx_clip_pop();
            frames[with] = back_buf_copy();
        }
        // view dies at the end of this round, so the global must not keep pointing at it.
        g_icon = nullptr;
        const Box icon{26, 36, 24, 24};
        // The frame without the image is the background: the reference fills in the icon's box,
        // and every other pixel must match as it is.
        std::vector<uint8_t> want = frames[0];
        for (int y = icon.y; y < icon.y + icon.h; ++y)
            for (int x = icon.x; x < icon.x + icon.w; ++x)
                put_px_in(want, x, y, ref_pixel(im, icon, 255, x, y, px_of(frames[0], x, y), bpp));
        EXPECT_EQ(first_difference(frames[1], want), "");
    }
}

} // namespace
} // namespace quib::test
