// Standard behaviour of widgets, driven through quib_ui_run by evdev records decoded exactly
// as the touch reader decodes them, on a fake clock that moves one frame per pass: every
// kind's behaviour on an opted-in page, the same gestures leaving a page without the opt-in
// untouched to the pixel, who owns a contact (a list drag is no tap, a slider drag no tap, an
// edge contact stays the system's), flings that stop, radio groups, the text field's edit,
// the back arrow, the repaint after a change presented once per pass with its boxes apart,
// and, when asked for, a hardware keyboard typing into an edit and a wheel scrolling a list.
#include "internal/quib_ui_behave_internal.h"
#include "internal/quib_ui_draw_testing.h"
#include "internal/quib_ui_ime_testing.h"
#include "internal/quib_ui_input_testing.h"
#include "quib_ui_activity.h"
#include "quib_ui_behave.h"
#include "quib_ui_draw.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using quib::test::FakeClock;
using Recs = quib::test::InputRecords;
using Step = quib::test::LoopStep;
using Script = quib::test::LoopScript;
using quib::test::drag;
using quib::test::idle;
using quib::test::tap_at;
using quib::test::tap_key;
using quib::test::operator+;

// [SECTION] gestures -------------------------------------------------------------------------

constexpr auto press = quib::test::touch_press;
// Steps that need an unusual hold between down and up, such as the 600 ms one on the switch, are
// put together from this and press instead of tap_at.
constexpr auto lift = quib::test::touch_lift;

// [SECTION] the loop under test --------------------------------------------------------------

constexpr int kAdvanceKey = 9001; // moves the clock past the start-up cool-down

std::vector<std::string> g_log; // what reached the application, and the change callbacks
// The loop takes plain function pointers without user data, so the script and its position are
// globals. run() replaces the script and rewinds g_step, which lets one test run several scripts
// in a row.
Script g_script;
std::size_t g_step = 0;
// Decoder state carried from one record to the next and from one step to the next. reset() empties
// it, so a position seen in one case is unknown again in the next.
quib::input::DeviceAxes g_axes;

void note(const std::string &what) {
    g_log.push_back(what);
}
// The advance key is swallowed on press and on release, so neither shows up in g_log and tests can
// compare the log as a whole.
void on_key(int code, int pressed) {
    if (code == kAdvanceKey) {
        if (pressed) FakeClock::advance(600);
        return;
    }
    note("key " + std::to_string(code) + " " + std::to_string(pressed));
}
void on_tap(int x, int y) {
    note("tap " + std::to_string(x) + " " + std::to_string(y));
}
void on_swipe(int dir, int, int) {
    note("swipe " + std::to_string(dir));
}
void on_down(int, int) {
    note("down");
}
void on_move(int, int) {
    note("move");
}
void on_long(int, int) {
    note("long");
}
// One step is played per tick. The exit is requested on the tick after the last step, so the last
// step still gets a full pass of the loop before the end.
void on_tick() {
    if (g_step == g_script.size()) {
        quib_ui_request_exit();
        return;
    }
    // The position moves on before the step acts. An action may block in a loop of its own that
    // ticks again, and that inner tick must find the next step, not this one. Presents are
    // numbered by the same counter, so what the first step causes is filed under 1.
    Step &s = g_script[g_step++];
    // A step with a make function builds its records only now, so they can depend on what earlier
    // steps did; the others carry ready records.
    const Recs recs = s.make ? s.make() : s.recs;
    for (const auto &r : recs) quib::input::decode_record(r.type, r.code, r.value, g_axes);
    // The order is input, then action, then time: the action runs with the records already
    // decoded, and the clock reaches its new value only afterwards.
    if (s.action) s.action();
    FakeClock::advance(s.ms);
}
// There is no entry here for a long press; the tests that want one register on_long separately.
// The null slot is a callback these tests do not use.
constexpr quib_ui_events kApp = {on_key, on_tap, on_swipe, on_tick, nullptr, on_down, on_move};

// The user pointer is the widget's name as a C string, so a switch turned on logs "switch 1".
void on_change(quib_widget *, int value, void *user) {
    note(std::string(static_cast<const char *>(user)) + " " + std::to_string(value));
}

// Every present of the page with its boxes and the step during which it came.
struct Present {
    std::size_t step;
    std::vector<quib::Box> boxes;
};
std::vector<Present> g_presents;
// The boxes arrive as n groups of four numbers, so with n = 2 the second box is read from r[4] to
// r[7].
void record_present(void *, const uint8_t *back, int, const int32_t *r, int n) {
    if (back != quib_ui_back_buf()) return; // the status bar composed for the window alone
    Present p{g_step, {}};
    for (int i = 0; i < n; ++i)
        p.boxes.push_back(quib::box_of(r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]));
    g_presents.push_back(p);
}
int open_backend(void *, int, int, int, void (*)()) {
    return -1; // no input of its own: the devices (none here) are read as usual
}
const quib_ui_backend kBackend = {nullptr, open_backend, record_present, nullptr};

// Matches a whole entry: "tap" does not find "tap 220 400". Use logged_prefix when the coordinates
// or values do not matter.
bool logged(const std::string &what) {
    return std::find(g_log.begin(), g_log.end(), what) != g_log.end();
}
// rfind with position 0 can match only at the start of an entry, so this is a starts-with test and
// not a search inside the text.
bool logged_prefix(const std::string &prefix) {
    return std::any_of(g_log.begin(), g_log.end(),
                       [&](const std::string &s) { return s.rfind(prefix, 0) == 0; });
}

// [SECTION] the page -------------------------------------------------------------------------

constexpr int kListCount = 30;
int list_item(int i, char *buf, int size, void *) {
    std::snprintf(buf, static_cast<std::size_t>(size), "item %d", i);
    return 1;
}
// Each row has a trailing switch, on for odd rows. At 56 px a row the 10 rows are 560 px high,
// which leaves 360 to scroll in a view of 200.
int lv_item(int i, quib_listview_item *out, void *) {
    out->title = "row";
    out->trailing = QUIB_LV_TRAIL_SWITCH;
    out->trailing_on = i % 2;
    out->enabled = 1;
    return 1;
}
// This is a second report beside the change callback: a tap on row 1's switch logs both "lv tap 1
// 1" and "lv 1".
void lv_tapped(int i, int trailing, void *) {
    note("lv tap " + std::to_string(i) + " " + std::to_string(trailing));
}

// Value-initialised, so the pointers are null until build() fills them. The text field edits into
// text, so a Page must not be moved or replaced while its field is alive.
struct Page {
    quib_widget *top_pull_slider, *bar, *sw, *check, *row, *r1, *r2, *r3, *r4, *slider, *tabs, *nav,
        *field, *btn, *fab, *list, *lv;
    char text[32] = "";
    // TearDown frees what is listed here and shown() compares it, so a widget added to the page
    // has to be added here too. The radios r1 and r2 are listed beside the row that holds them.
    std::vector<quib_widget *> all() const {
        return {top_pull_slider, bar,  sw,  check, row, r1,  r2,   r3, r4,
                slider,          tabs, nav, field, btn, fab, list, lv};
    }
};

// Tests that loop over cases call TearDown and SetUp by hand after each one, and the framework
// calls TearDown once more at the end. Both must therefore work repeatedly, and TearDown must
// leave nothing that a second call would free again.
class BehaveTest : public quib::test::SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // Set before the surface is opened and removed only after the base class has torn it down,
        // so the recording backend is in place for the surface's whole life.
        quib_ui_set_backend(&kBackend);
        init_surface();
        // The theme outlives a test, so the mode found here is put back in TearDown; one test
        // flips it.
        mode_ = quib_theme_get_mode();
        quib_ui_set_refresh_always_max(1); // every flush is a frame: presents can be counted
        reset();
    }
    void TearDown() override {
        // Some cases end with the edit still open. It has to be closed while the field it writes
        // to still exists.
        if (quib_ime_active()) quib_ime_close(0);
        for (quib_widget *w : p_.all()) quib_widget_free(w);
        // Nulls the pointers so the next TearDown cannot free them twice, and empties text so that
        // the next case's field starts blank.
        p_ = Page{};
        while (quib_ui_activity_depth() > 0) quib_ui_activity_pop();
        quib_ui_set_long_press_cb(nullptr);
        quib_ime_set_physical_keys(0);
        quib_theme_set_mode(mode_);
        reset();
        quib_ui_set_refresh_always_max(0);
        SurfaceTest::TearDown();
        quib_ui_set_backend(nullptr);
    }
    // Clears the library's state and the recordings together. Used on both sides of a test, so
    // neither a leftover of an earlier test nor one of this test can be seen by the next. The
    // theme and the script are not touched here.
    static void reset() {
        quib::behave::reset_for_test();
        quib::draw::reset_for_test();
        quib::input::reset_for_test();
        quib::input::reset_loop_for_test();
        g_log.clear();
        g_presents.clear();
        g_axes = {};
        g_step = 0;
    }

    // The page as activity `activity` shows it, painted once.
    void build(int activity) {
        // With 0 nothing is pushed and the widgets are made at activity depth 0; the tests then
        // opt in activity 0.
        if (activity) quib_ui_activity_push(activity);
        // Lies at the very top of the screen, under the system's pull zone. It is 200 px wide for
        // 0 to 200, so a tap at x 200 means 200 - 100 = 100, well away from the starting 10.
        p_.top_pull_slider = quib_slider_create(100, 0, 200, 0, 200, 10);
        p_.bar = quib_topappbar_create(0, 48, 480, 56, "Page");
        quib_topappbar_set_back(p_.bar, 1);
        quib_topappbar_add_action(p_.bar, "Edit");
        p_.sw = quib_switch_create(40, 120, 0);
        p_.check = quib_checkbox_create(120, 120);
        p_.row = quib_row_create(200, 120, 120, 34, 4);
        // The radios' own position is a placeholder: arranging the row places them, which is why
        // the scripts read p.r1->x instead of using a fixed number.
        p_.r1 = quib_radio_create(0, 0);
        p_.r2 = quib_radio_create(0, 0);
        quib_layout_add(p_.row, p_.r1);
        quib_layout_add(p_.row, p_.r2);
        quib_layout_arrange(p_.row);
        // These two are in no layout, so the page is their group. r3 starts selected to give a tap
        // on r4 something to clear.
        p_.r3 = quib_radio_create(340, 120);
        p_.r4 = quib_radio_create(400, 120);
        quib_widget_set_selected(p_.r3, 1);
        // One pixel is one unit: 200 px stand for 0 to 200 from x 40, so a touch at x 140 gives
        // 100.
        p_.slider = quib_slider_create(40, 170, 200, 0, 200, 50);
        p_.tabs = quib_tabbar_create(40, 220, 400, 40);
        p_.nav = quib_navigationbar_create(40, 270, 400, 50);
        // Four items share 400 px from x 40, 100 px each, so x 290 is item (290 - 40) / 100 = 2
        // and x 390 is item 3.
        for (const char *s : {"A", "B", "C", "D"}) {
            quib_tabbar_add_tab(p_.tabs, s);
            quib_navigationbar_add_item(p_.nav, s);
        }
        p_.field = quib_textfield_create(40, 330, 400, 44, "Name", p_.text, sizeof p_.text, 0);
        p_.btn = quib_btn_create(40, 384, 120, 30, "OK");
        p_.fab = quib_fab_create(200, 380, 40, "+");
        p_.list = quib_lazycolumn_create(0, 430, 200, 200, 44, kListCount, list_item, nullptr);
        p_.lv = quib_listview_create(240, 430, 240, 200, 10, lv_item, nullptr, QUIB_SEL_SINGLE);
        quib_listview_set_on_tap(p_.lv, lv_tapped, nullptr);
        // The bar and the FAB are left out on purpose of the tests: without a callback the back
        // arrow does its default and the FAB's tap goes on to the application. The names are
        // string literals, so the pointers handed over stay valid after this array is gone.
        const std::pair<quib_widget *, const char *> named[] = {{p_.top_pull_slider, "pull slider"},
                                                                {p_.sw, "switch"},
                                                                {p_.check, "check"},
                                                                {p_.r1, "r1"},
                                                                {p_.r2, "r2"},
                                                                {p_.r3, "r3"},
                                                                {p_.r4, "r4"},
                                                                {p_.slider, "slider"},
                                                                {p_.tabs, "tabs"},
                                                                {p_.nav, "nav"},
                                                                {p_.field, "field"},
                                                                {p_.btn, "btn"},
                                                                {p_.list, "list"},
                                                                {p_.lv, "lv"}};
        for (const auto &[w, name] : named)
            quib_widget_set_on_change(w, on_change, const_cast<char *>(name));
        // Painted last, so that a copy of the back buffer taken after build() is the finished page
        // and can serve as the reference for unchanged pixels.
        quib_ui_paint_full();
    }

    // Runs the script through the main loop; true when every step ran before the loop ended.
    bool run(Script script) {
        g_script = std::move(script);
        g_step = 0;
        // Queued before the loop starts, so that on_key moves the clock past the cool-down before
        // the script's gestures count.
        quib_input_inject(QUIB_EV_KEY, kAdvanceKey, 1);
        // Ends a loop that would otherwise hang the test; stop() then returns true and the
        // expectation below fails.
        quib::test::Watchdog dog([] { quib_ui_request_exit(); });
        quib_ui_run(&kApp);
        EXPECT_FALSE(dog.stop()) << "the loop did not end by itself";
        // False when the loop ended with steps left over, as when the last page is left. The log
        // is not cleared by a run, so entries of an earlier run in the same test are still there.
        return g_step == g_script.size();
    }

    // A member, so calling TearDown and SetUp by hand does not construct it anew between cases.
    FakeClock clock_;
    int mode_ = QUIB_THEME_LIGHT;
    Page p_{};
};

// What each widget shows, to tell whether anything changed.
struct Shown {
    uint32_t state;
    int value, on, selected, scroll, current, len;
    bool operator==(const Shown &) const = default;
};
std::vector<Shown> shown(const Page &p) {
    std::vector<Shown> out;
    for (const quib_widget *w : p.all())
        out.push_back({w->state, w->value, w->on, w->selected, w->scroll, w->current, w->len});
    return out;
}

// [SECTION] behaviour by kind ----------------------------------------------------------------

struct Case {
    const char *name;
    std::function<Script(const Page &)> script;
    std::function<void(const Page &)> check;
    bool system = false; // draws the swipe hint even without the opt-in
};

std::vector<Case> cases() {
    return {
        {"switch and checkbox toggle",
         [](const Page &) { return tap_at(60, 136) + tap_at(137, 137); },
         [](const Page &p) {
             // The tap hits the switch, which spans 40 to 96 across and 120 to 152 down; the
             // second tap lands in the checkbox placed at 120, 120.
             EXPECT_EQ(quib_switch_get(p.sw), 1);
             EXPECT_TRUE(quib_widget_selected(p.check));
             EXPECT_TRUE(logged("switch 1"));
             EXPECT_TRUE(logged("check 1"));
             EXPECT_FALSE(logged_prefix("tap")) << "a consumed tap reached on_tap";
         }},
        {"radio groups: a layout, else the page",
         [](const Page &p) {
             return tap_at(p.r1->x + 17, 137) + tap_at(p.r2->x + 17, 137) + tap_at(417, 137);
         },
         [](const Page &p) {
             // r1 is tapped first so that the tap on r2 has a selection to clear, which is where
             // "r1 0" comes from. The tap on r4 clears r3 but must leave r2 alone.
             EXPECT_FALSE(quib_widget_selected(p.r1));
             EXPECT_TRUE(quib_widget_selected(p.r2)) << "r4 is in another group";
             EXPECT_FALSE(quib_widget_selected(p.r3));
             EXPECT_TRUE(quib_widget_selected(p.r4));
             EXPECT_TRUE(logged("r1 0"));
             EXPECT_TRUE(logged("r3 0"));
         }},
        {"slider jumps at touch down and follows the finger",
         [](const Page &) { return drag(140, 190, -10, 0, 7, 16, 0); },
         [](const Page &p) {
             // The touch at x 140 jumps from 50 to 100, then seven moves of 10 px to the left end
             // at 30. Comparing the whole list also catches a value reported twice or out of
             // order.
             EXPECT_EQ(quib_slider_get(p.slider), 30);
             std::vector<std::string> values;
             for (const auto &s : g_log)
                 if (s.rfind("slider ", 0) == 0) values.push_back(s);
             EXPECT_EQ(values, (std::vector<std::string>{"slider 100", "slider 90", "slider 80",
                                                         "slider 70", "slider 60", "slider 50",
                                                         "slider 40", "slider 30"}));
             EXPECT_FALSE(logged("down")) << "the slider took the contact";
             EXPECT_FALSE(logged("move"));
             EXPECT_FALSE(logged_prefix("tap")) << "a 70 px drag became a tap";
         }},
        {"a held slider keeps its long press; a long press elsewhere is the application's",
         [](const Page &) {
             return drag(140, 190, 5, 0, 1, 16, 600) + Script{{press(60, 136), 600}, {lift()}};
         },
         [](const Page &p) {
             // Two contacts are held for 600 ms, but only the one on the switch may reach on_long.
             // The slider's contact moved 5 px from x 140, hence 105.
             EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "long"), 1);
             EXPECT_EQ(quib_slider_get(p.slider), 105);
             EXPECT_EQ(quib_switch_get(p.sw), 0) << "the release after a long press is no tap";
         }},
        {"tab bar and navigation bar select the item tapped",
         [](const Page &) { return tap_at(290, 240) + tap_at(390, 295); },
         [](const Page &p) {
             EXPECT_EQ(p.tabs->current, 2);
             EXPECT_EQ(quib_navigationbar_selected(p.nav), 3);
             EXPECT_TRUE(logged("tabs 2"));
             EXPECT_TRUE(logged("nav 3"));
         }},
        {"the text field's edit lands in the field",
         [](const Page &) {
             return tap_at(100, 352) + Script{tap_key('h'), tap_key('i'), tap_key(0)} + idle(2);
         },
         [](const Page &p) {
             // The change callback gets the new length as its value, 2 for "hi", not the text.
             EXPECT_STREQ(quib_textfield_text(p.field), "hi");
             EXPECT_EQ(p.field->len, 2);
             EXPECT_FALSE(quib_ime_active());
             EXPECT_FALSE(quib_widget_state(p.field) & QUIB_STATE_FOCUSED);
             EXPECT_TRUE(logged("field 2"));
             EXPECT_FALSE(logged_prefix("tap")) << "the keyboard's taps reached on_tap";
         }},
        {"a button calls its callback; a FAB without one leaves the tap to the application",
         [](const Page &) { return tap_at(100, 399) + tap_at(220, 400); },
         [](const Page &) {
             // Two taps are made and exactly one comes through, with its coordinates: the button
             // consumed its own.
             EXPECT_TRUE(logged("btn 1"));
             EXPECT_TRUE(logged("tap 220 400"));
             EXPECT_EQ(std::count_if(g_log.begin(), g_log.end(),
                                     [](const std::string &s) { return s.rfind("tap", 0) == 0; }),
                       1);
         }},
        {"a list tap selects; a list drag scrolls and is no tap",
         [](const Page &) {
             // The tap is at 108 px into the list, and 108 / 44 is row 2. The drag starts 170 px
             // in, on row 3, so a drag that wrongly selected would change the result.
             return tap_at(100, 430 + 44 * 2 + 20) + drag(100, 600, 0, -10, 4, 16, 200);
         },
         [](const Page &p) {
             EXPECT_EQ(quib_list_selected(p.list), 2) << "the drag selected";
             // Four moves of 10 px upward give exactly 40, so no fling may be added after the
             // release.
             EXPECT_EQ(quib_list_scroll(p.list), 40);
             EXPECT_TRUE(logged("list 2"));
             EXPECT_FALSE(logged_prefix("tap"));
             EXPECT_FALSE(logged("move")) << "the list owned the moves";
         }},
        {"a drag inside the slop stays a tap",
         [](const Page &) { return drag(100, 430 + 44 + 20, 0, 4, 2, 16, 0); },
         [](const Page &p) {
             // The finger moves 8 px in total, from 64 to 72 px into the list, and both lie in row
             // 1, so the row selected does not depend on which end is used.
             EXPECT_EQ(quib_list_selected(p.list), 1);
             EXPECT_EQ(quib_list_scroll(p.list), 0);
         }},
        {"a list view tap on the trailing switch is reported, selects, and repaints the row",
         [](const Page &) { return tap_at(440, 430 + 56 + 28); },
         [](const Page &p) {
             EXPECT_TRUE(logged("lv tap 1 1"));
             EXPECT_TRUE(logged("lv 1"));
             EXPECT_EQ(p.lv->selected, 1);
             // Row 1 starts 56 px below the view's top. A present may cover more than the row, so
             // containment is tested, not equality.
             const quib::Box row = quib::box_of(240, 430 + 56, 240, 56);
             EXPECT_TRUE(std::any_of(g_presents.begin(), g_presents.end(), [&](const Present &f) {
                 return std::any_of(f.boxes.begin(), f.boxes.end(),
                                    [&](const quib::Box &b) { return quib::contains(b, row); });
             })) << "the row was not presented";
         }},
        {"a fast drag flings after the release, is no swipe, and stops",
         [](const Page &) { return drag(100, 620, 0, -30, 4, 16, 0) + idle(120); },
         [](const Page &p) {
             EXPECT_FALSE(logged_prefix("swipe")) << "the list drag reached on_swipe";
             // The finger itself accounts for 4 moves of 30 px, which is 120; anything beyond must
             // come from the fling. The next check wants it to run out before the end, which is 30
             // * 44 - 200 = 1120.
             EXPECT_GT(quib_list_scroll(p.list), 120 + 200) << "no fling after the release";
             EXPECT_LT(quib_list_scroll(p.list), quib_list_max_scroll(p.list));
         }},
        {"a contact in the left edge zone stays the back swipe",
         [](const Page &) { return drag(10, 600, 40, 0, 4, 16, 0); },
         [](const Page &p) {
             // The list starts at x 0, so the contact is over it; the edge zone still wins, the
             // application sees the contact, and the list does not scroll.
             EXPECT_TRUE(logged("swipe 0"));
             EXPECT_TRUE(logged("down"));
             EXPECT_EQ(quib_list_scroll(p.list), 0);
         },
         true},
        {"a contact in the pull zone is not taken by the slider under it",
         [](const Page &) { return tap_at(200, 2); },
         [](const Page &p) {
             // A slider that takes a contact hides "down" from the application, so seeing it shows
             // that the slider did not take this one. The release then counts as a plain tap at x
             // 200, which sets 100.
             EXPECT_TRUE(logged("down"));
             EXPECT_EQ(quib_slider_get(p.top_pull_slider), 100)
                 << "its tap still reaches the widget under it";
         }},
    };
}

TEST_F(BehaveTest, EveryKindOnAnOptedInPage) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        build(0);
        ASSERT_EQ(quib_ui_behave_activity(0, 1), 0);
        quib_ui_set_long_press_cb(on_long);
        // run() must be true here: in none of these cases may a gesture end the loop.
        EXPECT_TRUE(run(c.script(p_)));
        c.check(p_);
        TearDown();
        SetUp();
    }
}

TEST_F(BehaveTest, WithoutTheOptInNothingChanges) {
    for (const Case &c : cases()) {
        if (c.system) continue;
        SCOPED_TRACE(c.name);
        build(0);
        // State and pixels are both kept, because a widget could change without being repainted or
        // be repainted without changing.
        const auto before = shown(p_);
        const auto pixels = quib::test::back_buf_copy();
        run(c.script(p_));
        EXPECT_EQ(shown(p_), before);
        EXPECT_TRUE(quib::test::back_buf_copy() == pixels) << "pixels changed";
        EXPECT_FALSE(quib_ime_active());
        TearDown();
        SetUp();
    }
}

TEST_F(BehaveTest, AWidgetOptsInOrOutOnItsOwn) {
    build(0);
    quib_widget_set_behave(p_.sw, QUIB_BEHAVE_ON);
    EXPECT_TRUE(run(tap_at(60, 136) + tap_at(137, 137)));
    // Only the switch is opted in, so the checkbox tapped in the same run stays clear and its tap
    // goes to the application.
    EXPECT_EQ(quib_switch_get(p_.sw), 1);
    EXPECT_FALSE(quib_widget_selected(p_.check));
    EXPECT_TRUE(logged("tap 137 137"));

    quib_ui_behave_activity(0, 1);
    // The widget's own setting outranks the page's: the page is opted in, yet the checkbox does
    // not behave, while r1, with no setting of its own, follows the page.
    quib_widget_set_behave(p_.check, QUIB_BEHAVE_OFF);
    EXPECT_FALSE(quib_widget_behaves(p_.check));
    EXPECT_TRUE(quib_widget_behaves(p_.r1));
    quib_widget_free(p_.sw); // leaves the side table: a widget made where it was is new
    // Keeps TearDown from freeing the switch a second time.
    p_.sw = nullptr;
    // With the page opted out again, the new switch could only behave through an entry left behind
    // by the freed one.
    quib_ui_behave_activity(0, 0);
    quib::test::WidgetPtr again(quib_switch_create(40, 120, 0));
    EXPECT_FALSE(quib_widget_behaves(again.get()));
    EXPECT_EQ(quib_widget_set_behave(nullptr, QUIB_BEHAVE_ON), -1);
    EXPECT_EQ(quib_widget_set_behave(p_.r1, 3), -1);
}

TEST_F(BehaveTest, AFlingStopsAtTheEnd) {
    build(0);
    quib_ui_behave_activity(0, 1);
    p_.list->count = 12; // 12 rows of 44 in 200: 328 to scroll
    EXPECT_TRUE(run(drag(100, 620, 0, -30, 4, 16, 0) + idle(60)));
    // The finger moves the list 120 and the fling has to cover the remaining 208, then be held
    // exactly at the end rather than run past it.
    EXPECT_EQ(quib_list_scroll(p_.list), 328);
}

// [SECTION] the back arrow -------------------------------------------------------------------

TEST_F(BehaveTest, TheBackArrowLeavesThePage) {
    quib_ui_activity_push(1);
    quib::test::WidgetPtr first(quib_topappbar_create(0, 48, 480, 56, "First"));
    quib_topappbar_set_back(first.get(), 1);
    // Pushed on top of activity 1, so the arrow tapped first belongs to activity 2 and activity 1
    // is what must appear beneath it.
    build(2);
    quib_ui_behave_activity(1, 1);
    quib_ui_behave_activity(2, 1);
    EXPECT_TRUE(run(tap_at(20, 76) + idle(1)));
    EXPECT_EQ(quib_ui_activity_active(), 1) << "not popped";
    EXPECT_EQ(quib::test::read_px(300, 150), quib::test::stored(quib_ui_page_bg(), 16))
        << "the page left still shows";

    // The last page: the loop ends at once, before the rest of the script.
    EXPECT_FALSE(run(tap_at(20, 76) + idle(30))) << "the main loop went on";
    // Leaving the last page ends the loop but does not pop it, so activity 1 is still the active
    // one.
    EXPECT_EQ(quib_ui_activity_active(), 1);
}

TEST_F(BehaveTest, TheBarsCallbackDecidesInstead) {
    build(0);
    quib_ui_behave_activity(0, 1);
    quib_widget_set_on_change(p_.bar, on_change, const_cast<char *>("bar"));
    // The action's position depends on its label, so it is searched from the right edge leftwards
    // until the hit test returns 0, the first action. The bound at 100 ends the search if there is
    // none.
    int action_x = 479;
    while (action_x > 100 && quib_topappbar_hit(p_.bar, action_x, 76) != 0) --action_x;
    ASSERT_EQ(quib_topappbar_hit(p_.bar, action_x, 76), 0);
    // The script running to its end shows that the arrow no longer ends the loop once the bar has
    // a callback. The arrow is reported as -2 and actions by their index.
    EXPECT_TRUE(run(tap_at(20, 76) + tap_at(action_x, 76)));
    EXPECT_EQ(quib_ui_activity_depth(), 0);
    EXPECT_TRUE(logged("bar -2"));
    EXPECT_TRUE(logged("bar 0")) << "the action";
}

// [SECTION] repaint after change -------------------------------------------------------------

std::vector<Present> presents_in(std::size_t step) {
    std::vector<Present> out;
    for (const Present &p : g_presents)
        if (p.step == step) out.push_back(p);
    return out;
}

TEST_F(BehaveTest, ChangesAreRepaintedOncePerPassInSeparateBoxes) {
    for (const bool opted : {true, false}) {
        SCOPED_TRACE(opted ? "opted in" : "not opted in");
        build(0);
        if (opted) quib_ui_behave_activity(0, 1);
        Step change;
        change.action = [this] {
            quib_switch_set(p_.sw, 1);
            quib_switch_set(p_.sw, 1); // the same box twice is repainted once
            quib_listview_set_sel(p_.lv, 3);
        };
        EXPECT_TRUE(run(idle(2) + Script{change} + idle(2)));
        // Two idle steps come first, so the change is step 3.
        const auto in_pass = presents_in(3);
        if (!opted) {
            EXPECT_TRUE(in_pass.empty()) << "setters only mark dirty";
            EXPECT_NE(quib::test::read_px(44, 136),
                      quib::test::stored(quib_theme_get()->primary, 16));
        } else {
            ASSERT_EQ(in_pass.size(), 1u) << "one present for the pass";
            // Sorted by top edge because the order of the boxes within a present does not matter;
            // the two expected ones start at 120 and 430. A single box uniting both would fail the
            // comparison.
            auto boxes = in_pass[0].boxes;
            std::sort(boxes.begin(), boxes.end(),
                      [](const quib::Box &a, const quib::Box &b) { return a.top < b.top; });
            EXPECT_EQ(boxes, (std::vector<quib::Box>{quib::box_of(40, 120, 56, 32),
                                                     quib::box_of(240, 430, 240, 200)}));
            // The pixel is near the left end of the switch's track, halfway down, which shows the
            // primary colour once the switch is on.
            EXPECT_EQ(quib::test::read_px(44, 136),
                      quib::test::stored(quib_theme_get()->primary, 16));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(BehaveTest, AThemeChangeRepaintsThePage) {
    build(0);
    quib_ui_behave_activity(0, 1);
    Step flip;
    // Taken from the current mode, so the step is a real change whichever theme the test starts
    // in.
    const int other = quib_theme_get_mode() == QUIB_THEME_DARK ? QUIB_THEME_LIGHT : QUIB_THEME_DARK;
    flip.action = [other] { quib_theme_set_mode(other); };
    EXPECT_TRUE(run(idle(1) + Script{flip} + idle(1)));
    const auto in_pass = presents_in(2);
    ASSERT_EQ(in_pass.size(), 1u);
    // at() throws on an empty list, so a present without boxes fails the test. The boxes are
    // united because the page may be presented in several pieces.
    quib::Box all = in_pass[0].boxes.at(0);
    for (const auto &b : in_pass[0].boxes) all = quib::unite(all, b);
    EXPECT_EQ(all.left, 0);
    EXPECT_EQ(all.right, 480);
    EXPECT_EQ(all.bottom, 720);
    // The lists end at y 630, so this spot is bare page background and must already have the new
    // theme's colour.
    EXPECT_EQ(quib::test::read_px(470, 710), quib::test::stored(quib_ui_page_bg(), 16));
}

// [SECTION] physical keys --------------------------------------------------------------------

Recs keys(std::initializer_list<uint16_t> codes) {
    // Each code becomes a press and a release, each closed by its own report, so one key yields
    // four records.
    Recs r;
    for (const uint16_t c : codes)
        for (const int v : {1, 0}) r.insert(r.end(), {{EV_KEY, c, v}, {EV_SYN, SYN_REPORT, 0}});
    return r;
}
// The shift is pressed in a report before the key and released in one after it, so it is held for
// both halves of the key.
Recs with_shift(uint16_t shift, uint16_t code) {
    Recs r{{EV_KEY, shift, 1}, {EV_SYN, SYN_REPORT, 0}};
    for (const auto &rec : keys({code})) r.push_back(rec);
    r.insert(r.end(), {{EV_KEY, shift, 0}, {EV_SYN, SYN_REPORT, 0}});
    return r;
}
// Joins records so that they play within a single step; the operator taken from quib::test joins
// scripts, whose steps run on separate ticks.
Recs operator+(Recs a, const Recs &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// "Hi 2!-,?'" with both shifts, and an x taken back.
Recs typing() {
    return with_shift(KEY_LEFTSHIFT, KEY_H) + keys({KEY_I, KEY_SPACE, KEY_2}) +
           with_shift(KEY_LEFTSHIFT, KEY_1) + keys({KEY_MINUS, KEY_COMMA}) +
           with_shift(KEY_RIGHTSHIFT, KEY_SLASH) + keys({KEY_APOSTROPHE, KEY_X, KEY_BACKSPACE});
}
// Counts presses and releases but not the reports between them, so a single key counts as 2, the
// same way on_key logs it.
long key_events(const Recs &r) {
    return std::count_if(r.begin(), r.end(), [](const auto &rec) { return rec.type == EV_KEY; });
}
// The counterpart of key_events on the receiving side. The advance key is not logged, so the two
// numbers can be compared directly.
long keys_logged() {
    return std::count_if(g_log.begin(), g_log.end(),
                         [](const std::string &s) { return s.rfind("key ", 0) == 0; });
}

// The text field's edit, opened by a tap on an opted-in page, then the keys.
TEST_F(BehaveTest, KeysTypeIntoTheFieldsEditOnlyWhenAsked) {
    struct KeyCase {
        const char *name;
        bool physical;
        Recs keys;
        const char *field;
        bool still_open;
        int result;
        long to_app; // key events that reach on_key
    };
    // Up and Tab type nothing, so their 2 presses and 2 releases make the 4 events for the
    // application, while the A is kept by the edit. In the escape case the text is a, b, c less
    // one character, and "ab" stays in the field although the result is 0.
    const KeyCase key_cases[] = {
        {"letters, shift, digits, punctuation; enter is OK", true, typing() + keys({KEY_ENTER}),
         "Hi 2!-,?'", false, 1, 0},
        {"the keypad's enter is OK too", true, keys({KEY_O, KEY_K, KEY_KPENTER}), "ok", false, 1, 0},
        {"escape closes unconfirmed; the field keeps what it showed", true,
         keys({KEY_A, KEY_B, KEY_C, KEY_BACKSPACE, KEY_ESC}), "ab", false, 0, 0},
        {"keys that type nothing stay the application's", true, keys({KEY_UP, KEY_TAB, KEY_A}),
         "a", true, 0, 4},
        {"without the opt-in every key is the application's", false,
         typing() + keys({KEY_ENTER}), "", true, 0, key_events(typing() + keys({KEY_ENTER}))},
    };
    for (const KeyCase &c : key_cases) {
        SCOPED_TRACE(c.name);
        build(0);
        quib_ui_behave_activity(0, 1);
        EXPECT_EQ(quib_ime_set_physical_keys(c.physical), 0);
        // The tap opens the edit first, then the whole key sequence arrives in one step, and the
        // idle steps give the edit time to close.
        EXPECT_TRUE(run(tap_at(100, 352) + Script{{c.keys}} + idle(2)));
        EXPECT_STREQ(quib_textfield_text(p_.field), c.field);
        EXPECT_STREQ(quib_ime_text(), c.field) << "the edit's own text";
        EXPECT_EQ(quib_ime_active() != 0, c.still_open);
        // A result is looked at only once the edit has ended; in the other cases it is still open.
        if (!c.still_open) {
            EXPECT_EQ(quib::ime::result(), c.result);
        }
        EXPECT_EQ(keys_logged(), c.to_app);
        EXPECT_FALSE(logged_prefix("tap"));
        TearDown();
        SetUp();
    }
}

// A synchronous edit run from a tick of the main loop; the script's later steps feed its loop.
TEST_F(BehaveTest, KeysTypeIntoASynchronousEdit) {
    struct SyncCase {
        const char *name;
        int mode, max_len;
        const char *start;
        Recs keys;
        int result;
        const char *buf;
    };
    // A maximum of 3 holds two characters, so the limit counts the terminating zero; 0 sets no
    // limit that these texts reach. In the symbols layout A and the comma are dropped, leaving
    // "1-:* ". Escape discards even the deletions already made, so "start" comes back whole.
    const SyncCase sync_cases[] = {
        {"letters layout: shift and punctuation", 0, 0, "", typing() + keys({KEY_ENTER}), 1,
         "Hi 2!-,?'"},
        {"digits and symbols layout: only its characters", 1, 0, "",
         keys({KEY_A, KEY_1, KEY_MINUS}) + with_shift(KEY_LEFTSHIFT, KEY_SEMICOLON) +
             with_shift(KEY_RIGHTSHIFT, KEY_8) + keys({KEY_COMMA, KEY_SPACE, KEY_ENTER}),
         1, "1-:* "},
        {"the maximum length holds", 0, 3, "", keys({KEY_A, KEY_B, KEY_C, KEY_D, KEY_ENTER}), 1,
         "ab"},
        {"escape leaves the request as it was", 0, 0, "start",
         keys({KEY_A, KEY_BACKSPACE, KEY_BACKSPACE, KEY_ESC}), 0, "start"},
    };
    // Set once for the loop: no page is built here, so the cases do not go through TearDown, which
    // would switch it off.
    quib_ime_set_physical_keys(1);
    for (const SyncCase &c : sync_cases) {
        SCOPED_TRACE(c.name);
        quib_text_input req{};
        req.mode = c.mode;
        req.max_len = c.max_len;
        std::snprintf(req.buf, sizeof req.buf, "%s", c.start);
        // A value no case expects, so an edit that never ran cannot pass for one that was
        // cancelled.
        int result = -1;
        Step edit;
        // Blocks inside this tick until the edit ends. Its inner loop calls on_tick again, which
        // plays the key step that follows. The references stay valid because run() returns within
        // the same iteration.
        edit.action = [&] {
            FakeClock::advance(16); // the edit's loop ticks once a tick's time has passed
            result = quib_ui_text_input(&req);
        };
        EXPECT_TRUE(run(Script{edit, {c.keys}} + idle(1)));
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(req.buf, c.buf);
        EXPECT_EQ(keys_logged(), 0);
        // Nothing else clears the log between these cases.
        g_log.clear();
    }
}

// [SECTION] wheel ----------------------------------------------------------------------------

Recs wheel(int x, int y, int steps) {
    return {{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}, {EV_REL, REL_WHEEL, steps},
            {EV_SYN, SYN_REPORT, 0}};
}

struct WheelCase {
    const char *name;
    Recs recs;
    int list_scroll, lv_scroll; // on an opted-in page
};
// A step scrolls 40 px: two down and one back leave 40. The hundred steps would be 4000 px and are
// held at the view's end, 10 * 56 - 200 = 360. In the last case no axis was ever seen, because
// reset() emptied the decoder state.
std::vector<WheelCase> wheel_cases() {
    return {
        {"two steps toward the user, one back, over the list",
         wheel(100, 500, -2) + wheel(100, 500, 1), 40, 0},
        {"away from the user at the start stays there", wheel(100, 500, 3), 0, 0},
        {"far toward the user stops at the list view's end", wheel(300, 500, -100), 0, 360},
        {"over no list", wheel(60, 136, -2), 0, 0},
        {"no position known: nothing", {{EV_REL, REL_WHEEL, -2}, {EV_SYN, SYN_REPORT, 0}}, 0, 0},
    };
}

TEST_F(BehaveTest, AWheelScrollsTheListUnderThePointer) {
    for (const WheelCase &c : wheel_cases()) {
        SCOPED_TRACE(c.name);
        build(0);
        quib_ui_behave_activity(0, 1);
        // The tap on the switch afterwards shows that the wheel left no contact or position behind
        // that would spoil the next touch.
        EXPECT_TRUE(run(Script{{c.recs}} + idle(1) + tap_at(60, 136)));
        EXPECT_EQ(quib_list_scroll(p_.list), c.list_scroll);
        EXPECT_EQ(p_.lv->scroll, c.lv_scroll);
        if (c.list_scroll) {
            const quib::Box list = quib::box_of(0, 430, 200, 200);
            EXPECT_TRUE(std::any_of(g_presents.begin(), g_presents.end(), [&](const Present &f) {
                return std::any_of(f.boxes.begin(), f.boxes.end(),
                                   [&](const quib::Box &b) { return quib::contains(b, list); });
            })) << "the list was not presented";
        }
        EXPECT_EQ(quib_switch_get(p_.sw), 1) << "the tap after the wheel went astray";
        // The whole log is compared: both entries come from the tap, as a switch does not take the
        // contact at touch down, so the wheel itself may add nothing.
        EXPECT_EQ(g_log, (std::vector<std::string>{"down", "switch 1"}))
            << "the wheel reached the application";
        TearDown();
        SetUp();
    }
}

TEST_F(BehaveTest, WithoutTheOptInAWheelDoesNothing) {
    for (const WheelCase &c : wheel_cases()) {
        SCOPED_TRACE(c.name);
        build(0);
        const auto before = shown(p_);
        const auto pixels = quib::test::back_buf_copy();
        // No tap follows here, unlike in the opted-in test, so the log can be required to be
        // empty.
        EXPECT_TRUE(run(Script{{c.recs}} + idle(1)));
        EXPECT_EQ(shown(p_), before);
        EXPECT_TRUE(quib::test::back_buf_copy() == pixels) << "pixels changed";
        EXPECT_TRUE(g_log.empty()) << "a contact, a tap or a key came of it";
        // The absolute axes alone must not be taken for a finger on the screen.
        EXPECT_FALSE(quib_input_touch_down());
        TearDown();
        SetUp();
    }
}

} // namespace
