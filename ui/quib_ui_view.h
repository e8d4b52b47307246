/* quib_ui_view: views, pages and event dispatch.
 *
 * A view is a node of a tree above the flat widget set: up to 16 child views, up to 32 owned
 * widgets, a stacking order among its siblings, lifecycle callbacks, a draw callback and an
 * event callback. Views created with an id in 0..31 are the pages: pushing a page enters its
 * tree (its callbacks run and it becomes drawable) and pushes the id onto the activity stack;
 * popping goes back. Events go through the current page's tree, children before their parent
 * and higher z first, until a view consumes one. The main loop does not dispatch to views: the
 * application calls quib_view_dispatch_event from its own callbacks.
 *
 * A view owns its child views and its widgets: freeing it frees them. Free only root views,
 * never the current page while it is current, and never a widget added to a view. Walks
 * through a tree go at most QUIB_VIEW_MAX_NESTING levels below where they start, and skip a
 * view that is its own ancestor.
 *
 * Main thread only. */
#ifndef QUIB_UI_VIEW_H
#define QUIB_UI_VIEW_H

#include "quib_ui_draw.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

enum {
    QUIB_VIEW_MAX_CHILDREN = 16,
    QUIB_VIEW_MAX_WIDGETS = 32,
    QUIB_VIEW_MAX_PAGES = 32, /* page ids 0..31 */
    QUIB_VIEW_MAX_NESTING = 32
};

/* State bits. */
enum { QUIB_VIEW_CREATED = 1, QUIB_VIEW_ENTERED = 2 };

/* Any callback may be null; user is the view's user pointer. */
typedef struct quib_view_callbacks {
    void (*on_create)(quib_view *v, void *user);  /* once, at the end of creation */
    void (*on_enter)(quib_view *v, void *user);   /* each time the view is entered */
    void (*on_leave)(quib_view *v, void *user);   /* each time the view is left */
    void (*on_destroy)(quib_view *v, void *user); /* once, when freed */
    void (*on_ready)(quib_view *v, void *user);   /* once, right after on_create */
    void (*on_draw)(quib_view *v, const quib_theme *theme, void *user); /* by the page painter */
    int (*on_event)(quib_view *v, int type, int x, int y, void *user);  /* non-zero: consumed */
} quib_view_callbacks;

struct quib_view {
    int32_t kind;       /* 1 when created with kind 1, else 0; the application's, never read */
    int32_t id;         /* page id; 0..31 enters the page map */
    int32_t x, y, w, h; /* x and y relative to the parent view; all 0 after creation */
    struct quib_view *parent;                           /* null for a root */
    struct quib_view *children[QUIB_VIEW_MAX_CHILDREN]; /* in the order added */
    int32_t nchildren;                                  /* 0..16 */
    quib_widget *widgets[QUIB_VIEW_MAX_WIDGETS];        /* owned, in the order added */
    int32_t nwidgets;                                   /* 0..32 */
    int32_t z;                     /* order among siblings for dispatch, >= 0 */
    uint32_t state;                /* QUIB_VIEW_CREATED | QUIB_VIEW_ENTERED */
    quib_view_callbacks callbacks; /* copied at creation */
    void *user;                    /* passed to every callback */
};

/* ---- Views ----------------------------------------------------------------------------------- */

/* A new view, not entered, registered for painting, page id in the page map when 0..31 (an
 * earlier view of that id leaves the map); runs on_create then on_ready. cb may be null (it is
 * copied). Null when memory runs out. */
quib_view *quib_view_create(int id, int kind, const quib_view_callbacks *cb, void *user);
/* Leaves the view if entered, runs on_destroy, takes it out of the page map and the registry,
 * frees its widgets, then its child views; null is ignored. */
void quib_view_free(quib_view *v);
/* Appends child and makes parent its parent (not entered with it); -1 for null, the same view,
 * a child already in the list or 16 children. A child with a parent is taken from that
 * parent's list first; an entered one stays entered only where the new place is entered (its
 * on_leave callbacks run first otherwise), and the current page stays entered. */
int quib_view_add_child(quib_view *parent, quib_view *child);
/* Gives the view w to own (w's automatic z follows the view's depth); -1 for null, w already
 * in the list or 32 widgets. */
int quib_view_add_widget(quib_view *v, quib_widget *w);
/* Dispatch order among siblings, negative counts as 0; also the view's paint z: 0 automatic,
 * above 0 fixed. Null is ignored. */
void quib_view_set_z(quib_view *v, int z);
int quib_view_z(const quib_view *v); /* 0 for null */
/* The view's rectangle, x and y relative to its parent, stored as given; nothing is marked
 * dirty (the application repaints). A w or h <= 0 keeps the view out of region repaints.
 * Null is ignored. */
void quib_view_set_rect(quib_view *v, int x, int y, int w, int h);
/* The view's x (or y) plus that of every ancestor; 0 for null. */
int quib_view_screen_x(const quib_view *v);
int quib_view_screen_y(const quib_view *v);
quib_view *quib_view_parent(const quib_view *v);  /* null for null or a root */
uint32_t quib_view_get_state(const quib_view *v); /* 0 for null */

/* ---- Pages ----------------------------------------------------------------------------------- */

/* Leaves the current page, pushes id onto the activity stack and enters page id, which becomes
 * current; with no view of that id the left page stays current. */
void quib_view_page_push(int id);
/* Leaves the current page, pops the activity stack; the page of the new active id is entered
 * and current (none when no view has that id). */
void quib_view_page_pop(void);
/* As quib_view_page_push, the activity stack left as it is. */
void quib_view_page_replace(int id);
/* Reserved: do nothing; 0 and null. */
int quib_view_sub_push(quib_view *v, quib_view *sub);
quib_view *quib_view_sub_pop(quib_view *v);

/* ---- Events ---------------------------------------------------------------------------------- */

/* Offers the event to the entered views of the current page, children before their parent and
 * higher z first (equal z: the order added), until an on_event returns non-zero: then 1, else
 * 0 (also without a current page). No hit testing: on_event compares (x, y) itself. */
int quib_view_dispatch_event(int type, int x, int y);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_VIEW_H */
