// The global overlay's two hooks, with a recording overlay replacing the host one:
// presentation calls the render hook once per presented frame, and a tap the overlay's hit
// test consumes never reaches the application.
#include "internal/quib_path.h"
#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

int g_renders = 0;
bool g_render_flushes = false; // the render hook draws a pixel and flushes it
std::vector<std::pair<int, int>> g_hits, g_taps;

} // namespace

// The host font library stays; this overlay records and consumes taps left of x 10.
extern "C" {
void quib_ui_global_render(void) {
    ++g_renders;
    if (!g_render_flushes) return;
    quib_ui_put_px(7, 7, 0xFFFFFF);
    quib_ui_flush_region(8, 8, 2, 2);
}
int quib_ui_global_hit(int x, int y) {
    g_hits.emplace_back(x, y);
    return x < 10;
}
}

namespace quib::test {
namespace {

constexpr int kPastCooldownKey = 1, kExitKey = 2;

TEST(Overlay, RenderHookRunsOncePerPresentedFrame) {
    g_renders = 0; // a case before this one in the same process may have presented
    ScratchDir root;
    set_path_root(root.path().c_str());
    FakeClock clock(1000);
    ASSERT_EQ(quib_ui_init(nullptr), 0);
    quib_ui_flush(); // the first frame: everything is dirty after init
    EXPECT_EQ(g_renders, 1);
    quib_ui_flush(); // nothing dirty
    FakeClock::advance(5);
    quib_ui_flush_region(0, 0, 1, 1); // deferred by the frame cap
    EXPECT_EQ(g_renders, 1);
    FakeClock::advance(20);
    quib_ui_flush();
    EXPECT_EQ(g_renders, 2);
    quib_ui_shutdown();
    set_path_root(nullptr);
}

TEST(Overlay, AFlushFromTheRenderHookOnlyAddsToTheFrame) {
    ScratchDir root;
    set_path_root(root.path().c_str());
    FakeClock clock(1000);
    ASSERT_EQ(quib_ui_init(nullptr), 0);
    quib_ui_set_refresh_always_max(1);
    quib_ui_flush();
    g_render_flushes = true;
    g_renders = 0;
    quib_gfx_mark_dirty(100, 100, 4, 4);
    const uint64_t frames = quib_ui_frames_presented();
    quib_ui_flush();
    EXPECT_EQ(g_renders, 1);
    EXPECT_EQ(quib_ui_frames_presented(), frames + 1);
    EXPECT_EQ(gfx::dirty_count(), 0); // what the hook added went out with this frame
    g_render_flushes = false;
    quib_ui_shutdown();
    set_path_root(nullptr);
}

TEST(Overlay, ConsumedTapsNeverReachTheApplication) {
    ScratchDir root;
    set_path_root(root.path().c_str()); // no input devices
    FakeClock clock(1000);
    quib_ui_events events{};
    events.on_key = [](int code, int) {
        if (code == kPastCooldownKey) FakeClock::advance(600);
        if (code == kExitKey) quib_ui_request_exit();
    };
    events.on_tap = [](int x, int y) { g_taps.emplace_back(x, y); };
    quib_input_inject(QUIB_EV_KEY, kPastCooldownKey, 1);
    quib_input_inject(QUIB_EV_TAP, 5, 5);
    quib_input_inject(QUIB_EV_TAP, 50, 60);
    quib_input_inject(QUIB_EV_KEY, kExitKey, 1);
    quib_ui_run(&events);
    EXPECT_EQ(g_hits, (std::vector<std::pair<int, int>>{{5, 5}, {50, 60}}));
    EXPECT_EQ(g_taps, (std::vector<std::pair<int, int>>{{50, 60}}));
    set_path_root(nullptr);
}

} // namespace
} // namespace quib::test
