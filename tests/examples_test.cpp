// The examples, run as a user runs them and driven on their screens. Each program's --once
// run draws its main screen into memory, presents it and exits 0, and the frame it presented
// (through the kit's dump) is the golden reference of that screen; notify_sender --send posts
// through a real quib-notifyd on a scratch socket, and fails with a message when no daemon
// listens; wrong arguments are refused with the usage. On the screens themselves (their
// sources linked in): the settings rows switch the palette to exactly the other palettes'
// references, each switch and the slider change their own band and nothing else, the device
// name is edited with the keyboard, and notify_sender's Send button posts to the daemon.
#include "../examples/gallery/gallery_page.h"
#include "../examples/gallery/gallery_png.h"
#include "../examples/notify_sender/notify_sender_app.h"
#include "../examples/settings/settings_app.h"
#include "quib_ui_draw.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "quib_ui_sys.h"
#include "test_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quib::test::DaemonProcess;
using quib::test::ScratchDir;
using quib::test::Watchdog;

// A cross build whose target has no zlib has no PNG reader: the frames are not compared
// with the references there, everything else is checked.
const bool kHavePng = gallery_png_available() != 0;
constexpr const char *kNoPng = "built without zlib for this target: no PNG to compare";

using quib::test::read_file;
using Outcome = quib::test::ProgramOutcome;

// Runs the program with exactly the environment given (no QUIB_SIM, no display), its output
// caught in files of the scratch directory.
Outcome run(const ScratchDir &dir, std::vector<std::string> args, std::vector<std::string> env) {
    return quib::test::run_program(dir, std::move(args), &env, 20);
}

// [SECTION] main screens ---------------------------------------------------------------------

struct Example {
    const char *name;
    const char *path;
};

constexpr Example kExamples[] = {
    {"minimal", QUIB_MINIMAL_PATH},
    {"notify_sender", QUIB_NOTIFY_SENDER_PATH},
    {"settings", QUIB_SETTINGS_PATH},
};

void PrintTo(const Example &e, std::ostream *os) {
    *os << e.name;
}

class ExampleOnce : public ::testing::TestWithParam<Example> {};

// Without a frame buffer or a settings file the kit draws into memory at 16 bits per pixel
// in the first style's dark palette: the frame must be that reference. A machine that has either
// would show its own, so the case does not apply there.
TEST_P(ExampleOnce, PresentsItsMainScreenAndExits) {
    if (::access("/dev/fb0", F_OK) == 0 || ::access("/usr/data/quib/settings.conf", F_OK) == 0)
        GTEST_SKIP() << "this machine has a frame buffer or kit settings of its own";
    const Example &e = GetParam();
    ScratchDir dir;
    const std::string dump = dir.file("frame.ppm");
    const Outcome r = run(dir, {e.path, "--once"},
                          {"QUIB_UI_DUMP=" + dump, "QUIB_IPC_SOCK=", "QUIB_LOG_LEVEL=error"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string frame = read_file(dump);
    const std::string header = "P6\n480 720\n255\n";
    ASSERT_EQ(frame.compare(0, header.size(), header), 0) << "nothing or another size presented";
    if (!kHavePng) GTEST_SKIP() << kNoPng;
    int w = 0, h = 0;
    const std::unique_ptr<uint8_t, decltype(&std::free)> ref(
        gallery_png_read(
            (std::string(QUIB_GOLDEN_DIR) + "/" + e.name + "_style0-dark_16.png").c_str(), &w, &h),
        &std::free);
    ASSERT_TRUE(ref) << "no reference for " << e.name;
    ASSERT_EQ(frame.size(), header.size() + std::size_t{480} * 720 * 3);
    EXPECT_TRUE(
        w == 480 && h == 720 &&
        std::memcmp(frame.data() + header.size(), ref.get(), frame.size() - header.size()) == 0)
        << e.name << " presented another frame than its reference";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleOnce, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<Example> &p) {
                             return std::string(p.param.name);
                         });

TEST(ExampleArgs, UnknownArgumentsAreRefusedWithTheUsage) {
    static const struct {
        const char *path;
        std::vector<std::string> args;
    } kCases[] = {
        {QUIB_MINIMAL_PATH, {"--twice"}},
        {QUIB_SETTINGS_PATH, {"--twice"}},
        {QUIB_SETTINGS_PATH, {"--once", "--once"}},
        {QUIB_NOTIFY_SENDER_PATH, {"--send", "only a title"}},
        {QUIB_NOTIFY_SENDER_PATH, {"--send", "a", "b", "c"}},
        {QUIB_NOTIFY_SENDER_PATH, {"-x"}},
    };
    ScratchDir dir;
    for (const auto &c : kCases) {
        std::vector<std::string> args{c.path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args[0] + " " + c.args[0]);
        const Outcome r = run(dir, args, {});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
}

// [SECTION] notify_sender and the daemon -------------------------------------------------------

TEST(NotifySender, SendPostsThroughTheDaemonAndPrintsTheId) {
    ScratchDir dir;
    const std::string sock = dir.file("notify.sock");
    DaemonProcess daemon(QUIB_NOTIFYD_PATH, sock);
    ASSERT_EQ(daemon.line(), "listening " + sock);
    const std::vector<std::string> env{"QUIB_IPC_SOCK=" + sock};
    Outcome r =
        run(dir, {QUIB_NOTIFY_SENDER_PATH, "--send", "Build done", "All \"tests\" pass"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sent id=1\n");
    EXPECT_EQ(daemon.line(), "notify id=1 app=\"notify_sender\" category=\"general\" "
                             "title=\"Build done\" body=\"All \\\"tests\\\" pass\" aux1=\"\" "
                             "aux2=\"\" ref=0 expire=5000 progress=-1 media=0 sticky=0 "
                             "priority=1");
    // The application's name from the environment wins over the example's own.
    r = run(dir, {QUIB_NOTIFY_SENDER_PATH, "--send", "", ""}, {env[0], "QUIB_LOG_APP=mine"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sent id=2\n");
    EXPECT_EQ(daemon.line().rfind("notify id=2 app=\"mine\" category=\"general\" title=\"\" "
                                  "body=\"\"",
                                  0),
              0u);
}

TEST(NotifySender, SendWithoutADaemonFailsAndSaysWhere) {
    ScratchDir dir;
    const std::string sock = dir.file("nobody.sock");
    const Outcome r =
        run(dir, {QUIB_NOTIFY_SENDER_PATH, "--send", "t", "b"}, {"QUIB_IPC_SOCK=" + sock});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "notify_sender: no daemon on " + sock + "\n");
}

// [SECTION] the screens, driven --------------------------------------------------------------

using Frame = std::vector<uint8_t>; // packed 8-bit RGB of the whole 480 x 720 surface

Frame capture() {
    int w = 0, h = 0;
    const std::unique_ptr<uint8_t, decltype(&std::free)> rgb(gallery_frame_rgb(&w, &h), &std::free);
    if (!rgb) return {};
    return Frame(rgb.get(), rgb.get() + std::size_t{480} * 720 * 3);
}

Frame reference(const std::string &name) {
    int w = 0, h = 0;
    const std::unique_ptr<uint8_t, decltype(&std::free)> rgb(
        gallery_png_read((std::string(QUIB_GOLDEN_DIR) + "/" + name + ".png").c_str(), &w, &h),
        &std::free);
    if (!rgb || w != 480 || h != 720) return {};
    return Frame(rgb.get(), rgb.get() + std::size_t{480} * 720 * 3);
}

struct Band {
    int top, bottom; // rows, bottom exclusive
};

// What changed between two frames: whether any pixel inside the band did, and the first
// pixel outside it that did ("" when none).
struct Change {
    bool inside = false;
    std::string outside;
};

Change change_between(const Frame &a, const Frame &b, Band band) {
    Change c;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 480; ++x) {
            const std::size_t i = (std::size_t{480} * y + x) * 3;
            if (std::memcmp(&a[i], &b[i], 3) == 0) continue;
            if (y >= band.top && y < band.bottom)
                c.inside = true;
            else if (c.outside.empty())
                c.outside = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return c;
}

class ScreenTest : public quib::test::SurfaceTest {
  protected:
    void show(int (*build)(), void (*free_fn)()) {
        init_surface(480, 720, 16);
        gallery_set_palette(0);
        ASSERT_EQ(build(), 0);
        free_ = free_fn;
        quib_ui_paint_full();
        first_ = capture();
        ASSERT_FALSE(first_.empty());
    }
    void TearDown() override {
        if (free_) free_();
        SurfaceTest::TearDown();
    }
    void (*free_)() = nullptr;
    Frame first_;
};

// Row centres of the settings list, from the top: Wi-Fi, Bluetooth, dark mode, style, name;
// the screen starts below the status bar's 28 rows.
constexpr int kRowY[] = {110, 162, 214, 266, 318};
constexpr Band kRowBand[] = {{84, 136}, {136, 188}, {188, 240}, {240, 292}, {292, 344}};
constexpr Band kBrightnessBand{428, 500}; // the value beside its label, and the slider
constexpr Band kNameBands{292, 404};      // the name's row and its field

// The dark-mode and style rows repaint the whole page in the other palette: frames equal to
// that palette's reference, and back.
TEST_F(ScreenTest, SettingsRowsSwitchToEachPalette) {
    if (!kHavePng) GTEST_SKIP() << kNoPng;
    show(settings_app_build, settings_app_free);
    ASSERT_EQ(first_, reference("settings_style0-light_16"));
    static const struct {
        int row;
        const char *palette;
    } kSteps[] = {{2, "style0-dark"}, {3, "style1-dark"}, {2, "style1-light"}, {3, "style0-light"}};
    for (const auto &step : kSteps) {
        SCOPED_TRACE(step.palette);
        settings_app_tap(240, kRowY[step.row]);
        const Frame want = reference(std::string("settings_") + step.palette + "_16");
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(capture() == want);
    }
}

// Wi-Fi and Bluetooth change their own row, the second tap (on the switch itself) puts it back;
// the slider follows the finger, repainting only its band.
TEST_F(ScreenTest, SettingsSwitchesAndSliderChangeOnlyTheirBand) {
    show(settings_app_build, settings_app_free);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        settings_app_tap(100, kRowY[row]);
        const Change c = change_between(first_, capture(), kRowBand[row]);
        EXPECT_TRUE(c.inside);
        EXPECT_EQ(c.outside, "");
        settings_app_tap(456, kRowY[row]);
        EXPECT_TRUE(capture() == first_);
    }
    settings_app_touch_down(30, 476);
    settings_app_touch_move(0, 600); // past the left end: 0
    const Change c = change_between(first_, capture(), kBrightnessBand);
    EXPECT_TRUE(c.inside);
    EXPECT_EQ(c.outside, "");
    settings_app_touch_move(284, 200); // 60 again, wherever the finger is vertically
    EXPECT_TRUE(capture() == first_);
    settings_app_touch_down(240, 600); // a touch elsewhere drags nothing
    settings_app_touch_move(0, 600);
    EXPECT_TRUE(capture() == first_);
}

// Through the main loop, as a user taps: the Wi-Fi switch's new state reaches the screen one
// frame interval after the tap (whose hint strip had just been presented), without another
// tap.
TEST_F(ScreenTest, SettingsSwitchTapReachesTheScreenWithoutAnotherTap) {
    using quib::test::PresentProbe;
    PresentProbe probe;
    quib::test::FakeClock clock;
    show(settings_app_build, settings_app_free);
    // The key ends the loop's cool-down on the loop's own clock.
    static const quib_ui_events kEvents = {[](int, int) { quib::test::FakeClock::advance(600); },
                                           settings_app_tap,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};
    quib_input_inject(QUIB_EV_KEY, 1, 1);
    quib_input_inject(QUIB_EV_TAP, 456, kRowY[0]);
    std::thread user([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80)); // the tap is taken
        const uint64_t n = PresentProbe::presents();
        quib::test::FakeClock::advance(16);
        EXPECT_TRUE(PresentProbe::wait_past(n)) << "the switch never reached the screen";
        quib_input_inject(QUIB_EV_TAP, 1, 1); // see that the loop is still alive, then leave
        quib_ui_request_exit();
    });
    {
        Watchdog dog([] { quib_ui_request_exit(); });
        quib_ui_run(&kEvents);
        EXPECT_FALSE(dog.stop());
    }
    user.join();
    const std::vector<uint8_t> shown = PresentProbe::last_frame();
    const uint8_t *bb = quib_ui_back_buf();
    ASSERT_EQ(shown.size(), std::size_t{960} * 720);
    const std::size_t bar = std::size_t{960} * quib_ui_statusbar_height(); // the system's rows
    EXPECT_TRUE(std::equal(shown.begin() + bar, shown.end(), bb + bar))
        << "the screen lags the back buffer";
    const Change c = change_between(first_, capture(), kRowBand[0]);
    EXPECT_TRUE(c.inside);
}

// The name's row opens the keyboard on the field; a typed letter confirmed with OK changes the
// row and the field, and everything under the keyboard comes back. Closing without OK changes
// nothing.
TEST_F(ScreenTest, SettingsNameIsEditedWithTheKeyboard) {
    show(settings_app_build, settings_app_free);
    static const struct {
        const char *what;
        std::vector<std::pair<int, int>> taps;
        bool changes;
    } kEdits[] = {
        {"closed above the panel", {{100, 300}}, false},
        {"a letter, then OK", {{20, 580}, {400, 680}}, true},
    };
    for (const auto &e : kEdits) {
        SCOPED_TRACE(e.what);
        const Frame before = capture();
        std::thread driver([&] {
            if (!quib::test::wait_for([] { return quib_ime_active() == 1; })) return;
            for (auto [x, y] : e.taps) quib_input_inject(QUIB_EV_TAP, x, y);
        });
        {
            Watchdog dog([] { quib_input_inject(QUIB_EV_TAP, 100, 300); });
            settings_app_tap(240, kRowY[4]);
            EXPECT_FALSE(dog.stop()) << "the edit did not end through its taps";
        }
        driver.join();
        EXPECT_EQ(quib_ime_active(), 0);
        const Change c = change_between(before, capture(), kNameBands);
        EXPECT_EQ(c.inside, e.changes);
        EXPECT_EQ(c.outside, "");
    }
}

// Send posts the two fields to the daemon and shows the result in its line, and only there;
// with the daemon gone the line changes again.
TEST_F(ScreenTest, NotifySenderSendPostsTheFields) {
    ScratchDir dir;
    const std::string sock = dir.file("notify.sock");
    ::setenv("QUIB_IPC_SOCK", sock.c_str(), 1);
    Frame sent;
    {
        DaemonProcess daemon(QUIB_NOTIFYD_PATH, sock);
        ASSERT_EQ(daemon.line(), "listening " + sock);
        show(notify_sender_app_build, notify_sender_app_free);
        notify_sender_app_tap(392, 392);
        EXPECT_EQ(daemon.line(), "notify id=1 app=\"app\" category=\"general\" title=\"Hello\" "
                                 "body=\"From the quib kit\" aux1=\"\" aux2=\"\" ref=0 "
                                 "expire=5000 progress=-1 media=0 sticky=0 priority=1");
        sent = capture();
        const Change c = change_between(first_, sent, {436, 464});
        EXPECT_TRUE(c.inside);
        EXPECT_EQ(c.outside, "");
    }
    notify_sender_app_tap(392, 392);
    const Change c = change_between(sent, capture(), {436, 464});
    EXPECT_TRUE(c.inside);
    EXPECT_EQ(c.outside, "");
    ::unsetenv("QUIB_IPC_SOCK");
}

} // namespace
