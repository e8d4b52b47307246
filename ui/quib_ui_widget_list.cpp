// quib_ui_widget_list: the two scrolling list kinds, the one-line list (QUIB_W_LIST: lists,
// lazy columns and lazy rows) and the rich list view (QUIB_W_LISTVIEW). It owns their scroll
// limits, hit tests, selection (the list view's three modes and its growing bitmap), taps and
// their callbacks, and the two drawers the widget renderer calls for these kinds. Rows are
// never stored: every paint and every hit asks the application's callback for the rows it
// needs, a paint only for those that can show inside the clip box. The constructors and
// quib_widget_free (which frees the bitmap) are in quib_ui_widget.cpp; the common frame around the
// drawers (the clip of the widget, the theme, the dispatch by kind) belongs to the widget renderer;
// image icons are drawn by the application's image scaler when it links one.
//
// Sections: [SECTION] image scaler, [SECTION] geometry, [SECTION] list,
// [SECTION] list view selection, [SECTION] list view, [SECTION] list drawing,
// [SECTION] list view drawing.
#include "quib_ui_widget.h"

#include "internal/quib_int.h"
#include "internal/quib_rect.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// [SECTION] image scaler ---------------------------------------------------------------------

// Weak, so that a program without a scaler still links and its image icons stay blank.
// Default visibility: a hidden weak reference in a shared kit would never bind to the
// application's definition.
extern "C" __attribute__((weak, visibility("default"))) int
quib_ui_img_scaled(int x, int y, int w, int h, const void *image);

namespace quib::widget {
namespace {

bool image_scaler_linked() {
    return &quib_ui_img_scaled != nullptr;
}

// [SECTION] geometry -------------------------------------------------------------------------

constexpr int kItemTextBytes = 64;
constexpr int kTruncBytes = 128;
constexpr int kTruncKeep = kTruncBytes - 4; // room for "..." and the terminator
constexpr int kPad = 16, kIconBox = 24, kTextLeft = 56;
constexpr int kTrailReach = kPad + kIconBox; // from the right edge to a trailing control
constexpr int kMinTextLimit = 8;
constexpr int kLineGap = 2; // between a two-line row's title and subtitle
constexpr int kDimAlpha = 90;
constexpr uint32_t kSelectedListText = 0xFFFFFF;

int list_item(const quib_widget *l) {
    return l->item_h > 0 ? l->item_h : kListItemH;
}

int listv_item_h(const quib_widget *v) {
    return v->item_h > 0 ? v->item_h : kListViewItemH;
}

// The extent a list shows along its axis.
int64_t list_view_extent(const quib_widget *l) {
    return l->horizontal ? l->w : l->h;
}

// count x ih less the view, in 64 bits: a hostile count or item height cannot overflow it.
int64_t scroll_limit(int64_t count, int ih, int64_t view) {
    return std::max<int64_t>(0, count * ih - view);
}

bool inside(const quib_widget *w, int px, int py) {
    return contains(box_of(w->x, w->y, w->w, w->h), px, py);
}

// The rows a paint considers: the offset as shown (a stale stored one clamped, not changed)
// and the indices first..last - 1.
struct Rows {
    int64_t s, first, last;
};

Rows visible_rows(int count, int ih, int64_t view, int scroll) {
    const int64_t s = std::clamp<int64_t>(scroll, 0, scroll_limit(count, ih, view));
    return {s, s / ih, std::min<int64_t>(count, (s + view) / ih + 1)};
}

// a / b rounded down, for b > 0: a row index from an offset before the list's start.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b < 0 ? 1 : 0);
}

// Both kinds keep the offset in [0, limit]; an unchanged offset repaints nothing.
void store_scroll(quib_widget *w, int s, int64_t limit) {
    const int v = static_cast<int>(std::clamp<int64_t>(s, 0, limit));
    if (v == w->scroll) return;
    w->scroll = v;
    mark_dirty(w);
}

int store_item_h(quib_widget *w, int v) {
    if (v > 0) {
        w->item_h = v;
        mark_dirty(w);
    }
    return w->item_h;
}

// The primitives take ints; rows far outside the surface saturate and are clipped away.
void fill(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t colour) {
    quib_ui_fill_rect(saturate_int(x), saturate_int(y), saturate_int(w), saturate_int(h), colour);
}

void dim(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t colour) {
    quib_ui_fill_rect_alpha(saturate_int(x), saturate_int(y), saturate_int(w), saturate_int(h),
                            colour, kDimAlpha);
}

} // namespace
} // namespace quib::widget

using namespace quib::widget;
using quib::saturate_int;

// [SECTION] list -----------------------------------------------------------------------------

extern "C" int quib_list_max_scroll(const quib_widget *l) {
    if (!is_kind(l, QUIB_W_LIST)) return 0;
    return saturate_int(scroll_limit(l->count, list_item(l), list_view_extent(l)));
}

extern "C" void quib_list_set_scroll(quib_widget *l, int s) {
    if (!is_kind(l, QUIB_W_LIST)) return;
    store_scroll(l, s, scroll_limit(l->count, list_item(l), list_view_extent(l)));
}

extern "C" int quib_list_scroll(const quib_widget *l) {
    return is_kind(l, QUIB_W_LIST) ? l->scroll : 0;
}

extern "C" void quib_list_scroll_by(quib_widget *l, int d) {
    if (!is_kind(l, QUIB_W_LIST)) return;
    quib_list_set_scroll(l, saturate_int(int64_t{l->scroll} + d));
}

extern "C" int quib_list_set_item_h(quib_widget *l, int v) {
    return is_kind(l, QUIB_W_LIST) ? store_item_h(l, v) : -1;
}

extern "C" int quib_list_hit_index(const quib_widget *l, int px, int py) {
    if (!is_kind(l, QUIB_W_LIST) || !inside(l, px, py)) return -1;
    const int64_t along = (l->horizontal ? int64_t{px} - l->x : int64_t{py} - l->y) + l->scroll;
    const int64_t index = along / list_item(l);
    return index >= 0 && index < l->count ? static_cast<int>(index) : -1;
}

// The list always has one selected index; an empty list keeps whatever it is given, so an
// application may select ahead of loading its items.
extern "C" void quib_list_set_selected(quib_widget *l, int i) {
    if (!is_kind(l, QUIB_W_LIST)) return;
    if (i < 0) i = 0;
    if (l->count > 0 && i >= l->count) i = l->count - 1;
    if (i == l->selected) return;
    l->selected = i;
    mark_dirty(l);
}

extern "C" int quib_list_selected(const quib_widget *l) {
    return is_kind(l, QUIB_W_LIST) ? l->selected : -1;
}

extern "C" void quib_list_set_on_tap(quib_widget *l, quib_list_tap_fn on_tap, void *user) {
    if (!is_kind(l, QUIB_W_LIST)) return;
    l->on_tap = on_tap;
    l->tap_user = user;
}

extern "C" int quib_list_tap_at(quib_widget *l, int px, int py) {
    const int i = quib_list_hit_index(l, px, py);
    if (i < 0) return -1;
    quib_list_set_selected(l, i);
    if (l->on_tap) l->on_tap(i, l->tap_user);
    return i;
}

// [SECTION] list view selection --------------------------------------------------------------

namespace quib::widget {
namespace {

// Covers item i (>= 0) with the bitmap, keeping the bits already set. False when memory runs
// out; the old bitmap then stays as it was.
bool listv_bitmap_grow(quib_widget *v, int i) {
    const int needed = i / 32 + 1;
    if (v->sel_bits && v->sel_words >= needed) return true;
    auto *bits = static_cast<uint32_t *>(std::calloc(static_cast<std::size_t>(needed), 4));
    if (!bits) return false;
    if (v->sel_bits && v->sel_words > 0)
        std::memcpy(bits, v->sel_bits, static_cast<std::size_t>(v->sel_words) * 4);
    std::free(v->sel_bits);
    v->sel_bits = bits;
    v->sel_words = needed;
    return true;
}

// A fresh zeroed bitmap for n items; none for 0 items or when memory runs out (then nothing
// is selected, which is what a new count asks for anyway).
void listv_bitmap_reset(quib_widget *v, int n) {
    std::free(v->sel_bits);
    v->sel_bits = nullptr;
    v->sel_words = 0;
    if (n <= 0) return;
    const int words = static_cast<int>((int64_t{n} + 31) / 32);
    v->sel_bits = static_cast<uint32_t *>(std::calloc(static_cast<std::size_t>(words), 4));
    if (v->sel_bits) v->sel_words = words;
}

// The bits of word k that name items below count: bits past the end never count as selected.
uint32_t listv_live_bits(const quib_widget *v, int k) {
    const int64_t rest = int64_t{v->count} - int64_t{k} * 32;
    if (rest <= 0) return 0;
    const uint32_t mask = rest >= 32 ? ~0u : (1u << rest) - 1;
    return v->sel_bits[k] & mask;
}

int listv_bitmap_words(const quib_widget *v) {
    return v->sel_bits ? v->sel_words : 0;
}

int listv_multi_get(const quib_widget *v, int *out, int max) {
    int n = 0;
    for (int k = 0; k < listv_bitmap_words(v) && n < max; ++k) {
        for (uint32_t bits = listv_live_bits(v, k); bits != 0 && n < max; bits &= bits - 1)
            out[n++] = k * 32 + std::countr_zero(bits);
    }
    return n;
}

void listv_multi_toggle(quib_widget *v, int i) {
    if (i < 0) {
        if (listv_bitmap_words(v) > 0)
            std::memset(v->sel_bits, 0, static_cast<std::size_t>(v->sel_words) * 4);
        mark_dirty(v);
        return;
    }
    if (!listv_bitmap_grow(v, i)) return;
    v->sel_bits[i / 32] ^= 1u << (i % 32);
    mark_dirty(v);
}

} // namespace
} // namespace quib::widget

extern "C" void quib_listview_set_sel(quib_widget *v, int i) {
    if (!is_kind(v, QUIB_W_LISTVIEW)) return;
    if (v->sel_mode != QUIB_SEL_SINGLE && v->sel_mode != QUIB_SEL_MULTI) return;
    if (v->count <= 0) {
        v->selected = -1; // nothing to show, so nothing to repaint
        return;
    }
    if (i >= v->count) i = v->count - 1;
    if (v->sel_mode == QUIB_SEL_MULTI) {
        listv_multi_toggle(v, i);
        return;
    }
    if (i == v->selected) return;
    v->selected = i; // a negative i selects nothing
    mark_dirty(v);
}

extern "C" int quib_listview_get_sel(const quib_widget *v, int *out, int max) {
    if (!is_kind(v, QUIB_W_LISTVIEW) || !out || max <= 0) return 0;
    if (v->sel_mode == QUIB_SEL_MULTI) return listv_multi_get(v, out, max);
    if (v->selected < 0) return 0;
    out[0] = v->selected;
    return 1;
}

extern "C" int quib_listview_sel_count(const quib_widget *v) {
    if (!is_kind(v, QUIB_W_LISTVIEW)) return 0;
    if (v->sel_mode != QUIB_SEL_MULTI) return v->selected >= 0 ? 1 : 0;
    int n = 0;
    for (int k = 0; k < listv_bitmap_words(v); ++k) n += std::popcount(listv_live_bits(v, k));
    return n;
}

// [SECTION] list view ------------------------------------------------------------------------

namespace quib::widget {
namespace {

// The row record as the callback fills it, zeroed first so that an untouched field reads as
// "none" (and an untouched enabled as a dimmed row). False when the row does not exist.
bool listv_fetch(const quib_widget *v, int i, quib_listview_item &item) {
    std::memset(&item, 0, sizeof item); // padding too: the callback may compare bytes
    return v->lv_item_fn && v->lv_item_fn(i, &item, v->user) != 0;
}

int64_t listv_text_right(const quib_widget *v) {
    return int64_t{v->x} + (int64_t{2} * v->w) / 3;
}

} // namespace
} // namespace quib::widget

extern "C" int quib_listview_set_item_h(quib_widget *v, int h) {
    return is_kind(v, QUIB_W_LISTVIEW) ? store_item_h(v, h) : -1;
}

// Any new count clears a multiple selection: the application's rows behind the indices may
// have moved, and a kept bit could name a different row.
extern "C" void quib_listview_set_count(quib_widget *v, int n) {
    if (!is_kind(v, QUIB_W_LISTVIEW)) return;
    n = std::max(0, n);
    if (n == v->count) return;
    v->count = n;
    if (v->selected >= n) v->selected = -1;
    if (v->sel_mode == QUIB_SEL_MULTI) listv_bitmap_reset(v, n);
    const int64_t limit = scroll_limit(n, listv_item_h(v), v->h);
    if (v->scroll > limit) v->scroll = static_cast<int>(limit);
    mark_dirty(v);
}

extern "C" int quib_listview_max_scroll(const quib_widget *v) {
    if (!is_kind(v, QUIB_W_LISTVIEW)) return 0;
    return saturate_int(scroll_limit(v->count, listv_item_h(v), v->h));
}

extern "C" void quib_listview_set_scroll(quib_widget *v, int s) {
    if (!is_kind(v, QUIB_W_LISTVIEW)) return;
    store_scroll(v, s, scroll_limit(v->count, listv_item_h(v), v->h));
}

extern "C" int quib_listview_scroll(const quib_widget *v) {
    return is_kind(v, QUIB_W_LISTVIEW) ? v->scroll : 0;
}

extern "C" void quib_listview_scroll_by(quib_widget *v, int d) {
    if (!is_kind(v, QUIB_W_LISTVIEW)) return;
    quib_listview_set_scroll(v, saturate_int(int64_t{v->scroll} + d));
}

extern "C" int quib_listview_hit(const quib_widget *v, int px, int py) {
    if (!is_kind(v, QUIB_W_LISTVIEW) || !inside(v, px, py)) return -1;
    const int64_t index = (int64_t{py} - v->y + v->scroll) / listv_item_h(v);
    if (index < 0 || index >= v->count) return -1;
    const int i = static_cast<int>(index);
    if (v->lv_item_fn) {
        quib_listview_item item;
        if (!listv_fetch(v, i, item) || item.enabled == 0) return -1;
    }
    return i;
}

extern "C" int quib_listview_hit_op(const quib_widget *v, int px, int py) {
    const int i = quib_listview_hit(v, px, py);
    if (i < 0 || px < listv_text_right(v)) return 0;
    if (v->lv_item_fn) {
        quib_listview_item item;
        if (!listv_fetch(v, i, item) || item.trailing == 0) return 0;
    }
    return 1;
}

extern "C" void quib_listview_set_on_tap(quib_widget *v, quib_listview_tap_fn fn, void *user) {
    if (!is_kind(v, QUIB_W_LISTVIEW)) return;
    v->lv_on_tap = fn;
    v->lv_tap_user = user;
}

extern "C" int quib_listview_tap_at(quib_widget *v, int px, int py) {
    const int i = quib_listview_hit(v, px, py);
    if (i < 0) return -1;
    const int op = quib_listview_hit_op(v, px, py);
    quib_listview_set_sel(v, i);
    if (v->lv_on_tap) v->lv_on_tap(i, op, v->lv_tap_user);
    return i;
}

// [SECTION] list drawing ---------------------------------------------------------------------

namespace quib::widget {
namespace {

// What every row of one paint shares.
struct RowPaint {
    const quib_widget *w;
    const quib_theme *th;
    int ih;    // item height
    int size;  // body text size
    int tb;    // body text height
    int tw;    // list view: text width limit
    int64_t s; // offset as shown
};

RowPaint row_paint(const quib_widget *w, const quib_theme *th, int ih, int64_t s) {
    const int size = static_cast<int>(th->body_size);
    const int64_t tw = (int64_t{2} * w->w) / 3 - kPad - kTextLeft;
    RowPaint p{w, th, ih, size, quib_ui_text_height(size), kMinTextLimit, s};
    if (tw > kMinTextLimit) p.tw = saturate_int(tw);
    return p;
}

// No item text is wider than its 63 bytes each as wide as the widest single byte measures: the
// built-in font gives every byte one cell, and where a font library draws several bytes as one
// glyph, that glyph is narrower than as many of its widest characters.
int64_t widest_item_text(int size) {
    int widest = 0;
    char one[2] = {};
    for (int b = 1; b < 256; ++b) {
        one[0] = static_cast<char>(b);
        widest = std::max(widest, quib_ui_text_width(one, size));
    }
    return int64_t{widest} * (kItemTextBytes - 1);
}

// How far a row's drawing can lie beyond its band along the list's axis: a vertical list's
// text, as tall as a line, centred on its row; a list view's two lines and icon box (more than
// its trailing controls need) centred likewise; a horizontal list's text, centred on its item
// and twice as wide as the centring needs.
int64_t row_reach(const RowPaint &p) {
    if (p.w->kind == QUIB_W_LISTVIEW) return 2 * int64_t{p.tb} + kLineGap + kIconBox;
    return p.w->horizontal ? widest_item_text(p.size) : p.tb;
}

// The considered rows narrowed to those whose drawing can reach the clip box, which lies
// inside the surface: a list sized to its content, far taller than the screen, costs what its
// visible rows cost. Every row left out would have painted nothing, so the pixels are those
// of drawing every considered row.
Rows rows_in_clip(const RowPaint &p, const Rows &rows, bool horizontal) {
    const Box clip = gfx::clip_cur();
    if (clip.empty()) return {rows.s, rows.first, rows.first};
    const quib_widget *w = p.w;
    const int64_t origin = horizontal ? w->x : w->y;
    const int64_t extent = horizontal ? w->w : w->h;
    const int64_t lo = horizontal ? clip.left : clip.top;
    const int64_t hi = horizontal ? clip.right : clip.bottom;
    if (lo <= origin && hi >= origin + extent) return rows; // the whole view shows
    const int64_t reach = row_reach(p);
    // Row i's band starts at origin + i ih - s; it reaches the box when that start lies in
    // (lo - reach - ih, hi + reach).
    return {rows.s, std::max(rows.first, floor_div(lo - reach - origin + rows.s, p.ih)),
            std::min(rows.last, floor_div(hi + reach - origin + rows.s, p.ih) + 1)};
}

// One row of a vertical list; false once the row starts below the list, where every later
// row starts too.
bool list_row_vertical(const RowPaint &p, int64_t i, const char *text) {
    const quib_widget *w = p.w;
    const int64_t y = w->y, bottom = y + w->h, r = y + i * p.ih - p.s;
    if (r >= bottom) return false;
    if (r + p.ih <= y) return true;
    const int64_t top = std::max(y, r), end = std::min(r + p.ih, bottom);
    const bool sel = i == w->selected;
    if (sel) fill(w->x, top, w->w, end - top, p.th->primary);
    // Text is drawn whole or not at all: a half row of glyphs reads as a different word.
    const int64_t t = r + (p.ih - p.tb) / 2;
    if (t >= y && t + p.tb <= bottom)
        quib_ui_text(saturate_int(int64_t{w->x} + kPad), saturate_int(t), text, p.size,
                     sel ? kSelectedListText : p.th->on_surface);
    const int64_t last = r + p.ih - 1;
    if (last >= top && last < end) fill(w->x, last, w->w, 1, p.th->on_surface_variant);
    return true;
}

// One item of a horizontal list; false once the item starts right of the list.
bool list_row_horizontal(const RowPaint &p, int64_t i, const char *text) {
    const quib_widget *w = p.w;
    const int64_t x = w->x, right = x + w->w, c = x + i * p.ih - p.s;
    if (c >= right) return false;
    if (c + p.ih <= x) return true;
    const int64_t left = std::max(x, c), end = std::min(c + p.ih, right);
    const bool sel = i == w->selected;
    if (sel) fill(left, w->y, end - left, w->h, p.th->primary);
    if (c >= x && c + p.ih <= right)
        quib_ui_text_center(saturate_int(c + p.ih / 2),
                            saturate_int(w->y + (int64_t{w->h} - p.tb) / 2), text, p.size,
                            sel ? kSelectedListText : p.th->on_surface);
    const int64_t last = c + p.ih - 1;
    if (last >= left && last < end) fill(last, w->y, 1, w->h, p.th->on_surface_variant);
    return true;
}

} // namespace

// The list has no background of its own: rows without text leave what lies beneath.
void list_draw(const quib_widget *w, const quib_theme *th) {
    if (!w || !th) return;
    const int ih = list_item(w);
    const Rows view = visible_rows(w->count, ih, list_view_extent(w), w->scroll);
    const RowPaint p = row_paint(w, th, ih, view.s);
    const Rows rows = rows_in_clip(p, view, w->horizontal != 0);
    for (int64_t i = rows.first; w->item_fn && i < rows.last; ++i) {
        char text[kItemTextBytes] = {};
        if (w->item_fn(static_cast<int>(i), text, kItemTextBytes, w->user) == 0) continue;
        text[kItemTextBytes - 1] = '\0'; // a callback that filled every byte still ends here
        if (!(w->horizontal ? list_row_horizontal(p, i, text) : list_row_vertical(p, i, text)))
            break;
    }
    if (widget_disabled(w)) dim(w->x, w->y, w->w, w->h, th->on_surface);
}

} // namespace quib::widget

// [SECTION] list view drawing ----------------------------------------------------------------

namespace quib::widget {
namespace {

struct RowColours {
    uint32_t title, sub, icon; // sub also colours the trailing control
};

RowColours listv_colours(const quib_theme *th, bool sel, int icon_type) {
    if (sel) return {th->on_primary_container, th->on_primary_container, th->on_primary_container};
    return {th->on_surface, th->on_surface_variant,
            icon_type == QUIB_LV_ICON_FOLDER ? th->primary : th->on_surface_variant};
}

// s when it fits in limit, else its longest prefix that fits with "..." after it, cut between
// characters when a font is loaded and between bytes with the built-in font.
void listv_text_trunc(int64_t x, int64_t y, const char *s, int limit, int size, uint32_t colour) {
    if (!s) return;
    const int left = saturate_int(x), top = saturate_int(y);
    if (quib_ui_text_width(s, size) <= limit) {
        quib_ui_text(left, top, s, size, colour);
        return;
    }
    const int64_t room = int64_t{limit} - quib_ui_text_width("...", size);
    const bool whole_chars = quib_gfx_mfont_ready() != 0;
    char buf[kTruncBytes];
    int n = 0;
    while (s[n] != '\0') {
        const int step = text_cut_step(s, n, whole_chars);
        if (n + step > kTruncKeep) break;
        std::memcpy(buf + n, s + n, static_cast<std::size_t>(step));
        buf[n + step] = '\0';
        if (quib_ui_text_width(buf, size) > room) break;
        n += step;
    }
    std::memcpy(buf + n, "...", 4);
    quib_ui_text(left, top, buf, size, colour);
}

void listv_draw_icon(int64_t ix, int64_t iy, const quib_listview_item &it, uint32_t k) {
    switch (it.icon_type) {
    case QUIB_LV_ICON_IMAGE:
        if (it.icon && image_scaler_linked())
            quib_ui_img_scaled(saturate_int(ix), saturate_int(iy), kIconBox, kIconBox, it.icon);
        break;
    case QUIB_LV_ICON_FOLDER:
        fill(ix, iy + 6, kIconBox, 18, k);
        fill(ix, iy + 2, 12, 6, k); // the tab
        break;
    case QUIB_LV_ICON_FILE:
        quib_ui_draw_rect(saturate_int(ix + 4), saturate_int(iy + 2), 16, 20, k);
        fill(ix + 4, iy + 2, 7, 4, k); // the folded corner
        break;
    default:
        break;
    }
}

// Thin lines mark nothing dirty themselves, so each marks its own bounding box.
void thin_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t k) {
    const int ax = saturate_int(x0), ay = saturate_int(y0);
    const int bx = saturate_int(x1), by = saturate_int(y1);
    quib_gfx_line(ax, ay, bx, by, 2, k);
    quib_gfx_mark_dirty(std::min(ax, bx), std::min(ay, by),
                        saturate_int(int64_t{std::max(ax, bx)} - std::min(ax, bx) + 1),
                        saturate_int(int64_t{std::max(ay, by)} - std::min(ay, by) + 1));
}

void listv_draw_switch(const quib_theme *th, int64_t q, int64_t r, int ih, bool on) {
    const int64_t track = r + (ih - 20) / 2;
    quib_gfx_fill_round(saturate_int(q), saturate_int(track), 36, 20, 10,
                        on ? th->primary : th->on_surface_variant);
    quib_gfx_fill_round(saturate_int(q + (on ? 19 : 3)), saturate_int(track + 3), 14, 14, 7,
                        on ? th->on_primary : th->surface);
}

void listv_draw_right(const quib_theme *th, int64_t q, int64_t r, int ih,
                      const quib_listview_item &it, uint32_t k) {
    const int64_t cy = r + ih / 2;
    switch (it.trailing) {
    case QUIB_LV_TRAIL_CHEVRON:
        thin_line(q, cy - 6, q + 8, cy, k);
        thin_line(q + 8, cy, q, cy + 6, k);
        break;
    case QUIB_LV_TRAIL_SWITCH:
        listv_draw_switch(th, q, r, ih, it.trailing_on != 0);
        break;
    case QUIB_LV_TRAIL_CHECK:
        thin_line(q - 4, cy + 2, q + 1, cy + 7, k);
        thin_line(q + 1, cy + 7, q + 9, cy - 6, k);
        break;
    case QUIB_LV_TRAIL_MORE:
        for (const int dy : {-8, -2, 4}) fill(q, cy + dy, 4, 4, k);
        break;
    default:
        break;
    }
}

// Title and subtitle, each drawn whole or not at all.
void listv_row_text(const RowPaint &p, int64_t r, const quib_listview_item &it,
                    const RowColours &k) {
    const int64_t y = p.w->y, bottom = y + p.w->h, tx = int64_t{p.w->x} + kTextLeft;
    const auto fits = [&](int64_t t) { return t >= y && t + p.tb <= bottom; };
    if (it.subtitle && it.subtitle[0] != '\0') {
        const int64_t t1 = r + (p.ih - 2 * int64_t{p.tb} - kLineGap) / 2;
        const int64_t t2 = t1 + p.tb + kLineGap;
        if (it.title && fits(t1)) listv_text_trunc(tx, t1, it.title, p.tw, p.size, k.title);
        if (fits(t2)) listv_text_trunc(tx, t2, it.subtitle, p.tw, p.size, k.sub);
        return;
    }
    const int64_t t = r + (p.ih - p.tb) / 2;
    if (it.title && fits(t)) listv_text_trunc(tx, t, it.title, p.tw, p.size, k.title);
}

// One row; false once the row starts below the list view.
bool listv_row(const RowPaint &p, int64_t i, const quib_listview_item &it) {
    const quib_widget *w = p.w;
    const quib_theme *th = p.th;
    const int64_t y = w->y, bottom = y + w->h, r = y + i * p.ih - p.s;
    if (r >= bottom) return false;
    if (r + p.ih <= y) return true;
    const int64_t top = std::max(y, r), end = std::min(r + p.ih, bottom);
    const bool sel = i == w->selected;
    const RowColours k = listv_colours(th, sel, it.icon_type);
    if (sel) fill(w->x, top, w->w, end - top, th->primary_container);
    const int64_t icon_top = r + (p.ih - kIconBox) / 2;
    if (icon_top + kIconBox >= y && icon_top < bottom)
        listv_draw_icon(int64_t{w->x} + kPad, icon_top, it, k.icon);
    listv_row_text(p, r, it, k);
    // A trailing control left of the text's right limit would cover the title: narrow list
    // views show none.
    const int64_t q = int64_t{w->x} + w->w - kTrailReach;
    if (it.trailing != QUIB_LV_TRAIL_NONE && q >= listv_text_right(w))
        listv_draw_right(th, q, r, p.ih, it, k.sub);
    const int64_t last = r + p.ih - 1;
    if (last >= top && last < end) fill(w->x, last, w->w, 1, th->outline_variant);
    if (it.enabled == 0) dim(w->x, top, w->w, end - top, th->on_surface);
    return true;
}

} // namespace

// Only the single selection is highlighted: a multiple selection shows through the rows the
// application builds from it (a trailing check, say).
void listview_draw(const quib_widget *w, const quib_theme *th) {
    if (!w || !th) return;
    const int ih = listv_item_h(w);
    const Rows view = visible_rows(w->count, ih, w->h, w->scroll);
    const RowPaint p = row_paint(w, th, ih, view.s);
    const Rows rows = rows_in_clip(p, view, false);
    for (int64_t i = rows.first; w->lv_item_fn && i < rows.last; ++i) {
        quib_listview_item item;
        if (!listv_fetch(w, static_cast<int>(i), item)) continue;
        if (!listv_row(p, i, item)) break;
    }
    if (widget_disabled(w)) dim(w->x, w->y, w->w, w->h, th->on_surface);
}

} // namespace quib::widget
