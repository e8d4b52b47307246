// quib_ui_input: the touch reader thread (evdev decoding, the live touch state and gesture
// classification), the event queue it shares with the main thread, touch injection, long
// presses and the activity marker. The main loop that routes the queued events to the
// application is quib_ui_input_loop.cpp; the activity stack is quib_ui_activity; the status
// bar's hot zone is the graphics module's.
//
// Sections: [SECTION] constants, [SECTION] touch state, [SECTION] queue, [SECTION] gestures,
// [SECTION] decoding, [SECTION] reader thread, [SECTION] activity marker,
// [SECTION] queue (public), [SECTION] fed input, [SECTION] touch accessors and injection,
// [SECTION] long press,
// [SECTION] activity marker (public).
#include "quib_ui_input.h"

#include "internal/quib_fd.h"
#include "internal/quib_int.h"
#include "internal/quib_loop_rest.h"
#include "internal/quib_path.h"
#include "internal/quib_ui_gfx_backend.h"
#include "internal/quib_ui_input_internal.h"
#include "internal/quib_ui_input_testing.h"
#include "internal/quib_ui_log_internal.h"
#include "quib_ui_gfx.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace quib::input {
namespace {

// [SECTION] constants ------------------------------------------------------------------------

constexpr int kTapRadius = 64;     // at most this far on both axes is a tap
constexpr int kLeftEdgeLast = 23;  // contacts starting at x 0..23 may be back swipes
constexpr int kLongPressSlop = 13; // a long press stays within 12 pixels on both axes
constexpr int kDefaultLongPressMs = 500;
constexpr int kMaxDevices = 8;
constexpr int kPollTimeoutMs = 20;
constexpr int kReaderIdleMs = 20;
constexpr int kReadBatch = 16; // records per read; evdev hands out whole records only

constexpr int kQueueSlots = 128; // one slot stays free to tell full from empty

constexpr uint64_t kPingIntervalMs = 500;

// Keys the system handles outside the application: power, volume down and up, play/pause,
// previous, next, and code 19.
constexpr uint16_t kSystemKeys[] = {
    KEY_POWER, KEY_VOLUMEDOWN, KEY_VOLUMEUP, KEY_PLAYPAUSE, KEY_PREVIOUSSONG, KEY_NEXTSONG, 19};

// [SECTION] touch state ----------------------------------------------------------------------

Shared<int> t_down{0};
Shared<int> t_origin_valid{0};
Shared<int> t_dx{0}, t_dy{0};       // start point of the contact
Shared<int> t_cx{0}, t_cy{0};       // current position; -1 while unknown during a contact
Shared<int> t_mv_x{-1}, t_mv_y{-1}; // last position reported in a down or move event
Shared<uint64_t> t_down_ms{0};
Shared<int> t_long_fired{0};

// Main thread only.
int g_long_press_ms = kDefaultLongPressMs;
void (*g_long_press_cb)(int x, int y) = nullptr;

// [SECTION] queue ----------------------------------------------------------------------------

quib_input_event g_q[kQueueSlots];
int g_qh = 0; // next slot to pop
int g_qt = 0; // next slot to fill
constinit std::mutex g_qm;

void push(uint8_t type, int x, int y) noexcept {
    const std::lock_guard lock(g_qm);
    const int next = (g_qt + 1) % kQueueSlots;
    if (next == g_qh) return; // full: the newest event is the one dropped
    g_q[g_qt] = quib_input_event{type, x, y};
    g_qt = next;
}

bool pop(quib_input_event &out) noexcept {
    const std::lock_guard lock(g_qm);
    if (g_qh == g_qt) return false;
    out = g_q[g_qh];
    g_qh = (g_qh + 1) % kQueueSlots;
    return true;
}

void drain() noexcept {
    const std::lock_guard lock(g_qm);
    g_qh = g_qt = 0;
}

// [SECTION] gestures -------------------------------------------------------------------------

// A distance between two int32 coordinates may not fit an int: events carry it saturated.
int64_t magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

bool on_left_edge(int x) {
    return x >= 0 && x <= kLeftEdgeLast;
}

void press() {
    t_down = 1;
    t_origin_valid = 0;
    t_cx = -1; // positions that came before the press do not start the contact
    t_cy = -1;
    t_dx = 0;
    t_dy = 0;
    t_down_ms = quib_ui_time_ms();
    t_mv_x = -1;
    t_mv_y = -1;
    t_long_fired = 0;
}

void touch_update(int x, int y) {
    if (t_down && !t_origin_valid && x >= 0 && y >= 0) {
        t_dx = x;
        t_dy = y;
        t_origin_valid = 1;
        t_mv_x = x;
        t_mv_y = y;
        push(QUIB_EV_TOUCH_DOWN, x, y);
    }
    if (x >= 0) t_cx = x;
    if (y >= 0) t_cy = y;
    if (!t_down || !t_origin_valid) return;
    const int cx = t_cx, cy = t_cy;
    if (cx < 0 || cy < 0 || (cx == t_mv_x && cy == t_mv_y)) return;
    t_mv_x = cx;
    t_mv_y = cy;
    push(QUIB_EV_TOUCH_MOVE, cx, cy);
}

void reset_contact() {
    t_cx = -1;
    t_cy = -1;
    t_dx = 0;
    t_dy = 0;
    t_down_ms = 0;
    t_mv_x = -1;
    t_mv_y = -1;
}

// One event for a lifted contact whose start is known.
void classify_release() {
    const int cx = t_cx, cy = t_cy, sx = t_dx, sy = t_dy;
    const int64_t dx = distance(sx, cx), dy = distance(sy, cy);
    const int64_t adx = magnitude(dx), ady = magnitude(dy);
    if (adx <= kTapRadius && ady <= kTapRadius) {
        push(QUIB_EV_TAP, cx, cy);
    } else if (adx >= ady) {
        if (on_left_edge(sx) && dx > kTapRadius)
            push(QUIB_EV_SWIPE, QUIB_SWIPE_BACK, saturate_int(adx));
        else if (dx > 0)
            push(QUIB_EV_SWIPE, QUIB_SWIPE_RIGHT, saturate_int(adx));
        else // nothing answers a leftward swipe, so the finger's end point counts as a tap
            push(QUIB_EV_TAP, cx, cy);
    } else if (dy > 0 && quib_ui_input_is_notif_pull(sy, quib_ui_statusbar_hotzone())) {
        push(QUIB_EV_NOTIF_PULL, sy, saturate_int(ady));
    } else {
        push(QUIB_EV_SWIPE, dy > 0 ? QUIB_SWIPE_DOWN : QUIB_SWIPE_UP, saturate_int(ady));
    }
}

void release() {
    if (!t_down) return;
    t_down = 0;
    const int long_fired = t_long_fired.exchange(0);
    if (t_origin_valid) {
        t_origin_valid = 0;
        if (!long_fired) classify_release(); // the long press was this contact's gesture
    }
    reset_contact();
}

// [SECTION] decoding -------------------------------------------------------------------------

void x_update(int v) {
    if (t_down)
        touch_update(v, t_cy);
    else
        t_cx = v;
    if (!t_down || !t_origin_valid) return;
    const int sx = t_dx, cx = t_cx;
    if (on_left_edge(sx) && cx > sx) push(QUIB_EV_EDGE_DRAG, sx, cx);
}

void y_update(int v) {
    if (t_down)
        touch_update(t_cx, v);
    else
        t_cy = v;
}

void decode_key(uint16_t code, int32_t value, DeviceAxes &axes) {
    if (code == BTN_TOUCH) {
        if (value != 0 && !t_down) {
            press();
            axes.press_in_frame = true;
        } else if (value == 0 && t_down) {
            release();
        }
        return;
    }
    if (std::find(std::begin(kSystemKeys), std::end(kSystemKeys), code) != std::end(kSystemKeys))
        return;
    if (value == 0 || value == 1) push(QUIB_EV_KEY, code, value); // 2 is auto-repeat
}

// A wheel turned over a device that knows where its pointer is (the simulator's window moves
// the axes with it, and no contact comes of that); without a position it says nothing.
void wheel(int32_t steps, const DeviceAxes &axes) {
    if (steps == 0 || !axes.has_x || !axes.has_y) return;
    push(QUIB_EV_WHEEL, quib_wheel_point(axes.x, axes.y), steps);
}

// The kernel sends an axis only when its value changes: a second tap at the same spot brings
// no position at all, one in the same column only its Y. When the frame of a press ends
// without a complete position, the axes it lacks keep the device's current values.
void frame_end(DeviceAxes &axes) {
    if (!axes.press_in_frame) return;
    axes.press_in_frame = false;
    if (!t_down || t_origin_valid) return;
    const int cx = t_cx, cy = t_cy;
    const int x = cx >= 0 ? cx : (axes.has_x ? axes.x : -1);
    const int y = cy >= 0 ? cy : (axes.has_y ? axes.y : -1);
    if (x >= 0 && y >= 0) touch_update(x, y);
}

} // namespace

void decode_record(uint16_t type, uint16_t code, int32_t value, DeviceAxes &axes) {
    if (type == EV_KEY) {
        decode_key(code, value, axes);
    } else if (type == EV_ABS) {
        if (code == ABS_X || code == ABS_MT_POSITION_X) {
            axes.x = value;
            axes.has_x = true;
            x_update(value);
        } else if (code == ABS_Y || code == ABS_MT_POSITION_Y) {
            axes.y = value;
            axes.has_y = true;
            y_update(value);
        }
    } else if (type == EV_REL && code == REL_WHEEL) {
        wheel(value, axes);
    } else if (type == EV_SYN && code == SYN_REPORT) {
        frame_end(axes);
    }
}

namespace {

// [SECTION] reader thread --------------------------------------------------------------------

// The devices being watched, in device order, each with what it last said of its axes. Filled
// before the reader thread exists and the reader's alone afterwards.
struct WatchSet {
    pollfd dev[kMaxDevices];
    DeviceAxes axes[kMaxDevices];
    int n;
};

WatchSet g_watch;
pthread_t g_thread;
std::once_flag g_start_once; // once per process; a failed start is not retried

bool has_abs_axis(int fd, int axis) {
    unsigned long bits[ABS_CNT / (8 * sizeof(unsigned long)) + 1]{};
    if (ioctl(fd, EVIOCGBIT(EV_ABS, sizeof bits), bits) < 0) return false;
    constexpr int kBitsPerWord = 8 * sizeof(unsigned long);
    return (bits[axis / kBitsPerWord] >> (axis % kBitsPerWord)) & 1;
}

// The axis's current value as the device keeps it; false when it has no such axis (a FIFO
// standing in for a device answers no request).
bool current_axis(int fd, int axis, int &value) {
    input_absinfo info{};
    if (!has_abs_axis(fd, axis) || ioctl(fd, EVIOCGABS(axis), &info) < 0) return false;
    value = info.value;
    return true;
}

DeviceAxes axes_of(int fd) {
    DeviceAxes a;
    a.has_x = current_axis(fd, ABS_X, a.x) || current_axis(fd, ABS_MT_POSITION_X, a.x);
    a.has_y = current_axis(fd, ABS_Y, a.y) || current_axis(fd, ABS_MT_POSITION_Y, a.y);
    return a;
}

// Devices are looked for once: one plugged in later is not noticed.
void open_devices(WatchSet &w) {
    w.n = 0;
    for (int i = 0; i < kMaxDevices; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/dev/input/event%d", i);
        const FixedPath path = fixed_path(name);
        if (!path.ok) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        w.axes[w.n] = axes_of(fd);
        w.dev[w.n++] = pollfd{fd, POLLIN, 0};
    }
}

// Reads until a read yields less than one record: nothing left, an error, or the end of the
// file; false at the end of the file, which a real device never reaches.
bool read_device(int fd, DeviceAxes &axes) {
    input_event batch[kReadBatch];
    for (;;) {
        const ssize_t got = ::read(fd, batch, sizeof batch);
        if (got == 0) return false;
        if (got < static_cast<ssize_t>(sizeof batch[0])) return true;
        const std::size_t n = static_cast<std::size_t>(got) / sizeof batch[0];
        for (std::size_t i = 0; i < n; ++i)
            decode_record(batch[i].type, batch[i].code, batch[i].value, axes);
    }
}

// A device in error, hung up (unplugged, a pipe whose writer left) or at its end (a plain
// file) would make every later wait return at once and the thread spin, so it leaves the
// watch set for good.
void drop_dead_devices(WatchSet &w, const bool *ended) {
    int kept = 0;
    for (int i = 0; i < w.n; ++i) {
        const short ev = w.dev[i].revents;
        if (ev & POLLNVAL) continue; // not open: nothing of ours to close
        if ((ev & (POLLERR | POLLHUP)) || ended[i]) {
            ::close(w.dev[i].fd);
            continue;
        }
        w.axes[kept] = w.axes[i];
        w.dev[kept++] = w.dev[i];
    }
    w.n = kept;
}

// A backend opened after the reader started (a later initialisation) joins the watch set.
void adopt_backend_input(WatchSet &w) {
    const int fd = take_backend_input();
    if (fd < 0) return;
    if (w.n == kMaxDevices) {
        ::close(fd);
        return;
    }
    w.axes[w.n] = DeviceAxes{};
    w.dev[w.n++] = pollfd{fd, POLLIN, 0};
}

void reader_pass(WatchSet &w) {
    adopt_backend_input(w);
    if (w.n == 0) {
        sleep_ms(kReaderIdleMs);
        return;
    }
    const int ready = ::poll(w.dev, static_cast<nfds_t>(w.n), kPollTimeoutMs);
    if (ready < 0) {
        if (errno != EINTR) sleep_ms(kReaderIdleMs);
        return;
    }
    if (ready == 0) return;
    // Input still queued on a device that hung up is read before the device is dropped.
    bool ended[kMaxDevices]{};
    for (int i = 0; i < w.n; ++i)
        if (w.dev[i].revents & POLLIN) ended[i] = !read_device(w.dev[i].fd, w.axes[i]);
    drop_dead_devices(w, ended);
}

void *reader_main(void *arg) {
    WatchSet &w = *static_cast<WatchSet *>(arg);
    for (;;) reader_pass(w);
}

// A backend's input stands in for the devices, which are then never opened.
void start_reader() {
    g_watch.n = 0;
    adopt_backend_input(g_watch);
    const bool from_backend = g_watch.n > 0;
    if (!from_backend) open_devices(g_watch);
    log::note_input(g_watch.dev, g_watch.n, from_backend); // while the descriptors are ours
    if (pthread_create(&g_thread, nullptr, reader_main, &g_watch) != 0) {
        for (int i = 0; i < g_watch.n; ++i) ::close(g_watch.dev[i].fd);
        g_watch.n = 0;
        return;
    }
    pthread_setname_np(g_thread, kReaderThreadName);
    pthread_detach(g_thread);
}

// [SECTION] activity marker ------------------------------------------------------------------

uint64_t g_last_ping_ms = 0;
int (*g_device_check)() = nullptr;

bool on_device() {
    return g_device_check ? g_device_check() != 0 : quib_gfx_is_device() != 0;
}

// Other processes of the device read this byte to see that an application is in use. /tmp
// is world-writable: a planted symlink must not redirect the write, nor a FIFO block it.
void write_activity_marker() {
    const FixedPath path = fixed_path("/tmp/quib_app_activity");
    if (!path.ok) return;
    const unique_fd fd = open_regular_for_write(path.c_str());
    if (!fd) return;
    [[maybe_unused]] const ssize_t n = ::write(fd.get(), "1", 1);
}

} // namespace

void reset_fed_axes();

void set_device_check_for_test(int (*is_device)()) {
    g_device_check = is_device;
}

void reset_for_test() {
    drain();
    t_down = 0;
    t_origin_valid = 0;
    t_dx = 0;
    t_dy = 0;
    t_cx = 0;
    t_cy = 0;
    t_mv_x = -1;
    t_mv_y = -1;
    t_down_ms = 0;
    t_long_fired = 0;
    g_long_press_ms = kDefaultLongPressMs;
    g_long_press_cb = nullptr;
    g_last_ping_ms = 0;
    g_device_check = nullptr;
    reset_fed_axes();
}

} // namespace quib::input

using namespace quib::input;

// [SECTION] queue (public) -------------------------------------------------------------------

extern "C" void quib_input_inject(uint8_t type, int x, int y) {
    push(type, x, y);
}

extern "C" int quib_input_pop(quib_input_event *out) {
    return out && pop(*out) ? 1 : 0;
}

extern "C" void quib_input_drain(void) {
    drain();
}

// [SECTION] fed input ------------------------------------------------------------------------

namespace {
// The device an application's test feeds: its own axes, as each real device has.
DeviceAxes g_fed_axes;
constinit std::mutex g_fed_m;
} // namespace

extern "C" int quib_input_feed(const quib_input_record *records, int n) {
    if (!records || n < 0) return -1;
    const std::lock_guard lock(g_fed_m);
    for (int i = 0; i < n; ++i)
        decode_record(records[i].type, records[i].code, records[i].value, g_fed_axes);
    return n;
}

void quib::input::reset_fed_axes() {
    const std::lock_guard lock(g_fed_m);
    g_fed_axes = DeviceAxes{};
}

// [SECTION] touch accessors and injection ----------------------------------------------------

extern "C" void quib_input_start(void) {
    std::call_once(g_start_once, start_reader);
}

extern "C" int quib_input_touch_down(void) {
    return t_down;
}
extern "C" int quib_input_touch_x(void) {
    return t_cx;
}
extern "C" int quib_input_touch_y(void) {
    return t_cy;
}

extern "C" uint32_t quib_input_touch_hold_ms(void) {
    if (!t_down) return 0;
    const uint64_t now = quib_ui_time_ms(), since = t_down_ms;
    const uint64_t held = now > since ? now - since : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(held, UINT32_MAX));
}

extern "C" int quib_ui_input_is_notif_pull(int y, int hotzone) {
    return y >= 0 && y < hotzone ? 1 : 0;
}

extern "C" void quib_input_touch_set(int down, int x, int y, uint32_t held_ms) {
    if (!down) { // a lift without a gesture
        t_down = 0;
        t_origin_valid = 0;
        t_long_fired = 0;
        reset_contact();
        return;
    }
    const uint64_t now = quib_ui_time_ms();
    t_down = 1;
    t_origin_valid = 1;
    t_long_fired = 0;
    t_cx = x;
    t_cy = y;
    t_dx = x;
    t_dy = y;
    t_down_ms = now > held_ms ? now - held_ms : 0;
}

extern "C" void quib_input_touch_move(int x, int y) {
    if (!t_down || !t_origin_valid) return;
    t_cx = x;
    t_cy = y;
    t_mv_x = x;
    t_mv_y = y;
}

extern "C" void quib_input_touch_release(void) {
    release();
}

// [SECTION] long press -----------------------------------------------------------------------

extern "C" void quib_ui_set_long_press_cb(void (*cb)(int x, int y)) {
    g_long_press_cb = cb;
}

extern "C" void quib_ui_set_long_press_ms(int ms) {
    g_long_press_ms = ms > 0 ? ms : kDefaultLongPressMs;
}

extern "C" int quib_ui_long_press_ms(void) {
    return g_long_press_ms;
}

extern "C" int quib_input_long_press_poll(void) {
    if (!g_long_press_cb || !t_down || t_long_fired || !t_origin_valid) return 0;
    const int cx = t_cx, cy = t_cy;
    if (cx < 0 || cy < 0) return 0;
    const int64_t drift = std::max(magnitude(distance(t_dx, cx)), magnitude(distance(t_dy, cy)));
    if (drift >= kLongPressSlop) return 0;
    if (quib_input_touch_hold_ms() < static_cast<uint32_t>(g_long_press_ms)) return 0;
    t_long_fired = 1;
    push(QUIB_EV_LONG_PRESS, cx, cy);
    return 1;
}

void quib::input::fire_long_press(int x, int y) {
    if (g_long_press_cb) g_long_press_cb(x, y);
}

// [SECTION] activity marker (public) ---------------------------------------------------------

extern "C" void quib_ui_activity_ping(void) {
    const uint64_t now = quib_ui_time_ms();
    if (now - g_last_ping_ms < kPingIntervalMs) return;
    g_last_ping_ms = now;
    if (on_device()) write_activity_marker();
}
