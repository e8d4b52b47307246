// Calls from a lower module up into one built later, gathered in one place with the stand-in
// each has until its module exists, so that the module that brings the real call replaces
// the stand-in here and nowhere else.
#pragma once

#include "quib_ui_draw.h"
#include "quib_ui_ime.h"
#include "quib_ui_sys.h"
#include "quib_ui_view.h"
#include "quib_ui_widget.h"
#include "internal/quib_rect.h"

namespace quib::sys {
// The expanded bar drawn into the top rows, moved up by offset rows, whoever is asking:
// presentation in system mode, or a window composed for an application (defined in
// quib_ui_sys.cpp).
void draw_bar(int offset);
} // namespace quib::sys

namespace quib::upcall {

// Status bar: shown, drawn by this process (system mode), and the rows it takes at the top.
inline bool statusbar_active() {
    return quib_ui_sys_statusbar_active() != 0;
}
inline bool sys_render_enabled() {
    return quib_ui_sys_render_enabled() != 0;
}
inline int statusbar_height() {
    return quib_ui_statusbar_height();
}
// The bar as the system shows it above an application, for a window composed from its frames.
inline void statusbar_draw(int offset) {
    sys::draw_bar(offset);
}

// On-screen keyboard: open and not yet answered.
inline bool keyboard_active() {
    return quib_ime_active() != 0;
}

// Press feedback of live buttons, asked for by the main loop on every pass.
inline void widget_touch_refresh() {
    quib_widget_touch_refresh();
}

// Text entry: a synchronous edit, 1 when confirmed.
inline int text_input(quib_text_input *req) {
    return quib_ui_text_input(req);
}

// Views. The rectangle is given in surface coordinates, the view's x and y added to its
// ancestors': region repaints compare it with surface regions, and a child's own x and y are
// relative to its parent, so they would select it for regions it does not cover.
inline quib_view *view_parent(const quib_view *v) {
    return quib_view_parent(v);
}
inline uint32_t view_state(const quib_view *v) {
    return quib_view_get_state(v);
}
inline Box view_rect(const quib_view *v) {
    if (!v) return {};
    return box_of(quib_view_screen_x(v), quib_view_screen_y(v), v->w, v->h);
}
inline void view_draw(quib_view *v) {
    if (v && v->callbacks.on_draw) v->callbacks.on_draw(v, quib_theme_get(), v->user);
}

} // namespace quib::upcall
