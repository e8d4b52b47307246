/* quib_ui_behave: standard behaviour of the widgets, asked for per activity or per widget.
 *
 * By default widgets do not react to touches (buttons only show press feedback): the
 * application routes events to the hit and tap functions itself. An activity opted in here
 * has the main loop offer every touch down, touch move, long press and classified release
 * to its widgets first, topmost first in the painter's order; an event a widget consumes
 * does not reach the application's callbacks. A widget can be opted in or out on its own.
 *
 * Who owns a contact: a slider or a list (list view) under the finger at touch down takes
 * the contact, and with it every move and the release (a drag is neither a tap nor a swipe
 * for the application). A contact is a drag once it moved more than QUIB_BEHAVE_SLOP_PX on
 * either axis; below that its release is a tap. A contact that starts in the left edge zone
 * or in the status bar's pull zone is never taken: it stays the system's gesture (a tap there
 * still reaches the widget under it).
 *
 * What a tap does, by kind: switch and checkbox toggle; a radio selects itself and clears the
 * other radios of its layout (of its page when it is in none); tab bar and navigation bar
 * select the item under the finger; a text field opens an asynchronous edit with the
 * on-screen keyboard whose text lands in the field; a list or list view selects through
 * quib_list_tap_at / quib_listview_tap_at (a trailing control is reported as those report it
 * and its row is repainted); the top app bar's back arrow leaves the page (quib_view_page_pop,
 * or quib_ui_request_exit on the last one) unless the bar has a change callback, which then
 * decides; buttons and FABs call their change callback. A slider jumps to the finger at touch
 * down and follows it; a list scrolls with the finger and, released with speed, flings on the
 * main loop's clock until it slows down or reaches an end. A mouse wheel (the simulator's,
 * QUIB_EV_WHEEL) scrolls the topmost list under the pointer by 40 pixels a step, up to its
 * ends; on a page without the opt-in it does nothing at all.
 *
 * Repaint after change: while a widget behaves, what changes it (a setter or its behaviour)
 * is repainted through the page painter after the main-loop pass, each changed rectangle once,
 * and the pass presents once; a theme change repaints the whole page. Widgets that do not
 * behave keep only marking their rectangle dirty.
 *
 * Main thread only. */
#ifndef QUIB_UI_BEHAVE_H
#define QUIB_UI_BEHAVE_H

#include "quib_ui_widget.h"

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

enum { QUIB_BEHAVE_SLOP_PX = 8 };

/* A widget's own choice: follow its activity, always, or never. */
enum { QUIB_BEHAVE_INHERIT = 0, QUIB_BEHAVE_ON = 1, QUIB_BEHAVE_OFF = 2 };

/* Told after standard behaviour changed the widget, with the kind's value: slider the value;
 * switch, checkbox, radio 1 when on or selected, else 0; tab bar and navigation bar the
 * selected index; list the selected item, list view the row tapped; text field the length of
 * the text the edit left; button and FAB 1 (a click); top app bar -2 for the back arrow, else
 * the index of the action tapped. */
typedef void (*quib_widget_change_fn)(quib_widget *w, int value, void *user);

/* Standard behaviour for every widget whose owner is activity (0 included): on != 0 opts in,
 * 0 opts out. -1 when 32 activities are already opted in, else 0. */
int quib_ui_behave_activity(int activity, int on);
/* 1 when the activity is opted in, else 0. */
int quib_ui_behave_activity_on(int activity);
/* The widget's own choice (QUIB_BEHAVE_*); -1 for null, a mode outside 0..2, or no memory. */
int quib_widget_set_behave(quib_widget *w, int mode);
/* 1 when the widget behaves now (its own choice, else its activity's), else 0. */
int quib_widget_behaves(const quib_widget *w);
/* The change callback (null removes it); -1 for null or no memory, else 0. */
int quib_widget_set_on_change(quib_widget *w, quib_widget_change_fn fn, void *user);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_BEHAVE_H */
