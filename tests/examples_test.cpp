// The examples, run as a user runs them and driven on their screens. Each program's --once
// run draws its main screen into memory, presents it and exits 0, and the frame it presented
// (through the kit's dump) is the golden reference of that screen; notify_sender --send posts
// through a real quib-notifyd on a scratch socket, and fails with a message when no daemon
// listens; wrong arguments are refused with the usage. On the screens themselves (their
// sources linked in): the settings rows switch the palette to exactly the other palettes'
// references, each switch and the slider change their own band and nothing else, the device
// name is edited with the keyboard, the back arrow ends the program, minimal's button opens its
// dialog, and notify_sender's fields take the keyboard's text and its Send button posts them to
// the daemon. The screens are driven as their programs run them: touches decoded from evdev
// records by the main loop, their widgets behaving by themselves.
#include "../examples/gallery/gallery_page.h"
#include "../examples/gallery/gallery_png.h"
#include "../examples/minimal/minimal_app.h"
#include "../examples/notify_sender/notify_sender_app.h"
#include "../examples/settings/settings_app.h"
#include "internal/quib_ui_dialog_testing.h"
#include "internal/quib_ui_draw_internal.h"
#include "internal/quib_ui_input_testing.h"
#include "quib_ui_dialog.h"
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

// What the screen shows of a widget kind: the first of the current page's widgets of that kind.
quib_widget *shown_widget(int kind) {
    quib_widget *page[QUIB_DRAW_MAX_ENTRIES];
    const int n = quib::draw::page_widgets(page, QUIB_DRAW_MAX_ENTRIES);
    for (int i = 0; i < n; ++i)
        if (page[i]->kind == kind) return page[i];
    return nullptr;
}

using quib::test::LoopScript;
using quib::test::run_script;
using quib::test::tap_at;
using quib::test::tap_key;
using quib::test::operator+;

// The screens run as their programs run them: in the main loop with no callback but the back
// swipe's, every touch an evdev record decoded as the touch reader decodes it.
constexpr quib_ui_events kProgram = {};

// A tap, then one more pass for what it changed.
LoopScript tap_then_pass(int x, int y) {
    return tap_at(x, y) + quib::test::idle(1);
}

class ScreenTest : public quib::test::SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        reset_loop();
    }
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
        if (quib_ime_active()) quib_ime_close(0);
        if (free_) free_();
        reset_loop();
        SurfaceTest::TearDown();
    }
    static void reset_loop() {
        quib::input::reset_for_test();
        quib::input::reset_loop_for_test();
    }
    void (*free_)() = nullptr;
    Frame first_;
    quib::test::FakeClock clock_;
};

// Row centres of the settings list, from the top: Wi-Fi, Bluetooth, dark mode, style, name;
// the screen starts below the status bar's 28 rows. Below them the name's field, the slider
// and the top bar's back arrow.
constexpr int kRowY[] = {110, 162, 214, 266, 318};
constexpr Band kRowBand[] = {{84, 136}, {136, 188}, {188, 240}, {240, 292}, {292, 344}};
constexpr Band kBrightnessBand{428, 500}; // the value beside its label, and the slider
constexpr Band kNameBands{292, 404};      // the name's row and its field
constexpr int kFieldY = 380, kSliderY = 480, kBackX = 20, kBarY = 56;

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
        EXPECT_TRUE(run_script(tap_then_pass(240, kRowY[step.row]), kProgram));
        const Frame want = reference(std::string("settings_") + step.palette + "_16");
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(capture() == want);
    }
}

// A tap on the Wi-Fi or Bluetooth row, on its text or on its switch, toggles the switch and the
// setting it stands for (the row's subtitle), in its own row only (the other rows are not drawn
// over themselves); a second tap puts it back.
TEST_F(ScreenTest, SettingsSwitchRowsToggleInTheirOwnBand) {
    show(settings_app_build, settings_app_free);
    for (int x : {100, 458})
        for (int row : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "row " << row << " at x " << x);
            EXPECT_TRUE(run_script(tap_then_pass(x, kRowY[row]), kProgram));
            const Change c = change_between(first_, capture(), kRowBand[row]);
            EXPECT_TRUE(c.inside);
            EXPECT_EQ(c.outside, "");
            EXPECT_TRUE(run_script(tap_then_pass(x, kRowY[row]), kProgram));
            EXPECT_TRUE(capture() == first_);
        }
}

// A drag that starts on the slider moves it and its value, past its left end to 0, and back
// to 60 wherever the finger goes vertically (over the list, which the drag leaves alone); a
// drag elsewhere moves nothing.
TEST_F(ScreenTest, SettingsSliderFollowsADrag) {
    show(settings_app_build, settings_app_free);
    const quib_widget *slider = shown_widget(QUIB_W_SLIDER);
    ASSERT_NE(slider, nullptr);
    using quib::test::drag;
    EXPECT_TRUE(run_script(drag(284, kSliderY, -71, 0, 4, 16, 0) + quib::test::idle(1), kProgram));
    EXPECT_EQ(quib_slider_get(slider), 0);
    const Change c = change_between(first_, capture(), kBrightnessBand);
    EXPECT_TRUE(c.inside);
    EXPECT_EQ(c.outside, "");
    EXPECT_TRUE(run_script(drag(30, kSliderY, 127, -100, 2, 16, 0) + quib::test::idle(1), kProgram));
    EXPECT_EQ(quib_slider_get(slider), 60);
    EXPECT_TRUE(capture() == first_) << "the value or the list shows another frame";
    EXPECT_TRUE(run_script(drag(240, 600, -30, 0, 6, 16, 0) + quib::test::idle(1), kProgram));
    EXPECT_TRUE(capture() == first_);
}

// The field, and the name's row, open the keyboard; a typed letter confirmed with OK lands in
// the field and the row, and everything under the keyboard comes back. Closing without OK
// changes nothing.
TEST_F(ScreenTest, SettingsNameIsEditedWithTheKeyboard) {
    show(settings_app_build, settings_app_free);
    const quib_widget *field = shown_widget(QUIB_W_TEXTFIELD);
    ASSERT_NE(field, nullptr);
    static const struct {
        const char *what;
        int y;       // where the edit is opened
        char letter; // 0: closed by a tap above the panel
        const char *name;
    } kEdits[] = {
        {"the field, closed above the panel", kFieldY, 0, "quib"},
        {"the field, a letter, then OK", kFieldY, 'x', "quibx"},
        {"the row, a letter, then OK", kRowY[4], 'y', "quibxy"},
    };
    for (const auto &e : kEdits) {
        SCOPED_TRACE(e.what);
        const Frame before = capture();
        LoopScript script = tap_at(240, e.y) + quib::test::idle(1);
        if (e.letter)
            script = script + LoopScript{tap_key(e.letter), tap_key(0)};
        else
            script = script + tap_at(100, 300);
        EXPECT_TRUE(run_script(script + quib::test::idle(2), kProgram));
        EXPECT_EQ(quib_ime_active(), 0);
        EXPECT_STREQ(quib_textfield_text(field), e.name);
        const Change c = change_between(before, capture(), kNameBands);
        EXPECT_EQ(c.inside, e.letter != 0);
        EXPECT_EQ(c.outside, "");
    }
}

// The top bar's back arrow ends the main loop at once: the program ends.
TEST_F(ScreenTest, SettingsBackArrowEndsTheProgram) {
    show(settings_app_build, settings_app_free);
    EXPECT_FALSE(run_script(tap_at(kBackX, kBarY) + quib::test::idle(30), kProgram))
        << "the main loop went on";
}

// Through the main loop, as a user taps: the Wi-Fi switch's new state reaches the screen one
// frame interval after the tap (whose hint strip had just been presented), without another
// tap.
TEST_F(ScreenTest, SettingsSwitchTapReachesTheScreenWithoutAnotherTap) {
    using quib::test::PresentProbe;
    PresentProbe probe;
    show(settings_app_build, settings_app_free);
    // The key ends the loop's cool-down on the loop's own clock.
    static const quib_ui_events kEvents = {
        [](int, int) { quib::test::FakeClock::advance(600); }, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr};
    quib_input_inject(QUIB_EV_KEY, 1, 1);
    std::thread user([] {
        quib::input::DeviceAxes axes;
        std::this_thread::sleep_for(std::chrono::milliseconds(80)); // the key is taken
        for (const auto &r : quib::test::touch_press(100, kRowY[0]))
            quib::input::decode_record(r.type, r.code, r.value, axes);
        for (const auto &r : quib::test::touch_lift())
            quib::input::decode_record(r.type, r.code, r.value, axes);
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

// The button opens the message dialog, which its own loop holds until it is answered: OK
// counts, a tap outside the card does not, and the page comes back either way. A tap beside
// the button opens nothing.
TEST_F(ScreenTest, MinimalButtonOpensItsDialog) {
    static minimal_app app;
    show([] { return minimal_app_build(&app); }, [] { minimal_app_free(&app); });
    // The card the example opens, measured as the kit lays it out.
    quib_dialog *probe = quib_dialog_create(QUIB_DLG_MESSAGE, "Hello");
    ASSERT_NE(probe, nullptr);
    const char *lines[] = {"Hello from quib.", "Tap OK or outside the card."};
    quib_dialog_set_items(probe, lines, 2, -1);
    const quib::dialog::Layout l = quib::dialog::layout_of(*probe, quib::dialog::current_metrics());
    quib_dialog_free(probe);
    static int answer_x, answer_y;
    const struct {
        const char *what;
        int x, y;
        int answered_ok; // counted so far
    } kAnswers[] = {
        {"OK", l.x + 36 + l.btn_w + l.btn_w / 2, l.btn_y + l.btn_h / 2, 1},
        {"outside the card", 240, l.y / 2, 1},
    };
    const int button_y = app.button->y + app.button->h / 2;
    for (const auto &a : kAnswers) {
        SCOPED_TRACE(a.what);
        answer_x = a.x;
        answer_y = a.y;
        quib::test::TapDriver answer(quib::test::modal_takes_taps, [](quib::test::TapDriver &) {
            quib::input::DeviceAxes axes;
            quib::test::FakeClock::advance(600); // past the card's own start
            for (auto recs : {quib::test::touch_press(answer_x, answer_y), quib::test::touch_lift()})
                for (const auto &r : recs) quib::input::decode_record(r.type, r.code, r.value, axes);
        });
        EXPECT_TRUE(run_script(tap_then_pass(240, button_y), kProgram));
        EXPECT_FALSE(answer.timed_out()) << "no dialog opened";
        EXPECT_EQ(quib_dialog_active(), 0);
        EXPECT_EQ(app.answered_ok, a.answered_ok);
        EXPECT_TRUE(capture() == first_) << "the page did not come back";
    }
    EXPECT_TRUE(run_script(tap_then_pass(40, button_y), kProgram));
    EXPECT_EQ(app.answered_ok, 1);
}

// The fields open the keyboard and keep what was typed; Send posts them to the daemon and
// shows the result in its line, and only there; with the daemon gone the line changes again.
TEST_F(ScreenTest, NotifySenderFieldsAndSend) {
    ScratchDir dir;
    const std::string sock = dir.file("notify.sock");
    ::setenv("QUIB_IPC_SOCK", sock.c_str(), 1);
    constexpr int kTitleY = 228, kBodyY = 324, kSendX = 392, kSendY = 392;
    Frame sent;
    {
        DaemonProcess daemon(QUIB_NOTIFYD_PATH, sock);
        ASSERT_EQ(daemon.line(), "listening " + sock);
        show(notify_sender_app_build, notify_sender_app_free);
        const LoopScript edits = tap_at(240, kTitleY) + quib::test::idle(1) +
                                 LoopScript{tap_key('x'), tap_key(0)} + quib::test::idle(2) +
                                 tap_at(240, kBodyY) + quib::test::idle(1) +
                                 LoopScript{tap_key('y'), tap_key(0)} + quib::test::idle(2);
        EXPECT_TRUE(run_script(edits, kProgram));
        EXPECT_EQ(quib_ime_active(), 0);
        const Frame edited = capture();
        EXPECT_TRUE(run_script(tap_then_pass(kSendX, kSendY), kProgram));
        EXPECT_EQ(daemon.line(), "notify id=1 app=\"app\" category=\"general\" title=\"Hellox\" "
                                 "body=\"From the quib kity\" aux1=\"\" aux2=\"\" ref=0 "
                                 "expire=5000 progress=-1 media=0 sticky=0 priority=1");
        sent = capture();
        const Change c = change_between(edited, sent, {436, 464});
        EXPECT_TRUE(c.inside);
        EXPECT_EQ(c.outside, "");
    }
    EXPECT_TRUE(run_script(tap_then_pass(kSendX, kSendY), kProgram));
    const Change c = change_between(sent, capture(), {436, 464});
    EXPECT_TRUE(c.inside);
    EXPECT_EQ(c.outside, "");
    ::unsetenv("QUIB_IPC_SOCK");
}

} // namespace
