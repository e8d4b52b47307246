// The examples' screens driven as an application's own tests drive them: through the public
// test harness only, in virtual time, touches decoded by the kit's reader, the screens
// compared with PNG references (tests/golden/harness/, written with QUIB_TESTING_UPDATE=1).
// Minimal's button opens its dialog, whose OK is counted and gives the page back; the settings
// switch rows toggle in their own band and back, the slider follows a drag; and a minute of a
// settings session reports how fast the harness runs it.
#include "../examples/minimal/minimal_app.h"
#include "../examples/settings/settings_app.h"
#include "../testing/quib_testing.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#ifndef QUIB_HARNESS_REFS_DIR
#define QUIB_HARNESS_REFS_DIR "../../tests/golden/harness"
#endif

namespace {

constexpr int kW = 480, kH = 720;

// The programs' own events: their pages behave by themselves, nothing else is the test's.
constexpr quib_ui_events kProgram = {};

using Screen = std::vector<uint32_t>;

Screen screen() {
    Screen s;
    s.reserve(std::size_t{kW} * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) s.push_back(qt_pixel(x, y));
    return s;
}

struct Band {
    int top, bottom; // rows, bottom exclusive
};

// Whether a pixel inside the band changed between a and b, and the first one outside it that
// did ("" when none).
struct Change {
    bool inside = false;
    std::string outside;
};

Change change_between(const Screen &a, const Screen &b, Band band) {
    Change c;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t{kW} * y + x;
            if (a[i] == b[i]) continue;
            if (y >= band.top && y < band.bottom)
                c.inside = true;
            else if (c.outside.empty())
                c.outside = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return c;
}

// The kit's fixed paths (the settings file the palette rows write) under a scratch root, the
// harness started on a 480 x 720 surface at 16 bits per pixel.
class ExampleHarness : public quib::test::SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        ASSERT_EQ(qt_start(kW, kH, 16), 0);
        qt_set_refs_dir(QUIB_HARNESS_REFS_DIR);
    }
    void TearDown() override {
        if (free_) free_();
        qt_set_refs_dir(nullptr);
        qt_stop();
        SurfaceTest::TearDown();
    }
    void show(int (*build)(), void (*free_fn)()) {
        ASSERT_EQ(build(), 0);
        free_ = free_fn;
        quib_ui_paint_full();
        first_ = screen();
    }
    void (*free_)() = nullptr;
    Screen first_;
};

// The first pixel where two screens differ, "" when none.
std::string first_difference(const Screen &a, const Screen &b) {
    return change_between(a, b, {0, 0}).outside;
}

// [SECTION] minimal ----------------------------------------------------------------------------

minimal_app g_minimal;

// Where the card of minimal's dialog puts its OK button on this surface, and a spot above the
// card; the button sits in the middle of the page below the status bar.
constexpr int kOkX = 318, kOkY = 414, kAboveCardY = 130;
constexpr int kButtonX = 240, kButtonY = 374;

// The dialog blocks inside the button's click until it is answered: OK counts, a tap above the
// card does not, and the page comes back either way; a tap beside the button opens nothing
// (its OK spot is then a tap on the empty page).
TEST_F(ExampleHarness, MinimalButtonOpensItsDialog) {
    show([] { return minimal_app_build(&g_minimal); }, [] { minimal_app_free(&g_minimal); });
    EXPECT_EQ(qt_compare_png("minimal_page", 0, 0, 0, 0), 0);
    const struct {
        const char *what;
        int button_x;  // where the page is tapped
        int x, y;      // then where the answer is tapped
        int answered;  // OK answers so far
    } kCases[] = {
        {"OK", kButtonX, kOkX, kOkY, 1},
        {"above the card", kButtonX, kButtonX, kAboveCardY, 1},
        {"beside the button", 40, kOkX, kOkY, 1},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        qt_tap(c.button_x, kButtonY);
        qt_wait(600); // past the card's own start; its loop sleeps through the harness
        qt_tap(c.x, c.y);
        qt_run(&kProgram, 1000);
        EXPECT_EQ(g_minimal.answered_ok, c.answered);
        EXPECT_EQ(qt_pending(), 0);
        EXPECT_EQ(first_difference(first_, screen()), "") << "the page did not come back";
    }
    EXPECT_EQ(qt_compare_png("minimal_page", 0, 0, 0, 0), 0);
}

// [SECTION] settings ---------------------------------------------------------------------------

// Row centres of the list (Wi-Fi, Bluetooth) and their bands, the slider's row and the band of
// its value and track.
constexpr int kRowY[] = {110, 162};
constexpr Band kRowBand[] = {{84, 136}, {136, 188}};
constexpr int kSliderY = 480, kSliderAt60 = 284;
constexpr Band kBrightnessBand{428, 500};

// A tap on a switch row, on its text or its switch, toggles it in its own band only; the
// second tap puts the screen back. The toggled screens are the references.
TEST_F(ExampleHarness, SettingsSwitchRowsToggleInTheirOwnBand) {
    show(settings_app_build, settings_app_free);
    EXPECT_EQ(qt_compare_png("settings_first", 0, 0, 0, 0), 0);
    const struct {
        int row, x;
        const char *ref; // the toggled screen
    } kTaps[] = {{0, 100, "settings_wifi_toggled"},
                 {0, 458, "settings_wifi_toggled"},
                 {1, 100, "settings_bluetooth_toggled"},
                 {1, 458, "settings_bluetooth_toggled"}};
    for (const auto &t : kTaps) {
        SCOPED_TRACE(::testing::Message() << "row " << t.row << " at x " << t.x);
        qt_tap(t.x, kRowY[t.row]);
        qt_run(&kProgram, 100);
        const Change c = change_between(first_, screen(), kRowBand[t.row]);
        EXPECT_TRUE(c.inside);
        EXPECT_EQ(c.outside, "");
        EXPECT_EQ(qt_compare_png(t.ref, 0, 0, 0, 0), 0);
        qt_tap(t.x, kRowY[t.row]);
        qt_run(&kProgram, 100);
        EXPECT_EQ(first_difference(first_, screen()), "");
    }
}

// A drag that starts on the slider moves its thumb and value in their band only, past its left
// end to 0; one from the left end to where 60 lies, wandering up over the list on the way,
// gives the first screen back. A drag elsewhere moves nothing. The fingers lift where they
// stop (swipes: a slider does not fling).
TEST_F(ExampleHarness, SettingsSliderFollowsADrag) {
    show(settings_app_build, settings_app_free);
    qt_swipe(kSliderAt60, kSliderY, 0, kSliderY, 64);
    qt_run(&kProgram, 100);
    const Change c = change_between(first_, screen(), kBrightnessBand);
    EXPECT_TRUE(c.inside);
    EXPECT_EQ(c.outside, "");
    EXPECT_EQ(qt_compare_png("settings_slider_at_0", 0, kBrightnessBand.top, kW,
                             kBrightnessBand.bottom - kBrightnessBand.top),
              0);
    qt_swipe(30, kSliderY, kSliderAt60, kSliderY - 200, 32);
    qt_run(&kProgram, 100);
    EXPECT_EQ(first_difference(first_, screen()), "") << "the value or the list is not as it was";
    qt_swipe(240, 600, 210, 600, 64);
    qt_run(&kProgram, 100);
    EXPECT_EQ(first_difference(first_, screen()), "");
}

// [SECTION] speed -------------------------------------------------------------------------------

// A minute of a settings session, a switch tapped and the slider dragged every second, in
// virtual time: how many virtual seconds the harness runs in a real one. The harness never
// sleeps, so a minute must take well under one real one even on a loaded machine.
TEST_F(ExampleHarness, AMinuteOfSettingsRunsFarFasterThanRealTime) {
    show(settings_app_build, settings_app_free);
    constexpr uint32_t kSessionMs = 60000;
    for (int s = 0; s < 30; ++s) {
        qt_tap(458, kRowY[s % 2]);
        qt_wait(700);
        qt_drag(kSliderAt60, kSliderY, 100 + 5 * s, kSliderY, 300);
        qt_wait(768);
    }
    const uint64_t frames = qt_frames_presented();
    const uint64_t from = qt_now_ms();
    const auto start = std::chrono::steady_clock::now();
    qt_run(&kProgram, kSessionMs);
    const double real_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double virtual_s = static_cast<double>(qt_now_ms() - from) / 1000.0;
    EXPECT_EQ(qt_pending(), 0) << "the script ran past the session";
    EXPECT_GT(qt_frames_presented(), frames + 60) << "the taps and drags drew nothing";
    EXPECT_LT(real_s, 30.0);
    std::printf("harness: %.0f virtual s per real s (%.1f virtual s in %.3f real s, %llu "
                "frames)\n",
                virtual_s / real_s, virtual_s, real_s,
                static_cast<unsigned long long>(qt_frames_presented() - frames));
    RecordProperty("virtual_s_per_real_s", static_cast<int>(virtual_s / real_s));
}

} // namespace
