// quib_ui_behave: standard behaviour of the widgets of opted-in activities (or of single
// widgets), and their repaint after a change. The main loop offers it each gesture event
// before the application's callbacks and calls it at the end of every pass; the widgets tell
// it of every change a setter makes and of every widget freed.
//
// It leaves to others: what a kind's value means and how it is stored (the widgets' setters
// and tap functions do every change), the draw order (the painter), the edit (the keyboard)
// and page changes (the views). Main thread only. Nothing is allocated but the side table,
// which grows when a widget is given a mode or a callback.
//
// Sections: [SECTION] constants, [SECTION] state, [SECTION] opt-in, [SECTION] repaint,
// [SECTION] geometry, [SECTION] text edit, [SECTION] taps, [SECTION] contact,
// [SECTION] fling, [SECTION] wheel, [SECTION] C API, [SECTION] kit hooks, [SECTION] test seam.
#include "quib_ui_behave.h"

#include "internal/quib_rect.h"
#include "internal/quib_ui_behave_internal.h"
#include "internal/quib_ui_draw_internal.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"
#include "quib_ui_view.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quib::behave {
namespace {

// [SECTION] constants ------------------------------------------------------------------------

constexpr int kMaxActivities = 32;
constexpr int kMaxBoxes = 32;            // changed rectangles kept per pass; more repaint the page
constexpr int kLeftEdgeMax = 23;         // a contact starting at x <= this may be a back swipe
constexpr int kFrameMs = 16;             // a fling moves once per frame of the main loop's clock
constexpr int kMaxFlingFrames = 64;      // a late pass catches up at most this many frames
constexpr int kSamples = 4;              // finger positions kept for the release speed
constexpr uint64_t kSpeedWindowMs = 100; // older positions say nothing of the release speed
// Fling speeds are in 1/256 pixel per frame; each frame keeps 15/16 of the speed.
constexpr int64_t kQ8 = 256;
constexpr int64_t kFlingMinQ8 = kQ8; // released slower than a pixel a frame: no fling
constexpr int64_t kFlingStopQ8 = kQ8 / 4;
constexpr int64_t kDecayNum = 15, kDecayDen = 16;
constexpr int kMaxPageWidgets = QUIB_DRAW_MAX_ENTRIES;
constexpr int kWheelStepPx = 40; // what one step of a wheel scrolls a list

// [SECTION] state ----------------------------------------------------------------------------

struct Side {
    const quib_widget *w;
    int mode; // QUIB_BEHAVE_*
    quib_widget_change_fn fn;
    void *user;
};
// Grown (doubling) on opt-in only, never while drawing; a freed widget's entry is replaced by
// the last one.
Side *g_side = nullptr;
int g_nside = 0, g_side_cap = 0;

int g_acts[kMaxActivities];
int g_nacts = 0;
int g_widget_opt_ins = 0; // side entries whose mode is QUIB_BEHAVE_ON

struct Sample {
    int pos;
    uint64_t t;
};

// The one contact the reader follows, as far as the widgets care.
struct Contact {
    bool down = false;   // a touch down was seen and its release was not
    bool system = false; // started in the left edge zone or the pull zone
    bool dragged = false;
    int sx = 0, sy = 0;
    quib_widget *owner = nullptr; // the slider or list that took it
    int start_pos = 0, start_scroll = 0;
    Sample samples[kSamples]{};
    int nsamples = 0;
};
Contact g_c;

struct Fling {
    quib_widget *w = nullptr;
    int64_t pos_q8 = 0, v_q8 = 0;
    uint64_t last_ms = 0;
};
Fling g_fling;

Box g_boxes[kMaxBoxes];
int g_nboxes = 0;
bool g_repaint_page = false;  // more changes than boxes: the page is repainted instead
bool g_theme_changed = false; // repaints the page of an opted-in activity
bool g_theme_listening = false;

quib_text_input g_edit{};        // must outlive the asynchronous edit
bool g_edit_open = false;        // the edit of g_edit is ours to land and close
quib_widget *g_edit_w = nullptr; // null once the field was freed

// [SECTION] opt-in ---------------------------------------------------------------------------

Side *side_of(const quib_widget *w) {
    for (int i = 0; i < g_nside; ++i)
        if (g_side[i].w == w) return &g_side[i];
    return nullptr;
}

Side *side_add(const quib_widget *w) {
    if (Side *s = side_of(w)) return s;
    if (g_nside == g_side_cap) {
        const int cap = g_side_cap ? g_side_cap * 2 : 16;
        auto *grown = static_cast<Side *>(std::realloc(g_side, sizeof(Side) * cap));
        if (!grown) return nullptr;
        g_side = grown;
        g_side_cap = cap;
    }
    g_side[g_nside] = Side{w, QUIB_BEHAVE_INHERIT, nullptr, nullptr};
    return &g_side[g_nside++];
}

bool activity_on(int id) {
    return std::find(g_acts, g_acts + g_nacts, id) != g_acts + g_nacts;
}

// The check every setter makes: nothing has opted in, so nothing more to ask.
bool anything_opted() {
    return g_nacts > 0 || g_widget_opt_ins > 0;
}

bool behaves(const quib_widget *w) {
    if (!w || !anything_opted()) return false;
    if (const Side *s = side_of(w); s && s->mode != QUIB_BEHAVE_INHERIT)
        return s->mode == QUIB_BEHAVE_ON;
    return activity_on(w->owner);
}

void on_theme_change(int) {
    g_theme_changed = true;
}

void listen_to_theme() {
    if (g_theme_listening) return;
    quib_theme_add_listener(on_theme_change);
    g_theme_listening = true;
}

// A callback may free widgets, the one it was told about included: the painter's registry
// says whether a pointer still names a live widget.
void tell(quib_widget *w, int value) {
    if (!quib_draw_widget_registered(w)) return;
    const Side *s = side_of(w);
    if (s && s->fn) s->fn(w, value, s->user);
}

// [SECTION] repaint --------------------------------------------------------------------------

void note_box(const Box &b) {
    if (b.empty() || g_repaint_page) return;
    for (int i = 0; i < g_nboxes; ++i) {
        if (contains(g_boxes[i], b)) return;
        if (contains(b, g_boxes[i])) {
            g_boxes[i] = b;
            return;
        }
    }
    if (g_nboxes == kMaxBoxes) {
        g_repaint_page = true;
        return;
    }
    g_boxes[g_nboxes++] = b;
}

void repaint_changes() {
    if (g_theme_changed && activity_on(quib_ui_activity_active())) g_repaint_page = true;
    if (g_repaint_page)
        quib_ui_paint_full();
    else if (g_nboxes > 0)
        quib::draw::repaint_boxes(g_boxes, g_nboxes);
    g_repaint_page = g_theme_changed = false;
    g_nboxes = 0;
}

// [SECTION] geometry -------------------------------------------------------------------------

bool is_list(const quib_widget *w) {
    return w->kind == QUIB_W_LIST || w->kind == QUIB_W_LISTVIEW;
}
bool takes_contacts(const quib_widget *w) {
    return w->kind == QUIB_W_SLIDER || is_list(w);
}
bool has_behaviour(const quib_widget *w) {
    switch (w->kind) {
    case QUIB_W_BTN:
    case QUIB_W_SLIDER:
    case QUIB_W_SWITCH:
    case QUIB_W_LIST:
    case QUIB_W_TEXTFIELD:
    case QUIB_W_CHECKBOX:
    case QUIB_W_RADIO:
    case QUIB_W_TOPAPPBAR:
    case QUIB_W_NAVIGATIONBAR:
    case QUIB_W_TABBAR:
    case QUIB_W_FAB:
    case QUIB_W_LISTVIEW:
        return true;
    default:
        return false;
    }
}

// The topmost widget under the point that behaves and has a behaviour; widgets without one
// (custom, cards, layouts) let the touch through to what lies beneath.
quib_widget *top_at(int x, int y) {
    quib_widget *page[kMaxPageWidgets];
    const int n = quib::draw::page_widgets(page, kMaxPageWidgets);
    for (int i = n - 1; i >= 0; --i) {
        quib_widget *w = page[i];
        if (has_behaviour(w) && behaves(w) && quib_widget_hit(w, x, y)) return w;
    }
    return nullptr;
}

// The value whose knob the drawing puts nearest the finger: one value per pixel of the track
// when the range is the track's width.
int slider_value_at(const quib_widget *s, int px) {
    const int64_t w = std::max(s->w, 1);
    const int64_t d = std::clamp<int64_t>(int64_t{px} - s->x, 0, w);
    const int64_t range = int64_t{s->max} - s->min;
    return static_cast<int>(s->min + (d * range + w / 2) / w);
}

void slide_to(quib_widget *s, int px) {
    const int before = s->value;
    quib_slider_set(s, slider_value_at(s, px));
    if (s->value != before) tell(s, s->value);
}

int list_axis(const quib_widget *l, int x, int y) {
    return l->kind == QUIB_W_LIST && l->horizontal ? x : y;
}
int list_max_scroll(const quib_widget *l) {
    return l->kind == QUIB_W_LIST ? quib_list_max_scroll(l) : quib_listview_max_scroll(l);
}
void list_scroll_to(quib_widget *l, int s) {
    if (l->kind == QUIB_W_LIST)
        quib_list_set_scroll(l, s);
    else
        quib_listview_set_scroll(l, s);
}

// [SECTION] text edit ------------------------------------------------------------------------

void store_text(quib_widget *t, const char *text) {
    if (!t->text || t->cap <= 0) return;
    const std::size_t room = static_cast<std::size_t>(t->cap) - 1;
    const std::size_t n = std::min(std::strlen(text), room);
    std::memcpy(t->text, text, n);
    t->text[n] = '\0';
    t->text[room] = '\0';
}

void set_field_text(quib_widget *t, const char *text) {
    store_text(t, text);
    t->len = t->text ? static_cast<int32_t>(std::strlen(t->text)) : 0;
    note_box(box_of(t->x, t->y, t->w, t->h));
}

// The live echo: the field shows each change, repainted with the rest of the pass.
void edit_changed(const char *text, void *) {
    if (g_edit_w && text) set_field_text(g_edit_w, text);
}

void open_edit(quib_widget *t) {
    g_edit = quib_text_input{};
    g_edit.mode = t->input_mode;
    g_edit.max_len = t->cap;
    g_edit.on_change = edit_changed;
    if (t->text) std::memcpy(g_edit.buf, t->text, strnlen(t->text, sizeof g_edit.buf - 1));
    g_edit_w = t;
    g_edit_open = true;
    quib_widget_set_state(t, QUIB_STATE_FOCUSED, 1);
    quib_ui_text_input_async(&g_edit);
}

// An answered edit is closed here, since nobody else opened it; as with a synchronous edit,
// the field keeps the last text the edit showed.
void land_edit() {
    if (!g_edit_open || quib_ime_active()) return;
    g_edit_open = false;
    quib_ime_close(1);
    quib_widget *t = g_edit_w;
    g_edit_w = nullptr;
    if (!t) return;
    set_field_text(t, g_edit.buf);
    quib_widget_set_state(t, QUIB_STATE_FOCUSED, 0);
    tell(t, t->len);
}

// [SECTION] taps -----------------------------------------------------------------------------

const quib_widget *layout_holding(quib_widget *const page[], int n, const quib_widget *w) {
    for (int i = 0; i < n; ++i) {
        const quib_widget *l = page[i];
        if (l->kind != QUIB_W_LAYOUT) continue;
        const int k = quib_widget_nchild(l);
        for (int j = 0; j < k; ++j)
            if (quib_widget_child_at(l, j) == w) return l;
    }
    return nullptr;
}

void select_radio(quib_widget *r) {
    quib_widget *page[kMaxPageWidgets];
    const int n = quib::draw::page_widgets(page, kMaxPageWidgets);
    const quib_widget *group = layout_holding(page, n, r);
    quib_widget *cleared[kMaxPageWidgets];
    int ncleared = 0;
    for (int i = 0; i < n; ++i) {
        quib_widget *o = page[i];
        if (o == r || o->kind != QUIB_W_RADIO || !quib_widget_selected(o)) continue;
        if (layout_holding(page, n, o) != group) continue;
        quib_widget_set_selected(o, 0);
        cleared[ncleared++] = o;
    }
    const bool was = quib_widget_selected(r) != 0;
    quib_widget_set_selected(r, 1);
    if (!was) tell(r, 1);
    for (int i = 0; i < ncleared; ++i) tell(cleared[i], 0);
}

// The top app bar's back arrow with no callback of the application's leaves the page.
void leave_page() {
    if (quib_ui_activity_depth() > 1) {
        quib_view_page_pop();
        g_repaint_page = false;
        g_nboxes = 0;
        quib_ui_paint_full(); // the page beneath shows as it is now
    } else {
        quib_ui_request_exit();
    }
}

bool select_bar_item(quib_widget *w, int i) {
    if (i < 0) return false;
    if (i != w->current) {
        if (w->kind == QUIB_W_TABBAR)
            quib_tabbar_set_selected(w, i);
        else
            quib_navigationbar_set_selected(w, i);
        tell(w, w->current);
    }
    return true;
}

bool listview_tap(quib_widget *v, int x, int y) {
    const int op = quib_listview_hit_op(v, x, y);
    const int i = quib_listview_tap_at(v, x, y);
    if (i < 0) return true; // a tap between rows is the list's, even when nothing is there
    if (op && quib_draw_widget_registered(v)) {
        const int ih = v->item_h > 0 ? v->item_h : 56;
        const int64_t top = int64_t{v->y} + int64_t{i} * ih - v->scroll;
        note_box(intersect(box_of(v->x, top, v->w, ih), box_of(v->x, v->y, v->w, v->h)));
    }
    tell(v, i);
    return true;
}

// The kind's tap; false when the tap did nothing and is the application's.
bool tap(quib_widget *w, int x, int y) {
    const Side *s = side_of(w);
    const bool has_fn = s && s->fn;
    switch (w->kind) {
    case QUIB_W_SWITCH:
        quib_switch_set(w, !w->on);
        tell(w, w->on);
        return true;
    case QUIB_W_CHECKBOX: {
        const int on = !quib_widget_selected(w);
        quib_widget_set_selected(w, on);
        tell(w, on);
        return true;
    }
    case QUIB_W_RADIO:
        select_radio(w);
        return true;
    case QUIB_W_TABBAR:
        return select_bar_item(w, quib_tabbar_hit(w, x, y));
    case QUIB_W_NAVIGATIONBAR:
        return select_bar_item(w, quib_navigationbar_hit(w, x, y));
    case QUIB_W_TEXTFIELD:
        open_edit(w);
        return true;
    case QUIB_W_SLIDER:
        slide_to(w, x);
        return true;
    case QUIB_W_LIST: {
        const int i = quib_list_tap_at(w, x, y);
        if (i >= 0) tell(w, i);
        return true;
    }
    case QUIB_W_LISTVIEW:
        return listview_tap(w, x, y);
    case QUIB_W_TOPAPPBAR: {
        const int hit = quib_topappbar_hit(w, x, y);
        if (hit == -2 && !has_fn) {
            leave_page();
            return true;
        }
        if (hit == -1 || !has_fn) return false;
        tell(w, hit);
        return true;
    }
    case QUIB_W_BTN:
    case QUIB_W_FAB:
        if (!has_fn) return false;
        tell(w, 1);
        return true;
    default:
        return false;
    }
}

// [SECTION] contact --------------------------------------------------------------------------

bool beyond_slop(int x, int y) {
    const int64_t dx = std::abs(int64_t{x} - g_c.sx), dy = std::abs(int64_t{y} - g_c.sy);
    return std::max(dx, dy) > QUIB_BEHAVE_SLOP_PX;
}

void sample(int pos, uint64_t now) {
    if (g_c.nsamples == kSamples) {
        std::move(g_c.samples + 1, g_c.samples + kSamples, g_c.samples);
        --g_c.nsamples;
    }
    g_c.samples[g_c.nsamples++] = Sample{pos, now};
}

// The owner, while it is still shown and still behaves.
quib_widget *live_owner() {
    quib_widget *o = g_c.owner;
    if (o && (o->owner != quib_ui_activity_active() || !behaves(o))) g_c.owner = o = nullptr;
    return o;
}

bool touch_down(int x, int y, uint64_t now) {
    g_c = Contact{};
    g_c.down = true;
    g_c.sx = x;
    g_c.sy = y;
    g_c.system = (x >= 0 && x <= kLeftEdgeMax) ||
                 quib_ui_input_is_notif_pull(y, quib_ui_statusbar_hotzone());
    if (g_c.system) return false;
    quib_widget *w = top_at(x, y);
    if (g_fling.w && g_fling.w == w) g_fling.w = nullptr; // a finger catches a fling
    if (!w || !takes_contacts(w)) return false;
    g_c.owner = w;
    if (w->kind == QUIB_W_SLIDER) {
        slide_to(w, x);
    } else {
        g_c.start_pos = list_axis(w, x, y);
        g_c.start_scroll = w->scroll;
        sample(g_c.start_pos, now);
    }
    return true;
}

bool touch_move(int x, int y, uint64_t now) {
    if (!g_c.down) return false;
    if (beyond_slop(x, y)) g_c.dragged = true;
    quib_widget *o = live_owner();
    if (!o) return false;
    if (o->kind == QUIB_W_SLIDER) {
        slide_to(o, x);
        return true;
    }
    const int pos = list_axis(o, x, y);
    sample(pos, now);
    if (g_c.dragged) {
        const int64_t s = int64_t{g_c.start_scroll} - (int64_t{pos} - g_c.start_pos);
        list_scroll_to(o, static_cast<int>(std::clamp<int64_t>(s, 0, list_max_scroll(o))));
    }
    return true;
}

// [SECTION] fling ----------------------------------------------------------------------------

// The speed of the last moves, from the main loop's clock readings at which they were popped:
// content follows the finger, so the scroll runs against it.
void start_fling(quib_widget *l, uint64_t now) {
    if (g_c.nsamples < 2) return;
    const Sample &last = g_c.samples[g_c.nsamples - 1];
    if (now - last.t > kSpeedWindowMs) return; // the finger rested before it lifted
    const Sample *first = nullptr;
    for (int i = 0; i < g_c.nsamples - 1; ++i) {
        const Sample &s = g_c.samples[i];
        if (last.t - s.t <= kSpeedWindowMs && s.t < last.t) {
            first = &s;
            break;
        }
    }
    if (!first) return;
    const int64_t dt = static_cast<int64_t>(last.t - first->t);
    const int64_t v = -(int64_t{last.pos} - first->pos) * kQ8 * kFrameMs / dt;
    if (std::abs(v) < kFlingMinQ8) return;
    g_fling.w = l;
    g_fling.pos_q8 = int64_t{l->scroll} * kQ8;
    g_fling.v_q8 = v;
    g_fling.last_ms = now;
}

void run_fling(uint64_t now) {
    quib_widget *l = g_fling.w;
    if (!l) return;
    if (l->owner != quib_ui_activity_active() || !behaves(l)) {
        g_fling.w = nullptr;
        return;
    }
    if (now < g_fling.last_ms) g_fling.last_ms = now;
    const int64_t frames = std::min<int64_t>((now - g_fling.last_ms) / kFrameMs, kMaxFlingFrames);
    if (frames == 0) return;
    g_fling.last_ms = now - (now - g_fling.last_ms) % kFrameMs;
    const int64_t max_q8 = int64_t{list_max_scroll(l)} * kQ8;
    bool stop = false;
    for (int64_t f = 0; f < frames && !stop; ++f) {
        g_fling.pos_q8 += g_fling.v_q8;
        g_fling.v_q8 = g_fling.v_q8 * kDecayNum / kDecayDen;
        if (g_fling.pos_q8 <= 0 || g_fling.pos_q8 >= max_q8) {
            g_fling.pos_q8 = std::clamp<int64_t>(g_fling.pos_q8, 0, max_q8);
            stop = true;
        }
        if (std::abs(g_fling.v_q8) < kFlingStopQ8) stop = true;
    }
    list_scroll_to(l, static_cast<int>(g_fling.pos_q8 / kQ8));
    if (stop) g_fling.w = nullptr;
}

// A release classified as a tap (x, y given) or as a swipe (no position: it ends where the
// last move was).
bool release(bool is_tap, int x, int y, uint64_t now) {
    if (is_tap && g_c.down && beyond_slop(x, y)) g_c.dragged = true;
    const bool had_contact = g_c.down;
    quib_widget *o = had_contact ? live_owner() : nullptr;
    const bool dragged = had_contact && g_c.dragged;
    bool consumed = false;
    if (o) {
        if (is_list(o) && dragged)
            start_fling(o, now);
        else if (is_list(o) && is_tap)
            tap(o, x, y);
        consumed = true;
    } else if (is_tap && !dragged) {
        quib_widget *w = top_at(x, y);
        g_c = Contact{}; // a tap's behaviour may open an edit or leave the page
        return w && tap(w, x, y);
    }
    g_c = Contact{};
    return consumed;
}

// [SECTION] wheel ----------------------------------------------------------------------------

// The topmost list under the point that behaves: a wheel scrolls lists only, so what lies over
// one (a button in its area) does not stop it.
quib_widget *list_at(int x, int y) {
    quib_widget *page[kMaxPageWidgets];
    const int n = quib::draw::page_widgets(page, kMaxPageWidgets);
    for (int i = n - 1; i >= 0; --i) {
        quib_widget *w = page[i];
        if (is_list(w) && behaves(w) && quib_widget_hit(w, x, y)) return w;
    }
    return nullptr;
}

// Turned away from the user the wheel brings the start nearer, as a finger dragging down does.
bool wheel(int x, int y, int steps) {
    quib_widget *l = list_at(x, y);
    if (!l) return false;
    if (g_c.down && live_owner() == l) return true; // the finger holding it decides
    if (g_fling.w == l) g_fling.w = nullptr;
    const int64_t s = int64_t{l->scroll} - int64_t{steps} * kWheelStepPx;
    list_scroll_to(l, static_cast<int>(std::clamp<int64_t>(s, 0, list_max_scroll(l))));
    return true;
}

} // namespace

// [SECTION] kit hooks ------------------------------------------------------------------------

bool offer(const quib_input_event &ev, uint64_t now) {
    if (!anything_opted()) {
        g_c = Contact{};
        return false;
    }
    switch (ev.type) {
    case QUIB_EV_TOUCH_DOWN:
        return touch_down(ev.x, ev.y, now);
    case QUIB_EV_TOUCH_MOVE:
        return touch_move(ev.x, ev.y, now);
    case QUIB_EV_LONG_PRESS: {
        // A held slider or a list being dragged keeps its contact; the release after a long
        // press is not reported, so nothing else of this contact will come.
        quib_widget *o = g_c.down ? live_owner() : nullptr;
        return o && (o->kind == QUIB_W_SLIDER || g_c.dragged);
    }
    case QUIB_EV_TAP:
        return release(true, ev.x, ev.y, now);
    case QUIB_EV_SWIPE:
        return release(false, 0, 0, now);
    case QUIB_EV_WHEEL:
        return wheel(quib_wheel_x(ev.x), quib_wheel_y(ev.x), ev.y);
    default:
        return false;
    }
}

void end_pass(uint64_t now) {
    land_edit();
    run_fling(now);
    repaint_changes();
}

void widget_changed(const quib_widget *w, const Box &b) {
    if (!anything_opted() || !behaves(w) || w->owner != quib_ui_activity_active()) return;
    note_box(b);
}

void widget_freed(const quib_widget *w) {
    if (g_c.owner == w) g_c.owner = nullptr;
    if (g_fling.w == w) g_fling.w = nullptr;
    if (g_edit_w == w) g_edit_w = nullptr;
    for (int i = 0; i < g_nside; ++i) {
        if (g_side[i].w != w) continue;
        if (g_side[i].mode == QUIB_BEHAVE_ON) --g_widget_opt_ins;
        g_side[i] = g_side[--g_nside];
        return;
    }
}

// [SECTION] test seam ------------------------------------------------------------------------

void reset_for_test() {
    g_nside = 0;
    g_nacts = 0;
    g_widget_opt_ins = 0;
    g_c = Contact{};
    g_fling = Fling{};
    g_nboxes = 0;
    g_repaint_page = g_theme_changed = false;
    g_edit_open = false;
    g_edit_w = nullptr;
    if (g_theme_listening) quib_theme_remove_listener(on_theme_change);
    g_theme_listening = false;
}

} // namespace quib::behave

using namespace quib::behave;

// [SECTION] C API ----------------------------------------------------------------------------

extern "C" int quib_ui_behave_activity(int activity, int on) {
    int *end = g_acts + g_nacts;
    int *at = std::find(g_acts, end, activity);
    if (!on) {
        if (at != end) {
            *at = g_acts[g_nacts - 1];
            --g_nacts;
        }
        return 0;
    }
    if (at != end) return 0;
    if (g_nacts == kMaxActivities) return -1;
    g_acts[g_nacts++] = activity;
    listen_to_theme();
    return 0;
}

extern "C" int quib_ui_behave_activity_on(int activity) {
    return activity_on(activity) ? 1 : 0;
}

extern "C" int quib_widget_set_behave(quib_widget *w, int mode) {
    if (!w || mode < QUIB_BEHAVE_INHERIT || mode > QUIB_BEHAVE_OFF) return -1;
    Side *s = mode == QUIB_BEHAVE_INHERIT ? side_of(w) : side_add(w);
    if (!s) return mode == QUIB_BEHAVE_INHERIT ? 0 : -1;
    if (s->mode == QUIB_BEHAVE_ON) --g_widget_opt_ins;
    s->mode = mode;
    if (mode == QUIB_BEHAVE_ON) {
        ++g_widget_opt_ins;
        listen_to_theme();
    }
    return 0;
}

extern "C" int quib_widget_behaves(const quib_widget *w) {
    return behaves(w) ? 1 : 0;
}

extern "C" int quib_widget_set_on_change(quib_widget *w, quib_widget_change_fn fn, void *user) {
    if (!w) return -1;
    Side *s = fn ? side_add(w) : side_of(w);
    if (!s) return fn ? -1 : 0;
    s->fn = fn;
    s->user = user;
    return 0;
}
