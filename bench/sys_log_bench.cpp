// The once-a-second status refresh beside the system calls it cannot avoid (opening, reading
// and closing its three sysfs files and, four times, the settings file), and logging from
// eight threads at once beside one fstat and one write per line under one lock, the least a
// rotating log file can cost.
#include "bench_harness.h"

#include "internal/quib_path.h"
#include "quib_ui_log.h"
#include "quib_ui_sys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quib::bench {
namespace {

constexpr const char *kStatusFiles[] = {
    "/sys/class/power_supply/battery/capacity",
    "/sys/class/power_supply/battery/status",
    "/sys/class/net/wlan0/operstate",
};
constexpr const char *kSettings = "/usr/data/quib/settings.conf";

void make_parents(const std::string &path) {
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
}

void write_file(const char *fixed, const char *text) {
    const FixedPath p = fixed_path(fixed);
    make_parents(p.c_str());
    if (FILE *f = std::fopen(p.c_str(), "w")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// A device's files under the benchmark's private root: a battery, a link and the settings.
void make_device_files() {
    static const bool made = [] {
        write_file(kStatusFiles[0], "87\n");
        write_file(kStatusFiles[1], "Discharging\n");
        write_file(kStatusFiles[2], "up\n");
        write_file(kSettings, "display.theme=light\naudio.volume=80\naudio.volume_max=90\n"
                              "display.brightness=70\ndisplay.brightness_min=5\n");
        return true;
    }();
    (void)made;
}

void status_refresh(benchmark::State &st) {
    make_device_files();
    quib_ui_sys_init();
    for (auto _ : st) {
        quib_ui_sys_refresh();
        benchmark::DoNotOptimize(quib_ui_sys_get()->battery);
    }
}

void read_once(const char *path) {
    char buf[160];
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    benchmark::DoNotOptimize(::read(fd, buf, sizeof buf));
    ::close(fd);
}

void status_syscalls(benchmark::State &st) {
    make_device_files();
    std::vector<FixedPath> paths;
    for (const char *f : kStatusFiles) paths.push_back(fixed_path(f));
    const FixedPath settings = fixed_path(kSettings);
    for (auto _ : st) {
        for (const FixedPath &p : paths) read_once(p.c_str());
        for (int i = 0; i < 4; ++i) read_once(settings.c_str());
    }
}

constexpr int kThreads = 8;
constexpr int kLinesEach = 256;

// Logging goes to a file of its own directory, fixed before the first line.
const std::string &log_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/quib_bench_log_XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("QUIB_LOG_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

template <class Line> void from_threads(Line line) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &line] {
            for (int i = 0; i < kLinesEach; ++i) line(t, i);
        });
    for (std::thread &th : threads) th.join();
}

void log_eight_threads(benchmark::State &st) {
    log_dir();
    for (auto _ : st)
        from_threads([](int t, int i) { quib_log(QUIB_LOG_INFO, "thread %d line %d", t, i); });
}

void fstat_write_eight_threads(benchmark::State &st) {
    const std::string path = log_dir() + "/floor.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    static std::mutex m;
    for (auto _ : st)
        from_threads([fd](int t, int i) {
            char line[96];
            const int n = std::snprintf(line, sizeof line, "12345678 [app] INFO thread %d line %d\n",
                                        t, i);
            const std::lock_guard lock(m);
            struct stat sb {};
            ::fstat(fd, &sb);
            benchmark::DoNotOptimize(::write(fd, line, static_cast<std::size_t>(n)));
        });
    ::close(fd);
}

void register_sys_log() {
    add_pair("status refresh (3 sysfs reads, 4 settings lookups)", "7 open+read+close", 0,
             status_refresh, status_syscalls);
    add_pair("log 8 threads x 256 lines to a file", "fstat+write per line, one lock", 0,
             log_eight_threads, fstat_write_eight_threads);
}

[[maybe_unused]] const bool kRegistered = (register_sys_log(), true);

} // namespace
} // namespace quib::bench
