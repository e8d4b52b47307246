// quib_testing: the application test harness. It owns the virtual clocks and the script of
// input records, and drives the kit only through its public seams (quib_ui_init_memory,
// quib_ui_set_clock, quib_ui_set_sleep, quib_input_feed, quib_ui_last_frame_rects); the kit's
// timers, decoding and loops are the kit's own.
//
// Sections: [SECTION] state, [SECTION] clock and sleep, [SECTION] script, [SECTION] gestures,
// [SECTION] run, [SECTION] screen, [SECTION] PNG references.
#include "quib_testing.h"

#include "quib_ui_gfx.h"
#include "quib_ui_input.h"

#include <linux/input.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// [SECTION] state ----------------------------------------------------------------------------

constexpr uint64_t kStartMs = 10000;
constexpr int64_t kStartWall = 1767225600; // 2026-01-01 00:00:00 UTC
constexpr uint32_t kCooldownMs = 501;      // quib_ui_run drops gestures of its first 500 ms
constexpr uint64_t kStuckMs = 60000;       // past a span's end, a loop that never ends
constexpr int kMaxScript = 4096;
constexpr uint32_t kStepMs = 16;

struct Scheduled {
    uint64_t at;
    quib_input_record rec;
};

bool g_started = false;
uint64_t g_now = kStartMs;
int64_t g_wall_base = kStartWall;
uint64_t g_wall_from = kStartMs;

Scheduled g_script[kMaxScript];
int g_head = 0, g_tail = 0; // played from head; kept in time order by the cursor
uint64_t g_cursor = kStartMs;
int g_x = -1, g_y = -1; // where the scheduled contact is, as the last records left it

bool g_running = false;
bool g_cooled = false;
uint64_t g_end = 0;
bool g_span_ended = false; // the harness asked the loop to end: its span was over

std::string g_refs;

// [SECTION] clock and sleep ------------------------------------------------------------------

uint64_t virtual_ms(void *) {
    return g_now;
}

int64_t virtual_wall(void *) {
    return g_wall_base + static_cast<int64_t>((g_now - g_wall_from) / 1000);
}

// Feeds every record due by now, in script order.
void feed_due() {
    while (g_head < g_tail && g_script[g_head].at <= g_now) {
        quib_input_feed(&g_script[g_head].rec, 1);
        ++g_head;
    }
    if (g_head == g_tail) g_head = g_tail = 0;
}

// Moving the script along by the cool-down keeps input from falling inside it.
void shift_script(uint64_t by) {
    for (int i = g_head; i < g_tail; ++i) g_script[i].at += by;
    g_cursor += by;
}

// The kit's loops sleep here: time moves to the next record due or by ms, whichever comes
// first, so that every record is fed at its own time.
void virtual_sleep(uint32_t ms, void *) {
    if (!g_running) {
        g_now += ms;
        return;
    }
    if (!g_cooled) {
        g_cooled = true;
        g_now += kCooldownMs;
        shift_script(kCooldownMs);
        g_end += kCooldownMs;
        feed_due(); // what was due as the run began comes as the cool-down ends
        return;
    }
    uint64_t next = g_now + ms;
    if (g_head < g_tail && g_script[g_head].at > g_now) next = std::min(next, g_script[g_head].at);
    g_now = next;
    feed_due();
    if (g_now >= g_end) {
        g_span_ended = true;
        quib_ui_request_exit();
    }
    if (g_now >= g_end + kStuckMs) {
        std::fprintf(stderr, "qt_run: a loop still runs a virtual minute after the span ended "
                             "(a dialog, sheet or edit nothing answered?)\n");
        std::abort();
    }
}

// [SECTION] script ---------------------------------------------------------------------------

bool schedule(uint64_t at, uint16_t type, uint16_t code, int32_t value) {
    if (g_tail == kMaxScript) return false;
    g_script[g_tail++] = Scheduled{at, quib_input_record{type, code, value}};
    return true;
}

void position(uint64_t at, int x, int y) {
    if (x != g_x) schedule(at, EV_ABS, ABS_X, x);
    if (y != g_y) schedule(at, EV_ABS, ABS_Y, y);
    g_x = x;
    g_y = y;
}

uint64_t cursor() {
    g_cursor = std::max(g_cursor, g_now);
    return g_cursor;
}

} // namespace

// [SECTION] gestures -------------------------------------------------------------------------

extern "C" void qt_press(int x, int y) {
    const uint64_t at = cursor();
    schedule(at, EV_KEY, BTN_TOUCH, 1);
    // The kernel sends only changed axes; the kit takes the device's current ones then.
    g_x = g_y = -1;
    position(at, x, y);
    schedule(at, EV_SYN, SYN_REPORT, 0);
}

extern "C" void qt_move(int x, int y) {
    const uint64_t at = cursor();
    position(at, x, y);
    schedule(at, EV_SYN, SYN_REPORT, 0);
}

extern "C" void qt_release(int x, int y) {
    if (x != g_x || y != g_y) qt_move(x, y);
    const uint64_t at = cursor();
    schedule(at, EV_KEY, BTN_TOUCH, 0);
    schedule(at, EV_SYN, SYN_REPORT, 0);
}

extern "C" void qt_wait(uint32_t ms) {
    g_cursor = cursor() + ms;
}

extern "C" void qt_tap(int x, int y) {
    qt_press(x, y);
    qt_wait(2 * kStepMs);
    qt_release(x, y);
    qt_wait(kStepMs);
}

namespace {
// Moves in steps of 16 ms from (x0, y0), reaching (x1, y1) after ms.
void glide(int x0, int y0, int x1, int y1, uint32_t ms) {
    const uint32_t steps = std::max<uint32_t>(1, ms / kStepMs);
    for (uint32_t i = 1; i <= steps; ++i) {
        qt_wait(ms / steps);
        const int64_t x = x0 + (int64_t{x1} - x0) * i / steps;
        const int64_t y = y0 + (int64_t{y1} - y0) * i / steps;
        qt_move(static_cast<int>(x), static_cast<int>(y));
    }
}
} // namespace

extern "C" void qt_swipe(int x0, int y0, int x1, int y1, uint32_t ms) {
    qt_press(x0, y0);
    glide(x0, y0, x1, y1, ms);
    qt_release(x1, y1);
    qt_wait(kStepMs);
}

extern "C" void qt_drag(int x0, int y0, int x1, int y1, uint32_t ms) {
    qt_press(x0, y0);
    glide(x0, y0, x1, y1, ms);
    qt_wait(200);
    qt_release(x1, y1);
    qt_wait(kStepMs);
}

extern "C" void qt_long_press(int x, int y) {
    qt_press(x, y);
    qt_wait(static_cast<uint32_t>(quib_ui_long_press_ms()) + 50);
    qt_release(x, y);
    qt_wait(kStepMs);
}

extern "C" void qt_edge_drag(int y, int x1, uint32_t ms) {
    qt_drag(2, y, x1, y, ms);
}

extern "C" void qt_pull(int x, int distance, uint32_t ms) {
    qt_swipe(x, 2, x, 2 + distance, ms);
}

extern "C" void qt_key(int code) {
    const uint64_t at = cursor();
    schedule(at, EV_KEY, static_cast<uint16_t>(code), 1);
    schedule(at + kStepMs, EV_KEY, static_cast<uint16_t>(code), 0);
    qt_wait(2 * kStepMs);
}

extern "C" int qt_records(const quib_input_record *records, int n) {
    if (!records || n < 0 || g_tail + n > kMaxScript) return -1;
    const uint64_t at = cursor();
    for (int i = 0; i < n; ++i) schedule(at, records[i].type, records[i].code, records[i].value);
    return n;
}

extern "C" int qt_pending(void) {
    return g_tail - g_head;
}

// [SECTION] run ------------------------------------------------------------------------------

extern "C" int qt_start(int w, int h, int bpp) {
    if (g_started) return -1;
    g_now = g_cursor = g_wall_from = kStartMs;
    g_wall_base = kStartWall;
    g_head = g_tail = 0;
    g_x = g_y = -1;
    quib_ui_set_clock(virtual_ms, virtual_wall, nullptr);
    quib_ui_set_sleep(virtual_sleep, nullptr);
    if (quib_ui_init_memory(w, h, bpp) != 0) {
        quib_ui_set_clock(nullptr, nullptr, nullptr);
        quib_ui_set_sleep(nullptr, nullptr);
        return -1;
    }
    g_started = true;
    return 0;
}

extern "C" void qt_stop(void) {
    if (!g_started) return;
    quib_ui_shutdown();
    quib_ui_set_clock(nullptr, nullptr, nullptr);
    quib_ui_set_sleep(nullptr, nullptr);
    g_started = false;
}

extern "C" uint64_t qt_now_ms(void) {
    return g_now;
}

extern "C" void qt_set_wall_s(int64_t seconds) {
    g_wall_base = seconds;
    g_wall_from = g_now;
}

extern "C" int qt_run(const quib_ui_events *app, uint32_t ms) {
    if (!g_started || g_running) return -1;
    g_running = true;
    g_cooled = false;
    g_end = g_now + ms;
    g_span_ended = false;
    quib_ui_run(app);
    g_running = false;
    return g_span_ended ? 0 : 1;
}

// [SECTION] screen ---------------------------------------------------------------------------

namespace {
uint32_t widen565(uint16_t v) {
    const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
} // namespace

extern "C" uint32_t qt_pixel(int x, int y) {
    const uint8_t *buf = quib_ui_back_buf();
    if (!buf || x < 0 || y < 0 || x >= quib_ui_width() || y >= quib_ui_height()) return 0;
    const uint8_t *row = buf + static_cast<std::size_t>(y) * quib_ui_back_buf_pitch();
    if (quib_ui_back_buf_bpp() == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return widen565(v);
    }
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v >> 8;
}

extern "C" uint64_t qt_frames_presented(void) {
    return quib_ui_frames_presented();
}

extern "C" int qt_last_rects(int32_t *xywh, int max) {
    return quib_ui_last_frame_rects(xywh, max);
}

// [SECTION] PNG references -------------------------------------------------------------------

namespace {

struct Region {
    int x, y, w, h;
};

std::string refs_dir() {
    if (!g_refs.empty()) return g_refs;
    const char *env = std::getenv("QUIB_TESTING_REFS");
    return env && *env ? env : ".";
}

std::vector<uint8_t> grab(const Region &r) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(r.w) * r.h * 3);
    std::size_t i = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const uint32_t c = qt_pixel(x, y);
            rgb[i++] = static_cast<uint8_t>(c >> 16);
            rgb[i++] = static_cast<uint8_t>(c >> 8);
            rgb[i++] = static_cast<uint8_t>(c);
        }
    return rgb;
}

bool write_png(const std::string &path, const std::vector<uint8_t> &rgb, int w, int h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

// The reference's pixels as RGB; false when it is missing, unreadable, or of another size.
bool read_png(const std::string &path, std::vector<uint8_t> &rgb, int w, int h, bool &sized) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    sized = true;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    if (img.width != static_cast<png_uint_32>(w) || img.height != static_cast<png_uint_32>(h)) {
        sized = false;
        png_image_free(&img);
        return false;
    }
    rgb.assign(PNG_IMAGE_SIZE(img), 0);
    const bool ok = png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

// Differing pixels red; equal ones the screen's at a quarter of their brightness.
std::vector<uint8_t> difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &ref) {
    std::vector<uint8_t> d(got.size());
    for (std::size_t i = 0; i + 2 < got.size(); i += 3) {
        const bool same = std::equal(&got[i], &got[i] + 3, &ref[i]);
        for (int c = 0; c < 3; ++c)
            d[i + c] = same ? static_cast<uint8_t>(got[i + c] / 4) : (c == 0 ? 255 : 0);
    }
    return d;
}

int report_mismatch(const std::string &base, const std::vector<uint8_t> &got,
                    const std::vector<uint8_t> &ref, const Region &r) {
    std::size_t i = 0;
    while (i < got.size() && got[i] == ref[i]) ++i;
    const std::size_t px = i / 3;
    const int x = r.x + static_cast<int>(px % r.w), y = r.y + static_cast<int>(px / r.w);
    const uint8_t *g = &got[px * 3], *f = &ref[px * 3];
    std::fprintf(stderr,
                 "qt_compare_png: %s.png differs first at (%d, %d): screen #%02x%02x%02x, "
                 "reference #%02x%02x%02x; wrote %s_err.png and %s_diff.png\n",
                 base.c_str(), x, y, g[0], g[1], g[2], f[0], f[1], f[2], base.c_str(),
                 base.c_str());
    const bool ok = write_png(base + "_err.png", got, r.w, r.h) &&
                    write_png(base + "_diff.png", difference(got, ref), r.w, r.h);
    return ok ? 1 : -1;
}

} // namespace

extern "C" void qt_set_refs_dir(const char *dir) {
    g_refs = dir ? dir : "";
}

extern "C" int qt_compare_png(const char *name, int x, int y, int w, int h) {
    if (!name || !quib_ui_back_buf()) return -1;
    Region r{x, y, w, h};
    if (w <= 0 || h <= 0) r = Region{0, 0, quib_ui_width(), quib_ui_height()};
    r.x = std::clamp(r.x, 0, quib_ui_width());
    r.y = std::clamp(r.y, 0, quib_ui_height());
    r.w = std::min(r.w, quib_ui_width() - r.x);
    r.h = std::min(r.h, quib_ui_height() - r.y);
    if (r.w <= 0 || r.h <= 0) return -1;
    const std::string base = refs_dir() + "/" + name;
    const std::vector<uint8_t> got = grab(r);
    std::vector<uint8_t> ref;
    bool sized = true;
    if (!read_png(base + ".png", ref, r.w, r.h, sized)) {
        const char *update = std::getenv("QUIB_TESTING_UPDATE");
        if (update && std::strcmp(update, "1") == 0)
            return write_png(base + ".png", got, r.w, r.h) ? 0 : -1;
        std::fprintf(stderr, "qt_compare_png: %s.png is %s (QUIB_TESTING_UPDATE=1 writes it)\n",
                     base.c_str(), sized ? "missing or unreadable" : "of another size");
        write_png(base + "_err.png", got, r.w, r.h);
        return -1;
    }
    return got == ref ? 0 : report_mismatch(base, got, ref, r);
}
