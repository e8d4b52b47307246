// quib_ui_gfx core: the surface (the back buffer everything draws into), pixel formats, the
// PPM frame dump, the dirty list, the clip stack and presentation with its frame cap and
// refresh governor, composing the status bar for a platform backend's window and handing it
// the presented frames when one stands in for the device (chosen and loaded in
// quib_ui_gfx_backend.cpp). The frame-buffer device (opening, mapping, the copy of each frame
// into it) is quib_ui_gfx_device.cpp's, reached through internal/quib_ui_gfx_device.h once
// per frame. Primitives and text live in the other quib_ui_gfx_* sources and reach this state
// through internal/quib_ui_gfx_internal.h.
//
// Sections: [SECTION] state, [SECTION] clock, [SECTION] pixels, [SECTION] init and shutdown,
// [SECTION] frame dump, [SECTION] dirty list, [SECTION] clip stack, [SECTION] status bar over
// a frame, [SECTION] status bar composed for a window, [SECTION] present, [SECTION] governor,
// [SECTION] accessors.
#include "quib_ui_gfx.h"
#include "quib_ui_log.h"

#include "internal/quib_clock.h"
#include "internal/quib_fd.h"
#include "internal/quib_statusbar_rows.h"
#include "internal/quib_ui_gfx_backend.h"
#include "internal/quib_ui_gfx_device.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_gfx_testing.h"
#include "internal/quib_ui_log_internal.h"
#include "internal/quib_upcalls.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quib::gfx {

// [SECTION] state ----------------------------------------------------------------------------

uint8_t *g_back_buf = nullptr;
uint8_t *g_fb = nullptr;
int g_xres = 480;
int g_yres = 720;
int g_bpp = 16;
int g_line = 0;
int g_init_ok = 0;
int g_mfont_ready = 0;

namespace {

char *g_dump_path = nullptr;

// Kept as boxes: merging and copying compare edges, so they are stored, not recomputed.
Box g_dirty[kMaxDirty];
int g_ndirty = 0;
int g_dirty_full = 1;

Box g_clip_stack[kMaxClip];
int g_clip_n = 0;

int g_flush_hold = 0;
int g_refresh_rate_cfg = 60;
int g_eff_rate = 60;
int g_refresh_always_max = 0;
uint64_t g_last_present_ms = 0;
uint64_t g_frames_presented = 0;
uint64_t g_present_cost_sum = 0;
int g_present_cost_n = 0;
int g_gov_low = 0;
bool g_presenting = false;
// A flush the frame cap held back: the frame is owed until a present takes the dirt away.
bool g_frame_owed = false;
// The status bar composed for a backend's window, where no system process draws it: rows laid
// out like the back buffer's (kStatusBarRows of them, allocated with the surface), and how many
// of them the window shows the bar in now.
uint8_t *g_band = nullptr;
int g_band_shown = 0;
constexpr int kGovernorWindow = 12;
constexpr int kCheapWindowsToBump = 3; // the fourth cheap window in a row bumps

// The boxes the last presented frame covered, for the application's tests to read back.
Box g_last_rects[kMaxDirty];
int g_last_nrects = 0;

uint64_t (*g_test_clock)() = nullptr;

// The application's clock and sleep (quib_ui_set_clock, quib_ui_set_sleep). The touch reader
// reads the clock while it decodes, so each word is atomic; a change is made while no input
// arrives, so a reader never pairs one hook with another's user pointer.
std::atomic<uint64_t (*)(void *)> g_app_monotonic{nullptr};
std::atomic<int64_t (*)(void *)> g_app_wall{nullptr};
std::atomic<void *> g_app_clock_user{nullptr};
std::atomic<void (*)(uint32_t, void *)> g_app_sleep{nullptr};
std::atomic<void *> g_app_sleep_user{nullptr};

} // namespace

// [SECTION] clock ----------------------------------------------------------------------------

namespace {
uint64_t now_ms() {
    if (g_test_clock) return g_test_clock();
    if (auto f = g_app_monotonic.load(std::memory_order_relaxed))
        return f(g_app_clock_user.load(std::memory_order_relaxed));
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
} // namespace

void set_clock_for_test(uint64_t (*clock)()) {
    g_test_clock = clock;
}

namespace {
time_t (*g_test_wall_clock)() = nullptr;
} // namespace

void set_wall_clock_for_test(time_t (*clock)()) {
    g_test_wall_clock = clock;
}

} // namespace quib::gfx

time_t quib::wall_time() {
    if (gfx::g_test_wall_clock) return gfx::g_test_wall_clock();
    if (auto f = gfx::g_app_wall.load(std::memory_order_relaxed))
        return static_cast<time_t>(f(gfx::g_app_clock_user.load(std::memory_order_relaxed)));
    return ::time(nullptr);
}

void quib::rest_sleep_ms(int ms) {
    if (ms <= 0) return;
    if (auto f = gfx::g_app_sleep.load(std::memory_order_relaxed)) {
        f(static_cast<uint32_t>(ms), gfx::g_app_sleep_user.load(std::memory_order_relaxed));
        return;
    }
    const timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

extern "C" void quib_ui_set_clock(uint64_t (*monotonic_ms)(void *user),
                                  int64_t (*wall_s)(void *user), void *user) {
    using namespace quib::gfx;
    g_app_clock_user.store(user, std::memory_order_relaxed);
    g_app_monotonic.store(monotonic_ms, std::memory_order_relaxed);
    g_app_wall.store(wall_s, std::memory_order_relaxed);
}

extern "C" void quib_ui_set_sleep(void (*sleep_ms)(uint32_t ms, void *user), void *user) {
    using namespace quib::gfx;
    g_app_sleep_user.store(user, std::memory_order_relaxed);
    g_app_sleep.store(sleep_ms, std::memory_order_relaxed);
}

namespace quib::gfx {

// [SECTION] pixels ---------------------------------------------------------------------------

void put_px(int x, int y, uint32_t colour) {
    if (!g_fb || !clip_contains(x, y)) return;
    if (g_bpp == 16)
        px_write_rgb565(x, y, rgb565(colour));
    else
        reinterpret_cast<uint32_t *>(row_ptr(y))[x] = pack32(colour);
}

// [SECTION] init and shutdown ----------------------------------------------------------------

namespace {

bool in_side_range(int v) {
    return v >= 1 && v <= kMaxSide;
}

// The clip stack outlives shutdown, but the next surface may be smaller: boxes must never
// reach past the surface, since every clipped pixel write trusts them.
void fit_clip_stack_to_surface() {
    for (int i = 0; i < g_clip_n; ++i) g_clip_stack[i] = intersect(g_clip_stack[i], surface_box());
}

// The surface size and depth: the device's when one is mapped, else the memory defaults (what
// an earlier surface left, when usable), then the caller's overrides.
void settle_geometry(int want_w, int want_h) {
    if (!device_attached()) {
        if (!in_side_range(g_xres)) g_xres = 480;
        if (!in_side_range(g_yres)) g_yres = 720;
        if (g_bpp != 16 && g_bpp != 32) g_bpp = 16;
    }
    if (in_side_range(want_w)) g_xres = want_w;
    if (in_side_range(want_h)) g_yres = want_h;
    g_line = g_bpp / 8 * g_xres;
}

// The window of a backend shows the status bar composed over the application's rows; without
// memory for it, the window shows the application's rows.
void band_alloc() {
    if (backend_in_use() && !g_band)
        g_band = static_cast<uint8_t *>(std::malloc(static_cast<std::size_t>(kStatusBarRows) *
                                                    static_cast<std::size_t>(g_line)));
    g_band_shown = 0;
}

void band_free() {
    std::free(g_band);
    g_band = nullptr;
    g_band_shown = 0;
}

void keep_dump_path() {
    const char *env = std::getenv("QUIB_UI_DUMP");
    if (!env || !*env) return;
    g_dump_path = strdup(env); // a failed copy only means no dump
}

// The surface half of the DEBUG start-up line; a device's depth is its own, not the back
// buffer's it is fed from.
void note_surface(log::Why no_device) {
    const log::Surface kind = backend_in_use()    ? log::Surface::backend
                              : device_attached() ? log::Surface::device
                                                  : log::Surface::memory;
    const int bpp = device_attached() ? device_bpp() : g_bpp;
    log::note_surface(kind, g_xres, g_yres, bpp, no_device);
}

} // namespace

} // namespace quib::gfx

using namespace quib::gfx;

namespace {

// What every initialisation does once the surface's geometry and device are settled.
int finish_init(quib::log::Why no_device) {
    auto *buf = static_cast<uint8_t *>(
        std::malloc(static_cast<std::size_t>(g_line) * static_cast<std::size_t>(g_yres)));
    if (!buf) {
        backend_close();
        release_device();
        return -1;
    }
    g_back_buf = buf;
    g_fb = buf;
    band_alloc();
    fit_clip_stack_to_surface();
    quib_font_set_fb(g_xres, g_yres, g_line);
    g_mfont_ready = load_font() == 0 ? 1 : 0;
    if (g_mfont_ready) quib_gfx_load_multifont();
    keep_dump_path();
    g_init_ok = 1;
    dirty_full();
    quib::upcall::sys_init();
    note_surface(no_device);
    const char *fullscreen = std::getenv("QUIB_FULLSCREEN");
    if (fullscreen && fullscreen[0] == '1') quib::upcall::set_fullscreen(true);
    return 0;
}

} // namespace

extern "C" int quib_ui_init(const quib_ui_opts *opts) {
    if (g_init_ok) return 0;
    quib_log_install_exit_handler();
    const int want_w = opts ? opts->width : 0;
    const int want_h = opts ? opts->height : 0;

    // A backend that accepts the memory surface stands in for the device.
    settle_geometry(want_w, want_h);
    quib::log::Why no_device{};
    if (!backend_open(g_xres, g_yres, g_bpp)) {
        no_device = open_device();
        settle_geometry(want_w, want_h);
    }
    return finish_init(no_device);
}

extern "C" int quib_ui_init_memory(int width, int height, int bpp) {
    if (g_init_ok) return 0;
    if (!in_side_range(width) || !in_side_range(height) || (bpp != 16 && bpp != 32)) return -1;
    quib_log_install_exit_handler();
    g_bpp = bpp;
    settle_geometry(width, height);
    return finish_init(quib::log::Why{});
}

extern "C" void quib_ui_shutdown(void) {
    if (!g_init_ok) return;
    quib_font_unload();
    backend_close();
    release_device();
    band_free();
    std::free(g_back_buf);
    std::free(g_dump_path);
    g_back_buf = nullptr;
    g_fb = nullptr;
    g_dump_path = nullptr;
    g_init_ok = 0;
    g_mfont_ready = 0;
    g_frame_owed = false;
    hint_release();
    dirty_reset();
}

// [SECTION] frame dump -----------------------------------------------------------------------

namespace quib::gfx {
namespace {

bool write_all(int fd, const uint8_t *p, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Converts one back-buffer row into packed RGB bytes.
void row_to_rgb(const uint8_t *row, uint8_t *out) {
    if (g_bpp == 16) {
        const auto *px = reinterpret_cast<const uint16_t *>(row);
        for (int x = 0; x < g_xres; ++x, out += 3) {
            const uint32_t v = px[x];
            out[0] = static_cast<uint8_t>(ex5(v >> 11));
            out[1] = static_cast<uint8_t>(ex6((v >> 5) & 0x3F));
            out[2] = static_cast<uint8_t>(ex5(v & 0x1F));
        }
        return;
    }
    const auto *px = reinterpret_cast<const uint32_t *>(row);
    for (int x = 0; x < g_xres; ++x, out += 3) {
        const uint32_t v = px[x];
        out[0] = static_cast<uint8_t>(v >> 24);
        out[1] = static_cast<uint8_t>(v >> 16);
        out[2] = static_cast<uint8_t>(v >> 8);
    }
}

// The dump usually lives in world-writable /tmp, so it never follows a planted symlink, and
// anything but a regular file there (a FIFO would block every frame) is skipped.
void dump_ppm() {
    if (!g_dump_path || !g_back_buf) return;
    unique_fd fd(open_regular_for_write(g_dump_path));
    if (!fd) return;
    char header[32];
    int n = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", g_xres, g_yres);
    if (!write_all(fd.get(), reinterpret_cast<const uint8_t *>(header),
                   static_cast<std::size_t>(n)))
        return;
    static uint8_t chunk[64 * 1024]; // whole rows at a time: one write per ~15 rows at 480 wide
    const std::size_t row_bytes = static_cast<std::size_t>(g_xres) * 3;
    const std::size_t rows_per_chunk = sizeof chunk / row_bytes;
    for (int y = 0; y < g_yres;) {
        std::size_t used = 0;
        for (std::size_t r = 0; r < rows_per_chunk && y < g_yres; ++r, ++y) {
            row_to_rgb(g_back_buf + static_cast<std::size_t>(y) * g_line, chunk + used);
            used += row_bytes;
        }
        if (!write_all(fd.get(), chunk, used)) return;
    }
}

} // namespace

// [SECTION] dirty list -----------------------------------------------------------------------

bool clamp_rect(Rect &r) {
    if (r.w <= 0 || r.h <= 0) return false;
    const Box b = intersect(intersect(box_of(r), surface_box()), clip_cur());
    if (b.empty()) return false;
    r = rect_of(b);
    return true;
}

void dirty_add(int x, int y, int w, int h) {
    if (!g_init_ok || g_dirty_full || w <= 0 || h <= 0) return;
    const Box added = intersect(intersect(box_of(x, y, w, h), surface_box()), clip_cur());
    if (added.empty()) return;
    for (int i = 0; i < g_ndirty; ++i) {
        if (!overlaps(g_dirty[i], added)) continue;
        g_dirty[i] = unite(g_dirty[i], added);
        return;
    }
    // A thirteenth disjoint rectangle would overflow the list: one full copy is cheaper anyway.
    if (g_ndirty == kMaxDirty) {
        dirty_full();
        return;
    }
    g_dirty[g_ndirty++] = added;
}

void dirty_full() {
    g_dirty_full = 1;
    g_ndirty = 0;
}

void dirty_reset() {
    g_dirty_full = 0;
    g_ndirty = 0;
}

int dirty_count() {
    return g_ndirty;
}
Rect dirty_at(int i) {
    return (i >= 0 && i < g_ndirty) ? rect_of(g_dirty[i]) : Rect{};
}
bool dirty_is_full() {
    return g_dirty_full != 0;
}

bool statusbar_touched() {
    if (g_dirty_full) return true;
    for (int i = 0; i < g_ndirty; ++i)
        if (g_dirty[i].top < kStatusBarRows) return true;
    return false;
}

// [SECTION] clip stack -----------------------------------------------------------------------

Box clip_cur() {
    return g_clip_n > 0 ? g_clip_stack[g_clip_n - 1] : surface_box();
}

bool clip_contains(int x, int y) {
    return contains(clip_cur(), x, y);
}

bool clip_active() {
    return g_clip_n > 0;
}
int clip_depth() {
    return g_clip_n;
}

} // namespace quib::gfx

extern "C" void quib_gfx_mark_dirty(int x, int y, int w, int h) {
    dirty_add(x, y, w, h);
}
extern "C" void quib_gfx_mark_full(void) {
    if (g_init_ok) dirty_full();
}
extern "C" void quib_gfx_dirty_reset(void) {
    dirty_reset();
}

extern "C" void quib_gfx_clip_push(int x, int y, int w, int h) {
    if (!g_init_ok || w <= 0 || h <= 0 || g_clip_n == kMaxClip) return;
    g_clip_stack[g_clip_n++] = intersect(box_of(x, y, w, h), clip_cur());
}

extern "C" void quib_gfx_clip_pop(void) {
    if (g_clip_n > 0) --g_clip_n;
}

extern "C" int quib_gfx_clip_get(int *x, int *y, int *w, int *h) {
    // A push that missed the surface leaves an empty box on the stack: it reads as 0 x 0.
    const Box b = intersect(clip_cur(), surface_box());
    const Rect r = !g_init_ok ? Rect{} : b.empty() ? Rect{b.left, b.top, 0, 0} : rect_of(b);
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (w) *w = r.w;
    if (h) *h = r.h;
    return g_init_ok ? 0 : -1;
}

// [SECTION] status bar over a frame ----------------------------------------------------------

namespace quib::gfx {
namespace {

// In system mode this process draws the bar over the application's frame; the bar is drawn
// only when something asks for it (a request, a frame reaching into its rows, the slide), and
// the slide moves only on such frames.
void draw_statusbar_if_due() {
    if (!upcall::sys_render_enabled() || !upcall::statusbar_active()) return;
    if (!upcall::take_statusbar_force() && !statusbar_touched() &&
        !statusbar_collapse_in_transition())
        return;
    statusbar_collapse_step();
    const int offset = statusbar_collapse_offset_now();
    if (offset >= kStatusBarRows)
        statusbar_collapsed_render();
    else
        upcall::statusbar_render(offset);
}

// [SECTION] status bar composed for a window -------------------------------------------------

// What drawing leaves behind besides pixels: the dirty list and the clip stack's first box,
// which composing borrows.
struct DrawingState {
    Box dirty[kMaxDirty];
    int ndirty, dirty_full;
    Box clip_base;
    int clip_n;
};

DrawingState save_drawing_state() {
    DrawingState st{};
    std::copy(g_dirty, g_dirty + g_ndirty, st.dirty);
    st.ndirty = g_ndirty;
    st.dirty_full = g_dirty_full;
    st.clip_base = g_clip_stack[0];
    st.clip_n = g_clip_n;
    return st;
}

void restore_drawing_state(const DrawingState &st) {
    std::copy(st.dirty, st.dirty + st.ndirty, g_dirty);
    g_ndirty = st.ndirty;
    g_dirty_full = st.dirty_full;
    g_clip_stack[0] = st.clip_base;
    g_clip_n = st.clip_n;
}

// The bar is drawn into the back buffer's top rows under a clip of just those rows, and the
// application's pixels, parked in the caller's rows meanwhile, are swapped back: no other
// memory, and text drawn by the font library stays inside the rows like every primitive.
int compose_statusbar(uint8_t *rows, int max_rows) {
    if (!g_init_ok || !g_back_buf || !rows || upcall::sys_render_enabled()) return 0;
    const int band = std::min({upcall::statusbar_height(), max_rows, g_yres});
    if (band <= 0) return 0;
    const std::size_t bytes = static_cast<std::size_t>(band) * static_cast<std::size_t>(g_line);
    std::memcpy(rows, g_back_buf, bytes);
    const DrawingState saved = save_drawing_state();
    g_clip_n = 0;
    g_dirty_full = 1; // nothing the bar draws needs recording
    quib_gfx_clip_push(0, 0, g_xres, band);
    if (quib_ui_statusbar_collapsed())
        statusbar_collapsed_render();
    else
        upcall::statusbar_draw(0);
    restore_drawing_state(saved);
    std::swap_ranges(g_back_buf, g_back_buf + bytes, rows);
    return band;
}

void add_quad(int32_t *quads, int &n, const Box &b) {
    if (b.empty()) return;
    quads[n++] = b.left;
    quads[n++] = b.top;
    quads[n++] = b.width();
    quads[n++] = b.height();
}

// The backend's window shows the bar over the application's top rows, as the device's system
// does; the rows a bar that went away no longer covers show the application's pixels again.
// The boxes of the frame go first, cut below the bar, so the window never shows the
// application's rows where the bar is.
void present_to_backend(bool frame) {
    const int band = g_band ? compose_statusbar(g_band, kStatusBarRows) : 0;
    int32_t quads[4 * (kMaxDirty + 1)];
    int n = 0;
    const Box below_band{0, band, g_xres, g_yres};
    if (frame) {
        const int boxes = g_dirty_full ? 1 : g_ndirty;
        for (int i = 0; i < boxes; ++i)
            add_quad(quads, n, intersect(g_dirty_full ? surface_box() : g_dirty[i], below_band));
    }
    if (g_band_shown > band) add_quad(quads, n, box_of(0, band, g_xres, g_band_shown - band));
    backend_present(g_back_buf, g_line, quads, n / 4);
    if (band > 0) {
        const int32_t bar[4] = {0, 0, g_xres, band};
        backend_present(g_band, g_line, bar, 1);
    }
    g_band_shown = band;
}

// [SECTION] present --------------------------------------------------------------------------

uint64_t frame_interval_ms() {
    return g_eff_rate > 0 ? static_cast<uint64_t>(1000 / g_eff_rate) : 16;
}

// Milliseconds until the cap lets the next frame go; 0 when it may go now.
uint64_t cap_wait_ms(uint64_t now) {
    if (g_refresh_always_max || g_frames_presented == 0) return 0;
    const uint64_t since = now - g_last_present_ms, interval = frame_interval_ms();
    return since < interval ? interval - since : 0;
}

void keep_last_rects() {
    g_last_nrects = g_dirty_full ? 1 : g_ndirty;
    if (g_dirty_full)
        g_last_rects[0] = surface_box();
    else
        std::copy(g_dirty, g_dirty + g_ndirty, g_last_rects);
}

void present() {
    if (!g_init_ok || !g_back_buf) return;
    if (!g_dirty_full && g_ndirty == 0) {
        g_frame_owed = false; // whatever was owed went with the dirt (a reset, a shutdown)
        return;
    }
    // The overlay may flush from its render hook: that flush only adds to this frame.
    if (g_presenting) return;
    const uint64_t now = now_ms();
    const uint64_t interval = frame_interval_ms();
    // A deferred frame keeps its dirty state and is owed: the loops present it when due.
    if (cap_wait_ms(now) > 0) {
        g_frame_owed = true;
        return;
    }
    g_presenting = true;
    g_frame_owed = false;
    quib_ui_global_render();
    draw_statusbar_if_due();
    if (device_attached())
        refresh_governor(present_to_device(g_dirty, g_ndirty, g_dirty_full != 0), interval);
    if (backend_in_use()) present_to_backend(true);
    keep_last_rects();
    g_last_present_ms = now;
    ++g_frames_presented;
    dump_ppm();
    dirty_reset();
    g_presenting = false;
}

} // namespace

void set_surface_for_test(int width, int height, int bpp) {
    if (g_init_ok) return;
    g_xres = width;
    g_yres = height;
    g_bpp = bpp;
}

// [SECTION] governor -------------------------------------------------------------------------

namespace {
int rate_drop(int rate) {
    return rate == 60 ? 30 : 15;
}
int rate_bump(int rate) {
    return rate == 15 ? 30 : 60;
}
} // namespace

void refresh_governor(uint64_t cost, uint64_t budget) {
    if (g_refresh_always_max || g_eff_rate <= 0) return;
    g_present_cost_sum += cost;
    if (++g_present_cost_n < kGovernorWindow) return;
    const uint64_t average = g_present_cost_sum / static_cast<uint64_t>(g_present_cost_n);
    if (average > budget) {
        if (g_eff_rate > 15) g_eff_rate = rate_drop(g_eff_rate);
        g_gov_low = 0;
    } else if (2 * average < budget) {
        if (++g_gov_low > kCheapWindowsToBump) {
            const int next = rate_bump(g_eff_rate);
            if (next <= g_refresh_rate_cfg) g_eff_rate = next;
            g_gov_low = 0;
        }
    } else {
        g_gov_low = 0;
    }
    g_present_cost_sum = 0;
    g_present_cost_n = 0;
}

int governor_low_windows() {
    return g_gov_low;
}

void reset_presentation_for_test() {
    g_last_nrects = 0;
    g_last_present_ms = g_frames_presented = g_present_cost_sum = 0;
    g_present_cost_n = g_gov_low = 0;
}

} // namespace quib::gfx

extern "C" void quib_gfx_flush_hold(int hold) {
    g_flush_hold = hold != 0;
}

extern "C" void quib_ui_flush(void) {
    if (!g_flush_hold) present();
}

extern "C" void quib_ui_flush_region(int x, int y, int w, int h) {
    dirty_add(x, y, w, h);
    if (!g_flush_hold) present();
}

extern "C" int quib_ui_frame_owed_ms(void) {
    if (!g_frame_owed || g_flush_hold || !g_init_ok) return -1;
    if (!g_dirty_full && dirty_count() == 0) return -1;
    const uint64_t wait = cap_wait_ms(now_ms());
    return static_cast<int>(std::min<uint64_t>(wait, INT32_MAX));
}

extern "C" void quib_ui_present_owed(void) {
    if (quib_ui_frame_owed_ms() == 0) present();
}

extern "C" int quib_ui_statusbar_compose(uint8_t *rows, int max_rows) {
    return compose_statusbar(rows, max_rows);
}

// Once a second the main loop brings the window's clock up to date.
void quib::gfx::backend_present_statusbar() {
    if (g_init_ok && g_band && !g_presenting) present_to_backend(false);
}

extern "C" void quib_ui_set_refresh_rate(int fps) {
    if (fps != 15 && fps != 30 && fps != 60) return;
    g_refresh_rate_cfg = fps;
    g_eff_rate = fps;
}

extern "C" void quib_ui_set_refresh_always_max(int flag) {
    g_refresh_always_max = flag != 0;
}
extern "C" int quib_ui_effective_rate(void) {
    return g_eff_rate;
}
extern "C" uint64_t quib_ui_frames_presented(void) {
    return g_frames_presented;
}

extern "C" int quib_ui_last_frame_rects(int32_t *xywh, int max) {
    const int n = g_last_nrects;
    for (int i = 0; xywh && i < n && i < max; ++i) {
        const Rect r = rect_of(g_last_rects[i]);
        xywh[4 * i] = r.x;
        xywh[4 * i + 1] = r.y;
        xywh[4 * i + 2] = r.w;
        xywh[4 * i + 3] = r.h;
    }
    return n;
}

// [SECTION] accessors ------------------------------------------------------------------------

extern "C" int quib_ui_width(void) {
    return g_xres;
}
extern "C" int quib_ui_height(void) {
    return g_yres;
}
extern "C" uint8_t *quib_ui_back_buf(void) {
    return g_init_ok ? g_back_buf : nullptr;
}
extern "C" int quib_ui_back_buf_pitch(void) {
    return g_line;
}
extern "C" int quib_ui_back_buf_bpp(void) {
    return g_bpp;
}
extern "C" uint64_t quib_ui_time_ms(void) {
    return now_ms();
}

extern "C" void quib_ui_put_px(int x, int y, uint32_t colour) {
    if (!g_init_ok) return;
    put_px(x, y, colour);
    dirty_add(x, y, 1, 1);
}
