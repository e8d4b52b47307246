// quib_ui_draw: the paint registry (the retained list of widgets, custom callbacks and views a
// page paint draws, and the stacking order among them) and the page painter (background,
// selection of the current page's entries, draw order, presentation).
//
// It leaves to others: what a widget looks like (quib_widget_draw) or a view (an upcall), the
// view tree (parents, entered state, rectangles), which activity is current, and pixels and
// presentation (the graphics core). Main thread only, no locks, no allocation.
//
// Sections:
//   [SECTION] state
//   [SECTION] table
//   [SECTION] automatic z
//   [SECTION] painter
//   [SECTION] C API: widgets
//   [SECTION] C API: custom callbacks
//   [SECTION] C API: views
//   [SECTION] C API: page painter
//   [SECTION] for the modules above
//   [SECTION] test seam
#include "quib_ui_draw.h"

#include "internal/quib_rect.h"
#include "internal/quib_ui_draw_internal.h"
#include "internal/quib_ui_draw_testing.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_activity.h"
#include "quib_ui_gfx.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

using quib::Box;
namespace upcall = quib::upcall;

// [SECTION] state ------------------------------------------------------------------------------

constexpr int kMaxEntries = QUIB_DRAW_MAX_ENTRIES;
// Sixteen stacking values per nesting depth; registrations past the band's top share it.
constexpr int kBand = 16;
constexpr int kBandTop = kBand - 1;
// Nest depth recursion stops at this level; a layout reached there counts as this depth.
constexpr int kMaxNestLevel = 7;
constexpr int kMaxViewDepth = 8;
// Longest parent chain followed for the entered test: a cycle must not hang the painter.
constexpr int kMaxViewChain = 64;
constexpr uint32_t kViewEntered = 2;

struct Entry {
    int32_t kind;
    quib_widget *widget;
    quib_draw_paint_fn paint_fn;
    void *user; // custom: the callback's pointer; view: the view
    int32_t x, y, w, h;
    int32_t z;
    int32_t z_fixed;
    int32_t id;
    int32_t seq;
    quib_view *view; // widget: the view it was added to
};

// The registry lives for the whole process: shutting the surface down leaves it alone.
Entry g_e[kMaxEntries];
int g_n = 0;
int g_seq = 0;
int g_next_id = 1;

uint32_t g_page_bg = 0;
int g_page_bg_set = 0;

// [SECTION] table ------------------------------------------------------------------------------

int find_widget(const quib_widget *w) {
    for (int i = 0; i < g_n; ++i)
        if (g_e[i].kind == QUIB_DRAW_WIDGET && g_e[i].widget == w) return i;
    return -1;
}

int find_view(const quib_view *v) {
    for (int i = 0; i < g_n; ++i)
        if (g_e[i].kind == QUIB_DRAW_VIEW && g_e[i].user == v) return i;
    return -1;
}

int find_custom(int id) {
    for (int i = 0; i < g_n; ++i)
        if (g_e[i].kind == QUIB_DRAW_CUSTOM && g_e[i].id == id) return i;
    return -1;
}

// A zeroed entry of the given kind with the next sequence number; null when the table is full.
Entry *append(int32_t kind) {
    if (g_n >= kMaxEntries) return nullptr;
    Entry &e = g_e[g_n++];
    e = Entry{};
    e.kind = kind;
    e.seq = g_seq++;
    return &e;
}

// The last entry takes the freed slot: painting sorts by (z, seq), so table order is free.
void remove_at(int i) {
    if (i < 0) return;
    g_e[i] = g_e[--g_n];
}

quib_view *view_of(const Entry &e) {
    return static_cast<quib_view *>(e.user);
}

// [SECTION] automatic z ------------------------------------------------------------------------

int view_depth(const quib_view *v) {
    int depth = 0;
    for (const quib_view *p = upcall::view_parent(v); p && depth < kMaxViewDepth;
         p = upcall::view_parent(p))
        ++depth;
    return depth;
}

// The first registered layout, in table order, that holds the widget of entry i; -1 for none.
int parent_layout_by_scan(int i) {
    const quib_widget *w = g_e[i].widget;
    for (int p = 0; p < g_n; ++p) {
        const quib_widget *layout = g_e[p].widget;
        if (g_e[p].kind != QUIB_DRAW_WIDGET || !quib_widget_is_layout(layout)) continue;
        const int n = quib_widget_nchild(layout);
        for (int j = 0; j < n; ++j)
            if (quib_widget_child_at(layout, j) == w) return p;
    }
    return -1;
}

// Nest depth of the widget of entry i, climbing the layouts that hold it. The level equals the
// depth gathered so far, so the cut at the last level adds that level's fixed depth to it. A
// widget's entry is unique, so the entry found for a layout is the one its view is read from.
template <typename ParentOf> int nest_depth(int i, ParentOf parent_of) {
    for (int level = 0;; ++level) {
        if (level > kMaxNestLevel) return level + kMaxNestLevel;
        if (g_e[i].view) return level + view_depth(g_e[i].view) + 1;
        i = parent_of(i);
        if (i < 0) return level;
    }
}

template <typename ParentOf> int entry_depth(int i, ParentOf parent_of) {
    const Entry &e = g_e[i];
    if (e.kind == QUIB_DRAW_WIDGET && e.widget) return nest_depth(i, parent_of);
    if (e.kind == QUIB_DRAW_VIEW) return view_depth(view_of(e));
    return 0;
}

// The two keys the band count reads, packed in rows: a count then walks 2 KB of them rather
// than every 72-byte entry. band is that of the z as stored, -1 for a fixed z (never counted).
struct BandRows {
    int32_t seq[kMaxEntries];
    int32_t band[kMaxEntries];
};

void load_band_rows(BandRows &rows) {
    for (int k = 0; k < g_n; ++k) {
        rows.seq[k] = g_e[k].seq;
        rows.band[k] = g_e[k].z_fixed ? -1 : g_e[k].z / kBand;
    }
}

// Earlier automatic entries in band d, read as they stand now: during a paint the entries
// before i in the table already hold this paint's value, those after it the last one's. A
// smaller seq already excludes the entry itself. Blocks without branches inside, so the
// compiler can widen them; past the band's top nothing can change the result.
int band_rank(const BandRows &rows, int i, int d) {
    constexpr int kBlock = 32;
    const int32_t seq = rows.seq[i];
    int c = 0;
    for (int k0 = 0; k0 < g_n && c < kBandTop; k0 += kBlock) {
        const int k1 = std::min(g_n, k0 + kBlock);
        for (int k = k0; k < k1; ++k) c += (rows.band[k] == d) & (rows.seq[k] < seq);
    }
    return std::min(c, kBandTop);
}

template <typename ParentOf> void refresh_z(BandRows &rows, int i, ParentOf parent_of) {
    if (i < 0 || g_e[i].z_fixed) return;
    const int d = entry_depth(i, parent_of);
    g_e[i].z = kBand * d + band_rank(rows, i, d);
    rows.band[i] = d;
}

// One entry outside a paint: registration, a view given, a z cleared or asked for.
void refresh_z(int i) {
    if (i < 0 || g_e[i].z_fixed) return;
    BandRows rows;
    load_band_rows(rows);
    refresh_z(rows, i, parent_layout_by_scan);
}

// The layout entry holding each widget entry, found once for a whole paint: each layout's
// children are looked up among the widget entries sorted by address, and the first layout in
// table order that holds a widget wins, as the scan would find it. The table does not change
// while a paint recomputes, so every entry sees the same answers the scan would give.
void find_parent_layouts(int16_t parent[]) {
    int16_t by_widget[kMaxEntries];
    int m = 0;
    for (int i = 0; i < g_n; ++i) {
        parent[i] = -1;
        if (g_e[i].kind == QUIB_DRAW_WIDGET) by_widget[m++] = static_cast<int16_t>(i);
    }
    const auto less = [](int16_t a, int16_t b) {
        return std::less<const quib_widget *>{}(g_e[a].widget, g_e[b].widget);
    };
    std::sort(by_widget, by_widget + m, less);
    for (int p = 0; p < g_n; ++p) {
        const quib_widget *layout = g_e[p].widget;
        if (g_e[p].kind != QUIB_DRAW_WIDGET || !quib_widget_is_layout(layout)) continue;
        const int n = quib_widget_nchild(layout);
        for (int j = 0; j < n; ++j) {
            const quib_widget *child = quib_widget_child_at(layout, j);
            const int16_t *at = std::lower_bound(
                by_widget, by_widget + m, child, [](int16_t a, const quib_widget *w) {
                    return std::less<const quib_widget *>{}(g_e[a].widget, w);
                });
            if (at != by_widget + m && g_e[*at].widget == child && parent[*at] < 0)
                parent[*at] = static_cast<int16_t>(p);
        }
    }
}

// [SECTION] painter ----------------------------------------------------------------------------

bool on_current_page(const Entry &e, int active) {
    switch (e.kind) {
    case QUIB_DRAW_WIDGET:
        return quib_widget_owner(e.widget) == active;
    case QUIB_DRAW_VIEW:
        return quib_draw_view_entered(view_of(e)) != 0;
    default:
        return true;
    }
}

bool paints_before(const Entry &a, const Entry &b) {
    return a.z != b.z ? a.z < b.z : a.seq < b.seq;
}

// Recomputes every automatic z in table order and collects the current page's entries in
// paint order; returns their number.
int build_draw_list(Entry *list[]) {
    int16_t parent[kMaxEntries];
    find_parent_layouts(parent);
    const auto parent_of = [&parent](int i) { return static_cast<int>(parent[i]); };
    const int active = quib_ui_activity_active();
    BandRows rows;
    load_band_rows(rows);
    int n = 0;
    for (int i = 0; i < g_n; ++i) {
        refresh_z(rows, i, parent_of);
        if (!on_current_page(g_e[i], active)) continue;
        // Insertion as the entries come: each z is final once its entry has been visited.
        int k = n++;
        for (; k > 0 && paints_before(g_e[i], *list[k - 1]); --k) list[k] = list[k - 1];
        list[k] = &g_e[i];
    }
    return n;
}

Box entry_box(const Entry &e) {
    switch (e.kind) {
    case QUIB_DRAW_WIDGET: {
        int r[4];
        quib_widget_rect(e.widget, r);
        return quib::box_of(r[0], r[1], r[2], r[3]);
    }
    case QUIB_DRAW_VIEW:
        return upcall::view_rect(view_of(e));
    default:
        return quib::box_of(e.x, e.y, e.w, e.h);
    }
}

void draw_entry(const Entry &e) {
    switch (e.kind) {
    case QUIB_DRAW_WIDGET:
        quib_widget_draw(e.widget);
        break;
    case QUIB_DRAW_VIEW:
        upcall::view_draw(view_of(e));
        break;
    default:
        e.paint_fn(e.user);
        break;
    }
}

void paint_full() {
    quib_ui_clear(quib_ui_page_bg());
    Entry *list[kMaxEntries];
    const int n = build_draw_list(list);
    for (int i = 0; i < n; ++i) draw_entry(*list[i]);
    quib_ui_flush();
}

// Entries are drawn whole, unclipped: one that overlaps the region is redrawn entirely, and
// its pixels outside the region are presented because drawing marks them dirty.
void draw_region(int x, int y, int w, int h) {
    quib_ui_fill_rect(x, y, w, h, quib_ui_page_bg());
    Entry *list[kMaxEntries];
    const int n = build_draw_list(list);
    const Box region = quib::box_of(x, y, w, h);
    for (int i = 0; i < n; ++i) {
        const Box b = entry_box(*list[i]);
        if (!b.empty() && quib::overlaps(b, region)) draw_entry(*list[i]);
    }
}

void paint_region(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    draw_region(x, y, w, h);
    quib_ui_flush_region(x, y, w, h);
}

} // namespace

// [SECTION] C API: widgets -----------------------------------------------------------------------

extern "C" void quib_draw_widget_register(quib_widget *w) {
    if (!w || find_widget(w) >= 0) return;
    Entry *e = append(QUIB_DRAW_WIDGET);
    if (!e) return;
    e->widget = w;
    refresh_z(g_n - 1);
}

extern "C" void quib_draw_widget_unregister(quib_widget *w) {
    if (w) remove_at(find_widget(w));
}

extern "C" int quib_draw_widget_registered(const quib_widget *w) {
    return w && find_widget(w) >= 0;
}

extern "C" void quib_draw_widget_set_view(quib_widget *w, quib_view *v) {
    if (!w) return;
    const int i = find_widget(w);
    if (i < 0) return;
    g_e[i].view = v;
    refresh_z(i);
}

extern "C" void quib_widget_set_z(quib_widget *w, int z) {
    if (!w || z < 0) return;
    const int i = find_widget(w);
    if (i < 0) return;
    g_e[i].z = z;
    g_e[i].z_fixed = 1;
}

extern "C" int quib_widget_z(quib_widget *w) {
    if (!w) return 0;
    const int i = find_widget(w);
    if (i < 0) return 0;
    refresh_z(i);
    return g_e[i].z;
}

extern "C" void quib_widget_clear_z(quib_widget *w) {
    if (!w) return;
    const int i = find_widget(w);
    if (i < 0) return;
    g_e[i].z_fixed = 0;
    refresh_z(i);
}

// [SECTION] C API: custom callbacks --------------------------------------------------------------

extern "C" int quib_draw_custom_register(int z, int x, int y, int w, int h,
                                         quib_draw_paint_fn paint_fn, void *user) {
    if (!paint_fn || w <= 0 || h <= 0) return 0;
    Entry *e = append(QUIB_DRAW_CUSTOM);
    if (!e) return 0;
    e->paint_fn = paint_fn;
    e->user = user;
    e->x = x;
    e->y = y;
    e->w = w;
    e->h = h;
    e->z = std::max(z, 0);
    e->z_fixed = 1;
    e->id = g_next_id++;
    return e->id;
}

extern "C" void quib_draw_unregister(int id) {
    if (id > 0) remove_at(find_custom(id));
}

extern "C" int quib_draw_set_z(int id, int z) {
    if (id <= 0 || z < 0) return -1;
    const int i = find_custom(id);
    if (i < 0) return -1;
    g_e[i].z = z;
    g_e[i].z_fixed = 1;
    return 0;
}

// [SECTION] C API: views -------------------------------------------------------------------------

extern "C" void quib_draw_view_register(quib_view *v) {
    if (!v || find_view(v) >= 0) return;
    Entry *e = append(QUIB_DRAW_VIEW);
    if (!e) return;
    e->user = v;
    refresh_z(g_n - 1);
}

extern "C" void quib_draw_view_unregister(quib_view *v) {
    if (v) remove_at(find_view(v));
}

extern "C" void quib_draw_view_set_z(quib_view *v, int z) {
    if (!v) return;
    const int i = find_view(v);
    if (i < 0) return;
    if (z > 0) {
        g_e[i].z = z;
        g_e[i].z_fixed = 1;
        return;
    }
    g_e[i].z_fixed = 0;
    refresh_z(i);
}

extern "C" int quib_draw_view_entered(const quib_view *v) {
    for (int step = 0; v && step < kMaxViewChain; ++step, v = upcall::view_parent(v))
        if (upcall::view_state(v) & kViewEntered) return 1;
    return 0;
}

// [SECTION] C API: page painter ------------------------------------------------------------------

extern "C" void quib_ui_paint_full(void) {
    paint_full();
}

extern "C" void quib_ui_invalidate(int x, int y, int w, int h) {
    paint_region(x, y, w, h);
}

extern "C" void quib_ui_set_page_bg(uint32_t rgb) {
    g_page_bg = rgb;
    g_page_bg_set = 1;
}

extern "C" uint32_t quib_ui_page_bg(void) {
    return g_page_bg_set ? g_page_bg : quib_theme_get()->bg;
}

// [SECTION] for the modules above ----------------------------------------------------------------

int quib::draw::page_widgets(quib_widget *out[], int max) {
    Entry *list[kMaxEntries];
    const int n = build_draw_list(list);
    int m = 0;
    for (int i = 0; i < n && m < max; ++i)
        if (list[i]->kind == QUIB_DRAW_WIDGET) out[m++] = list[i]->widget;
    return m;
}

// Each region adds its own dirty box (the core merges only those that overlap), so far-apart
// changes are presented as separate boxes of one frame. The entries overlapping a region are
// drawn clipped to it: what lies outside did not change, and drawing an entry twice over
// itself (a list's other rows around the changed one) would thicken its anti-aliased edges.
void quib::draw::repaint_boxes(const Box *boxes, int n) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const quib::Rect r = quib::rect_of(boxes[i]);
        if (r.w <= 0 || r.h <= 0) continue;
        quib_gfx_clip_push(r.x, r.y, r.w, r.h);
        draw_region(r.x, r.y, r.w, r.h);
        quib_gfx_clip_pop();
        quib_gfx_mark_dirty(r.x, r.y, r.w, r.h);
        any = true;
    }
    if (any) quib_ui_flush();
}

// [SECTION] test seam --------------------------------------------------------------------------

void quib::draw::reset_for_test() {
    g_n = 0;
    g_seq = 0;
    g_next_id = 1;
    g_page_bg = 0;
    g_page_bg_set = 0;
}
