// The calls that go up the layers, and only those. Bottom to top the kit is: the graphics core
// (quib_ui_gfx*, with the log beside it: the log stamps its lines with the core's clock, the
// core reports through the log), theme and settings (quib_ui_theme, quib_ui_vol), the status
// bar (quib_ui_sys, which draws with the two below it), the touch reader and event queue
// (quib_ui_input.cpp), widgets, the painter (quib_ui_draw), views, dialogs and keyboard, and the
// main loop (quib_ui_input_loop.cpp) with the widgets' standard behaviour beside it
// (quib_ui_behave.cpp); the activity stack calls nothing and serves them all.
// Every call not listed here goes down, and is made directly; a lower module reaches a higher
// one only through the wrappers below, so this header is the whole of what the lower modules
// know about the higher ones.
//
// It needs no header of the widgets, the painter, the views, the keyboard or the main loop:
// their functions are declared here as their public headers declare them (a build check
// compiles this header beside every public one, so the two cannot drift apart), and what
// needs their records is defined in their own sources.
#pragma once

#include "internal/quib_rect.h"
#include "internal/quib_settings.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"

#include <stdint.h>

#include <string_view>

extern "C" {
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif
typedef struct quib_widget quib_widget;
typedef struct quib_view quib_view;
typedef struct quib_text_input quib_text_input;

void quib_ui_request_exit(void);
void quib_ui_feed_tick(void);
void quib_draw_widget_register(quib_widget *w);
void quib_draw_widget_unregister(quib_widget *w);
int quib_draw_widget_registered(const quib_widget *w);
void quib_ui_invalidate(int x, int y, int w, int h);
int quib_ui_text_input(quib_text_input *req);
quib_view *quib_view_parent(const quib_view *v);
uint32_t quib_view_get_state(const quib_view *v);
#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
}

namespace quib::input {
// A backend's window closed (any thread): ends quib_ui_run, or the next one when none runs yet;
// and the next backend opening, which forgets an earlier window's close (defined in
// quib_ui_input_loop.cpp).
void window_closed();
void window_opened();
} // namespace quib::input

namespace quib::sys {
// The expanded bar drawn into the top rows, moved up by offset rows, whoever is asking:
// presentation in system mode, or a window composed for an application (defined in
// quib_ui_sys.cpp).
void draw_bar(int offset);
} // namespace quib::sys

namespace quib::view {
// A view's rectangle in surface coordinates, and its own drawing with the current theme
// (defined in quib_ui_view.cpp, which knows the record).
Box surface_rect(const quib_view *v);
void paint(quib_view *v);
} // namespace quib::view

namespace quib::behave {
// A setter changed what the widget shows in b; a widget is being freed (defined in
// quib_ui_behave.cpp, which keeps the opt-ins).
void widget_changed(const quib_widget *w, const Box &b);
void widget_freed(const quib_widget *w);
} // namespace quib::behave

namespace quib::upcall {

// [SECTION] graphics core to the status bar --------------------------------------------------
// The status bar owns its flags, its height and the drawing of the expanded bar, yet the
// surface it draws on is the graphics core's: initialisation brings the status record up
// with the surface, presentation draws the bar over each frame in system mode and keeps off
// the rows another process's bar covers, a backend's window is composed with the bar, and the
// collapse (the core's) reports the bar's mode and moves the touch reader's hot zone.

inline void sys_init() {
    quib_ui_sys_init();
}
// QUIB_FULLSCREEN=1 is applied once the surface and the bar exist.
inline void set_fullscreen(bool on) {
    quib_ui_set_fullscreen(on ? 1 : 0);
}
// This process is the system interface and draws the bar itself.
inline bool sys_render_enabled() {
    return quib_ui_sys_render_enabled() != 0;
}
// Shown: on, and not hidden by full screen (a collapsed strip counts).
inline bool statusbar_active() {
    return quib_ui_sys_statusbar_active() != 0;
}
// A change the bar shows asked for a redraw since the last call; the request is taken.
inline bool take_statusbar_force() {
    return quib_ui_sys_statusbar_force() != 0;
}
// The rows the bar takes at the top of the screen now.
inline int statusbar_height() {
    return quib_ui_statusbar_height();
}
// The bar in system mode, moved up by offset rows; the redraw request is taken.
inline void statusbar_render(int offset) {
    quib_ui_sys_statusbar_render_off(offset);
}
// The bar as the system shows it above an application, for a window composed from its frames.
inline void statusbar_draw(int offset) {
    sys::draw_bar(offset);
}
// The mode file the system interface reads: a collapse changes it.
inline void write_statusbar_mode() {
    quib_ui_sbar_write_mode();
}

// [SECTION] graphics core to theme and settings ----------------------------------------------
// The collapsed strip and the swipe hint are the core's, drawn in the theme's colours; the
// font tier from the environment reads as a settings value would.

inline const quib_theme *theme() {
    return quib_theme_get();
}
inline int32_t settings_int(std::string_view text) {
    return settings::to_int(text);
}

// [SECTION] graphics core to the main loop ---------------------------------------------------
// A backend's window closing ends the main loop: the backend is handed the loop's close request,
// which its threads may call. The close is kept until the next backend opens, so a window closed
// before quib_ui_run starts still ends it.
using ExitRequest = void (*)(void);
inline ExitRequest main_loop_exit() {
    quib::input::window_opened();
    return quib::input::window_closed;
}

// [SECTION] keyboard to the main loop --------------------------------------------------------
// A synchronous edit runs a loop of its own while the main loop waits for it to return; the
// application's tick goes on from there, so its clocks and animations keep moving.

inline void feed_tick() {
    quib_ui_feed_tick();
}

// [SECTION] widgets to the painter and the keyboard ------------------------------------------
// A widget joins the painter's registry when it is made and leaves it when freed, so that a
// page paint draws it; a live button's press feedback and a text field's echo repaint through
// the painter, which draws whatever lies under and over them. A text field's activation runs
// the keyboard's edit.

inline void register_widget(quib_widget *w) {
    quib_draw_widget_register(w);
}
inline void unregister_widget(quib_widget *w) {
    quib_draw_widget_unregister(w);
}
inline bool widget_registered(const quib_widget *w) {
    return quib_draw_widget_registered(w) != 0;
}
inline void invalidate(int x, int y, int w, int h) {
    quib_ui_invalidate(x, y, w, h);
}
// A synchronous edit: 1 when confirmed.
inline int text_input(quib_text_input *req) {
    return quib_ui_text_input(req);
}

// [SECTION] widgets to standard behaviour --------------------------------------------------
// A widget that behaves is repainted after a change: each setter reports the rectangle it
// marked dirty, which costs one check while nothing has opted in. A widget freed leaves the
// side table where its behaviour's settings and any contact, fling or edit of it are kept.

inline void widget_changed(const quib_widget *w, const Box &b) {
    behave::widget_changed(w, b);
}
inline void widget_freed(const quib_widget *w) {
    behave::widget_freed(w);
}

// [SECTION] painter to the views -------------------------------------------------------------
// The registry holds views as entries: their nesting sets the automatic z, their entered state
// (or an ancestor's) decides whether they are drawn, and the painter has them draw themselves.
// The rectangle is given in surface coordinates, the view's x and y added to its ancestors':
// region repaints compare it with surface regions, and a child's own x and y are relative to
// its parent, so they would select it for regions it does not cover.

inline quib_view *view_parent(const quib_view *v) {
    return quib_view_parent(v);
}
inline uint32_t view_state(const quib_view *v) {
    return quib_view_get_state(v);
}
inline Box view_rect(const quib_view *v) {
    return view::surface_rect(v);
}
inline void view_draw(quib_view *v) {
    view::paint(v);
}

} // namespace quib::upcall
