/* quib_ui_draw: the paint registry and the page painter.
 *
 * The registry is the retained list of what a page paint draws: widgets (registered by their
 * constructors), custom draw callbacks with a rectangle, and views. Entries are drawn in
 * ascending z, and in registration order among equal z. A z is fixed by the application or
 * automatic: bands of 16 per nesting depth (inside registered layouts and views), earlier
 * registrations lower within a band. At most 256 entries of all kinds.
 *
 * The painter fills the page background, draws the entries of the current page (widgets of
 * the active activity, entered views, every custom callback) and presents.
 *
 * Main thread only. Paint callbacks must not register or unregister entries. */
#ifndef QUIB_UI_DRAW_H
#define QUIB_UI_DRAW_H

#include "quib_ui_widget.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Entry kinds. */
enum { QUIB_DRAW_WIDGET = 0, QUIB_DRAW_CUSTOM = 1, QUIB_DRAW_VIEW = 2 };
enum { QUIB_DRAW_MAX_ENTRIES = 256 };

typedef struct quib_view quib_view;
typedef void (*quib_draw_paint_fn)(void *user);

/* ---- Registry ------------------------------------------------------------------------------ */

/* Nothing for null, a widget already registered, or a full table. Constructors call it. */
void quib_draw_widget_register(quib_widget *w);
void quib_draw_widget_unregister(quib_widget *w);
int quib_draw_widget_registered(const quib_widget *w);
/* The view the widget belongs to (its automatic z follows the view's depth). */
void quib_draw_widget_set_view(quib_widget *w, quib_view *v);
/* A fixed z >= 0; a negative z or an unregistered widget changes nothing. */
void quib_widget_set_z(quib_widget *w, int z);
/* The widget's z (automatic ones recomputed first); 0 when unregistered or null. */
int quib_widget_z(quib_widget *w);
/* Makes the widget's z automatic again. */
void quib_widget_clear_z(quib_widget *w);

/* A callback that paints the rectangle (x, y, w, h), at fixed z (negative counts as 0). The
 * handle (1, 2, 3, ..., never reused); 0 when paint_fn is null, w or h <= 0, or the table is
 * full. */
int quib_draw_custom_register(int z, int x, int y, int w, int h, quib_draw_paint_fn paint_fn,
                              void *user);
void quib_draw_unregister(int id);
/* -1 when no callback has this handle or z < 0; 0 otherwise. */
int quib_draw_set_z(int id, int z);

/* Views register themselves; z <= 0 makes a view's z automatic, z > 0 fixes it. */
void quib_draw_view_register(quib_view *v);
void quib_draw_view_unregister(quib_view *v);
void quib_draw_view_set_z(quib_view *v, int z);
/* 1 when v or one of its ancestors is entered: only then is it painted. */
int quib_draw_view_entered(const quib_view *v);

/* ---- Page painter ---------------------------------------------------------------------------- */

/* Clears to the page background, draws every entry of the current page, flushes. */
void quib_ui_paint_full(void);
/* Fills the rectangle with the page background, draws whole every entry of the current page
 * whose rectangle overlaps it (touching is not overlapping), and flushes it; nothing when w
 * or h <= 0. */
void quib_ui_invalidate(int x, int y, int w, int h);
/* The page background from now on; black (0) is a colour like any other. */
void quib_ui_set_page_bg(uint32_t rgb);
/* The page background set, else the current theme's bg. */
uint32_t quib_ui_page_bg(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_DRAW_H */
