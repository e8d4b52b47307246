// quib_ui_sys: the system status record and its sampling from sysfs, the settings file and
// the Bluetooth tool, and the application's feed; the status bar's flags, its height as the
// rest of the kit sees it, the mode file, the drawing of the expanded bar and the pull that
// opens the notification panel. The collapse state, its slide and the collapsed strip are the
// graphics core's; the settings readers are quib_ui_vol's; the clock is the graphics core's.
//
// Sections: [SECTION] state, [SECTION] sources, [SECTION] sampling, [SECTION] bar drawing,
// [SECTION] public, [SECTION] status bar, [SECTION] test seam.
#include "quib_ui_sys.h"

#include "internal/quib_clock.h"
#include "internal/quib_fd.h"
#include "internal/quib_path.h"
#include "internal/quib_statusbar_rows.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_sys_testing.h"
#include "internal/quib_upcalls.h"
#include "quib_notify_ipc.h"
#include "quib_ui_gfx.h"
#include "quib_ui_theme.h"
#include "quib_ui_vol.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quib::sys {
namespace {

// [SECTION] state ----------------------------------------------------------------------------

// Nothing is released at shutdown: the record survives it.
quib_sys_status g_sys{};
uint64_t last_bt_ms = 0;
// The bar's flags keep their values for the life of the process; quib_ui_sys_init resets all
// but system mode.
int g_statusbar_on = 1;
int g_fullscreen = 0;
bool g_statusbar_force = false; // set by every change the bar shows, taken by its drawing
int g_sys_render = 0;           // this process is the system interface and draws the bar
uint32_t seq = 0;               // notification-panel pulls sent

constexpr int kBarTextSize = 20; // fixed, not the theme's body size
constexpr const char *kModeFile = "/tmp/quibapp_sbar";

constexpr uint64_t kBtQueryGapMs = 30000; // the tool is a process start: not every second
constexpr const char *kSettings = "/usr/data/quib/settings.conf";

// The kit's clock, so that tests drive the Bluetooth rate with the fake one.
uint64_t now_ms() {
    return quib_ui_time_ms();
}

// [SECTION] sources --------------------------------------------------------------------------

// One read of a small sysfs file. Only a regular file is opened: a FIFO or a device planted
// in its place would stall the main loop.
void read_str(const char *path, char *buf, std::size_t size) {
    buf[0] = '\0';
    const FixedPath p = fixed_path(path);
    if (!p.ok) return;
    const unique_fd fd = open_regular_for_read(p.c_str());
    if (!fd) return;
    ssize_t n;
    do {
        n = ::read(fd.get(), buf, size - 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return;
    auto len = static_cast<std::size_t>(n);
    buf[len] = '\0';
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
}

// -1 for an empty or missing file; otherwise atoi's reading, kept in range instead of
// overflowing.
int read_int(const char *path) {
    char buf[24];
    read_str(path, buf, sizeof buf);
    if (buf[0] == '\0') return -1;
    const long v = std::strtol(buf, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// "re": the tool must inherit none of the kit's descriptors. Its output is read to the end so
// that it never blocks on a full pipe while pclose waits for it.
int hci_powered() {
    FILE *pipe = ::popen("hciconfig -a hci0 2>/dev/null", "re");
    if (!pipe) return 0;
    int up = 0;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        char *save = nullptr;
        for (char *w = strtok_r(line, " \t\r\n", &save); w; w = strtok_r(nullptr, " \t\r\n", &save))
            if (std::strcmp(w, "UP") == 0) up = 1;
    }
    ::pclose(pipe);
    return up;
}

// Null (a root too long for the path) reads as a missing file: the defaults.
int settings_read(const char *key, int dflt) {
    const FixedPath p = fixed_path(kSettings);
    return quib_ui_vol_read(p.ok ? p.c_str() : nullptr, key, dflt);
}

int settings_vol() {
    return quib_ui_vol_clamp(settings_read("audio.volume", 60),
                             settings_read("audio.volume_max", 100));
}

// No lower limit: a negative brightness with a negative minimum stays negative, and the bar
// then leaves the brightness out.
int settings_bright() {
    const int b = settings_read("display.brightness", 101);
    const int m = settings_read("display.brightness_min", 1);
    return std::min(std::max(b, m), 100);
}

bool path_exists(const char *path) {
    const FixedPath p = fixed_path(path);
    return p.ok && ::access(p.c_str(), F_OK) == 0;
}

// [SECTION] sampling -------------------------------------------------------------------------

void sample_battery() {
    const int cap = read_int("/sys/class/power_supply/battery/capacity");
    g_sys.battery = cap < 0 || cap > 100 ? -1 : cap;
    char status[16];
    read_str("/sys/class/power_supply/battery/status", status, sizeof status);
    g_sys.charging = std::strstr(status, "Charg") || std::strstr(status, "Full") ? 1 : 0;
}

void sample_wifi() {
    char state[16];
    read_str("/sys/class/net/wlan0/operstate", state, sizeof state);
    g_sys.wifi_connected = std::strcmp(state, "up") == 0 ? 1 : 0;
    g_sys.wifi_on = g_sys.wifi_connected;
    g_sys.wifi_rssi = -1000; // only an application's feed knows the signal
}

// An absent adapter records the time as well, so an adapter that appears is first asked
// about a full gap later; until then it counts as off.
void sample_bluetooth() {
    const uint64_t now = now_ms();
    g_sys.bt_present = path_exists("/sys/class/bluetooth/hci0") ? 1 : 0;
    if (!g_sys.bt_present) {
        g_sys.bt_on = 0;
        last_bt_ms = now;
        return;
    }
    if (last_bt_ms != 0 && now - last_bt_ms < kBtQueryGapMs) return;
    g_sys.bt_on = hci_powered();
    last_bt_ms = now;
}

// [SECTION] bar drawing ----------------------------------------------------------------------

// One right-hand indicator ending at right; returns the right edge for the next one.
int sb_r_place(int right, int icon, const char *text, uint32_t colour, int icon_h, int ty, int cy) {
    const int iw = icon >= 0 ? 32 : 0;
    const int gap = icon >= 0 && text ? 6 : 0;
    const int tw = text ? quib_ui_text_width(text, kBarTextSize) : 0;
    if (icon >= 0) quib_gfx_blit_icon(icon, right - (iw + gap + tw), 0, icon_h, colour, cy);
    if (text) quib_ui_text_right(right, ty, text, kBarTextSize, colour);
    return right - (iw + gap + tw + 10);
}

// Sampling never knows the signal (-1000), so a connected link shows strong unless fed.
int sb_wifi_icon() {
    if (!g_sys.wifi_on) return SB_ICON_WIFI_OFF;
    if (!g_sys.wifi_connected) return SB_ICON_WIFI_NO;
    if (g_sys.wifi_rssi <= -1000 || g_sys.wifi_rssi >= -60) return SB_ICON_WIFI_STRONG;
    if (g_sys.wifi_rssi >= -75) return SB_ICON_WIFI_MEDIUM;
    return SB_ICON_WIFI_WEAK;
}

void percent_text(char (&buf)[16], int value) {
    std::snprintf(buf, sizeof buf, "%d%%", value);
}

} // namespace
} // namespace quib::sys

using namespace quib::sys;

// [SECTION] public ---------------------------------------------------------------------------

// System mode is not reset: it says which process this is, not how its page looks.
extern "C" int quib_ui_sys_init(void) {
    g_statusbar_on = 1;
    g_fullscreen = 0;
    quib::gfx::refresh_hotzone();
    g_sys = quib_sys_status{};
    g_sys.battery = -1;
    g_sys.volume = settings_vol();
    g_sys.brightness = settings_bright();
    g_statusbar_force = true;
    quib_ui_sys_refresh();
    return 0;
}

extern "C" void quib_ui_sys_refresh(void) {
    sample_battery();
    sample_wifi();
    g_sys.volume = settings_vol();
    g_sys.brightness = settings_bright();
    sample_bluetooth();
    g_statusbar_force = true;
}

extern "C" const quib_sys_status *quib_ui_sys_get(void) {
    return &g_sys;
}

extern "C" void quib_ui_sys_feed(const quib_sys_status *s) {
    if (!s) return;
    const int32_t brightness = std::clamp<int32_t>(s->brightness, 0, 100);
    g_sys = *s;
    g_sys.brightness = brightness;
    g_statusbar_force = true;
}

// [SECTION] status bar -----------------------------------------------------------------------

extern "C" void quib_ui_set_statusbar(int on) {
    g_statusbar_on = on != 0;
    quib::gfx::refresh_hotzone();
    g_statusbar_force = true;
    quib_ui_sbar_write_mode();
}

extern "C" int quib_ui_statusbar_visible(void) {
    return g_statusbar_on && !g_fullscreen ? 1 : 0;
}

extern "C" void quib_ui_set_fullscreen(int on) {
    g_fullscreen = on != 0;
    quib::gfx::refresh_hotzone();
    g_statusbar_force = true;
    quib_ui_sbar_write_mode();
}

// A collapsed bar keeps its strip even in full-screen mode.
extern "C" int quib_ui_sys_statusbar_active(void) {
    return g_statusbar_on && (quib_ui_statusbar_collapsed() || !g_fullscreen) ? 1 : 0;
}

extern "C" int quib_ui_statusbar_height(void) {
    if (!quib_ui_sys_statusbar_active()) return 0;
    return quib_ui_statusbar_collapsed() ? quib::kStatusStripRows : quib::kStatusBarRows;
}

extern "C" int quib_ui_sys_statusbar_height(void) {
    return quib_ui_statusbar_height();
}

extern "C" int quib_ui_sys_statusbar_force(void) {
    const bool force = g_statusbar_force;
    g_statusbar_force = false;
    return force ? 1 : 0;
}

extern "C" void quib_ui_sys_set_system_mode(int on) {
    g_sys_render = on != 0;
    g_statusbar_force = true;
}

extern "C" int quib_ui_sys_render_enabled(void) {
    return g_sys_render;
}

// The file lives in world-writable /tmp: a symlink planted there is never followed, and a
// FIFO or device in its place is skipped like a file that cannot be created. The byte does
// not depend on the bar being on.
extern "C" void quib_ui_sbar_write_mode(void) {
    if (g_sys_render) return; // the system interface does not report to itself
    const char mode = quib_ui_statusbar_collapsed() ? '1' : g_fullscreen ? '2' : '0';
    const quib::FixedPath p = quib::fixed_path(kModeFile);
    if (!p.ok) return;
    const quib::unique_fd fd = quib::open_regular_for_write(p.c_str());
    if (!fd) return;
    ssize_t n;
    do {
        n = ::write(fd.get(), &mode, 1);
    } while (n < 0 && errno == EINTR);
}

extern "C" void quib_ui_sys_notif_pull(int start_y) {
    const int y = std::clamp(start_y, 0, 0xFFFF);
    ++seq;
    quib_notify_ipc_notif_open(nullptr, seq, 0, static_cast<uint16_t>(y),
                               static_cast<uint16_t>(quib_ui_statusbar_hotzone()),
                               g_fullscreen ? 1 : 0);
}

extern "C" void quib_ui_sys_statusbar_render(void) {
    quib_ui_sys_statusbar_render_off(0);
}

extern "C" void quib_ui_sys_statusbar_render_off(int offset) {
    if (!g_sys_render || !quib_ui_sys_statusbar_active()) return;
    offset = std::clamp(offset, 0, quib::kStatusBarRows);
    if (offset == quib::kStatusBarRows) return; // slid away: the redraw request waits for the bar
    quib::sys::draw_bar(offset);
    g_statusbar_force = false;
}

void quib::sys::draw_bar(int offset) {
    offset = std::clamp(offset, 0, kStatusBarRows);
    const int visible = kStatusBarRows - offset;
    if (visible == 0) return;
    const quib_theme *th = quib_theme_get();
    const int W = quib_ui_width();
    quib_ui_fill_rect(0, 0, W, visible, th->bg);

    const int ty = std::max((kStatusBarRows - quib_ui_text_height(kBarTextSize)) / 2, 1) - offset;
    const int cy = kStatusBarRows / 2 - offset;

    char clock_text[32];
    const time_t t = quib::wall_time();
    struct tm lt {};
    localtime_r(&t, &lt);
    std::snprintf(clock_text, sizeof clock_text, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min,
                  lt.tm_sec);
    quib_ui_text(8, ty, clock_text, kBarTextSize, th->fg);

    char text[16];
    int right = W - 8;
    if (g_sys.battery >= 0) {
        percent_text(text, g_sys.battery);
        right = sb_r_place(right, SB_ICON_BATT, text, th->fg, 16, ty, cy);
    }
    percent_text(text, g_sys.volume);
    right = sb_r_place(right, SB_ICON_VOL, text, th->fg, 16, ty, cy);
    if (g_sys.bt_present && g_sys.bt_on)
        right = sb_r_place(right, SB_ICON_BT_CONN, nullptr, th->fg_muted, 16, ty, cy);
    if (g_sys.wifi_on) {
        const int icon = sb_wifi_icon();
        const int h = icon == SB_ICON_WIFI_MEDIUM || icon == SB_ICON_WIFI_WEAK ? 0 : 16;
        right = sb_r_place(right, icon, nullptr, th->fg, h, ty, cy);
    }
    if (g_sys.brightness > 0) {
        percent_text(text, std::min<int32_t>(g_sys.brightness, 100));
        // Left out rather than run into the clock.
        if (right - (quib_ui_text_width(text, kBarTextSize) + 48) >
            quib_ui_text_width(clock_text, kBarTextSize) + 22)
            sb_r_place(right, SB_ICON_BRIGHT, text, th->fg, 16, ty, cy);
    }

    const int sep = kStatusBarRows - 1 - offset;
    if (sep >= 0 && sep < visible) quib_ui_fill_rect(0, sep, W, 1, th->fg_muted);
}

// [SECTION] test seam ------------------------------------------------------------------------

void quib::sys::reset_for_test() {
    g_sys = quib_sys_status{};
    last_bt_ms = 0;
    g_statusbar_on = 1;
    g_fullscreen = 0;
    g_statusbar_force = false;
    g_sys_render = 0;
    seq = 0;
}
