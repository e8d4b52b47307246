// quib_ui_sys: the system status record and its sampling from sysfs, the settings file and
// the Bluetooth tool, and the application's feed; the status bar's flags, its height as the
// rest of the kit sees it, the mode file, the drawing of the expanded bar and the pull that
// opens the notification panel. The collapse state, its slide and the collapsed strip are the
// graphics core's; the settings readers are quib_ui_vol's; the clock is the graphics core's.
//
// Sections: [SECTION] state, [SECTION] sources, [SECTION] bluetooth tool, [SECTION] sampling,
// [SECTION] bar drawing, [SECTION] public, [SECTION] status bar, [SECTION] test seam.
#include "quib_ui_sys.h"

#include "internal/quib_clock.h"
#include "internal/quib_fd.h"
#include "internal/quib_notify_internal.h"
#include "internal/quib_path.h"
#include "internal/quib_settings.h"
#include "internal/quib_statusbar_rows.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_sys_testing.h"
#include "internal/quib_upcalls.h"
#include "quib_notify_ipc.h"
#include "quib_ui_gfx.h"
#include "quib_ui_theme.h"
#include "quib_ui_vol.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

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

// Null (a root too long for the path) reads as a missing file: the defaults.
int settings_read(const char *key, int dflt) {
    const FixedPath p = fixed_path(quib::settings::kSettingsPath);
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

// [SECTION] bluetooth tool -------------------------------------------------------------------

// The tool is never waited for: a hung one would freeze the main loop. Each refresh takes what
// it has printed so far, and a run that is still out after this long is ended for good.
constexpr uint64_t kBtGiveUpMs = 5000;
// What one refresh reads at most: a tool that never stops printing cannot hold the loop.
constexpr std::size_t kBtReadBudget = 64 * 1024;

// Looks for the word "UP" in output that arrives in pieces, so a word may straddle two reads.
// Words are separated by spaces, tabs, carriage returns and line feeds.
class UpWordScan {
  public:
    void feed(const char *p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) take(p[i]);
    }
    // The end of the output ends its last word.
    bool found() {
        end_word();
        return found_;
    }

  private:
    void take(char c) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return end_word();
        if (len_ < 2) word_[len_] = c;
        if (len_ < 3) ++len_; // three letters already rule the word out
    }
    void end_word() {
        if (len_ == 2 && word_[0] == 'U' && word_[1] == 'P') found_ = true;
        len_ = 0;
    }

    char word_[2] = {};
    unsigned len_ = 0;
    bool found_ = false;
};

// One run of the tool, from its start until it is reaped; no second run starts before that.
// The tool leads a process group of its own, so ending the group also ends whatever the tool
// started (a shell script's children hold the pipe as well).
struct HciRun {
    pid_t pid = -1; // -1: no run out
    unique_fd out;  // read end of its standard output, non-blocking; closed once it ended
    uint64_t started_ms = 0;
    bool ended = false; // killed: only the reaping is left
    UpWordScan scan;
};
HciRun g_hci;

// Above the standard descriptors: a process started with them closed gets its pipe there, and
// setting up the tool's 0, 1 and 2 would then overwrite it.
unique_fd above_stdio(unique_fd fd) {
    if (!fd || fd.get() > STDERR_FILENO) return fd;
    return unique_fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

// "hciconfig -a hci0" found on PATH as a shell finds it; input and errors go to /dev/null,
// output to out_fd, and every other descriptor of the kit is close-on-exec. Default signal
// handling and an empty mask: the application's own settings are not the tool's.
pid_t spawn_hciconfig(int out_fd) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    const bool ready =
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawnattr_setpgroup(&attr, 0) == 0 && posix_spawnattr_setsigmask(&attr, &none) == 0 &&
        posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF) == 0;
    char name[] = "hciconfig", all_info[] = "-a", device[] = "hci0";
    char *argv[] = {name, all_info, device, nullptr};
    pid_t pid = -1;
    if (!ready || posix_spawnp(&pid, name, &actions, &attr, argv, environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// False when the tool cannot be started (missing, not executable, no descriptors left).
bool hci_start(uint64_t now) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    unique_fd rd(fds[0]);
    const unique_fd wr = above_stdio(unique_fd(fds[1]));
    if (!wr || ::fcntl(rd.get(), F_SETFL, O_NONBLOCK) != 0) return false;
    const pid_t pid = spawn_hciconfig(wr.get());
    if (pid < 0) return false;
    g_hci.pid = pid;
    g_hci.out = std::move(rd);
    g_hci.started_ms = now;
    g_hci.ended = false;
    g_hci.scan = UpWordScan{};
    return true;
}

// Reads what the tool has printed without waiting for more; true once its output has ended.
bool hci_drain() {
    char buf[4096];
    for (std::size_t taken = 0; taken < kBtReadBudget;) {
        const ssize_t n = ::read(g_hci.out.get(), buf, sizeof buf);
        if (n > 0) {
            g_hci.scan.feed(buf, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK); // a failed read ends it too
    }
    return false;
}

// Kills the whole group while its leader is unreaped, so the group's id cannot have been
// reused; the reaping follows in this or a later refresh.
void hci_end() {
    if (g_hci.pid < 0 || g_hci.ended) return;
    ::kill(-g_hci.pid, SIGKILL);
    g_hci.ended = true;
    g_hci.out.reset();
}

// Only the tool's own pid, never waiting: every other child, and SIGCHLD, belong to the
// application. ECHILD means the application reaped it already (or ignores SIGCHLD).
bool hci_reaped() {
    pid_t r;
    do {
        r = ::waitpid(g_hci.pid, nullptr, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r == g_hci.pid || (r < 0 && errno == ECHILD);
}

// Moves the run that is out one step: its output read so far, bt_on decided when the output
// ends (a run given up counts as a tool that printed nothing), the reaping. True while a run
// is still out.
bool hci_poll(uint64_t now) {
    if (g_hci.pid < 0) return false;
    if (g_hci.out && hci_drain()) {
        g_hci.out.reset();
        g_sys.bt_on = g_hci.scan.found() ? 1 : 0;
    }
    if (!g_hci.ended && now >= g_hci.started_ms && now - g_hci.started_ms >= kBtGiveUpMs) {
        if (g_hci.out) g_sys.bt_on = 0;
        hci_end();
    }
    if (g_hci.out || !hci_reaped()) return true;
    g_hci.pid = -1;
    return false;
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
// about a full gap later; until then it counts as off. The tool's answer lands in a later
// refresh: until then bt_on keeps the last one.
void sample_bluetooth() {
    const uint64_t now = now_ms();
    g_sys.bt_present = path_exists("/sys/class/bluetooth/hci0") ? 1 : 0;
    if (!g_sys.bt_present) {
        hci_end(); // its answer would be about an adapter that is gone
        hci_poll(now);
        g_sys.bt_on = 0;
        last_bt_ms = now;
        return;
    }
    const bool run_out = hci_poll(now);
    if (last_bt_ms != 0 && now - last_bt_ms < kBtQueryGapMs) return;
    if (run_out) return; // asked as soon as the last run is reaped
    if (!hci_start(now)) g_sys.bt_on = 0;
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

namespace quib::sys {
namespace {

// A pull's exchange may last the client's whole bound (a connect waiting on a full backlog, a
// reply dripping in), so it leaves the main loop: the loop prepares the request, reading the
// environment, the path root and the flags as they are at the pull, and one worker thread
// sends it. A pull that finds this many still waiting is dropped rather than waited for; the
// panel opens on any one of them.
constexpr std::size_t kPullsWaiting = 4;

class PullSender {
  public:
    PullSender() = default;
    PullSender(const PullSender &) = delete;
    PullSender &operator=(const PullSender &) = delete;
    // At exit the waiting pulls are dropped; the one being sent ends within the client's bound.
    // A forked child has no worker of its own to join.
    ~PullSender() {
        {
            const std::lock_guard<std::mutex> lock(m_);
            if (!started_ || owner_ != ::getpid()) return;
            stop_ = true;
            count_ = 0;
        }
        cv_.notify_all();
        pthread_join(thread_, nullptr);
    }

    // Main thread. Quiet when the worker cannot be started or the queue is full.
    void post(const notify::PanelOpenFrame &frame) {
        const std::lock_guard<std::mutex> lock(m_);
        if (started_ && owner_ != ::getpid()) forget_parents_worker();
        if (count_ == kPullsWaiting || (!started_ && !start())) return;
        waiting_[(head_ + count_) % kPullsWaiting] = frame;
        ++count_;
        cv_.notify_all();
    }

    void wait_idle() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return count_ == 0 && !sending_; });
    }

  private:
    // A forked child has the parent's queue but not its thread.
    void forget_parents_worker() {
        started_ = sending_ = false;
        head_ = count_ = 0;
    }

    // The worker takes no signal: the application's handlers stay on its own threads, where a
    // signal also ends the main loop's wait.
    bool start() {
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        started_ = pthread_create(&thread_, nullptr, &PullSender::main, this) == 0;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (!started_) return false;
        pthread_setname_np(thread_, "quib_pull");
        owner_ = ::getpid();
        return true;
    }

    static void *main(void *self) {
        static_cast<PullSender *>(self)->run();
        return nullptr;
    }

    void run() {
        for (;;) {
            notify::PanelOpenFrame frame;
            {
                std::unique_lock<std::mutex> lock(m_);
                sending_ = false;
                cv_.notify_all();
                cv_.wait(lock, [this] { return stop_ || count_ > 0; });
                if (stop_) return;
                frame = waiting_[head_];
                head_ = (head_ + 1) % kPullsWaiting;
                --count_;
                sending_ = true;
            }
            notify::send_notif_open(frame);
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    notify::PanelOpenFrame waiting_[kPullsWaiting];
    std::size_t head_ = 0, count_ = 0;
    bool sending_ = false, stop_ = false, started_ = false;
    pid_t owner_ = 0;
    pthread_t thread_{};
};

PullSender g_pulls;

} // namespace
} // namespace quib::sys

extern "C" void quib_ui_sys_notif_pull(int start_y) {
    const int y = std::clamp(start_y, 0, 0xFFFF);
    ++seq;
    g_pulls.post(quib::notify::prepare_notif_open(
        nullptr, seq, 0, static_cast<uint16_t>(y),
        static_cast<uint16_t>(quib_ui_statusbar_hotzone()), g_fullscreen ? 1 : 0));
}

void quib::sys::wait_for_pulls() {
    g_pulls.wait_idle();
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
    if (g_hci.pid >= 0) {
        hci_end();
        while (::waitpid(g_hci.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    g_hci = HciRun{};
}

bool quib::sys::bt_query_out() {
    return g_hci.pid >= 0;
}
