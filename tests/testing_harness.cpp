// The application test harness: its runs repeat frame for frame, its gestures meet the kit's
// gesture rules at their thresholds, a sheet blocking in a callback is answered through it, a
// reference mismatch writes its files, and virtual time never becomes real sleep.
#include "../testing/quib_testing.h"
#include "internal/quib_ui_gfx_testing.h"
#include "internal/quib_ui_ime_testing.h"
#include "internal/quib_ui_input_testing.h"
#include "quib_ui_dialog.h"
#include "quib_ui_gfx.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the application saw, with the virtual time it saw it at.
struct Seen {
    char what;
    int a, b;
    uint64_t at;
    bool operator==(const Seen &) const = default;
};
std::vector<Seen> g_seen;
int g_ticks = 0;
int g_taps_painted = 0;

void note(char what, int a, int b) {
    g_seen.push_back(Seen{what, a, b, qt_now_ms()});
}

// Each tap paints a square where it landed, in a colour that moves on with every tap, so the
// frames show the order and times of what came.
void on_tap(int x, int y) {
    note('t', x, y);
    const uint32_t colour = 0x203040u + 0x101010u * static_cast<uint32_t>(++g_taps_painted % 8);
    quib_ui_fill_rect(x - 8, y - 8, 16, 16, colour);
    quib_ui_flush();
}
void on_swipe(int direction, int distance, int) {
    note('s', direction, distance);
}
void on_key(int code, int pressed) {
    note('k', code, pressed);
}
void on_tick() {
    ++g_ticks;
}
void on_long(int x, int y) {
    note('l', x, y);
}

const quib_ui_events kApp{on_key, on_tap, on_swipe, on_tick, nullptr, nullptr, nullptr};

class Harness : public quib::test::SurfaceTest {
  protected:
    void SetUp() override {
        g_seen.clear();
        g_ticks = g_taps_painted = 0;
        SurfaceTest::SetUp(); // the kit's fixed paths under a scratch root
    }
    void TearDown() override {
        qt_stop();
        SurfaceTest::TearDown();
    }
    void start(int bpp = 16) {
        ASSERT_EQ(qt_start(480, 720, bpp), 0);
        quib_ui_clear(0x000000);
        quib_ui_flush();
    }
};

// [SECTION] the kit's seams -------------------------------------------------------------------

TEST_F(Harness, TheKitsSeamsRefuseWhatTheyCannotServe) {
    struct Surface {
        int w, h, bpp, want;
    };
    const Surface surfaces[] = {{0, 720, 16, -1},  {480, 4097, 16, -1}, {480, 720, 24, -1},
                                {480, 720, 8, -1}, {1, 1, 32, 0},       {4096, 2, 16, 0}};
    for (const Surface &c : surfaces) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "@" << c.bpp);
        ASSERT_EQ(quib_ui_init_memory(c.w, c.h, c.bpp), c.want);
        if (c.want != 0) continue;
        EXPECT_EQ(quib_ui_width(), c.w);
        EXPECT_EQ(quib_ui_back_buf_bpp(), c.bpp);
        EXPECT_EQ(quib_gfx_is_device(), 0);
        EXPECT_EQ(quib_ui_init_memory(8, 8, 16), 0) << "initialised: left as it is";
        EXPECT_EQ(quib_ui_width(), c.w);
        quib_ui_shutdown();
    }
    EXPECT_EQ(quib_input_feed(nullptr, 1), -1);
    const quib_input_record key[] = {{EV_KEY, KEY_B, 1}};
    EXPECT_EQ(quib_input_feed(key, -1), -1);
    EXPECT_EQ(quib_input_feed(key, 1), 1);
    quib_input_event ev{};
    ASSERT_EQ(quib_input_pop(&ev), 1) << "queued before the feed returns";
    EXPECT_EQ(ev.type, QUIB_EV_KEY);
    EXPECT_EQ(ev.x, KEY_B);
}

TEST_F(Harness, TheLastFrameRectsAreTheBoxesPresented) {
    start();
    int32_t r[8] = {};
    ASSERT_EQ(qt_last_rects(r, 2), 1) << "the first frame is the whole surface";
    EXPECT_EQ(r[2] * r[3], 480 * 720);
    qt_run(&kApp, 100); // past the frame cap
    quib_ui_fill_rect(10, 20, 30, 40, 0xFFFFFF);
    quib_ui_fill_rect(300, 500, 5, 6, 0xFFFFFF);
    quib_ui_flush();
    ASSERT_EQ(qt_last_rects(r, 2), 2);
    const int32_t want[8] = {10, 20, 30, 40, 300, 500, 5, 6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], want[i]) << i;
    EXPECT_EQ(qt_last_rects(nullptr, 0), 2);
}

// [SECTION] determinism ----------------------------------------------------------------------

struct Outcome {
    std::vector<Seen> seen;
    uint64_t frames;
    std::vector<int32_t> rects;
    std::vector<uint8_t> screen;
};

Outcome play_script() {
    g_seen.clear();
    g_taps_painted = 0;
    EXPECT_EQ(qt_start(480, 720, 16), 0);
    quib_ui_clear(0x000000);
    quib_ui_flush();
    const uint64_t before = qt_frames_presented();
    qt_tap(100, 200);
    qt_wait(40);
    qt_tap(300, 400);
    qt_swipe(100, 600, 400, 600, 120);
    qt_key(KEY_ENTER);
    qt_drag(200, 300, 200, 500, 200);
    qt_tap(120, 220);
    qt_run(&kApp, 2000);
    Outcome o{g_seen, qt_frames_presented() - before, std::vector<int32_t>(48), {}};
    o.rects.resize(static_cast<std::size_t>(4 * qt_last_rects(o.rects.data(), 12)));
    o.screen = quib::test::back_buf_copy();
    qt_stop();
    return o;
}

TEST_F(Harness, TheSameScriptGivesTheSameFrames) {
    const Outcome first = play_script();
    // What only a new process takes back (the frame count, the loop's timers) is reset, as a
    // second test program would start.
    quib::gfx::reset_presentation_for_test();
    quib::input::reset_for_test();
    quib::input::reset_loop_for_test();
    const Outcome second = play_script();
    ASSERT_EQ(first.seen.size(), 7u) << "three taps, two swipes, a key's press and release";
    EXPECT_EQ(first.seen, second.seen);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.rects, second.rects);
    EXPECT_TRUE(first.screen == second.screen);
    EXPECT_GT(first.frames, 0u);
}

// [SECTION] gestures at their thresholds -------------------------------------------------------

struct GestureCase {
    const char *name;
    int x0, y0, x1, y1;
    uint32_t hold_ms; // between the press (and the moves) and the release
    Seen want;        // its time is not compared
};

TEST_F(Harness, GesturesMeetTheKitsRulesAtTheirThresholds) {
    const int long_ms = quib_ui_long_press_ms();
    const GestureCase cases[] = {
        {"64 px right is still a tap", 200, 300, 264, 300, 32, {'t', 264, 300, 0}},
        {"65 px right is a swipe", 200, 300, 265, 300, 32, {'s', QUIB_SWIPE_RIGHT, 65, 0}},
        {"64 px down is still a tap", 200, 300, 200, 364, 32, {'t', 200, 364, 0}},
        {"65 px up is a swipe", 200, 300, 200, 235, 32, {'s', QUIB_SWIPE_UP, 65, 0}},
        {"from x 23 rightwards is back", 23, 300, 123, 300, 32, {'s', QUIB_SWIPE_BACK, 100, 0}},
        {"from x 24 rightwards is not", 24, 300, 124, 300, 32, {'s', QUIB_SWIPE_RIGHT, 100, 0}},
        {"held short of the long press",
         200,
         300,
         200,
         300,
         static_cast<uint32_t>(long_ms - 20),
         {'t', 200, 300, 0}},
        {"held past it",
         200,
         300,
         200,
         300,
         static_cast<uint32_t>(long_ms + 20),
         {'l', 200, 300, 0}},
    };
    start();
    quib_ui_set_long_press_cb(on_long);
    for (const GestureCase &c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        qt_press(c.x0, c.y0);
        if (c.x1 != c.x0 || c.y1 != c.y0) qt_move(c.x1, c.y1);
        qt_wait(c.hold_ms);
        qt_release(c.x1, c.y1);
        qt_run(&kApp, c.hold_ms + 200);
        ASSERT_EQ(g_seen.size(), 1u);
        Seen got = g_seen[0];
        got.at = 0;
        EXPECT_EQ(got.what, c.want.what);
        EXPECT_EQ(got.a, c.want.a);
        EXPECT_EQ(got.b, c.want.b);
        EXPECT_EQ(qt_pending(), 0);
    }
}

TEST_F(Harness, HelpersMakeTheGesturesTheyName) {
    start();
    quib_ui_set_long_press_cb(on_long);
    qt_tap(50, 400);
    qt_swipe(100, 400, 100, 150, 160);
    qt_long_press(300, 300);
    qt_key(KEY_A);
    qt_run(&kApp, 1500);
    const std::vector<std::pair<char, int>> want = {
        {'t', 50}, {'s', QUIB_SWIPE_UP}, {'l', 300}, {'k', KEY_A}, {'k', KEY_A}};
    ASSERT_EQ(g_seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g_seen[i].what, want[i].first) << i;
        EXPECT_EQ(g_seen[i].a, want[i].second) << i;
    }
    EXPECT_EQ(g_seen[1].b, 250);
    // The long press comes once the kit's hold time has passed, not at the release.
    EXPECT_LT(g_seen[2].at, g_seen[3].at - 50);
}

// [SECTION] a blocking sheet ---------------------------------------------------------------------

quib_sheet *g_sheet = nullptr;
int g_sheet_answer = -2;

void open_sheet_on_tap(int, int) {
    g_sheet_answer = quib_sheet_open(g_sheet);
}

TEST_F(Harness, ASheetOpenedInACallbackIsAnsweredThroughTheHarness) {
    start();
    g_sheet = quib_sheet_create("Pick", 0);
    ASSERT_NE(g_sheet, nullptr);
    quib_sheet_add_item(g_sheet, "first");
    quib_sheet_add_item(g_sheet, "second");
    const quib_ui_events app{nullptr, open_sheet_on_tap, nullptr, nullptr,
                             nullptr, nullptr,           nullptr};
    qt_tap(240, 200);
    qt_wait(300);          // the sheet's loop sleeps through the harness meanwhile
    qt_tap(240, 720 - 44); // the second row: the rows end 20 px above the bottom
    qt_run(&app, 1000);
    EXPECT_EQ(g_sheet_answer, 1);
    EXPECT_EQ(quib_dialog_active(), 0);
    quib_sheet_free(g_sheet);
}

// [SECTION] a synchronous edit ------------------------------------------------------------------

quib_text_input g_edit{};
int g_edit_answer = -2;

void edit_on_tap(int, int) {
    g_edit_answer = quib_ui_text_input(&g_edit);
}

// The keyboard's key for a character (0: OK), as the last edit laid it out.
const quib::ime::quib_key *key_for(char c) {
    for (const quib::ime::quib_key &k : quib::ime::layout())
        if (c == 0 ? k.action == quib::ime::QUIB_KEY_OK
                   : k.action == quib::ime::QUIB_KEY_CHAR && k.ch == c)
            return &k;
    return nullptr;
}

// quib_ui_text_input runs its own loop inside the application's tap: keys tapped after it
// opened type into it, OK returns the text to the caller, a tap above the panel returns
// without it; the rows under the panel come back either way. The first edit lays the
// keyboard out, and the second one's keys are tapped where that layout put them.
TEST_F(Harness, ASynchronousEditInACallbackIsAnsweredThroughTheHarness) {
    start();
    quib_ui_fill_rect(0, 400, 480, 320, 0x306090);
    quib_ui_flush();
    const uint32_t under = qt_pixel(240, 600); // the fill as the surface's depth keeps it
    ASSERT_NE(under, 0u);
    const quib_ui_events app{nullptr, edit_on_tap, nullptr, nullptr, nullptr, nullptr, nullptr};
    const struct {
        const char *what;
        const char *keys; // tapped in order, then OK; null: a tap above the panel instead
        int answer;
        const char *text;
    } kEdits[] = {
        {"closed above the panel", nullptr, 0, "ab"},
        {"keys, then OK", "hi", 1, "abhi"},
    };
    for (const auto &e : kEdits) {
        SCOPED_TRACE(e.what);
        std::memset(&g_edit, 0, sizeof g_edit);
        std::strcpy(g_edit.buf, "ab");
        g_edit_answer = -2;
        qt_tap(240, 200);
        qt_wait(300); // the edit's loop sleeps through the harness meanwhile
        if (e.keys) {
            for (const char *c = e.keys;; ++c) {
                const quib::ime::quib_key *k = key_for(*c);
                ASSERT_NE(k, nullptr) << "no key for '" << *c << "'";
                qt_tap(k->x + k->w / 2, k->y + k->h / 2);
                qt_wait(50);
                if (*c == 0) break;
            }
        } else {
            qt_tap(240, 300);
        }
        qt_run(&app, 1000);
        EXPECT_EQ(g_edit_answer, e.answer);
        EXPECT_STREQ(g_edit.buf, e.text);
        EXPECT_EQ(quib_ime_active(), 0);
        EXPECT_EQ(qt_pending(), 0);
        EXPECT_EQ(qt_pixel(240, 600), under) << "the rows under the panel came back";
        EXPECT_EQ(qt_pixel(10, 719), under);
    }
}

// [SECTION] references ---------------------------------------------------------------------------

bool exists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class HarnessRefs : public Harness, public ::testing::WithParamInterface<int> {};

TEST_P(HarnessRefs, AMismatchWritesTheScreenAndTheDifference) {
    start(GetParam());
    quib::test::ScratchDir refs;
    qt_set_refs_dir(refs.path().c_str());
    quib_ui_fill_rect(10, 10, 40, 30, 0xC03020);
    quib_ui_flush();
    unsetenv("QUIB_TESTING_UPDATE");
    EXPECT_EQ(qt_compare_png("card", 0, 0, 64, 48), -1) << "a missing reference fails";
    EXPECT_FALSE(exists(refs.path() + "/card.png"));
    setenv("QUIB_TESTING_UPDATE", "1", 1);
    EXPECT_EQ(qt_compare_png("card", 0, 0, 64, 48), 0);
    unsetenv("QUIB_TESTING_UPDATE");
    ASSERT_TRUE(exists(refs.path() + "/card.png"));
    EXPECT_EQ(qt_compare_png("card", 0, 0, 64, 48), 0);

    quib_ui_put_px(15, 27, 0xFFFFFF);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(qt_compare_png("card", 0, 0, 64, 48), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(15, 27)"), std::string::npos) << err;
    EXPECT_TRUE(exists(refs.path() + "/card_err.png"));
    EXPECT_TRUE(exists(refs.path() + "/card_diff.png"));
    // A rectangle that leaves the changed pixel out still matches its own reference.
    setenv("QUIB_TESTING_UPDATE", "1", 1);
    EXPECT_EQ(qt_compare_png("corner", 0, 0, 12, 12), 0);
    unsetenv("QUIB_TESTING_UPDATE");
    EXPECT_EQ(qt_compare_png("corner", 0, 0, 12, 12), 0);
    EXPECT_EQ(qt_pixel(15, 27), 0xFFFFFFu);
    qt_set_refs_dir(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, HarnessRefs, ::testing::Values(16, 32));

// [SECTION] virtual time -------------------------------------------------------------------------

TEST_F(Harness, TenVirtualSecondsTakeNoRealSleep) {
    start();
    const uint64_t from = qt_now_ms();
    int ran = -1;
    const auto took = quib::test::time_bounded([&ran] { ran = qt_run(&kApp, 10000); });
    EXPECT_EQ(ran, 0) << "the span ran out, nothing else ended the loop";
    EXPECT_LT(took.count(), 1000);
    EXPECT_GE(qt_now_ms() - from, 10000u);
    // A tick needs more than 15 ms since the last, and the loop rests 16 ms a pass.
    EXPECT_GE(g_ticks, 10000 / 17);
    EXPECT_LE(g_ticks, 10501 / 16 + 1);
    EXPECT_EQ(quib_ui_time_ms(), qt_now_ms());
}

// An application that ends the loop itself is told apart from a span that ran out.
TEST_F(Harness, RunSaysWhenTheApplicationEndedTheLoop) {
    start();
    const quib_ui_events app{nullptr, [](int, int) { quib_ui_request_exit(); }, nullptr, nullptr,
                             nullptr, nullptr, nullptr};
    qt_tap(100, 300);
    EXPECT_EQ(qt_run(&app, 2000), 1);
    EXPECT_EQ(qt_run(&app, 200), 0);
}

} // namespace
