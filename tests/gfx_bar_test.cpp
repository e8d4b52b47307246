// Status-bar collapse and swipe hint: the collapse state and its slide driven by presented
// frames, the collapsed strip, when presentation draws the bar, the device rows it keeps for
// the bar, and the swipe hint's saved band read back from the back buffer.
#include "test_support.h"

#include "quib_ui_input.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace quib::test {
namespace {

// Every test runs against a fake clock that starts at 5000, so a time such as 5100 below means 100
// after the start. The directory made in SetUp lets the collapse state be written to its file
// under the temporary root.
class GfxBarTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        root_.file("/tmp/x"); // the mode file's directory
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion, so a device buffer owned by a test body
        // does not stay attached once that test has ended.
        gfx::detach_device_for_test();
        SurfaceTest::TearDown();
    }
    // Initialised in system mode, presenting on every flush.
    void init_system_mode() {
        // Turning system mode on leaves a request to draw the bar, and the final call takes it.
        // Without that call the first frame of a test would draw the bar whatever the test did.
        init_surface();
        quib_ui_set_refresh_always_max(1);
        quib_ui_sys_set_system_mode(1);
        (void)quib_ui_sys_statusbar_force();
    }
    // One presented frame with something dirty below the bar.
    void frame() { quib_ui_flush_region(0, 600, 1, 1); }
    std::string mode_path() const { return root_.path() + "/tmp/quibapp_sbar"; }

    FakeClock clock_{5000};
};

// The expected colour goes through the same 16-bit reduction as a pixel read back, since a full
// 24-bit theme colour would not compare equal to it.
Rgb theme(uint32_t quib_theme::*field) {
    return stored(quib_theme_get()->*field, 16);
}

// ---- Collapse -------------------------------------------------------------------------------

TEST_F(GfxBarTest, CollapseWithoutSlideJumpsOnTheNextBarFrame) {
    init_system_mode();
    // Green in rows 0 to 39 gives the strip something to leave alone: row 4 must still be green
    // afterwards, which shows that the collapsed bar covers exactly rows 0 to 3.
    quib_ui_fill_rect(0, 0, 480, 40, 0x00FF00);
    quib_ui_statusbar_set_collapsed(1);
    EXPECT_EQ(quib_ui_statusbar_collapsed(), 1);
    EXPECT_EQ(quib_ui_statusbar_animating(), 1);
    // The request alone moves nothing. The state changes at once, but the offset waits for a
    // presented frame, even when no slide duration is set.
    EXPECT_EQ(quib_ui_statusbar_collapse_offset(), 0);
    frame();
    EXPECT_EQ(quib_ui_statusbar_collapse_offset(), 28);
    EXPECT_EQ(quib_ui_statusbar_animating(), 0);
    for (int x : {0, 240, 479}) { // the strip: three rows of bg over a line of accent
        EXPECT_EQ(read_px(x, 0), theme(&quib_theme::bg));
        EXPECT_EQ(read_px(x, 2), theme(&quib_theme::bg));
        EXPECT_EQ(read_px(x, 3), theme(&quib_theme::accent));
        EXPECT_EQ(read_px(x, 4), stored(0x00FF00, 16));
    }
}

TEST_F(GfxBarTest, OffsetMovesOnlyOnFramesThatDrawTheBar) {
    init_surface();
    quib_ui_set_refresh_always_max(1);
    quib_ui_statusbar_set_collapsed(1); // not system mode: no frame draws the bar
    frame();
    frame();
    EXPECT_EQ(quib_ui_statusbar_collapse_offset(), 0);
    // The change stays pending through both frames, so it is still there to run when a later frame
    // does draw the bar.
    EXPECT_EQ(quib_ui_statusbar_animating(), 1);
}

TEST_F(GfxBarTest, SlideFollowsTheClockOfTheRequest) {
    // The offset is 28 * elapsed / 200 in whole numbers: 50 gives 7, and 199 gives 27.86, cut to
    // 27. From 200 on it stays at 28.
    const struct {
        const char *name;
        uint64_t at;
        int offset;
    } steps[] = {{"start", 0, 0},     {"a quarter", 50, 7}, {"halfway", 100, 14},
                 {"almost", 199, 27}, {"the end", 200, 28}, {"later", 900, 28}};
    init_system_mode();
    quib_ui_statusbar_animate(200);
    quib_ui_statusbar_set_collapsed(1);
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        FakeClock::set(5000 + s.at);
        frame();
        EXPECT_EQ(quib_ui_statusbar_collapse_offset(), s.offset);
    }
}

TEST_F(GfxBarTest, ExpandingHalfwaySlidesBackFromTheOffsetReached) {
    init_system_mode();
    quib_ui_statusbar_animate(200);
    quib_ui_statusbar_set_collapsed(1);
    // No frame ran between the request at 5000 and this one, yet the offset is already 14. The
    // slide is therefore timed from the request and not from its first frame.
    FakeClock::set(5100);
    frame();
    ASSERT_EQ(quib_ui_statusbar_collapse_offset(), 14);
    quib_ui_statusbar_set_collapsed(0);
    EXPECT_EQ(quib_ui_statusbar_animating(), 1);
    FakeClock::set(5150); // 14 + (0 - 14) * 50 / 200, truncated towards zero
    frame();
    // The second slide counts from its own request at 5100, so 50 has passed. -700 / 200 is -3.5,
    // cut to -3, which gives 11; rounding down would give 10.
    EXPECT_EQ(quib_ui_statusbar_collapse_offset(), 11);
    // This is 200 after the second request: the way back takes the full duration although it
    // covers just 14 rows.
    FakeClock::set(5300);
    frame();
    EXPECT_EQ(quib_ui_statusbar_collapse_offset(), 0);
    EXPECT_EQ(quib_ui_statusbar_animating(), 0);
}

TEST_F(GfxBarTest, NegativeDurationJumps) {
    init_system_mode();
    quib_ui_statusbar_animate(-40);
    quib_ui_statusbar_set_collapsed(1);
    // The clock has not moved since the request, so reaching 28 here means that a negative
    // duration acts like none at all.
    frame();
    EXPECT_EQ(quib_ui_statusbar_collapse_offset(), 28);
}

TEST_F(GfxBarTest, TheSameStateAgainDoesNothing) {
    init_surface();
    // A real change shows in two ways, a fully dirty surface and a written mode file. Both must be
    // absent here.
    quib_ui_statusbar_set_collapsed(0); // already expanded
    EXPECT_FALSE(gfx::dirty_is_full());
    EXPECT_NE(::access(mode_path().c_str(), F_OK), 0);
    // Any non-zero value counts as collapsed and is stored as 1, which is why the later call with
    // 1 is no change after this 5.
    quib_ui_statusbar_set_collapsed(5);
    EXPECT_TRUE(gfx::dirty_is_full());
    std::ifstream in(mode_path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1");
    // Both traces are wiped first, so that if the repeated call marks the surface or writes the
    // file again, it shows.
    ASSERT_EQ(::unlink(mode_path().c_str()), 0);
    quib_gfx_dirty_reset();
    quib_ui_statusbar_set_collapsed(1);
    EXPECT_FALSE(gfx::dirty_is_full());
    EXPECT_NE(::access(mode_path().c_str(), F_OK), 0);
}

TEST_F(GfxBarTest, CollapseStateSurvivesShutdown) {
    init_system_mode();
    quib_ui_statusbar_set_collapsed(1);
    frame();
    // The second set-up replaces the surface, and no frame follows it, so the values below can
    // only have been carried over.
    init_surface();
    EXPECT_EQ(quib_ui_statusbar_collapsed(), 1);
    EXPECT_EQ(quib_ui_statusbar_collapse_offset(), 28);
    EXPECT_EQ(quib_ui_statusbar_height(), 4);
}

// ---- When presentation draws the bar --------------------------------------------------------

TEST_F(GfxBarTest, BarIsDrawnWhenAskedForOrWhenTheFrameReachesItsRows) {
    // Rows 27 and 28 are the two sides of the bar's lower edge. The last case has a dirty row
    // inside the bar and still draws nothing, because system mode is off.
    const struct {
        const char *name;
        bool system_mode, request;
        int dirty_y;
        bool drawn;
    } cases[] = {{"request", true, true, 600, true},
                 {"dirty row 27", true, false, 27, true},
                 {"dirty from row 28 only", true, false, 28, false},
                 {"not system mode", false, true, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        init_surface();
        quib_ui_set_refresh_always_max(1);
        quib_ui_sys_set_system_mode(c.system_mode);
        // Taking the request here leaves the dirty row as the sole possible reason for drawing the
        // bar.
        if (!c.request) (void)quib_ui_sys_statusbar_force();
        quib_ui_flush_region(0, c.dirty_y, 1, 1);
        // Two far corners are probed, the line at the bottom left and the background at the top
        // right, so a partly drawn bar does not pass.
        const bool drawn = read_px(0, 27) == theme(&quib_theme::fg_muted) &&
                           read_px(479, 0) == theme(&quib_theme::bg);
        EXPECT_EQ(drawn, c.drawn);
        quib_ui_sys_set_system_mode(0);
    }
}

TEST_F(GfxBarTest, WholeSurfaceDirtyDrawsTheBar) {
    init_system_mode();
    // The pending request was already taken during set-up, so the full mark alone has to count as
    // reaching the bar's rows.
    quib_gfx_mark_full();
    quib_ui_flush();
    EXPECT_EQ(read_px(0, 27), theme(&quib_theme::fg_muted));
}

// ---- Rows kept for the bar on the device ----------------------------------------------------

TEST_F(GfxBarTest, DeviceRowsAboveTheBarHeightAreNotWritten) {
    const struct {
        const char *name;
        int collapsed, fullscreen, system_mode;
        int kept; // device rows that keep their old bytes
    } cases[] = {{"expanded bar", 0, 0, 0, 28},
                 {"collapsed strip", 1, 0, 0, 4},
                 {"full screen", 0, 1, 0, 0},
                 {"collapsed in full screen", 1, 1, 0, 4},
                 {"system mode draws its own", 0, 0, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        init_surface();
        // The device starts filled with a marker byte. The clear colour 0x102030 is 0x1106 in
        // RGB565, so neither of its bytes can be mistaken for the marker.
        std::vector<uint8_t> dev(960 * 720, 0xA5);
        gfx::attach_device_for_test(dev.data(), dev.size(), device_var(480, 720, 16), 960);
        quib_ui_set_refresh_always_max(1);
        quib_ui_statusbar_set_collapsed(c.collapsed);
        quib_ui_set_fullscreen(c.fullscreen);
        quib_ui_sys_set_system_mode(c.system_mode);
        quib_ui_clear(0x102030);
        quib_ui_flush();
        int kept = 0;
        // Counts the rows from the top whose first and last bytes both still hold the marker, and
        // stops at the first row that was written.
        while (kept < 720 && dev[static_cast<std::size_t>(kept) * 960] == 0xA5 &&
               dev[static_cast<std::size_t>(kept) * 960 + 959] == 0xA5)
            ++kept;
        EXPECT_EQ(kept, c.kept);
        // The device points into dev, which is destroyed at the end of this pass, so it has to be
        // detached first.
        gfx::detach_device_for_test();
        quib_ui_sys_set_system_mode(0);
        // The collapse state outlives the surface, so it is put back by hand and not left for
        // whatever runs next.
        quib_ui_statusbar_set_collapsed(0);
    }
}

// ---- Swipe hint -----------------------------------------------------------------------------

// Rows y..y+4 of the back buffer.
std::vector<uint8_t> band(int y) {
    const auto pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    const uint8_t *p = quib_ui_back_buf() + pitch * y;
    // The caller must leave five full rows from y on. A 32-row surface has only four from row 28,
    // so the test for that case reads single pixels instead.
    return {p, p + pitch * 5};
}

void fill_pattern() {
    uint8_t *p = quib_ui_back_buf();
    const std::size_t n = static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height();
    // With a pitch of 960 bytes, i * 7 alone shifts by 64 from row to row and repeats every fourth
    // row. Adding the row number makes the shift 65, so a band put back on the wrong row is
    // noticed.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 960);
}

// Columns [x0, x1) of rows y..y+4 are fg; the rest of the band equals before.
void expect_hint(const std::vector<uint8_t> &before, int y, int x0, int x1) {
    const std::vector<uint8_t> now = band(y);
    int wrong = 0;
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < quib_ui_width(); ++x) {
            // Two bytes per pixel are assumed, so this helper suits 16-bit surfaces only.
            const std::size_t off = static_cast<std::size_t>(r) * quib_ui_back_buf_pitch() + x * 2;
            const bool in_hint = x >= x0 && x < x1;
            if (in_hint && read_px(x, y + r) != theme(&quib_theme::fg)) ++wrong;
            if (!in_hint && std::memcmp(&now[off], &before[off], 2) != 0) ++wrong;
        }
    // Differences are counted and reported once, as a single call compares thousands of pixels.
    EXPECT_EQ(wrong, 0);
}

TEST_F(GfxBarTest, HintGrowsShrinksAndLeavesTheBandAsItWas) {
    const struct {
        const char *name;
        int height_mode; // 0 expanded bar, 1 collapsed, 2 full screen
        int y;
    } bars[] = {{"under the bar", 0, 28}, {"under the strip", 1, 4}, {"full screen", 2, 0}};
    for (const auto &b : bars) {
        SCOPED_TRACE(b.name);
        init_surface();
        // No frame has been presented, yet the hint is expected at row 4: its place follows the
        // new bar height, not the progress of the slide.
        quib_ui_statusbar_set_collapsed(b.height_mode == 1);
        quib_ui_set_fullscreen(b.height_mode == 2);
        fill_pattern();
        const std::vector<uint8_t> before = band(b.y);
        quib_ui_swipe_hint(100);
        expect_hint(before, b.y, 0, 100);
        // Clears the marks of the first hint, so that the count below covers the shrinking step
        // alone.
        quib_gfx_dirty_reset();
        quib_ui_swipe_hint(60);
        expect_hint(before, b.y, 0, 60);
        EXPECT_EQ(gfx::dirty_count(), 2); // the put-back columns and the hint
        // Going from 100 to 60 uncovers columns 60 to 99, which come back from the saved band as
        // one area 40 wide.
        EXPECT_EQ(gfx::dirty_at(0).x, 60);
        EXPECT_EQ(gfx::dirty_at(0).w, 40);
        quib_ui_swipe_hint(0);
        EXPECT_TRUE(band(b.y) == before);
        quib_ui_swipe_hint(-1); // nothing shown: nothing to put back
        EXPECT_TRUE(band(b.y) == before);
        quib_ui_statusbar_set_collapsed(0);
    }
}

TEST_F(GfxBarTest, HintBeyondTheWidthIsTheFullWidth) {
    init_surface();
    fill_pattern();
    const std::vector<uint8_t> before = band(28);
    quib_ui_swipe_hint(5000);
    expect_hint(before, 28, 0, 480);
    // A negative length removes a visible hint just as 0 does.
    quib_ui_swipe_hint(-1);
    EXPECT_TRUE(band(28) == before);
}

TEST_F(GfxBarTest, WithoutRoomForTheBandRemovingPaintsTheBackground) {
    init_surface(480, 32, 16); // rows 28..32 do not all exist
    quib_ui_swipe_hint(50);
    EXPECT_EQ(read_px(49, 28), theme(&quib_theme::fg));
    quib_ui_swipe_hint(0);
    EXPECT_EQ(read_px(0, 28), theme(&quib_theme::bg));
    EXPECT_EQ(read_px(49, 31), theme(&quib_theme::bg));
    // Column 50 is the first one outside the hint. It is still blank, so the background was
    // painted over the hint's columns and no further.
    EXPECT_EQ(read_px(50, 28), Rgb{});
}

TEST_F(GfxBarTest, HintBeforeInitialisationDoesNothing) {
    quib_ui_swipe_hint(100);
    quib_ui_swipe_hint(0);
    init_surface();
    // A blank pixel shows that the early calls left nothing behind to be drawn on the surface
    // created later.
    EXPECT_EQ(read_px(0, 28), Rgb{});
}

TEST_F(GfxBarTest, ShutdownFreesTheBandAndANewSurfaceStartsWithoutHint) {
    init_surface();
    quib_ui_swipe_hint(100);
    init_surface(); // the band goes with the old surface
    fill_pattern();
    const std::vector<uint8_t> before = band(28);
    // If the old length of 100 were remembered, this call would write old pixels or background
    // over the fresh pattern.
    quib_ui_swipe_hint(0); // no hint on this surface
    EXPECT_TRUE(band(28) == before);
    quib_ui_swipe_hint(30);
    quib_ui_swipe_hint(0);
    EXPECT_TRUE(band(28) == before);
}

// The steps build on each other. Full screen narrows the zone to 4, collapsing widens it to 28
// even in full screen, and switching the bar off brings it back to 4.
TEST_F(GfxBarTest, HotZoneIsTheBarWhileActive) {
    init_surface();
    EXPECT_EQ(quib_ui_statusbar_hotzone(), 28);
    quib_ui_set_fullscreen(1);
    EXPECT_EQ(quib_ui_statusbar_hotzone(), 4);
    quib_ui_statusbar_set_collapsed(1);
    EXPECT_EQ(quib_ui_statusbar_hotzone(), 28);
    quib_ui_set_statusbar(0);
    EXPECT_EQ(quib_ui_statusbar_hotzone(), 4);
}

// ---- The main loop's routing ----------------------------------------------------------------

constexpr int kAdvanceKey = 1, kCheckKey = 2, kExitKey = 3;
// Both callbacks are plain functions with no context argument, so they share this log, which also
// keeps their calls in order.
std::vector<std::string> g_seen;

// What the hint band shows when the check key is popped: the hint's length, and whether
// everything drawn so far was presented.
void on_routing_key(int code, int) {
    if (code == kAdvanceKey) return FakeClock::advance(600); // past the start-up cool-down
    if (code == kExitKey) return quib_ui_request_exit();
    int len = 0;
    // The top and bottom rows of the band must both be lit for a column to count. The result is 0
    // when no hint is shown.
    while (len < quib_ui_width() && read_px(len, 28) == theme(&quib_theme::fg) &&
           read_px(len, 32) == theme(&quib_theme::fg))
        ++len;
    const bool presented = gfx::dirty_count() == 0 && !gfx::dirty_is_full();
    g_seen.push_back(std::to_string(len) + (presented ? " presented" : " pending"));
}
void on_routing_edge(int start_x, int delta) {
    g_seen.push_back("edge " + std::to_string(start_x) + " " + std::to_string(delta));
}

TEST_F(GfxBarTest, LoopDrawsTheHintForEdgeDragsAndRemovesItForTapsAndSwipes) {
    const std::string sock = root_.path() + "/n.sock";
    setenv("QUIB_IPC_SOCK", sock.c_str(), 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
    // Listening starts before the loop runs, so a connection made during the loop waits in the
    // queue and can be accepted after the loop has ended.
    ASSERT_EQ(::listen(listener, 4), 0);

    init_surface();
    quib_ui_set_refresh_always_max(1);
    g_seen.clear();
    // The whole script is queued before the loop starts. A check key after a gesture samples the
    // screen as that gesture left it; the last drag has none, since the swipe after it must remove
    // its hint.
    const struct {
        uint8_t type;
        int x, y;
    } events[] = {{QUIB_EV_KEY, kAdvanceKey, 1},       {QUIB_EV_EDGE_DRAG, 10, 90},
                  {QUIB_EV_KEY, kCheckKey, 1},         {QUIB_EV_EDGE_DRAG, 10, 40},
                  {QUIB_EV_KEY, kCheckKey, 1},         {QUIB_EV_TAP, 200, 300},
                  {QUIB_EV_KEY, kCheckKey, 1},         {QUIB_EV_EDGE_DRAG, 10, 70},
                  {QUIB_EV_SWIPE, QUIB_SWIPE_UP, 100}, {QUIB_EV_KEY, kCheckKey, 1},
                  {QUIB_EV_NOTIF_PULL, 12, 200},       {QUIB_EV_KEY, kExitKey, 1}};
    for (const auto &e : events) quib_input_inject(e.type, e.x, e.y);
    quib_ui_events table{};
    table.on_key = on_routing_key;
    table.on_edge_drag = on_routing_edge;
    {
        // If the script's own exit key fails to end the loop, the watchdog sends another, so the
        // test fails instead of hanging.
        Watchdog dog([] { quib_input_inject(QUIB_EV_KEY, kExitKey, 1); });
        quib_ui_run(&table);
        EXPECT_FALSE(dog.stop());
    }
    // A drag from 10 to 90 reports its start and the distance 80, while the hint is as long as the
    // position, 90.
    EXPECT_EQ(g_seen,
              (std::vector<std::string>{"edge 10 80", "90 presented", "edge 10 30", "40 presented",
                                        "0 presented", "edge 10 60", "0 presented"}));

    // The pull reached the panel with its start row; the distance stays behind.
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(c, 0);
    uint8_t rec[60];
    std::size_t n = 0;
    // A stream socket may deliver the record in pieces. A timeout, a closed connection or an error
    // ends the loop early, and the length check below then fails.
    while (n < sizeof rec) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) != 1) break;
        const ssize_t k = ::recv(c, rec + n, sizeof rec - n, 0);
        if (k <= 0) break;
        n += static_cast<std::size_t>(k);
    }
    ASSERT_EQ(n, sizeof rec);
    EXPECT_EQ(rec[16 + 32], 1); // the first pull
    // The low byte comes first. The value is the 12 from the pull event, and not its 200.
    EXPECT_EQ(rec[16 + 38] | rec[16 + 39] << 8, 12);
    EXPECT_EQ(rec[16 + 40], 28);
    ::close(c);
    ::close(listener);
    // Later tests must not be pointed at a socket that no longer listens.
    unsetenv("QUIB_IPC_SOCK");
}

} // namespace
} // namespace quib::test
