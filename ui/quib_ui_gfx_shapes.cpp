// quib_ui_gfx shapes: rounded rectangles, circles and rings.
//
// Every shape is drawn as row spans: for each row it works out, in integer arithmetic, which
// columns its per-pixel rule accepts (the rounded-rectangle and distance tests) and stores or
// blends that run of pixels, cut to the top clip box. The runs give exactly the pixels the
// per-pixel rules give; the tests keep those rules as a reference. No allocation and no
// floating point while drawing. The run stores are ui/internal/quib_ui_gfx_spans.h.
// Symmetric shapes work out each row once for it and its mirror.
//
// Sections: [SECTION] rounded rectangles, [SECTION] circles and rings. Thick lines and arcs,
// unions of discs, are quib_ui_gfx_lines.cpp.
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

    // The rows at the top (and as many at the bottom) that the corners cut.
    int64_t corner_rows() const { return square_ ? 0 : r_; }

  private:
    int64_t x_, y_, w_, h_, r_;
    bool square_;
    RowRoot root_;
};

// The rows y..y+h-1 of a shape symmetric about their middle, in pairs: paint(u, row, mirror)
// for each upper row u (up to upper_last) whose pair reaches the box, row and mirror the rows of
// the pair that lie in it (equal when only one does, or when u is the middle row), so that the run
// of u is worked out once for both and no row is painted twice.
template <class Paint>
void mirrored_rows(const Box &box, int64_t y, int64_t h, Paint paint,
                   int64_t upper_last = INT64_MAX) {
    const int64_t sum = 2 * y + h - 1; // of each upper row and its lower one
    const int64_t middle = std::min(sum >= 0 ? sum / 2 : -((1 - sum) / 2), upper_last);
    const int64_t top = box.top, bottom = box.bottom - 1;
    auto rows = [&](int64_t from, int64_t to) {
        for (int64_t u = std::max(from, y); u <= std::min(to, middle); ++u) {
            const int64_t l = sum - u;
            const bool upper = u >= top && u <= bottom, lower = l >= top && l <= bottom;
            if (!upper && !lower) continue;
            const auto row = static_cast<int>(upper ? u : l);
            paint(u, row, upper && lower ? static_cast<int>(l) : row);
        }
    };
    // Upper rows in the box, and upper rows whose lower row is: one range when they meet.
    const int64_t a0 = top, a1 = bottom, b0 = sum - bottom, b1 = sum - top;
    if (a0 <= b1 + 1 && b0 <= a1 + 1) return rows(std::min(a0, b0), std::max(a1, b1));
    rows(std::min(a0, b0), std::min(a1, b1));
    rows(std::max(a0, b0), std::max(a1, b1));
}

// Rows of the 1-pixel border: the outer run less the inner shape's run, at most two runs.
// The inner shape has the same middle row.
void paint_round_border(const Pen &pen, int64_t x, int64_t y, int64_t w, int64_t h, int64_t r) {
    RoundRows outer(x, y, w, h, r);
    const bool has_inner = w > 2 && h > 2;
    RoundRows inner(x + 1, y + 1, w - 2, h - 2, std::max<int64_t>(r - 1, 0));
    mirrored_rows(pen.box(), y, h, [&](int64_t u, int row, int mirror) {
        int64_t a = 0, b = 0, ia = 0, ib = 0;
        if (!outer.row(u, a, b)) return;
        if (!has_inner || !inner.row(u, ia, ib) || ia > ib) {
            pen.cols_mirrored(row, mirror, a, b);
            return;
        }
        pen.cols_mirrored(row, mirror, a, std::min(b, ia - 1));
        pen.cols_mirrored(row, mirror, std::max(a, ib + 1), b);
    });
}

// The straight band between the corners is one run on every row; only the corner rows are
// worked out, once for each pair.
void paint_round_fill(const Pen &pen, int64_t x, int64_t y, int64_t w, int64_t h, int64_t r) {
    if (w <= 0 || h <= 0) return;
    RoundRows shape(x, y, w, h, r);
    const int64_t corner = shape.corner_rows();
    const Box &box = pen.box();
    const int64_t band_end = std::min<int64_t>(y + h - corner, box.bottom);
    for (int64_t py = std::max<int64_t>(y + corner, box.top); py < band_end; ++py)
        pen.cols(static_cast<int>(py), x, x + w - 1);
    mirrored_rows(
        box, y, h,
        [&](int64_t u, int row, int mirror) {
            int64_t a = 0, b = 0;
            if (shape.row(u, a, b)) pen.cols_mirrored(row, mirror, a, b);
        },
        y + corner - 1);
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

} // namespace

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

} // namespace quib::gfx

extern "C" void quib_gfx_fill_circle(int cx, int cy, int radius, uint32_t colour) {
    fill_disc(cx, cy, radius, colour);
}
