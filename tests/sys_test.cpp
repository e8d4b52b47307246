// System status sampling: the battery, charging and Wi-Fi files, the volume and brightness
// settings, the rate of the Bluetooth tool and the refresh never waiting for it, the
// application's feed and the redraw request.
#include "quib_ui_sys.h"

#include "internal/quib_ui_sys_testing.h"
#include "test_support.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using quib::test::FakeClock;
using quib::test::SurfaceTest;
using quib::test::wait_for;
using quib::test::Watchdog;

constexpr const char *kCapacity = "/sys/class/power_supply/battery/capacity";
constexpr const char *kStatus = "/sys/class/power_supply/battery/status";
constexpr const char *kOperstate = "/sys/class/net/wlan0/operstate";
constexpr const char *kSettings = "/usr/data/quib/settings.conf";
constexpr const char *kAdapter = "/sys/class/bluetooth/hci0";
// Far above what three small reads, the settings scans and a process start cost, far below
// what the slowest stand-in tool takes.
constexpr auto kRefreshBound = std::chrono::milliseconds(50);

// PATH as the test found it, put back when the test ends.
class PathRestore {
  public:
    PathRestore() {
        const char *p = std::getenv("PATH");
        saved_ = p ? p : "/usr/bin:/bin";
    }
    ~PathRestore() { setenv("PATH", saved_.c_str(), 1); }

  private:
    std::string saved_;
};

// Stands in for init while it lives: what a killed tool leaves behind comes to the test, which
// reaps it, so that the tool's process group really goes away.
class Subreaper {
  public:
    Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// The pids a stand-in tool recorded, one a line.
std::vector<pid_t> pids(const std::string &file) {
    std::ifstream in(file);
    std::vector<pid_t> out;
    for (long pid; in >> pid;) out.push_back(static_cast<pid_t>(pid));
    return out;
}

// The state letter of a process; '\0' when there is none, not even a zombie.
char proc_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() ? '\0' : text[name_end + 2];
}

class SysTest : public SurfaceTest {
  protected:
    // Every refresh is timed: none may wait for the Bluetooth tool.
    const quib_sys_status &refreshed() {
        const auto start = std::chrono::steady_clock::now();
        quib_ui_sys_refresh();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kRefreshBound) << "the refresh waited";
        return *quib_ui_sys_get();
    }

    // Refreshes until the tool's run is over: its answer landed and it was reaped.
    bool settled() {
        return wait_for([this] {
            refreshed();
            return !quib::sys::bt_query_out();
        });
    }

    // A stand-in for the Bluetooth tool first on PATH: it records the pid of each run in a
    // file (returned) and then runs the given script, which finds in $kids a file for the pids
    // of the children it starts.
    std::string fake_hciconfig(const std::string &script) {
        const std::string calls = root_.file("/calls");
        const std::string tool =
            root_.write("/bin/hciconfig",
                        "#!/bin/sh\necho $$ >> '" + calls + "'\nkids='" + kids() + "'\n" + script);
        chmod(tool.c_str(), 0755);
        const char *old = std::getenv("PATH");
        setenv("PATH", (root_.path() + "/bin:" + (old ? old : "/usr/bin:/bin")).c_str(), 1);
        root_.file(std::string(kAdapter) + "/");
        return calls;
    }

    std::string kids() const { return root_.file("/kids"); }

    static int runs(const std::string &calls) { return static_cast<int>(pids(calls).size()); }

    PathRestore path_;
};

// -1 stands for an unknown level, given for a missing or empty file and for values outside 0 to
// 100. Text that is not a number reads as 0, so "abc" does not give -1.
TEST_F(SysTest, BatteryCapacity) {
    const struct {
        const char *name;
        const char *text; // null: no file
        int battery;
    } cases[] = {
        {"line feed removed", "87\n", 87},
        {"above 100", "101", -1},
        {"100", "100", 100},
        {"0", "0\r\n", 0},
        {"negative", "-4", -1},
        {"empty", "", -1},
        {"missing", nullptr, -1},
        {"not a number", "abc", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before; otherwise the "missing" case would read its text
        // again.
        unlink(root_.file(kCapacity).c_str());
        if (c.text) root_.write(kCapacity, c.text);
        EXPECT_EQ(refreshed().battery, c.battery);
    }
}

// A full battery counts as charging. The words must match in case, so "FULL" and "charging" give
// 0.
TEST_F(SysTest, ChargingStatus) {
    const struct {
        const char *text;
        int charging;
    } cases[] = {
        {"Charging\n", 1},     {"Full\n", 1},     {"Discharging\n", 0},
        {"Not charging\n", 0}, {"charging\n", 0}, {"FULL", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        root_.write(kStatus, c.text);
        EXPECT_EQ(refreshed().charging, c.charging);
    }
    unlink(root_.file(kStatus).c_str());
    EXPECT_EQ(refreshed().charging, 0);
}

// Just the whole word "up" counts, so "upper" and "UP" do not. One file decides both Wi-Fi flags
// and says nothing about signal strength, hence the fixed -1000.
TEST_F(SysTest, WifiOperstate) {
    const struct {
        const char *text; // null: no file
        int up;
    } cases[] = {
        {"up\n", 1}, {"dormant\n", 0}, {"down\n", 0}, {"UP\n", 0}, {"upper\n", 0}, {nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "missing");
        unlink(root_.file(kOperstate).c_str());
        if (c.text) root_.write(kOperstate, c.text);
        const quib_sys_status &s = refreshed();
        EXPECT_EQ(s.wifi_connected, c.up);
        EXPECT_EQ(s.wifi_on, c.up);
        EXPECT_EQ(s.wifi_rssi, -1000);
    }
}

// Missing keys give volume 60 and brightness 100. Volume 80 with a maximum of 50 becomes 50.
// Brightness is raised to its minimum, which is 1 unless set, but has no floor at 0: -7 with a
// minimum of -10 stays -7.
TEST_F(SysTest, VolumeAndBrightnessSettings) {
    const struct {
        const char *name;
        const char *settings; // null: no file
        int volume, brightness;
    } cases[] = {
        {"no file", nullptr, 60, 100},
        {"limited to the maximum", "audio.volume=80\naudio.volume_max=50\n", 50, 100},
        {"above 100", "audio.volume=150\n", 100, 100},
        {"negative", "audio.volume=-5\n", 0, 100},
        {"negative maximum counts as 0", "audio.volume=40\naudio.volume_max=-9\n", 0, 100},
        {"no brightness keys", "audio.volume=30\n", 30, 100},
        {"raised to the default minimum", "display.brightness=0\n", 60, 1},
        {"minimum 0", "display.brightness=0\ndisplay.brightness_min=0\n", 60, 0},
        {"raised to the minimum", "display.brightness=20\ndisplay.brightness_min=35\n", 60, 35},
        {"above 100", "display.brightness=250\n", 60, 100},
        {"negative stays negative", "display.brightness=-7\ndisplay.brightness_min=-10\n", 60, -7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(root_.file(kSettings).c_str());
        if (c.settings) root_.write(kSettings, c.settings);
        const quib_sys_status &s = refreshed();
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.brightness, c.brightness);
    }
}

TEST_F(SysTest, InitSamplesEveryField) {
    root_.write(kCapacity, "42\n");
    root_.write(kStatus, "Full\n");
    root_.write(kOperstate, "up\n");
    root_.write(kSettings, "audio.volume=70\ndisplay.brightness=55\n");
    // A Bluetooth state fed beforehand must be gone after the sampling, which shows that
    // initialisation replaces old values instead of keeping them.
    quib_sys_status fed{};
    fed.bt_on = 1;
    quib_ui_sys_feed(&fed);
    EXPECT_EQ(quib_ui_sys_init(), 0);
    const quib_sys_status &s = *quib_ui_sys_get();
    EXPECT_EQ(s.battery, 42);
    EXPECT_EQ(s.charging, 1);
    EXPECT_EQ(s.wifi_on, 1);
    EXPECT_EQ(s.wifi_connected, 1);
    EXPECT_EQ(s.wifi_rssi, -1000);
    EXPECT_EQ(s.bt_present, 0);
    EXPECT_EQ(s.bt_on, 0);
    EXPECT_EQ(s.volume, 70);
    EXPECT_EQ(s.brightness, 55);
}

// A tool that takes a while to answer: the refresh that starts it does not wait for it.
TEST_F(SysTest, BluetoothToolAskedAtMostEveryThirtySeconds) {
    FakeClock clock(50000);
    const std::string calls = fake_hciconfig("sleep 0.1\n"
                                             "echo 'hci0:\tType: Primary  Bus: UART'\n"
                                             "echo '\tUP RUNNING PSCAN'\n");
    for (int s = 0; s < 30; ++s) {
        SCOPED_TRACE(s);
        FakeClock::set(50000 + static_cast<uint64_t>(s) * 1000);
        EXPECT_EQ(refreshed().bt_present, 1);
        ASSERT_TRUE(settled());
        EXPECT_EQ(quib_ui_sys_get()->bt_on, 1);
        EXPECT_EQ(runs(calls), 1);
    }
    FakeClock::set(80000);
    refreshed();
    EXPECT_TRUE(settled());
    EXPECT_EQ(runs(calls), 2);
}

TEST_F(SysTest, BluetoothOnOnlyForAWholeWordUp) {
    FakeClock clock;
    const struct {
        const char *name;
        const char *script; // null: no tool on PATH
        int on;
    } cases[] = {
        {"down", "echo '\tDOWN'\n", 0},
        {"part of a word", "echo '\tUPDATING up'\n", 0},
        {"after a long output",
         "i=0; while [ $i -lt 3000 ]; do echo 'x x x x'; i=$((i+1)); done\n"
         "echo 'UP'\n",
         1},
        {"word split across writes", "printf '\tU'; sleep 0.1; printf 'P RUNNING\\n'\n", 1},
        {"input and errors go to /dev/null",
         "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] && "
         "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ] && echo UP\n",
         1},
        {"only on its errors", "echo UP >&2\n", 0},
        {"no output", "", 0},
        {"up, before the tool goes missing", "echo UP\n", 1},
        {"missing tool", nullptr, 0}, // last: nothing else is found on PATH after it
    };
    uint64_t t = 10000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake_hciconfig(c.script ? c.script : "echo UP\n");
        if (!c.script) setenv("PATH", (root_.path() + "/nowhere").c_str(), 1);
        FakeClock::set(t += 30000);
        refreshed();
        ASSERT_TRUE(settled());
        EXPECT_EQ(quib_ui_sys_get()->bt_on, c.on);
    }
}

// A tool that answers after a while: the refresh that starts it returns at once with the last
// answer, a later one takes the new answer, and the tool is reaped.
TEST_F(SysTest, BluetoothAnswerLandsInALaterRefresh) {
    FakeClock clock(40000);
    const std::string calls = fake_hciconfig("sleep 0.3\necho '\tUP RUNNING'\n");
    EXPECT_EQ(refreshed().bt_on, 0);
    EXPECT_TRUE(quib::sys::bt_query_out());
    ASSERT_TRUE(settled());
    EXPECT_EQ(quib_ui_sys_get()->bt_on, 1);
    ASSERT_EQ(runs(calls), 1);
    EXPECT_EQ(proc_state(pids(calls)[0]), '\0') << "left a zombie";
}

// A tool that never ends (sleeping, or printing without end and filling its pipe) holds no
// refresh; the answer it never gave counts as off once the run is given up after five seconds,
// or at once when the adapter goes away. The whole process group ends, the tool is reaped.
TEST_F(SysTest, HungBluetoothToolIsNeverWaitedForAndIsEnded) {
    const struct {
        const char *name;
        const char *script;
        bool adapter_removed; // ended by the adapter going away instead of by time
    } cases[] = {
        {"sleeps", "sleep 5 & echo $! >> \"$kids\"; wait\n", false},
        {"prints without end", "yes UP & echo $! >> \"$kids\"; wait\n", false},
        {"adapter removed while it sleeps", "sleep 5 & echo $! >> \"$kids\"; wait\n", true},
    };
    Subreaper subreaper;
    FakeClock clock;
    uint64_t t = 10000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake_hciconfig("echo UP\n");
        FakeClock::set(t += 30000);
        refreshed();
        ASSERT_TRUE(settled());
        ASSERT_EQ(quib_ui_sys_get()->bt_on, 1);

        const std::string calls = fake_hciconfig(c.script);
        const std::size_t kids_before = pids(kids()).size();
        FakeClock::set(t += 30000);
        {
            // Only a refresh that waits for the tool needs this rescue.
            Watchdog dog([&] {
                kill(pids(calls).back(), SIGKILL);
                const std::vector<pid_t> started = pids(kids());
                for (std::size_t i = kids_before; i < started.size(); ++i)
                    kill(started[i], SIGKILL);
            });
            refreshed();
            EXPECT_TRUE(wait_for([&] {
                refreshed();
                return pids(kids()).size() > kids_before;
            }));
            for (int i = 0; i < 20; ++i) {
                refreshed();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        EXPECT_EQ(quib_ui_sys_get()->bt_on, 1) << "the last answer holds while the run is out";
        const std::vector<pid_t> tool = pids(calls), kid = pids(kids());
        ASSERT_EQ(kid.size(), kids_before + 1);
        const pid_t leader = tool.back(), child = kid.back();

        if (c.adapter_removed) {
            ASSERT_EQ(rmdir(root_.file(kAdapter).c_str()), 0);
        } else {
            FakeClock::set(t + 4999);
            refreshed();
            EXPECT_TRUE(quib::sys::bt_query_out());
            EXPECT_EQ(kill(child, 0), 0) << "given up too early";
            FakeClock::set(t + 5000);
        }
        EXPECT_TRUE(settled());
        EXPECT_EQ(quib_ui_sys_get()->bt_on, 0);
        EXPECT_EQ(proc_state(leader), '\0') << "the tool was not reaped";
        // Ended: reaped here, or a zombie of whoever took the orphan where this process cannot
        // be its subreaper (qemu-user does not pass the request on).
        EXPECT_TRUE(wait_for([&] {
            if (waitpid(child, nullptr, WNOHANG) == child) return true;
            const char state = proc_state(child);
            return state == '\0' || state == 'Z';
        })) << "the tool's child outlived it";
        // Gone, but for that zombie where nobody reaps orphans.
        errno = 0;
        const bool group_gone = kill(-leader, 0) == -1 && errno == ESRCH;
        EXPECT_TRUE(group_gone || proc_state(child) == 'Z') << "its process group is still there";
        t += 5000;
    }
}

TEST_F(SysTest, AdapterAppearingIsAskedAfterAFullGap) {
    FakeClock clock(20000);
    EXPECT_EQ(refreshed().bt_present, 0);
    const std::string counter = fake_hciconfig("echo UP\n");
    FakeClock::set(49999);
    const quib_sys_status &s = refreshed();
    EXPECT_EQ(s.bt_present, 1);
    EXPECT_EQ(s.bt_on, 0);
    EXPECT_EQ(runs(counter), 0);
    FakeClock::set(50000);
    refreshed();
    ASSERT_TRUE(settled());
    EXPECT_EQ(quib_ui_sys_get()->bt_on, 1);
    EXPECT_EQ(runs(counter), 1);
}

TEST_F(SysTest, FeedLimitsBrightnessAndHoldsUntilRefresh) {
    // Unlike brightness from the settings, a fed value is held to 0 to 100, so -3 becomes 0.
    const struct { int32_t given, stored; } cases[] = {{250, 100}, {-3, 0}, {0, 0}, {64, 64}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const quib_sys_status fed{77, 1, 1, 1, -70, 1, 1, 33, c.given};
        quib_ui_sys_feed(&fed);
        const quib_sys_status &s = *quib_ui_sys_get();
        EXPECT_EQ(s.battery, 77);
        EXPECT_EQ(s.charging, 1);
        EXPECT_EQ(s.wifi_on, 1);
        EXPECT_EQ(s.wifi_connected, 1);
        EXPECT_EQ(s.wifi_rssi, -70);
        EXPECT_EQ(s.bt_present, 1);
        EXPECT_EQ(s.bt_on, 1);
        EXPECT_EQ(s.volume, 33);
        EXPECT_EQ(s.brightness, c.stored);
    }
    // A null feed changes nothing, so the -70 of the last case remains. The refresh then replaces
    // all of it: no capacity file exists here, so the battery goes to -1.
    quib_ui_sys_feed(nullptr);
    EXPECT_EQ(quib_ui_sys_get()->wifi_rssi, -70);
    EXPECT_EQ(refreshed().wifi_rssi, -1000);
    EXPECT_EQ(quib_ui_sys_get()->battery, -1);
}

// Reading the request clears it, so each 1 below belongs to the call just before it. A null feed
// changes nothing and requests nothing.
TEST_F(SysTest, EveryChangeRequestsABarRedraw) {
    EXPECT_EQ(quib_ui_sys_statusbar_force(), 0);
    quib_ui_sys_init();
    EXPECT_EQ(quib_ui_sys_statusbar_force(), 1);
    EXPECT_EQ(quib_ui_sys_statusbar_force(), 0);
    quib_ui_sys_refresh();
    EXPECT_EQ(quib_ui_sys_statusbar_force(), 1);
    const quib_sys_status fed{};
    quib_ui_sys_feed(&fed);
    EXPECT_EQ(quib_ui_sys_statusbar_force(), 1);
    quib_ui_sys_feed(nullptr);
    EXPECT_EQ(quib_ui_sys_statusbar_force(), 0);
}

// The status is ready as soon as the surface is, with no separate refresh.
TEST_F(SysTest, SurfaceInitSamplesTheStatus) {
    root_.write(kCapacity, "64\n");
    init_surface(64, 48);
    EXPECT_EQ(quib_ui_sys_get()->battery, 64);
}

// Opening a FIFO for reading normally waits for a writer, so a plain open would hang here. The
// fields must come out as if the files were missing.
TEST_F(SysTest, FifoInPlaceOfAFileDoesNotBlock) {
    ASSERT_EQ(mkfifo(root_.file(kCapacity).c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(root_.file(kOperstate).c_str(), 0644), 0);
    const quib_sys_status &s = refreshed();
    EXPECT_EQ(s.battery, -1);
    EXPECT_EQ(s.wifi_connected, 0);
}

} // namespace
