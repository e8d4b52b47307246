// quib_ui_gfx shapes: rounded rectangles, circles and rings, thick lines and arcs.
//
// Every shape is drawn as row spans: for each row it works out, in integer arithmetic, which
// columns its per-pixel rule accepts (the rounded-rectangle and distance tests) and stores or
// blends that run of pixels, cut to the top clip box. The runs give exactly the pixels the
// per-pixel rules give; the tests keep those rules as a reference. No allocation and no
// floating point while drawing. The run stores are ui/internal/quib_ui_gfx_spans.h.
//
// Sections: [SECTION] rounded rectangles, [SECTION] circles and rings, [SECTION] lines and arcs.
#include "quib_ui_gfx.h"

#include "internal/quib_ui_gfx_spans.h"

#include <algorithm>

using namespace quib::gfx;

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
