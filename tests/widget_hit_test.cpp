// Widget hit testing, the live-button registry and press tracker (driven by injected touches
// and a fake clock; during the main loop by a finger from another thread, and not while the
// keyboard is open), the slider and switch values, and the hit tests of the top app bar,
// navigation bar and tab bar.
//
// Sections: [SECTION] fixture, [SECTION] widget hit, [SECTION] tracker, [SECTION] registry,
// [SECTION] values, [SECTION] bars, [SECTION] main loop.
#include "test_support.h"

#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace quib::test {
namespace {

// [SECTION] fixture --------------------------------------------------------------------------


// Pushes an activity for the scope, so that no test leaves the stack changed.
class Activity {
  public:
    explicit Activity(int id) { quib_ui_activity_push(id); }
    // The pop takes no id, so guards must end in the reverse order of their construction. Nested
    // blocks give that order, and a widget declared after the guard is freed before its page goes.
    ~Activity() { quib_ui_activity_pop(); }
    // A copy would pop a second time for one push and take someone else's page off the stack.
    Activity(const Activity &) = delete;
    Activity &operator=(const Activity &) = delete;
};

// Only sets the touch state; no widget reacts until the next refresh(). A held_ms above 0 makes
// the touch look that many milliseconds old already.
void finger(int x, int y, uint32_t held_ms = 0) {
    quib_input_touch_set(1, x, y, held_ms);
}
void lift() {
    quib_input_touch_set(0, 0, 0, 0);
}
// Runs one tracker pass by hand, in place of the main loop. Pressing, deepening and releasing are
// all decided here, so a test calls it after every change of finger, clock or page.
void refresh() {
    quib_widget_touch_refresh();
}
// Reads the state bit of any kind of widget, while quib_btn_pressed answers 0 for everything but a
// button.
bool pressed(const quib_widget *w) {
    return (quib_widget_state(w) & QUIB_STATE_PRESSED) != 0;
}

// Every flush presents, so the count of frames is the count of repaints.
class HitTest : public SurfaceTest {
  protected:
    // The surface must exist before the refresh settings matter, and the frame count is read last
    // so that nothing presented during set-up is charged to the test.
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface();
        quib_ui_set_refresh_always_max(1);
        // Pins the hold time that DeepensOnceAtTheLongPressTime changes, so each test starts from
        // 500 ms whatever ran before.
        quib_ui_set_long_press_ms(500);
        frames_ = quib_ui_frames_presented();
    }
    // The touch state and the refresh setting outlive the fixture object, so a finger left down
    // here would still be down when the next test starts.
    void TearDown() override {
        lift();
        quib_ui_set_refresh_always_max(0);
        SurfaceTest::TearDown();
    }
    // Frames presented since the previous call.
    uint64_t repaints() {
        // One reading serves both as the result and as the new baseline. With frames_ at 12 and 14
        // presented it returns 2, and 0 if asked again. Tests also call it and drop the result, to
        // forget frames caused by their preparations.
        const uint64_t now = quib_ui_frames_presented(), n = now - frames_;
        frames_ = now;
        return n;
    }

    // Time moves only by advance(), which lets a test stop one millisecond short of a limit.
    FakeClock clock_;
    uint64_t frames_ = 0;
};

// [SECTION] widget hit -----------------------------------------------------------------------

TEST_F(HitTest, WidgetHitIsHalfOpen) {
    // A rectangle at x 10 with width 30 covers 10 to 39, so 39 hits and 40 misses. The rows go
    // from the two inner corners to one pixel past each side, then to empty and negative sizes,
    // then to the ends of the int range.
    struct Case {
        int x, y, w, h, px, py, want;
    } cases[] = {
        {10, 20, 30, 40, 10, 20, 1},
        {10, 20, 30, 40, 39, 59, 1},
        {10, 20, 30, 40, 40, 20, 0},
        {10, 20, 30, 40, 10, 60, 0},
        {10, 20, 30, 40, 9, 20, 0},
        {10, 20, 30, 40, 10, 19, 0},
        {10, 20, 0, 40, 10, 20, 0},
        {10, 20, 30, -4, 10, 20, 0},
        {INT_MAX - 9, 0, 100, 1, INT_MAX, 0, 1}, // the right edge lies past INT_MAX
        {INT_MIN, INT_MIN, 1, 1, INT_MIN, INT_MIN, 1},
        {-10, 0, 5, 1, INT_MAX, 0, 0},
        {5, 0, INT_MAX, 1, INT_MIN, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " at "
                                        << c.px << "," << c.py);
        WidgetPtr card(quib_card_create(c.x, c.y, c.w, c.h));
        // The last rows catch arithmetic in plain int. INT_MAX - (-10) would wrap to a negative
        // offset, which is below the width 5 and would look like a hit; INT_MIN - 5 would wrap to
        // a large positive one, still below INT_MAX. Both must answer 0.
        EXPECT_EQ(quib_widget_hit(card.get(), c.px, c.py), c.want);
    }
}

TEST_F(HitTest, WidgetHitRefusesNullOtherActivitiesAndDisabled) {
    EXPECT_EQ(quib_widget_hit(nullptr, 0, 0), 0);
    // A widget belongs to the activity that is on top when it is created, so the button below is
    // tied to page 7.
    const Activity page(7);
    WidgetPtr b(quib_btn_create(0, 0, 50, 50, "B"));
    EXPECT_EQ(quib_widget_hit(b.get(), 5, 5), 1);
    {
        const Activity other(8);
        EXPECT_EQ(quib_widget_hit(b.get(), 5, 5), 0);
    }
    // Page 7 is on top again here, so the refusal that follows can only come from the disabled
    // state.
    quib_widget_set_enabled(b.get(), 0);
    EXPECT_EQ(quib_widget_hit(b.get(), 5, 5), 0);
}

// Holds the arguments of the latest call, the number of calls so far, and the answer that the
// callback is to give next.
struct HitCall {
    const quib_widget *w = nullptr;
    int x = 0, y = 0, calls = 0, answer = 0;
};

int recorded_hit(quib_widget *w, int x, int y, void *user) {
    // The user pointer is the HitCall handed over at creation. The braced list below is built
    // before it is assigned, so the count and the answer carry over from the old contents.
    auto *call = static_cast<HitCall *>(user);
    *call = {w, x, y, call->calls + 1, call->answer};
    return call->answer;
}

TEST_F(HitTest, CustomHitCallbackDecides) {
    HitCall call;
    WidgetPtr c(quib_widget_custom_create(100, 100, 20, 20, nullptr, recorded_hit, &call));
    call.answer = 0;
    EXPECT_EQ(quib_widget_hit(c.get(), 105, 105), 0); // inside, but the callback says no
    EXPECT_EQ(call.w, c.get());
    EXPECT_EQ(call.x, 105);
    EXPECT_EQ(call.y, 105);
    call.answer = 5;
    // The callback's 5 comes back as 1: any nonzero answer counts as a hit, but the caller sees
    // only 0 or 1.
    EXPECT_EQ(quib_widget_hit(c.get(), 0, 0), 1); // outside, but the callback says yes
    EXPECT_EQ(call.calls, 2);
    quib_widget_set_enabled(c.get(), 0);
    EXPECT_EQ(quib_widget_hit(c.get(), 0, 0), 0);
    EXPECT_EQ(call.calls, 2); // a disabled widget is refused before its callback is asked

    // Without a callback the rectangle decides again: 100 + 20 makes 119 the last column and 120
    // the first one outside.
    WidgetPtr plain(quib_widget_custom_create(100, 100, 20, 20, nullptr, nullptr, nullptr));
    EXPECT_EQ(quib_widget_hit(plain.get(), 119, 119), 1);
    EXPECT_EQ(quib_widget_hit(plain.get(), 120, 119), 0);
}

// [SECTION] tracker --------------------------------------------------------------------------

int g_paints = 0;
// Draws nothing itself. Registered over a button's rectangle, it reveals whether a repaint went
// through the painter, which runs every item there, or was drawn directly.
void count_paint(void *) {
    ++g_paints;
}

TEST_F(HitTest, IdleRefreshDrawsNothing) {
    WidgetPtr a(quib_btn_create(10, 10, 100, 40, "A"));
    WidgetPtr b(quib_btn_create(10, 60, 100, 40, "B"));
    // Copies 720 rows of the back buffer after both buttons exist, so the comparison at the end
    // shows changes made by the refreshes alone.
    const std::vector<uint8_t> before(quib_ui_back_buf(),
                                      quib_ui_back_buf() + quib_ui_back_buf_pitch() * 720);
    repaints();
    for (int i = 0; i < 3; ++i) refresh();
    finger(300, 300); // down, but on no button
    for (int i = 0; i < 3; ++i) refresh();
    EXPECT_EQ(repaints(), 0u);
    // A rectangle marked but not yet flushed would not show in the frame count, so the dirty list
    // is checked as well.
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_FALSE(gfx::dirty_is_full());
    EXPECT_EQ(std::memcmp(before.data(), quib_ui_back_buf(), before.size()), 0);
    EXPECT_FALSE(pressed(a.get()) || pressed(b.get()));
}

TEST_F(HitTest, PressOnEntryRepaintsThroughThePainter) {
    WidgetPtr b(quib_btn_create(40, 40, 100, 40, "OK"));
    g_paints = 0;
    // Shares the button's exact rectangle, so the painter cannot repaint the button without
    // calling count_paint.
    const int id = quib_draw_custom_register(0, 40, 40, 100, 40, count_paint, nullptr);
    repaints();
    finger(50, 50);
    refresh();
    EXPECT_EQ(quib_btn_pressed(b.get()), 1);
    EXPECT_EQ(repaints(), 1u);
    EXPECT_EQ(g_paints, 1); // the painter repainted the button's rectangle
    // The refresh flushes what it marked: the frame is already out and no rectangle waits for a
    // later flush.
    EXPECT_EQ(gfx::dirty_count(), 0);
    quib_input_touch_move(130, 70); // still on it: the look stays
    refresh();
    refresh();
    EXPECT_EQ(repaints(), 0u);
    EXPECT_EQ(quib_btn_pressed(b.get()), 1);
    quib_draw_unregister(id);
}

TEST_F(HitTest, UnregisteredButtonIsDrawnAndPresentedAlone) {
    WidgetPtr b(quib_btn_create(40, 40, 100, 40, "OK"));
    // Takes the button off the painter's list only. It stays in the live-button registry, so the
    // tracker still presses it but has to draw it without the painter.
    quib_draw_widget_unregister(b.get());
    g_paints = 0;
    const int id = quib_draw_custom_register(0, 40, 40, 100, 40, count_paint, nullptr);
    repaints();
    finger(50, 50);
    refresh();
    EXPECT_EQ(quib_btn_pressed(b.get()), 1);
    EXPECT_EQ(repaints(), 1u);
    EXPECT_EQ(g_paints, 0); // not through the painter
    EXPECT_EQ(gfx::dirty_count(), 0);
    int drawn = 0; // the surface was all zero: the button's look landed inside it, only there
    // The scan covers the button plus a border one pixel wide, 39 to 140 by 39 to 80, so that
    // drawing just past an edge is noticed.
    for (int y = 39; y <= 80; ++y)
        for (int x = 39; x <= 140; ++x) {
            const bool inside = x >= 40 && x < 140 && y >= 40 && y < 80;
            if (!inside) {
                EXPECT_EQ(raw_px(x, y), 0u) << x << "," << y;
            }
            drawn += inside && raw_px(x, y) != 0;
        }
    // Only some pixel has to be nonzero, which keeps the check independent of the theme's colours
    // and the button's shape.
    EXPECT_GT(drawn, 0);
    quib_draw_unregister(id);
}

TEST_F(HitTest, DeepensOnceAtTheLongPressTime) {
    struct Case {
        int long_ms;
        uint32_t held_at_press;
        uint64_t first_repaints, at_limit_repaints;
    } cases[] = {
        {500, 0, 1, 1},   // pressed, then deeper at 500 ms
        {300, 0, 1, 1},   // the application's hold time
        {500, 600, 1, 0}, // already past the time at the first refresh: one repaint only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.long_ms << " ms, held " << c.held_at_press);
        // Set before the touch, since each case brings its own limit; the next SetUp puts 500
        // back.
        quib_ui_set_long_press_ms(c.long_ms);
        WidgetPtr b(quib_btn_create(0, 100, 200, 60, "Hold"));
        repaints();
        finger(100, 130, c.held_at_press);
        refresh();
        EXPECT_EQ(repaints(), c.first_repaints);
        // The time left until the limit: 500 - 0 gives 500, and 500 with 600 already held gives 0.
        // Comparing before subtracting matters because the difference is unsigned and would wrap
        // to a huge wait.
        const uint64_t to_limit = c.long_ms > static_cast<int>(c.held_at_press)
                                      ? static_cast<uint64_t>(c.long_ms) - c.held_at_press
                                      : 0;
        if (to_limit > 0) {
            // With 500 ms left the clock first moves 499, where nothing may change, and the single
            // millisecond after this block reaches the limit. In the case with nothing left this
            // step is skipped and no further repaint is expected.
            clock_.advance(to_limit - 1);
            refresh();
            EXPECT_EQ(repaints(), 0u) << "one millisecond short";
        }
        clock_.advance(1);
        refresh();
        EXPECT_EQ(repaints(), c.at_limit_repaints);
        EXPECT_EQ(quib_btn_pressed(b.get()), 1);
        // Long past the limit the look must stay as it is: deepening happens once for each press,
        // not on every later refresh.
        clock_.advance(10000);
        refresh();
        EXPECT_EQ(repaints(), 0u);
        lift();
        refresh();
        EXPECT_EQ(repaints(), 1u);
    }
}

TEST_F(HitTest, ReleasesOnLiftAndOnSlideOff) {
    struct Case {
        const char *name;
        // Lambdas without captures convert to plain function pointers, so each way of leaving the
        // button can sit in the table. The moves to x 100 and y 40 land on the first column and
        // row outside a button of 100 by 40.
        void (*leave)();
    } cases[] = {
        {"lift", [] { lift(); }},
        {"slide off to the right", [] { quib_input_touch_move(100, 10); }},
        {"slide off below", [] { quib_input_touch_move(10, 40); }},
        {"position lost", [] { quib_input_touch_move(-1, -1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WidgetPtr b(quib_btn_create(0, 0, 100, 40, "B"));
        finger(10, 10);
        refresh();
        ASSERT_EQ(quib_btn_pressed(b.get()), 1);
        // Drops the frame of the press, so that the next count holds the release alone.
        repaints();
        c.leave();
        refresh();
        EXPECT_EQ(quib_btn_pressed(b.get()), 0);
        EXPECT_EQ(repaints(), 1u);
        // The release must be drawn once; a second pass with the button already up has nothing to
        // do.
        refresh();
        EXPECT_EQ(repaints(), 0u);
        // Only the first case has lifted by now, and the next button takes the same place, so the
        // finger must not rest there when it is created.
        lift();
    }
}

TEST_F(HitTest, SlidingBackOntoTheButtonPressesItAgain) {
    WidgetPtr b(quib_btn_create(0, 0, 100, 40, "B"));
    finger(10, 10);
    refresh();
    quib_input_touch_move(200, 10);
    refresh();
    ASSERT_EQ(quib_btn_pressed(b.get()), 0);
    // The last pixel of the button, 99 by 39. Coming back needs no new touch, as every refresh
    // looks up what lies under the finger.
    quib_input_touch_move(99, 39);
    refresh();
    EXPECT_EQ(quib_btn_pressed(b.get()), 1);
}

TEST_F(HitTest, SlidingBetweenButtonsSwitchesInOneRefresh) {
    WidgetPtr a(quib_btn_create(0, 0, 100, 40, "A"));
    WidgetPtr b(quib_btn_create(100, 0, 100, 40, "B"));
    finger(50, 20);
    refresh();
    ASSERT_EQ(quib_btn_pressed(a.get()), 1);
    repaints();
    // x 100 is the first column past A and also the first of B, so this one move leaves one button
    // and enters the other with no gap between them.
    quib_input_touch_move(100, 20);
    refresh();
    EXPECT_EQ(quib_btn_pressed(a.get()), 0);
    EXPECT_EQ(quib_btn_pressed(b.get()), 1);
    EXPECT_EQ(repaints(), 2u); // the release and the press
}

TEST_F(HitTest, OverlappingButtonsPressTheLaterOneOfThePage) {
    const Activity page(1);
    WidgetPtr a(quib_btn_create(0, 0, 100, 100, "A"));
    WidgetPtr b(quib_btn_create(50, 50, 100, 100, "B"));
    // Declared outside the block so that the button outlives the other page's guard and is still
    // registered while the finger is down.
    WidgetPtr hidden;
    {
        const Activity other(2);
        hidden.reset(quib_btn_create(0, 0, 200, 200, "other page"));
    }
    // The point lies in both buttons' shared square, 50 to 99, and in the hidden one too. The
    // hidden button was registered last of all, so it would win if the page were not checked.
    finger(75, 75);
    refresh();
    EXPECT_EQ(quib_btn_pressed(a.get()), 0);
    EXPECT_EQ(quib_btn_pressed(b.get()), 1);
    EXPECT_EQ(quib_btn_pressed(hidden.get()), 0);
    quib_input_touch_move(25, 25);
    refresh();
    EXPECT_EQ(quib_btn_pressed(a.get()), 1);
    EXPECT_EQ(quib_btn_pressed(b.get()), 0);
}

TEST_F(HitTest, DisabledButtonUnderTheFingerHoldsNothing) {
    WidgetPtr a(quib_btn_create(0, 0, 100, 40, "A"));
    WidgetPtr d(quib_btn_create(100, 0, 100, 40, "D"));
    quib_widget_set_enabled(d.get(), 0);
    // Presents the rectangles marked by creating and disabling the buttons; left pending, they
    // would be flushed later and counted as tracker repaints.
    quib_ui_flush();
    repaints();
    finger(150, 20);
    refresh();
    EXPECT_EQ(quib_btn_pressed(d.get()), 0);
    EXPECT_EQ(repaints(), 0u);
    lift();
    refresh();
    EXPECT_EQ(repaints(), 0u); // nothing was held, so nothing is released

    finger(50, 20); // from an enabled button onto the disabled one
    refresh();
    repaints();
    quib_input_touch_move(150, 20);
    refresh();
    EXPECT_EQ(quib_btn_pressed(a.get()), 0);
    EXPECT_EQ(quib_btn_pressed(d.get()), 0);
    EXPECT_EQ(repaints(), 1u); // only the release of the first

    quib_widget_set_enabled(d.get(), 1); // enabled under a resting finger: pressed now
    refresh();
    EXPECT_EQ(quib_btn_pressed(d.get()), 1);
}

TEST_F(HitTest, FreeingThePressedButtonClearsTheTracker) {
    WidgetPtr a(quib_btn_create(0, 0, 100, 40, "A"));
    finger(10, 10);
    refresh();
    ASSERT_EQ(quib_btn_pressed(a.get()), 1);
    a.reset(); // the finger stays down; the tracker must forget the freed record
    repaints();
    refresh();
    EXPECT_EQ(repaints(), 0u);
    // The new button may get the address of the freed one. A tracker still holding the old pointer
    // could then take it for the button already pressed and draw nothing.
    WidgetPtr b(quib_btn_create(0, 0, 100, 40, "B"));
    refresh();
    EXPECT_EQ(quib_btn_pressed(b.get()), 1);
    EXPECT_EQ(repaints(), 1u);
}

TEST_F(HitTest, ActivityChangeDropsThePressWithoutRepaint) {
    const Activity page(1);
    WidgetPtr a(quib_btn_create(0, 0, 100, 40, "A"));
    finger(10, 10);
    refresh();
    ASSERT_EQ(quib_btn_pressed(a.get()), 1);
    repaints();
    {
        const Activity other(2);
        // The page of the pressed button is covered now. The pressed bit is cleared silently,
        // because drawing the release would put the button's picture on top of the other page.
        refresh();
        EXPECT_EQ(quib_btn_pressed(a.get()), 0);
        EXPECT_EQ(repaints(), 0u);
        EXPECT_EQ(gfx::dirty_count(), 0);
        lift();
        refresh();
        EXPECT_EQ(repaints(), 0u);
        // Touches the same spot while page 2 is on top, which must not press the button of page 1.
        // The finger then stays down across the pop.
        finger(10, 10);
        refresh();
    }
    refresh(); // back on the page with the finger still on the button
    EXPECT_EQ(quib_btn_pressed(a.get()), 1);
    EXPECT_EQ(repaints(), 1u);
}

// [SECTION] registry -------------------------------------------------------------------------

TEST_F(HitTest, SixtyFifthButtonIsNotTrackedUntilOneIsFreed) {
    std::vector<WidgetPtr> first; // 64 buttons stacked on one square
    // The registry holds 64 entries, so this loop fills it. The stack is far from the two later
    // buttons, and only the order of entries decides which of the 64 is pressed.
    for (int i = 0; i < 64; ++i) first.emplace_back(quib_btn_create(0, 0, 10, 10, "n"));
    WidgetPtr extra(quib_btn_create(200, 200, 50, 50, "65th"));
    repaints();
    finger(210, 210);
    refresh();
    EXPECT_EQ(quib_btn_pressed(extra.get()), 0);
    EXPECT_EQ(repaints(), 0u);

    first[3].reset(); // the last entry takes the freed slot
    // After the removal 63 entries are left and this button becomes the 64th. The extra one is not
    // picked up in its place, since a button is registered only when it is created or when
    // live_btn_register is called.
    WidgetPtr later(quib_btn_create(300, 300, 50, 50, "66th"));
    refresh();
    EXPECT_EQ(quib_btn_pressed(extra.get()), 0) << "ignored at creation, ignored for good";
    quib_input_touch_move(310, 310);
    refresh();
    EXPECT_EQ(quib_btn_pressed(later.get()), 1);

    // The 64th moved into the freed slot, so the 63rd is now the last entry on the square.
    quib_input_touch_move(5, 5);
    refresh();
    EXPECT_EQ(quib_btn_pressed(first[62].get()), 1);
    EXPECT_EQ(quib_btn_pressed(first[63].get()), 0);
}

TEST_F(HitTest, OnlyButtonsAreLiveAndEachOnce) {
    WidgetPtr fab(quib_fab_create(0, 0, 56, "+"));
    WidgetPtr custom(quib_widget_custom_create(100, 0, 50, 50, nullptr, nullptr, nullptr));
    // Goes past the creation functions and offers the wrong kinds directly: the registry itself
    // has to turn away a round button, a custom widget and null.
    widget::live_btn_register(fab.get());
    widget::live_btn_register(custom.get());
    widget::live_btn_register(nullptr);
    repaints();
    finger(10, 10);
    refresh();
    quib_input_touch_move(110, 10);
    refresh();
    // Compares the whole state word, so any bit beyond enabled fails here, not only the pressed
    // one.
    EXPECT_EQ(quib_widget_state(fab.get()), uint32_t{QUIB_STATE_ENABLED});
    EXPECT_EQ(quib_widget_state(custom.get()), uint32_t{QUIB_STATE_ENABLED});
    EXPECT_EQ(repaints(), 0u);

    // Registering a button again takes no second entry: 63 and one repeat leave room for one.
    std::vector<WidgetPtr> buttons;
    for (int i = 0; i < 63; ++i) buttons.emplace_back(quib_btn_create(0, 100, 10, 10, "n"));
    widget::live_btn_register(buttons[0].get());
    WidgetPtr last(quib_btn_create(200, 200, 50, 50, "64th"));
    quib_input_touch_move(210, 210);
    refresh();
    EXPECT_EQ(quib_btn_pressed(last.get()), 1);
}

// [SECTION] values ---------------------------------------------------------------------------

TEST_F(HitTest, SliderSetClampsAndSkipsAnEqualValue) {
    // The range is 0 to 10 and the start value 5. The cases share this slider and depend on their
    // order: 11 marks nothing only because 20 has already left the value at 10.
    WidgetPtr s(quib_slider_create(10, 10, 200, 0, 10, 5));
    struct Case {
        int v, want;
        int dirty;
    } cases[] = {{5, 5, 0}, {7, 7, 1}, {20, 10, 1}, {11, 10, 0}, {INT_MIN, 0, 1}, {-1, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        quib_gfx_dirty_reset();
        quib_slider_set(s.get(), c.v);
        EXPECT_EQ(quib_slider_get(s.get()), c.want);
        EXPECT_EQ(gfx::dirty_count(), c.dirty);
        if (c.dirty) {
            // The mark covers the whole slider. Creation took only a width, so the height of 40
            // comes from the widget itself.
            EXPECT_EQ(gfx::dirty_at(0), (gfx::Rect{10, 10, 200, 40}));
        }
    }
    EXPECT_EQ(repaints(), 0u); // setters only schedule
}

TEST_F(HitTest, SwitchSetNormalisesAndAlwaysMarks) {
    WidgetPtr s(quib_switch_create(0, 0, 0));
    struct Case {
        int on, want;
    } cases[] = {{5, 1}, {5, 1}, {0, 0}, {0, 0}, {-1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on);
        quib_gfx_dirty_reset();
        // Any nonzero value, even -1, is stored as 1. Unlike the slider, setting the same value
        // again still marks one rectangle, so the repeated rows expect a mark too.
        quib_switch_set(s.get(), c.on);
        EXPECT_EQ(quib_switch_get(s.get()), c.want);
        EXPECT_EQ(quib_widget_selected(s.get()), c.want);
        EXPECT_EQ(gfx::dirty_count(), 1);
    }
}

TEST_F(HitTest, ValuesRefuseOtherKinds) {
    WidgetPtr sw(quib_switch_create(0, 0, 1));
    WidgetPtr sl(quib_slider_create(0, 100, 100, 0, 10, 3));
    WidgetPtr card(quib_card_create(0, 200, 50, 50));
    // Gives the card a real pressed bit, so that the 0 from quib_btn_pressed further down is due
    // to its kind. The dirty list is reset only afterwards, to leave this change out of the count.
    quib_widget_set_state(card.get(), QUIB_STATE_PRESSED, 1);
    quib_gfx_dirty_reset();
    quib_slider_set(sw.get(), 7);
    quib_switch_set(sl.get(), 0);
    quib_slider_set(nullptr, 1);
    quib_switch_set(nullptr, 1);
    EXPECT_EQ(gfx::dirty_count(), 0);
    // The switch holds 1 and the slider 3, so a 0 here is the answer for a wrong kind and not a
    // stored value. The next two checks show that the refused setters changed neither.
    EXPECT_EQ(quib_slider_get(sw.get()), 0);
    EXPECT_EQ(quib_switch_get(sl.get()), 0);
    EXPECT_EQ(quib_slider_get(sl.get()), 3);
    EXPECT_EQ(quib_switch_get(sw.get()), 1);
    EXPECT_EQ(quib_slider_get(nullptr), 0);
    EXPECT_EQ(quib_switch_get(nullptr), 0);
    EXPECT_EQ(quib_btn_pressed(card.get()), 0); // pressed, but not a button
    EXPECT_EQ(quib_btn_pressed(nullptr), 0);
}

// [SECTION] bars -----------------------------------------------------------------------------

struct SlotBar {
    const char *name;
    quib_widget *(*make)(int x, int y, int w, int h);
    int (*add)(quib_widget *, const char *);
    int (*hit)(const quib_widget *, int, int);
    int (*other_hit)(const quib_widget *, int, int);
};

const SlotBar kSlotBars[] = {
    {"tab bar", quib_tabbar_create, quib_tabbar_add_tab, quib_tabbar_hit, quib_navigationbar_hit},
    {"navigation bar", quib_navigationbar_create, quib_navigationbar_add_item,
     quib_navigationbar_hit, quib_tabbar_hit},
};

TEST_F(HitTest, SlotBarsSplitTheWidthIntoEqualSlots) {
    for (const SlotBar &bar : kSlotBars) {
        SCOPED_TRACE(bar.name);
        // Three labels on 100 pixels give slots of 100 / 3 = 33: columns 0 to 32, 33 to 65 and 66
        // to 98. Column 99 is the remainder and belongs to no slot, hence its -1.
        WidgetPtr t(bar.make(10, 600, 100, 50));
        EXPECT_EQ(bar.hit(t.get(), 20, 620), -1) << "no labels yet";
        for (const char *s : {"One", "Two", "Three"}) bar.add(t.get(), s);
        struct Case {
            int dx, dy, want;
        } cases[] = {{0, 0, 0},     {32, 49, 0},  {33, 10, 1},  {65, 10, 1},
                     {66, 10, 2},   {98, 10, 2},  {99, 10, -1}, {-1, 10, -1},
                     {100, 10, -1}, {50, 50, -1}, {50, -1, -1}};
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "x+" << c.dx << " y+" << c.dy);
            EXPECT_EQ(bar.hit(t.get(), 10 + c.dx, 600 + c.dy), c.want);
        }
        EXPECT_EQ(t->current, 0); // hit tests select nothing
        EXPECT_EQ(bar.other_hit(t.get(), 20, 620), -1);
        EXPECT_EQ(bar.hit(nullptr, 20, 620), -1);

        // 2 / 3 is 0 in integers, so finding the slot by dividing by its width would divide by
        // zero; a bar this narrow needs its own answer.
        WidgetPtr narrow(bar.make(0, 0, 2, 50)); // slots of no width: everything is slot 0
        for (const char *s : {"a", "b", "c"}) bar.add(narrow.get(), s);
        EXPECT_EQ(bar.hit(narrow.get(), 1, 10), 0);
    }
}

TEST_F(HitTest, TopAppBarBackArrowEndsAt43) {
    // Placed away from the origin so that offsets are tested, not screen positions. The hit gives
    // -2 for the back arrow, -1 for nothing and otherwise the action's index; the arrow takes
    // columns 0 to 43 of the bar, and only while it is switched on.
    WidgetPtr t(quib_topappbar_create(5, 28, 480, 56, "Title"));
    quib_topappbar_add_action(t.get(), "Go");
    struct Case {
        int back, dx, dy, want;
    } cases[] = {{1, 0, 0, -2},   {1, 43, 55, -2}, {1, 44, 10, -1}, {0, 0, 10, -1},
                 {0, 43, 10, -1}, {1, 43, 56, -1}, {1, -1, 10, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "back " << c.back << " x+" << c.dx << " y+" << c.dy);
        quib_topappbar_set_back(t.get(), c.back);
        EXPECT_EQ(quib_topappbar_hit(t.get(), 5 + c.dx, 28 + c.dy), c.want);
    }
    EXPECT_EQ(quib_topappbar_hit(nullptr, 10, 30), -1);
    // Same rectangle and a point inside it, but another kind of widget, so the title bar's hit
    // test has to refuse it.
    WidgetPtr tabs(quib_tabbar_create(5, 28, 480, 56));
    EXPECT_EQ(quib_topappbar_hit(tabs.get(), 10, 30), -1);
}

// Repeats the bar's own measure of an action: the label at the theme's body size plus 12 pixels. A
// change to that layout has to be made here too, or the computed edges no longer match.
int action_width(const char *label) {
    return quib_ui_text_width(label, static_cast<int>(quib_theme_get()->body_size)) + 12;
}

TEST_F(HitTest, TopAppBarActionsRightAlignedLastAddedRightmost) {
    WidgetPtr t(quib_topappbar_create(0, 0, 480, 56, "Title"));
    quib_topappbar_set_back(t.get(), 1);
    ASSERT_EQ(quib_topappbar_add_action(t.get(), "Edit"), 0);
    ASSERT_EQ(quib_topappbar_add_action(t.get(), "Share"), 1);
    // Zones are laid out from the right, starting 10 pixels inside the bar's edge (480 - 10), and
    // touch each other. If Share took 50 and Edit 40, they would cover 420 to 469 and 380 to 419.
    const int share_right = 470, share_left = share_right - action_width("Share");
    const int edit_left = share_left - action_width("Edit");
    // Actions are not answered in the first 100 pixels, so a wide font that pushed Edit in there
    // would break the expected edges for another reason.
    ASSERT_GT(edit_left, 100);
    struct Case {
        int px, want;
    } cases[] = {{share_right, -1}, {share_right - 1, 1}, {share_left, 1}, {share_left - 1, 0},
                 {edit_left, 0},    {edit_left - 1, -1},  {479, -1},       {100, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.px);
        EXPECT_EQ(quib_topappbar_hit(t.get(), c.px, 20), c.want);
    }
}

TEST_F(HitTest, TopAppBarHasNoActionInItsFirst100Pixels) {
    const char *wide = "A very long action name"; // 23 characters
    WidgetPtr t(quib_topappbar_create(20, 0, 200, 56, nullptr));
    ASSERT_EQ(quib_topappbar_add_action(t.get(), wide), 0);
    const int left = 20 + 200 - 10 - action_width(wide);
    ASSERT_LT(left, 20 + 99) << "the zone must reach into the first 100 pixels";
    // The label may be wider than the bar, which puts left before the bar's start at 20. The
    // larger of the two keeps the point inside the bar, where only the 100-pixel rule can refuse
    // it.
    EXPECT_EQ(quib_topappbar_hit(t.get(), std::max(left, 20), 10), -1);
    EXPECT_EQ(quib_topappbar_hit(t.get(), 20 + 99, 10), -1);
    EXPECT_EQ(quib_topappbar_hit(t.get(), 20 + 100, 10), 0);
}

// [SECTION] main loop ------------------------------------------------------------------------

constexpr int kAdvanceKey = 9001; // moves the fake clock past the cool-down
// Sent by the watchdog; loop_key turns it into an exit request.
constexpr int kExitKey = 9002;

// What the loop's callbacks share with the test; the widget is touched on the main thread
// only, the finger thread talks to it through the touch state and two semaphores.
struct LoopScene {
    quib_widget *button = nullptr;
    FakeClock *clock = nullptr;
    // For loop_tick a state: 0 before the first tick, 1 waiting for the press, 2 waiting for the
    // release. For keyboard_tick it simply counts ticks.
    int phase = 0;
    std::vector<std::string> log;
    // loop_running tells the finger thread that the loop is ticking, and press_seen that the press
    // was observed. Both start at 0, so each wait blocks until the main thread releases it.
    std::binary_semaphore loop_running{0}, press_seen{0};
};
// The loop's callbacks get no user pointer, so they find the scene here. It points at a local of
// the running test and must be set before quib_ui_run and cleared before that local goes.
LoopScene *g_scene = nullptr;

void loop_key(int code, int) {
    if (code == kAdvanceKey) g_scene->clock->advance(600);
    if (code == kExitKey) quib_ui_request_exit();
}

// Ticks need more than 15 ms between them: every tick moves the clock on for the next.
void loop_tick() {
    LoopScene &s = *g_scene;
    s.clock->advance(20);
    // The first tick proves that the loop is running, and only then may the finger come down.
    // Moving on to phase 1 keeps the semaphore from being released twice.
    if (s.phase == 0) {
        s.loop_running.release();
        s.phase = 1;
    } else if (s.phase == 1 && quib_btn_pressed(s.button)) {
        s.log.push_back("pressed");
        // The finger is lifted only after this. Without the handshake a quick lift could fall
        // between two passes and the press would never be seen.
        s.press_seen.release();
        s.phase = 2;
    } else if (s.phase == 2 && !quib_btn_pressed(s.button)) {
        s.log.push_back("released");
        quib_ui_request_exit();
    }
}

// Rescues a loop under test with the exit key.
struct Watchdog : quib::test::Watchdog {
    Watchdog() : quib::test::Watchdog([] { quib_input_inject(QUIB_EV_KEY, kExitKey, 1); }) {}
};

TEST_F(HitTest, MainLoopShowsTheFingerOnAButton) {
    WidgetPtr b(quib_btn_create(100, 300, 200, 60, "Run"));
    LoopScene scene;
    scene.button = b.get();
    scene.clock = &clock_;
    g_scene = &scene;
    // The finger comes from another thread, as the touch reader's does.
    std::thread hand([&scene] {
        // The limited wait lets the thread end by itself if the loop stops early; otherwise the
        // join would hang. If the second wait runs out the finger stays down, and TearDown lifts
        // it.
        if (!scene.loop_running.try_acquire_for(std::chrono::seconds(3))) return;
        finger(150, 320);
        if (!scene.press_seen.try_acquire_for(std::chrono::seconds(3))) return;
        lift();
    });
    const quib_ui_events events = {loop_key, nullptr, nullptr, loop_tick,
                                   nullptr,  nullptr, nullptr};
    quib_input_inject(QUIB_EV_KEY, kAdvanceKey, 1);
    repaints();
    {
        Watchdog dog;
        quib_ui_run(&events);
        // stop() reports true when the watchdog had to step in, so a loop that was rescued fails
        // here instead of blocking the run.
        EXPECT_FALSE(dog.stop()) << "the loop did not end by itself";
    }
    // The thread holds a reference to scene, so it must finish before scene goes out of scope.
    hand.join();
    g_scene = nullptr;
    EXPECT_EQ(scene.log, (std::vector<std::string>{"pressed", "released"}));
    EXPECT_EQ(repaints(), 2u); // the press and the release, nothing while idle
}

// Five ticks under an open keyboard, then the edit is closed and the next pass presses.
void keyboard_tick() {
    LoopScene &s = *g_scene;
    s.clock->advance(20);
    ++s.phase;
    if (quib_btn_pressed(s.button)) {
        // Until tick 5 the keyboard is still open when this check runs, so a press seen then gets
        // a log entry that the final comparison rejects.
        s.log.push_back(s.phase <= 5 ? "pressed under the keyboard" : "pressed");
        quib_ui_request_exit();
    }
    // Closes the edit at the end of tick 5, after the check above. The next pass finds the resting
    // finger and presses, and tick 6 logs it and ends the loop.
    if (s.phase == 5) quib_ime_close(0);
}

TEST_F(HitTest, MainLoopGivesNoPressFeedbackWhileTheKeyboardIsOpen) {
    WidgetPtr b(quib_btn_create(100, 100, 200, 60, "Above the keyboard"));
    LoopScene scene;
    scene.button = b.get();
    scene.clock = &clock_;
    g_scene = &scene;
    quib_text_input req{};
    // The asynchronous form returns with the keyboard open, which leaves it to the test to run the
    // main loop.
    quib_ui_text_input_async(&req);
    ASSERT_EQ(quib_ime_active(), 1);
    // The finger is down before the loop starts and never moves. The later press therefore comes
    // from the closed keyboard alone, not from a new touch.
    finger(150, 120);
    const quib_ui_events events = {loop_key, nullptr, nullptr, keyboard_tick,
                                   nullptr,  nullptr, nullptr};
    quib_input_inject(QUIB_EV_KEY, kAdvanceKey, 1);
    {
        Watchdog dog;
        quib_ui_run(&events);
        EXPECT_FALSE(dog.stop()) << "the loop did not end by itself";
    }
    g_scene = nullptr;
    // Covers a loop that was stopped before tick 5, so that no open keyboard is carried into the
    // next test.
    quib_ime_close(0);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"pressed"}));
    EXPECT_EQ(scene.phase, 6); // pressed at the first pass after the edit closed
}

} // namespace
} // namespace quib::test
