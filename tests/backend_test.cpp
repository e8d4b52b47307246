// The platform backend hook: a fake backend in this process records what the kit hands it and
// feeds input through a real pipe, as the desktop simulator does. Which devices the kit
// opens is watched with inotify on the scratch root's device nodes.
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_sys.h"

#include "internal/quib_fd.h"
#include "internal/quib_path.h"
#include "test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using quib::test::ScratchDir;
using quib::test::write_input_records;
using namespace std::chrono_literals;

using Quad = std::array<int, 4>;

struct Frame {
    const uint8_t *back;
    int pitch;
    std::vector<Quad> rects;
    uint16_t first_px; // the back buffer's first pixel while the frame is handed over
    std::vector<uint8_t> pixels; // the rows of the first box, as handed over
};

// A backend that records every call. open returns the read end of a fresh pipe unless told
// to answer something else; close shuts the write end, as a backend must.
class FakeBackend {
  public:
    // The tests use -1 for a backend that shows frames but has no input, and -2 for one that
    // refuses.
    int open_answer = 0; // 0: a pipe; anything else is returned as it is
    int opens = 0, closes = 0;
    int width = 0, height = 0, bpp = 0;
    void (*request_exit)() = nullptr;
    std::vector<Frame> frames;
    int frames_after_close = 0;
    quib::unique_fd input; // the write end

    // The table carries this object's address as user, so the object must stay in place until the
    // kit has shut down.
    quib_ui_backend table() { return {this, open_cb, present_cb, close_cb}; }

  private:
    static FakeBackend &self(void *user) { return *static_cast<FakeBackend *>(user); }

    static int open_cb(void *user, int w, int h, int depth, void (*exit)()) {
        FakeBackend &b = self(user);
        ++b.opens;
        b.width = w;
        b.height = h;
        b.bpp = depth;
        b.request_exit = exit;
        if (b.open_answer != 0) return b.open_answer;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return -2;
        b.input.reset(fds[1]);
        return fds[0];
    }
    static void present_cb(void *user, const uint8_t *back, int pitch, const int32_t *rects,
                           int n) {
        FakeBackend &b = self(user);
        if (b.closes > 0) ++b.frames_after_close;
        Frame f{back, pitch, {}, *reinterpret_cast<const uint16_t *>(back), {}};
        for (int i = 0; i < n; ++i)
            f.rects.push_back({rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]});
        if (n > 0)
            f.pixels.assign(back + static_cast<std::size_t>(pitch) * rects[1],
                            back + static_cast<std::size_t>(pitch) * (rects[1] + rects[3]));
        b.frames.push_back(std::move(f));
    }
    static void close_cb(void *user) {
        FakeBackend &b = self(user);
        ++b.closes;
        b.input.reset();
    }
};

// Reports every open of the files it watches.
class OpenWatch {
  public:
    // A watch reports only what happens after it is added, so the files must exist and the watch
    // be made before quib_ui_init. Non-blocking reads let opens() return when the queue is empty.
    explicit OpenWatch(std::initializer_list<std::string> paths)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const std::string &p : paths)
            EXPECT_GE(inotify_add_watch(fd_.get(), p.c_str(), IN_OPEN), 0) << p;
    }
    // Opens seen since the last call.
    int opens() {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        // Reads until the queue is empty, when read returns -1, so the next call counts from zero.
        for (ssize_t got; (got = ::read(fd_.get(), buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + got;) {
                auto *ev = reinterpret_cast<inotify_event *>(p);
                n += (ev->mask & IN_OPEN) ? 1 : 0;
                // Records vary in size: a name of len bytes may follow the fixed part, and the
                // step must include it to land on the next record.
                p += sizeof(inotify_event) + ev->len;
            }
        return n;
    }

  private:
    quib::unique_fd fd_;
};

// The touch and its position share one report, in the order the simulator sends them, so the
// finger goes down at (x, y) and not at an older position.
void press(int fd, int x, int y) {
    write_input_records(
        fd,
        {{EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}, {EV_SYN, SYN_REPORT, 0}});
}
void move_to(int fd, int x, int y) {
    write_input_records(fd, {{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}, {EV_SYN, SYN_REPORT, 0}});
}
// A lift carries no position, so the gesture ends where the last move left the finger.
void lift(int fd) {
    write_input_records(fd, {{EV_KEY, BTN_TOUCH, 0}, {EV_SYN, SYN_REPORT, 0}});
}

// The meaning of x and y depends on type: a position for touches, the code and value for a key,
// the direction and distance for a swipe, the start and current x for an edge drag.
struct Ev {
    int type, x, y;
    bool operator==(const Ev &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Ev &e) {
    return os << "{" << e.type << ", " << e.x << ", " << e.y << "}";
}

// Pops until an event of type `last` arrived or two seconds passed.
std::vector<Ev> events_until(int last) {
    std::vector<Ev> out;
    // On time-out the events gathered so far are returned, so a missing event fails the comparison
    // and prints the list instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        quib_input_event e;
        if (!quib_input_pop(&e)) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        out.push_back({e.type, e.x, e.y});
        if (e.type == last) break;
    }
    return out;
}

// Shuts the kit down when a scope ends, before the backends declared ahead of it go.
struct ShutdownAtExit {
    ~ShutdownAtExit() { quib_ui_shutdown(); }
};

class BackendTest : public ::testing::Test {
  protected:
    // Full screen, so that a window shows no status bar over the frames: a frame is then one
    // call with its own boxes (the bar's composition has tests of its own).
    void SetUp() override {
        unsetenv("QUIB_SIM");
        setenv("QUIB_FULLSCREEN", "1", 1);
        quib::set_path_root(root_.path().c_str());
        fb0_ = root_.write("/dev/fb0", "");
        quib_ui_set_refresh_always_max(1);
        quib::gfx::set_surface_for_test(480, 720, 16);
    }
    void TearDown() override {
        quib_ui_shutdown();
        quib_ui_set_backend(nullptr);
        quib::gfx::set_sim_search_dir_for_test(nullptr);
        quib::set_path_root(nullptr);
        unsetenv("QUIB_FULLSCREEN");
    }

    void init_with(FakeBackend &backend) {
        const quib_ui_backend t = backend.table();
        quib_ui_set_backend(&t);
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(quib_ui_init(nullptr), 0);
    }

    ScratchDir root_;
    std::string fb0_;
    // The kit holds their addresses until TearDown's shutdown.
    FakeBackend fake_, second_;
};

// ---- Surface and presentation --------------------------------------------------------------

TEST_F(BackendTest, OpensOnMemorySurfaceAndNeverTouchesTheFrameBuffer) {
    struct Case {
        const char *name;
        bool set_backend;
        int open_answer;
        int active, fb0_opens;
    } cases[] = {
        {"no backend opens the device", false, 0, 0, 1},
        {"a backend with input", true, 0, 1, 0},
        {"a backend without input", true, -1, 1, 0},
        {"a refusing backend is as none", true, -2, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenWatch watch({fb0_});
        FakeBackend fake;
        const ShutdownAtExit done; // before fake goes, whatever fails
        fake.open_answer = c.open_answer;
        if (c.set_backend) {
            init_with(fake);
        } else {
            ASSERT_EQ(quib_ui_init(nullptr), 0);
        }
        EXPECT_EQ(watch.opens(), c.fb0_opens);
        EXPECT_EQ(quib_ui_backend_active(), c.active);
        EXPECT_EQ(quib_gfx_is_device(), 0);
        EXPECT_EQ(fake.opens, c.set_backend ? 1 : 0);
        if (c.set_backend) {
            EXPECT_EQ(fake.width, 480);
            EXPECT_EQ(fake.height, 720);
            EXPECT_EQ(fake.bpp, 16);
            EXPECT_NE(fake.request_exit, nullptr);
        }
        quib_ui_flush();
        EXPECT_EQ(fake.frames.size(), c.active ? 1u : 0u);
        quib_ui_shutdown();
        EXPECT_EQ(fake.closes, c.active);
        quib_ui_flush();
        EXPECT_EQ(fake.frames_after_close, 0);
        quib_ui_set_backend(nullptr);
    }
}

TEST_F(BackendTest, OpenGetsTheSurfaceSizeAndDepth) {
    const quib_ui_backend t = fake_.table();
    quib_ui_set_backend(&t);
    quib::gfx::set_surface_for_test(200, 100, 32);
    // The size asked for in the options wins over the surface's 200x100, while the depth of 32
    // still comes from the surface.
    const quib_ui_opts opts{320, 240};
    ASSERT_EQ(quib_ui_init(&opts), 0);
    EXPECT_EQ(fake_.width, 320);
    EXPECT_EQ(fake_.height, 240);
    EXPECT_EQ(fake_.bpp, 32);
}

TEST_F(BackendTest, EachPresentedFrameHandsOverTheBoxesPresented) {
    struct Case {
        const char *name;
        std::vector<Quad> marks;
        std::vector<Quad> presented;
    } cases[] = {
        {"one box", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
        {"cut to the surface", {{470, 700, 50, 50}}, {{470, 700, 10, 20}}},
        {"two disjoint boxes",
         {{0, 0, 8, 8}, {100, 600, 20, 10}},
         {{0, 0, 8, 8}, {100, 600, 20, 10}}},
        {"overlapping boxes merge", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},
        {"thirteen disjoint boxes are the whole surface", {}, {{0, 0, 480, 720}}},
    };
    // The boxes step down the diagonal from (0, 0) to (240, 240), 5 wide at steps of 20, so none
    // touch. Their union would be 245x245; getting 480x720 shows that the kit gives up on separate
    // boxes rather than uniting them.
    for (int i = 0; i < 13; ++i) cases[4].marks.push_back({i * 20, i * 20, 5, 5});
    init_with(fake_);
    // Takes the whole-surface frame that follows init out of the way, so the cases below see just
    // their own marks.
    quib_ui_flush();
    ASSERT_EQ(fake_.frames.size(), 1u);
    EXPECT_EQ(fake_.frames[0].rects, (std::vector<Quad>{{0, 0, 480, 720}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_.frames.clear();
        for (const Quad &q : c.marks) quib_gfx_mark_dirty(q[0], q[1], q[2], q[3]);
        quib_ui_flush();
        ASSERT_EQ(fake_.frames.size(), 1u);
        EXPECT_EQ(fake_.frames[0].rects, c.presented);
        // The backend is handed the kit's own buffer, not a copy.
        EXPECT_EQ(fake_.frames[0].back, quib_ui_back_buf());
        EXPECT_EQ(fake_.frames[0].pitch, quib_ui_back_buf_pitch());
        quib_ui_flush(); // nothing dirty: no frame
        EXPECT_EQ(fake_.frames.size(), 1u);
    }
}

TEST_F(BackendTest, FrameIsDrawnBeforeItIsHandedOver) {
    init_with(fake_);
    quib_ui_fill_rect(0, 0, 4, 4, 0xFF0000);
    quib_ui_flush();
    quib_ui_fill_rect(0, 0, 4, 4, 0x0000FF);
    quib_ui_flush();
    ASSERT_EQ(fake_.frames.size(), 2u);
    // Red 0xFF0000 is 31 in the top five bits of RGB565, 0xF800; blue is 31 in the low five,
    // 0x001F. Handing over before drawing would show the previous colour.
    EXPECT_EQ(fake_.frames[0].first_px, 0xF800);
    EXPECT_EQ(fake_.frames[1].first_px, 0x001F);
}

// With the status bar shown, the window shows it as the device's system draws it over the
// application: each frame's boxes come cut below the bar, then the bar's rows from the kit's
// own buffer, while the back buffer keeps the application's pixels. When the bar goes, its
// rows are handed over from the back buffer again.
TEST_F(BackendTest, TheWindowShowsTheStatusBarOverTheApplicationsRows) {
    unsetenv("QUIB_FULLSCREEN");
    init_with(fake_);
    ASSERT_EQ(quib_ui_statusbar_height(), 28);
    quib_ui_clear(0x00FF00);
    quib_ui_flush();
    ASSERT_EQ(fake_.frames.size(), 2u);
    EXPECT_EQ(fake_.frames[0].back, quib_ui_back_buf());
    EXPECT_EQ(fake_.frames[0].rects, (std::vector<Quad>{{0, 28, 480, 692}}));
    EXPECT_NE(fake_.frames[1].back, quib_ui_back_buf());
    EXPECT_EQ(fake_.frames[1].pitch, quib_ui_back_buf_pitch());
    EXPECT_EQ(fake_.frames[1].rects, (std::vector<Quad>{{0, 0, 480, 28}}));
    // The bar handed over is what composing gives, and nothing of it is in the back buffer.
    std::vector<uint8_t> bar(std::size_t{960} * 28);
    ASSERT_EQ(quib_ui_statusbar_compose(bar.data(), 28), 28);
    EXPECT_EQ(std::vector<uint8_t>(fake_.frames[1].pixels), bar);
    for (int y : {0, 27})
        EXPECT_EQ(reinterpret_cast<const uint16_t *>(quib_ui_back_buf() + y * 960)[240], 0x07E0);
    fake_.frames.clear();
    quib_gfx_mark_dirty(10, 10, 10, 30); // reaches into the bar: only its rows below it go
    quib_ui_flush();
    ASSERT_EQ(fake_.frames.size(), 2u);
    EXPECT_EQ(fake_.frames[0].rects, (std::vector<Quad>{{10, 28, 10, 12}}));
    fake_.frames.clear();
    quib_ui_set_fullscreen(1);
    quib_gfx_mark_dirty(0, 600, 4, 4);
    quib_ui_flush();
    ASSERT_EQ(fake_.frames.size(), 1u);
    EXPECT_EQ(fake_.frames[0].rects, (std::vector<Quad>{{0, 600, 4, 4}, {0, 0, 480, 28}}));
}

// ---- Input ---------------------------------------------------------------------------------

TEST_F(BackendTest, PipeFeedsGesturesAndInputDevicesStayClosed) {
    const std::string event0 = root_.file("/dev/input/event0");
    // A FIFO in the device's place reveals a reader: a non-blocking open for writing fails with
    // ENXIO as long as nobody has it open for reading.
    ASSERT_EQ(mkfifo(event0.c_str(), 0600), 0);
    init_with(fake_);
    quib_input_start();
    ASSERT_TRUE(fake_.input);

    press(fake_.input.get(), 100, 200);
    move_to(fake_.input.get(), 110, 205);
    lift(fake_.input.get());
    // Each axis is a move of its own, as on a device.
    EXPECT_EQ(events_until(QUIB_EV_TAP), (std::vector<Ev>{{QUIB_EV_TOUCH_DOWN, 100, 200},
                                                          {QUIB_EV_TOUCH_MOVE, 110, 200},
                                                          {QUIB_EV_TOUCH_MOVE, 110, 205},
                                                          {QUIB_EV_TAP, 110, 205}}));
    // The drag starts near the left edge and covers 205 - 5 = 200, the distance the back swipe
    // reports. Its y stays at 300, so the move yields one event, where the tap above had two.
    press(fake_.input.get(), 5, 300);
    move_to(fake_.input.get(), 205, 300);
    lift(fake_.input.get());
    EXPECT_EQ(events_until(QUIB_EV_SWIPE),
              (std::vector<Ev>{{QUIB_EV_TOUCH_DOWN, 5, 300},
                               {QUIB_EV_TOUCH_MOVE, 205, 300},
                               {QUIB_EV_EDGE_DRAG, 5, 205},
                               {QUIB_EV_SWIPE, QUIB_SWIPE_BACK, 200}}));
    write_input_records(fake_.input.get(), {{EV_KEY, KEY_A, 1}, {EV_SYN, SYN_REPORT, 0}});
    EXPECT_EQ(events_until(QUIB_EV_KEY), (std::vector<Ev>{{QUIB_EV_KEY, KEY_A, 1}}));

    // Nobody holds the device FIFO's read end: a writer cannot open it.
    const int dev = ::open(event0.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(dev, -1);
    EXPECT_EQ(errno, ENXIO);
    if (dev >= 0) ::close(dev);
}

TEST_F(BackendTest, ReaderTakesTheInputOfEachLaterInitialisation) {
    init_with(fake_);
    quib_input_start();
    quib_ui_shutdown();
    EXPECT_EQ(fake_.closes, 1);

    // quib_input_start is not called again: the reader started under the first backend has to pick
    // up the second one's pipe.
    init_with(second_);
    ASSERT_TRUE(second_.input);
    write_input_records(second_.input.get(), {{EV_KEY, KEY_B, 1}, {EV_SYN, SYN_REPORT, 0}});
    EXPECT_EQ(events_until(QUIB_EV_KEY), (std::vector<Ev>{{QUIB_EV_KEY, KEY_B, 1}}));
}

TEST_F(BackendTest, InputNeverReadIsClosedAtShutdown) {
    init_with(fake_);
    ASSERT_TRUE(fake_.input);
    // The shutdown makes the fake close its own write end; the duplicate survives it and can still
    // probe the pipe.
    const int writer = ::dup(fake_.input.get());
    ASSERT_GE(writer, 0);
    quib_ui_shutdown();
    // The read end is gone: writing raises EPIPE (SIGPIPE is ignored for the test).
    const auto old = signal(SIGPIPE, SIG_IGN);
    const char byte = 0;
    // The reader was not started, so nothing but the shutdown itself could have closed the read
    // end.
    EXPECT_EQ(::write(writer, &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    signal(SIGPIPE, old);
    ::close(writer);
}

TEST_F(BackendTest, RequestExitFromTheBackendsThreadEndsTheLoop) {
    init_with(fake_);
    ASSERT_NE(fake_.request_exit, nullptr);
    // Ends the loop should the backend's request fail to, so that a failure shows in dog.stop()
    // below instead of a hang.
    quib::test::Watchdog dog([] { quib_ui_request_exit(); });
    std::thread window([this] {
        // Gives quib_ui_run time to enter its loop, so the request arrives from another thread
        // while it runs.
        std::this_thread::sleep_for(50ms);
        fake_.request_exit();
    });
    quib_ui_run(nullptr);
    window.join();
    EXPECT_FALSE(dog.stop());
}

// A window closed while the application still builds its page, before quib_ui_run starts,
// ends the loop as soon as it starts; a backend opened after it starts afresh.
TEST_F(BackendTest, WindowClosedBeforeTheLoopStartsEndsIt) {
    init_with(fake_);
    ASSERT_NE(fake_.request_exit, nullptr);
    fake_.request_exit();
    quib::test::Watchdog dog([] { quib_ui_request_exit(); });
    quib_ui_run(nullptr);
    EXPECT_FALSE(dog.stop()) << "the close was lost";
    quib_ui_shutdown();
    init_with(fake_);
    bool ended_by_window = false;
    std::thread window([this, &ended_by_window] {
        std::this_thread::sleep_for(50ms);
        ended_by_window = true;
        fake_.request_exit();
    });
    quib_ui_run(nullptr);
    window.join();
    EXPECT_TRUE(ended_by_window) << "the earlier window's close ended the new loop";
}

// ---- Choosing the simulator at run time ------------------------------------------------------

TEST_F(BackendTest, SimulatorMissingLeavesTheKitWorking) {
    if (void *lib = dlopen("libquib_sim.so.1", RTLD_LAZY)) {
        dlclose(lib);
        GTEST_SKIP() << "a simulator is installed where the loader finds it";
    }
    // The build's own simulator lies where the kit looks from this program: look from two
    // levels down the scratch directory instead, so that every place looked in lies inside it.
    const std::string kit_file = root_.file("/kit/bin/app");
    quib::gfx::set_sim_search_dir_for_test(kit_file.substr(0, kit_file.rfind('/')).c_str());
    for (const char *value : {"1", "2", "0", "3", "12", ""}) {
        SCOPED_TRACE(value);
        setenv("QUIB_SIM", value, 1);
        OpenWatch watch({fb0_});
        ASSERT_EQ(quib_ui_init(nullptr), 0);
        EXPECT_EQ(quib_ui_backend_active(), 0);
        EXPECT_EQ(watch.opens(), 1);
        quib_ui_fill_rect(0, 0, 2, 2, 0xFFFFFF);
        EXPECT_EQ(quib::test::raw_px(1, 1), 0xFFFFu);
        quib_ui_shutdown();
    }
}

TEST_F(BackendTest, BackendSetWinsOverTheEnvironment) {
    setenv("QUIB_SIM", "1", 1);
    // The fake answers even though the environment asks for the simulator.
    init_with(fake_);
    EXPECT_EQ(fake_.opens, 1);
    EXPECT_EQ(quib_ui_backend_active(), 1);
}

TEST_F(BackendTest, BackendWithoutOpenCountsAsNone) {
    // A table of null callbacks is set but cannot be opened, so init must fall back to the device
    // as if no backend were set.
    quib_ui_backend none{};
    quib_ui_set_backend(&none);
    OpenWatch watch({fb0_});
    ASSERT_EQ(quib_ui_init(nullptr), 0);
    EXPECT_EQ(quib_ui_backend_active(), 0);
    EXPECT_EQ(watch.opens(), 1);
}

} // namespace
