// The integer reader of key=value files and the volume clamp: line pieces, key matching,
// first match, the decimal conversion and the defaults.
#include "quib_ui_vol.h"

#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using quib::test::ScratchDir;

// One file, one key and the value the reader must return. The default passed is 60, so 60 means
// that no line matched, while 0 means that a line matched but its value held no number.
struct ReadCase {
    const char *name;
    // A std::string and not a C string, so that a file can contain a NUL byte. That entry gives
    // its length, 17, since a literal passed without one would end at the NUL.
    std::string file;
    const char *key;
    int expected;
};

TEST(VolRead, LinesKeysAndValues) {
    // Lines are read in pieces of at most 159 characters. This padding fills one piece exactly, so
    // the key after it starts a new piece and is found. In the cut value, "audio.volume=" takes 13
    // characters and 146 zeros fill the rest; the 7 is character 160 and falls into the next
    // piece, leaving 0.
    const std::string pad159(159, 'x');
    const ReadCase cases[] = {
        {"plain", "audio.volume=30\n", "audio.volume", 30},
        {"first match wins", "audio.volume=30\naudio.volume=80\n", "audio.volume", 30},
        {"blanks around key and value", " \t audio.volume \t= \t45  \n", "audio.volume", 45},
        {"non-numeric value is 0, not the default", "audio.volume=abc\n", "audio.volume", 0},
        {"empty value is 0", "audio.volume=\n", "audio.volume", 0},
        {"conversion does not run into the next line", "audio.volume= \n42\n", "audio.volume", 0},
        {"key absent", "audio.volume_max=80\n", "audio.volume", 60},
        {"shorter key does not match", "audio.volume=30\n", "audio.volume_max", 60},
        {"case matters", "Audio.Volume=30\n", "audio.volume", 60},
        {"no comment syntax", "#audio.volume=30\n", "audio.volume", 60},
        {"line without =", "audio.volume 30\n", "audio.volume", 60},
        {"blanks are space and tab only", "\vaudio.volume=30\n", "audio.volume", 60},
        {"first = splits", "audio.volume=7=8\n", "audio.volume", 7},
        {"sign and trailing text", "audio.volume=-12dB\n", "audio.volume", -12},
        {"plus sign", "audio.volume=+9\n", "audio.volume", 9},
        {"carriage return", "audio.volume=55\r\n", "audio.volume", 55},
        {"no final line feed", "a=1\naudio.volume=77", "audio.volume", 77},
        {"value longer than 31 characters", "audio.volume=" + std::string(40, '0') + "7\n",
         "audio.volume", 7},
        {"value cut at the 159th character", "audio.volume=" + std::string(159 - 13, '0') + "7\n",
         "audio.volume", 0},
        {"key in the tail piece of a long line", pad159 + "audio.volume=33\n", "audio.volume", 33},
        {"saturates high", "audio.volume=99999999999\n", "audio.volume", INT_MAX},
        {"saturates low", "audio.volume=-99999999999\n", "audio.volume", INT_MIN},
        {"int range limits", "audio.volume=-2147483648\n", "audio.volume", INT_MIN},
        {"NUL byte ends the line",
         std::string("audio.volume=4\0"
                     "5\n",
                     17),
         "audio.volume", 4},
    };
    ScratchDir dir;
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round writes the same file name again, so a value remembered from the previous
        // round would show up as a failure.
        const std::string path = dir.write("settings.conf", c.file);
        EXPECT_EQ(quib_ui_vol_read(path.c_str(), c.key, 60), c.expected);
    }
}

TEST(VolRead, DefaultWhenNothingToRead) {
    ScratchDir dir;
    const std::string path = dir.write("settings.conf", "audio.volume=30\n");
    EXPECT_EQ(quib_ui_vol_read(nullptr, "audio.volume", 60), 60);
    EXPECT_EQ(quib_ui_vol_read(path.c_str(), nullptr, 60), 60);
    EXPECT_EQ(quib_ui_vol_read(dir.file("missing.conf").c_str(), "audio.volume", 60), 60);
    // From here on the defaults differ, 61 to 64, which shows that the caller's value comes back
    // and not a fixed 60.
    EXPECT_EQ(quib_ui_vol_read(dir.path().c_str(), "audio.volume", 61), 61); // a directory
    EXPECT_EQ(quib_ui_vol_read(dir.write("empty.conf", "").c_str(), "audio.volume", 62), 62);
    // Neither a FIFO without a writer nor an endless device may hold the reader up.
    ASSERT_EQ(mkfifo(dir.file("fifo.conf").c_str(), 0600), 0);
    // A plain read-only open of a FIFO blocks until a writer appears, so the reader has to avoid
    // waiting there; otherwise the test hangs instead of failing.
    EXPECT_EQ(quib_ui_vol_read(dir.file("fifo.conf").c_str(), "audio.volume", 63), 63);
    // The device yields NUL bytes without end and never a line feed, so reading until the end of
    // the file or of the line would not finish.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.conf").c_str()), 0);
    EXPECT_EQ(quib_ui_vol_read(dir.file("zero.conf").c_str(), "audio.volume", 64), 64);
}

TEST(VolRead, SeesEveryChangeAndClosesTheFile) {
    // The count includes the "." and ".." entries and the descriptor opendir() itself uses. They
    // are the same on each call, so only the difference between two counts has a meaning.
    const auto open_fds = [] {
        int n = 0;
        if (DIR *d = opendir("/proc/self/fd")) {
            while (readdir(d)) ++n;
            closedir(d);
        }
        return n;
    };
    ScratchDir dir;
    const std::string path = dir.write("settings.conf", "audio.volume=30\n");
    const int before = open_fds();
    for (int i = 0; i < 100; ++i) {
        dir.write("settings.conf", "audio.volume=" + std::to_string(i) + "\n");
        // The default of -1 lies outside the values written, 0 to 99, so a missed read cannot pass
        // for a correct one.
        ASSERT_EQ(quib_ui_vol_read(path.c_str(), "audio.volume", -1), i);
        // An absent key takes the other way out, after the end of the file instead of at a match.
        // Both must close the file, or 100 rounds would show in the final count.
        ASSERT_EQ(quib_ui_vol_read(path.c_str(), "audio.nothing", -1), -1);
    }
    EXPECT_EQ(open_fds(), before);
}

// Many lines of lengths around the piece size, so pieces straddle every read-chunk boundary.
TEST(VolRead, FindsKeysFarIntoALargeFile) {
    std::string file;
    for (int i = 0; i < 400; ++i)
        file += "filler." + std::to_string(i) + "=" + std::string(140 + i % 40, 'v') + "\n";
    file += "audio.volume=42\n";
    ScratchDir dir;
    const std::string path = dir.write("settings.conf", file);
    EXPECT_EQ(quib_ui_vol_read(path.c_str(), "audio.volume", 60), 42);
    // The value is a run of 'v', so 0 and not 60 shows that the key on the last filler line was
    // found.
    EXPECT_EQ(quib_ui_vol_read(path.c_str(), "filler.399", 60), 0);
}

TEST(VolClamp, LimitsValueAndMax) {
    // The maximum is first brought into 0 to 100, then the value into 0 to that maximum. For {150,
    // 200} the maximum becomes 100 and so does the result; for {50, -3} it becomes 0, which forces
    // the value to 0. The INT_MIN and INT_MAX pairs check that the extremes follow the same rule.
    struct {
        int value, max, expected;
    } const cases[] = {
        {150, 80, 80},         {-5, 80, 0},           {50, -3, 0}, {50, 80, 50},
        {150, 200, 100},       {100, 100, 100},       {0, 0, 0},   {INT_MAX, INT_MAX, 100},
        {INT_MIN, INT_MAX, 0}, {INT_MAX, INT_MIN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << ", " << c.max);
        EXPECT_EQ(quib_ui_vol_clamp(c.value, c.max), c.expected);
    }
}

} // namespace
