// Shared test helpers: a scratch directory under the path seam, a surface fixture, and pixel
// reads of the back buffer.
#pragma once

#include "internal/quib_fd.h"
#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_widget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quib::test {

// A fresh temporary directory, removed with everything in it at destruction.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + rel; creates missing parent directories of the result.
    std::string file(const std::string &rel) const;
    // Writes text to path() + rel (creating parents) and returns the full path.
    std::string write(const std::string &rel, const std::string &text) const;

  private:
    std::string path_;
};

// Replaces the kit's clock while an instance lives; moved by hand. The reading is atomic, so
// the touch reader thread may read it while a test advances it.
class FakeClock {
  public:
    explicit FakeClock(uint64_t start = 10000);
    ~FakeClock();
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;
    static uint64_t now();
    static void set(uint64_t t);
    static void advance(uint64_t ms);
};

// A widget freed when the test ends.
struct WidgetFree {
    void operator()(quib_widget *w) const { quib_widget_free(w); }
};
using WidgetPtr = std::unique_ptr<quib_widget, WidgetFree>;

// Ends a loop under test that failed to end by itself, so that a fault fails the test instead
// of hanging it: after three seconds it runs rescue (an injected exit key or tap), and when the
// loop ignores even that for two more seconds it ends the test program.
class Watchdog {
  public:
    explicit Watchdog(std::function<void()> rescue);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
    // Stops watching; true when the rescue had to run.
    bool stop();

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false, fired_ = false;
    std::thread thread_;
};

// How long f took, run under a Watchdog with nothing to rescue: a call that would take minutes
// (a walk whose cost doubles per level, say) ends the test program after five seconds.
template <class F> std::chrono::milliseconds time_bounded(F f) {
    Watchdog dog([] {});
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto took = std::chrono::steady_clock::now() - start;
    dog.stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
}

// Polls pred every millisecond for up to two seconds; false when it never held.
template <class Pred> bool wait_for(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Drives a loop under test from another thread: waits until ready() holds (the loop takes
// taps), then runs the script, which may wait again between its taps. A wait that times out is
// remembered: the test then fails on timed_out().
class TapDriver {
  public:
    using Script = std::function<void(TapDriver &)>;
    TapDriver(bool (*ready)(), Script script)
        : thread_([this, ready, script = std::move(script)] {
              if (wait(ready)) script(*this);
          }) {}
    ~TapDriver() { join(); }
    TapDriver(const TapDriver &) = delete;
    TapDriver &operator=(const TapDriver &) = delete;
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    template <class Pred> bool wait(Pred pred) {
        if (wait_for(pred)) return true;
        timed_out_ = true;
        return false;
    }
    bool timed_out() {
        join();
        return timed_out_;
    }

  private:
    std::atomic<bool> timed_out_{false};
    std::thread thread_;
};

// What a TapDriver waits for: a dialog or a sheet open, or the keyboard open.
bool modal_takes_taps();
bool keyboard_takes_taps();

// A platform backend that counts the frames presented to it (not the status bar the kit
// composes for a window on its own) and keeps the window's picture, so that a test sees what
// reaches the screen and not only the back buffer. Set while an instance lives: make it before
// the surface is initialised. Any thread may read it.
class PresentProbe {
  public:
    PresentProbe();
    ~PresentProbe();
    PresentProbe(const PresentProbe &) = delete;
    PresentProbe &operator=(const PresentProbe &) = delete;
    static uint64_t presents();
    // Waits up to two seconds for the count to pass n; false when it never did.
    static bool wait_past(uint64_t n);
    // True when the count stays at n for ms milliseconds of real time.
    static bool stays_at(uint64_t n, int ms);
    // From a thread beside the loop under test, on a FakeClock: true when no frame comes past n
    // until the clock has moved one frame interval (16 ms), and one comes then; a frame that
    // came early or never is reported as a test failure under what.
    static bool comes_once_the_cap_allows(uint64_t n, const char *what);
    // The window's picture: every box presented so far copied in (the surface's pitch times
    // height bytes), and when the last frame came (the kit's clock).
    static std::vector<uint8_t> last_frame();
    static uint64_t last_present_ms();
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Rgb &c);

// The back buffer's bytes (pitch times height, pad bytes included), and a copy of them.
std::size_t back_buf_bytes();
std::vector<uint8_t> back_buf_copy();
// Seeded noise over every byte of the back buffer, so that a restore or a blend has varied
// pixels to get wrong.
void fill_noise(uint32_t seed);

// Reads the back-buffer pixel at (x, y) widened to 8 bits a channel.
Rgb read_px(int x, int y);
// The raw stored pixel (RGB565 word or 32-bit word).
uint32_t raw_px(int x, int y);
// What a colour looks like after a round trip through the surface format.
Rgb stored(uint32_t colour, int bpp);

// Screen information of a device double of xres x yres pixels at bpp, whose bitfields give
// the back buffer's own layout at that depth (packed red, green, blue at 24 bits).
fb_var_screeninfo device_var(int xres, int yres, int bpp);
// The same with the given red, green, blue and transparency fields as (offset, length).
fb_var_screeninfo device_var(int xres, int yres, int bpp, const gfx::PixelLayout &layout);

// The whole of a file, or "" when it cannot be read.
std::string read_file(const std::string &path);

// What a program did: its exit status (-1 when it did not exit by itself) and what it wrote.
struct ProgramOutcome {
    int status = -1;
    std::string out, err;
};
// Runs args[0] with args, its standard output and error caught in files of dir, with exactly
// the environment env when one is given (else the test's own). A program still running after
// alarm_s seconds is ended, so that it fails the test instead of hanging it.
ProgramOutcome run_program(const ScratchDir &dir, std::vector<std::string> args,
                           const std::vector<std::string> *env, unsigned alarm_s);

// One evdev record as a device hands it out, and a batch of them written to a device double
// (a FIFO or the pipe of a backend) in one write, as the kernel hands out whole records.
struct InputRecord {
    uint16_t type, code;
    int32_t value;
};
using InputRecords = std::vector<InputRecord>;
void write_input_records(int fd, const InputRecords &records);

// Gestures as a touch device reports them, played through quib_ui_run: each step's records are
// decoded exactly as the touch reader decodes them, from the main loop's tick, one step a pass,
// on a FakeClock that the steps move (the test makes the clock). A step's records may instead be
// made when it runs (make), when they depend on what the pass before opened.
InputRecords touch_at(int x, int y);
InputRecords touch_press(int x, int y);
InputRecords touch_lift();

struct LoopStep {
    LoopStep(InputRecords r = {}, uint64_t step_ms = 16) : recs(std::move(r)), ms(step_ms) {}
    InputRecords recs;
    uint64_t ms; // how far the clock moves after the step
    std::function<InputRecords()> make;
    std::function<void()> action; // run after the records are decoded
};
using LoopScript = std::vector<LoopStep>;

LoopScript tap_at(int x, int y);
// Pressed at (x, y), moved by (dx, dy) per step for n steps of ms each, then held for hold_ms
// and lifted.
LoopScript drag(int x, int y, int dx, int dy, int n, uint64_t ms, uint64_t hold_ms);
LoopScript idle(int n);
LoopScript operator+(LoopScript a, const LoopScript &b);
// A tap on the key typing c (0: OK) of the keyboard open when the step runs.
LoopStep tap_key(char c);

// Runs the script through quib_ui_run with the application's callbacks (its on_tick after each
// step's), past the loop's start-up cool-down, and ends the loop after the last step; a loop
// that does not end by itself fails the test. True when every step ran before the loop ended.
bool run_script(LoopScript script, const quib_ui_events &app);
// The step running now (1 for the first), or the count run after the loop.
std::size_t script_step();

// The development notification daemon (program) serving sock in a child process, its
// standard output on a pipe; killed at destruction.
class DaemonProcess {
  public:
    DaemonProcess(const char *program, const std::string &sock);
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;
    // The next line of its output without the newline; "" after 5 s without one.
    std::string line();
    bool running() const;
    // SIGTERM, then the exit status within 5 s; -1 when it had to be killed or crashed.
    int stop();

  private:
    pid_t pid_ = -1;
    unique_fd out_;
    std::string buf_;
};

// A Unix socket listener that never accepts, its backlog filled by connections of its own, so
// that a client's connect has to wait for room. Each filler has sent the byte 'F', which tells
// it from a client once the listener does accept.
class FullBacklog {
  public:
    explicit FullBacklog(const std::string &path);
    ~FullBacklog();
    FullBacklog(const FullBacklog &) = delete;
    FullBacklog &operator=(const FullBacklog &) = delete;
    // Ends every wait for room, as a connect that would wait for ever needs: the listener and
    // its path go. Any thread.
    void close_listener();
    // Accepts until a client's connection comes, closing the fillers on the way (the first
    // accept makes the client's room); none when it does not come within timeout_ms.
    unique_fd accept_client(int timeout_ms);

  private:
    std::string path_;
    std::atomic<int> listener_{-1};
    std::vector<unique_fd> fillers_;
};

// Points the kit's fixed paths at a scratch root and initialises a surface of the given size
// and depth, zero-filled with nothing dirty.
class SurfaceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void init_surface(int w = 480, int h = 720, int bpp = 16);

    ScratchDir root_;
};

} // namespace quib::test
