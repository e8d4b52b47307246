// Surface, dirty list, clip stack, presentation, frame cap, governor and frame dump.
#include "test_support.h"

#include "internal/quib_fd.h"
#include "quib_ui_sys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace quib::test {
namespace {

using gfx::Box;
using gfx::Rect;

// Collects the rectangles in list order, which the comparisons depend on. An empty result can mean
// that nothing is dirty or that everything is, so tests that care check dirty_is_full as well.
std::vector<Rect> dirty_list() {
    std::vector<Rect> out;
    for (int i = 0; i < gfx::dirty_count(); ++i) out.push_back(gfx::dirty_at(i));
    return out;
}

// Fixture that undoes the device, copy and band hooks after each test. They are process-wide, so
// one left in place would change how the next test presents its frames.
class GfxTest : public SurfaceTest {
  protected:
    void TearDown() override {
        // A test's device memory is usually a local object that is already gone by now. Detaching
        // before the base class tears down keeps any later step from copying into it.
        gfx::detach_device_for_test();
        gfx::set_device_copy_for_test(nullptr);
        gfx::set_top_band_for_test(-1);
        SurfaceTest::TearDown();
    }

    // Time stands still until a test advances it, so whether a frame is due depends on the test's
    // own steps and not on the speed of the machine.
    FakeClock clock_{1000};
};

// ---- Surface ---------------------------------------------------------------------------------

TEST_F(GfxTest, InitWithoutDeviceGivesMemorySurface) {
    // The path exists but is an ordinary file, so opening it can succeed while the screen query
    // fails. That too must end in a memory surface rather than an error.
    root_.write("dev/fb0", "not a frame buffer"); // answers no screen-information request
    ASSERT_EQ(quib_ui_init(nullptr), 0);
    EXPECT_EQ(quib_ui_width(), 480);
    EXPECT_EQ(quib_ui_height(), 720);
    EXPECT_EQ(quib_ui_back_buf_bpp(), 16);
    // 480 pixels at two bytes each.
    EXPECT_EQ(quib_ui_back_buf_pitch(), 960);
    EXPECT_EQ(quib_gfx_is_device(), 0);
    EXPECT_NE(quib_ui_back_buf(), nullptr);
    // A new surface counts as wholly dirty, so the first flush presents all of it.
    EXPECT_TRUE(gfx::dirty_is_full());
}

// A size is accepted from 1 to 4096, and each dimension is judged alone: 100 by 4097 keeps the
// width of 100 and falls back to 720 for the height. Zero and negative values leave the current
// size.
TEST_F(GfxTest, OptionOverridesInRangeOnly) {
    struct Case {
        int w, h, want_w, want_h;
    } cases[] = {{0, 0, 480, 720}, {4097, -1, 480, 720}, {4096, 1, 4096, 1}, {100, 4097, 100, 720}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        gfx::set_surface_for_test(480, 720, 16); // geometry survives shutdown: start afresh
        quib_ui_opts o{c.w, c.h};
        ASSERT_EQ(quib_ui_init(&o), 0);
        EXPECT_EQ(quib_ui_width(), c.want_w);
        EXPECT_EQ(quib_ui_height(), c.want_h);
        EXPECT_EQ(quib_ui_back_buf_pitch(), 2 * c.want_w);
        quib_ui_shutdown();
    }
}

TEST_F(GfxTest, InitTwiceKeepsSurfaceAndReinitWorksAfterShutdown) {
    quib_ui_opts o{64, 32};
    ASSERT_EQ(quib_ui_init(&o), 0);
    uint8_t *first = quib_ui_back_buf();
    // A second initialisation reports success but ignores its options, so pointers to the back
    // buffer that callers already hold stay valid.
    quib_ui_opts other{100, 100};
    EXPECT_EQ(quib_ui_init(&other), 0);
    EXPECT_EQ(quib_ui_back_buf(), first);
    EXPECT_EQ(quib_ui_width(), 64);

    quib_ui_shutdown();
    EXPECT_EQ(quib_ui_back_buf(), nullptr);
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_FALSE(gfx::dirty_is_full());
    quib_ui_shutdown(); // a second shutdown is harmless

    ASSERT_EQ(quib_ui_init(nullptr), 0); // keeps the geometry of the previous run
    EXPECT_EQ(quib_ui_width(), 64);
    EXPECT_EQ(quib_ui_height(), 32);
    EXPECT_NE(quib_ui_back_buf(), nullptr);
}

TEST_F(GfxTest, CallsBeforeInitAndAfterShutdownDoNothing) {
    // Drawing, clipping, marking and flushing in one go, run once before any surface exists and
    // once after it has been released. Both times the counters must show no trace of it.
    auto poke_everything = [] {
        quib_ui_put_px(1, 1, 0xFFFFFF);
        quib_gfx_clip_push(0, 0, 10, 10);
        quib_gfx_mark_dirty(0, 0, 5, 5);
        quib_ui_flush();
        quib_ui_flush_region(0, 0, 5, 5);
    };
    poke_everything();
    EXPECT_EQ(quib_ui_frames_presented(), 0u);
    EXPECT_EQ(gfx::clip_depth(), 0);

    init_surface(32, 32);
    quib_ui_shutdown();
    poke_everything();
    quib_gfx_mark_full();
    EXPECT_EQ(quib_ui_frames_presented(), 0u);
    EXPECT_EQ(gfx::clip_depth(), 0);
    EXPECT_EQ(quib_ui_back_buf(), nullptr);
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_FALSE(gfx::dirty_is_full());
}

TEST_F(GfxTest, PutPxWritesBothFormatsAndMarksThePixel) {
    for (int bpp : {16, 32}) {
        SCOPED_TRACE(bpp);
        init_surface(16, 16, bpp);
        // The top byte of the colour is ignored. At 32 bits the colour fills the upper three bytes
        // and the lowest is FF, giving 804020FF; at 16 bits it packs to 8204.
        quib_ui_put_px(3, 4, 0xFF804020);
        EXPECT_EQ(raw_px(3, 4), bpp == 16 ? gfx::rgb565(0x804020) : 0x804020FFu);
        EXPECT_EQ(read_px(3, 4), stored(0x804020, bpp));
        EXPECT_EQ(dirty_list(), (std::vector<Rect>{{3, 4, 1, 1}}));
        // One column left of the surface and one past its right edge. Neither pixel may be
        // written, and the dirty list must not grow.
        quib_ui_put_px(-1, 0, 0xFFFFFF);
        quib_ui_put_px(16, 0, 0xFFFFFF);
        EXPECT_EQ(gfx::dirty_count(), 1);
    }
}

TEST_F(GfxTest, TimeIsMonotonicMilliseconds) {
    // Null gives the real clock back, since the fixture's fake one would not move during the
    // sleep.
    gfx::set_clock_for_test(nullptr);
    const uint64_t a = quib_ui_time_ms();
    timespec ts{0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    const uint64_t b = quib_ui_time_ms();
    // The lower bound leaves one millisecond of slack. The upper one is wide enough for a busy
    // machine and still catches a wrong unit: 20 ms counted in microseconds would give about
    // 20000.
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(b - a, 1000u);
}

// ---- Dirty list ------------------------------------------------------------------------------

TEST_F(GfxTest, DirtyListMergesClampsAndOverflows) {
    // Rectangles are added in order, and the list is compared in order. In the grown case, the
    // third one spans columns 5..34 and is merged into the first, which becomes 0..34. That now
    // overlaps the second entry at column 30, yet both stay, because a merge is not followed by
    // another pass over the list.
    struct Case {
        const char *name;
        std::vector<Rect> adds;
        std::vector<Rect> want;
        bool full;
    } cases[] = {
        {"touching edges stay apart",
         {{0, 0, 10, 10}, {10, 0, 10, 10}},
         {{0, 0, 10, 10}, {10, 0, 10, 10}},
         false},
        {"overlap merges to bounding box",
         {{0, 0, 10, 10}, {5, 5, 10, 10}},
         {{0, 0, 15, 15}},
         false},
        {"grown entry is not compared again",
         {{0, 0, 10, 10}, {30, 0, 10, 10}, {5, 0, 30, 5}},
         {{0, 0, 35, 10}, {30, 0, 10, 10}},
         false},
        {"negative origin folds into size", {{-5, -5, 10, 10}}, {{0, 0, 5, 5}}, false},
        {"cut at right and bottom", {{470, 710, 20, 20}}, {{470, 710, 10, 10}}, false},
        {"outside or empty ignored",
         {{480, 0, 10, 10}, {0, 720, 5, 5}, {0, 0, 0, 5}, {0, 0, 5, -1}, {-20, 0, 10, 10}},
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        init_surface();
        for (const Rect &r : c.adds) quib_gfx_mark_dirty(r.x, r.y, r.w, r.h);
        EXPECT_EQ(dirty_list(), c.want);
        EXPECT_EQ(gfx::dirty_is_full(), c.full);
    }
}

TEST_F(GfxTest, ThirteenthDisjointRectangleMakesEverythingDirty) {
    init_surface();
    // Twelve entries are the limit. The gaps of ten columns between them keep any from merging, so
    // each takes a place of its own.
    for (int i = 0; i < 12; ++i) quib_gfx_mark_dirty(i * 20, 0, 10, 10);
    EXPECT_EQ(gfx::dirty_count(), 12);
    EXPECT_FALSE(gfx::dirty_is_full());
    quib_gfx_mark_dirty(0, 100, 10, 10);
    EXPECT_TRUE(gfx::dirty_is_full());
    // The list is emptied once everything is dirty: the surface is described either by rectangles
    // or by the full flag, not by both.
    EXPECT_EQ(gfx::dirty_count(), 0);
    quib_gfx_mark_dirty(0, 200, 10, 10); // nothing is added while everything is dirty
    EXPECT_EQ(gfx::dirty_count(), 0);
    quib_gfx_dirty_reset();
    EXPECT_FALSE(gfx::dirty_is_full());
    quib_gfx_mark_full();
    EXPECT_TRUE(gfx::dirty_is_full());
}

TEST_F(GfxTest, DirtyRectanglesAreIntersectedWithTheClip) {
    init_surface();
    quib_gfx_clip_push(100, 100, 200, 200);
    // Columns and rows 0..149 meet the clip at 100..149, which leaves 50 by 50. The next rectangle
    // ends before the clip begins and adds nothing.
    quib_gfx_mark_dirty(0, 0, 150, 150);
    quib_gfx_mark_dirty(0, 0, 50, 50);
    EXPECT_EQ(dirty_list(), (std::vector<Rect>{{100, 100, 50, 50}}));
}

// ---- Clip stack ------------------------------------------------------------------------------

TEST_F(GfxTest, ClipPushesIntersectAndOverflowIsIgnored) {
    init_surface();
    quib_gfx_clip_push(10, 10, 100, 100);
    // Columns 50..249 cut to 10..109 leave 50..109, and rows -20..79 leave 10..79. Right and
    // bottom are the first column and row outside the box, which is why column 110 is not
    // contained.
    quib_gfx_clip_push(50, -20, 200, 100);
    gfx::Box b = gfx::clip_cur();
    EXPECT_EQ(b.left, 50);
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.right, 110);
    EXPECT_EQ(b.bottom, 80);
    EXPECT_TRUE(gfx::clip_contains(50, 10));
    EXPECT_FALSE(gfx::clip_contains(110, 10));
    EXPECT_FALSE(gfx::clip_contains(49, 10));

    // A push with a real size counts even if nothing remains visible, so its pop stays balanced. A
    // push with zero width or height, as below, adds no entry, and a pop meant for it would take
    // away somebody else's box.
    quib_gfx_clip_push(500, 500, 10, 10); // disjoint: an empty box, still pushed
    b = gfx::clip_cur();
    EXPECT_EQ(b.right, b.left);
    EXPECT_FALSE(gfx::clip_contains(b.left, b.top));
    quib_gfx_clip_push(0, 0, 0, 10); // empty rectangle: ignored
    EXPECT_EQ(gfx::clip_depth(), 3);

    while (gfx::clip_depth() < gfx::kMaxClip) quib_gfx_clip_push(0, 0, 480, 720);
    quib_gfx_clip_push(1, 1, 1, 1); // a seventeenth push is ignored
    EXPECT_EQ(gfx::clip_depth(), gfx::kMaxClip);
    // Every box pushed on top of the empty one is cut down to it, so the left edge has not moved
    // although the stack filled up.
    EXPECT_EQ(gfx::clip_cur().left, b.left);

    // Twenty pops are more than the stack can hold. With no box left, the clip is the surface
    // itself.
    for (int i = 0; i < 20; ++i) quib_gfx_clip_pop(); // extra pops are harmless
    EXPECT_EQ(gfx::clip_depth(), 0);
    EXPECT_TRUE(gfx::clip_contains(479, 719));
    EXPECT_FALSE(gfx::clip_contains(480, 0));
}

TEST_F(GfxTest, ClipBoxesKeptOverShutdownShrinkToASmallerSurface) {
    init_surface(480, 720);
    quib_gfx_clip_push(0, 0, 480, 720);
    // Columns 300..399 lie wholly beyond the later surface of 100 columns. The box collapses to
    // left 100 and right 100, which is empty, rather than wrapping or keeping its old edges.
    quib_gfx_clip_push(300, 50, 100, 100);
    init_surface(100, 100); // shutdown keeps the stack; the new surface is smaller
    EXPECT_EQ(gfx::clip_depth(), 2);
    EXPECT_EQ(gfx::clip_cur(), (gfx::Box{100, 50, 100, 100}));
    quib_ui_put_px(350, 60, 0xFFFFFF); // inside the old box, outside the new surface
    quib_gfx_clip_pop();
    // Popping uncovers the outer box, which has been cut to the new surface as well, not just the
    // one that was on top.
    EXPECT_EQ(gfx::clip_cur(), (gfx::Box{0, 0, 100, 100}));
    quib_ui_put_px(99, 99, 0xFFFFFF);
    EXPECT_EQ(raw_px(99, 99), 0xFFFFu);
}

// ---- Presentation ------------------------------------------------------------------------------

TEST_F(GfxTest, FrameCapDefersWithoutLosingDirtyState) {
    init_surface();
    // No frame has been presented yet, so the cap does not hold this one back. The next flush
    // comes 5 ms later and is deferred, but its rectangle stays in the list for the flush that is
    // due.
    quib_ui_flush_region(0, 0, 10, 10);
    EXPECT_EQ(quib_ui_frames_presented(), 1u);
    FakeClock::advance(5);
    quib_ui_flush_region(20, 20, 10, 10);
    EXPECT_EQ(quib_ui_frames_presented(), 1u);
    EXPECT_EQ(dirty_list(), (std::vector<Rect>{{20, 20, 10, 10}}));
    FakeClock::advance(11); // 16 ms after the first frame: the 60 Hz interval has passed
    quib_ui_flush();
    EXPECT_EQ(quib_ui_frames_presented(), 2u);
    EXPECT_EQ(gfx::dirty_count(), 0);
}

TEST_F(GfxTest, NothingDirtyPresentsNoFrame) {
    init_surface();
    quib_ui_flush();
    EXPECT_EQ(quib_ui_frames_presented(), 0u);
}

TEST_F(GfxTest, AlwaysMaxPresentsEveryFlush) {
    init_surface();
    quib_ui_set_refresh_always_max(1);
    // The clock does not move between these flushes, so under the cap only the first would be
    // presented. Once the setting is off, the cap applies again at once and the sixth flush is
    // deferred.
    for (int i = 0; i < 5; ++i) quib_ui_flush_region(0, 0, 1, 1);
    EXPECT_EQ(quib_ui_frames_presented(), 5u);
    quib_ui_set_refresh_always_max(0);
    quib_ui_flush_region(0, 0, 1, 1);
    EXPECT_EQ(quib_ui_frames_presented(), 5u);
}

TEST_F(GfxTest, RefreshRateSetterAcceptsOnlyKnownRates) {
    init_surface();
    struct Case {
        // Each row builds on the one before: 45 is refused and leaves the initial 60, and 0 is
        // refused and leaves the 30 just set. The accepted rates are 15, 30 and 60.
        int set, want;
    } cases[] = {{45, 60}, {30, 30}, {0, 30}, {15, 15}, {60, 60}};
    for (const Case &c : cases) {
        quib_ui_set_refresh_rate(c.set);
        EXPECT_EQ(quib_ui_effective_rate(), c.want) << "after set " << c.set;
    }
    quib_ui_set_refresh_rate(30);
    // The first frame goes out at once and starts the interval. The second request at 32 ms is one
    // millisecond early, so it waits.
    quib_ui_flush_region(0, 0, 1, 1);
    FakeClock::advance(32); // the 30 Hz interval is 33 ms
    quib_ui_flush_region(0, 0, 1, 1);
    EXPECT_EQ(quib_ui_frames_presented(), 1u);
    FakeClock::advance(1);
    quib_ui_flush();
    EXPECT_EQ(quib_ui_frames_presented(), 2u);
}

TEST_F(GfxTest, HoldCollectsUntilReleased) {
    init_surface();
    quib_gfx_flush_hold(1);
    // A region flush under hold still adds its rectangle before it returns without presenting, so
    // nothing drawn in the meantime is lost.
    quib_ui_flush_region(5, 5, 10, 10);
    quib_ui_flush();
    EXPECT_EQ(quib_ui_frames_presented(), 0u);
    EXPECT_EQ(dirty_list(), (std::vector<Rect>{{5, 5, 10, 10}}));
    quib_gfx_flush_hold(0);
    quib_ui_flush();
    EXPECT_EQ(quib_ui_frames_presented(), 1u);
}

// ---- Int extremes ----------------------------------------------------------------------------

// Every public call that takes geometry, fed the int extremes one argument at a time and all
// at once. The sanitizer builds turn any overflow or stray write into a failure; here the
// dirty list and the clip stack must stay inside the surface.
struct GeometryCall {
    // One public call in table form. The function reads its arguments by position, so the typical
    // list must hold as many entries as the function uses.
    const char *name;
    std::vector<int> normal; // a typical argument list
    std::function<void(const std::vector<int> &)> call;
};

std::vector<GeometryCall> geometry_calls() {
    // Static because the functions in the table read it after this one has returned. Only the
    // first pixel is given, opaque in part; the other fifteen are zero and transparent.
    static const uint8_t rgba[4 * 4 * 4] = {255, 255, 255, 200};
    using A = const std::vector<int> &;
    return {
        {"put_px", {10, 10}, [](A a) { quib_ui_put_px(a[0], a[1], 0xFFFFFF); }},
        {"mark_dirty", {10, 10, 20, 20}, [](A a) { quib_gfx_mark_dirty(a[0], a[1], a[2], a[3]); }},
        {"clip_push",
         {10, 10, 20, 20},
         [](A a) {
             // The push alone would only store a box, so a fill over the whole surface follows to
             // put its edges to use. If the rectangle was empty and the push ignored, the pop
             // meets an empty stack and does nothing.
             quib_gfx_clip_push(a[0], a[1], a[2], a[3]);
             quib_ui_fill_rect(0, 0, 480, 720, 0x123456);
             quib_gfx_clip_pop();
         }},
        {"flush_region", {10, 10, 20, 20},
         [](A a) { quib_ui_flush_region(a[0], a[1], a[2], a[3]); }},
        {"fill_rect", {10, 10, 20, 20},
         [](A a) { quib_ui_fill_rect(a[0], a[1], a[2], a[3], 0xFFFFFF); }},
        {"fill_rect_alpha", {10, 10, 20, 20, 128},
         [](A a) { quib_ui_fill_rect_alpha(a[0], a[1], a[2], a[3], 0xFFFFFF, a[4]); }},
        {"draw_rect", {10, 10, 20, 20},
         [](A a) { quib_ui_draw_rect(a[0], a[1], a[2], a[3], 0xFFFFFF); }},
        {"fill_round", {10, 10, 40, 40, 8},
         [](A a) { quib_gfx_fill_round(a[0], a[1], a[2], a[3], a[4], 0xFFFFFF); }},
        {"draw_rect_round", {10, 10, 40, 40, 8},
         [](A a) { quib_ui_draw_rect_round(a[0], a[1], a[2], a[3], a[4], 0xFFFFFF); }},
        {"fill_round_alpha", {10, 10, 40, 40, 8, 100},
         [](A a) { quib_gfx_fill_round_alpha(a[0], a[1], a[2], a[3], a[4], 0xFFFFFF, a[5]); }},
        {"fill_circle", {100, 100, 30},
         [](A a) { quib_gfx_fill_circle(a[0], a[1], a[2], 0xFFFFFF); }},
        {"line", {10, 10, 300, 200, 6},
         [](A a) { quib_gfx_line(a[0], a[1], a[2], a[3], a[4], 0xFFFFFF); }},
        {"ring_arc", {240, 200, 30, 4, 90, 270},
         [](A a) { quib_gfx_ring_arc(a[0], a[1], a[2], a[3], a[4], a[5], 0xFFFFFF); }},
        {"blit_icon", {0, 100, 0, 16, 14},
         [](A a) { quib_gfx_blit_icon(a[0], a[1], a[2], a[3], 0xFFFFFF, a[4]); }},
        // The image is 4 by 4: its size stays, only where it lands and how opaque it is vary.
        {"blit_rgba", {10, 10, 255},
         [](A a) { quib_gfx_blit_rgba(a[0], a[1], 4, 4, rgba, a[2]); }},
        {"text", {10, 10, 20}, [](A a) { quib_ui_text(a[0], a[1], "Ab!", a[2], 0xFFFFFF); }},
        {"text_right", {100, 10, 20},
         [](A a) { quib_ui_text_right(a[0], a[1], "Ab!", a[2], 0xFFFFFF); }},
        {"text_center", {100, 10, 20},
         [](A a) { quib_ui_text_center(a[0], a[1], "Ab!", a[2], 0xFFFFFF); }},
        {"text_measure", {20},
         [](A a) {
             // The width may come out as zero for extreme sizes, but the height has to stay
             // positive.
             EXPECT_GE(quib_ui_text_width("Ab!", a[0]), 0);
             EXPECT_GT(quib_ui_text_height(a[0]), 0);
         }},
    };
}

void expect_state_inside_surface() {
    // A dirty rectangle that is empty or reaches past the surface would later be used as a copy
    // range, so the check runs after every single call and names the argument that broke it.
    const Box surface{0, 0, quib_ui_width(), quib_ui_height()};
    for (int i = 0; i < gfx::dirty_count(); ++i) {
        const Rect r = gfx::dirty_at(i);
        ASSERT_TRUE(r.w > 0 && r.h > 0 && contains(surface, box_of(r))) << r.x << "," << r.y;
    }
    ASSERT_TRUE(contains(surface, gfx::clip_cur()));
}

TEST_F(GfxTest, GeometryCallsTakeTheIntExtremes) {
    // INT_MIN has no positive counterpart, while INT_MIN + 1 does. INT_MAX - 5 is itself a valid
    // coordinate but overflows as soon as an ordinary size such as 20 is added.
    constexpr int kExtremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 5, INT_MAX};
    for (int bpp : {16, 32}) {
        init_surface(480, 720, bpp);
        quib_ui_set_refresh_always_max(1);
        // 100 + (INT_MAX - 5) does not fit in an int, so the right edge has to be cut to 480
        // without forming that sum.
        quib_gfx_clip_push(100, 0, INT_MAX - 5, 10); // cut to the surface, no overflow
        EXPECT_EQ(gfx::clip_cur(), (Box{100, 0, 480, 10}));
        quib_gfx_clip_pop();
        for (const GeometryCall &c : geometry_calls()) {
            // The index deliberately runs one past the last argument; that extra round replaces
            // all of them together.
            for (std::size_t arg = 0; arg <= c.normal.size(); ++arg)
                for (int v : kExtremes) {
                    std::vector<int> a = c.normal;
                    if (arg == c.normal.size()) // the last round: every argument at once
                        std::fill(a.begin(), a.end(), v);
                    else
                        a[arg] = v;
                    SCOPED_TRACE(testing::Message() << bpp << " " << c.name << " arg " << arg
                                                    << " = " << v);
                    c.call(a);
                    expect_state_inside_surface();
                    // Emptying the list early keeps it below twelve entries. Past that limit it
                    // would turn into the full flag with no rectangles, and the check above would
                    // have nothing left to examine.
                    if (gfx::dirty_count() > 8) quib_ui_flush();
                }
        }
    }
}

// ---- Device copies ---------------------------------------------------------------------------

// Device memory with guard bytes on both sides; everything outside the mapping must survive.
struct GuardedDevice {
    static constexpr std::size_t kGuard = 4096;
    // Every byte starts with this value, so a 16-bit pixel that was never written reads back as
    // 0xA5A5.
    static constexpr uint8_t kFill = 0xA5;
    // The attached device points straight into this vector, so it must not be resized, and the
    // object must not be copied or moved while it is attached.
    std::vector<uint8_t> mem;
    int line, xres, yres;
    GuardedDevice(int line_length, int w, int h)
        : mem(kGuard * 2 + static_cast<std::size_t>(line_length) * h, kFill), line(line_length),
          xres(w), yres(h) {
        // The depth comes from the current back buffer, so the surface has to be initialised
        // before a device is made. The mapping begins after the front guard and ends before the
        // rear one.
        gfx::attach_device_for_test(mem.data() + kGuard, static_cast<std::size_t>(line) * h,
                                    device_var(w, h, quib_ui_back_buf_bpp()), line);
    }
    uint8_t *dev() { return mem.data() + kGuard; }
    bool guards_intact() const {
        // One loop walks both guards, the front from its start and the rear backwards from the
        // last byte.
        for (std::size_t i = 0; i < kGuard; ++i)
            if (mem[i] != kFill || mem[mem.size() - 1 - i] != kFill) return false;
        return true;
    }
    uint16_t px16(int x, int y) {
        uint16_t v;
        std::memcpy(&v, dev() + static_cast<std::size_t>(y) * line + 2 * x, 2);
        return v;
    }
};

// Writes straight into the back buffer, which marks nothing dirty, so a test has to mark the areas
// it wants presented. The byte values step by 7, so neighbouring pixels differ and a copy that is
// shifted by a column or a row shows up.
void fill_surface_pattern() {
    uint8_t *bb = quib_ui_back_buf();
    const std::size_t n = static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height();
    for (std::size_t i = 0; i < n; ++i) bb[i] = static_cast<uint8_t>(i * 7 + 3);
}

TEST_F(GfxTest, PaddedDeviceRowsLandAtTheDeviceLineLength) {
    init_surface(480, 720, 16);
    quib_ui_set_fullscreen(1); // every device row is compared: no bar rows
    GuardedDevice d(1024, 480, 720); // 960 visible bytes in a 1024-byte line
    fill_surface_pattern();
    quib_ui_set_refresh_always_max(1);

    quib_gfx_mark_full();
    // This flush takes the path for a full surface; the one further down takes the path for a
    // single rectangle. Both have to step by 1024 bytes on the device and by 960 in the back
    // buffer.
    quib_ui_flush();
    for (int y : {0, 1, 359, 719})
        for (int x : {0, 1, 240, 479}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_EQ(d.px16(x, y), raw_px(x, y));
        }
    for (int y = 0; y < 720; ++y) // the padding of every line is left alone
        for (int b = 960; b < 1024; ++b)
            ASSERT_EQ(d.dev()[static_cast<std::size_t>(y) * 1024 + b], GuardedDevice::kFill);
    EXPECT_TRUE(d.guards_intact());

    // Clearing the device first makes the second copy visible on its own: a pixel just outside the
    // rectangle must still read zero.
    std::fill(d.dev(), d.dev() + 1024 * 720, uint8_t{0});
    quib_gfx_mark_dirty(470, 700, 50, 50); // cut to the surface: columns 470..479, rows 700..719
    quib_ui_flush();
    EXPECT_EQ(d.px16(470, 700), raw_px(470, 700));
    EXPECT_EQ(d.px16(479, 719), raw_px(479, 719));
    EXPECT_EQ(d.px16(469, 700), 0);
    EXPECT_EQ(d.px16(470, 699), 0);
    EXPECT_TRUE(d.guards_intact());
}

TEST_F(GfxTest, SurfaceLargerThanDeviceNeverWritesOutsideTheMapping) {
    for (int bpp : {16, 32}) {
        SCOPED_TRACE(bpp);
        init_surface(600, 800, bpp);
        // The line is 992 bytes at 16 bits and 1952 at 32, each with 32 bytes of padding. The
        // surface is 120 columns wider and 80 rows taller than the device.
        GuardedDevice d(480 * bpp / 8 + 32, 480, 720);
        fill_surface_pattern();
        quib_ui_set_refresh_always_max(1);
        quib_gfx_mark_full();
        quib_ui_flush();
        // Columns 400..599 and rows 700..799 fit inside the surface, but the device ends at column
        // 479 and row 719, so only an 80 by 20 corner may be copied.
        quib_gfx_mark_dirty(400, 700, 200, 100);
        quib_ui_flush();
        EXPECT_TRUE(d.guards_intact());
        const int bpp_bytes = bpp / 8;
        // Compares the last pixel of the device with the same coordinates in the surface. Each
        // side uses its own line length, which shows that the cut shortens rows without shifting
        // them.
        EXPECT_EQ(std::memcmp(d.dev() + 719 * d.line + 479 * bpp_bytes,
                              quib_ui_back_buf() + 719 * quib_ui_back_buf_pitch() + 479 * bpp_bytes,
                              bpp_bytes),
                  0);
        // The device object dies at the end of this round, so it is detached before the next one
        // sets up a new surface.
        gfx::detach_device_for_test();
    }
}

TEST_F(GfxTest, ProtectedTopBandIsNeverWritten) {
    init_surface(480, 720, 16);
    GuardedDevice d(960, 480, 720);
    fill_surface_pattern();
    quib_ui_set_refresh_always_max(1);
    gfx::set_top_band_for_test(28);

    quib_gfx_mark_full();
    quib_ui_flush();
    // Row 27 is the last row of the band and still holds the fill value, while row 28 is the first
    // one copied.
    EXPECT_EQ(d.px16(0, 27), 0xA5A5);
    EXPECT_EQ(d.px16(0, 28), raw_px(0, 28));

    // The device now starts from zero, so the rows of the band must read 0 in the checks that
    // follow, not the fill value.
    std::fill(d.dev(), d.dev() + 960 * 720, uint8_t{0});
    quib_gfx_mark_dirty(10, 0, 10, 20);   // wholly inside the band: skipped
    quib_gfx_mark_dirty(100, 20, 10, 20); // straddles it: only rows 28..39 copied
    quib_ui_flush();
    EXPECT_EQ(d.px16(10, 10), 0);
    EXPECT_EQ(d.px16(100, 27), 0);
    EXPECT_EQ(d.px16(100, 28), raw_px(100, 28));
    EXPECT_EQ(d.px16(109, 39), raw_px(109, 39));
    EXPECT_TRUE(d.guards_intact());
}

// ---- Device pixel layouts -------------------------------------------------------------------

// What the back-buffer pixel at (x, y) should become in a device field of `length` bits:
// widened to 8 bits by replication, then cut to the field's high bits.
uint32_t field_value(int channel8, int length) {
    // Full strength stays full strength: 255 >> 3 is 31 in a 5-bit field. A field of length zero
    // shifts by eight and gives 0.
    return static_cast<uint32_t>(channel8) >> (8 - length);
}

uint32_t expected_device_px(int x, int y, const gfx::PixelLayout &l) {
    const Rgb c = read_px(x, y);
    // Each channel is cut to its field and moved to the field's offset. The transparency field is
    // filled with ones, so one bit at offset 15 adds 0x8000 and a field of length zero adds
    // nothing.
    return field_value(c.r, l.red.length) << l.red.offset |
           field_value(c.g, l.green.length) << l.green.offset |
           field_value(c.b, l.blue.length) << l.blue.offset |
           ((1u << l.transp.length) - 1) << l.transp.offset;
}

uint32_t device_px(const uint8_t *mem, int line, int bytes, int x, int y) {
    const uint8_t *p = mem + static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * bytes;
    uint32_t v = 0;
    // Goes from the last byte to the first, so the first byte in memory ends up lowest: 34 12
    // reads as 0x1234. Working by bytes also covers packed pixels of three bytes.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The reported and the expected layouts differ when the report cannot be used as it stands. Red at
// offset 12 with 5 bits would need 17 bits, so a 16-bit device is treated as RGB565, and missing
// fields fall back to the usual layout for the depth.
struct LayoutCase {
    const char *name;
    int bpp;              // device depth
    gfx::PixelLayout var; // the bitfields the device reports
    gfx::PixelLayout want; // how its pixels must come out
};

// A layout gives the bytes per pixel, then red, green, blue and transparency, each as an offset
// and a length in bits.
constexpr gfx::PixelLayout kRgb565{2, {11, 5}, {5, 6}, {0, 5}, {0, 0}};
constexpr gfx::PixelLayout kRgbx8888{4, {24, 8}, {16, 8}, {8, 8}, {0, 8}};
constexpr gfx::PixelLayout kRgb888{3, {16, 8}, {8, 8}, {0, 8}, {0, 0}};
constexpr gfx::PixelLayout kNone{0, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

// clang-format off
constexpr LayoutCase kLayouts[] = {
    {"RGB565, as the back buffer",    16, kRgb565, kRgb565},
    {"BGR565",                         16, {2, {0, 5}, {5, 6}, {11, 5}, {0, 0}}, {2, {0, 5}, {5, 6}, {11, 5}, {0, 0}}},
    {"XRGB1555",                       16, {2, {10, 5}, {5, 5}, {0, 5}, {0, 0}}, {2, {10, 5}, {5, 5}, {0, 5}, {0, 0}}},
    {"ARGB1555, opaque",               16, {2, {10, 5}, {5, 5}, {0, 5}, {15, 1}}, {2, {10, 5}, {5, 5}, {0, 5}, {15, 1}}},
    {"no bitfields at 16",             16, kNone, kRgb565},
    {"a field past 16 bits",           16, {2, {12, 5}, {5, 6}, {0, 5}, {0, 0}}, kRgb565},
    {"RGB888 packed",                  24, kRgb888, kRgb888},
    {"BGR888 packed",                  24, {3, {0, 8}, {8, 8}, {16, 8}, {0, 0}}, {3, {0, 8}, {8, 8}, {16, 8}, {0, 0}}},
    {"no bitfields at 24",             24, kNone, kRgb888},
    {"RGBX8888, as the back buffer",   32, kRgbx8888, kRgbx8888},
    {"RGBX8888 without transparency", 32, {4, {24, 8}, {16, 8}, {8, 8}, {0, 0}}, kRgbx8888},
    {"XRGB8888",                       32, {4, {16, 8}, {8, 8}, {0, 8}, {0, 0}}, {4, {16, 8}, {8, 8}, {0, 8}, {0, 0}}},
    {"ABGR8888",                       32, {4, {0, 8}, {8, 8}, {16, 8}, {24, 8}}, {4, {0, 8}, {8, 8}, {16, 8}, {24, 8}}},
    {"ARGB8888",                       32, {4, {16, 8}, {8, 8}, {0, 8}, {24, 8}}, {4, {16, 8}, {8, 8}, {0, 8}, {24, 8}}},
    {"no bitfields at 32",             32, kNone, kRgbx8888},
    {"a field past 32 bits",           32, {4, {28, 8}, {8, 8}, {0, 8}, {0, 0}}, kRgbx8888},
};
// clang-format on

// Each channel alone at its lowest step and at full strength, black, white and a mix.
constexpr uint32_t kEdgeColours[] = {0x000000, 0x080000, 0xFF0000, 0x000400, 0x00FF00,
                                     0x000008, 0x0000FF, 0xFFFFFF, 0x123456, 0xEDCBA9};

TEST_F(GfxTest, PresentationConvertsIntoEveryDeviceLayout) {
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.name);
        // Only a 32-bit device gets a 32-bit surface. The 16-bit and 24-bit devices are both fed
        // from a 16-bit one, so the packed 24-bit layouts are tested as a widening from RGB565.
        init_surface(16, 4, c.bpp == 32 ? 32 : 16);
        quib_ui_set_fullscreen(1); // every device row is compared: no bar rows
        // The extra eight bytes make a line of 56 bytes at 24 bits, for instance, so a copy that
        // assumes tightly packed rows lands in the wrong place.
        const int bytes = c.bpp / 8, line = 16 * bytes + 8; // padded lines
        std::vector<uint8_t> mem(static_cast<std::size_t>(line) * 4, 0xA5);
        gfx::attach_device_for_test(mem.data(), mem.size(), device_var(16, 4, c.bpp, c.var), line);
        quib_ui_set_refresh_always_max(1);
        // One column for each edge colour, and a mixed colour in the remaining six, so that all
        // sixteen columns are filled.
        for (int i = 0; i < 10; ++i) quib_ui_fill_rect(i, 0, 1, 4, kEdgeColours[i]);
        quib_ui_fill_rect(10, 0, 6, 4, 0x3C7AB1);

        quib_ui_flush(); // whole surface
        // Overwriting the row that was just presented forces the next flush to produce it again.
        // The same is done for rows 1 and 2, while row 3 keeps what the first flush wrote.
        std::fill(mem.begin(), mem.begin() + line, uint8_t{0xA5});
        quib_gfx_mark_dirty(0, 0, 16, 1); // one rectangle of whole rows
        quib_ui_flush();
        std::fill(mem.begin() + line, mem.begin() + 2 * line, uint8_t{0xA5});
        quib_gfx_mark_dirty(0, 1, 16, 1);
        quib_ui_flush();
        std::fill(mem.begin() + 2 * line, mem.begin() + 3 * line, uint8_t{0xA5});
        // The two rectangles only touch at column 3, so they are not merged and each is converted
        // as a run of its own.
        quib_gfx_mark_dirty(0, 2, 3, 1); // short runs: no whole vector of pixels
        quib_gfx_mark_dirty(3, 2, 13, 1); // a vector and a few more, from an odd column
        quib_ui_flush();
        // By now the rows come from different routes: 0 and 1 from rectangles of one whole row, 2
        // from two partial runs and 3 from the first flush. All of them must give the same pixels.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(device_px(mem.data(), line, bytes, x, y), expected_device_px(x, y, c.want))
                    << "at " << x << "," << y;
            for (int b = 16 * bytes; b < line; ++b) // the padding is never written
                ASSERT_EQ(mem[static_cast<std::size_t>(y) * line + b], 0xA5);
        }
        gfx::detach_device_for_test();
    }
}

TEST_F(GfxTest, APannedDisplayShowsThePresentedPage) {
    init_surface(480, 720, 16);
    quib_ui_set_fullscreen(1); // every device row is compared: no bar rows
    fill_surface_pattern();
    quib_ui_set_refresh_always_max(1);
    struct Case {
        int xoffset, yoffset, page_rows; // rows of device memory
        // In the last case an offset of 720 would need 1440 rows, but the memory has just 720, so
        // the offset is not used and the picture lands at the origin. In the second case columns
        // 16..495 fit into the 512 available.
        int shown_x, shown_y;            // where the surface's origin lands
    } cases[] = {{0, 720, 1440, 0, 720}, {16, 0, 720, 16, 0}, {0, 720, 720, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.xoffset << "," << c.yoffset);
        const int line = 512 * 2;
        // Memory starts at zero and the pattern's first pixel is not zero, so a hidden pixel that
        // reads 0 was not written.
        std::vector<uint8_t> mem(static_cast<std::size_t>(line) * c.page_rows, 0);
        fb_var_screeninfo var = device_var(480, 720, 16);
        var.xres_virtual = 512;
        var.yres_virtual = static_cast<uint32_t>(c.page_rows);
        var.xoffset = static_cast<uint32_t>(c.xoffset);
        var.yoffset = static_cast<uint32_t>(c.yoffset);
        gfx::attach_device_for_test(mem.data(), mem.size(), var, line);
        quib_gfx_mark_full();
        quib_ui_flush();
        const auto at = [&](int x, int y) {
            return static_cast<uint32_t>(device_px(mem.data(), line, 2, x, y));
        };
        EXPECT_EQ(at(c.shown_x, c.shown_y), raw_px(0, 0));
        EXPECT_EQ(at(c.shown_x + 479, c.shown_y + 719), raw_px(479, 719));
        if (c.shown_y > 0) {
            EXPECT_EQ(at(0, 0), 0u); // the hidden page is left alone
        }
        // With a sideways offset the columns before the visible part belong to no shown pixel and
        // must stay as they were.
        if (c.shown_x > 0) {
            EXPECT_EQ(at(0, c.shown_y), 0u);
        }
        gfx::detach_device_for_test();
    }
}

// ---- Governor --------------------------------------------------------------------------------

uint64_t g_copy_cost_ms = 0;
// Stands in for a slow device: every copy call takes g_copy_cost_ms of the fake clock.
void slow_copy(void *dst, const void *src, std::size_t n) {
    // The clock moves during the copy itself, so code that reads the time before and after it sees
    // exactly this cost.
    std::memcpy(dst, src, n);
    FakeClock::advance(g_copy_cost_ms);
}

// Presents n full frames, each one frame interval after the previous copy finished.
void present_frames(int n) {
    for (int i = 0; i < n; ++i) {
        // 100 ms is longer than the interval at 15 Hz, about 66 ms, so the cap defers none of
        // these frames at any rate the governor can choose.
        FakeClock::advance(100);
        quib_gfx_mark_full();
        quib_ui_flush();
    }
}

TEST_F(GfxTest, GovernorDropsAfterASlowWindowAndBumpsAfterFourCheapOnes) {
    init_surface(480, 720, 16);
    // The device line equals the surface pitch of 960 bytes, so a full frame can go out in one
    // copy. The budgets below count on that: copying row by row would charge the cost 720 times.
    GuardedDevice d(960, 480, 720);
    gfx::set_device_copy_for_test(slow_copy);

    g_copy_cost_ms = 20; // above the 16 ms budget at 60 Hz
    // A window is twelve frames. After eleven slow ones the rate has not moved, and the twelfth
    // closes the window and halves it.
    present_frames(11);
    EXPECT_EQ(quib_ui_effective_rate(), 60);
    present_frames(1);
    EXPECT_EQ(quib_ui_effective_rate(), 30);
    // At 30 Hz a window counts as cheap when twice its cost is below 33 ms. Here 2 * 20 = 40 is
    // not, so this window leaves the count of cheap ones at zero.
    present_frames(12); // 20 ms fits the 33 ms budget but is not cheap
    EXPECT_EQ(quib_ui_effective_rate(), 30);

    g_copy_cost_ms = 16; // 2 * 16 < 33: cheap
    // Three windows of twelve. Each one is cheap and raises the count, but the rate moves only on
    // the fourth, after which the count starts again from zero.
    present_frames(36);
    EXPECT_EQ(gfx::governor_low_windows(), 3);
    EXPECT_EQ(quib_ui_effective_rate(), 30);
    present_frames(12); // the fourth cheap window in a row
    EXPECT_EQ(quib_ui_effective_rate(), 60);
    EXPECT_EQ(gfx::governor_low_windows(), 0);

    g_copy_cost_ms = 100;
    present_frames(24); // two slow windows: 60 -> 30 -> 15, and never below 15
    EXPECT_EQ(quib_ui_effective_rate(), 15);
    present_frames(12);
    EXPECT_EQ(quib_ui_effective_rate(), 15);
}

TEST_F(GfxTest, GovernorNeverBumpsPastTheConfiguredRate) {
    init_surface(480, 720, 16);
    GuardedDevice d(960, 480, 720);
    gfx::set_device_copy_for_test(slow_copy);
    quib_ui_set_refresh_rate(30);
    g_copy_cost_ms = 0;
    // Eight cheap windows are twice what a rise needs, so it is the configured 30 Hz that holds
    // the rate down and not a lack of evidence.
    present_frames(12 * 8);
    EXPECT_EQ(quib_ui_effective_rate(), 30);
}

TEST_F(GfxTest, MemoryOnlyPresentsNeverFeedTheGovernor) {
    init_surface();
    for (int i = 0; i < 11; ++i) gfx::refresh_governor(100, 16); // one short of a slow window
    // If these hundred frames were measured, their zero cost would fill and close the open window.
    // The single sample after them completes it only because it still holds the eleven slow ones.
    present_frames(100);
    EXPECT_EQ(quib_ui_frames_presented(), 100u);
    EXPECT_EQ(quib_ui_effective_rate(), 60);
    gfx::refresh_governor(100, 16); // the window was still open
    EXPECT_EQ(quib_ui_effective_rate(), 30);
}

// ---- Frame dump ------------------------------------------------------------------------------

std::string read_file(const std::string &path) {
    // A file that does not exist gives an empty string and no error, which lets a test check that
    // no dump was written.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(GfxTest, DumpWritesBinaryPpmOfTheBackBuffer) {
    const std::string dump = root_.file("frame.ppm");
    setenv("QUIB_UI_DUMP", dump.c_str(), 1);
    struct Case {
        int bpp;
        uint32_t colour;
        // In 16 bits 0x80 becomes 16 in the five-bit fields and 32 in green. Widened by repeating
        // the high bits, 16 gives 128 + 4 = 132 and 32 gives 128 + 2 = 130.
        uint8_t want[3];
    } cases[] = {{16, 0x808080, {132, 130, 132}},
                 {16, 0xFFFFFF, {255, 255, 255}},
                 {32, 0x808080, {128, 128, 128}},
                 {32, 0x123456, {0x12, 0x34, 0x56}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, colour " << std::hex << c.colour);
        init_surface(5, 3, c.bpp);
        quib_ui_set_refresh_always_max(1);
        // The last pixel of the last row is used, so its colour must be the final three bytes of
        // the file. That checks the row order and the channel order in one place.
        quib_ui_put_px(4, 2, c.colour);
        quib_ui_flush();
        const std::string ppm = read_file(dump);
        const std::string header = "P6\n5 3\n255\n";
        // The header is 11 bytes and fifteen pixels take 45, so the file has 56 bytes and no row
        // padding.
        ASSERT_EQ(ppm.size(), header.size() + 5 * 3 * 3);
        EXPECT_EQ(ppm.substr(0, header.size()), header);
        const auto *last = reinterpret_cast<const uint8_t *>(ppm.data() + ppm.size() - 3);
        EXPECT_EQ(last[0], c.want[0]);
        EXPECT_EQ(last[1], c.want[1]);
        EXPECT_EQ(last[2], c.want[2]);
        EXPECT_EQ(ppm[header.size()], 0); // the zeroed pixel at (0, 0)
    }
    unsetenv("QUIB_UI_DUMP");
}

TEST_F(GfxTest, DumpOnlyForPresentedFramesAndNeverThroughASymlink) {
    const std::string dump = root_.file("frame.ppm");
    setenv("QUIB_UI_DUMP", dump.c_str(), 1);
    init_surface(4, 4);
    quib_ui_flush(); // nothing dirty: no frame, no dump
    EXPECT_EQ(quib_ui_frames_presented(), 0u);
    EXPECT_TRUE(read_file(dump).empty());

    const std::string victim = root_.write("victim", "keep");
    // Creating the link succeeds only if nothing is at the dump path yet, so it also confirms that
    // the flush above left no file.
    ASSERT_EQ(symlink(victim.c_str(), dump.c_str()), 0);
    quib_ui_put_px(0, 0, 0xFFFFFF);
    quib_ui_flush();
    // The frame counts as presented even though its dump was refused: a dump that fails does not
    // hold back the display.
    EXPECT_EQ(quib_ui_frames_presented(), 1u);
    EXPECT_EQ(read_file(victim), "keep");

    // A FIFO at the dump path, with or without a reader, never blocks a frame.
    ASSERT_EQ(unlink(dump.c_str()), 0);
    // The link has just been removed, not the file it pointed to, so the pipe can take over the
    // same name. Nobody reads from it during the first flush, where an ordinary open for writing
    // would wait.
    ASSERT_EQ(mkfifo(dump.c_str(), 0600), 0);
    // The clock does not move in this test, so without this the two frames that follow would be
    // deferred and the pipe never tried.
    quib_ui_set_refresh_always_max(1);
    quib_ui_put_px(1, 0, 0xFFFFFF);
    quib_ui_flush();
    // Opened without blocking because no writer is there; an ordinary open for reading would wait
    // for one.
    unique_fd reader(::open(dump.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    quib_ui_put_px(2, 0, 0xFFFFFF);
    quib_ui_flush();
    EXPECT_EQ(quib_ui_frames_presented(), 3u);
    char byte;
    // Zero means end of file: the pipe is empty and no writer still holds it open. A writer left
    // open would give -1 here instead, and any dumped byte would give 1.
    EXPECT_EQ(::read(reader.get(), &byte, 1), 0);
    unsetenv("QUIB_UI_DUMP");
}

} // namespace
} // namespace quib::test
