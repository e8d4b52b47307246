// The kit against a real kernel: run inside the test guest (tools/guest/run) as root, with
// vfb as /dev/fb0 and uinput loaded. What the kit presents is read back from the device and
// decoded with the device's own bitfields; touches go in through uinput and come out of the
// kit's reader thread and main loop. Only the kit's public headers are used.
//
//   quib_device_test                 every check, one "PASS name" / "FAIL name: detail" line
//                                    each; exit status 1 when any failed
//   quib_device_test --set-mode BPP  480x720 at 16, 24 or 32 bits for the next program
//
// Sections: report, frame-buffer device, expected pixels, frame-buffer cases, uinput touch
// screen, touch cases, main.
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_sys.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 720;

// [SECTION] report ---------------------------------------------------------------------------

std::atomic<int> g_failures{0}; // a failed uinput write is reported from the writer thread

void pass(const char *name) {
    std::printf("PASS %s\n", name);
}

void fail(const char *name, const char *fmt, ...) {
    ++g_failures;
    char detail[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(detail, sizeof detail, fmt, ap);
    va_end(ap);
    std::printf("FAIL %s: %s\n", name, detail);
}

std::string errno_text(const char *what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// [SECTION] frame-buffer device ---------------------------------------------------------------

struct Mode {
    int bpp;
    int transp_len; // vfb picks its 16-bit layout from this: 0 gives 5-6-5, 1 gives 5-5-5-1
    int xres_virtual;
    int yres_virtual;
    int xoffset;
    int yoffset;
};

// The device as this program sees it: its own descriptor and mapping of the whole memory.
class Fb {
  public:
    Fb() = default;
    Fb(const Fb &) = delete;
    Fb &operator=(const Fb &) = delete;
    ~Fb() {
        if (mem_) munmap(mem_, len_);
        if (fd_ >= 0) ::close(fd_);
    }

    // Sets the mode, pans, and reads the geometry back; "" on success, else what went wrong.
    std::string open_mode(const Mode &m) {
        fd_ = ::open("/dev/fb0", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return errno_text("open /dev/fb0");
        fb_var_screeninfo v{};
        if (ioctl(fd_, FBIOGET_VSCREENINFO, &v) != 0) return errno_text("FBIOGET_VSCREENINFO");
        v.xres = kWidth;
        v.yres = kHeight;
        v.xres_virtual = static_cast<uint32_t>(m.xres_virtual);
        v.yres_virtual = static_cast<uint32_t>(m.yres_virtual);
        v.xoffset = 0;
        v.yoffset = 0;
        v.bits_per_pixel = static_cast<uint32_t>(m.bpp);
        v.red = v.green = v.blue = v.transp = fb_bitfield{};
        v.transp.length = static_cast<uint32_t>(m.transp_len);
        v.activate = FB_ACTIVATE_NOW;
        if (ioctl(fd_, FBIOPUT_VSCREENINFO, &v) != 0) return errno_text("FBIOPUT_VSCREENINFO");
        if (m.xoffset || m.yoffset) {
            v.xoffset = static_cast<uint32_t>(m.xoffset);
            v.yoffset = static_cast<uint32_t>(m.yoffset);
            if (ioctl(fd_, FBIOPAN_DISPLAY, &v) != 0) return errno_text("FBIOPAN_DISPLAY");
        }
        if (ioctl(fd_, FBIOGET_VSCREENINFO, &var_) != 0) return errno_text("FBIOGET_VSCREENINFO");
        if (ioctl(fd_, FBIOGET_FSCREENINFO, &fix_) != 0) return errno_text("FBIOGET_FSCREENINFO");
        if (var_.xres != kWidth || var_.yres != kHeight ||
            var_.bits_per_pixel != v.bits_per_pixel || var_.xres_virtual != v.xres_virtual ||
            var_.yres_virtual != v.yres_virtual || var_.xoffset != v.xoffset ||
            var_.yoffset != v.yoffset)
            return "the device did not take the mode: " + describe();
        return "";
    }

    std::string map() {
        len_ = fix_.smem_len;
        void *p = mmap(nullptr, len_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) return errno_text("mmap /dev/fb0");
        mem_ = static_cast<uint8_t *>(p);
        return "";
    }

    std::string describe() const {
        char s[256];
        std::snprintf(s, sizeof s,
                      "%ux%u virtual %ux%u offset %u,%u bpp %u line %u red %u/%u green %u/%u "
                      "blue %u/%u transp %u/%u",
                      var_.xres, var_.yres, var_.xres_virtual, var_.yres_virtual, var_.xoffset,
                      var_.yoffset, var_.bits_per_pixel, fix_.line_length, var_.red.offset,
                      var_.red.length, var_.green.offset, var_.green.length, var_.blue.offset,
                      var_.blue.length, var_.transp.offset, var_.transp.length);
        return s;
    }

    int bytes_pp() const { return static_cast<int>(var_.bits_per_pixel) / 8; }
    std::size_t line() const { return fix_.line_length; }
    std::size_t len() const { return len_; }
    uint8_t *mem() const { return mem_; }
    const fb_var_screeninfo &var() const { return var_; }

    // Offset of visible pixel (x, y): the visible page starts at the panned offset.
    std::size_t offset_of(int x, int y) const {
        return (var_.yoffset + static_cast<std::size_t>(y)) * line() +
               (var_.xoffset + static_cast<std::size_t>(x)) * static_cast<std::size_t>(bytes_pp());
    }

    uint32_t raw_px(int x, int y) const {
        const uint8_t *p = mem_ + offset_of(x, y);
        uint32_t v = 0;
        for (int i = bytes_pp() - 1; i >= 0; --i) v = v << 8 | p[i];
        return v;
    }

  private:
    int fd_ = -1;
    uint8_t *mem_ = nullptr;
    std::size_t len_ = 0;
    fb_var_screeninfo var_{};
    fb_fix_screeninfo fix_{};
};

// [SECTION] expected pixels ------------------------------------------------------------------

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};

// A colour as the back buffer keeps it, widened back to 8 bits a channel: a 16-bit buffer
// keeps 5-6-5 and widens by repeating the top bits into the bottom.
Rgb through_back_buffer(uint32_t colour, int back_bpp) {
    const int r = static_cast<int>(colour >> 16 & 0xFF);
    const int g = static_cast<int>(colour >> 8 & 0xFF);
    const int b = static_cast<int>(colour & 0xFF);
    if (back_bpp == 32) return {r, g, b};
    const int r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
    return {r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2};
}

// An 8-bit channel as a device field of len bits holds it: a narrower field keeps the top bits.
int to_field(int v8, uint32_t len) {
    return len >= 8 ? v8 : v8 >> (8 - len);
}

int field_of(uint32_t raw, const fb_bitfield &f) {
    return static_cast<int>(raw >> f.offset & ((1u << f.length) - 1));
}

Rgb device_rgb(const Fb &fb, uint32_t raw) {
    const fb_var_screeninfo &v = fb.var();
    return {field_of(raw, v.red), field_of(raw, v.green), field_of(raw, v.blue)};
}

Rgb as_device_fields(const Fb &fb, Rgb c) {
    const fb_var_screeninfo &v = fb.var();
    return {to_field(c.r, v.red.length), to_field(c.g, v.green.length),
            to_field(c.b, v.blue.length)};
}

// [SECTION] frame-buffer cases ---------------------------------------------------------------

struct Fill {
    int x, y, w, h;
    uint32_t colour;
};

constexpr uint32_t kBackground = 0x203040;

// The first frame is presented whole; it touches every edge of the surface.
constexpr Fill kFirstFrame[] = {
    {0, 0, kWidth, 40, 0xFF0000},        // red along the first rows
    {0, 40, 17, kHeight - 40, 0x00FF00}, // green down the left edge
    {463, 100, 17, 620, 0x0000FF},       // blue down the right edge to the last row
    {100, 200, 150, 90, 0xFFFFFF},
    {120, 500, 201, 133, 0x7F3FA0}, // a mid colour whose channels all differ
};

// The second frame presents only what it dirtied: spans that start and end at odd columns.
constexpr Fill kSecondFrame[] = {
    {33, 301, 77, 55, 0x00FF00},
    {251, 3, 13, 700, 0x808080},
    {467, 710, 13, 10, 0xFF0000},
};

constexpr uint8_t kSentinel = 0xA5;

struct FbCase {
    const char *name;
    Mode mode;
};

// vfb's layouts all differ from the back buffer's (red is in the low bits), so every case
// exercises the conversion; the padded and panned ones the addressing of the visible page.
constexpr FbCase kFbCases[] = {
    {"fb16", {16, 0, 480, 720, 0, 0}},
    {"fb16_argb1555", {16, 1, 480, 720, 0, 0}},
    {"fb24", {24, 0, 480, 720, 0, 0}},
    {"fb32", {32, 0, 480, 720, 0, 0}},
    {"fb16_padded", {16, 0, 512, 720, 0, 0}},
    {"fb24_padded", {24, 0, 500, 720, 0, 0}},
    {"fb32_padded", {32, 0, 512, 720, 0, 0}},
    {"fb16_panned", {16, 0, 480, 1440, 0, 720}},
    {"fb32_panned", {32, 0, 480, 1440, 0, 720}},
    {"fb24_padded_panned", {24, 0, 512, 1440, 32, 720}},
};

class Scene {
  public:
    void add(const Fill *fills, std::size_t n) { fills_.insert(fills_.end(), fills, fills + n); }
    uint32_t colour_at(int x, int y) const {
        for (auto it = fills_.rbegin(); it != fills_.rend(); ++it)
            if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h)
                return it->colour;
        return kBackground;
    }

  private:
    std::vector<Fill> fills_;
};

void draw(const Fill *fills, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        quib_ui_fill_rect(fills[i].x, fills[i].y, fills[i].w, fills[i].h, fills[i].colour);
    quib_ui_flush();
}

// Every visible pixel against the scene; "" when all match.
std::string check_visible(const Fb &fb, const Scene &scene, int back_bpp) {
    long bad = 0;
    char first[256] = "";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t colour = scene.colour_at(x, y);
            const Rgb want = as_device_fields(fb, through_back_buffer(colour, back_bpp));
            const uint32_t raw = fb.raw_px(x, y);
            const Rgb got = device_rgb(fb, raw);
            if (got == want) continue;
            if (bad++ == 0)
                std::snprintf(first, sizeof first,
                              "first at (%d,%d): raw 0x%X gives r%d g%d b%d, want r%d g%d b%d "
                              "(colour %06X)",
                              x, y, raw, got.r, got.g, got.b, want.r, want.g, want.b, colour);
        }
    }
    if (bad == 0) return "";
    return std::to_string(bad) + " visible pixels differ, " + first;
}

// Counts the bytes of [begin, end) that lost the sentinel; first keeps the earliest.
long count_changed(const uint8_t *mem, std::size_t begin, std::size_t end, std::size_t &first) {
    long n = 0;
    for (std::size_t off = begin; off < end; ++off) {
        if (mem[off] == kSentinel) continue;
        if (n++ == 0 && first == SIZE_MAX) first = off;
    }
    return n;
}

// Every byte outside the visible page (line padding, the other page, the rest of the memory)
// must still hold the sentinel written before the kit started.
std::string check_untouched(const Fb &fb) {
    const std::size_t vis_begin = fb.var().xoffset * static_cast<std::size_t>(fb.bytes_pp());
    const std::size_t vis_end = vis_begin + kWidth * static_cast<std::size_t>(fb.bytes_pp());
    const std::size_t top = fb.var().yoffset, bottom = top + kHeight;
    long bad = 0;
    std::size_t first = SIZE_MAX;
    for (std::size_t row = 0, start = 0; start < fb.len(); ++row, start += fb.line()) {
        const std::size_t end = std::min(start + fb.line(), fb.len());
        if (row >= top && row < bottom) {
            bad += count_changed(fb.mem(), start, start + vis_begin, first);
            bad += count_changed(fb.mem(), start + vis_end, end, first);
        } else {
            bad += count_changed(fb.mem(), start, end, first);
        }
    }
    if (bad == 0) return "";
    char s[160];
    std::snprintf(s, sizeof s,
                  "%ld bytes outside the visible page changed, first at row %zu byte %zu", bad,
                  first / fb.line(), first % fb.line());
    return s;
}

// Everything the kit is told about the device before it draws; "" when it agrees.
std::string check_kit_geometry(const Fb &fb) {
    const int want_bpp = fb.var().bits_per_pixel == 32 ? 32 : 16;
    char s[160];
    if (!quib_gfx_is_device()) return "the kit did not map the device";
    if (quib_ui_width() != kWidth || quib_ui_height() != kHeight) {
        std::snprintf(s, sizeof s, "surface %dx%d", quib_ui_width(), quib_ui_height());
        return s;
    }
    if (quib_ui_back_buf_bpp() != want_bpp) {
        std::snprintf(s, sizeof s, "back buffer %d bpp, want %d", quib_ui_back_buf_bpp(), want_bpp);
        return s;
    }
    return "";
}

std::string run_fb_case(const FbCase &c) {
    Fb fb;
    std::string err = fb.open_mode(c.mode);
    if (err.empty()) err = fb.map();
    if (!err.empty()) return err;
    std::memset(fb.mem(), kSentinel, fb.len());

    quib_ui_set_refresh_always_max(1);
    if (quib_ui_init(nullptr) != 0) return "quib_ui_init failed";
    quib_ui_set_fullscreen(1); // no bar rows: every visible row is this process's
    err = check_kit_geometry(fb);
    Scene scene;
    const struct {
        const char *name;
        const Fill *fills;
        std::size_t n;
    } frames[] = {{"whole frame", kFirstFrame, std::size(kFirstFrame)},
                  {"dirty rectangles", kSecondFrame, std::size(kSecondFrame)}};
    if (err.empty()) quib_ui_clear(kBackground);
    for (const auto &f : frames) {
        if (!err.empty()) break;
        scene.add(f.fills, f.n);
        draw(f.fills, f.n);
        err = check_visible(fb, scene, quib_ui_back_buf_bpp());
        if (err.empty()) err = check_untouched(fb);
        if (!err.empty()) err = std::string(f.name) + ": " + err;
    }
    quib_ui_shutdown();
    return err.empty() ? "" : err + " [" + fb.describe() + "]";
}

// With the bar shown and drawn by another process, the top 28 rows of the visible page keep
// what was there; the rest shows the frame. Full-screen mode gives the rows back.
std::string run_bar_rows_case() {
    Fb fb;
    std::string err = fb.open_mode({16, 0, kWidth, kHeight, 0, 0});
    if (err.empty()) err = fb.map();
    if (!err.empty()) return err;
    std::memset(fb.mem(), kSentinel, fb.len());
    quib_ui_set_refresh_always_max(1);
    if (quib_ui_init(nullptr) != 0) return "quib_ui_init failed";
    if (quib_ui_statusbar_height() != 28) err = "the bar does not take 28 rows";
    const std::size_t band = 28 * fb.line();
    if (err.empty()) {
        draw(kFirstFrame, std::size(kFirstFrame)); // whole frame: every row dirty
        std::size_t first = SIZE_MAX;
        if (count_changed(fb.mem(), 0, band, first) != 0)
            err = "a bar row was written";
        else if (fb.mem()[band] == kSentinel)
            err = "row 28 was not presented";
    }
    if (err.empty()) {
        quib_ui_set_fullscreen(1);
        quib_ui_fill_rect(0, 0, kWidth, 40, 0xFF0000);
        quib_ui_flush();
        if (fb.mem()[0] == kSentinel) err = "full screen: row 0 was not presented";
    }
    quib_ui_shutdown();
    return err;
}

void fb_cases() {
    for (const FbCase &c : kFbCases) {
        const std::string err = run_fb_case(c);
        if (err.empty())
            pass(c.name);
        else
            fail(c.name, "%s", err.c_str());
    }
    const std::string err = run_bar_rows_case();
    if (err.empty())
        pass("fb16_bar_rows_kept");
    else
        fail("fb16_bar_rows_kept", "%s", err.c_str());
}

// [SECTION] uinput touch screen --------------------------------------------------------------

// A one-slot multi-touch screen of the surface's size, created through uinput. It writes
// each frame in the order a touch driver reports it; the kernel drops values that did not
// change, so what the kit reads is what it reads from real hardware.
class TouchScreen {
  public:
    TouchScreen() = default;
    TouchScreen(const TouchScreen &) = delete;
    TouchScreen &operator=(const TouchScreen &) = delete;
    ~TouchScreen() {
        if (fd_ < 0) return;
        ioctl(fd_, UI_DEV_DESTROY);
        ::close(fd_);
    }

    // "" once the device exists and its event node is one the kit opens.
    std::string create() {
        fd_ = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return errno_text("open /dev/uinput");
        bool ok = ioctl(fd_, UI_SET_EVBIT, EV_KEY) == 0 &&
                  ioctl(fd_, UI_SET_KEYBIT, BTN_TOUCH) == 0 &&
                  ioctl(fd_, UI_SET_EVBIT, EV_ABS) == 0 &&
                  ioctl(fd_, UI_SET_PROPBIT, INPUT_PROP_DIRECT) == 0;
        const struct {
            uint16_t code;
            int32_t max;
        } axes[] = {{ABS_X, kWidth - 1},
                    {ABS_Y, kHeight - 1},
                    {ABS_MT_SLOT, 0},
                    {ABS_MT_TRACKING_ID, 65535},
                    {ABS_MT_POSITION_X, kWidth - 1},
                    {ABS_MT_POSITION_Y, kHeight - 1}};
        for (const auto &a : axes) {
            uinput_abs_setup abs{};
            abs.code = a.code;
            abs.absinfo.maximum = a.max;
            ok =
                ok && ioctl(fd_, UI_SET_ABSBIT, a.code) == 0 && ioctl(fd_, UI_ABS_SETUP, &abs) == 0;
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        setup.id.vendor = 0x5155;
        setup.id.product = 0x0001;
        std::snprintf(setup.name, sizeof setup.name, "quib test touch screen");
        ok = ok && ioctl(fd_, UI_DEV_SETUP, &setup) == 0 && ioctl(fd_, UI_DEV_CREATE) == 0;
        if (!ok) return errno_text("uinput set-up");
        return wait_for_node();
    }

    void down(int x, int y) {
        ++tracking_id_;
        frame(x, y, true);
    }
    void move(int x, int y) { frame(x, y, false); }
    void up() {
        const input_event ev[] = {rec(EV_ABS, ABS_MT_TRACKING_ID, -1), rec(EV_KEY, BTN_TOUCH, 0),
                                  rec(EV_SYN, SYN_REPORT, 0)};
        put(ev, std::size(ev));
    }
    const std::string &node() const { return node_; }

  private:
    static input_event rec(uint16_t type, uint16_t code, int32_t value) {
        input_event ev{};
        ev.type = type;
        ev.code = code;
        ev.value = value;
        return ev;
    }

    void frame(int x, int y, bool first) {
        std::vector<input_event> ev{rec(EV_ABS, ABS_MT_SLOT, 0)};
        if (first) ev.push_back(rec(EV_ABS, ABS_MT_TRACKING_ID, tracking_id_));
        ev.insert(ev.end(), {rec(EV_ABS, ABS_MT_POSITION_X, x), rec(EV_ABS, ABS_MT_POSITION_Y, y),
                             rec(EV_KEY, BTN_TOUCH, 1), rec(EV_ABS, ABS_X, x),
                             rec(EV_ABS, ABS_Y, y), rec(EV_SYN, SYN_REPORT, 0)});
        put(ev.data(), ev.size());
    }

    void put(const input_event *ev, std::size_t n) {
        const auto bytes = static_cast<ssize_t>(n * sizeof *ev);
        if (::write(fd_, ev, static_cast<std::size_t>(bytes)) != bytes)
            fail("touch_write", "%s", errno_text("write /dev/uinput").c_str());
    }

    // The node appears in devtmpfs a moment after UI_DEV_CREATE returns.
    std::string wait_for_node() {
        char sys[64] = "";
        if (ioctl(fd_, UI_GET_SYSNAME(sizeof sys), sys) < 0) return errno_text("UI_GET_SYSNAME");
        namespace fs = std::filesystem;
        const fs::path dir = fs::path("/sys/devices/virtual/input") / sys;
        for (int waited = 0; waited < 2000; waited += 10, sleep_ms(10)) {
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(dir, ec)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("event", 0) != 0) continue;
                node_ = "/dev/input/" + name;
                if (std::atoi(name.c_str() + 5) > 7) return node_ + " is past event7";
                if (fs::exists(node_)) return "";
            }
        }
        return "no event node for " + dir.string();
    }

    int fd_ = -1;
    int tracking_id_ = 0;
    std::string node_;
};

// [SECTION] touch cases ----------------------------------------------------------------------

// One contact from (x0, y0) to (x1, y1) in eight frames, held hold_ms at its end, and taps
// contacts like it in a row (two: a double tap).
struct Gesture {
    int x0, y0, x1, y1;
    int hold_ms;
    int taps;
};

struct TouchCase {
    const char *name;
    Gesture g;
    // What the application sees, in order: tap(x,y) swipe(direction,distance) long(x,y)
    // pull(start y,distance) and edge(start x,delta), where a run of edge drags shows as its
    // last. Consecutive gestures start off both axes of where the last one ended, so that no
    // case but the double tap depends on the kernel dropping unchanged positions.
    const char *want;
};

// Read from the event queue: the notification panel answers pulls inside the main loop, so
// the application never sees them.
constexpr TouchCase kQueueCases[] = {
    {"touch_notif_pull", {120, 10, 130, 300, 0, 1}, "pull(10,290)"}, // starts in the status bar
};

// Read through quib_ui_run's callbacks.
constexpr TouchCase kLoopCases[] = {
    {"touch_tap", {240, 400, 240, 400, 40, 1}, "tap(240,400)"},
    {"touch_swipe_back", {8, 300, 208, 310, 0, 1}, "edge(8,200) swipe(0,200)"},
    {"touch_swipe_right", {100, 300, 300, 320, 0, 1}, "swipe(1,200)"},
    {"touch_swipe_up", {240, 600, 250, 300, 0, 1}, "swipe(2,300)"},
    {"touch_swipe_down", {240, 200, 230, 500, 0, 1}, "swipe(3,300)"},
    {"touch_edge_drag", {10, 400, 60, 400, 0, 1}, "edge(10,50) tap(60,400)"},
    {"touch_long_press", {300, 500, 300, 500, 900, 1}, "long(300,500)"},
    {"touch_double_tap", {200, 200, 200, 200, 40, 2}, "tap(200,200) tap(200,200)"},
};

constexpr int kMaxCases = 16;

void perform(TouchScreen &ts, const Gesture &g) {
    constexpr int kSteps = 8;
    for (int t = 0; t < g.taps; ++t) {
        if (t > 0) sleep_ms(120);
        ts.down(g.x0, g.y0);
        for (int i = 1; i <= kSteps && (g.x1 != g.x0 || g.y1 != g.y0); ++i) {
            sleep_ms(12);
            ts.move(g.x0 + (g.x1 - g.x0) * i / kSteps, g.y0 + (g.y1 - g.y0) * i / kSteps);
        }
        sleep_ms(g.hold_ms > 0 ? g.hold_ms : 12);
        ts.up();
    }
}

// Events as each case saw them. Written on the main thread (or the queue reader), read by
// the writer only through the atomic counts.
struct Seen {
    std::vector<std::string> tokens[kMaxCases];
    std::atomic<int> finals[kMaxCases]{}; // tokens other than edge drags
    std::atomic<int> current{0};

    void add(const char *kind, int a, int b) {
        const int c = current.load(std::memory_order_relaxed);
        char tok[64];
        std::snprintf(tok, sizeof tok, "%s(%d,%d)", kind, a, b);
        std::vector<std::string> &t = tokens[c];
        const bool edge = std::strcmp(kind, "edge") == 0;
        if (edge && !t.empty() && t.back().rfind("edge(", 0) == 0)
            t.back() = tok;
        else
            t.push_back(tok);
        if (!edge) finals[c].fetch_add(1, std::memory_order_relaxed);
    }
    std::string joined(int c) const {
        std::string s;
        for (const auto &t : tokens[c]) s += (s.empty() ? "" : " ") + t;
        return s;
    }
};

Seen g_seen;

int final_count(const char *want) {
    int n = 0;
    for (const char *p = want; *p; ++p)
        if ((p == want || p[-1] == ' ') && std::strncmp(p, "edge(", 5) != 0) ++n;
    return n;
}

void report_cases(const TouchCase *cases, std::size_t n, int first) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::string got = g_seen.joined(first + static_cast<int>(i));
        if (got == cases[i].want)
            pass(cases[i].name);
        else
            fail(cases[i].name, "got \"%s\", want \"%s\"", got.c_str(), cases[i].want);
    }
}

// Waits until the case has its events (or a generous while), then a little longer so that
// an extra event is caught as the case's own.
void await_case(const char *want, const std::atomic<int> &finals) {
    const int need = final_count(want);
    for (int waited = 0; waited < 3000 && finals.load() < need; waited += 10) sleep_ms(10);
    sleep_ms(200);
}

void queue_event(const quib_input_event &ev) {
    switch (ev.type) {
    case QUIB_EV_TAP:
        g_seen.add("tap", ev.x, ev.y);
        break;
    case QUIB_EV_SWIPE:
        g_seen.add("swipe", ev.x, ev.y);
        break;
    case QUIB_EV_EDGE_DRAG:
        g_seen.add("edge", ev.x, ev.y - ev.x);
        break;
    case QUIB_EV_NOTIF_PULL:
        g_seen.add("pull", ev.x, ev.y);
        break;
    case QUIB_EV_LONG_PRESS:
        g_seen.add("long", ev.x, ev.y);
        break;
    default:
        break; // downs and moves accompany every gesture
    }
}

// The queue is read here while the reader thread fills it.
void queue_cases(TouchScreen &ts, int first) {
    for (std::size_t i = 0; i < std::size(kQueueCases); ++i) {
        const int c = first + static_cast<int>(i);
        g_seen.current = c;
        std::thread gesture([&] { perform(ts, kQueueCases[i].g); });
        const int need = final_count(kQueueCases[i].want);
        quib_input_event ev{};
        const uint64_t give_up = quib_ui_time_ms() + 3000;
        uint64_t settle = 0;
        while (quib_ui_time_ms() < (settle ? settle : give_up)) {
            if (!quib_input_pop(&ev)) {
                sleep_ms(5);
                continue;
            }
            queue_event(ev);
            if (!settle && g_seen.finals[c] >= need) settle = quib_ui_time_ms() + 200;
        }
        gesture.join();
    }
}

std::atomic<bool> g_writer_done{false};
uint64_t g_loop_deadline = 0;

void on_tap(int x, int y) {
    g_seen.add("tap", x, y);
}
void on_swipe(int direction, int distance, int) {
    g_seen.add("swipe", direction, distance);
}
void on_edge_drag(int start_x, int delta) {
    g_seen.add("edge", start_x, delta);
}
void on_long_press(int x, int y) {
    g_seen.add("long", x, y);
}
void on_tick() {
    if (g_writer_done || quib_ui_time_ms() > g_loop_deadline) quib_ui_request_exit();
}

void loop_cases(TouchScreen &ts, int first) {
    quib_ui_set_long_press_ms(500);
    quib_ui_set_long_press_cb(on_long_press);
    quib_input_drain();
    std::thread writer([&] {
        sleep_ms(800); // the main loop drops the gestures of its first 500 ms
        for (std::size_t i = 0; i < std::size(kLoopCases); ++i) {
            const int c = first + static_cast<int>(i);
            g_seen.current = c;
            perform(ts, kLoopCases[i].g);
            await_case(kLoopCases[i].want, g_seen.finals[c]);
        }
        g_writer_done = true;
    });
    quib_ui_events events{};
    events.on_tap = on_tap;
    events.on_swipe = on_swipe;
    events.on_edge_drag = on_edge_drag;
    events.on_tick = on_tick;
    g_loop_deadline = quib_ui_time_ms() + 30000;
    quib_ui_run(&events);
    writer.join();
    quib_ui_set_long_press_cb(nullptr);
}

void touch_cases() {
    static_assert(std::size(kQueueCases) + std::size(kLoopCases) <= kMaxCases);
    Fb fb;
    std::string err = fb.open_mode({16, 0, kWidth, kHeight, 0, 0});
    TouchScreen ts;
    if (err.empty()) err = ts.create(); // before the kit's reader opens the event nodes
    quib_ui_set_refresh_always_max(1);
    if (err.empty() && quib_ui_init(nullptr) != 0) err = "quib_ui_init failed";
    if (!err.empty()) {
        fail("touch_setup", "%s", err.c_str());
        return;
    }
    quib_input_start();
    sleep_ms(100);
    queue_cases(ts, 0);
    loop_cases(ts, static_cast<int>(std::size(kQueueCases)));
    report_cases(kQueueCases, std::size(kQueueCases), 0);
    report_cases(kLoopCases, std::size(kLoopCases), static_cast<int>(std::size(kQueueCases)));
    quib_ui_shutdown();
}

// [SECTION] main -----------------------------------------------------------------------------

int set_mode(const char *arg) {
    const int bpp = std::atoi(arg);
    if (bpp != 16 && bpp != 24 && bpp != 32) {
        std::fprintf(stderr, "--set-mode takes 16, 24 or 32\n");
        return 2;
    }
    Fb fb;
    const std::string err = fb.open_mode({bpp, 0, kWidth, kHeight, 0, 0});
    if (!err.empty()) std::fprintf(stderr, "--set-mode %d: %s\n", bpp, err.c_str());
    return err.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // lines reach the console as they are made
    if (argc == 3 && std::strcmp(argv[1], "--set-mode") == 0) return set_mode(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--set-mode 16|24|32]\n", argv[0]);
        return 2;
    }
    fb_cases();
    touch_cases();
    return g_failures ? 1 : 0;
}
