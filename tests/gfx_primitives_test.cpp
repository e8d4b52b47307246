// Drawing primitives: the fast row-span forms against plain per-pixel references, at 16 and
// 32 bits per pixel, and the edge cases read back from the back buffer and the dirty state.
#include "pixel_reference.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quib::test {
namespace {

using gfx::Rect;

// [SECTION] per-pixel references -------------------------------------------------------------
// Straight from the per-pixel rules, one pixel at a time (pixel_reference.h), marking dirty
// through the public call what each primitive marks.

namespace ref {

using pixel_ref::put;
using pixel_ref::put_blend;
using pixel_ref::scan;
using pixel_ref::Scan;

int W() {
    return quib_ui_width();
}
int H() {
    return quib_ui_height();
}

// Membership of pixel (px, py) in the rounded rectangle (x, y, w, h, r): corner discs around
// centres r pixels in from each corner; a radius above half the width or height is square.
bool rr_inside(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h, int64_t r) {
    // Both ranges are half-open, so x + w and y + h lie outside and an empty or negative size has
    // no members.
    if (px < x || px >= x + w || py < y || py >= y + h) return false;
    // The comparison is strict, so a side of exactly twice the radius stays round: 40 by 40 with
    // radius 20 is a disc shape, while 100 by 20 with radius 11 (20 < 22) is a plain rectangle.
    if (r <= 0 || w < 2 * r || h < 2 * r) return true;
    // The far centres need the extra -1 because they name a pixel, not an edge. With x 10, w 40
    // and r 10 the centres sit at columns 20 and 39, so columns 20 to 39 are straight. The
    // top-left pixel is 10 off both ways, and 100 + 100 > 100 leaves it out.
    const int64_t cl = x + r, ct = y + r, cr = x + w - r - 1, cb = y + h - r - 1;
    auto in_corner = [&](int64_t cx, int64_t cy) {
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
    };
    if (px < cl && py < ct) return in_corner(cl, ct);
    if (px > cr && py < ct) return in_corner(cr, ct);
    if (px < cl && py > cb) return in_corner(cl, cb);
    if (px > cr && py > cb) return in_corner(cr, cb);
    return true;
}

// Inside, and not inside the rectangle one pixel in with a radius one less; every inside
// pixel when there is no such inner rectangle.
bool rr_border(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h, int64_t r) {
    if (!rr_inside(px, py, x, y, w, h, r)) return false;
    // Without this return the inner rectangle would have a zero or negative side.
    if (w <= 2 || h <= 2) return true;
    // Outer and inner agree on when they turn square: w < 2r holds exactly when w - 2 < 2(r - 1).
    // For 100 by 20 with radius 11 the inner one is 98 by 18 with radius 10, also square, so the
    // border stays one pixel thick at the corners.
    return !rr_inside(px, py, x + 1, y + 1, w - 2, h - 2, std::max<int64_t>(r - 1, 0));
}

// Takes far edges that are exclusive, as scan returns them, and turns them into the width and
// height the public call expects.
void mark(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    quib_gfx_mark_dirty(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

void fill_rect(int x, int y, int w, int h, uint32_t c) {
    // The sums are made in 64 bits because x + w may pass the range of int.
    const Scan s = scan(x, y, int64_t{x} + w, int64_t{y} + h);
    for (int64_t py = s.y0; py < s.y1; ++py)
        for (int64_t px = s.x0; px < s.x1; ++px) put(px, py, c);
    // The rectangle is marked as the caller gave it, not cut down to the scan; round, circle and
    // ring below mark the scanned box instead. The dirty state is compared too, so this difference
    // matters.
    quib_gfx_mark_dirty(x, y, w, h);
}

void fill_rect_alpha(int x, int y, int w, int h, uint32_t c, int a) {
    // Returning here skips the mark as well as the pixels, so an invisible fill leaves the dirty
    // state untouched.
    if (a <= 0) return;
    pixel_ref::fill_alpha(x, y, w, h, c, a);
    quib_gfx_mark_dirty(x, y, w, h);
}

void clear(uint32_t c) {
    // Under a clip a clear is just a rectangle fill: it marks a rectangle and leaves the full flag
    // alone. Without one it writes the whole surface and marks it full.
    if (gfx::clip_active()) return fill_rect(0, 0, W(), H(), c);
    for (int y = 0; y < H(); ++y)
        for (int x = 0; x < W(); ++x) put(x, y, c);
    quib_gfx_mark_full();
}

void draw_rect(int x, int y, int w, int h, uint32_t c) {
    // Needed before the edges are placed: with h 0 the bottom edge would otherwise land at y - 1,
    // a row above the rectangle.
    if (w <= 0 || h <= 0) return;
    // Four separate fills give four marks in the order top, bottom, left, right. The dirty list
    // depends on the order boxes arrive in, so reordering these can change the expected state even
    // though the pixels, painted twice at the corners with an opaque colour, would be the same.
    fill_rect(x, y, w, 1, c);
    fill_rect(x, y + h - 1, w, 1, c);
    fill_rect(x, y, 1, h, c);
    fill_rect(x + w - 1, y, 1, h, c);
}

// form 0: fill, 1: border, 2: translucent fill.
void round(int form, int x, int y, int w, int h, int r, uint32_t c, int a = 255) {
    if (form == 2) {
        if (a <= 0) return;
        // Full opacity is handed to the opaque form, so alpha 255 and above gives the same pixels
        // as a plain rounded fill rather than the result of a blend.
        if (a >= 255) return round(0, x, y, w, h, r, c);
        // This return belongs to the translucent form alone. Forms 0 and 1 go on with an empty
        // size, find no pixels and still reach the mark at the end.
        if (w <= 0 || h <= 0) return;
    }
    const Scan s = scan(x, y, int64_t{x} + w, int64_t{y} + h);
    for (int64_t py = s.y0; py < s.y1; ++py)
        for (int64_t px = s.x0; px < s.x1; ++px) {
            const bool in =
                form == 1 ? rr_border(px, py, x, y, w, h, r) : rr_inside(px, py, x, y, w, h, r);
            if (!in) continue;
            if (form == 2)
                put_blend(px, py, c, uint32_t(a));
            else
                put(px, py, c);
        }
    mark(s.x0, s.y0, s.x1, s.y1);
}

void circle(int64_t cx, int64_t cy, int64_t r, uint32_t c) {
    if (r <= 0) return;
    // The far bounds are exclusive, hence the + 1: a disc of radius r spans 2r + 1 pixels, for
    // example 3 for radius 1.
    const Scan s = scan(cx - r, cy - r, cx + r + 1, cy + r + 1);
    // A disc that misses the clip or the surface returns before the mark, so off-screen steps of a
    // line add nothing to the dirty list.
    if (s.x0 >= s.x1 || s.y0 >= s.y1) return;
    for (int64_t py = s.y0; py < s.y1; ++py)
        for (int64_t px = s.x0; px < s.x1; ++px)
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) put(px, py, c);
    mark(s.x0, s.y0, s.x1, s.y1);
}

void ring(int cx, int cy, int r, int t, uint32_t c) {
    // The halving truncates, so thickness 4 and 5 give the same ring: radius 30 covers distances
    // 28 to 32. A thickness well over the radius clamps the inner bound to 0 and yields a full
    // disc. A negative one crosses the bounds (radius 20, thickness -6: inner 23, outer 17), which
    // draws no pixel but still marks the box of the outer radius.
    const int64_t inner = std::max<int64_t>(int64_t{r} - t / 2, 0), outer = int64_t{r} + t / 2;
    const Scan s = scan(cx - outer, cy - outer, cx + outer + 1, cy + outer + 1);
    if (s.x0 >= s.x1 || s.y0 >= s.y1) return;
    for (int64_t py = s.y0; py < s.y1; ++py)
        for (int64_t px = s.x0; px < s.x1; ++px) {
            const int64_t d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            if (inner * inner <= d && d <= outer * outer) put(px, py, c);
        }
    mark(s.x0, s.y0, s.x1, s.y1);
}

// Every step of the chain, visible or not.
void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int t, uint32_t c) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    // The chain has n + 1 points, one more than the longer axis needs, so a point repeats. From
    // (10, 10) to (40, 20) n is 31: steps 0 and 1 both give column 10, step 2 gives 11 and step 31
    // lands exactly on (40, 20).
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy)) + 1;
    int half = t / 2;
    // Two equal ends give one disc, a pixel larger than the discs of a real line: thickness 2
    // makes radius 2. The radius comes from the unclamped half, so a negative thickness such as -6
    // gives radius -2 and nothing is drawn.
    if (n <= 1) return circle(x0, y0, half + 1, c);
    if (half <= 0) half = 1;
    for (int64_t i = 0; i <= n; ++i) {
        const int64_t px = x0 + dx * i / n, py = y0 + dy * i / n;
        // Thickness up to 3 ends with half at 1 and writes bare pixels without marking them. From
        // thickness 4 on each step is a disc that marks its own box, in step order, which is what
        // the dirty list comparisons rely on.
        if (half > 1)
            circle(px, py, half, c);
        else
            put(px, py, c);
    }
}

void arc(int cx, int cy, int r, int t, int start, int sweep, uint32_t c) {
    if (r <= 0) return;
    if (sweep >= 360 || sweep <= -360) return ring(cx, cy, r, t, c);
    // Brings the sweep into 0 to 359, always counter-clockwise: -90 becomes 270 and -359 becomes
    // 1. Full turns have already left through ring, so 0 here means a sweep of zero.
    const int s = ((sweep % 360) + 360) % 360;
    if (s == 0) return;
    // About one segment for two degrees, and at least two: a sweep of 90 takes 46 segments, a
    // sweep of 1 takes 2.
    const int n = std::max(s / 2 + 1, 2);
    // The table values are scaled by 1024, and the product with the radius is made in 64 bits. The
    // sine is subtracted in the next line because y grows downwards while angles grow
    // counter-clockwise.
    auto px = [&](int64_t g) { return cx + int64_t{r} * gfx::m_cos_deg(int(g % 360)) / 1024; };
    auto py = [&](int64_t g) { return cy - int64_t{r} * gfx::m_sin_deg(int(g % 360)) / 1024; };
    for (int i = 1; i <= n; ++i) {
        // Angles are whole degrees, and neighbouring segments share an end. Sweep 1 splits into
        // start to start and start to start + 1; the first has no length, so line draws it as a
        // single disc of the larger radius.
        const int64_t g0 = int64_t{start} + s * (i - 1) / n, g1 = int64_t{start} + s * i / n;
        line(px(g0), py(g0), px(g1), py(g1), t, c);
    }
}

void icon(int index, int x, int h, uint32_t c, int cy) {
    // Indices outside the table draw nothing and mark nothing, which the tests probe at -1 and at
    // kIconCount.
    if (index < 0 || index >= gfx::kIconCount) return;
    pixel_ref::icon(index, x, h, c, cy);
    // The marked cell is a fixed 32 by 28 at the top of the surface; neither the height h nor the
    // centre row cy changes it.
    quib_gfx_mark_dirty(x, 0, 32, 28);
}

void rgba(int x, int y, int w, int h, const uint8_t *p, int opacity) {
    // All of these leave before the mark, so a null picture, an empty size or zero opacity changes
    // neither pixels nor dirty state.
    if (!p || w <= 0 || h <= 0 || opacity <= 0) return;
    pixel_ref::rgba(x, y, w, h, p, opacity);
    quib_gfx_mark_dirty(x, y, w, h);
}

} // namespace ref

// [SECTION] fixture ---------------------------------------------------------------------------

struct Dirty {
    bool full;
    std::vector<Rect> rects;
    // The order of the rectangles counts: two lists holding the same boxes in a different order
    // are unequal. The size check comes first because the loop indexes both lists by the length of
    // one.
    bool operator==(const Dirty &o) const {
        if (full != o.full || rects.size() != o.rects.size()) return false;
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (std::memcmp(&rects[i], &o.rects[i], sizeof(Rect)) != 0) return false;
        return true;
    }
};

// Takes a copy, so the state after the fast call survives the reset that precedes the reference
// call.
Dirty dirty_now() {
    Dirty d{gfx::dirty_is_full(), {}};
    for (int i = 0; i < gfx::dirty_count(); ++i) d.rects.push_back(gfx::dirty_at(i));
    return d;
}

std::string describe(const Dirty &d) {
    // A full state is named without its rectangles, so two full states that differ in their lists
    // read the same here; expect_same therefore also compares the structs themselves.
    if (d.full) return "full";
    std::string s;
    for (const Rect &r : d.rects)
        s += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) +
             "," + std::to_string(r.h) + ")";
    return s.empty() ? "none" : s;
}

class PrimitiveTest : public SurfaceTest {
  protected:
    std::size_t bytes() const { return back_buf_bytes(); }
    std::vector<uint8_t> pixels() const { return back_buf_copy(); }
    // The copy length comes from the current surface, so p must have been taken from a surface of
    // the same size and depth.
    void set_pixels(const std::vector<uint8_t> &p) {
        std::memcpy(quib_ui_back_buf(), p.data(), bytes());
    }

    // Runs both from the same pixels and the same dirty rectangles (none by default); both
    // must leave the same pixels and the same dirty state.
    void expect_same(const std::function<void()> &fast, const std::function<void()> &slow,
                     const std::string &what, const std::vector<Rect> &dirty_before = {}) {
        SCOPED_TRACE(what);
        // Called once before each of the two runs, so both begin with an identical list; marking
        // the rectangles again in the same order matters as much as the reset.
        auto mark_before = [&] {
            quib_gfx_dirty_reset();
            for (const Rect &r : dirty_before) quib_gfx_mark_dirty(r.x, r.y, r.w, r.h);
        };
        const std::vector<uint8_t> start = pixels();
        mark_before();
        fast();
        const std::vector<uint8_t> got = pixels();
        const Dirty got_dirty = dirty_now();
        // The reference has to start from the pixels the fast call saw, since blending results
        // depend on what is already there.
        set_pixels(start);
        mark_before();
        slow();
        const std::vector<uint8_t> want = pixels();
        // Compared as text first, so that a failure prints both rectangle lists; the next line
        // then covers what the text leaves out.
        EXPECT_EQ(describe(got_dirty), describe(dirty_now()));
        EXPECT_TRUE(got_dirty == dirty_now());
        const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
        if (diff.first != got.end()) {
            const std::size_t at = static_cast<std::size_t>(diff.first - got.begin());
            // Despite its name this is bytes per pixel. With a pitch of 960 bytes and 2 bytes per
            // pixel, byte 1925 is in row 2 with 5 bytes left over, so it belongs to column 2.
            const int bpp = quib_ui_back_buf_bpp() / 8;
            ADD_FAILURE() << "first differing pixel at (" << (at % quib_ui_back_buf_pitch()) / bpp
                          << ", " << at / quib_ui_back_buf_pitch() << ")";
        }
        // The reference result is left on the surface, so after a mismatch the next comparison
        // starts from the expected pixels and one wrong shape does not show up again in those that
        // follow.
        set_pixels(want);
    }

    // Pixels that differ from the colour-0 background, as a bounding box.
    Rect drawn_box() const {
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
        for (int y = 0; y < quib_ui_height(); ++y)
            for (int x = 0; x < quib_ui_width(); ++x)
                if (raw_px(x, y) != 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        // With nothing drawn x1 is still -1 and the minimums are INT32_MAX, so the empty box is
        // returned before any width is computed from them.
        return x1 < 0 ? Rect{0, 0, 0, 0} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    int drawn_count() const {
        int n = 0;
        for (int y = 0; y < quib_ui_height(); ++y)
            for (int x = 0; x < quib_ui_width(); ++x) n += raw_px(x, y) != 0;
        return n;
    }
};

class PrimitivesBothDepths : public PrimitiveTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        // The base fixture is set up first; the surface made afterwards is the one the tests draw
        // on. Tests that need a blank surface or another size call init_surface again.
        PrimitiveTest::SetUp();
        init_surface(480, 720, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Depth, PrimitivesBothDepths, ::testing::Values(16, 32),
                         [](const auto &depth) { return std::to_string(depth.param) + "bpp"; });

// [SECTION] fast forms against the references ---------------------------------------------------

struct ClipCase {
    const char *name;
    int x, y, w, h; // w == 0: no clip
};
// The border case is cut by the surface: -20 to 119 and 600 to 899 leave columns 0 to 119 and rows
// 600 to 719 of the 480 by 720 surface.
constexpr ClipCase kClips[] = {
    {"no clip", 0, 0, 0, 0},
    {"clip inside", 37, 41, 153, 97},
    {"clip at the border", -20, 600, 140, 300},
    {"empty clip", 600, 50, 10, 10}, // cut to nothing by the surface
};

struct Shape {
    const char *name;
    int x, y, w, h, r;
};
// The radii sit on both sides of the point where corners turn square: 11 on a height of 20 is past
// it, 20 on 40 is the last round one, and 20 on 41 leaves a single straight column and row between
// the corner centres.
constexpr Shape kShapes[] = {
    {"plain", 40, 50, 120, 60, 10},
    {"radius over half the height", 30, 60, 100, 20, 11},
    {"radius exactly half", 30, 60, 40, 40, 20},
    {"radius half of odd sides", 30, 60, 41, 41, 20},
    {"two pixels wide", 60, 70, 2, 30, 5},
    {"three by three", 60, 70, 3, 3, 1},
    {"one pixel", 10, 10, 1, 1, 0},
    {"radius one", 100, 90, 9, 7, 1},
    {"crossing the top-left", -30, -20, 90, 70, 25},
    {"crossing the bottom-right", 430, 690, 90, 70, 30},
    {"wider than the surface", -100, 300, 700, 120, 60},
    {"empty", 50, 50, 0, 10, 3},
    {"negative radius", 50, 50, 30, 20, -4},
};

TEST_P(PrimitivesBothDepths, RectanglesAndRoundedRectanglesMatchTheirReferences) {
    // Noise makes a pixel written by mistake, or missed, visible as a difference, and gives the
    // blends many different backgrounds.
    fill_noise(1);
    for (const ClipCase &clip : kClips) {
        if (clip.w > 0) quib_gfx_clip_push(clip.x, clip.y, clip.w, clip.h);
        for (const Shape &s : kShapes) {
            const std::string what = std::string(clip.name) + ", " + s.name;
            // Alphas strictly between the special cases: 0 and below return early and 255 is
            // opaque, and these have their own test further down.
            for (int alpha : {1, 128, 254}) {
                const std::string wa = what + ", alpha " + std::to_string(alpha);
                expect_same([&] { quib_ui_fill_rect_alpha(s.x, s.y, s.w, s.h, 0x3C9A5F, alpha); },
                            [&] { ref::fill_rect_alpha(s.x, s.y, s.w, s.h, 0x3C9A5F, alpha); },
                            "fill_rect_alpha " + wa);
                expect_same(
                    [&] { quib_gfx_fill_round_alpha(s.x, s.y, s.w, s.h, s.r, 0xF0E0D0, alpha); },
                    [&] { ref::round(2, s.x, s.y, s.w, s.h, s.r, 0xF0E0D0, alpha); },
                    "fill_round_alpha " + wa);
            }
            expect_same([&] { quib_ui_fill_rect(s.x, s.y, s.w, s.h, 0x123456); },
                        [&] { ref::fill_rect(s.x, s.y, s.w, s.h, 0x123456); }, "fill_rect " + what);
            expect_same([&] { quib_ui_draw_rect(s.x, s.y, s.w, s.h, 0x654321); },
                        [&] { ref::draw_rect(s.x, s.y, s.w, s.h, 0x654321); }, "draw_rect " + what);
            expect_same([&] { quib_gfx_fill_round(s.x, s.y, s.w, s.h, s.r, 0xABCDEF); },
                        [&] { ref::round(0, s.x, s.y, s.w, s.h, s.r, 0xABCDEF); },
                        "fill_round " + what);
            expect_same([&] { quib_ui_draw_rect_round(s.x, s.y, s.w, s.h, s.r, 0xFEDCBA); },
                        [&] { ref::round(1, s.x, s.y, s.w, s.h, s.r, 0xFEDCBA); },
                        "draw_rect_round " + what);
        }
        // Clearing comes last for each clip because it wipes out the noise; the noise is filled in
        // again before the next clip.
        expect_same([] { quib_ui_clear(0x808080); }, [] { ref::clear(0x808080); },
                    std::string("clear, ") + clip.name);
        if (clip.w > 0) quib_gfx_clip_pop();
        fill_noise(2);
    }
}

struct Round {
    const char *name;
    int cx, cy, r, t;
};
constexpr Round kRounds[] = {
    {"small", 100, 100, 1, 1},
    {"radius 30", 240, 200, 30, 4},
    {"thick", 200, 300, 40, 25},
    {"thicker than the radius", 150, 150, 5, 30},
    {"odd thickness", 90, 120, 17, 5},
    {"crossing the left edge", 10, 400, 60, 6},
    {"crossing the corner", 470, 715, 50, 8},
    {"off the surface", -200, -200, 50, 4},
    {"negative thickness", 200, 200, 20, -6},
    {"zero radius", 200, 200, 0, 4},
};

TEST_P(PrimitivesBothDepths, CirclesRingsLinesAndArcsMatchTheirReferences) {
    fill_noise(3);
    for (const ClipCase &clip : kClips) {
        if (clip.w > 0) quib_gfx_clip_push(clip.x, clip.y, clip.w, clip.h);
        for (const Round &s : kRounds) {
            const std::string what = std::string(clip.name) + ", " + s.name;
            expect_same([&] { quib_gfx_fill_circle(s.cx, s.cy, s.r, 0x44AA22); },
                        [&] { ref::circle(s.cx, s.cy, s.r, 0x44AA22); }, "circle " + what);
            expect_same([&] { quib_gfx_ring_arc(s.cx, s.cy, s.r, s.t, 0, 360, 0x2244AA); },
                        [&] { ref::arc(s.cx, s.cy, s.r, s.t, 0, 360, 0x2244AA); }, "ring " + what);
            // 359 is the largest sweep that is still an arc, while 1 and -359 both reduce to one
            // degree, drawn as two segments.
            for (int sweep : {1, 2, 3, 90, 135, 359, -90, -359}) {
                expect_same([&] { quib_gfx_ring_arc(s.cx, s.cy, s.r, s.t, 30, sweep, 0xAA2244); },
                            [&] { ref::arc(s.cx, s.cy, s.r, s.t, 30, sweep, 0xAA2244); },
                            "arc " + what + ", sweep " + std::to_string(sweep));
            }
            // 1 and 3 take the thin path, 4 and 5 both give discs of radius 2, and 9 gives radius
            // 4. For the zero radius entry both ends of the line coincide, which covers the single
            // disc case.
            for (int t : {1, 3, 4, 5, 9}) {
                expect_same(
                    [&] { quib_gfx_line(s.cx, s.cy, s.cx + 3 * s.r, s.cy - s.r, t, 0x8800FF); },
                    [&] { ref::line(s.cx, s.cy, s.cx + 3 * s.r, s.cy - s.r, t, 0x8800FF); },
                    "line " + what + ", thickness " + std::to_string(t));
            }
        }
        if (clip.w > 0) quib_gfx_clip_pop();
    }
}

TEST_P(PrimitivesBothDepths, IconsAndImagesMatchTheirReferences) {
    fill_noise(4);
    std::vector<uint8_t> image(37 * 23 * 4);
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(rng());
        // alphas biased to the ends of the range
        image[i] = (i % 4 == 3 && v % 3 == 0) ? static_cast<uint8_t>(v % 2 ? 255 : 0)
                                              : static_cast<uint8_t>(v >> 8);
    }
    for (const ClipCase &clip : kClips) {
        if (clip.w > 0) quib_gfx_clip_push(clip.x, clip.y, clip.w, clip.h);
        // Starts one below and ends one above the valid indices, so the rejected ones are compared
        // as well.
        for (int index = -1; index <= gfx::kIconCount; ++index)
            for (int h : {0, 7, 14, 20, 40, 90}) {
                const std::string what = std::string(clip.name) + ", icon " +
                                         std::to_string(index) + ", height " + std::to_string(h);
                // The third argument has no counterpart in the reference, so a match here also
                // shows that it affects neither the pixels nor the dirty cell.
                expect_same([&] { quib_gfx_blit_icon(index, 40, 3, h, 0xC0FFEE, 50); },
                            [&] { ref::icon(index, 40, h, 0xC0FFEE, 50); }, what);
                expect_same([&] { quib_gfx_blit_icon(index, -10, 3, h, 0x102030, 4); },
                            [&] { ref::icon(index, -10, h, 0x102030, 4); },
                            what + " at the corner");
            }
        // 400 lies above the range of an alpha, so the handling of too large opacities is compared
        // with the reference too.
        for (int opacity : {1, 128, 254, 255, 400}) {
            const std::string what =
                std::string(clip.name) + ", rgba at opacity " + std::to_string(opacity);
            expect_same([&] { quib_gfx_blit_rgba(30, 40, 37, 23, image.data(), opacity); },
                        [&] { ref::rgba(30, 40, 37, 23, image.data(), opacity); }, what);
            // Cut on two sides: 9 columns fall off the left, and rows 710 to 732 run 13 past the
            // bottom, so the blit must skip source pixels at the start of its rows.
            expect_same([&] { quib_gfx_blit_rgba(-9, 710, 37, 23, image.data(), opacity); },
                        [&] { ref::rgba(-9, 710, 37, 23, image.data(), opacity); },
                        what + " at the corner");
        }
        if (clip.w > 0) quib_gfx_clip_pop();
    }
}

// [SECTION] seeded random runs ---------------------------------------------------------------

// Values near the edges that matter: of the surface, of the clip and of the alpha range.
class Picker {
  public:
    explicit Picker(uint32_t seed) : rng_(seed) {}
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool one_in(int n) { return in(1, n) == 1; }
    // Two draws in five land within 3 pixels of an edge, 0 or side. The rest range a quarter
    // beyond both: for side 67 that is -16 to 83.
    int coord(int side) {
        switch (in(0, 4)) {
        case 0:
            return in(-3, 3);
        case 1:
            return side + in(-3, 3);
        default:
            return in(-side / 4, side + side / 4);
        }
    }
    // One in eight is tiny, zero or negative; the others reach at most half the side.
    int size(int side) { return one_in(8) ? in(-2, 3) : in(1, side / 2); }
    int alpha() {
        static constexpr int kEdges[] = {0, 1, 2, 127, 128, 253, 254, 255, 256, -1};
        // The index range 0 to 9 must match the ten entries of the table above.
        return one_in(2) ? kEdges[in(0, 9)] : in(0, 255);
    }
    // One in four is black or white, where channels sit at the ends of their range; the others are
    // full 32-bit values, so the top byte carries noise too.
    uint32_t colour() { return one_in(4) ? (one_in(2) ? 0xFFFFFF : 0) : uint32_t(rng_()); }

  private:
    std::mt19937 rng_;
};

TEST_P(PrimitivesBothDepths, RandomShapesMatchTheirReferences) {
    // A small surface makes every shape meet the edges often.
    init_surface(67, 45, GetParam());
    const int w = quib_ui_width(), h = quib_ui_height();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        fill_noise(seed);
        // The depth is part of the seed, so the 16 and 32 bit runs draw different sequences of
        // shapes.
        Picker pick(seed * 7919 + uint32_t(GetParam()));
        for (int op = 0; op < 150; ++op) {
            // Up to two clips are nested, and the same number is popped after the comparison. The
            // message below does not list them, but the seed and op lead back to them.
            const int clips = pick.in(0, 2);
            for (int i = 0; i < clips; ++i)
                quib_gfx_clip_push(pick.coord(w), pick.coord(h), pick.size(w * 2),
                                   pick.size(h * 2));
            const int x = pick.coord(w), y = pick.coord(h), sw = pick.size(w), sh = pick.size(h);
            const int r = pick.in(-2, 40), t = pick.in(-3, 12), a = pick.alpha();
            const uint32_t c = pick.colour();
            const int kind = pick.in(0, 9);
            const std::string what = "seed " + std::to_string(seed) + " op " + std::to_string(op) +
                                     " kind " + std::to_string(kind) + " (" + std::to_string(x) +
                                     "," + std::to_string(y) + "," + std::to_string(sw) + "," +
                                     std::to_string(sh) + ") r " + std::to_string(r) + " t " +
                                     std::to_string(t) + " a " + std::to_string(a);
            switch (kind) {
            case 0:
                expect_same([&] { quib_ui_fill_rect_alpha(x, y, sw, sh, c, a); },
                            [&] { ref::fill_rect_alpha(x, y, sw, sh, c, a); }, what);
                break;
            case 1:
                expect_same([&] { quib_gfx_fill_round_alpha(x, y, sw, sh, r, c, a); },
                            [&] { ref::round(2, x, y, sw, sh, r, c, a); }, what);
                break;
            case 2:
                expect_same([&] { quib_gfx_fill_round(x, y, sw, sh, r, c); },
                            [&] { ref::round(0, x, y, sw, sh, r, c); }, what);
                break;
            case 3:
                expect_same([&] { quib_ui_draw_rect_round(x, y, sw, sh, r, c); },
                            [&] { ref::round(1, x, y, sw, sh, r, c); }, what);
                break;
            case 4:
                expect_same([&] { quib_gfx_fill_circle(x, y, r, c); },
                            [&] { ref::circle(x, y, r, c); }, what);
                break;
            case 5:
                expect_same([&] { quib_gfx_ring_arc(x, y, r, t, 0, 360, c); },
                            [&] { ref::arc(x, y, r, t, 0, 360, c); }, what);
                break;
            case 6:
                // Here the alpha doubles as the start angle, from -1 to 256, and sw * 9 as the
                // sweep: with a width of at most 33 it reaches 297, and small or negative widths
                // give sweeps down to -18.
                expect_same([&] { quib_gfx_ring_arc(x, y, r, t, a, sw * 9, c); },
                            [&] { ref::arc(x, y, r, t, a, sw * 9, c); }, what);
                break;
            case 7:
                expect_same([&] { quib_gfx_line(x, y, x + sw * 3, y - sh, t, c); },
                            [&] { ref::line(x, y, x + sw * 3, y - sh, t, c); }, what);
                break;
            case 8:
                expect_same([&] { quib_ui_fill_rect(x, y, sw, sh, c); },
                            [&] { ref::fill_rect(x, y, sw, sh, c); }, what);
                break;
            default:
                expect_same([&] { quib_ui_clear(c); }, [&] { ref::clear(c); }, what);
                break;
            }
            for (int i = 0; i < clips; ++i) quib_gfx_clip_pop();
            // The first failing shape ends the run, as many more messages would add little. The
            // clips are popped before this check so that the stack is balanced on the way out.
            if (HasFailure()) return;
        }
    }
}

// Lines and arcs are one shape each, not a chain of discs: every thickness (thin, the walked
// radii, the searched ones beyond 48), lines long enough to cross the whole surface, clips,
// and dirty lists that the discs' boxes join one by one (an earlier rectangle reaching into
// the line's later discs, a full list).
TEST_P(PrimitivesBothDepths, RandomLinesAndArcsMatchTheDiscChain) {
    init_surface(67, 45, GetParam());
    const int w = quib_ui_width(), h = quib_ui_height();
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        fill_noise(seed + 100);
        Picker pick(seed * 104729 + uint32_t(GetParam()));
        for (int op = 0; op < 120; ++op) {
            const int clips = pick.in(0, 2);
            for (int i = 0; i < clips; ++i)
                quib_gfx_clip_push(pick.coord(w), pick.coord(h), pick.size(w * 2),
                                   pick.size(h * 2));
            // Two times in three the list starts empty; otherwise 1 to 13 rectangles are marked
            // first, one more than the twelve the next test uses for a full list.
            std::vector<Rect> before(static_cast<std::size_t>(pick.one_in(3) ? pick.in(1, 13) : 0));
            for (Rect &r : before)
                r = {pick.coord(w), pick.coord(h), pick.in(1, 30), pick.in(1, 20)};
            static constexpr int kThin[] = {0, 1, 2, 3};
            // A third are thin, half lie from 4 to 40, and the remaining sixth from 97 to 260,
            // which means discs of radius 48 to 130, larger than the surface.
            const int t = pick.one_in(3)   ? kThin[pick.in(0, 3)]
                          : pick.one_in(4) ? pick.in(97, 260) // radii past the walked ones
                                           : pick.in(4, 40);
            const int far = pick.one_in(4) ? 400 : 0; // ends well off the surface
            const int x0 = pick.coord(w) - pick.in(0, far), y0 = pick.coord(h) - pick.in(0, far);
            const int x1 = pick.coord(w) + pick.in(0, far), y1 = pick.coord(h) + pick.in(0, far);
            const uint32_t c = pick.colour();
            const std::string what = "seed " + std::to_string(seed) + " op " + std::to_string(op) +
                                     " (" + std::to_string(x0) + "," + std::to_string(y0) + ")-(" +
                                     std::to_string(x1) + "," + std::to_string(y1) + ") t " +
                                     std::to_string(t) + " dirty " + std::to_string(before.size());
            if (pick.one_in(2)) {
                // Swapping the ends is a different shape, since the steps truncate from the
                // starting point. From (10, 10) to (40, 20) column 11 is drawn at row 10; from
                // (40, 20) to (10, 10) it is drawn at row 11. The discs also mark in the opposite
                // order.
                const bool reversed = pick.one_in(2);
                const int ax = reversed ? x1 : x0, ay = reversed ? y1 : y0;
                const int bx = reversed ? x0 : x1, by = reversed ? y0 : y1;
                expect_same([&] { quib_gfx_line(ax, ay, bx, by, t, c); },
                            [&] { ref::line(ax, ay, bx, by, t, c); }, "line " + what, before);
            } else {
                // Half the radii stay small enough to show on the surface and half go up to 303,
                // so that many arcs pass through or miss it; -1 and 0 must draw nothing.
                const int r = pick.in(-1, 3) + (pick.one_in(2) ? pick.in(0, 30) : pick.in(0, 300));
                // Starts go two turns either way, and sweeps past 360 in both directions reach the
                // full ring.
                const int start = pick.in(-720, 720), sweep = pick.in(-400, 400);
                expect_same([&] { quib_gfx_ring_arc(x0, y0, r, t, start, sweep, c); },
                            [&] { ref::arc(x0, y0, r, t, start, sweep, c); },
                            "arc r " + std::to_string(r) + " start " + std::to_string(start) +
                                " sweep " + std::to_string(sweep) + " " + what,
                            before);
            }
            for (int i = 0; i < clips; ++i) quib_gfx_clip_pop();
            if (HasFailure()) return;
        }
    }
}

// A line's discs each mark their box in step order, and the list joins a box to the first
// rectangle it overlaps: one line can grow an earlier rectangle, a later one, or both.
TEST_P(PrimitivesBothDepths, ThickLinesMarkWhatTheirDiscsMark) {
    fill_noise(8);
    struct Case {
        const char *name;
        int x0, y0, x1, y1, t;
        std::vector<Rect> before;
    };
    // Twelve boxes of 10 by 10, 40 apart in row 600, so none overlaps its neighbour and they stay
    // separate entries.
    const std::vector<Rect> twelve = [] {
        std::vector<Rect> v;
        for (int i = 0; i < 12; ++i) v.push_back({i * 40, 600, 10, 10});
        return v;
    }();
    // The places are chosen against the disc boxes. At thickness 8 the discs have radius 4: the
    // line down column 10 covers columns 6 to 14 and the rectangle beside it starts at 15, so they
    // touch without overlapping. The line to (200, 300) stays far above row 600, while the one to
    // (470, 700) crosses it near column 403, on the rectangle that starts at 400.
    const Case cases[] = {
        {"nothing dirty", 10, 10, 200, 300, 8, {}},
        {"the first disc's rectangle", 10, 10, 200, 300, 8, {{0, 0, 12, 12}}},
        {"only a later disc's rectangle", 10, 10, 200, 300, 8, {{150, 250, 5, 5}}},
        {"a later disc's rectangle before the first's",
         10,
         10,
         200,
         300,
         8,
         {{150, 250, 5, 5}, {0, 0, 12, 12}}},
        {"the first's before a later one's",
         10,
         10,
         200,
         300,
         8,
         {{0, 0, 12, 12}, {150, 250, 5, 5}}},
        {"rectangles along the way",
         300,
         20,
         20,
         500,
         12,
         {{250, 100, 3, 3}, {100, 400, 3, 3}, {290, 15, 4, 4}, {20, 490, 9, 9}}},
        {"a full list", 10, 10, 200, 300, 8, twelve},
        {"a full list the line reaches", 10, 10, 470, 700, 8, twelve},
        {"beside a rectangle it only touches", 10, 10, 10, 300, 8, {{15, 0, 20, 400}}},
        {"wider than the surface", -400, 350, 900, 380, 200, {{100, 200, 30, 30}, {10, 5, 4, 4}}},
    };
    for (const ClipCase &clip : kClips) {
        if (clip.w > 0) quib_gfx_clip_push(clip.x, clip.y, clip.w, clip.h);
        for (const Case &k : cases)
            expect_same([&] { quib_gfx_line(k.x0, k.y0, k.x1, k.y1, k.t, 0x5599CC); },
                        [&] { ref::line(k.x0, k.y0, k.x1, k.y1, k.t, 0x5599CC); },
                        std::string(clip.name) + ", " + k.name, k.before);
        if (clip.w > 0) quib_gfx_clip_pop();
    }
}

// The work of a line or an arc follows the rows and columns it covers on the surface, not its
// length, thickness or radius. Shapes whose reference is still affordable are compared with
// it; for the others what must come out is plain: every pixel, or none.
TEST_P(PrimitivesBothDepths, HugeLinesAndArcsFinishAtOnce) {
    init_surface(67, 45, GetParam());
    fill_noise(9);
    // Only the kit's own calls are timed: the references walk their disc chains, and under an
    // emulator that alone takes seconds. A call that never ends meets the test's time-out.
    std::chrono::steady_clock::duration kit_time{};
    // Takes a plain function pointer, so the lambdas passed in cannot capture and must spell out
    // their numbers. The returned callable adds its time to kit_time by reference; the sum over
    // all calls is checked once at the end.
    auto timed = [&kit_time](void (*draw)()) {
        return [&kit_time, draw] {
            const auto started = std::chrono::steady_clock::now();
            draw();
            kit_time += std::chrono::steady_clock::now() - started;
        };
    };
    expect_same(
        timed([] { quib_gfx_line(-3000, -900, 3000, 1100, 1200, 0x123456); }),
        [] { ref::line(-3000, -900, 3000, 1100, 1200, 0x123456); }, "thick and long");
    expect_same(
        timed([] { quib_gfx_ring_arc(30, 2000, 2000, 600, 45, 90, 0x654321); }),
        [] { ref::arc(30, 2000, 2000, 600, 45, 90, 0x654321); }, "wide arc");
    expect_same(
        timed([] { quib_gfx_ring_arc(-500, 20, 540, 80, 300, 120, 0x224466); }),
        [] { ref::arc(-500, 20, 540, 80, 300, 120, 0x224466); }, "arc reaching in");
    // discs of radius past any surface's height whose edges run through the surface
    expect_same(
        timed([] { quib_gfx_line(-6000, -5000, 6000, 3000, 10000, 0x336699); }),
        [] { ref::line(-6000, -5000, 6000, 3000, 10000, 0x336699); }, "edge across, shallow");
    expect_same(
        timed([] { quib_gfx_line(5200, -3000, 3800, 4000, 10001, 0x993366); }),
        [] { ref::line(5200, -3000, 3800, 4000, 10001, 0x993366); }, "edge across, steep");
    expect_same(
        timed([] { quib_gfx_ring_arc(33, 22, 6000, 12000, 30, 90, 0x669933); }),
        [] { ref::arc(33, 22, 6000, 12000, 30, 90, 0x669933); }, "arc through the centre");
    quib_gfx_dirty_reset();
    // The difference between these ends does not fit in 32 bits, so this also checks that the
    // drawing works with wider numbers.
    timed([] { quib_gfx_line(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, 0xFFFFFF); })();
    // every pixel lies within 67 of a centre on the diagonal, far inside the radius
    EXPECT_EQ(drawn_count(), 67 * 45);
    ASSERT_EQ(gfx::dirty_count(), 1);
    EXPECT_EQ(gfx::dirty_at(0), (Rect{0, 0, 67, 45}));
    // Blanks the pixels directly, without a drawing call, so that the next count and dirty list
    // reflect the three calls below alone.
    std::memset(quib_ui_back_buf(), 0, bytes());
    quib_gfx_dirty_reset();
    timed([] {
        // the arc's points lie about INT32_MAX away, its discs' reach half that
        quib_gfx_ring_arc(30, 20, INT32_MAX, INT32_MAX, 0, 359, 0xFFFFFF);
        quib_gfx_ring_arc(30, 20, INT32_MAX, 4, -90, 200, 0xFFFFFF);
        quib_gfx_line(INT32_MIN, 20, INT32_MAX, 20, 1, 0xFFFFFF); // thin: the row, one pixel high
    })();
    // One row of the 67 wide surface: the line accounts for all of it, so neither arc has set a
    // pixel outside that row.
    EXPECT_EQ(drawn_count(), 67);
    // The thin line marks nothing, and the discs of the arcs that miss the surface must not add
    // boxes either.
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(kit_time).count(), 1000)
        << "the disc chains of these shapes take hours";
}

// Whether pixel (px, py) lies in a disc of the chain a line of thickness t stands for (t >= 4):
// every step, one after another, for shapes whose per-pixel reference would take hours.
bool chain_covers(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int t, int64_t px, int64_t py) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy)) + 1;
    // Mirrors ref::line, where two equal ends make a single disc one pixel larger. For other lines
    // of thickness 4 and above the radius is half the thickness.
    const int64_t r = n <= 1 ? t / 2 + 1 : t / 2;
    for (int64_t i = 0; i <= n; ++i) {
        // The centre is taken relative to the pixel, and everything stays in 64 bits: offsets of a
        // few million squared are around 10 to the 13th, far beyond 32 bits.
        const int64_t ex = x0 + dx * i / n - px, ey = y0 + dy * i / n - py;
        if (ex * ex + ey * ey <= r * r) return true;
        // With equal ends step 1 would test the same centre again.
        if (n <= 1) break;
    }
    return false;
}

bool arc_covers(int cx, int cy, int r, int t, int start, int sweep, int64_t px, int64_t py) {
    // Same segment count as ref::arc, but without its reduction of the sweep or its minimum of two
    // segments, so the sweep must lie from 2 to 359. The callers use 200 and 90, which give 101
    // and 46 segments.
    const int n = sweep / 2 + 1;
    auto x = [&](int64_t g) { return cx + int64_t{r} * gfx::m_cos_deg(int(g % 360)) / 1024; };
    auto y = [&](int64_t g) { return cy - int64_t{r} * gfx::m_sin_deg(int(g % 360)) / 1024; };
    for (int i = 1; i <= n; ++i) {
        const int64_t g0 = int64_t{start} + sweep * (i - 1) / n,
                      g1 = int64_t{start} + sweep * i / n;
        if (chain_covers(x(g0), y(g0), x(g1), y(g1), t, px, py)) return true;
    }
    return false;
}

// Discs of a million pixels whose edges run through the surface: the discs of every segment
// nearly tie along a stretch of thousands of centres. Their references would take hours, so
// the pixels on either side of the first edge the drawing crosses on a few rows and columns
// are each checked against every disc of the chain. An arc of a thousand million is timed.
TEST_P(PrimitivesBothDepths, HugeDiscsWhoseEdgesCrossTheSurface) {
    init_surface(67, 45, GetParam());
    Watchdog watchdog([] {});
    std::chrono::steady_clock::duration kit_time{};
    struct Case {
        const char *name;
        bool arc;
        int a, b, c, d, t, start, sweep; // line: (a, b)-(c, d); arc: centre (a, b), radius c
    };
    constexpr Case kCases[] = {
        // the radii of the discs nearest the surface's middle pixel (its table points lie
        // up to 700 pixels inside the circle)
        {"half-turn arc", true, 33, 22, 1000000, 0, 2 * 999348, 10, 200},
        {"quarter arc", true, 33, 22, 1000000, 0, 2 * 999349, 30, 90},
        {"shallow line", false, -1216195, 648705, 583805, 1248705, 2000000, 0, 0},
        {"steep line", false, 770176, 1042558, 1170176, -557442, 2000001, 0, 0},
    };
    for (const Case &k : kCases) {
        SCOPED_TRACE(k.name);
        // Coverage is read back as a raw value other than zero, so what the previous shape drew
        // has to be gone first.
        std::memset(quib_ui_back_buf(), 0, bytes());
        const auto started = std::chrono::steady_clock::now();
        if (k.arc)
            quib_gfx_ring_arc(k.a, k.b, k.c, k.t, k.start, k.sweep, 0xFFFFFF);
        else
            quib_gfx_line(k.a, k.b, k.c, k.d, k.t, 0xFFFFFF);
        kit_time += std::chrono::steady_clock::now() - started;
        // The slow oracle. A pixel outside the shape is tested against the whole chain: the
        // shallow line spans 1800000 columns, which makes 1800002 centres for one pixel, so few
        // pixels can be asked about.
        auto covers = [&](int x, int y) {
            return k.arc ? arc_covers(k.a, k.b, k.c, k.t, k.start, k.sweep, x, y)
                         : chain_covers(k.a, k.b, k.c, k.d, k.t, x, y);
        };
        int edges = 0;
        // the first pair of neighbours along (x, y) + i (sx, sy) that differ
        auto check_edge = [&](int x, int y, int sx, int sy) {
            // Stops one short of the far side because pairs are compared: along a row of 67 pixels
            // the last pair is columns 65 and 66.
            for (; x + sx < quib_ui_width() && y + sy < quib_ui_height(); x += sx, y += sy) {
                const bool in0 = raw_px(x, y) != 0, in1 = raw_px(x + sx, y + sy) != 0;
                // Neighbours that agree say little; the place where drawn turns into not drawn is
                // where an error of one pixel in the radius or the centre would show.
                if (in0 == in1) continue;
                ++edges;
                EXPECT_EQ(in0, covers(x, y)) << "(" << x << ", " << y << ")";
                EXPECT_EQ(in1, covers(x + sx, y + sy)) << "(" << x + sx << ", " << y + sy << ")";
                return;
            }
        };
        for (int y : {2, 21, 40}) check_edge(0, y, 1, 0);
        for (int x : {5, 33, 60}) check_edge(x, 0, 0, 1);
        // Without this a shape that filled the surface or missed it would pass with hardly
        // anything checked.
        EXPECT_GT(edges, 0) << "no edge crosses the rows and columns looked at";
        EXPECT_EQ(raw_px(0, 0) != 0, covers(0, 0));
        EXPECT_EQ(raw_px(66, 44) != 0, covers(66, 44));
    }
    const auto started = std::chrono::steady_clock::now();
    // Discs of radius 999999000 on an arc of radius 1000000000. No pixels are checked here; the
    // call just adds to the time limit below.
    quib_gfx_ring_arc(20, 30, 1000000000, 2 * 999999000, 100, 60, 0xFFFFFF);
    kit_time += std::chrono::steady_clock::now() - started;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(kit_time).count(), 1000)
        << "the discs nearly tie along thousands of centres of every segment";
}

// [SECTION] edge cases ---------------------------------------------------------------------------

TEST_P(PrimitivesBothDepths, AlphaZeroDrawsNothingAndAlpha255IsOpaque) {
    fill_noise(6);
    const std::vector<uint8_t> before = pixels();
    quib_ui_fill_rect_alpha(10, 10, 50, 50, 0xFFFFFF, 0);
    // A negative alpha must act like zero: no pixel changes and no rectangle is marked.
    quib_gfx_fill_round_alpha(10, 10, 50, 50, 8, 0xFFFFFF, -3);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(gfx::dirty_count(), 0);

    quib_ui_fill_rect_alpha(10, 10, 50, 50, 0x336699, 255);
    const std::vector<uint8_t> translucent = pixels();
    // Goes back to the noise before the opaque fill, so that the two results are reached
    // independently and can be compared whole.
    set_pixels(before);
    quib_ui_fill_rect(10, 10, 50, 50, 0x336699);
    EXPECT_EQ(pixels(), translucent);
    EXPECT_EQ(read_px(30, 30), stored(0x336699, GetParam()));
}

TEST_F(PrimitiveTest, WhiteOverBlackAtHalfAlphaGivesTheTruncatedRgb565Channels) {
    init_surface(64, 64, 16);
    quib_ui_fill_rect_alpha(0, 0, 64, 64, 0xFFFFFF, 128);
    for (int x : {0, 7, 8, 63}) { // lanes of a vector run and its tail alike
        const uint32_t v = raw_px(x, 5);
        // 128 * 31 / 255 is 15.6 and 128 * 63 / 255 is 31.6; both are cut down, where rounding
        // would give 16 and 32.
        EXPECT_EQ(v >> 11, 15u);
        EXPECT_EQ((v >> 5) & 63, 31u);
        EXPECT_EQ(v & 31, 15u);
    }
}

TEST_F(PrimitiveTest, TranslucentStoresAt32BitsForceThePadByte) {
    init_surface(16, 4, 32);
    quib_ui_fill_rect_alpha(0, 0, 16, 4, 0xFFFFFF, 128);
    // from zero: (128 * 255) / 255 = 128 in every channel, the pad byte 0xFF
    EXPECT_EQ(raw_px(3, 1), 0x808080FFu);
    EXPECT_EQ(raw_px(15, 3), 0x808080FFu);
}

TEST_P(PrimitivesBothDepths, RoundedRectangleCornersAndOutlines) {
    // A radius above half the height draws square: its corner pixels are set.
    quib_gfx_fill_round(10, 10, 40, 20, 11, 0xFFFFFF);
    // A height of 20 is below 2 * 11, so no corner is cut and the whole 800 pixels are set.
    EXPECT_EQ(drawn_count(), 40 * 20);
    EXPECT_NE(raw_px(10, 10), 0u);
    EXPECT_NE(raw_px(49, 29), 0u);

    // A proper radius cuts the corners.
    init_surface(480, 720, GetParam());
    quib_gfx_fill_round(10, 10, 40, 30, 10, 0xFFFFFF);
    // The corner centre is (20, 20), so this pixel is outside radius 10, while (20, 10) and (10,
    // 20) lie straight above and left of the centre at exactly that distance and belong to the
    // shape.
    EXPECT_EQ(raw_px(10, 10), 0u);
    EXPECT_NE(raw_px(20, 10), 0u);
    EXPECT_NE(raw_px(10, 20), 0u);

    // An outline two pixels wide (or high) has no inner part: every inside pixel is border.
    for (const Rect r : {Rect{5, 5, 2, 12}, Rect{5, 5, 12, 2}, Rect{5, 5, 1, 1}}) {
        init_surface(480, 720, GetParam());
        quib_ui_draw_rect_round(r.x, r.y, r.w, r.h, 3, 0xFFFFFF);
        EXPECT_EQ(drawn_count(), r.w * r.h);
        EXPECT_EQ(gfx::dirty_count(), 1);
    }
}

TEST_P(PrimitivesBothDepths, CircleAndLineSizes) {
    quib_gfx_fill_circle(100, 100, 1, 0xFFFFFF);
    // The centre and its four direct neighbours; a diagonal one has squared distance 2, more than
    // 1.
    EXPECT_EQ(drawn_count(), 5);
    EXPECT_NE(raw_px(100, 99), 0u);
    EXPECT_NE(raw_px(101, 100), 0u);
    EXPECT_EQ(raw_px(101, 101), 0u);
    ASSERT_EQ(gfx::dirty_count(), 1);
    EXPECT_EQ(gfx::dirty_at(0).w, 3);

    // From a point to itself at thickness 2 the line is a circle of radius 2.
    init_surface(480, 720, GetParam());
    quib_gfx_line(200, 200, 200, 200, 2, 0xFFFFFF);
    const std::vector<uint8_t> line = pixels();
    const Rect marked = gfx::dirty_at(0);
    init_surface(480, 720, GetParam());
    quib_gfx_fill_circle(200, 200, 2, 0xFFFFFF);
    EXPECT_EQ(pixels(), line);
    EXPECT_EQ(gfx::dirty_at(0).w, marked.w);
    // A radius of 2 holds 13 pixels, which also rules out that line and circle match because both
    // drew the radius 1 disc.
    EXPECT_EQ(drawn_count(), 13);

    // Thin lines are one pixel wide and mark nothing.
    init_surface(480, 720, GetParam());
    quib_gfx_line(10, 10, 40, 20, 3, 0xFFFFFF);
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_FALSE(gfx::dirty_is_full());
    EXPECT_NE(raw_px(10, 10), 0u);
    EXPECT_NE(raw_px(40, 20), 0u);
    // Both end columns are included, 10 to 40, so the box is 31 wide and not 30.
    EXPECT_EQ(drawn_box().w, 31);
}

TEST_P(PrimitivesBothDepths, RingExtentsAndArcSweeps) {
    quib_gfx_ring_arc(240, 200, 30, 4, 0, 360, 0xFFFFFF);
    // The outer radius is 30 + 4 / 2 = 32, so columns 208 and 272 are the last ones set in the
    // centre row and 207 and 273 are already free.
    EXPECT_NE(raw_px(208, 200), 0u);
    EXPECT_NE(raw_px(272, 200), 0u);
    EXPECT_EQ(raw_px(207, 200), 0u);
    EXPECT_EQ(raw_px(273, 200), 0u);
    EXPECT_NE(raw_px(240, 172), 0u); // inner radius 28 is part of the ring
    EXPECT_EQ(raw_px(240, 173), 0u);
    const std::vector<uint8_t> full = pixels();

    init_surface(480, 720, GetParam());
    quib_gfx_ring_arc(240, 200, 30, 4, 77, 0, 0xFFFFFF);
    EXPECT_EQ(drawn_count(), 0);
    EXPECT_EQ(gfx::dirty_count(), 0);

    init_surface(480, 720, GetParam());
    quib_gfx_ring_arc(240, 200, 30, 4, 0, -360, 0xFFFFFF);
    EXPECT_EQ(pixels(), full);

    // -90 is taken as 270 degrees counter-clockwise: from 0 (right) over the top and left
    // to the bottom, leaving the lower right quarter empty.
    init_surface(480, 720, GetParam());
    quib_gfx_ring_arc(240, 200, 30, 4, 0, -90, 0xFFFFFF);
    const std::vector<uint8_t> minus90 = pixels();
    EXPECT_NE(raw_px(240, 170), 0u); // top
    EXPECT_NE(raw_px(210, 200), 0u); // left
    EXPECT_NE(raw_px(240, 230), 0u); // bottom
    // 21 right and 21 down gives 882, between 28 squared (784) and 32 squared (1024): a full ring
    // would set this pixel, so it being empty shows the missing quarter.
    EXPECT_EQ(raw_px(261, 221), 0u); // lower right
    init_surface(480, 720, GetParam());
    quib_gfx_ring_arc(240, 200, 30, 4, 0, 270, 0xFFFFFF);
    EXPECT_EQ(pixels(), minus90);
}

TEST_P(PrimitivesBothDepths, IconSizesPlacementAndDirtyCell) {
    // Icon 7 (a dot of 7x7) keeps its own size at height 0 and doubles at 14.
    quib_gfx_blit_icon(SB_ICON_WIFI_WEAK, 100, 0, 0, 0xFFFFFF, 14);
    EXPECT_EQ(drawn_box().w, 7);
    EXPECT_EQ(drawn_box().h, 7);
    EXPECT_EQ(drawn_box().x, 100 + (32 - 7) / 2);
    EXPECT_EQ(drawn_box().y, 14 - 7 / 2);
    ASSERT_EQ(gfx::dirty_count(), 1);
    EXPECT_EQ(gfx::dirty_at(0).x, 100);
    EXPECT_EQ(gfx::dirty_at(0).y, 0);
    EXPECT_EQ(gfx::dirty_at(0).w, 32);
    EXPECT_EQ(gfx::dirty_at(0).h, 28);

    init_surface(480, 720, GetParam());
    quib_gfx_blit_icon(SB_ICON_WIFI_WEAK, 100, 0, 14, 0xFFFFFF, 14);
    // The height asked for is the height of the trimmed picture, and the width follows in
    // proportion: 7 * 14 / 7 = 14.
    EXPECT_EQ(drawn_box().w, 14);
    EXPECT_EQ(drawn_box().h, 14);

    // Icon 0 is 30x22: at height 20 it is 30 * 20 / 22 = 27 wide, centred in the cell.
    init_surface(480, 720, GetParam());
    quib_gfx_blit_icon(SB_ICON_WIFI, 100, 0, 20, 0xFFFFFF, 14);
    // The left edge is 100 + (32 - 27) / 2 = 102 and the top is 14 - 20 / 2 = 4, both with
    // truncating division.
    EXPECT_EQ(drawn_box().x, 102);
    EXPECT_EQ(drawn_box().w, 27);
    EXPECT_EQ(drawn_box().y, 4);
    EXPECT_EQ(drawn_box().h, 20);

    init_surface(480, 720, GetParam());
    quib_gfx_blit_icon(SB_ICON_COUNT, 100, 0, 20, 0xFFFFFF, 14);
    quib_gfx_blit_icon(-1, 100, 0, 20, 0xFFFFFF, 14);
    EXPECT_EQ(drawn_count(), 0);
    EXPECT_EQ(gfx::dirty_count(), 0);
}

TEST_F(PrimitiveTest, IconsOn32BitSurfacesBlendIn8BitChannels) {
    init_surface(64, 64, 32);
    quib_ui_clear(0x204060);
    quib_gfx_blit_icon(SB_ICON_WIFI_WEAK, 0, 0, 0, 0xFFFFFF, 14);
    bool partial = false;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t v = raw_px(x, y);
            // The pad byte must be 0xFF on background and icon pixels alike.
            EXPECT_EQ(v & 0xFF, 0xFFu);
            const uint32_t r = v >> 24;
            // Pure background and full white say nothing about the blend, so the search below
            // handles partly covered pixels alone.
            if (r == 0x20 || r == 0xFF) continue;
            // k sixteenths of white over 0x20, 0x40, 0x60, by the same k in every channel
            uint32_t k = 1;
            while (k < 15 && r != (255 * k + 0x20 * (16 - k)) >> 4) ++k;
            // The loop stops at 15 when no smaller k fits, so reaching 15 counts as no match. As
            // an example, k = 8 over 0x20 gives (2040 + 256) >> 4 = 143.
            ASSERT_LT(k, 15u) << "red " << r;
            EXPECT_EQ((v >> 16) & 0xFF, (255 * k + 0x40 * (16 - k)) >> 4);
            EXPECT_EQ((v >> 8) & 0xFF, (255 * k + 0x60 * (16 - k)) >> 4);
            partial = true;
        }
    // Guards against a picture with hard edges, for which the loop would have checked no blend at
    // all.
    EXPECT_TRUE(partial);
}

TEST_P(PrimitivesBothDepths, RgbaOpacityScalesThePixelAlpha) {
    const uint8_t px[4] = {0xFF, 0xFF, 0xFF, 255};
    quib_gfx_blit_rgba(5, 5, 1, 1, px, 128);
    const uint32_t blended = raw_px(5, 5);
    quib_ui_fill_rect_alpha(6, 5, 1, 1, 0xFFFFFF, 128);
    // 128 * 255 / 255 leaves an alpha of 128, so the image pixel must equal a plain translucent
    // fill next to it, painted over the same blank background.
    EXPECT_EQ(blended, raw_px(6, 5));
    EXPECT_NE(blended, 0u);
    ASSERT_GE(gfx::dirty_count(), 1);
    EXPECT_EQ(gfx::dirty_at(0).x, 5);

    quib_gfx_blit_rgba(5, 6, 1, 1, px, 255);
    EXPECT_EQ(read_px(5, 6), stored(0xFFFFFF, GetParam()));
    const uint8_t faint[4] = {0xFF, 0xFF, 0xFF, 1};
    quib_gfx_blit_rgba(5, 7, 1, 1, faint, 254); // 254 * 1 / 255 = 0: nothing
    EXPECT_EQ(raw_px(5, 7), 0u);
    // A null picture must simply return; there is no pixel to compare afterwards.
    quib_gfx_blit_rgba(5, 8, 1, 1, nullptr, 255);
}

TEST_P(PrimitivesBothDepths, ClearPaintsOnlyTheClipBox) {
    quib_gfx_clip_push(100, 120, 50, 40);
    quib_ui_clear(0xFFFFFF);
    quib_gfx_clip_pop();
    EXPECT_EQ(drawn_box().x, 100);
    EXPECT_EQ(drawn_box().y, 120);
    EXPECT_EQ(drawn_count(), 50 * 40);
    EXPECT_FALSE(gfx::dirty_is_full());
    ASSERT_EQ(gfx::dirty_count(), 1);
    EXPECT_EQ(gfx::dirty_at(0).w, 50);

    // The clip is gone by now, so the same call covers the whole surface and sets the full flag,
    // checked at the first and the last pixel.
    quib_ui_clear(0x010203);
    EXPECT_TRUE(gfx::dirty_is_full());
    EXPECT_EQ(read_px(0, 0), stored(0x010203, GetParam()));
    EXPECT_EQ(read_px(479, 719), stored(0x010203, GetParam()));
}

TEST_F(PrimitiveTest, ClearOfAnOddWidthSurfaceReachesTheLastPixel) {
    init_surface(7, 3, 16);
    quib_ui_clear(0xFFFFFF);
    // Seven 16-bit pixels make 14 bytes a row, not a multiple of four, so a clear that writes
    // pixels in pairs has one left over.
    EXPECT_EQ(drawn_count(), 21);
}

TEST_P(PrimitivesBothDepths, LinesFarLongerThanTheScreenDrawTheirVisiblePart) {
    // The ends are 4000000000 apart, more than an int can hold. Thickness 6 gives discs of radius
    // 3, hence rows 297 to 303, 7 in all.
    quib_gfx_line(-2000000000, 300, 2000000000, 300, 6, 0xFFFFFF);
    EXPECT_EQ(drawn_box().x, 0);
    EXPECT_EQ(drawn_box().w, 480);
    EXPECT_EQ(drawn_box().y, 297);
    EXPECT_EQ(drawn_box().h, 7);
    // From here on the calls have no expectations of their own: with coordinates at the ends of
    // the int range they have to return without crashing or running on.
    quib_gfx_ring_arc(240, 360, INT32_MAX, 4, 0, 90, 0xFFFFFF);
    quib_gfx_fill_circle(INT32_MAX, INT32_MIN, INT32_MAX, 0xFFFFFF);
    quib_gfx_fill_round(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, 0xFFFFFF);
    quib_gfx_blit_icon(0, INT32_MAX, 0, INT32_MAX, 0xFFFFFF, INT32_MIN);
}

TEST_F(PrimitiveTest, TableCosineAndSine) {
    // Three turns each way, so negative angles and those beyond one turn are reduced correctly;
    // the arcs rely on this, as they pass g % 360, which is negative for a negative start.
    for (int d = -1080; d <= 1080; ++d) {
        SCOPED_TRACE(d);
        const double rad = d * 3.14159265358979323846 / 180;
        EXPECT_EQ(gfx::m_cos_deg(d), int(std::lround(1024 * std::cos(rad))));
        EXPECT_EQ(gfx::m_sin_deg(d), int(std::lround(1024 * std::sin(rad))));
    }
    // The remainders are -128 and 127, inside the range checked above, so the extremes are tied to
    // values already compared with the library functions.
    EXPECT_EQ(gfx::m_cos_deg(INT32_MIN), gfx::m_cos_deg(INT32_MIN % 360));
    EXPECT_EQ(gfx::m_sin_deg(INT32_MAX), gfx::m_sin_deg(INT32_MAX % 360));
}

TEST_F(PrimitiveTest, NothingIsDrawnWithoutASurface) {
    init_surface(32, 32, 16);
    // Shutting down after a successful init leaves the state without a buffer; each call below has
    // to notice that itself and neither draw nor mark.
    quib_ui_shutdown();
    quib_ui_clear(0xFFFFFF);
    quib_ui_fill_rect(0, 0, 10, 10, 0xFFFFFF);
    quib_ui_fill_rect_alpha(0, 0, 10, 10, 0xFFFFFF, 100);
    quib_gfx_fill_round(0, 0, 10, 10, 3, 0xFFFFFF);
    quib_gfx_fill_circle(5, 5, 3, 0xFFFFFF);
    quib_gfx_line(0, 0, 9, 9, 6, 0xFFFFFF);
    quib_gfx_ring_arc(5, 5, 4, 2, 0, 180, 0xFFFFFF);
    quib_gfx_blit_icon(0, 0, 0, 0, 0xFFFFFF, 14);
    const uint8_t px[4] = {1, 2, 3, 255};
    quib_gfx_blit_rgba(0, 0, 1, 1, px, 255);
    EXPECT_EQ(quib_ui_back_buf(), nullptr);
    EXPECT_EQ(gfx::dirty_count(), 0);
}

} // namespace
} // namespace quib::test
