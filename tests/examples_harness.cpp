// The examples' screens driven as an application's own tests drive them: through the public
// test harness only, in virtual time, touches decoded by the kit's reader, the screens
// compared with PNG references (tests/golden/harness/, written with QUIB_TESTING_UPDATE=1).
// Minimal's button opens its dialog, whose OK is counted and gives the page back; the settings
// switch rows toggle in their own band and back, the palette rows switch to each palette's
// golden reference, the device name is typed on the on-screen keyboard, the slider follows a
// drag and the back arrow ends the program; notify_sender's fields take typed letters and Send
// posts them to a real development daemon; and a minute of a settings session reports how fast
// the harness runs it.
#include "../examples/minimal/minimal_app.h"
#include "../examples/notify_sender/notify_sender_app.h"
#include "../examples/settings/settings_app.h"
#include "../testing/quib_testing.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "test_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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

// The rows of the band compared with the reference of that name.
void compare_band(const char *ref, Band b) {
    EXPECT_EQ(qt_compare_png(ref, 0, b.top, kW, b.bottom - b.top), 0) << ref;
}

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

// Row centres of the list and the switch rows' bands, the slider's row and the band of
// its value and track.
constexpr int kRowY[] = {110, 162, 214, 266, 318}; // Wi-Fi, Bluetooth, dark mode, style, name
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

// The palette rows repaint the whole page in the other palette: each screen is exactly the
// golden reference the kit's own renders of that palette are held to, and four taps go round
// to the first palette again.
TEST_F(ExampleHarness, SettingsPaletteRowsSwitchToEachPalette) {
    show(settings_app_build, settings_app_free);
    qt_set_refs_dir(QUIB_GOLDEN_DIR);
    EXPECT_EQ(qt_compare_png("settings_style0-dark_16", 0, 0, 0, 0), 0);
    const struct {
        int row; // 2 dark mode, 3 colour style
        const char *ref;
    } kSteps[] = {{2, "settings_style0-light_16"},
                  {3, "settings_style1-light_16"},
                  {2, "settings_style1-dark_16"},
                  {3, "settings_style0-dark_16"}};
    for (const auto &s : kSteps) {
        SCOPED_TRACE(s.ref);
        qt_tap(240, kRowY[s.row]);
        qt_run(&kProgram, 100);
        EXPECT_EQ(qt_compare_png(s.ref, 0, 0, 0, 0), 0);
    }
    EXPECT_EQ(first_difference(first_, screen()), "");
}

// Centres of the on-screen keyboard's keys used here: keys 44 x 36 on a 48-pixel pitch, rows
// from y 470 down by 48; the letter rows start at x 2 ("qwertyuiop" second, "zxcvbnm" fourth)
// and OK is the last key of the bottom row, 92 wide from x 386.
struct Spot {
    int x, y;
};
constexpr Spot kKeyX{2 + 48 * 1 + 22, 566 + 48 + 18}, kKeyY{2 + 48 * 5 + 22, 518 + 18};
constexpr Spot kKeyOk{386 + 46, 662 + 18};
constexpr int kFieldY = 380;
constexpr Band kNameBands{292, 404}; // the name's row and its field
constexpr Band kPanel{420, kH};

// The field, and the name's row, open the keyboard; a key's tap types its letter in the
// panel's strip, and OK puts the name in the field and the row with everything under the
// panel back. A tap above the panel closes it and changes nothing. The field's edit runs in the
// main loop, so a span can end with the panel up and it is compared then; the row's runs in
// the keyboard's own loop inside the list's callback, which no span ends in.
TEST_F(ExampleHarness, SettingsNameIsTypedOnTheKeyboard) {
    show(settings_app_build, settings_app_free);
    const struct {
        const char *what;
        int open_y;               // where the edit is opened
        const Spot *key;          // null: closed by a tap above the panel
        const char *panel, *name; // references of the panel before OK and of the name after
    } kEdits[] = {
        {"the field, closed above the panel", kFieldY, nullptr, nullptr, nullptr},
        {"the field, x, then OK", kFieldY, &kKeyX, "settings_keyboard_quibx",
         "settings_name_quibx"},
        {"the row, y, then OK", kRowY[4], &kKeyY, nullptr, "settings_name_quibxy"},
    };
    for (const auto &e : kEdits) {
        SCOPED_TRACE(e.what);
        const Screen before = screen();
        qt_tap(240, e.open_y);
        qt_wait(300);
        if (e.key) {
            qt_tap(e.key->x, e.key->y);
            qt_wait(300);
            if (e.panel) {
                qt_run(&kProgram, 1000);
                compare_band(e.panel, kPanel);
            }
            qt_tap(kKeyOk.x, kKeyOk.y);
        } else {
            qt_tap(100, 300);
        }
        qt_run(&kProgram, 1000);
        EXPECT_EQ(qt_pending(), 0);
        const Change c = change_between(before, screen(), kNameBands);
        EXPECT_EQ(c.inside, e.key != nullptr);
        EXPECT_EQ(c.outside, "");
        if (e.name) compare_band(e.name, kNameBands);
    }
}

// The top bar's back arrow ends the main loop: the harness has no exit status of its own, so
// the end shows as a span cut short, the clock short of it and a tap scheduled after the
// arrow's never fed (the Wi-Fi switch stays as it was).
TEST_F(ExampleHarness, SettingsBackArrowEndsTheProgram) {
    show(settings_app_build, settings_app_free);
    constexpr uint32_t kSpanMs = 5000, kCoolDownMs = 500, kLaterMs = 1000;
    const uint64_t from = qt_now_ms();
    qt_tap(20, 56);
    qt_wait(kLaterMs);
    qt_tap(100, kRowY[0]);
    EXPECT_EQ(qt_run(&kProgram, kSpanMs), 1) << "the span ran out: the back arrow ended nothing";
    EXPECT_LT(qt_now_ms(), from + kCoolDownMs + kLaterMs) << "the main loop went on";
    EXPECT_GT(qt_pending(), 0);
    EXPECT_EQ(first_difference(first_, screen()), "");
}

// [SECTION] notify_sender ----------------------------------------------------------------------

// The rows of the title and body with their captions, the Send button and the result line: not
// the daemon's socket above them, a scratch path that differs run to run.
constexpr Band kFormBand{176, 464}, kResultBand{436, 464};
constexpr Spot kTitleField{240, 228}, kBodyField{240, 324}, kSend{392, 392};

// QUIB_IPC_SOCK for the test's lifetime only.
struct SockEnv {
    explicit SockEnv(const std::string &sock) { ::setenv("QUIB_IPC_SOCK", sock.c_str(), 1); }
    ~SockEnv() { ::unsetenv("QUIB_IPC_SOCK"); }
    SockEnv(const SockEnv &) = delete;
    SockEnv &operator=(const SockEnv &) = delete;
};

// A letter typed into each field stays there; Send posts both to a real development daemon on a
// scratch socket, which receives them exactly, and the result line says so, and only it
// changes; with the daemon gone the line says that instead.
TEST_F(ExampleHarness, NotifySenderFieldsAndSend) {
    quib::test::ScratchDir dir;
    const std::string sock = dir.file("notify.sock");
    const SockEnv env(sock);
    {
        quib::test::DaemonProcess daemon(QUIB_NOTIFYD_PATH, sock);
        ASSERT_EQ(daemon.line(), "listening " + sock);
        show(notify_sender_app_build, notify_sender_app_free);
        for (const auto &[field, key] :
             {std::pair{kTitleField, kKeyX}, std::pair{kBodyField, kKeyY}}) {
            qt_tap(field.x, field.y);
            qt_wait(300);
            qt_tap(key.x, key.y);
            qt_wait(300);
            qt_tap(kKeyOk.x, kKeyOk.y);
            qt_wait(300);
        }
        qt_run(&kProgram, 3000);
        EXPECT_EQ(qt_pending(), 0);
        compare_band("notify_sender_edited", kFormBand);
        const Screen edited = screen();
        qt_tap(kSend.x, kSend.y);
        qt_run(&kProgram, 100);
        EXPECT_EQ(daemon.line(), "notify id=1 app=\"app\" category=\"general\" title=\"Hellox\" "
                                 "body=\"From the quib kity\" aux1=\"\" aux2=\"\" ref=0 "
                                 "expire=5000 progress=-1 media=0 sticky=0 priority=1");
        const Change c = change_between(edited, screen(), kResultBand);
        EXPECT_TRUE(c.inside);
        EXPECT_EQ(c.outside, "");
        compare_band("notify_sender_sent", kResultBand);
    }
    qt_tap(kSend.x, kSend.y);
    qt_run(&kProgram, 100);
    compare_band("notify_sender_no_daemon", kResultBand);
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
