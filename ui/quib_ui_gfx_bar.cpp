// quib_ui_gfx bar: the status bar's collapse state and its timed slide, the strip drawn while
// collapsed, the hot zone the touch reader reads, and the swipe hint under the bar with the
// rows it covers saved and put back. The expanded bar, its flags and its height are
// quib_ui_sys's (reached as upcalls); presentation decides when the slide moves.
//
// Sections: [SECTION] state, [SECTION] swipe hint, [SECTION] collapse, [SECTION] hot zone,
// [SECTION] C API.
#include "quib_ui_gfx.h"

#include "internal/quib_statusbar_rows.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_gfx_testing.h"
#include "internal/quib_upcalls.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quib::gfx {
namespace {

// [SECTION] state ----------------------------------------------------------------------------

// The collapse state, duration and offset survive shutdown.
int g_sbar_collapsed = 0;
int g_sbar_collapse_h = 0; // 0 expanded .. kStatusBarRows collapsed
int g_sbar_collapse_anim_ms = 0;
int g_sbar_collapse_from_h = 0;
uint64_t g_sbar_collapse_start_ms = 0;

// The saved band is freed by shutdown.
int g_hint_last = 0;
uint8_t *g_hint_snap = nullptr; // 5 full rows of the back buffer
int g_hint_snap_y = 0;

constexpr int kHintRows = 5;

int collapse_target() {
    return g_sbar_collapsed ? kStatusBarRows : 0;
}

// [SECTION] swipe hint -----------------------------------------------------------------------

// When no copy can be taken this time, the rows saved earlier (if any) stay.
void hint_snapshot() {
    const int y = std::max(upcall::statusbar_height(), 0);
    g_hint_snap_y = y;
    if (y + kHintRows - 1 >= g_yres) return;
    const auto band = static_cast<std::size_t>(g_line) * kHintRows;
    if (!g_hint_snap) g_hint_snap = static_cast<uint8_t *>(std::malloc(band));
    if (!g_hint_snap) return;
    std::memcpy(g_hint_snap, g_back_buf + static_cast<std::size_t>(y) * g_line, band);
}

// Without saved rows the background colour stands in for what was under the hint.
void hint_restore(int x0, int x1) {
    if (x0 >= x1) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, g_xres);
    if (x0 >= x1) return;
    if (!g_hint_snap) {
        quib_ui_fill_rect(x0, g_hint_snap_y, x1 - x0, kHintRows, upcall::theme()->bg);
        return;
    }
    const auto px = static_cast<std::size_t>(g_bpp / 8);
    const std::size_t off = static_cast<std::size_t>(x0) * px;
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * px;
    for (int r = 0; r < kHintRows; ++r) {
        const int y = g_hint_snap_y + r;
        if (y < 0 || y >= g_yres) continue;
        std::memcpy(g_back_buf + static_cast<std::size_t>(y) * g_line + off,
                    g_hint_snap + static_cast<std::size_t>(r) * g_line + off, bytes);
    }
    dirty_add(x0, g_hint_snap_y, x1 - x0, kHintRows);
}

} // namespace

// [SECTION] collapse -------------------------------------------------------------------------

bool statusbar_collapse_in_transition() {
    return g_sbar_collapse_h != collapse_target();
}

// The slide is computed from the time of the request, so frames that come late only skip
// steps; without frames that draw the bar the offset keeps its value.
void statusbar_collapse_step() {
    const int target = collapse_target();
    if (g_sbar_collapse_h == target) return;
    if (g_sbar_collapse_anim_ms == 0) {
        g_sbar_collapse_h = target;
        return;
    }
    const auto elapsed = static_cast<uint32_t>(quib_ui_time_ms() - g_sbar_collapse_start_ms);
    if (elapsed < static_cast<uint32_t>(g_sbar_collapse_anim_ms)) {
        const int64_t span = target - g_sbar_collapse_from_h;
        g_sbar_collapse_h = g_sbar_collapse_from_h +
                            static_cast<int>(span * static_cast<int64_t>(elapsed) /
                                             static_cast<int64_t>(g_sbar_collapse_anim_ms));
    } else {
        g_sbar_collapse_h = target;
    }
}

int statusbar_collapse_offset_now() {
    return g_sbar_collapse_h;
}

void statusbar_collapsed_render() {
    const quib_theme *th = upcall::theme();
    quib_ui_fill_rect(0, 0, g_xres, kStatusStripRows, th->bg);
    quib_ui_fill_rect(0, kStatusStripRows - 1, g_xres, 1, th->accent);
}

void hint_release() {
    std::free(g_hint_snap);
    g_hint_snap = nullptr;
    g_hint_last = 0;
}

} // namespace quib::gfx

using namespace quib::gfx;

// [SECTION] hot zone -------------------------------------------------------------------------

namespace quib::gfx {
namespace {
// The touch reader classifies pulls on its own thread: it reads the hot zone as one word,
// kept up to date by the main thread whenever what decides it (the bar on, full screen,
// collapsed) changes.
std::atomic<int> g_hotzone{kStatusBarRows};
} // namespace

void refresh_hotzone() {
    g_hotzone.store(upcall::statusbar_active() ? kStatusBarRows : kStatusStripRows,
                    std::memory_order_relaxed);
}

void reset_collapse_for_test() {
    g_sbar_collapsed = g_sbar_collapse_h = g_sbar_collapse_anim_ms = g_sbar_collapse_from_h = 0;
    g_sbar_collapse_start_ms = 0;
    g_hotzone.store(kStatusBarRows, std::memory_order_relaxed);
}
} // namespace quib::gfx

// [SECTION] C API ----------------------------------------------------------------------------

extern "C" void quib_ui_statusbar_set_collapsed(int flag) {
    const int collapsed = flag != 0;
    if (collapsed == g_sbar_collapsed) return;
    g_sbar_collapsed = collapsed;
    refresh_hotzone();
    g_sbar_collapse_from_h = g_sbar_collapse_h;
    g_sbar_collapse_start_ms = quib_ui_time_ms();
    quib_gfx_mark_full();
    quib::upcall::write_statusbar_mode();
}

extern "C" int quib_ui_statusbar_collapsed(void) {
    return g_sbar_collapsed;
}

extern "C" int quib_ui_statusbar_collapse_offset(void) {
    return g_sbar_collapse_h;
}

extern "C" int quib_ui_statusbar_animating(void) {
    return statusbar_collapse_in_transition() ? 1 : 0;
}

extern "C" void quib_ui_statusbar_animate(int duration_ms) {
    g_sbar_collapse_anim_ms = std::max(duration_ms, 0);
}

extern "C" int quib_ui_statusbar_hotzone(void) {
    return g_hotzone.load(std::memory_order_relaxed);
}

extern "C" void quib_ui_swipe_hint(int len) {
    if (!g_init_ok || !g_back_buf) return;
    if (len <= 0) {
        if (g_hint_last > 0) hint_restore(0, g_hint_last);
        g_hint_last = 0;
        return;
    }
    len = std::min(len, g_xres);
    if (g_hint_last == 0) hint_snapshot();
    if (len < g_hint_last) hint_restore(len, g_hint_last);
    quib_ui_fill_rect(0, quib::upcall::statusbar_height(), len, kHintRows,
                      quib::upcall::theme()->fg);
    g_hint_last = len;
}
