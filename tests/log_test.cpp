// Logging: standard error and file lines, levels, the environment, file names, rotation, the
// directory's size limit, what was planted at the file's name, the exit lines at SIGTERM and
// SIGINT, and threads logging at once.
// Every case sets its environment before its first log call: the environment is read once
// per process, and each case runs in a process of its own.
#include "quib_ui_log.h"

#include "internal/quib_path.h"
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using quib::test::ScratchDir;

constexpr off_t kMiB = 1024 * 1024;

// Points standard error at a pipe until text() restores it and returns what was written.
class StderrCapture {
  public:
    StderrCapture() {
        if (pipe(fds_) != 0) std::abort();
        saved_ = dup(STDERR_FILENO);
        dup2(fds_[1], STDERR_FILENO);
        close(fds_[1]);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        restore();
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int fds_[2]{-1, -1};
    int saved_ = -1;
};

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text after the file's last zero byte: pre-grown files are zeros up to their lines.
std::string lines_of(const std::string &path) {
    const std::string all = read_file(path);
    const auto zero = all.find_last_of('\0');
    return zero == std::string::npos ? all : all.substr(zero + 1);
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string stamp_of(time_t t) {
    tm local{};
    localtime_r(&t, &local);
    char out[32];
    strftime(out, sizeof out, "%Y%m%d_%H%M%S", &local);
    return out;
}

// A sparse file of the given size whose modification time is mtime seconds.
void sparse_file(const std::string &path, off_t size, time_t mtime) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
}

// The descriptor this process holds open on path, -1 when none.
int fd_of(const std::string &path) {
    DIR *d = opendir("/proc/self/fd");
    if (!d) return -1;
    int found = -1;
    while (const dirent *e = readdir(d)) {
        char target[512];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path)
            found = std::atoi(e->d_name);
    }
    closedir(d);
    return found;
}

class UmaskScope {
  public:
    UmaskScope() : saved_(umask(0)) {}
    ~UmaskScope() { umask(saved_); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

  private:
    mode_t saved_;
};

bool exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void set_env(const char *name, const std::string &value) {
    setenv(name, value.c_str(), 1);
}

// [SECTION] standard error -------------------------------------------------------------------

TEST(LogStderr, WarningLineWithoutDirectory) {
    unsetenv("QUIB_LOG_DIR");
    unsetenv("QUIB_LOG_APP");
    StderrCapture err;
    quib_log(QUIB_LOG_WARN, "x=%d", 5);
    EXPECT_EQ(err.text(), "[app] WARN x=5\n");
}

TEST(LogStderr, LevelNamesOutsideTheRangeAreError) {
    unsetenv("QUIB_LOG_DIR");
    set_env("QUIB_LOG_APP", "cam");
    quib_log_set_level(-1);
    EXPECT_EQ(quib_log_get_level(), -1);
    StderrCapture err;
    for (int level : {0, 1, 2, 3, 7, -1}) quib_log(level, "l%d", level);
    EXPECT_EQ(err.text(), "[cam] DEBUG l0\n[cam] INFO l1\n[cam] WARN l2\n[cam] ERROR l3\n"
                          "[cam] ERROR l7\n[cam] ERROR l-1\n");
}

TEST(LogStderr, LongMessageIsCutTo1023Characters) {
    unsetenv("QUIB_LOG_DIR");
    const std::string long_text(3000, 'm');
    StderrCapture err;
    quib_log(QUIB_LOG_INFO, "%s", long_text.c_str());
    EXPECT_EQ(err.text(), "[app] INFO " + std::string(1023, 'm') + "\n");
}

TEST(LogStderr, SetLevelDropsLowerLinesFromNowOn) {
    unsetenv("QUIB_LOG_DIR");
    StderrCapture err;
    quib_log(QUIB_LOG_INFO, "one");
    quib_log_set_level(QUIB_LOG_ERROR);
    quib_log(QUIB_LOG_WARN, "two");
    quib_log(QUIB_LOG_ERROR, "three");
    EXPECT_EQ(err.text(), "[app] INFO one\n[app] ERROR three\n");
}

// A directory that cannot be made sends every line to standard error.
TEST(LogStderr, UncreatableDirectoryFallsBack) {
    ScratchDir dir;
    const std::string file = dir.write("plain", "x");
    set_env("QUIB_LOG_DIR", file + "/sub");
    StderrCapture err;
    quib_log(QUIB_LOG_INFO, "a");
    quib_log(QUIB_LOG_INFO, "b");
    EXPECT_EQ(err.text(), "[app] INFO a\n[app] INFO b\n");
}

// [SECTION] level from the environment -------------------------------------------------------

struct LevelCase {
    const char *name;
    const char *value; // null: unset
    int level;
};

void PrintTo(const LevelCase &c, std::ostream *os) {
    *os << c.name;
}

class LogLevelEnv : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LogLevelEnv, ParsedOnceAndFilters) {
    unsetenv("QUIB_LOG_DIR");
    if (GetParam().value)
        set_env("QUIB_LOG_LEVEL", GetParam().value);
    else
        unsetenv("QUIB_LOG_LEVEL");
    StderrCapture err;
    for (int level = 0; level < 4; ++level) quib_log(level, "m");
    static constexpr const char *kNames[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    std::string want;
    for (int level = GetParam().level; level < 4; ++level)
        want += std::string("[app] ") + kNames[level] + " m\n";
    EXPECT_EQ(err.text(), want);
    EXPECT_EQ(quib_log_get_level(), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LogLevelEnv,
    ::testing::Values(LevelCase{"Unset", nullptr, 1}, LevelCase{"Empty", "", 1},
                      LevelCase{"DEBUG", "DEBUG", 0}, LevelCase{"INFO", "INFO", 1},
                      LevelCase{"LowerInfo", "info", 1}, LevelCase{"LowerDebug", "debug", 1},
                      LevelCase{"WARN", "WARN", 2}, LevelCase{"ERROR", "ERROR", 3},
                      LevelCase{"OtherWord", "loud", 1}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// [SECTION] log file -------------------------------------------------------------------------

// The file is named after the start time and the pid, made in a directory created level by
// level, with the application id and the monotonic milliseconds in each line.
TEST(LogFile, NamedAfterStartAndPidInCreatedDirectory) {
    ScratchDir dir;
    const std::string log_dir = dir.path() + "/a/b/c/";
    set_env("QUIB_LOG_DIR", log_dir);
    set_env("QUIB_LOG_APP", "camera");
    quib::test::FakeClock clock(12345);
    const UmaskScope no_mask; // the file's own mode shows
    const time_t before = time(nullptr);
    quib_log(QUIB_LOG_INFO, "ready");
    const time_t after = time(nullptr);
    quib_log(QUIB_LOG_DEBUG, "dropped");

    const auto names = names_in(log_dir);
    ASSERT_EQ(names.size(), 1u);
    const std::string pid = "_" + std::to_string(getpid()) + ".log";
    EXPECT_TRUE(names[0] == stamp_of(before) + pid || names[0] == stamp_of(after) + pid)
        << names[0];
    const std::string path = log_dir + names[0];
    EXPECT_EQ(read_file(path), "12345 [camera] INFO ready\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const int fd = fd_of(path);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    const int flags = fcntl(fd, F_GETFL);
    EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
    EXPECT_TRUE(flags & O_APPEND);
    EXPECT_FALSE(flags & O_NONBLOCK) << "lines are written blocking, as to any file";
}

// The text with each line's leading milliseconds replaced by "#", "?" where a line has none.
std::string ms_masked(const std::string &text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t digits = at;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
        out += (digits > at ? "#" : "?") + text.substr(digits, end + 1 - digits);
        at = end + 1;
    }
    return out;
}

// At 2,097,151 bytes the file still takes a line; past it the next line opens _1, and a full
// _1 gives way to _2.
TEST(LogFile, RotatesAtTwoMebibytes) {
    ScratchDir dir;
    set_env("QUIB_LOG_DIR", dir.path());
    quib_log(QUIB_LOG_INFO, "first");
    const auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string base = dir.path() + "/" + names[0].substr(0, names[0].size() - 4);

    ASSERT_EQ(truncate((base + ".log").c_str(), 2 * kMiB - 1), 0);
    quib_log(QUIB_LOG_INFO, "still first");
    EXPECT_TRUE(lines_of(base + ".log").ends_with(" [app] INFO still first\n"));
    quib_log(QUIB_LOG_INFO, "second");
    EXPECT_EQ(ms_masked(read_file(base + "_1.log")), "# [app] INFO second\n");
    ASSERT_EQ(truncate((base + "_1.log").c_str(), 2 * kMiB), 0);
    quib_log(QUIB_LOG_INFO, "third");
    EXPECT_EQ(ms_masked(read_file(base + "_2.log")), "# [app] INFO third\n");
    EXPECT_EQ(names_in(dir.path()).size(), 3u);
}

// [SECTION] cleanup --------------------------------------------------------------------------

// Waits until a second has just begun, so that a set-up run now is named after this second.
// The wait is on time() itself, as the kit names its file: glibc reads it from the kernel's
// coarse clock, up to a tick behind CLOCK_REALTIME, so a second begun on the fine clock may
// still be ending on time()'s.
time_t fresh_second() {
    const time_t before = time(nullptr);
    const timespec ms{0, 1'000'000};
    time_t now;
    while ((now = time(nullptr)) == before) nanosleep(&ms, nullptr);
    return now;
}

// Has the kit name its file (the first call reads the environment and opens nothing) and
// returns the path it chose, computed as the kit computes it; empty when the set-up crossed a
// second, which would make the computed name a guess.
std::string file_named_now(const std::string &dir) {
    const time_t started = fresh_second();
    quib_log_get_level();
    if (time(nullptr) != started) return {};
    return dir + "/" + stamp_of(started) + "_" + std::to_string(getpid()) + ".log";
}

// 60 MiB of older logs: the oldest go until at most 50 MiB remain. What is not an old log of
// this directory (other names, hidden files, directories, links, this process's own file,
// though oldest) is neither counted nor deleted.
TEST(LogCleanup, DeletesOldestDownToFiftyMebibytes) {
    ScratchDir dir;
    const std::string d = dir.path() + "/";
    set_env("QUIB_LOG_DIR", dir.path());
    sparse_file(d + "a.log", 20 * kMiB, 3000);
    sparse_file(d + "b.log", 5 * kMiB, 1000);
    sparse_file(d + "c.log", 29 * kMiB, 4000);
    sparse_file(d + "d.log", 6 * kMiB, 2000);
    sparse_file(d + "old.txt", 100 * kMiB, 10);
    sparse_file(d + ".hidden.log", 100 * kMiB, 10);
    ASSERT_EQ(mkdir((d + "sub.log").c_str(), 0755), 0);
    ASSERT_EQ(symlink("old.txt", (d + "link.log").c_str()), 0);

    const std::string own = file_named_now(dir.path());
    ASSERT_FALSE(own.empty()) << "set-up crossed a second";
    sparse_file(own, kMiB, 5);
    quib_log(QUIB_LOG_INFO, "go");

    EXPECT_FALSE(exists(d + "b.log"));
    EXPECT_FALSE(exists(d + "d.log"));
    for (const char *kept : {"a.log", "c.log", "old.txt", ".hidden.log", "sub.log", "link.log"})
        EXPECT_TRUE(exists(d + kept)) << kept;
    EXPECT_TRUE(lines_of(own).ends_with(" [app] INFO go\n"));
}

// [SECTION] planted file ---------------------------------------------------------------------

struct PlantCase {
    const char *name;
    // Puts something at path in dir; returns the descriptor of a reader it holds, or -1.
    int (*plant)(const std::string &dir, const std::string &path);
    bool target_exists; // dir/target, which only the links name, and which stays empty
};

void PrintTo(const PlantCase &c, std::ostream *os) {
    *os << c.name;
}

int plant_fifo(const std::string &, const std::string &path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
    return -1;
}

int plant_fifo_with_reader(const std::string &dir, const std::string &path) {
    plant_fifo(dir, path);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    return reader;
}

int plant_link_to_file(const std::string &dir, const std::string &path) {
    sparse_file(dir + "/target", 0, 1000);
    EXPECT_EQ(symlink("target", path.c_str()), 0);
    return -1;
}

int plant_dangling_link(const std::string &, const std::string &path) {
    EXPECT_EQ(symlink("target", path.c_str()), 0);
    return -1;
}

int plant_directory(const std::string &, const std::string &path) {
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    return -1;
}

class LogPlanted : public ::testing::TestWithParam<PlantCase> {};

// The file's name can be foreseen from the start second and the process id, so another user
// of the directory may plant something there first. Whatever it is, quib_log returns at once,
// writes nothing through it, and the lines go to standard error as without a directory. A
// FIFO that held the open would hold every later line behind the log mutex: the watchdog opens
// a reader on it, which lets such an open go on, so that the case fails instead of hanging.
TEST_P(LogPlanted, LinesGoToStandardErrorAtOnce) {
    ScratchDir dir;
    set_env("QUIB_LOG_DIR", dir.path());
    const std::string path = file_named_now(dir.path());
    ASSERT_FALSE(path.empty()) << "set-up crossed a second";
    struct stat planted {};
    const quib::unique_fd reader(GetParam().plant(dir.path(), path));
    ASSERT_EQ(lstat(path.c_str(), &planted), 0);

    std::atomic<int> rescue_reader{-1};
    quib::test::Watchdog dog(
        [&] { rescue_reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    StderrCapture err;
    const auto start = std::chrono::steady_clock::now();
    quib_log(QUIB_LOG_INFO, "first");
    quib_log(QUIB_LOG_WARN, "second");
    const auto took = std::chrono::steady_clock::now() - start;
    const bool rescued = dog.stop();
    const quib::unique_fd rescue_fd(rescue_reader.load());

    EXPECT_FALSE(rescued) << "quib_log waited on the planted file";
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(err.text(), "[app] INFO first\n[app] WARN second\n");
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, planted.st_mode & S_IFMT) << "left as it was planted";
    const std::string target = dir.path() + "/target";
    EXPECT_EQ(exists(target), GetParam().target_exists) << "a link is not followed";
    EXPECT_EQ(read_file(target), "");
}

INSTANTIATE_TEST_SUITE_P(Plants, LogPlanted,
                         ::testing::Values(PlantCase{"Fifo", plant_fifo, false},
                                           PlantCase{"FifoWithReader", plant_fifo_with_reader,
                                                     false},
                                           PlantCase{"LinkToFile", plant_link_to_file, true},
                                           PlantCase{"DanglingLink", plant_dangling_link, false},
                                           PlantCase{"Directory", plant_directory, false}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// [SECTION] exit handler ---------------------------------------------------------------------

struct ExitCase {
    const char *name;
    int sig;
    bool log_first;    // a line before the signal, or only the set-up
    bool via_ui_init;  // the handler installed by quib_ui_init rather than directly
    const char *lines; // the file, milliseconds masked
};

void PrintTo(const ExitCase &c, std::ostream *os) {
    *os << c.name;
}

class LogExit : public ::testing::TestWithParam<ExitCase> {};

// The child reports ready through a pipe and waits for the signal.
TEST_P(LogExit, SignalAppendsExitLineAndEndsWithZero) {
    ScratchDir dir, root;
    set_env("QUIB_LOG_DIR", dir.path());
    set_env("QUIB_LOG_APP", "cam");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (GetParam().via_ui_init) {
            quib::set_path_root(root.path().c_str());
            const quib_ui_opts opts{64, 48};
            if (quib_ui_init(&opts) != 0) _exit(5);
        } else {
            quib_log_install_exit_handler();
        }
        if (GetParam().log_first)
            quib_log(QUIB_LOG_INFO, "up");
        else
            quib_log_get_level();
        if (write(ready[1], "r", 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, GetParam().sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ms_masked(read_file(dir.path() + "/" + names[0])), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Signals, LogExit,
                         ::testing::Values(ExitCase{"Sigterm", SIGTERM, true, false,
                                                    "# [cam] INFO up\n# [cam] INFO exit:sigterm\n"},
                                           ExitCase{"Sigint", SIGINT, true, false,
                                                    "# [cam] INFO up\n# [cam] INFO exit:sigint\n"},
                                           ExitCase{"SigtermBeforeAnyLine", SIGTERM, false, false,
                                                    "# [cam] INFO exit:sigterm\n"},
                                           ExitCase{"SigintAfterUiInit", SIGINT, true, true,
                                                    "# [cam] INFO up\n# [cam] INFO exit:sigint\n"}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// Before any log call nothing is configured: the handler writes nothing and still exits 0.
TEST(LogExitQuiet, NoLineBeforeAnyLogCall) {
    ScratchDir dir;
    set_env("QUIB_LOG_DIR", dir.path());
    StderrCapture err;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        quib_log_install_exit_handler();
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// [SECTION] threads --------------------------------------------------------------------------

// Threads start logging together (the first call sets up once under contention) while another
// changes the level; every line arrives whole, each thread's in its order.
TEST(LogThreads, LinesNeverInterleave) {
    ScratchDir dir;
    set_env("QUIB_LOG_DIR", dir.path());
    constexpr int kThreads = 8, kLines = 300;
    const std::string pad(400, 'p');
    std::atomic<bool> go{false}, done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kLines; ++i)
                quib_log(QUIB_LOG_WARN, "t%d n%d %s", t, i, pad.c_str());
        });
    std::thread leveller([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; !done; ++i) {
            quib_log_set_level(i % 2 ? QUIB_LOG_DEBUG : QUIB_LOG_WARN);
            EXPECT_LE(quib_log_get_level(), QUIB_LOG_WARN);
        }
    });
    go = true;
    for (auto &th : threads) th.join();
    done = true;
    leveller.join();

    const auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    std::istringstream in(ms_masked(read_file(dir.path() + "/" + names[0])));
    std::vector<int> next(kThreads, 0);
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        int t = -1, n = -1, rest = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "# [app] WARN t%d n%d %n", &t, &n, &rest), 2)
            << line.substr(0, 80);
        ASSERT_TRUE(t >= 0 && t < kThreads) << t;
        EXPECT_EQ(line.substr(static_cast<std::size_t>(rest)), pad);
        EXPECT_EQ(n, next[t]++);
    }
    EXPECT_EQ(count, kThreads * kLines);
}

} // namespace
