// Views and pages: lifecycle callbacks read back from a log, the page map and the activity
// stack through page changes, dispatch order, the adders' limits, positions, children moved
// between parents, freeing, shapes that loop back; and views in the paint registry: depth
// bands, painting while entered, region repaints in surface coordinates.
//
// Sections: fixture, creation and the page map, page changes, dispatch, adders and positions,
// moving a child, freeing, registry depth, painting.
#include "test_support.h"

#include "internal/quib_ui_view_testing.h"
#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_view.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace quib::test {
namespace {

using Log = std::vector<std::string>;
using quib::view::current_page_for_test;

// The low bits of each channel are clear (0xF8 needs five bits, 0xFC six), so packing to 5-6-5
// loses nothing. The painting tests still compare through stored(), which is given the depth of
// 16.
constexpr uint32_t kRed = 0xF80000, kGreen = 0x00FC00, kBg = 0x204080;

// What a view's callbacks write to the log and how they answer.
struct Probe {
    std::string name;
    Log *log;
    // on_event returns this, converted to 0 or 1, as its answer to the dispatcher.
    bool consumes = false;
    uint32_t colour = 0; // non-zero: on_draw fills the view's surface rectangle with it
    const std::vector<quib_widget *> *watch = nullptr; // on_destroy counts those registered
    // Holds type, x and y of the latest event. All zeros is read as "never offered", so a test
    // that looks at it must dispatch something other than (0, 0, 0).
    std::array<int, 3> last_event{};
};

// The cast is unchecked: a view that uses the logging callbacks must have been created with a
// Probe as its user pointer.
Probe &probe(void *user) {
    return *static_cast<Probe *>(user);
}

// All the probes of one fixture share a log, so the position of an entry gives the order of calls
// across views, not just within one.
void note(void *user, const std::string &what) {
    Probe &p = probe(user);
    p.log->push_back(what + " " + p.name);
}

// The entry is pushed first and the widget count is then appended to log->back(), so the two steps
// cannot be swapped. With two watched widgets still registered the entry reads "destroy root (2
// widgets registered)".
void on_destroy(quib_view *, void *user) {
    const Probe &p = probe(user);
    note(user, "destroy");
    if (!p.watch) return;
    const auto live = std::count_if(p.watch->begin(), p.watch->end(),
                                    [](quib_widget *w) { return quib_draw_widget_registered(w); });
    p.log->back() += " (" + std::to_string(live) + " widgets registered)";
}

// The fill uses the screen position because v->x and v->y are relative to the parent. A zero
// colour means no fill, so a view cannot be given black this way, but the call is logged either
// way.
void on_draw(quib_view *v, const quib_theme *theme, void *user) {
    EXPECT_EQ(theme, quib_theme_get());
    const Probe &p = probe(user);
    if (p.colour)
        quib_ui_fill_rect(quib_view_screen_x(v), quib_view_screen_y(v), v->w, v->h, p.colour);
    note(user, "draw");
}

int on_event(quib_view *, int type, int x, int y, void *user) {
    // Stored as well as logged: the log entry carries just the name, so the arguments have to be
    // checked through the probe.
    probe(user).last_event = {type, x, y};
    note(user, "event");
    return probe(user).consumes;
}

// The entries are matched by position: create, enter, leave, destroy, ready, draw, event. Several
// share one signature, so swapping two of them would still compile and would log the wrong word.
// The lambdas capture nothing, which lets them convert to plain function pointers.
const quib_view_callbacks kLogged = {
    [](quib_view *, void *u) { note(u, "create"); },
    [](quib_view *, void *u) { note(u, "enter"); },
    [](quib_view *, void *u) { note(u, "leave"); },
    on_destroy,
    [](quib_view *, void *u) { note(u, "ready"); },
    on_draw,
    on_event,
};

// [SECTION] fixture --------------------------------------------------------------------------

// Helpers are public so that tables of cases can build trees through them.
class ViewTest : public SurfaceTest {
  public:
    void TearDown() override {
        // The views go before the base fixture is torn down, so their leave and destroy callbacks
        // run while it is still in place.
        reset();
        SurfaceTest::TearDown();
    }
    // Frees every root, empties the activity stack and the log.
    void reset() {
        // Freeing comes first because it logs "leave" and "destroy" entries, which the clear at
        // the end then removes. The probes are kept, since these callbacks read them. Each entry
        // must be a view without an owner: one that also sat under a parent would be freed twice.
        for (quib_view *v : roots_) quib_view_free(v);
        roots_.clear();
        while (quib_ui_activity_depth() > 0) quib_ui_activity_pop();
        log_.clear();
    }

    Probe &probe_of(const std::string &name, bool consumes = false) {
        // The returned reference is handed to views as a raw pointer. Adding to the end of a deque
        // leaves existing elements where they are; a vector could move them and leave those
        // pointers dangling.
        return probes_.emplace_back(Probe{name, &log_, consumes});
    }
    // A root logging as name, freed at the end.
    quib_view *view(int id, const std::string &name, bool consumes = false,
                    const quib_view_callbacks *cb = &kLogged) {
        quib_view *v = quib_view_create(id, 0, cb, &probe_of(name, consumes));
        EXPECT_NE(v, nullptr);
        // From here reset() frees the view. A test that frees it by itself must take it out of
        // roots_ first.
        roots_.push_back(v);
        return v;
    }
    // A view added under parent, freed with it.
    quib_view *child(quib_view *parent, const std::string &name, bool consumes = false,
                     int id = -1) {
        quib_view *v = view(id, name, consumes);
        // view() has just put the new view last in roots_, so pop_back() removes exactly that one
        // and leaves the parent as its single owner. The default id of -1 keeps the child from
        // claiming a page.
        roots_.pop_back();
        EXPECT_EQ(quib_view_add_child(parent, v), 0);
        return v;
    }
    // The caller owns the result until a view accepts it. A widget refused by quib_view_add_widget
    // must be freed by hand.
    quib_widget *widget() {
        return quib_widget_custom_create(0, 0, 10, 10, nullptr, nullptr, nullptr);
    }
    // The log since the last call, which empties it.
    Log take_log() {
        Log taken;
        // Swapping with an empty log hands over the entries and clears the member in one step, so
        // each check sees only what happened since the previous one.
        taken.swap(log_);
        return taken;
    }

    std::deque<Probe> probes_;
    // Holds the views that reset() must free; children are left out because their parent frees
    // them.
    std::vector<quib_view *> roots_;
    // The probes keep a pointer to this member, so it is emptied in place.
    Log log_;
};

bool is_entered(const quib_view *v) {
    return (quib_view_get_state(v) & QUIB_VIEW_ENTERED) != 0;
}

// [SECTION] creation and the page map ----------------------------------------------------------

TEST_F(ViewTest, CreationRunsCreateThenReadyAndEntersNothing) {
    quib_view_callbacks cb = kLogged;
    Probe &p = probe_of("a");
    quib_view *v = quib_view_create(7, 1, &cb, &p);
    ASSERT_NE(v, nullptr);
    roots_.push_back(v);
    cb.on_enter = nullptr; // the view keeps its own copy
    EXPECT_EQ(take_log(), (Log{"create a", "ready a"}));
    // The whole state word is compared, not one bit, so a stray "entered" flag would fail here.
    EXPECT_EQ(quib_view_get_state(v), static_cast<uint32_t>(QUIB_VIEW_CREATED));
    EXPECT_EQ(v->id, 7);
    EXPECT_EQ(v->user, &p);
    EXPECT_EQ(quib_view_parent(v), nullptr);
    // An OR of these fields is zero only when each one is zero, so a single check covers seven
    // defaults.
    EXPECT_EQ(v->x | v->y | v->w | v->h | v->nchildren | v->nwidgets | v->z, 0);
    // on_enter was set to null in the local table after creation, so "enter a" can appear only if
    // the view calls through its copy.
    quib_view_page_push(7);
    EXPECT_EQ(take_log(), (Log{"enter a"}));
}

TEST_F(ViewTest, KindIsOneOnlyForKindOne) {
    // Just the value 1 is kept as it is; 2 and -1 are stored as 0.
    const struct { int kind, stored; } cases[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        quib_view *v = quib_view_create(-1, c.kind, nullptr, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->kind, c.stored);
        quib_view_free(v);
    }
}

TEST_F(ViewTest, AViewWithoutCallbacksGoesThroughEveryStep) {
    // Both views have a null callback table, so entering, dispatching, leaving and freeing must
    // each cope with there being nothing to call. They bypass view() and are freed here through
    // the root.
    quib_view *root = quib_view_create(2, 0, nullptr, nullptr);
    quib_view *leaf = quib_view_create(-1, 0, nullptr, nullptr);
    ASSERT_EQ(quib_view_add_child(root, leaf), 0);
    quib_view_page_push(2);
    EXPECT_TRUE(is_entered(leaf));
    EXPECT_EQ(quib_view_dispatch_event(1, 0, 0), 0);
    // The push left one activity on the stack, so this pop empties it. There is no view with id 0
    // to go to, and the root ends up left.
    quib_view_page_pop();
    EXPECT_FALSE(is_entered(root));
    quib_view_free(root);
}

TEST_F(ViewTest, NullArgumentsAreRefusedQuietly) {
    quib_view *v = view(-1, "v");
    EXPECT_EQ(quib_view_add_child(nullptr, v), -1);
    EXPECT_EQ(quib_view_add_child(v, nullptr), -1);
    EXPECT_EQ(quib_view_add_widget(nullptr, nullptr), -1);
    EXPECT_EQ(quib_view_add_widget(v, nullptr), -1);
    quib_view_set_z(nullptr, 3);
    quib_view_set_rect(nullptr, 1, 2, 3, 4);
    quib_view_free(nullptr);
    EXPECT_EQ(quib_view_z(nullptr), 0);
    EXPECT_EQ(quib_view_screen_x(nullptr), 0);
    EXPECT_EQ(quib_view_screen_y(nullptr), 0);
    EXPECT_EQ(quib_view_parent(nullptr), nullptr);
    EXPECT_EQ(quib_view_get_state(nullptr), 0u);
    // The sub calls get a real view, not a null one: push answers 0, pop answers null, and the
    // child count checked below stays 0.
    EXPECT_EQ(quib_view_sub_push(v, v), 0);
    EXPECT_EQ(quib_view_sub_pop(v), nullptr);
    EXPECT_EQ(quib_view_dispatch_event(1, 2, 3), 0) << "no current page";
    EXPECT_EQ(v->nchildren, 0);
}

TEST_F(ViewTest, TheLaterViewOfAnIdHoldsThePage) {
    // Created without view() because it is freed in the middle of the test. By then "second" has
    // taken page 3, and freeing the earlier holder must not empty that slot.
    quib_view *first = quib_view_create(3, 0, &kLogged, &probe_of("first"));
    view(3, "second");
    quib_view_free(first);
    take_log();
    quib_view_page_push(3);
    EXPECT_EQ(take_log(), (Log{"enter second"}));
}

TEST_F(ViewTest, AnIdOutsideThePagesIsNoPageButWorksAsAChild) {
    quib_view *one = view(1, "one");
    // This child consumes events, so a result of 1 from the dispatch further down shows that it
    // was reached through its parent, whatever its id.
    quib_view *forty = child(one, "forty", true, 40);
    take_log();
    quib_view_page_push(40);
    EXPECT_TRUE(take_log().empty());
    // The push is recorded on the activity stack even though no page has this id, so the active
    // activity and the current page can disagree.
    EXPECT_EQ(quib_ui_activity_active(), 40);
    EXPECT_EQ(current_page_for_test(), nullptr);
    EXPECT_FALSE(is_entered(forty));
    quib_view_page_replace(1);
    EXPECT_EQ(take_log(), (Log{"enter one", "enter forty"}));
    EXPECT_EQ(quib_view_dispatch_event(1, 0, 0), 1);
    EXPECT_EQ(take_log(), (Log{"event forty"}));
}

// [SECTION] page changes -----------------------------------------------------------------------

TEST_F(ViewTest, PushToAnIdWithoutAViewLeavesTheOldPageCurrent) {
    // The view would consume an event, so the result of 0 below can only mean that it was not
    // offered one.
    quib_view *one = view(1, "one", true);
    quib_view_page_push(1);
    take_log();
    quib_view_page_push(5);
    EXPECT_EQ(take_log(), (Log{"leave one"}));
    EXPECT_EQ(quib_ui_activity_active(), 5);
    EXPECT_EQ(quib_ui_activity_depth(), 2);
    // Being current and being entered are separate: the page was left, yet the pointer still names
    // it because nothing took its place.
    EXPECT_EQ(current_page_for_test(), one);
    EXPECT_EQ(quib_view_dispatch_event(1, 0, 0), 0);
    EXPECT_TRUE(take_log().empty()) << "a left page is offered nothing";
}

TEST_F(ViewTest, PushEntersParentsFirstAndPopLeavesChildrenFirst) {
    quib_view *one = view(1, "one");
    child(one, "1a");
    quib_view *two = view(2, "two");
    // The tree is two, with 2a (which holds 2a1) and 2b. Entering visits a view before its
    // children, leaving visits the children first. Siblings keep the order added both ways, so
    // leaving is not the exact reverse of entering: 2a1 and 2a go before 2b.
    child(child(two, "2a"), "2a1");
    child(two, "2b");
    quib_view_page_push(1);
    take_log();
    quib_view_page_push(2);
    EXPECT_EQ(take_log(),
              (Log{"leave 1a", "leave one", "enter two", "enter 2a", "enter 2a1", "enter 2b"}));
    quib_view_page_pop();
    EXPECT_EQ(take_log(),
              (Log{"leave 2a1", "leave 2a", "leave 2b", "leave two", "enter one", "enter 1a"}));
    EXPECT_EQ(quib_ui_activity_active(), 1);
    EXPECT_EQ(quib_ui_activity_depth(), 1);
    EXPECT_EQ(current_page_for_test(), one);
}

TEST_F(ViewTest, PopWithAnEmptyStackGoesToPageZeroWhenThereIsOne) {
    for (bool with_zero : {true, false}) {
        SCOPED_TRACE(with_zero ? "with a view 0" : "without");
        quib_view *zero = with_zero ? view(0, "zero") : nullptr;
        view(1, "one");
        // Replace makes page 1 current without pushing an activity, so the pop below really meets
        // an empty stack.
        quib_view_page_replace(1);
        take_log();
        quib_view_page_pop();
        EXPECT_EQ(take_log(), with_zero ? (Log{"leave one", "enter zero"}) : (Log{"leave one"}));
        EXPECT_EQ(current_page_for_test(), zero);
        EXPECT_EQ(quib_ui_activity_depth(), 0);
        // Needed between rounds: a view 0 left over from the first one would still hold page 0 in
        // the second.
        reset();
    }
}

TEST_F(ViewTest, ReplaceChangesThePageButNotTheActivityStack) {
    view(1, "one");
    quib_view *two = view(2, "two");
    quib_view_page_push(1);
    take_log();
    quib_view_page_replace(2);
    EXPECT_EQ(take_log(), (Log{"leave one", "enter two"}));
    EXPECT_EQ(quib_ui_activity_active(), 1);
    EXPECT_EQ(quib_ui_activity_depth(), 1);
    EXPECT_EQ(current_page_for_test(), two);
    // A second replace with the same id must be a no-op, otherwise the log would show a leave and
    // an enter of "two".
    quib_view_page_replace(2);
    EXPECT_TRUE(take_log().empty()) << "the current page is neither left nor entered again";
}

// [SECTION] dispatch ---------------------------------------------------------------------------

struct DispatchCase {
    const char *name;
    // Must give the page root id 1, which the test then pushes. A build that needs the page
    // entered before its tree is complete pushes it itself.
    void (*build)(ViewTest &);
    Log offered;
    int result;
};

const DispatchCase kDispatchCases[] = {
    {"the higher z child consumes, nobody else is offered",
     [](ViewTest &t) {
         quib_view *root = t.view(1, "root", true);
         t.child(root, "A", true);
         // B is added second but has z 5 against A's 0, so it is offered first. A and root would
         // consume too, which shows that the walk stops at B.
         quib_view_set_z(t.child(root, "B", true), 5);
     },
     {"event B"},
     1},
    {"nobody consumes: every entered view once, children before their parent",
     [](ViewTest &t) {
         // B has z 5 and goes first. A and C are level at 0 and keep their order, and A1 comes
         // just before A because a subtree is finished before the next sibling starts.
         quib_view *root = t.view(1, "root");
         t.child(t.child(root, "A"), "A1");
         quib_view_set_z(t.child(root, "B"), 5);
         t.child(root, "C");
     },
     {"event B", "event A1", "event A", "event C", "event root"},
     0},
    {"equal z keep the order added",
     [](ViewTest &t) {
         quib_view *root = t.view(1, "root");
         quib_view_set_z(t.child(root, "A", true), 2);
         quib_view_set_z(t.child(root, "B", true), 2);
     },
     {"event A"},
     1},
    {"the parent consumes what no child does",
     [](ViewTest &t) { t.child(t.view(1, "root", true), "A"); },
     {"event A", "event root"},
     1},
    {"a child added after entering is not entered",
     [](ViewTest &t) {
         // Entering happens on the page change, not on adding, so "late" misses it. It would
         // consume the event, so the result of 0 confirms that it was passed over.
         quib_view *root = t.view(1, "root");
         quib_view_page_push(1);
         t.child(root, "late", true);
     },
     {"event root"},
     0},
    {"no page", [](ViewTest &) {}, {}, 0},
};

TEST_F(ViewTest, DispatchOffersHigherZAndChildrenFirstUntilConsumed) {
    for (const DispatchCase &c : kDispatchCases) {
        SCOPED_TRACE(c.name);
        c.build(*this);
        // A second push for the "late" child's tree could disturb the state it set up, so the page
        // is pushed only when the build has not made one current.
        if (!current_page_for_test()) quib_view_page_push(1);
        take_log();
        EXPECT_EQ(quib_view_dispatch_event(7, 11, 12), c.result);
        EXPECT_EQ(take_log(), c.offered);
        // Views that were not offered the event still hold zeros and are skipped. The others must
        // have received type 7 and the coordinates 11 and 12 unchanged.
        for (const Probe &p : probes_) {
            if (p.last_event != std::array<int, 3>{}) {
                EXPECT_EQ(p.last_event, (std::array<int, 3>{7, 11, 12})) << p.name;
            }
        }
        reset();
        // Only after reset(), because the destroy callbacks that run there still use these probes.
        probes_.clear();
    }
}

// [SECTION] adders and positions ---------------------------------------------------------------

TEST_F(ViewTest, AddersRefuseTheSameViewDuplicatesAndFullLists) {
    quib_view *root = view(-1, "root");
    EXPECT_EQ(quib_view_add_child(root, root), -1);
    std::vector<quib_view *> kids;
    for (int i = 0; i < QUIB_VIEW_MAX_CHILDREN; ++i) kids.push_back(child(root, "kid"));
    EXPECT_EQ(quib_view_parent(kids[3]), root);
    quib_view *extra = view(-1, "extra");
    EXPECT_EQ(quib_view_add_child(root, extra), -1) << "the 17th child";
    EXPECT_EQ(quib_view_parent(extra), nullptr);
    quib_view *nested = child(kids[0], "nested");
    EXPECT_EQ(quib_view_add_child(kids[0], nested), -1) << "already in the list";
    EXPECT_EQ(quib_view_add_child(root, nested), -1) << "moved into a full list";
    EXPECT_EQ(quib_view_parent(nested), kids[0]) << "a refused move leaves it where it was";
    EXPECT_EQ(kids[0]->nchildren, 1);

    quib_widget *w = widget();
    EXPECT_EQ(quib_view_add_widget(root, w), 0);
    EXPECT_EQ(quib_view_add_widget(root, w), -1) << "the same widget twice";
    for (int i = 1; i < QUIB_VIEW_MAX_WIDGETS; ++i)
        ASSERT_EQ(quib_view_add_widget(root, widget()), 0);
    quib_widget *spare = widget();
    EXPECT_EQ(quib_view_add_widget(root, spare), -1) << "the 33rd widget";
    EXPECT_EQ(root->nchildren, QUIB_VIEW_MAX_CHILDREN);
    EXPECT_EQ(root->nwidgets, QUIB_VIEW_MAX_WIDGETS);
    quib_widget_free(spare);
}

TEST_F(ViewTest, ScreenPositionAddsEveryAncestor) {
    quib_view *root = view(-1, "root");
    quib_view *mid = child(root, "mid");
    quib_view *leaf = child(mid, "leaf");
    quib_view_set_rect(root, 5, 7, 400, 400);
    quib_view_set_rect(mid, 30, -3, 100, 100);
    quib_view_set_rect(leaf, 10, 100, 20, 20);
    // For leaf, x is 10 + 30 + 5 = 45 and y is 100 - 3 + 7 = 104. The negative y of mid shows that
    // offsets are added with their sign.
    const struct {
        quib_view *v;
        int x, y;
    } cases[] = {{root, 5, 7}, {mid, 35, 4}, {leaf, 45, 104}};
    for (const auto &c : cases) {
        SCOPED_TRACE(probe(c.v->user).name);
        EXPECT_EQ(quib_view_screen_x(c.v), c.x);
        EXPECT_EQ(quib_view_screen_y(c.v), c.y);
    }
    quib_view_set_rect(root, INT_MAX, INT_MIN, 1, 1);
    // y turns negative so that the sum goes past INT_MIN; with the earlier 100 it would come to
    // INT_MIN + 97. For x, 10 + 30 on top of INT_MAX overflows the other way.
    quib_view_set_rect(leaf, 10, -100, 20, 20);
    EXPECT_EQ(quib_view_screen_x(leaf), INT_MAX) << "sums saturate";
    EXPECT_EQ(quib_view_screen_y(leaf), INT_MIN);
}

TEST_F(ViewTest, SetZStoresZeroForNegatives) {
    quib_view *v = view(-1, "v");
    // The last pair checks that a positive z is still taken after a negative one was stored as 0.
    const struct { int set, stored; } cases[] = {{5, 5}, {0, 0}, {-3, 0}, {9, 9}};
    for (const auto &c : cases) {
        quib_view_set_z(v, c.set);
        EXPECT_EQ(quib_view_z(v), c.stored) << c.set;
    }
}

// [SECTION] moving a child ---------------------------------------------------------------------

struct MoveCase {
    const char *name;
    // Builds a tree holding x (with a child x1) between two siblings; returns x's new parent.
    quib_view *(*build)(ViewTest &, quib_view *&x);
    Log on_move;   // what the move runs
    bool entered;  // x afterwards
    bool detached; // the move leaves x out of every root's tree: the case frees it
};

// before, x (holding x1) and after under parent; x has the page id given.
quib_view *x_between(ViewTest &t, quib_view *parent, int id = -1) {
    t.child(parent, "before");
    quib_view *x = t.child(parent, "x", false, id);
    t.child(x, "x1");
    t.child(parent, "after");
    return x;
}

// A moved child is entered afterwards exactly when its new place is: the current page stays
// entered as the page, wherever it is listed.
const MoveCase kMoveCases[] = {
    {"from an entered parent to one not entered: left, children first",
     [](ViewTest &t, quib_view *&x) {
         x = x_between(t, t.child(t.view(1, "page"), "in"));
         quib_view_page_push(1);
         return t.view(-1, "out");
     },
     {"leave x1", "leave x"},
     false,
     false},
    {"between two entered parents: stays entered",
     [](ViewTest &t, quib_view *&x) {
         quib_view *page = t.view(1, "page");
         x = x_between(t, t.child(page, "in"));
         quib_view *in2 = t.child(page, "in2");
         quib_view_page_push(1);
         return in2;
     },
     {},
     true,
     false},
    {"from a parent not entered to an entered one: not entered",
     [](ViewTest &t, quib_view *&x) {
         quib_view *in = t.child(t.view(1, "page"), "in");
         x = x_between(t, t.view(-1, "out"));
         quib_view_page_push(1);
         return in;
     },
     {},
     false,
     false},
    {"between two parents not entered",
     [](ViewTest &t, quib_view *&x) {
         x = x_between(t, t.view(-1, "out"));
         return t.view(-1, "out2");
     },
     {},
     false,
     false},
    {"under its own child: nothing entered holds it then",
     [](ViewTest &t, quib_view *&x) {
         x = x_between(t, t.child(t.view(1, "page"), "in"));
         quib_view_page_push(1);
         return x->children[0];
     },
     {"leave x1", "leave x"},
     false,
     true},
    {"the current page under a parent not entered",
     [](ViewTest &t, quib_view *&x) {
         x = x_between(t, t.view(-1, "out"), 2);
         quib_view_page_push(2);
         return t.view(-1, "out2");
     },
     {},
     true,
     false},
};

TEST_F(ViewTest, AMovedChildLeavesItsOldParentAndIsEnteredWhereItLands) {
    for (const MoveCase &c : kMoveCases) {
        SCOPED_TRACE(c.name);
        quib_view *x = nullptr;
        quib_view *to = c.build(*this, x);
        quib_view *from = quib_view_parent(x);
        take_log();
        ASSERT_EQ(quib_view_add_child(to, x), 0);
        if (c.detached) roots_.push_back(x);
        EXPECT_EQ(take_log(), c.on_move);
        EXPECT_EQ(is_entered(x), c.entered);
        EXPECT_EQ(is_entered(x->children[0]), c.entered) << "x1 goes with x";
        EXPECT_EQ(quib_view_parent(x), to);
        ASSERT_EQ(from->nchildren, 2) << "the others keep their order";
        EXPECT_EQ(probe(from->children[0]->user).name, "before");
        EXPECT_EQ(probe(from->children[1]->user).name, "after");
        EXPECT_EQ(from->children[2], nullptr);
        EXPECT_EQ(to->children[to->nchildren - 1], x);
        reset();
        probes_.clear();
    }
}

// [SECTION] freeing ----------------------------------------------------------------------------

TEST_F(ViewTest, FreeingAnEnteredRootLeavesThenDestroysInOrder) {
    // The widgets are watched from both views to place their removal in the sequence: both are
    // registered while root's on_destroy runs, and neither is by the time the child's does.
    std::vector<quib_widget *> watched{widget(), widget()};
    quib_view *root = view(1, "root");
    probe(root->user).watch = &watched;
    quib_view *kid = child(root, "child");
    probe(kid->user).watch = &watched;
    for (quib_widget *w : watched) ASSERT_EQ(quib_view_add_widget(root, w), 0);
    quib_view_page_push(1);
    take_log();
    // The test frees the root itself, so it is dropped here first; otherwise reset() would free it
    // a second time.
    roots_.clear();
    quib_view_free(root);
    EXPECT_EQ(take_log(), (Log{"leave child", "leave root", "destroy root (2 widgets registered)",
                               "destroy child (0 widgets registered)"}));
    EXPECT_EQ(current_page_for_test(), nullptr);
    // Asking for page 1 again must find nothing. A stale entry in the page map would lead to freed
    // memory.
    quib_view_page_replace(1);
    EXPECT_TRUE(take_log().empty()) << "the page map forgot the view";
}

// A child added under another parent leaves the first one's list, so that freeing the new
// parent leaves no list holding the freed child, and freeing a tree frees each view once.
TEST_F(ViewTest, AChildMovedToAnotherParentIsFreedByThatOneOnly) {
    quib_view *page = view(1, "page");
    quib_view *other = view(-1, "other");
    quib_view *moved = child(page, "moved");
    ASSERT_EQ(quib_view_add_child(other, moved), 0);
    EXPECT_EQ(quib_view_parent(moved), other);
    EXPECT_EQ(page->nchildren, 0);
    take_log();
    std::erase(roots_, other);
    quib_view_free(other);
    EXPECT_EQ(take_log(), (Log{"destroy other", "destroy moved"}));
    quib_view_page_push(1);
    EXPECT_EQ(take_log(), (Log{"enter page"}));
    quib_view_page_pop();
    take_log();

    quib_view *root = view(-1, "root");
    quib_view *a = child(root, "a");
    quib_view *b = child(root, "b");
    ASSERT_EQ(quib_view_add_child(a, child(b, "x")), 0);
    EXPECT_EQ(b->nchildren, 0);
    take_log();
    std::erase(roots_, root);
    quib_view_free(root);
    EXPECT_EQ(take_log(), (Log{"destroy root", "destroy a", "destroy x", "destroy b"}));
}

TEST_F(ViewTest, AViewMadeItsOwnAncestorIsVisitedOncePerWalk) {
    quib_view *a = view(1, "A");
    quib_view *b = child(a, "B");
    // Only direct self-adding is refused, so this closes a loop in which A and B are each other's
    // parent and child. Walks down and climbs up both have to end by themselves.
    ASSERT_EQ(quib_view_add_child(b, a), 0);
    quib_view_set_rect(a, 1, 1, 1, 1);
    quib_view_set_rect(b, 1, 1, 1, 1);
    take_log();
    quib_view_page_push(1);
    EXPECT_EQ(take_log(), (Log{"enter A", "enter B"}));
    EXPECT_EQ(quib_view_dispatch_event(1, 0, 0), 0);
    EXPECT_EQ(take_log(), (Log{"event B", "event A"}));
    // Each step of the climb adds 1, so the exact sum depends on where the climb stops. The test
    // asks just for a positive result, and for the call to return.
    EXPECT_GT(quib_view_screen_x(a), 0) << "a bounded climb";
    quib_view_page_pop();
    EXPECT_EQ(take_log(), (Log{"leave B", "leave A"}));
    roots_.clear();
    // Freeing A takes B along, and B's link back to A must not free A again.
    quib_view_free(a);
    EXPECT_EQ(take_log(), (Log{"destroy A", "destroy B"}));
}

// [SECTION] registry depth ---------------------------------------------------------------------

TEST_F(ViewTest, WidgetsOfAViewTakeTheBandPastItsDepth) {
    std::vector<quib_view *> chain{view(-1, "v0")};
    for (int i = 1; i < 10; ++i) chain.push_back(child(chain.back(), "v" + std::to_string(i)));
    // The band starts at 16 * (ancestors + 1): 16 for the root, where a second widget gets 17, and
    // 32 one level down. Nine ancestors would give 160 by that rule, but the expected value is
    // 144, so the depth is capped at eight.
    const struct { int ancestors, z; } cases[] = {{0, 16}, {0, 17}, {1, 32}, {9, 144}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ancestors);
        quib_widget *w = widget();
        ASSERT_EQ(quib_view_add_widget(chain[static_cast<std::size_t>(c.ancestors)], w), 0);
        EXPECT_EQ(quib_widget_z(w), c.z);
    }
}

class ViewPaintTest : public ViewTest {
  public:
    void SetUp() override {
        ViewTest::SetUp();
        init_surface(480, 720, 16);
        quib_ui_set_refresh_always_max(1);
        // Where no view has painted, a pixel shows this colour, which the painting tests take as
        // proof that nothing was drawn.
        quib_ui_set_page_bg(kBg);
    }
    // A full paint, with two callbacks registered after v at z - 1 and z: v (entered) is
    // painted between them exactly when its z is z.
    void expect_paint_z(quib_view *v, int z) {
        SCOPED_TRACE(probe(v->user).name + " at z " + std::to_string(z));
        // The markers bracket v because equal z paints in the order registered. For z 17, "below"
        // is at 16 and "above" at 17 but later than v. If v were at 16 it would come before
        // "below", and at 18 after "above".
        Probe &below = probe_of("below"), &above = probe_of("above");
        const auto note_paint = [](void *u) { note(u, "paint"); };
        const int lo = quib_draw_custom_register(z - 1, 0, 0, 1, 1, note_paint, &below);
        const int hi = quib_draw_custom_register(z, 0, 0, 1, 1, note_paint, &above);
        take_log();
        quib_ui_paint_full();
        Log order;
        const std::string drawn = "draw " + probe(v->user).name;
        // Other entered views log their draws in the same paint; they are dropped so that just the
        // three names of interest are compared.
        for (const std::string &s : take_log())
            if (s == drawn || s == "paint below" || s == "paint above") order.push_back(s);
        EXPECT_EQ(order, (Log{"paint below", drawn, "paint above"}));
        // Both markers go before the next check, or they would paint and log under the same names
        // there.
        quib_draw_unregister(lo);
        quib_draw_unregister(hi);
    }
};

TEST_F(ViewPaintTest, ViewDepthChoosesThePaintBand) {
    quib_view *root = view(1, "root");
    quib_view *a = child(root, "a"), *b = child(root, "b");
    std::vector<quib_view *> chain{root};
    for (int i = 1; i < 10; ++i) chain.push_back(child(chain.back(), "v" + std::to_string(i)));
    quib_view_page_push(1);
    // Views start at 16 times their depth and take the next free z in the band. a, b and chain[1]
    // are all at depth 1 and get 16, 17 and 18; chain[2] gets 32. chain[8] gets 128, and chain[9],
    // one level deeper, shares that band and gets 129.
    const struct {
        quib_view *v;
        int z;
    } cases[] = {{a, 16},        {b, 17},         {chain[1], 18},
                 {chain[2], 32}, {chain[8], 128}, {chain[9], 129}};
    for (const auto &c : cases) expect_paint_z(c.v, c.z);

    // A positive z replaces the depth band. Setting 0, or a negative value, which is stored as 0,
    // puts the view back in its band, where 16 is free again.
    quib_view_set_z(a, 40);
    expect_paint_z(a, 40);
    quib_view_set_z(a, 0);
    expect_paint_z(a, 16);
    quib_view_set_z(a, 40);
    quib_view_set_z(a, -3);
    expect_paint_z(a, 16);
}

// [SECTION] painting ---------------------------------------------------------------------------

constexpr struct { int x, y, w, h; } kSpot{100, 100, 40, 40};

struct PaintCase {
    const char *name;
    // Builds a tree with a red view over kSpot and returns whether it must be painted.
    bool (*build)(ViewPaintTest &);
};

// cb counts only without a parent, since child() takes no callbacks. The rectangle is relative to
// the parent, so it lands on kSpot on the surface only while the parent is at (0, 0), as a view
// without a rectangle is.
quib_view *red_view(ViewPaintTest &t, quib_view *parent, const quib_view_callbacks *cb = &kLogged) {
    quib_view *v = parent ? t.child(parent, "red") : t.view(-1, "red", false, cb);
    probe(v->user).colour = kRed;
    quib_view_set_rect(v, kSpot.x, kSpot.y, kSpot.w, kSpot.h);
    return v;
}

const PaintCase kPaintCases[] = {
    {"never entered",
     [](ViewPaintTest &t) {
         red_view(t, nullptr);
         return false;
     }},
    {"entered",
     [](ViewPaintTest &t) {
         red_view(t, t.view(1, "page"));
         quib_view_page_push(1);
         return true;
     }},
    {"not entered itself, under an entered parent",
     [](ViewPaintTest &t) {
         quib_view *page = t.view(1, "page");
         quib_view_page_push(1);
         // A view added late is not entered and gets no events, but it is painted, because for
         // painting an entered ancestor is enough.
         EXPECT_FALSE(is_entered(red_view(t, page)));
         return true;
     }},
    {"left for a page without a view",
     [](ViewPaintTest &t) {
         red_view(t, t.view(1, "page"));
         quib_view_page_push(1);
         // Page 1 stays current as there is no view 2, but it has been left, and that alone stops
         // the painting.
         quib_view_page_push(2);
         return false;
     }},
    {"entered without a draw callback",
     [](ViewPaintTest &t) {
         static const quib_view_callbacks no_draw = [] {
             quib_view_callbacks cb = kLogged;
             cb.on_draw = nullptr;
             return cb;
         }();
         quib_view *page = t.view(1, "page", false, &no_draw);
         quib_view *v = red_view(t, nullptr, &no_draw);
         // red_view() made a root here so that it could pass no_draw. It is the last entry in
         // roots_, so it is removed and added under the page by hand, as child() does.
         t.roots_.pop_back();
         EXPECT_EQ(quib_view_add_child(page, v), 0);
         quib_view_page_push(1);
         return false;
     }},
};

TEST_F(ViewPaintTest, AViewIsPaintedWhileItOrAnAncestorIsEntered) {
    for (const PaintCase &c : kPaintCases) {
        SCOPED_TRACE(c.name);
        const bool painted = c.build(*this);
        take_log();
        quib_ui_paint_full();
        const Log log = take_log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "draw red"), painted ? 1 : 0);
        EXPECT_EQ(read_px(kSpot.x, kSpot.y), stored(painted ? kRed : kBg, 16));
        // The far corner is (139, 139), the last pixel inside. Together with the first one it
        // shows that the fill covers the rectangle and not just its origin.
        EXPECT_EQ(read_px(kSpot.x + kSpot.w - 1, kSpot.y + kSpot.h - 1),
                  stored(painted ? kRed : kBg, 16));
        reset();
    }
}

// A child's rectangle is relative to its parent; region repaints compare surface rectangles.
TEST_F(ViewPaintTest, RegionRepaintsSeeViewsWhereTheyAreOnTheSurface) {
    quib_view *page = view(1, "page");
    quib_view_set_rect(page, 100, 100, 200, 200);
    quib_view *kid = child(page, "kid");
    probe(kid->user).colour = kGreen;
    quib_view_set_rect(kid, 10, 10, 20, 20); // the surface's (110, 110) to (130, 130)
    view(2, "bare");
    quib_view_page_push(1);
    // The kid covers x and y from 110 to 129, with 130 just outside. A region starting at x = 130
    // therefore misses it, while one at (129, 129) shares a single pixel. The region at (15, 15)
    // would hit only if the relative rectangle were compared.
    const struct {
        const char *name;
        int x, y, w, h;
        bool drawn;
    } cases[] = {
        {"inside it on the surface", 115, 115, 2, 2, true},
        {"its own coordinates", 15, 15, 2, 2, false},
        {"touching its right edge", 130, 110, 5, 5, false},
        {"over its last pixel", 129, 129, 5, 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes what an earlier round drew, so that green at (110, 110) has to come from this
        // repaint.
        std::memset(quib_ui_back_buf(), 0,
                    static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height());
        take_log();
        quib_ui_invalidate(c.x, c.y, c.w, c.h);
        // No paint call is needed in between: the invalidate has repainted the region by the time
        // it returns.
        const Log log = take_log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "draw kid"), c.drawn ? 1 : 0);
        if (c.drawn) {
            // This pixel lies outside the small regions asked for, so finding it green shows that
            // the view is painted in full and not cut to the region.
            EXPECT_EQ(read_px(110, 110), stored(kGreen, 16)) << "drawn whole";
        }
    }
    // A view that was never given a rectangle takes part in full paints only.
    quib_view_page_replace(2);
    take_log();
    // The region is the whole surface, yet a view with zero width and height overlaps nothing and
    // is skipped.
    quib_ui_invalidate(0, 0, 480, 720);
    EXPECT_TRUE(take_log().empty());
    quib_ui_paint_full();
    EXPECT_EQ(take_log(), (Log{"draw bare"}));
}

} // namespace
} // namespace quib::test
