// quib_ui_gfx bar: the status bar's collapse state and its timed slide, the 4-row strip drawn
// while collapsed, and the swipe hint under the bar with the rows it covers saved and put
// back. The expanded bar, its flags and its height are quib_ui_sys's; presentation decides
// when the slide moves.
//
// Sections: [SECTION] state, [SECTION] collapse, [SECTION] swipe hint.
#include "quib_ui_gfx.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"

#include "internal/quib_ui_gfx_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quib::gfx {
namespace {

// [SECTION] state ----------------------------------------------------------------------------

// The collapse state, duration and offset survive shutdown.
int g_sbar_collapsed = 0;
int g_sbar_collapse_h = 0; // 0 expanded .. 28 collapsed
int g_sbar_collapse_anim_ms = 0;
int g_sbar_collapse_from_h = 0;
uint64_t g_sbar_collapse_start_ms = 0;

// The saved band is freed by shutdown.
int g_hint_last = 0;
uint8_t *g_hint_snap = nullptr; // 5 full rows of the back buffer
int g_hint_snap_y = 0;

constexpr int kCollapsedOffset = 28;
constexpr int kStripRows = 4;
constexpr int kHintRows = 5;

int collapse_target() {
    return g_sbar_collapsed ? kCollapsedOffset : 0;
}

// [SECTION] swipe hint -----------------------------------------------------------------------

// When no copy can be taken this time, the rows saved earlier (if any) stay.
void hint_snapshot() {
    const int y = std::max(quib_ui_statusbar_height(), 0);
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
        quib_ui_fill_rect(x0, g_hint_snap_y, x1 - x0, kHintRows, quib_theme_get()->bg);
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
    const quib_theme *th = quib_theme_get();
    quib_ui_fill_rect(0, 0, g_xres, kStripRows, th->bg);
    quib_ui_fill_rect(0, kStripRows - 1, g_xres, 1, th->accent);
}

void hint_release() {
    std::free(g_hint_snap);
    g_hint_snap = nullptr;
    g_hint_last = 0;
}

} // namespace quib::gfx

using namespace quib::gfx;

namespace quib::gfx {
namespace {
// The touch reader classifies pulls on its own thread: it reads the hot zone as one word,
// kept up to date by the main thread whenever what decides it (the bar on, full screen,
// collapsed) changes.
std::atomic<int> g_hotzone{28};
} // namespace

void refresh_hotzone() {
    g_hotzone.store(quib_ui_sys_statusbar_active() ? 28 : 4, std::memory_order_relaxed);
}
} // namespace quib::gfx

extern "C" void quib_ui_statusbar_set_collapsed(int flag) {
    const int collapsed = flag != 0;
    if (collapsed == g_sbar_collapsed) return;
    g_sbar_collapsed = collapsed;
    refresh_hotzone();
    g_sbar_collapse_from_h = g_sbar_collapse_h;
    g_sbar_collapse_start_ms = quib_ui_time_ms();
    quib_gfx_mark_full();
    quib_ui_sbar_write_mode();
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
    quib_ui_fill_rect(0, quib_ui_statusbar_height(), len, kHintRows, quib_theme_get()->fg);
    g_hint_last = len;
}
