// quib_ui_sys: the system status record and its sampling from sysfs, the settings file and
// the Bluetooth tool, and the application's feed. Drawing the record is the status bar's job;
// the settings readers are quib_ui_vol's; the clock is the graphics core's.
//
// Sections: [SECTION] state, [SECTION] sources, [SECTION] sampling, [SECTION] public.
#include "quib_ui_sys.h"

#include "internal/quib_fd.h"
#include "internal/quib_path.h"
#include "internal/quib_ui_sys_internal.h"
#include "quib_ui_gfx.h"
#include "quib_ui_vol.h"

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
// Stands in for the status bar's own redraw request until the bar exists; see
// take_statusbar_force.
bool g_statusbar_force = false;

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

} // namespace

bool take_statusbar_force() {
    const bool force = g_statusbar_force;
    g_statusbar_force = false;
    return force;
}

} // namespace quib::sys

using namespace quib::sys;

// [SECTION] public ---------------------------------------------------------------------------

// The bar's other flags (shown, full screen) arrive with the bar itself; the redraw request
// is the only one that exists yet.
extern "C" int quib_ui_sys_init(void) {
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
