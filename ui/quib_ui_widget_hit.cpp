// quib_ui_widget_hit: which widget a point hits, the live-button registry and the tracker that
// gives buttons their press feedback from the finger, the slider and switch values, and the
// hit tests of the top app bar, navigation bar and tab bar. The touch state is the input
// module's, the active activity quib_ui_activity's; the looks (plain, pressed, long-pressed)
// are drawn by quib_ui_widget_render.cpp and repainted through quib_ui_draw's page painter.
// List and list-view hit tests live with the lists.
//
// Sections: [SECTION] live-button registry, [SECTION] press tracker, [SECTION] hit testing,
// [SECTION] values, [SECTION] bars.
#include "quib_ui_widget.h"

#include "internal/quib_ui_widget_internal.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_activity.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"

#include <cstdint>

namespace quib::widget {
namespace {

// [SECTION] live-button registry -------------------------------------------------------------

// Widgets live until the application frees them, so the registry survives shutdown.
constexpr int kMaxLiveButtons = 64;
quib_widget *g_live_btns[kMaxLiveButtons] = {};
int g_live_btn_n = 0;
quib_widget *g_live_btn = nullptr; // the one button the tracker shows pressed
int g_live_prev_hold = 0;          // whether that press had reached the long-press time

// The half-open rectangle test, in 64 bits so that a widget reaching past INT_MAX still
// covers the points it covers on paper.
bool hit(const quib_widget *w, int px, int py) {
    return px >= w->x && int64_t{px} < int64_t{w->x} + w->w && py >= w->y &&
           int64_t{py} < int64_t{w->y} + w->h;
}

// Later registrations win, as they are painted on top; enabled state is judged by the
// tracker, which must know a disabled button is under the finger to hold nothing.
quib_widget *live_btn_hit(int px, int py) {
    const int active = quib_ui_activity_active();
    quib_widget *found = nullptr;
    for (int i = 0; i < g_live_btn_n; ++i) {
        quib_widget *b = g_live_btns[i];
        if (b->owner == active && hit(b, px, py)) found = b;
    }
    return found;
}

// A registered button is repainted by the painter with whatever lies under and over it; one
// the application draws itself is drawn alone and presented at once.
void live_btn_redraw(quib_widget *b) {
    if (quib::upcall::widget_registered(b)) {
        quib::upcall::invalidate(b->x, b->y, b->w, b->h);
        return;
    }
    quib_widget_draw(b);
    quib_ui_flush_region(b->x, b->y, b->w, b->h);
}

// Unlike quib_widget_set_state this marks nothing dirty: the tracker repaints (or, for a
// hidden page, deliberately does not) by itself.
void set_bits(quib_widget *w, uint32_t mask, bool on) {
    if (on)
        w->state |= mask;
    else
        w->state &= ~mask;
}

void set_pressed(quib_widget *b, bool on) {
    set_bits(b, QUIB_STATE_PRESSED, on);
}

// [SECTION] press tracker --------------------------------------------------------------------

// The page the button belongs to is no longer shown: nothing to repaint, and a later return to
// it must not find the button still pressed.
void drop_hidden_press(int active) {
    if (!g_live_btn || g_live_btn->owner == active) return;
    set_pressed(g_live_btn, false);
    g_live_btn = nullptr;
    g_live_prev_hold = 0;
}

void release_tracked() {
    if (!g_live_btn) return;
    set_pressed(g_live_btn, false);
    live_btn_redraw(g_live_btn);
    g_live_btn = nullptr;
}

void move_press_to(quib_widget *b, int hold) {
    release_tracked();
    g_live_btn = b;
    g_live_prev_hold = hold;
    if (!b) return;
    if (widget_disabled(b)) {
        g_live_btn = nullptr;
        return;
    }
    set_pressed(b, true);
    live_btn_redraw(b);
}

} // namespace

void live_btn_register(quib_widget *b) {
    if (!is_kind(b, QUIB_W_BTN) || g_live_btn_n >= kMaxLiveButtons) return;
    for (int i = 0; i < g_live_btn_n; ++i)
        if (g_live_btns[i] == b) return;
    g_live_btns[g_live_btn_n++] = b;
}

void live_btn_unregister(quib_widget *w) {
    for (int i = 0; i < g_live_btn_n; ++i) {
        if (g_live_btns[i] != w) continue;
        g_live_btns[i] = g_live_btns[--g_live_btn_n];
        g_live_btns[g_live_btn_n] = nullptr;
        break;
    }
    if (w && w == g_live_btn) { // the next refresh starts from nothing
        g_live_btn = nullptr;
        g_live_prev_hold = 0;
    }
}

} // namespace quib::widget

using namespace quib::widget;

// Runs on every main-loop pass: with no finger down and nothing pressed it only reads the
// active activity and the touch flag, and draws nothing.
extern "C" void quib_widget_touch_refresh(void) {
    drop_hidden_press(quib_ui_activity_active());
    const bool down = quib_input_touch_down() != 0;
    quib_widget *b = down ? live_btn_hit(quib_input_touch_x(), quib_input_touch_y()) : nullptr;
    const int hold =
        down && b && quib_input_touch_hold_ms() >= static_cast<uint32_t>(quib_ui_long_press_ms());
    if (!down) {
        release_tracked();
        g_live_prev_hold = 0;
        return;
    }
    if (b != g_live_btn) {
        move_press_to(b, hold);
        return;
    }
    if (b && hold != g_live_prev_hold) { // the look deepens once the hold is long
        set_pressed(b, true);
        live_btn_redraw(b);
        g_live_prev_hold = hold;
    }
}

// [SECTION] hit testing ----------------------------------------------------------------------

extern "C" int quib_widget_hit(const quib_widget *w, int px, int py) {
    if (!w || w->owner != quib_ui_activity_active() || widget_disabled(w)) return 0;
    // The callback takes the application's own, mutable record.
    if (w->kind == QUIB_W_CUSTOM && w->hit_fn)
        return w->hit_fn(const_cast<quib_widget *>(w), px, py, w->user) ? 1 : 0;
    return hit(w, px, py) ? 1 : 0;
}

extern "C" int quib_btn_pressed(const quib_widget *b) {
    return is_kind(b, QUIB_W_BTN) && (b->state & QUIB_STATE_PRESSED) ? 1 : 0;
}

// [SECTION] values ---------------------------------------------------------------------------

extern "C" void quib_slider_set(quib_widget *s, int v) {
    if (!is_kind(s, QUIB_W_SLIDER)) return;
    const int clamped = v < s->min ? s->min : (v > s->max ? s->max : v);
    if (clamped == s->value) return; // a drag that stays on one step repaints nothing
    s->value = clamped;
    mark_dirty(s);
}

extern "C" int quib_slider_get(const quib_widget *s) {
    return is_kind(s, QUIB_W_SLIDER) ? s->value : 0;
}

extern "C" void quib_switch_set(quib_widget *s, int on) {
    if (!is_kind(s, QUIB_W_SWITCH)) return;
    s->on = on != 0;
    set_bits(s, QUIB_STATE_SELECTED, s->on != 0);
    mark_dirty(s);
}

extern "C" int quib_switch_get(const quib_widget *s) {
    return is_kind(s, QUIB_W_SWITCH) ? s->on : 0;
}

// [SECTION] bars -----------------------------------------------------------------------------

namespace quib::widget {
namespace {

constexpr int kBackArrowLast = 43;     // the arrow's zone ends at x + 43, inclusive
constexpr int kActionsRightInset = 10; // two pixels right of where the labels are drawn
constexpr int kActionPad = 12;
constexpr int kNoActionsBefore = 100; // the title's room: no action is hit there

// Actions sit right-aligned, the last added rightmost.
int topappbar_action_at(const quib_widget *t, int px) {
    const int size = static_cast<int>(quib_theme_get()->body_size);
    int64_t right = int64_t{t->x} + t->w - kActionsRightInset;
    for (int i = t->nlabels - 1; i >= 0; --i) {
        const int64_t left = right - (quib_ui_text_width(t->labels[i], size) + kActionPad);
        if (left <= px && px < right && px >= int64_t{t->x} + kNoActionsBefore) return i;
        right = left;
    }
    return -1;
}

// Equal slots from the left; the pixels a width not divisible by the count leaves at the
// right end belong to no slot.
int slot_at(const quib_widget *w, int kind, int px, int py) {
    if (!is_kind(w, kind) || w->nlabels <= 0 || !hit(w, px, py)) return -1;
    const int sw = w->w / w->nlabels;
    const int64_t index = sw > 0 ? (int64_t{px} - w->x) / sw : 0;
    return index < w->nlabels ? static_cast<int>(index) : -1;
}

} // namespace
} // namespace quib::widget

extern "C" int quib_topappbar_hit(const quib_widget *t, int px, int py) {
    if (!is_kind(t, QUIB_W_TOPAPPBAR) || !hit(t, px, py)) return -1;
    if (t->back && int64_t{px} <= int64_t{t->x} + kBackArrowLast) return -2;
    return topappbar_action_at(t, px);
}

extern "C" int quib_navigationbar_hit(const quib_widget *n, int px, int py) {
    return slot_at(n, QUIB_W_NAVIGATIONBAR, px, py);
}

extern "C" int quib_tabbar_hit(const quib_widget *t, int px, int py) {
    return slot_at(t, QUIB_W_TABBAR, px, py);
}
