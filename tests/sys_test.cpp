// System status sampling: the battery, charging and Wi-Fi files, the volume and brightness
// settings, the rate of the Bluetooth tool, the application's feed and the redraw request.
#include "quib_ui_sys.h"

#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using quib::test::FakeClock;
using quib::test::SurfaceTest;

// These paths are resolved below the test's root, so the machine's own battery, network and
// settings do not matter.
constexpr const char *kCapacity = "/sys/class/power_supply/battery/capacity";
constexpr const char *kStatus = "/sys/class/power_supply/battery/status";
constexpr const char *kOperstate = "/sys/class/net/wlan0/operstate";
constexpr const char *kSettings = "/usr/data/quib/settings.conf";

class SysTest : public SurfaceTest {
  protected:
    // Takes a new sample and returns the struct that quib_ui_sys_get points to, not a copy. Read
    // it before the next refresh or feed.
    const quib_sys_status &refreshed() {
        quib_ui_sys_refresh();
        return *quib_ui_sys_get();
    }

    // A stand-in for the Bluetooth tool first on PATH: it counts its runs in a file and
    // prints the given output.
    std::string fake_hciconfig(const std::string &output) {
        // The output argument is shell code appended to the script, not plain text, so callers
        // pass echo commands. The counter file appears with the first run.
        const std::string counter = root_.file("/calls");
        const std::string tool =
            root_.write("/bin/hciconfig", "#!/bin/sh\necho run >> '" + counter + "'\n" + output);
        chmod(tool.c_str(), 0755);
        const char *old = std::getenv("PATH");
        // The old PATH stays behind the new entry, so the script can still find the system's
        // commands.
        setenv("PATH", (root_.path() + "/bin:" + (old ? old : "/usr/bin:/bin")).c_str(), 1);
        // This directory makes the adapter count as present; without it bt_present stays 0.
        root_.file("/sys/class/bluetooth/hci0/");
        return counter;
    }

    // Each run appends one line, so counting line feeds counts runs. A counter file that does not
    // exist yet reads as empty and gives 0.
    static int runs(const std::string &counter) {
        std::ifstream in(counter);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        int n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }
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

TEST_F(SysTest, BluetoothToolAskedAtMostEveryThirtySeconds) {
    FakeClock clock(50000);
    const std::string counter = fake_hciconfig("echo 'hci0:\tType: Primary  Bus: UART'\n"
                                               "echo '\tUP RUNNING PSCAN'\n");
    // Times run from 50000 to 79000 ms, at most 29 seconds after the first run, so the stored
    // answer is used and the count stays at 1.
    for (int s = 0; s < 30; ++s) {
        SCOPED_TRACE(s);
        FakeClock::set(50000 + static_cast<uint64_t>(s) * 1000);
        const quib_sys_status &st = refreshed();
        EXPECT_EQ(st.bt_present, 1);
        EXPECT_EQ(st.bt_on, 1);
        EXPECT_EQ(runs(counter), 1);
    }
    // Exactly 30000 ms after the first run: the limit itself is enough for a new one.
    FakeClock::set(80000);
    quib_ui_sys_refresh();
    EXPECT_EQ(runs(counter), 2);
}

// "UPDATING" contains UP but is a longer word, and lower-case "up" does not count. The long case
// prints 3000 lines of 8 bytes, 24000 in all, before the word, so the whole output must be
// searched.
TEST_F(SysTest, BluetoothOnOnlyForAWholeWordUp) {
    FakeClock clock;
    const struct {
        const char *name;
        std::string script;
        int on;
    } cases[] = {
        {"down", "echo '\tDOWN'\n", 0},
        {"part of a word", "echo '\tUPDATING up'\n", 0},
        {"after a long output",
         "i=0; while [ $i -lt 3000 ]; do echo 'x x x x'; i=$((i+1)); done\n"
         "echo 'UP'\n",
         1},
        {"no output", "", 0},
    };
    uint64_t t = 10000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake_hciconfig(c.script);
        // Each case moves on by a full 30 seconds; any less and the answer of the case before
        // would be kept.
        FakeClock::set(t += 30000);
        EXPECT_EQ(refreshed().bt_on, c.on);
    }
}

// The gap is counted from the refresh at 20000, although no adapter was there and the tool did not
// run. At 49999 the adapter is already seen, but whether it is on is not asked until 50000.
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
    EXPECT_EQ(refreshed().bt_on, 1);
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
