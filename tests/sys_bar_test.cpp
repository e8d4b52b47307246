// Status bar: the flags and what follows from them (active, height, visible, hot zone), the
// redraw request, the mode file (its byte, when it is written, a symlink in its place), the
// full-screen environment switch, the drawing of the expanded bar read back from the back
// buffer, and the notification pull's requests.
#include "quib_ui_sys.h"

#include "internal/quib_ui_sys_testing.h"
#include "quib_notify_ipc.h"
#include "quib_ui_theme.h"
#include "test_support.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace quib::test {
namespace {

// These tests steer the status bar through its setters and read the outcome back in four places:
// the state getters, the mode file below a scratch root, the pixels of the back buffer, and the
// bytes a pull sends to a local socket. A test first opens a surface with init_surface, then sets
// flags, and for drawing it enters system mode and feeds a status before it renders. The flags are
// shared by the whole process and some outlive a surface, so loops over cases set again what the
// case before has changed. Pictures are checked against a reference drawn with the kit's own
// primitives, or against a second drawing of the same bar.
class SysBarTest : public SurfaceTest {
  protected:
    std::string mode_path() const { return root_.path() + "/tmp/quibapp_sbar"; }
    // The whole mode file, or "missing".
    std::string mode_file() const {
        std::ifstream in(mode_path(), std::ios::binary);
        // An existing but empty file gives "" instead, so a file truncated without its byte being
        // written can be told from one never created.
        if (!in) return "missing";
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void SetUp() override {
        // GoogleTest calls just the final override, so the base fixture's set-up has to be called
        // by name here.
        SurfaceTest::SetUp();
        root_.file("/tmp/x"); // the directory the mode file goes in
    }
};

// Expected values in the order the brace lists give them. Active and visible are separate answers:
// a collapsed strip in full-screen mode is active with 4 rows, yet visible is 0, because visible
// follows the bar and full-screen switches and not the strip.
struct BarState {
    int active, height, visible, hotzone;
};

// The height is asked for twice because two getters report it, one of the application's interface
// and one of the system's, and they must agree in each state.
void expect_state(const BarState &want) {
    EXPECT_EQ(quib_ui_sys_statusbar_active(), want.active);
    EXPECT_EQ(quib_ui_statusbar_height(), want.height);
    EXPECT_EQ(quib_ui_sys_statusbar_height(), want.height);
    EXPECT_EQ(quib_ui_statusbar_visible(), want.visible);
    EXPECT_EQ(quib_ui_statusbar_hotzone(), want.hotzone);
}

// ---- Flags and derived state -----------------------------------------------------------------

TEST_F(SysBarTest, DefaultsFullScreenAndCollapse) {
    init_surface();
    SCOPED_TRACE("defaults");
    expect_state({1, 28, 1, 28});
    EXPECT_EQ(mode_file(), "missing"); // initialisation reports nothing
    quib_ui_set_fullscreen(1);
    // Full screen leaves no bar rows, but the hot zone shrinks to 4 rows instead of vanishing. The
    // strip set next brings it back to the full 28 although the strip itself is 4 rows high.
    expect_state({0, 0, 0, 4});
    EXPECT_EQ(mode_file(), "2");
    quib_ui_statusbar_set_collapsed(1); // a collapsed strip stays in full-screen mode
    expect_state({1, 4, 0, 28});
    EXPECT_EQ(mode_file(), "1");
    // Leaving full screen changes just visible from 0 to 1. Height and byte stay, since the
    // collapse already outranked full screen in the file: "1", not "2".
    quib_ui_set_fullscreen(0);
    expect_state({1, 4, 1, 28});
    EXPECT_EQ(mode_file(), "1");
}

TEST_F(SysBarTest, BarOffIsNeverActiveAndStillRewritesTheModeFile) {
    const struct {
        const char *name;
        int collapsed, fullscreen;
        const char *byte;
    } cases[] = {{"expanded", 0, 0, "0"},
                 {"full screen", 0, 1, "2"},
                 {"collapsed", 1, 0, "1"},
                 {"collapsed in full screen", 1, 1, "1"}};
    init_surface();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The surface is opened once for the four cases, so the bar that the case before switched
        // off has to be switched on again here.
        quib_ui_set_statusbar(1);
        quib_ui_statusbar_set_collapsed(c.collapsed);
        quib_ui_set_fullscreen(c.fullscreen);
        // The setters above must have left a file, or this assertion fails. With it gone, the byte
        // read below can come only from switching the bar off.
        ASSERT_EQ(::unlink(mode_path().c_str()), 0);
        quib_ui_set_statusbar(0);
        EXPECT_EQ(mode_file(), c.byte);
        expect_state({0, 0, 0, 4});
    }
}

TEST_F(SysBarTest, SystemModeNeverWritesTheModeFile) {
    init_surface();
    // Any value but 0 turns system mode on. The four calls below, the direct write request among
    // them, must then leave no file behind.
    quib_ui_sys_set_system_mode(7);
    EXPECT_EQ(quib_ui_sys_render_enabled(), 1);
    quib_ui_set_fullscreen(1);
    quib_ui_set_statusbar(0);
    quib_ui_statusbar_set_collapsed(1);
    quib_ui_sbar_write_mode();
    EXPECT_EQ(mode_file(), "missing");
    quib_ui_sys_set_system_mode(0);
    EXPECT_EQ(quib_ui_sys_render_enabled(), 0);
    // The flags set during system mode were kept, only not reported: with full screen on, the bar
    // off and the collapse set, the byte is "1" because the collapse wins.
    quib_ui_sbar_write_mode();
    EXPECT_EQ(mode_file(), "1");
}

TEST_F(SysBarTest, NonZeroMeansOn) {
    init_surface();
    // A negative value tells a test for non-zero from a test for greater than zero, which would
    // take -3 as off.
    quib_ui_set_fullscreen(-3);
    EXPECT_EQ(quib_ui_statusbar_visible(), 0);
    quib_ui_set_fullscreen(0);
    quib_ui_set_statusbar(42);
    EXPECT_EQ(quib_ui_statusbar_visible(), 1);
}

TEST_F(SysBarTest, EveryFlagChangeRequestsOneRedraw) {
    const struct {
        const char *name;
        void (*change)();
    } cases[] = {{"statusbar", [] { quib_ui_set_statusbar(0); }},
                 {"fullscreen", [] { quib_ui_set_fullscreen(1); }},
                 {"system mode", [] { quib_ui_sys_set_system_mode(1); }}};
    init_surface();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)quib_ui_sys_statusbar_force();
        // Asking for the request also clears it. The discarded call before this one drops whatever
        // initialisation or the last case left, so the 1 read after the change belongs to that
        // change alone, and the 0 after it shows that it was handed over once.
        EXPECT_EQ(quib_ui_sys_statusbar_force(), 0);
        c.change();
        EXPECT_EQ(quib_ui_sys_statusbar_force(), 1);
        EXPECT_EQ(quib_ui_sys_statusbar_force(), 0);
    }
}

TEST_F(SysBarTest, InitResetsTheFlagsButNotSystemMode) {
    init_surface();
    quib_ui_set_statusbar(0);
    quib_ui_set_fullscreen(1);
    quib_ui_sys_set_system_mode(1);
    (void)quib_ui_sys_statusbar_force();
    // Called directly on a surface that is already up. The pending request was taken just before,
    // so the one found at the end was raised by this call.
    quib_ui_sys_init();
    EXPECT_EQ(quib_ui_statusbar_visible(), 1);
    EXPECT_EQ(quib_ui_sys_render_enabled(), 1);
    EXPECT_EQ(quib_ui_sys_statusbar_force(), 1);
}

TEST_F(SysBarTest, FullScreenFromTheEnvironment) {
    const struct {
        const char *value; // null: unset
        int fullscreen;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {" 1", 0}, {"1", 1}, {"10", 1}, {"1yes", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("QUIB_FULLSCREEN", c.value, 1);
        else
            unsetenv("QUIB_FULLSCREEN");
        // The variable is read during initialisation, so each case sets it first and opens a
        // surface of its own. The values show that the first character decides: "10" and "1yes"
        // turn full screen on, " 1" does not.
        init_surface();
        EXPECT_EQ(quib_ui_statusbar_visible(), c.fullscreen ? 0 : 1);
        // Starting in full screen writes the file at once, while an ordinary start writes none.
        // The file is therefore removed after each case, or a "2" would still be there when the
        // next one expects "missing".
        EXPECT_EQ(mode_file(), c.fullscreen ? "2" : "missing");
        quib_ui_shutdown();
        ::unlink(mode_path().c_str());
    }
    unsetenv("QUIB_FULLSCREEN");
}

// ---- Mode file ------------------------------------------------------------------------------

TEST_F(SysBarTest, ModeFileIsOneByteWithPermissions0644Truncated) {
    init_surface();
    // With the usual mask of 022 a file created with 0666 would also end up as 0644. A mask of 0
    // takes nothing away, so the permissions seen below are the ones the kit asked for.
    const mode_t old = ::umask(0);
    quib_ui_set_fullscreen(1);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(mode_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_size, 1);
    // Without truncation the new byte would replace just the first character and the file would
    // read "0 much longer old content".
    root_.write("/tmp/quibapp_sbar", "a much longer old content\n");
    quib_ui_set_fullscreen(0);
    EXPECT_EQ(mode_file(), "0");
}

TEST_F(SysBarTest, SymlinkAtTheModeFileIsNotFollowed) {
    init_surface();
    const std::string target = root_.write("/victim", "keep");
    ASSERT_EQ(::symlink(target.c_str(), mode_path().c_str()), 0);
    quib_ui_set_fullscreen(1);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    // lstat looks at the link itself. Together with the unchanged target it shows that the link
    // was neither followed nor replaced by a regular file.
    struct stat st {};
    ASSERT_EQ(::lstat(mode_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(SysBarTest, FifoAtTheModeFileIsSkippedWithoutBlocking) {
    init_surface();
    // A plain open of a FIFO for writing waits until some process opens it for reading, and here
    // none does, so such an open would hang the test.
    ASSERT_EQ(::mkfifo(mode_path().c_str(), 0600), 0);
    quib_ui_set_fullscreen(1); // no reader: must return at once
    struct stat st {};
    ASSERT_EQ(::lstat(mode_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// ---- Drawing the expanded bar -------------------------------------------------------------

constexpr int kBarTextSize = 20;

quib_sys_status full_status() {
    quib_sys_status s{};
    s.battery = 87;
    s.wifi_on = 1;
    s.wifi_connected = 1;
    // This value is expected to give icon 5, the same as -60, while -70 and -80 give icons 6 and
    // 7. It is thus not taken for a very weak signal.
    s.wifi_rssi = -1000;
    s.bt_present = 1;
    s.bt_on = 1;
    s.volume = 60;
    s.brightness = 100;
    return s;
}

// Bar rows 0..27 of the back buffer, row after row.
std::vector<uint8_t> bar_rows(int rows = 28) {
    const auto *p = quib_ui_back_buf();
    // The pitch is in bytes, so a 480-pixel row of 16 bits takes 960 and 28 rows take 26880. The
    // result is a copy and keeps its picture when the buffer is drawn over.
    return {p, p + static_cast<std::size_t>(quib_ui_back_buf_pitch()) * rows};
}

// One right-hand indicator where the bar must put it: the icon's 32-pixel column from icon_x
// (centred on row 14, at height icon_h or its own when 0) and the text, if any, ending at
// column text_right.
struct Item {
    int icon;
    const char *text;
    bool muted;
    int icon_h;
    int icon_x;
    int text_right = 0;
};

// The built-in font's 14-row line centred in the 28 rows.
constexpr int kBarTextTop = 7;

// The fill, the given items and the separator; the clock is left out (it runs on), so callers
// compare right of it.
void reference_bar(const std::vector<Item> &items) {
    // The reference uses the same icon and text calls as the kit offers applications, so a
    // comparison with it checks which items are drawn, where and in what colour, not the shapes of
    // the glyphs.
    const quib_theme *th = quib_theme_get();
    const int W = quib_ui_width();
    quib_ui_fill_rect(0, 0, W, 28, th->bg);
    for (const Item &it : items) {
        const uint32_t colour = it.muted ? th->fg_muted : th->fg;
        quib_gfx_blit_icon(it.icon, it.icon_x, 0, it.icon_h, colour, 14);
        if (it.text) quib_ui_text_right(it.text_right, kBarTextTop, it.text, kBarTextSize, colour);
    }
    // Drawn last so that it covers whatever an icon or a text left on row 27.
    quib_ui_fill_rect(0, 27, W, 1, th->fg_muted);
}

// The first column right of the clock "00:00:00" at x 8.
int past_clock() {
    return 8 + quib_ui_text_width("00:00:00", kBarTextSize) + 1;
}

// Bytes of rows 0..27 from column x0 on, one vector per row.
std::vector<uint8_t> columns_from(const std::vector<uint8_t> &rows, int x0) {
    const int pitch = quib_ui_back_buf_pitch(), bytes = quib_ui_back_buf_bpp() / 8;
    // The rows are joined in one flat vector. Each contributes the pitch less x0 pixels: with 960
    // bytes, 2 per pixel and x0 = 100 that is 760. Dividing the size by the number of rows gives
    // this length back, which the slide test relies on.
    std::vector<uint8_t> out;
    for (std::size_t r = 0; r * pitch < rows.size(); ++r)
        out.insert(out.end(), rows.begin() + r * pitch + x0 * bytes,
                   rows.begin() + (r + 1) * pitch);
    return out;
}

TEST_F(SysBarTest, IndicatorsArePlacedFromTheRightEdge) {
    quib_sys_status no_batt = full_status();
    no_batt.battery = -1;
    quib_sys_status medium = full_status(), weak = full_status(), strong = full_status();
    medium.wifi_rssi = -70;
    weak.wifi_rssi = -80;
    strong.wifi_rssi = -60;
    quib_sys_status wifi_down = full_status(), wifi_off = full_status(), plain = full_status();
    wifi_down.wifi_connected = 0;
    wifi_off.wifi_on = 0;
    plain.bt_on = 0;
    plain.brightness = 0;
    quib_sys_status bt_absent = full_status(), bright_over = full_status();
    bt_absent.bt_present = 0;
    bright_over.brightness = 250; // the feed limits it to 100 anyway
    // From column width - 8 leftwards each indicator takes its icon's 32 columns, 6 more before
    // a text, the text (36 columns for "87%" and "60%", 48 for "100%") and 10 before the next.
    const struct {
        const char *name;
        // Only the last case is narrower. At 300 columns the Wi-Fi icon starts at 50, so the
        // brightness would have to end at 40 and begin at 40 - 48 - 6 - 32 = -46, and it is
        // dropped.
        int width;
        quib_sys_status status;
        // Worked for "everything": the battery text ends at 480 - 8 = 472, so its icon starts at
        // 472 - 36 - 6 - 32 = 398. The volume ends at 398 - 10 = 388 and starts at 314. Bluetooth
        // has no text and starts at 304 - 32 = 272, Wi-Fi at 262 - 32 = 230. The brightness ends
        // at 220 and starts at 220 - 48 - 6 - 32 = 134.
        std::vector<Item> items;
    } cases[] = {
        {"everything",
         480,
         full_status(),
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {11, nullptr, true, 16, 272},
          {5, nullptr, false, 16, 230},
          {4, "100%", false, 16, 134, 220}}},
        {"no battery: volume at the edge",
         480,
         no_batt,
         {{3, "60%", false, 16, 398, 472},
          {11, nullptr, true, 16, 356},
          {5, nullptr, false, 16, 314},
          {4, "100%", false, 16, 218, 304}}},
        {"medium at natural size",
         480,
         medium,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {11, nullptr, true, 16, 272},
          {6, nullptr, false, 0, 230},
          {4, "100%", false, 16, 134, 220}}},
        {"weak at natural size",
         480,
         weak,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {11, nullptr, true, 16, 272},
          {7, nullptr, false, 0, 230},
          {4, "100%", false, 16, 134, 220}}},
        {"-60 is strong",
         480,
         strong,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {11, nullptr, true, 16, 272},
          {5, nullptr, false, 16, 230},
          {4, "100%", false, 16, 134, 220}}},
        {"not connected",
         480,
         wifi_down,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {11, nullptr, true, 16, 272},
          {8, nullptr, false, 16, 230},
          {4, "100%", false, 16, 134, 220}}},
        {"Wi-Fi off: no icon",
         480,
         wifi_off,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {11, nullptr, true, 16, 272},
          {4, "100%", false, 16, 176, 262}}},
        {"Bluetooth off, brightness 0",
         480,
         plain,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {5, nullptr, false, 16, 272}}},
        {"no adapter",
         480,
         bt_absent,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {5, nullptr, false, 16, 272},
          {4, "100%", false, 16, 176, 262}}},
        {"brightness limited to 100",
         480,
         bright_over,
         {{2, "87%", false, 16, 398, 472},
          {3, "60%", false, 16, 314, 388},
          {11, nullptr, true, 16, 272},
          {5, nullptr, false, 16, 230},
          {4, "100%", false, 16, 134, 220}}},
        // 300 - 8 - (battery, volume, Bluetooth, Wi-Fi) leaves too little beside the clock.
        {"brightness left out beside the clock",
         300,
         full_status(),
         {{2, "87%", false, 16, 218, 292},
          {3, "60%", false, 16, 134, 208},
          {11, nullptr, true, 16, 92},
          {5, nullptr, false, 16, 50}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        init_surface(c.width, 720, 16);
        quib_ui_sys_set_system_mode(1);
        quib_ui_sys_feed(&c.status);
        quib_ui_sys_statusbar_render();
        EXPECT_EQ(quib_ui_sys_statusbar_force(), 0); // the drawing took the request
        const std::vector<uint8_t> drawn = bar_rows();
        // The kit's picture was copied before this wipe, so the reference starts from rows that
        // hold nothing of it.
        quib_ui_fill_rect(0, 0, c.width, 28, 0x00FF00);
        reference_bar(c.items);
        // The vectors are compared inside EXPECT_TRUE because EXPECT_EQ would try to print their
        // bytes on a failure.
        EXPECT_TRUE(columns_from(drawn, past_clock()) == columns_from(bar_rows(), past_clock()));
        // The clock is there, in fg.
        std::memcpy(quib_ui_back_buf(), drawn.data(), drawn.size());
        // The buffer holds 16-bit pixels, so the theme colour goes through the same reduction
        // before it is compared. One matching pixel is enough, as the digits depend on the time of
        // day.
        const Rgb fg = stored(quib_theme_get()->fg, 16);
        bool clock_ink = false;
        for (int y = 0; y < 27; ++y)
            for (int x = 8; x < past_clock(); ++x) clock_ink = clock_ink || read_px(x, y) == fg;
        EXPECT_TRUE(clock_ink);
    }
}

TEST_F(SysBarTest, SlidUpBarIsTheSameBarMovedUp) {
    init_surface();
    quib_ui_sys_set_system_mode(1);
    const quib_sys_status s = full_status();
    quib_ui_sys_feed(&s);
    // The green reaches 12 rows below the bar and is repainted before the second drawing, so rows
    // the slid bar does not cover are still green and cannot be leftovers of the first one.
    quib_ui_fill_rect(0, 0, 480, 40, 0x00FF00);
    quib_ui_sys_statusbar_render_off(0);
    const std::vector<uint8_t> whole = columns_from(bar_rows(), past_clock());
    quib_ui_fill_rect(0, 0, 480, 40, 0x00FF00);
    quib_ui_sys_statusbar_render_off(10);
    const std::vector<uint8_t> slid = columns_from(bar_rows(), past_clock());
    const std::size_t row = whole.size() / 28;
    // Rows 0..16 show rows 10..26; row 17 is the separator; from row 18 on nothing changed.
    EXPECT_TRUE(std::equal(slid.begin(), slid.begin() + 17 * row, whole.begin() + 10 * row));
    // The separator moves with the bar, from row 27 to 27 - 10 = 17. The three columns are the two
    // edges and one between, since the line and the untouched rows below it span the full width.
    const Rgb muted = stored(quib_theme_get()->fg_muted, 16);
    const Rgb bg = stored(quib_theme_get()->bg, 16);
    for (int x : {0, 100, 479}) {
        EXPECT_EQ(read_px(x, 17), muted);
        EXPECT_EQ(read_px(x, 18), stored(0x00FF00, 16));
        EXPECT_EQ(read_px(x, 27), stored(0x00FF00, 16));
    }
    // Column 2 lies left of the clock, which starts at 8, so only the background can be there.
    EXPECT_EQ(read_px(2, 0), bg);
    EXPECT_EQ(read_px(2, 16), bg);
    // The clock's text moved up by 10 rows too: its lowest inked row is 10 rows higher (its
    // top is cut off at row 0).
    const auto last_ink_row = [&](int offset) {
        // Repainting removes the ink of the previous call. The scan runs from the bottom row up,
        // so its first hit is the lowest inked row, and -1 means no ink at all.
        quib_ui_fill_rect(0, 0, 480, 40, 0x00FF00);
        quib_ui_sys_statusbar_render_off(offset);
        for (int y = 27; y >= 0; --y)
            for (int x = 8; x < past_clock(); ++x)
                if (read_px(x, y) == stored(quib_theme_get()->fg, 16)) return y;
        return -1;
    };
    const int at0 = last_ink_row(0);
    // A lowest row under 10 would be pushed off the top by the slide and leave nothing to compare.
    // This also stops on -1.
    ASSERT_GE(at0, 10);
    EXPECT_EQ(last_ink_row(10), at0 - 10);
}

TEST_F(SysBarTest, DrawsNothingOutsideSystemModeInactiveOrSlidAway) {
    const struct {
        const char *name;
        int system_mode, bar_on, offset;
        bool request_kept;
    } cases[] = {{"not system mode", 0, 1, 0, true},
                 {"bar off", 1, 0, 0, true},
                 {"slid away", 1, 1, 28, true},
                 {"beyond 28 counts as 28", 1, 1, 90, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        init_surface();
        quib_ui_sys_set_system_mode(c.system_mode);
        quib_ui_set_statusbar(c.bar_on);
        quib_ui_fill_rect(0, 0, 480, 40, 0x00FF00);
        // The green fill has itself marked rows as dirty. Clearing the list here means that an
        // entry found below could come only from the render call.
        quib_gfx_dirty_reset();
        const std::vector<uint8_t> before = bar_rows();
        quib_ui_sys_statusbar_render_off(c.offset);
        EXPECT_TRUE(bar_rows() == before);
        EXPECT_EQ(gfx::dirty_count(), 0);
        // A call that draws nothing must leave the redraw request pending, or the bar would miss
        // its redraw once it can be drawn again. The indicator test shows the opposite: a real
        // drawing takes it.
        EXPECT_EQ(quib_ui_sys_statusbar_force(), c.request_kept ? 1 : 0);
    }
}

// A window or a picture of an application's screen shows the bar the device's system would
// draw there: composing gives exactly the rows the system's own drawing gives, and leaves the
// application's pixels, its dirty list and its clip as they were.
TEST_F(SysBarTest, ComposedBarIsTheSystemsBarAndTouchesNothingOfTheApplications) {
    // The time is frozen so that the composed bar and the system's bar show the same clock. That
    // allows whole rows to be compared here, without cutting off the clock's columns.
    gfx::set_wall_clock_for_test([] { return time_t{1799055660}; });
    init_surface();
    const quib_sys_status s = full_status();
    quib_ui_sys_feed(&s);
    quib_ui_fill_rect(0, 0, 480, 40, 0x00FF00);
    quib_gfx_dirty_reset();
    quib_gfx_mark_dirty(300, 300, 5, 5);
    quib_gfx_clip_push(100, 100, 10, 10);
    const std::vector<uint8_t> app = bar_rows();
    std::vector<uint8_t> composed(app.size());
    ASSERT_EQ(quib_ui_statusbar_compose(composed.data(), 28), 28);
    EXPECT_TRUE(bar_rows() == app);
    EXPECT_EQ(gfx::dirty_count(), 1);
    EXPECT_EQ(gfx::clip_depth(), 1);
    quib_ui_fill_rect(0, 0, 10, 10, 0xFF0000); // still cut by the application's clip
    EXPECT_EQ(read_px(5, 5), stored(0x00FF00, 16));
    quib_gfx_clip_pop();
    // The two ways of drawing exclude each other: composing works outside system mode and gives 0
    // rows inside it, while the render call draws only inside it. Hence composing comes first and
    // the switch between them.
    quib_ui_sys_set_system_mode(1);
    quib_ui_sys_statusbar_render_off(0);
    EXPECT_TRUE(bar_rows() == composed);
    EXPECT_EQ(quib_ui_statusbar_compose(composed.data(), 28), 0) << "system mode";
    gfx::set_wall_clock_for_test(nullptr);
}

TEST_F(SysBarTest, ComposedRowsFollowTheBarsHeight) {
    const struct {
        const char *name;
        void (*state)();
        int max_rows, rows;
    } cases[] = {
        {"expanded", [] {}, 28, 28},
        {"cut to the rows given", [] {}, 10, 10},
        {"collapsed strip", [] { quib_ui_statusbar_set_collapsed(1); }, 28, 4},
        {"full screen", [] { quib_ui_set_fullscreen(1); }, 28, 0},
        {"bar off", [] { quib_ui_set_statusbar(0); }, 28, 0},
        {"no rows", [] {}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        init_surface();
        quib_ui_statusbar_animate(0);
        quib_ui_statusbar_set_collapsed(0); // the collapse outlives a surface
        c.state();
        // The buffer has room for 28 rows of 480 pixels at 2 bytes, also when fewer are allowed.
        // The filler byte shows how far the call wrote: with 10 rows, everything from byte 9600 on
        // must still be 0xAB.
        std::vector<uint8_t> rows(std::size_t{960} * 28, 0xAB);
        ASSERT_EQ(quib_ui_statusbar_compose(rows.data(), c.max_rows), c.rows);
        EXPECT_TRUE(std::all_of(rows.begin() + 960 * c.rows, rows.end(), [](uint8_t b) {
            return b == 0xAB;
        })) << "written past the rows it reports";
        if (c.rows == 4) {
            // Puts a pixel together from two bytes, low byte first. Column 10 of row 3 is at 960 *
            // 3 + 2 * 10 = 2900 and 2901. The strip has the background on its top row and the
            // accent colour on its last.
            const auto px = [&](int x, int y) {
                return static_cast<uint32_t>(rows[960 * y + 2 * x] | rows[960 * y + 2 * x + 1]
                                                                         << 8);
            };
            EXPECT_EQ(px(10, 0), gfx::rgb565(quib_theme_get()->bg));
            EXPECT_EQ(px(10, 3), gfx::rgb565(quib_theme_get()->accent));
        }
    }
    EXPECT_EQ(quib_ui_statusbar_compose(nullptr, 28), 0);
    quib_ui_shutdown();
    std::vector<uint8_t> rows(std::size_t{960} * 28);
    EXPECT_EQ(quib_ui_statusbar_compose(rows.data(), 28), 0) << "after shutdown";
}

TEST_F(SysBarTest, NegativeOffsetDrawsTheWholeBar) {
    init_surface();
    quib_ui_sys_set_system_mode(1);
    quib_ui_sys_statusbar_render_off(-5);
    const std::vector<uint8_t> a = columns_from(bar_rows(), past_clock());
    quib_ui_sys_statusbar_render_off(0);
    EXPECT_TRUE(a == columns_from(bar_rows(), past_clock()));
    // Equal pictures would also result if neither call had drawn anything. The separator on row 27
    // shows that the bar is there and not shifted.
    EXPECT_EQ(read_px(0, 27), stored(quib_theme_get()->fg_muted, 16));
}

// ---- Notification pull ----------------------------------------------------------------------

// Accepts one connection at a time and keeps the 44-byte panel-open records it is sent.
class PanelPeer {
  public:
    explicit PanelPeer(const std::string &path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated even when
        // it is too long and gets cut.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        // The socket listens once the constructor returns, so a client can connect before
        // record_of has started its thread; the connection waits in the queue.
        EXPECT_EQ(::listen(fd_, 4), 0);
    }
    ~PanelPeer() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // A copy would close the same descriptor and remove the same path a second time.
    PanelPeer(const PanelPeer &) = delete;
    PanelPeer &operator=(const PanelPeer &) = delete;

    // Runs pull on this thread while the peer takes its request; the record's bytes.
    std::vector<uint8_t> record_of(const std::function<void()> &pull) {
        // Written by the peer thread and read only after the join, so it needs no lock. It stays
        // empty when no client comes within two seconds or the request arrives incomplete.
        std::vector<uint8_t> got;
        std::thread peer([&] {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1) return;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            uint8_t buf[16 + 44];
            std::size_t n = 0;
            // A stream socket may deliver the 60 bytes in several pieces, so they are gathered
            // until the 16 leading bytes and the 44 of the record are complete.
            while (n < sizeof buf) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) != 1) break;
                const ssize_t k = ::recv(c, buf + n, sizeof buf - n, 0);
                if (k <= 0) break;
                n += static_cast<std::size_t>(k);
            }
            if (n == sizeof buf) got.assign(buf + 16, buf + sizeof buf);
            ::close(c); // no reply: the client gives up at once on the closed peer
        });
        pull();
        peer.join();
        return got;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

struct PanelOpen {
    uint32_t seq;
    int x, y, hotzone, fullscreen;
};

template <class F> long elapsed_ms(F &&f) {
    // The steady clock is not moved by changes of the system time, which could otherwise distort a
    // short measurement.
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
}

PanelOpen decode(const std::vector<uint8_t> &r) {
    // A missing record becomes values that no case expects, as numbers start at 1 and coordinates
    // are not negative. The test then fails on its comparisons instead of reading past the end.
    if (r.size() != 44) return {0, -1, -1, -1, -1};
    // Two bytes, low one first: a hot zone of 28 arrives as 28 and 0, and 28 | 0 << 8 is 28.
    const auto u16 = [&](int off) { return r[off] | r[off + 1] << 8; };
    return {static_cast<uint32_t>(r[32] | r[33] << 8 | r[34] << 16 | r[35] << 24), u16(36), u16(38),
            u16(40), r[42]};
}

TEST_F(SysBarTest, PullsSendTheNextNumberTheRowAndTheHotZone) {
    const std::string sock = root_.path() + "/n.sock";
    setenv("QUIB_IPC_SOCK", sock.c_str(), 1);
    init_surface();
    PanelPeer peer(sock);
    const struct {
        const char *name;
        int start_y, fullscreen;
        PanelOpen want;
    } cases[] = {{"first pull", 12, 0, {1, 0, 12, 28, 0}},
                 {"second pull", 3, 0, {2, 0, 3, 28, 0}},
                 {"negative row counts as 0", -5, 0, {3, 0, 0, 28, 0}},
                 {"full screen: no bar rows", 2, 1, {4, 0, 2, 4, 1}}};
    // The cases depend on their order, because the numbers run on from one pull to the next on the
    // same surface. The third asks for row -5 and must be sent as 0, and the fourth carries the
    // full-screen hot zone of 4.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        quib_ui_set_fullscreen(c.fullscreen);
        const PanelOpen got = decode(peer.record_of([&] { quib_ui_sys_notif_pull(c.start_y); }));
        EXPECT_EQ(got.seq, c.want.seq);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.hotzone, c.want.hotzone);
        EXPECT_EQ(got.fullscreen, c.want.fullscreen);
    }
    unsetenv("QUIB_IPC_SOCK");
}

TEST_F(SysBarTest, PullWithoutADaemonIsQuiet) {
    setenv("QUIB_IPC_SOCK", (root_.path() + "/none.sock").c_str(), 1);
    init_surface();
    quib_ui_sys_notif_pull(10); // nothing listens: returns, reports nothing
    unsetenv("QUIB_IPC_SOCK");
}

// The exchange leaves the caller (the main loop): pulls against a daemon that never accepts
// return at once, also more of them than wait to be sent, and the next pull still reaches a
// live daemon, with the next number.
TEST_F(SysBarTest, PullsNeverHoldTheCaller) {
    const std::string stuck = root_.path() + "/stuck.sock", live = root_.path() + "/n.sock";
    init_surface();
    {
        FullBacklog backlog(stuck);
        setenv("QUIB_IPC_SOCK", stuck.c_str(), 1);
        // Should a pull block in connect after all, closing the listener frees it, so the test
        // fails with a message instead of hanging.
        Watchdog dog([&] { backlog.close_listener(); });
        const long ms = elapsed_ms([] {
            for (int i = 0; i < 6; ++i) quib_ui_sys_notif_pull(5);
        });
        EXPECT_FALSE(dog.stop()) << "a pull waited for the connect";
        EXPECT_LT(ms, 100);
    }
    // Waiting before the live peer exists also means that none of the six earlier pulls can reach
    // it and be mistaken for the one under test.
    sys::wait_for_pulls(); // the listener has gone: what still waits fails at once
    setenv("QUIB_IPC_SOCK", live.c_str(), 1);
    PanelPeer peer(live);
    long ms = 0;
    // The time is taken inside the function passed on, so it covers the caller's pull alone and
    // not the wait for the peer thread.
    const PanelOpen got =
        decode(peer.record_of([&] { ms = elapsed_ms([] { quib_ui_sys_notif_pull(9); }); }));
    EXPECT_LT(ms, 100);
    // Six pulls went to the stuck socket, so this is the seventh: a pull uses up its number even
    // when it is never delivered.
    EXPECT_EQ(got.seq, 7u);
    EXPECT_EQ(got.y, 9);
    EXPECT_EQ(got.hotzone, 28);
    // Lets the background exchange finish before the variable is unset and the peer is destroyed.
    sys::wait_for_pulls();
    unsetenv("QUIB_IPC_SOCK");
}

} // namespace
} // namespace quib::test
