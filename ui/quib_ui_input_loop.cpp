// quib_ui_input_loop: the application main loop. It routes the events the touch reader queued
// to the application, the keyboard and the status bar, holds gestures back for the cool-down
// after it starts, ticks the application (also for nested loops), keeps an asynchronous
// edit's keyboard and the status bar's clock on screen, and ends on request. The touch state,
// the reader thread, the queue, long presses and the activity marker are quib_ui_input.cpp's;
// what the keyboard, the status bar, the widgets' press feedback and their standard behaviour
// (quib_ui_behave.cpp) do with what the loop hands them is their modules' own.
//
// Sections: [SECTION] constants, [SECTION] state, [SECTION] routing, [SECTION] timers,
// [SECTION] pass, [SECTION] main loop (public), [SECTION] test seam.
#include "quib_ui_input.h"

#include "internal/quib_int.h"
#include "internal/quib_loop_rest.h"
#include "internal/quib_statusbar_rows.h"
#include "internal/quib_ui_behave_internal.h"
#include "internal/quib_ui_gfx_backend.h"
#include "internal/quib_ui_input_internal.h"
#include "internal/quib_ui_input_testing.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_gfx.h"
#include "quib_ui_ime.h"
#include "quib_ui_sys.h"
#include "quib_ui_widget.h"

#include <cstdint>

namespace quib::input {
namespace {

// [SECTION] constants ------------------------------------------------------------------------

constexpr uint64_t kCooldownMs = 500;
constexpr uint64_t kTickGapMs = 15; // a tick needs more than this since the last one
constexpr int kLoopIdleMs = 16;
constexpr uint64_t kKeyboardRedrawGapMs = 32; // a redraw needs more than this since the last
constexpr uint64_t kSysRefreshGapMs = 999;    // a status refresh needs more than this

// [SECTION] state ----------------------------------------------------------------------------

quib_ui_events g_events{};
int g_events_set = 0;
Shared<int> g_exit{0};   // a backend's window may ask from its own thread
Shared<int> g_closed{0}; // the backend's window closed: kept past the start of quib_ui_run
uint64_t last_tick_ms = 0;
uint64_t startup_cooldown_until = 0;
uint64_t last_keyboard_redraw_ms = 0;
uint64_t last_sys_refresh_ms = 0;

// The application's callback in a slot, or null when there is none.
template <class F> F app(F quib_ui_events::*slot) {
    return g_events_set ? g_events.*slot : nullptr;
}

// [SECTION] routing --------------------------------------------------------------------------

// The six rows under the status bar where the swipe hint is drawn.
void present_hint_strip() {
    quib_ui_flush_region(0, quib_ui_statusbar_height(), quib_ui_width(), 6);
}

// A tap or a swipe ends any edge drag in progress: its hint goes.
void end_swipe_hint() {
    quib_ui_swipe_hint(-1);
    present_hint_strip();
}

// Widgets of an opted-in page are offered a gesture before the application is.
bool widget_took(const quib_input_event &ev) {
    return quib::behave::offer(ev, quib_ui_time_ms());
}

void route_tap(const quib_input_event &ev) {
    const int x = ev.x, y = ev.y;
    end_swipe_hint();
    if (quib_ime_active() && quib_ime_handle_tap(x, y)) return; // the keyboard's taps come first
    if (quib_ui_global_hit(x, y)) return;
    if (widget_took(ev)) return;
    if (auto on_tap = app(&quib_ui_events::on_tap)) on_tap(x, y);
}

void route_swipe(const quib_input_event &ev) {
    const int direction = ev.x, distance_px = ev.y;
    end_swipe_hint();
    if (widget_took(ev)) return; // a drag that a widget owned is not a swipe
    const bool bar_active = quib_ui_sys_statusbar_active() != 0;
    if (auto on_swipe = app(&quib_ui_events::on_swipe))
        on_swipe(direction, distance_px, 0);
    else if (direction == QUIB_SWIPE_BACK && bar_active)
        quib_ui_request_exit();
}

void route_touch(void (*quib_ui_events::*slot)(int, int), const quib_input_event &ev) {
    if (quib_ime_active()) return; // the keyboard owns the screen while it is open
    if (widget_took(ev)) return;
    if (auto cb = app(slot)) cb(ev.x, ev.y);
}

void route(const quib_input_event &ev, bool early) {
    if (ev.type == QUIB_EV_KEY) { // keys are never held back
        if (quib_ime_handle_key(ev.x, ev.y)) return; // typed into an edit that asked for keys
        if (auto on_key = app(&quib_ui_events::on_key)) on_key(ev.x, ev.y);
        return;
    }
    if (early) return; // gestures begun before the application was shown are not its own
    switch (ev.type) {
    case QUIB_EV_TAP:
        route_tap(ev);
        break;
    case QUIB_EV_SWIPE:
        route_swipe(ev);
        break;
    case QUIB_EV_EDGE_DRAG: // the hint follows the finger
        quib_ui_swipe_hint(ev.y);
        if (auto on_edge_drag = app(&quib_ui_events::on_edge_drag))
            on_edge_drag(ev.x, saturate_int(distance(ev.x, ev.y)));
        present_hint_strip();
        break;
    case QUIB_EV_NOTIF_PULL: // the distance is the panel's business, not the kit's
        quib_ui_sys_notif_pull(ev.x);
        break;
    case QUIB_EV_TOUCH_DOWN:
        route_touch(&quib_ui_events::on_touch_down, ev);
        break;
    case QUIB_EV_TOUCH_MOVE:
        route_touch(&quib_ui_events::on_touch_move, ev);
        break;
    case QUIB_EV_LONG_PRESS:
        if (!widget_took(ev)) fire_long_press(ev.x, ev.y);
        break;
    case QUIB_EV_WHEEL: // standard behaviour's alone: never a contact, a tap or a key
        if (!quib_ime_active()) widget_took(ev);
        break;
    default: // unknown injected types are consumed and ignored
        break;
    }
}

bool in_cooldown() {
    return quib_ui_time_ms() < startup_cooldown_until;
}

// Pops until the queue is empty or an exit is asked for; true when anything was popped.
bool route_queued() {
    bool popped = false;
    quib_input_event ev;
    while (quib_input_pop(&ev)) {
        popped = true;
        if (g_exit) break; // the event popped after the request is dropped
        quib_ui_activity_ping();
        route(ev, in_cooldown());
    }
    return popped;
}

// [SECTION] timers ---------------------------------------------------------------------------

void tick_if_due(uint64_t now) {
    auto on_tick = app(&quib_ui_events::on_tick);
    if (!on_tick || now - last_tick_ms <= kTickGapMs) return;
    last_tick_ms = now;
    on_tick();
}

// An asynchronous edit has no loop of its own: the main loop keeps its keyboard on screen.
void redraw_keyboard_if_due() {
    if (!quib_ime_active()) return;
    const uint64_t now = quib_ui_time_ms();
    if (now - last_keyboard_redraw_ms <= kKeyboardRedrawGapMs) return;
    last_keyboard_redraw_ms = now;
    quib_ime_draw();
    quib_ui_flush();
}

// The bar's rows are presented on their own: the page may have nothing else to present. A
// backend's window shows the bar the system would draw, so its clock moves there too.
void refresh_status_if_due(uint64_t now) {
    if (now - last_sys_refresh_ms <= kSysRefreshGapMs) return;
    last_sys_refresh_ms = now;
    quib_ui_sys_refresh();
    if (quib_ui_sys_render_enabled() && quib_ui_sys_statusbar_active())
        quib_ui_flush_region(0, 0, quib_ui_width(), kStatusBarRows);
    else
        quib::gfx::backend_present_statusbar();
}

// [SECTION] pass -----------------------------------------------------------------------------

// The keyboard covers the page while it is open, so neither press feedback nor long presses
// belong to the page then.
void run_pass() {
    if (!quib_ime_active()) {
        quib_widget_touch_refresh();
        if (!in_cooldown()) quib_input_long_press_poll();
    }
    const bool popped = route_queued();
    tick_if_due(quib_ui_time_ms());
    refresh_status_if_due(quib_ui_time_ms());
    quib::behave::end_pass(quib_ui_time_ms()); // after the tick, whose changes it repaints too
    redraw_keyboard_if_due();
    quib_ui_present_owed(); // what a callback flushed at the cap reaches the screen unasked
    if (!popped) rest_ms(kLoopIdleMs);
}

} // namespace
} // namespace quib::input

using namespace quib::input;

// [SECTION] main loop (public) ---------------------------------------------------------------

extern "C" void quib_ui_run(const quib_ui_events *events) {
    if (events) {
        g_events = *events;
        g_events_set = 1;
    }
    g_exit = g_closed ? 1 : 0;
    quib_input_start();
    const uint64_t now = quib_ui_time_ms();
    last_tick_ms = now;
    startup_cooldown_until = now + kCooldownMs;
    while (!g_exit) run_pass();
}

extern "C" void quib_ui_request_exit(void) {
    g_exit = 1;
}

void quib::input::window_closed() {
    g_closed = 1;
    g_exit = 1;
}

void quib::input::window_opened() {
    g_closed = 0;
}

extern "C" void quib_ui_feed_tick(void) {
    tick_if_due(quib_ui_time_ms());
}

// [SECTION] test seam ------------------------------------------------------------------------

void quib::input::reset_loop_for_test() {
    g_events = quib_ui_events{};
    g_events_set = 0;
    g_exit = 0;
    g_closed = 0;
    last_tick_ms = startup_cooldown_until = last_keyboard_redraw_ms = last_sys_refresh_ms = 0;
}
