// quib_ui_view: the view records and the trees they form, the page map and the current page,
// entering and leaving trees, and event dispatch through the current page.
//
// It leaves to others: painting (the paint registry draws a view entry while the view or an
// ancestor is entered, and calls on_draw), the widgets a view owns (created and freed by the
// widget module), and the activity stack (pages push and pop it, it says which page is
// active). Main thread only, no locks; no allocation but the records themselves.
//
// Sections:
//   [SECTION] state
//   [SECTION] walks through a tree
//   [SECTION] enter and leave
//   [SECTION] pages
//   [SECTION] dispatch
//   [SECTION] refusals told
//   [SECTION] moving a child
//   [SECTION] free
//   [SECTION] for the painter
//   [SECTION] C API: views
//   [SECTION] C API: pages and events
#include "quib_ui_view.h"

#include "internal/quib_int.h"
#include "internal/quib_ui_log_internal.h"
#include "internal/quib_ui_view_testing.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// [SECTION] state ------------------------------------------------------------------------------

constexpr int kMaxChildren = QUIB_VIEW_MAX_CHILDREN;
constexpr int kMaxWidgets = QUIB_VIEW_MAX_WIDGETS;
constexpr int kMaxPages = QUIB_VIEW_MAX_PAGES;
constexpr int kMaxNesting = QUIB_VIEW_MAX_NESTING;
// The most views one event is offered to. No tree comes near it; but the record is public, and
// lists written by hand can share a view between parents, which, layer upon layer, multiplies
// the ways down with every level until one event would hold the main thread.
constexpr int kMaxOffers = 4096;
constexpr uint32_t kCreated = QUIB_VIEW_CREATED;
constexpr uint32_t kEntered = QUIB_VIEW_ENTERED;

// Both live for the whole process: shutting the surface down leaves pages alone.
quib_view *g_view_by_id[kMaxPages];
quib_view *g_top_view = nullptr;

quib_view *page_lookup(int id) {
    return id >= 0 && id < kMaxPages ? g_view_by_id[id] : nullptr;
}

bool entered(const quib_view *v) {
    return v && (v->state & kEntered);
}

// The record is public, so counts are clamped before they index its arrays.
int child_count(const quib_view *v) {
    return std::clamp(v->nchildren, 0, kMaxChildren);
}

int widget_count(const quib_view *v) {
    return std::clamp(v->nwidgets, 0, kMaxWidgets);
}

// [SECTION] walks through a tree ---------------------------------------------------------------

// The views from where a walk began down to the one it is at. The application fills the
// lists, so a view can be made its own ancestor (A under B, then B under A) and a chain can be
// nested without end: a child already on the path is skipped, and no walk descends more than
// kMaxNesting levels, so enter, leave, dispatch and free end and their recursion stays within
// a few kilobytes of stack.
struct Path {
    const quib_view *at[kMaxNesting];
    int n = 0;
    int offers = 0; // dispatch only

    bool holds(const quib_view *v) const { return std::find(at, at + n, v) != at + n; }
};

// Calls visit(child) for each child of v in list order, or for the n views of order when
// given, until visit returns true; true when one did.
template <typename Visit>
bool visit_children(Path &path, quib_view *v, Visit visit, quib_view *const *order = nullptr,
                    int n = 0) {
    if (path.n >= kMaxNesting) return false;
    path.at[path.n++] = v;
    bool stopped = false;
    const int count = order ? n : child_count(v);
    for (int i = 0; i < count && !stopped; ++i) {
        quib_view *c = order ? order[i] : v->children[i];
        stopped = c && !path.holds(c) && visit(c);
    }
    --path.n;
    return stopped;
}

// Steps from v up its parent chain, bounded like the walks down: a parent chain that loops
// back on itself must not hang a position query.
template <typename Field> int sum_up(const quib_view *v, Field field) {
    int64_t sum = 0;
    for (int step = 0; v && step <= kMaxNesting; ++step, v = v->parent) sum += field(v);
    return quib::saturate_int(sum);
}

// [SECTION] enter and leave --------------------------------------------------------------------

// A parent is entered before its children, so a child's on_enter finds it entered; leaving
// mirrors that, children first.
void enter(quib_view *v, Path &path) {
    if (!v || entered(v)) return;
    v->state |= kEntered;
    if (v->callbacks.on_enter) v->callbacks.on_enter(v, v->user);
    visit_children(path, v, [&path](quib_view *c) {
        enter(c, path);
        return false;
    });
}

void leave(quib_view *v, Path &path) {
    if (!entered(v)) return;
    visit_children(path, v, [&path](quib_view *c) {
        leave(c, path);
        return false;
    });
    v->state &= ~kEntered;
    if (v->callbacks.on_leave) v->callbacks.on_leave(v, v->user);
}

void enter(quib_view *v) {
    Path path;
    enter(v, path);
}

void leave(quib_view *v) {
    Path path;
    leave(v, path);
}

// [SECTION] pages ------------------------------------------------------------------------------

// A page id that names no view changes no page, which a newcomer sees only as a screen that
// stays as it was.
void tell_no_page(int id, bool push_activity) {
    using quib::log::Misuse;
    if (id < 0 || id >= kMaxPages) {
        quib::log::misuse(
            push_activity ? Misuse::page_push_no_page_id : Misuse::page_replace_no_page_id,
            "page id %d is outside 0..%d: no view can be that page", id, kMaxPages - 1);
        return;
    }
    quib::log::misuse(push_activity ? Misuse::page_push_no_view : Misuse::page_replace_no_view,
                      "no view is page %d (pages are views created with an id in 0..%d)", id,
                      kMaxPages - 1);
}

// Push and replace alike. A push to an id without a view still leaves the old page, which
// stays current though left: nothing else could be current, and dispatch then finds nothing.
void change_page(int id, bool push_activity) {
    quib_view *old = g_top_view;
    quib_view *next = page_lookup(id);
    if (!next) tell_no_page(id, push_activity);
    if (old && old != next) leave(old);
    if (push_activity) quib_ui_activity_push(id);
    enter(next);
    if (next) g_top_view = next;
}

// [SECTION] dispatch ---------------------------------------------------------------------------

struct Event {
    int type, x, y;
};

// v's children by z descending, equal z in list order (a stable insertion sort); their number.
int children_by_z(const quib_view *v, quib_view *order[]) {
    const int n = child_count(v);
    for (int i = 0; i < n; ++i) {
        quib_view *c = v->children[i];
        const int z = c ? c->z : 0;
        int k = i;
        for (; k > 0 && order[k - 1] && order[k - 1]->z < z; --k) order[k] = order[k - 1];
        order[k] = c;
    }
    return n;
}

bool dispatch(quib_view *v, const Event &e, Path &path) {
    if (!entered(v) || path.offers++ >= kMaxOffers) return false;
    quib_view *order[kMaxChildren];
    const int n = children_by_z(v, order);
    const auto into = [&e, &path](quib_view *c) { return dispatch(c, e, path); };
    if (visit_children(path, v, into, order, n)) return true;
    return v->callbacks.on_event && v->callbacks.on_event(v, e.type, e.x, e.y, v->user) != 0;
}

// [SECTION] refusals told ----------------------------------------------------------------------

// The top of v's parent chain, bounded like every walk.
const quib_view *root_of(const quib_view *v) {
    for (int step = 0; v->parent && step < kMaxNesting; ++step) v = v->parent;
    return v;
}

// A widget is painted and hit only while the activity active at its making is active, so one
// made before its page was pushed never shows on that page, though the add succeeds.
void tell_foreign_owner(const quib_view *v, const quib_widget *w) {
    if (!quib::log::debug_on()) return;
    const int page = root_of(v)->id;
    const int owner = quib_widget_owner(w);
    if (page < 0 || page >= kMaxPages || owner == page) return;
    quib::log::misuse(quib::log::Misuse::view_add_widget_owner,
                      "widget %p belongs to activity %d, but the view's root is page %d, so it "
                      "never shows there: widgets belong to the activity active when they are "
                      "made, so push the page first, then make its widgets",
                      static_cast<const void *>(w), owner, page);
}

// Why quib_view_add_widget refused; n is the view's count of widgets.
void tell_widget_refused(const quib_view *v, const quib_widget *w, int n) {
    using quib::log::Misuse;
    if (!v || !w)
        return quib::log::misuse(Misuse::view_add_widget_null,
                                 "null %s (view %p, widget %p); a constructor gives null only "
                                 "when memory runs out",
                                 v ? "widget" : "view", static_cast<const void *>(v),
                                 static_cast<const void *>(w));
    if (n >= kMaxWidgets)
        return quib::log::misuse(Misuse::view_add_widget_full,
                                 "view %p (id %d) holds %d widgets, its capacity; widget %p "
                                 "refused",
                                 static_cast<const void *>(v), v->id, kMaxWidgets,
                                 static_cast<const void *>(w));
    quib::log::misuse(Misuse::view_add_widget_twice, "widget %p is in view %p (id %d) already",
                      static_cast<const void *>(w), static_cast<const void *>(v), v->id);
}

// Why quib_view_add_child refused; n is the parent's count of children.
void tell_child_refused(const quib_view *parent, const quib_view *child, int n) {
    using quib::log::Misuse;
    const auto *p = static_cast<const void *>(parent), *c = static_cast<const void *>(child);
    if (!parent || !child)
        return quib::log::misuse(Misuse::view_add_child_null, "null %s (parent %p, child %p)",
                                 parent ? "child" : "parent", p, c);
    if (parent == child)
        return quib::log::misuse(Misuse::view_add_child_self,
                                 "view %p (id %d) cannot be its own child", p, parent->id);
    if (n >= kMaxChildren)
        return quib::log::misuse(Misuse::view_add_child_full,
                                 "view %p (id %d) holds %d child views, its capacity; view %p "
                                 "(id %d) refused",
                                 p, parent->id, kMaxChildren, c, child->id);
    quib::log::misuse(Misuse::view_add_child_twice, "view %p (id %d) is a child of %p already", c,
                      child->id, p);
}

// Whether parent must refuse child; the reason is told.
bool refuses_child(const quib_view *parent, const quib_view *child) {
    if (!parent || !child || parent == child) {
        tell_child_refused(parent, child, 0);
        return true;
    }
    const int n = child_count(parent);
    if (n < kMaxChildren &&
        std::find(parent->children, parent->children + n, child) == parent->children + n)
        return false;
    tell_child_refused(parent, child, n);
    return true;
}

// [SECTION] moving a child ---------------------------------------------------------------------

// Whether v is child or lies below it, climbing v's parent chain no higher than the current
// page, which is entered as the page whatever lists it. Bounded like every walk.
bool lies_below(const quib_view *v, const quib_view *child) {
    for (int step = 0; v && step <= kMaxNesting; ++step, v = v->parent) {
        if (v == child) return true;
        if (v == g_top_view) return false;
    }
    return false;
}

// An entered child was entered through its parent's tree; moved where nothing entered holds
// it (under a parent not entered, or under its own subtree, cut off with it), no page change
// would ever leave it again, and it would stay painted over every page.
bool move_strands_entered(const quib_view *child, const quib_view *parent) {
    if (!child->parent || !entered(child) || child == g_top_view) return false;
    return !entered(parent) || lies_below(parent, child);
}

// Takes child out of its parent's list, the others keeping their order, so that no list
// names a view another parent owns (and frees).
void take_from_parent(quib_view *child) {
    quib_view *old = child->parent;
    child->parent = nullptr;
    if (!old) return;
    quib_view **begin = old->children, **end = begin + child_count(old);
    quib_view **kept = std::remove(begin, end, child);
    std::fill(kept, end, nullptr);
    old->nchildren = static_cast<int32_t>(kept - begin);
}

// [SECTION] free -------------------------------------------------------------------------------

// Nothing the module keeps may point at a freed view: every page map entry that names it goes
// (not only the one of its id, which the application may have rewritten), and so does the
// current page when the application freed it while current.
void forget(const quib_view *v) {
    for (quib_view *&slot : g_view_by_id)
        if (slot == v) slot = nullptr;
    if (g_top_view == v) g_top_view = nullptr;
}

// A view belongs to the view its parent field names, which frees it; a child that leads back up
// the path is an ancestor, freed already. Adding a child takes it from its earlier list, but
// lists written by hand may still name a view that another parent owns: before anything of
// the tree is freed, each list keeps only the children its view frees, or a view listed by two
// views of the tree would be freed by the first and read by the second.
void keep_owned_children(quib_view *v, Path &path) {
    if (path.n >= kMaxNesting) return;
    path.at[path.n++] = v;
    int kept = 0;
    for (int i = 0, n = child_count(v); i < n; ++i) {
        quib_view *c = v->children[i];
        if (c && c->parent == v && !path.holds(c)) v->children[kept++] = c;
    }
    v->nchildren = kept;
    for (int i = 0; i < kept; ++i) keep_owned_children(v->children[i], path);
    --path.n;
}

void free_view(quib_view *v, Path &path) {
    leave(v);
    if (v->callbacks.on_destroy) v->callbacks.on_destroy(v, v->user);
    forget(v);
    quib_draw_view_unregister(v);
    for (int i = 0, n = widget_count(v); i < n; ++i) quib_widget_free(v->widgets[i]);
    visit_children(path, v, [&path](quib_view *c) {
        free_view(c, path);
        return false;
    });
    std::free(v);
}

} // namespace

namespace quib::view {

quib_view *current_page_for_test() {
    return g_top_view;
}

void reset_for_test() {
    std::fill_n(g_view_by_id, kMaxPages, nullptr);
    g_top_view = nullptr;
}

// [SECTION] for the painter --------------------------------------------------------------------

Box surface_rect(const quib_view *v) {
    if (!v) return {};
    return box_of(quib_view_screen_x(v), quib_view_screen_y(v), v->w, v->h);
}

void paint(quib_view *v) {
    if (v && v->callbacks.on_draw) v->callbacks.on_draw(v, quib_theme_get(), v->user);
}

} // namespace quib::view

// [SECTION] C API: views -----------------------------------------------------------------------

extern "C" quib_view *quib_view_create(int id, int kind, const quib_view_callbacks *cb,
                                       void *user) {
    auto *v = static_cast<quib_view *>(std::calloc(1, sizeof(quib_view)));
    if (!v) return nullptr;
    v->kind = kind == 1 ? 1 : 0;
    v->id = id;
    v->state = kCreated;
    if (cb) v->callbacks = *cb;
    v->user = user;
    if (id >= 0 && id < kMaxPages) g_view_by_id[id] = v;
    quib_draw_view_register(v);
    if (v->callbacks.on_create) v->callbacks.on_create(v, v->user);
    if (v->callbacks.on_ready) v->callbacks.on_ready(v, v->user);
    return v;
}

extern "C" void quib_view_free(quib_view *v) {
    if (!v) return;
    leave(v); // through the lists as the application left them
    Path path;
    keep_owned_children(v, path);
    free_view(v, path);
}

// A child left on its way runs its on_leave callbacks, which may change the lists: the
// refusals are asked again.
extern "C" int quib_view_add_child(quib_view *parent, quib_view *child) {
    if (refuses_child(parent, child)) return -1;
    if (move_strands_entered(child, parent)) {
        leave(child);
        if (refuses_child(parent, child)) return -1;
    }
    take_from_parent(child);
    const int n = child_count(parent);
    parent->children[n] = child;
    parent->nchildren = n + 1;
    child->parent = parent;
    return 0;
}

extern "C" int quib_view_add_widget(quib_view *v, quib_widget *w) {
    if (!v || !w) {
        tell_widget_refused(v, w, 0);
        return -1;
    }
    const int n = widget_count(v);
    if (n >= kMaxWidgets || std::find(v->widgets, v->widgets + n, w) != v->widgets + n) {
        tell_widget_refused(v, w, n);
        return -1;
    }
    tell_foreign_owner(v, w);
    v->widgets[n] = w;
    v->nwidgets = n + 1;
    quib_draw_widget_set_view(w, v);
    return 0;
}

extern "C" void quib_view_set_z(quib_view *v, int z) {
    if (!v) return;
    v->z = std::max(z, 0);
    quib_draw_view_set_z(v, v->z);
}

extern "C" int quib_view_z(const quib_view *v) {
    return v ? v->z : 0;
}

extern "C" void quib_view_set_rect(quib_view *v, int x, int y, int w, int h) {
    if (!v) return;
    v->x = x;
    v->y = y;
    v->w = w;
    v->h = h;
}

extern "C" int quib_view_screen_x(const quib_view *v) {
    return sum_up(v, [](const quib_view *p) { return p->x; });
}

extern "C" int quib_view_screen_y(const quib_view *v) {
    return sum_up(v, [](const quib_view *p) { return p->y; });
}

extern "C" quib_view *quib_view_parent(const quib_view *v) {
    return v ? v->parent : nullptr;
}

extern "C" uint32_t quib_view_get_state(const quib_view *v) {
    return v ? v->state : 0;
}

// [SECTION] C API: pages and events ------------------------------------------------------------

extern "C" void quib_view_page_push(int id) {
    change_page(id, true);
}

extern "C" void quib_view_page_pop(void) {
    leave(g_top_view);
    quib_ui_activity_pop();
    quib_view *next = page_lookup(quib_ui_activity_active());
    enter(next);
    g_top_view = next;
}

extern "C" void quib_view_page_replace(int id) {
    change_page(id, false);
}

extern "C" int quib_view_sub_push(quib_view *, quib_view *) {
    return 0;
}

extern "C" quib_view *quib_view_sub_pop(quib_view *) {
    return nullptr;
}

extern "C" int quib_view_dispatch_event(int type, int x, int y) {
    Path path;
    return dispatch(g_top_view, Event{type, x, y}, path) ? 1 : 0;
}
