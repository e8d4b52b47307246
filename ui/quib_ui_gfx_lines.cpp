// quib_ui_gfx lines and arcs: a thick line is the union of the discs along its steps, drawn as
// one shape whose rows are each stored once, and so is each stretch of a thick arc that turns
// neither coordinate back; thin ones are single pixels per step. Each row's run comes from
// the first and last centres within reach of it, so the work follows the rows the shape
// covers on the surface, not its length or thickness. The dirty list ends as the discs
// marking themselves one by one would leave it. Integer arithmetic only, no allocation.
// Circles, rings and the run stores are quib_ui_gfx_shapes.cpp and
// ui/internal/quib_ui_gfx_spans.h.
//
// Sections: [SECTION] tables, [SECTION] steps, [SECTION] row reach, [SECTION] thick lines,
// [SECTION] dirty marks, [SECTION] lines, [SECTION] arcs, [SECTION] C API.
#include "quib_ui_gfx.h"

#include "internal/quib_ui_gfx_spans.h"

#include <algorithm>

using namespace quib::gfx;

namespace quib::gfx {
namespace {

// [SECTION] tables ---------------------------------------------------------------------------

// round(1024 * cos(d degrees)) for d = 0..90.
constexpr int32_t m_cos90[91] = {
    1024, 1024, 1023, 1023, 1022, 1020, 1018, 1016, 1014, 1011, 1008, 1005, 1002, 998, 994, 989,
    984,  979,  974,  968,  962,  956,  949,  943,  935,  928,  920,  912,  904,  896, 887, 878,
    868,  859,  849,  839,  828,  818,  807,  796,  784,  773,  761,  749,  737,  724, 711, 698,
    685,  672,  658,  644,  630,  616,  602,  587,  573,  558,  543,  527,  512,  496, 481, 465,
    449,  433,  416,  400,  384,  367,  350,  333,  316,  299,  282,  265,  248,  230, 213, 195,
    178,  160,  143,  125,  107,  89,   71,   54,   36,   18,   0};

// An arc of less than a full turn has at most 359 / 2 + 1 segments.
constexpr int kMaxArcSegments = 180;
// Arcs whose discs have at most this radius are painted as chains of discs.
constexpr int64_t kChainRadius = 48;

int reduce_deg(int64_t deg) {
    const auto d = static_cast<int>(deg % 360);
    return d < 0 ? d + 360 : d;
}

// [SECTION] steps ----------------------------------------------------------------------------

// floor((p * m + c) / q) for consecutive m, stepped without dividing: one division when it
// is placed, then an add and a compare per step either way. Callers keep p * m + c in 64 bits.
class FloorSeq {
  public:
    FloorSeq(uint64_t p, uint64_t c, uint64_t q)
        : p_(p), c_(c), q_(q), whole_(p / q), frac_(p % q) {}
    void seek(uint64_t m) {
        const uint64_t v = p_ * m + c_;
        value_ = static_cast<int64_t>(v / q_);
        rem_ = v % q_;
    }
    // The same for an m below zero, where p * m + c may be negative (|p * m| < 2^63).
    void seek_signed(int64_t m) {
        if (m >= 0) return seek(static_cast<uint64_t>(m));
        const auto q = static_cast<int64_t>(q_);
        const int64_t v = static_cast<int64_t>(p_) * m + static_cast<int64_t>(c_);
        value_ = v / q - (v % q < 0);
        rem_ = static_cast<uint64_t>(v - value_ * q);
    }
    void next() {
        value_ += static_cast<int64_t>(whole_);
        rem_ += frac_;
        if (rem_ >= q_) rem_ -= q_, ++value_;
    }
    void prev() {
        value_ -= static_cast<int64_t>(whole_);
        if (rem_ < frac_) rem_ += q_, --value_;
        rem_ -= frac_;
    }
    int64_t value() const { return value_; }
    uint64_t rem() const { return rem_; }
    uint64_t divisor() const { return q_; }
    uint64_t step_p() const { return p_; }

  private:
    uint64_t p_, c_, q_, whole_, frac_;
    int64_t value_ = 0;
    uint64_t rem_ = 0;
};

// One axis of a line's steps, mirrored so that it grows: the coordinate of step i (0..n) is
// origin + floor(d * i / n), with d < n.
struct StepAxis {
    int64_t origin;
    uint64_t d;
    int64_t n;
    int sign; // the surface coordinate is sign * the mirrored one

    static StepAxis of(int64_t from, int64_t delta, int64_t n) {
        const int sign = delta < 0 ? -1 : 1;
        return {sign * from, static_cast<uint64_t>(sign * delta), n, sign};
    }
    int64_t at(int64_t i) const {
        return origin +
               static_cast<int64_t>(d * static_cast<uint64_t>(i) / static_cast<uint64_t>(n));
    }
    // The first step whose coordinate reaches v; n + 1 when none does.
    int64_t first_reaching(int64_t v) const {
        if (v <= origin) return 0;
        const auto m = static_cast<uint64_t>(v - origin);
        if (m > d) return n + 1;
        return static_cast<int64_t>((m * static_cast<uint64_t>(n) + d - 1) / d);
    }
    // The surface's inclusive range [lo, hi] in mirrored coordinates.
    void mirror(int64_t lo, int64_t hi, int64_t &mlo, int64_t &mhi) const {
        mlo = sign > 0 ? lo : -hi;
        mhi = sign > 0 ? hi : -lo;
    }
};

struct StepRange {
    int64_t first, last; // empty when first > last
};

// The steps of a line whose centre lies within reach of the clip box on both axes: every
// other step's disc misses the box, so it neither draws nor marks anything.
StepRange steps_near(const StepAxis &ax, const StepAxis &ay, const Box &c, int64_t reach) {
    StepRange range{0, ax.n};
    auto cut = [&](const StepAxis &axis, int64_t lo, int64_t hi) {
        int64_t mlo = 0, mhi = 0;
        axis.mirror(lo - reach, hi - 1 + reach, mlo, mhi);
        range.first = std::max(range.first, axis.first_reaching(mlo));
        range.last = std::min(range.last, axis.first_reaching(mhi + 1) - 1);
    };
    cut(ax, c.left, c.right);
    cut(ay, c.top, c.bottom);
    return range;
}

// [SECTION] row reach ------------------------------------------------------------------------

// Half-widths of a disc's rows, h(k) = floor(sqrt(r^2 - k^2)) for 0 <= k <= r: tabled for
// as many rows as a surface can have, worked out one by one beyond.
class HalfWidths {
  public:
    explicit HalfWidths(int64_t r)
        : r2_(static_cast<uint64_t>(r) * static_cast<uint64_t>(r)),
          n_(std::min<int64_t>(r, kTable - 1) + 1) {
        RowRoot root;
        for (int64_t k = 0; k < n_; ++k) table_[k] = static_cast<int32_t>(disc_half(root, r2_, k));
    }
    int64_t operator()(int64_t k) const {
        if (k < n_) return table_[k];
        return static_cast<int64_t>(
            isqrt(r2_ - static_cast<uint64_t>(k) * static_cast<uint64_t>(k)));
    }
    // The same for neighbouring k one after another, walked from the last root past the table.
    int64_t operator()(int64_t k, RowRoot &root) const {
        if (k < n_) return table_[k];
        return static_cast<int64_t>(
            root(r2_ - static_cast<uint64_t>(k) * static_cast<uint64_t>(k)));
    }

  private:
    static constexpr int kTable = kMaxSide + 1;
    uint64_t r2_;
    int64_t n_;
    int32_t table_[kTable];
};

// The greatest w(k) = floor(p k / q) + h(k) over a window of distances k, with the greatest
// t(k) = p k mod q among the k where it is reached, for windows that move one way (up or down)
// from one call to the next. w is less than two below the concave g(k) = p k / q +
// sqrt(r^2 - k^2) and never above it, so a walk from near g's peak that meets
// w(k) <= greatest - 2 has passed the point where g falls below the greatest, and every k
// further on is lower: it covers the distances where the discs nearly tie, however far the
// discs reach. A window that moves keeps its greatest while the k where it is reached stay
// inside, and only looks at the distances that come in; it walks again when they leave.
class PeakWindow {
  public:
    struct Greatest {
        int64_t w;
        uint64_t t;
    };

    PeakWindow(uint64_t p, uint64_t q, int64_t peak, const HalfWidths &h, bool moves_up)
        : p_(p), q_(q), peak_(peak), h_(h), up_(moves_up) {}

    Greatest over(int64_t k1, int64_t k2) {
        const bool keeps =
            valid_ && (up_ ? k1 >= lo_ && k1 <= held_lo_ && k1 <= hi_ + 1 && k2 >= hi_
                           : k2 <= hi_ && k2 >= held_hi_ && k2 >= lo_ - 1 && k1 <= lo_);
        if (!keeps) {
            walk(k1, k2);
        } else if (up_) {
            for (int64_t k = hi_ + 1; k <= k2; ++k) take(k, at(k));
        } else {
            for (int64_t k = lo_ - 1; k >= k1; --k) take(k, at(k));
        }
        lo_ = k1, hi_ = k2;
        return best_;
    }

  private:
    Greatest at(int64_t k) const {
        const uint64_t pk = p_ * static_cast<uint64_t>(k); // k <= r < 2^31, p <= 2^32
        return {static_cast<int64_t>(pk / q_) + h_(k), pk % q_};
    }
    void take(int64_t k, Greatest v) {
        if (v.w > best_.w) {
            best_ = v, held_lo_ = held_hi_ = k;
        } else if (v.w == best_.w) {
            best_.t = std::max(best_.t, v.t);
            held_lo_ = std::min(held_lo_, k), held_hi_ = std::max(held_hi_, k);
        }
    }
    void walk(int64_t k1, int64_t k2) {
        valid_ = true;
        best_ = {INT64_MIN, 0};
        const int64_t from = std::clamp(peak_, k1, k2);
        FloorSeq down(p_, 0, q_);
        down.seek(static_cast<uint64_t>(from));
        take(from, at(from));
        FloorSeq up = down;
        RowRoot root;
        for (int64_t k = from + 1; k <= k2; ++k) {
            up.next();
            const int64_t w = up.value() + h_(k, root);
            if (w <= best_.w - 2) break;
            take(k, {w, up.rem()});
        }
        for (int64_t k = from - 1; k >= k1; --k) {
            down.prev();
            const int64_t w = down.value() + h_(k, root);
            if (w <= best_.w - 2) break;
            take(k, {w, down.rem()});
        }
    }

    uint64_t p_, q_;
    int64_t peak_;
    const HalfWidths &h_;
    bool up_, valid_ = false;
    int64_t lo_ = 0, hi_ = 0, held_lo_ = 0, held_hi_ = 0;
    Greatest best_{INT64_MIN, 0};
};

// [SECTION] thick lines ----------------------------------------------------------------------

// A thick line as one shape: the union of discs of radius r at its steps, in coordinates
// mirrored so that both grow with the step. Its steps fall on rows 0..b from the first
// centre's row (centre rows), and the steps on one centre row are consecutive columns
// xa(m)..xb(m), each row's starting where the last row's ended or one further. So on any
// surface row the discs of one centre row m cover the one run xa(m) - h(k)..xb(m) + h(k), k the
// distance between the rows, and the runs of neighbouring centre rows touch: the row is one
// run from the least start to the greatest end. A centre row above the surface row starts
// at or left of its mirror below it and has the same half-width, so the start is decided by
// the centre rows at or above the row and the end by those at or below it.
class ThickLine {
  public:
    ThickLine(const StepAxis &ax, const StepAxis &ay, int64_t r)
        : ax_(ax), ay_(ay), r_(r), steep_(ay.d >= ax.d), left_(seq(true)), right_(seq(false)),
          h_(r) {}

    // Rows of the box from the first row a disc reaches to the last, each stored once.
    void paint(const Pen &pen) const {
        const Box &c = pen.box();
        int64_t lo = 0, hi = 0, top = 0, bottom = 0;
        ax_.mirror(c.left, c.right - 1, lo, hi);
        ay_.mirror(c.top, c.bottom - 1, top, bottom);
        const Rows rows{std::max(top, ay_.origin - r_),
                        std::min(bottom, ay_.origin + last_row() + r_), lo, hi};
        paint_rows(pen, rows);
    }

  private:
    // Surface rows first..last and columns lo..hi, mirrored.
    struct Rows {
        int64_t first, last, lo, hi;
    };

    // The columns xa(m) = x0 + max(0, F(m) - 1) and xb(m) = x0 + min(a, F(m) - 2) of a shallow
    // line (a > b) and x0 + F(m) of a steep one, from sequences F of the centre row m.
    FloorSeq seq(bool starts) const {
        const uint64_t a = ax_.d, b = ay_.d;
        if (steep_) return {a, a, b + 1};
        if (b == 0) return {0, starts ? 1 : a + 2, 1};
        return {a + 1, starts ? b - 1 : a + b, b};
    }
    int64_t start_of(const FloorSeq &f) const {
        return ax_.origin + (steep_ ? f.value() : std::max<int64_t>(0, f.value() - 1));
    }
    int64_t end_of(const FloorSeq &f) const {
        return ax_.origin +
               (steep_ ? f.value() : std::min(static_cast<int64_t>(ax_.d), f.value() - 2));
    }
    int64_t last_row() const { return static_cast<int64_t>(ay_.d); }
    void store(const Pen &pen, int64_t y, int64_t a, int64_t b) const {
        if (a > b) return;
        const auto row = static_cast<int>(ay_.sign * y);
        if (ax_.sign > 0)
            pen.cols(row, a, b);
        else
            pen.cols(row, -b, -a);
    }
    // The greatest w(k) below, the greatest t(k) among its k, and whether they were found.
    struct Widest {
        int64_t reach;
        uint64_t t;
        bool valid;
    };
    Widest widest() const;
    void paint_rows(const Pen &pen, const Rows &rows) const;
    int64_t run_start(FloorSeq f, int64_t my, int64_t lo) const;
    int64_t run_end(FloorSeq f, int64_t my, int64_t hi) const;
    // The large radii's rows, kept out of line so that they leave the small radii's loops
    // as they were.
    [[gnu::noinline]] void paint_wide(const Pen &pen, const Rows &rows, const Widest &w,
                                      int64_t inner_first, int64_t inner_last) const;
    void paint_wide_ends(const Pen &pen, const Rows &rows, int64_t y0, int64_t y1) const;
    int64_t wide_start(PeakWindow &window, int64_t my) const;
    int64_t wide_end(PeakWindow &window, int64_t my) const;

    // Near the ends of the line, radii up to this walk every centre row within reach of a
    // surface row; larger ones take the greatest of a window of distances (PeakWindow).
    static constexpr int64_t kWalkRadius = 48;

    // How many rows above a surface row the centre that starts it furthest left lies, for
    // the line through the centres of slope s = p / q: where s = k / sqrt(r^2 - k^2), so
    // k = r p / sqrt(p^2 + q^2). Only a place to start the walk from: its exactness does not
    // matter, only that it falls among the rows that nearly tie.
    int64_t best_reach_row() const {
        const uint64_t p = left_.step_p(), q = left_.divisor();
        if (p == 0) return 0;
        using u128 = unsigned __int128;
        const u128 r2 = u128(static_cast<uint64_t>(r_)) * static_cast<uint64_t>(r_);
        const u128 p2 = u128(p) * p, q2 = u128(q) * q;
        return static_cast<int64_t>(isqrt(static_cast<uint64_t>(r2 * p2 / (p2 + q2))));
    }

    StepAxis ax_, ay_;
    int64_t r_;
    bool steep_;
    FloorSeq left_, right_;
    HalfWidths h_;
};

// Where every centre row within reach lies on the line, the run of a surface row needs no
// search. With F(m) = (p m + c) / q and its remainder e(m), F(m) - F(m - k) is p k / q plus
// one when e(m) < t(k) = p k mod q, and F(m + k) - F(m) is p k / q plus one when
// e(m) >= q - t(k). So the widest reach to the left, the greatest F(m) - F(m - k) + h(k), is
// the greatest w(k) = p k / q + h(k), plus one when e(m) lies below the greatest t(k) among
// the k of that greatest w(k); to the right the same with e(m) >= q - t(k).
ThickLine::Widest ThickLine::widest() const {
    Widest w{0, 0, false};
    // Without a row whose centre rows are all within reach (a line shorter than its discs
    // are wide) this is not needed; past a surface's height a search for every row is cheaper.
    if (last_row() < r_ + 2 || r_ > kMaxSide) return w;
    FloorSeq f(left_.step_p(), 0, left_.divisor());
    f.seek(0);
    w.reach = -1;
    for (int64_t k = 0; k <= r_; ++k, f.next()) {
        const int64_t reach = f.value() + h_(k);
        if (reach > w.reach) w.reach = reach, w.t = 0;
        if (reach == w.reach) w.t = std::max(w.t, f.rem());
    }
    w.valid = true;
    return w;
}

// Rows whose centre rows within reach all lie on the line take the two comparisons above
// (a shallow line's first start and last end are cut to it: its inner rows only); the few at
// either end of the line walk or search their centre rows.
void ThickLine::paint_rows(const Pen &pen, const Rows &rows) const {
    const Widest w = widest();
    const int64_t inner_first = std::max(rows.first, ay_.origin + r_ + 1);
    const int64_t inner_last =
        std::min(rows.last, w.valid ? ay_.origin + last_row() - 1 - r_ : inner_first - 1);
    if (r_ > kWalkRadius) return paint_wide(pen, rows, w, inner_first, inner_last);
    FloorSeq left = left_, right = right_;
    const auto m_first = std::clamp(rows.first - ay_.origin, int64_t{0}, last_row());
    left.seek(static_cast<uint64_t>(m_first));
    right.seek(static_cast<uint64_t>(m_first));
    auto row_at_end = [&](int64_t y) {
        const int64_t my = y - ay_.origin;
        const int64_t a = run_start(left, my, rows.lo), b = run_end(right, my, rows.hi);
        if (my >= 0 && my < last_row()) left.next(), right.next();
        store(pen, y, std::max(a, rows.lo), std::min(b, rows.hi));
    };
    int64_t y = rows.first;
    for (; y <= rows.last && y < inner_first; ++y) row_at_end(y);
    const uint64_t up = left_.divisor() - w.t; // e(m) + t >= q
    for (; y <= inner_last; ++y) {
        const int64_t a = start_of(left) - w.reach - (left.rem() < w.t);
        const int64_t b = end_of(right) + w.reach + (right.rem() >= up);
        left.next();
        right.next();
        store(pen, y, std::max(a, rows.lo), std::min(b, rows.hi));
    }
    for (; y <= rows.last; ++y) row_at_end(y);
}

// The rows of a line of large radius: those near its ends by windows of distances, the inner
// ones (for radii up to a surface's side) as above.
void ThickLine::paint_wide(const Pen &pen, const Rows &rows, const Widest &w, int64_t inner_first,
                           int64_t inner_last) const {
    paint_wide_ends(pen, rows, rows.first, std::min(rows.last, inner_first - 1));
    int64_t y = inner_first;
    if (y <= inner_last) {
        FloorSeq left = left_, right = right_;
        left.seek(static_cast<uint64_t>(y - ay_.origin));
        right.seek(static_cast<uint64_t>(y - ay_.origin));
        const uint64_t up = left_.divisor() - w.t;
        for (; y <= inner_last; ++y) {
            const int64_t a = start_of(left) - w.reach - (left.rem() < w.t);
            const int64_t b = end_of(right) + w.reach + (right.rem() >= up);
            left.next();
            right.next();
            store(pen, y, std::max(a, rows.lo), std::min(b, rows.hi));
        }
    }
    paint_wide_ends(pen, rows, y, rows.last);
}

// The start of surface row my cut to lo, from the centre rows at or above it nearest first;
// f stands on the nearest. Radii up to kWalkRadius only.
int64_t ThickLine::run_start(FloorSeq f, int64_t my, int64_t lo) const {
    const int64_t near = std::clamp<int64_t>(my, 0, last_row());
    const int64_t far = std::max<int64_t>(0, my - r_);
    int64_t k = my > near ? my - near : near - my;
    int64_t best = start_of(f) - h_(k);
    for (int64_t m = near; m > far && best > lo; --m) {
        f.prev();
        best = std::min(best, start_of(f) - h_(++k));
    }
    return best;
}

int64_t ThickLine::run_end(FloorSeq f, int64_t my, int64_t hi) const {
    const int64_t near = std::clamp<int64_t>(my, 0, last_row());
    const int64_t far = std::min(last_row(), my + r_);
    int64_t k = my > near ? my - near : near - my;
    int64_t best = end_of(f) + h_(k);
    for (int64_t m = near; m < far && best < hi; ++m) {
        f.next();
        best = std::max(best, end_of(f) + h_(++k));
    }
    return best;
}

// Rows y0..y1 near the ends of a line of large radius. The start of row my over the centre
// rows m = my - k at or above it is start(my) - floor(p k / q) - h(k), less one where
// e(my) < t(k): the greatest of a window of w(k), whose ends move with my. The starts are
// worked out first, in the order in which the k reaching the greatest stay in the window
// longest (rows downwards while the window lies short of the peak), then the ends likewise.
void ThickLine::paint_wide_ends(const Pen &pen, const Rows &rows, int64_t y0, int64_t y1) const {
    if (y0 > y1) return;
    int32_t starts[kMaxSide]; // cut to lo - 1..hi + 1: every row of the box fits
    const uint64_t p = left_.step_p(), q = left_.divisor();
    const int64_t mid = (y0 + y1) / 2 - ay_.origin, peak = best_reach_row();
    const bool starts_up = std::max<int64_t>(0, mid - last_row()) > peak;
    PeakWindow starts_window(p, q, peak, h_, !starts_up);
    for (int64_t i = 0; i <= y1 - y0; ++i) {
        const int64_t y = starts_up ? y1 - i : y0 + i;
        const int64_t a = wide_start(starts_window, y - ay_.origin);
        starts[y - y0] = static_cast<int32_t>(std::clamp(a, rows.lo - 1, rows.hi + 1));
    }
    const bool ends_up = std::min(r_, last_row() - 1 - mid) < peak;
    PeakWindow ends_window(p, q, peak, h_, ends_up);
    for (int64_t i = 0; i <= y1 - y0; ++i) {
        const int64_t y = ends_up ? y1 - i : y0 + i;
        const int64_t b = wide_end(ends_window, y - ay_.origin);
        store(pen, y, std::max<int64_t>(starts[y - y0], rows.lo), std::min(b, rows.hi));
    }
}

// A shallow line's first centre row starts at its first column, one right of where the
// formula puts it, so it is taken on its own.
int64_t ThickLine::wide_start(PeakWindow &window, int64_t my) const {
    int64_t best = INT64_MAX;
    if (my <= r_) {
        FloorSeq f = left_;
        f.seek(0);
        best = start_of(f) - h_(my < 0 ? -my : my);
    }
    if (my < 1) return best;
    const int64_t k1 = std::max<int64_t>(0, my - last_row()), k2 = std::min(r_, my - 1);
    if (k1 > k2) return best;
    const PeakWindow::Greatest g = window.over(k1, k2);
    FloorSeq f = left_;
    f.seek(static_cast<uint64_t>(my));
    return std::min(best, start_of(f) - g.w - (f.rem() < g.t));
}

// The mirror: rows m = my + k at or below, end(my) + w(k), plus one where e(my) + t(k) >= q.
// A shallow line's last centre row ends at its last column, left of the formula's.
int64_t ThickLine::wide_end(PeakWindow &window, int64_t my) const {
    int64_t best = INT64_MIN;
    const int64_t b = last_row();
    if (my + r_ >= b) {
        FloorSeq f = right_;
        f.seek(static_cast<uint64_t>(b));
        best = end_of(f) + h_(my > b ? my - b : b - my);
    }
    if (my > b - 1) return best;
    const int64_t k1 = std::max<int64_t>(0, -my), k2 = std::min(r_, b - 1 - my);
    if (k1 > k2) return best;
    const PeakWindow::Greatest g = window.over(k1, k2);
    FloorSeq f = right_;
    f.seek_signed(my);
    return std::max(best, end_of(f) + g.w + (f.rem() >= f.divisor() - g.t));
}

// [SECTION] dirty marks ----------------------------------------------------------------------

// What step i's disc marks: its box cut to the surface and the clip.
Box step_box(const StepAxis &ax, const StepAxis &ay, int64_t r, int64_t i, const Box &clip) {
    const int64_t x = ax.sign * ax.at(i), y = ay.sign * ay.at(i);
    const Scan s = scan_cut(x - r, y - r, x + r + 1, y + r + 1);
    return intersect(Box{s.x0, s.y0, s.x1, s.y1}, clip);
}

// The first step after i at which the box of its disc can differ on this axis: the next
// change of its coordinate or, while the disc spans the clip's whole range [lo, hi) on this
// axis, the step that leaves that.
int64_t next_box_change(const StepAxis &axis, int64_t r, int lo, int hi, int64_t i) {
    const int64_t v = axis.at(i);
    int64_t span_lo = 0, span_hi = 0;
    axis.mirror(hi - 1 - r, lo + r, span_lo, span_hi);
    const int64_t to = span_lo <= v && v <= span_hi ? span_hi + 1 : v + 1;
    return std::max(i + 1, axis.first_reaching(to));
}

// Every disc of the line marks its box, in step order, where the list joins each box to the
// first rectangle it overlaps. Here they are added one by one, skipping steps whose box is
// the one just added (adding it again changes nothing).
void mark_each_step(const StepAxis &ax, const StepAxis &ay, int64_t r, StepRange steps,
                    const Box &clip) {
    Box added{};
    for (int64_t i = steps.first; i <= steps.last;) {
        const Box b = step_box(ax, ay, r, i, clip);
        if (i == steps.first || !(b == added)) dirty_add(b.left, b.top, b.width(), b.height());
        added = b;
        i = std::min(next_box_change(ax, r, clip.left, clip.right, i),
                     next_box_change(ay, r, clip.top, clip.bottom, i));
    }
}

// The boxes of consecutive discs overlap and move one way, so after the first has joined a
// rectangle of the list (or become a new one) every later one joins that same rectangle,
// unless an earlier rectangle reaches into their union: only then is the walk needed.
void mark_line(const StepAxis &ax, const StepAxis &ay, int64_t r, StepRange steps,
               const Box &clip) {
    if (dirty_is_full()) return;
    const Box first = step_box(ax, ay, r, steps.first, clip);
    const Box all = unite(first, step_box(ax, ay, r, steps.last, clip));
    for (int i = 0; i < dirty_count(); ++i) {
        const Box d = box_of(dirty_at(i));
        if (!overlaps(d, all)) continue;
        if (overlaps(d, first)) break;
        mark_each_step(ax, ay, r, steps, clip);
        return;
    }
    dirty_add(all.left, all.top, all.width(), all.height());
}

// [SECTION] lines ----------------------------------------------------------------------------

void thin_line(const StepAxis &ax, const StepAxis &ay, const Box &clip, uint32_t colour) {
    const StepRange steps = steps_near(ax, ay, clip, 0);
    for (int64_t i = steps.first; i <= steps.last; ++i) // inside the clip box: fits an int
        put_px(static_cast<int>(ax.sign * ax.at(i)), static_cast<int>(ay.sign * ay.at(i)), colour);
}

// A chain of discs (or single pixels when thin) from (x0, y0) towards (x1, y1), drawn as one
// shape and marked as its discs would mark themselves.
void line_between(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int t, uint32_t colour) {
    if (!g_init_ok || !g_fb) return;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 1;
    const int half = std::max(t / 2, 1);
    if (n <= 1) {
        fill_disc(x0, y0, int64_t{t / 2} + 1, colour);
        return;
    }
    const StepAxis ax = StepAxis::of(x0, dx, n), ay = StepAxis::of(y0, dy, n);
    const Box clip = clip_cur();
    if (half == 1) return thin_line(ax, ay, clip, colour);
    const StepRange steps = steps_near(ax, ay, clip, half);
    if (clip.empty() || steps.first > steps.last) return;
    ThickLine(ax, ay, half).paint(Pen(opaque_ink(colour), clip));
    mark_line(ax, ay, half, steps, clip);
}

// [SECTION] arcs -----------------------------------------------------------------------------

// The union of discs of radius r (at most ThickLine's walked radius) along a chain of centres
// whose mirrored coordinates never decrease and move by at most one a step, painted row by
// row as its centre rows complete. As for a line, each surface row is one run from the least
// start to the greatest end over the centre rows within reach.
class DiscChain {
  public:
    DiscChain(const Pen &pen, int sx, int sy, const HalfWidths &h, int64_t r)
        : pen_(pen), sx_(sx), sy_(sy), r_(r) {
        for (int64_t k = 0; k <= r; ++k) widths_[k] = reversed_[r - k] = static_cast<int32_t>(h(k));
        const Box &c = pen.box();
        lo_ = sx > 0 ? c.left : 1 - int64_t{c.right};
        hi_ = sx > 0 ? int64_t{c.right} - 1 : -int64_t{c.left};
        top_ = sy > 0 ? c.top : 1 - int64_t{c.bottom};
        bottom_ = sy > 0 ? int64_t{c.bottom} - 1 : -int64_t{c.top};
    }

    // The next centre, in surface coordinates.
    void add(int64_t x, int64_t y) {
        const int64_t mx = sx_ * x, my = sy_ * y;
        if (!started_) {
            started_ = true;
            first_ = row_ = my;
            next_ = std::max(my - r_, top_);
        } else if (my == row_) {
            end_ = mx;
            return;
        } else {
            close_row(row_ - r_);
            row_ = my;
        }
        start_ = end_ = mx;
    }

    void finish() {
        if (started_) close_row(row_ + r_);
    }

  private:
    // More than the centre rows any surface row reaches. Each row is kept twice, at its index
    // and kRing further, so that the rows a surface row reaches lie in order from one index.
    static constexpr int kRing = 128;

    // Keeps the centre row just completed and paints the surface rows up to until, whose
    // centre rows within reach are all known now.
    void close_row(int64_t until) {
        last_ = row_;
        const auto at = static_cast<std::size_t>(row_ & (kRing - 1));
        starts_[at] = starts_[at + kRing] = start_;
        ends_[at] = ends_[at + kRing] = end_;
        for (; next_ <= std::min(until, bottom_); ++next_) paint_row(next_);
    }

    void paint_row(int64_t y) {
        int64_t a = INT64_MAX, b = INT64_MIN;
        if (y < first_) { // only the first row lies at or above
            a = starts_[first_ & (kRing - 1)] - widths_[first_ - y];
        } else { // rows from..to, at distances y - from down to y - to
            const int64_t from = std::max(first_, y - r_), to = std::min(y, last_);
            const int64_t *s = starts_ + (from & (kRing - 1));
            const int32_t *w = reversed_ + (r_ - y + from);
            for (int64_t i = 0; i <= to - from; ++i) a = std::min(a, s[i] - w[i]);
        }
        if (y > last_) { // only the last lies at or below
            b = ends_[last_ & (kRing - 1)] + widths_[y - last_];
        } else { // rows from..to, at distances from - y up to to - y
            const int64_t from = std::max(y, first_), to = std::min(last_, y + r_);
            const int64_t *e = ends_ + (from & (kRing - 1));
            const int32_t *w = widths_ + (from - y);
            for (int64_t i = 0; i <= to - from; ++i) b = std::max(b, e[i] + w[i]);
        }
        a = std::max(a, lo_);
        b = std::min(b, hi_);
        if (a > b) return;
        const auto row = static_cast<int>(sy_ * y);
        if (sx_ > 0)
            pen_.cols(row, a, b);
        else
            pen_.cols(row, -b, -a);
    }

    const Pen &pen_;
    int sx_, sy_;
    int64_t r_, lo_ = 0, hi_ = 0, top_ = 0, bottom_ = 0;
    bool started_ = false;
    int64_t first_ = 0, last_ = 0, row_ = 0, start_ = 0, end_ = 0, next_ = 0;
    int64_t starts_[2 * kRing], ends_[2 * kRing];
    int32_t widths_[kChainRadius + 1], reversed_[kChainRadius + 1]; // h(k) and h(r - k)
};

// Every step of the line from (x0, y0) to (x1, y1) into the chain.
void walk_steps(DiscChain &chain, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 1;
    const StepAxis ax = StepAxis::of(x0, dx, n), ay = StepAxis::of(y0, dy, n);
    FloorSeq fx(ax.d, 0, static_cast<uint64_t>(n)), fy(ay.d, 0, static_cast<uint64_t>(n));
    fx.seek(0);
    fy.seek(0);
    for (int64_t i = 0; i <= n; ++i, fx.next(), fy.next())
        chain.add(ax.sign * (ax.origin + fx.value()), ay.sign * (ay.origin + fy.value()));
}

int sign_of(int64_t v) {
    return (v > 0) - (v < 0);
}

// A thick arc of points (px, py)[0..n]: consecutive segments that turn neither coordinate
// back form one chain of discs (so a quarter of the arc is painted as one shape instead of
// segment over segment); then every segment marks as the line it stands for would, and a
// segment of no length is the disc such a line draws.
void thick_arc(const int64_t *px, const int64_t *py, int n, int t, uint32_t colour) {
    const int64_t r = t / 2;
    const Box clip = clip_cur();
    const Pen pen(opaque_ink(colour), clip);
    const HalfWidths h(r);
    for (int i = 1, j = 1; !clip.empty() && i <= n; i = j) {
        int sx = 0, sy = 0;
        for (; j <= n; ++j) {
            const int gx = sign_of(px[j] - px[j - 1]), gy = sign_of(py[j] - py[j - 1]);
            if ((gx != 0 && sx != 0 && gx != sx) || (gy != 0 && sy != 0 && gy != sy)) break;
            sx = gx != 0 ? gx : sx;
            sy = gy != 0 ? gy : sy;
        }
        DiscChain chain(pen, sx != 0 ? sx : 1, sy != 0 ? sy : 1, h, r);
        for (int k = i; k < j; ++k)
            if (px[k] != px[k - 1] || py[k] != py[k - 1])
                walk_steps(chain, px[k - 1], py[k - 1], px[k], py[k]);
        chain.finish();
    }
    for (int k = 1; k <= n; ++k) {
        const int64_t dx = px[k] - px[k - 1], dy = py[k] - py[k - 1];
        const int64_t steps = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 1;
        if (steps <= 1) {
            fill_disc(px[k], py[k], r + 1, colour);
            continue;
        }
        const StepAxis ax = StepAxis::of(px[k - 1], dx, steps),
                       ay = StepAxis::of(py[k - 1], dy, steps);
        const StepRange near = steps_near(ax, ay, clip, r);
        if (!clip.empty() && near.first <= near.last) mark_line(ax, ay, r, near, clip);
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

// [SECTION] C API ----------------------------------------------------------------------------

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
    int64_t px[kMaxArcSegments + 1], py[kMaxArcSegments + 1];
    for (int i = 0; i <= n; ++i)
        arc_point(cx, cy, radius, int64_t{start_deg} + s * i / n, px[i], py[i]);
    // Thick arcs no larger than a surface are chains of discs; the others are their segments.
    if (thickness / 2 > 1 && thickness / 2 <= kChainRadius && radius <= kMaxSide)
        return thick_arc(px, py, n, thickness, colour);
    for (int i = 1; i <= n; ++i)
        line_between(px[i - 1], py[i - 1], px[i], py[i], thickness, colour);
}
