// quib_ui_log: levelled log lines, the per-process log file with its rotation, the size limit
// of the log directory, and the exit line written at SIGTERM and SIGINT. It leaves the
// monotonic clock to quib_ui_gfx (quib_ui_time_ms) and installing the exit handler to
// quib_ui_init; what to log is the caller's.
//
// Sections: [SECTION] state, [SECTION] set-up, [SECTION] directory and file,
// [SECTION] cleanup, [SECTION] lines, [SECTION] exit handler, [SECTION] C API.
#include "quib_ui_log.h"

#include "quib_ui_gfx.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// [SECTION] state ----------------------------------------------------------------------------

constexpr std::size_t kAppMax = 64;
constexpr std::size_t kDirMax = 256;
constexpr std::size_t kBaseMax = 384;
constexpr std::size_t kFileMax = 512;
constexpr std::size_t kMsgMax = 1024;
constexpr std::size_t kLineMax = 1120;
constexpr std::size_t kExitLineMax = 128;
constexpr off_t kRotateAt = 2097152;
constexpr uint64_t kSpillLimit = 52428800;
constexpr int kSpillMax = 128;
constexpr uint64_t kCleanupEvery = 2048;

constexpr const char *g_lvl_str[] = {"DEBUG", "INFO", "WARN", "ERROR"};

// Everything below is guarded by g_log_mu, except what the exit handler reads: the descriptor
// and the open-attempted flag are atomics so that a signal arriving mid-line reads whole
// values, and the texts it reads are written only once, by log_init.
constinit std::mutex g_log_mu;
constinit std::once_flag g_log_once;
char g_app_id[kAppMax] = "app";
char g_log_dir[kDirMax];
int g_level = QUIB_LOG_INFO;
char g_log_base[kBaseMax];
char g_log_file[kFileMax];
int g_log_seq = 0;
constinit std::atomic<int> g_log_fd{-1};
constinit std::atomic<int> g_log_open_tried{0};
uint64_t g_write_count = 0;

// The files one cleanup considers. Static rather than on the stack: 128 paths are 50 KB,
// too much for the stack of a small thread that happens to log.
struct SpillFile {
    char path[kBaseMax];
    time_t mtime;
    off_t size;
};
SpillFile g_spill[kSpillMax];

// [SECTION] set-up ---------------------------------------------------------------------------

void copy_env(const char *name, char *dst, std::size_t cap) {
    const char *value = std::getenv(name);
    if (value && *value) std::snprintf(dst, cap, "%s", value);
}

int parse_level(const char *text) {
    if (std::strcmp(text, "DEBUG") == 0) return QUIB_LOG_DEBUG;
    if (std::strcmp(text, "WARN") == 0) return QUIB_LOG_WARN;
    if (std::strcmp(text, "ERROR") == 0) return QUIB_LOG_ERROR;
    return QUIB_LOG_INFO;
}

void log_rebuild_file() {
    if (g_log_seq > 0)
        std::snprintf(g_log_file, sizeof g_log_file, "%s_%d.log", g_log_base, g_log_seq);
    else
        std::snprintf(g_log_file, sizeof g_log_file, "%s.log", g_log_base);
}

// Names only; the file is opened by the first line that passes the level, so a process that
// never logs leaves no empty file behind.
void log_init() {
    copy_env("QUIB_LOG_APP", g_app_id, sizeof g_app_id);
    copy_env("QUIB_LOG_DIR", g_log_dir, sizeof g_log_dir);
    if (g_log_dir[0]) {
        char stamp[32] = "";
        const time_t now = time(nullptr);
        tm local{};
        if (!localtime_r(&now, &local) || !strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local))
            stamp[0] = '\0';
        std::snprintf(g_log_base, sizeof g_log_base, "%s/%s_%d", g_log_dir, stamp,
                      static_cast<int>(getpid()));
        log_rebuild_file();
    }
    const char *level = std::getenv("QUIB_LOG_LEVEL");
    if (level && *level) g_level = parse_level(level);
}

// [SECTION] directory and file ---------------------------------------------------------------
// Both run in the exit handler too: only system calls and string copies, nothing that locks.

bool is_directory(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates path and its missing parents, one level at a time; 0 when all of them are
// directories at the end.
int log_mkdir_p(const char *path) {
    if (!path || !*path) return -1;
    std::size_t len = std::strlen(path);
    if (len >= kDirMax) return -1;
    char copy[kDirMax];
    std::memcpy(copy, path, len + 1);
    if (copy[len - 1] == '/') copy[--len] = '\0';
    for (std::size_t i = 1; i <= len; ++i) {
        if (copy[i] != '/' && copy[i] != '\0') continue;
        const char kept = copy[i];
        copy[i] = '\0';
        if (mkdir(copy, 0755) != 0 && (errno != EEXIST || !is_directory(copy))) return -1;
        copy[i] = kept;
    }
    return 0;
}

// The directory is the user's choice, so links in it are followed; the descriptor must not
// leak into programs the application starts.
void log_open() {
    if (!g_log_dir[0] || !g_log_file[0]) return;
    if (log_mkdir_p(g_log_dir) != 0) return;
    g_log_fd = ::open(g_log_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
}

// [SECTION] cleanup --------------------------------------------------------------------------

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_log_name(const char *name) {
    const std::size_t len = std::strlen(name);
    return name[0] != '.' && len >= 5 && std::strcmp(name + len - 4, ".log") == 0;
}

int log_spill_cmp(const SpillFile &a, const SpillFile &b) {
    return a.mtime < b.mtime ? -1 : a.mtime > b.mtime ? 1 : 0;
}

// Records the directory's other regular .log files into g_spill; returns how many, and
// their total size in *total. Links are not followed: a link is no log file of ours.
int log_scan_spill(DIR *dir, uint64_t *total) {
    int n = 0;
    while (n < kSpillMax) {
        const dirent *entry = readdir(dir);
        if (!entry) break;
        if (!is_log_name(entry->d_name)) continue;
        SpillFile &f = g_spill[n];
        const int len = std::snprintf(f.path, sizeof f.path, "%s/%s", g_log_dir, entry->d_name);
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof f.path) continue;
        if (std::strcmp(f.path, g_log_file) == 0) continue;
        struct stat st {};
        if (lstat(f.path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        f.mtime = st.st_mtime;
        f.size = st.st_size;
        *total += static_cast<uint64_t>(st.st_size);
        ++n;
    }
    return n;
}

// Keeps the older logs of every process in the directory under the limit, oldest deleted
// first. The current file is never counted, so each process may add up to one full file.
void log_cleanup_old() {
    if (!g_log_dir[0] || !g_log_file[0]) return;
    uint64_t total = 0;
    int n = 0;
    {
        const DirHandle dir(opendir(g_log_dir));
        if (!dir) return;
        n = log_scan_spill(dir.get(), &total);
    }
    if (total <= kSpillLimit) return;
    SpillFile *order[kSpillMax];
    for (int i = 0; i < n; ++i) order[i] = &g_spill[i];
    std::sort(order, order + n,
              [](const SpillFile *a, const SpillFile *b) { return log_spill_cmp(*a, *b) < 0; });
    for (int i = 0; i < n && total > kSpillLimit; ++i)
        if (unlink(order[i]->path) == 0) total -= static_cast<uint64_t>(order[i]->size);
}

// [SECTION] lines ----------------------------------------------------------------------------

const char *level_name(int level) {
    const auto index = static_cast<unsigned>(level);
    return index < 4 ? g_lvl_str[index] : "ERROR";
}

// One write per line: lines of other processes sharing the stream or an appended file stay
// whole. A failed or short write has nowhere to be reported.
void write_line(int fd, const char *line, int len) {
    if (len <= 0) return;
    const auto size = std::min(static_cast<std::size_t>(len), kLineMax - 1);
    const ssize_t written = ::write(fd, line, size);
    (void)written;
}

void write_stderr_line(const char *name, const char *msg) {
    char line[kLineMax];
    write_line(STDERR_FILENO, line,
               std::snprintf(line, sizeof line, "[%s] %s %s\n", g_app_id, name, msg));
}

// A file that has reached the size limit is closed for good and the next number opened; when
// that fails the caller's line is lost and later lines go to standard error.
void log_rotate_if_full() {
    struct stat st {};
    if (fstat(g_log_fd, &st) != 0 || st.st_size < kRotateAt) return;
    ::close(g_log_fd.exchange(-1));
    ++g_log_seq;
    log_rebuild_file();
    log_open();
    if (g_log_fd >= 0) log_cleanup_old();
}

// Writes one formatted message; g_log_mu is held.
void log_line_locked(int level, const char *msg) {
    if (!g_log_open_tried) {
        g_log_open_tried = 1;
        log_open();
    }
    if (g_log_fd >= 0 && g_write_count == 0) log_cleanup_old();
    const char *name = level_name(level);
    if (g_log_fd < 0) {
        write_stderr_line(name, msg);
        return;
    }
    log_rotate_if_full();
    if (const int fd = g_log_fd; fd >= 0) {
        char line[kLineMax];
        write_line(fd, line,
                   std::snprintf(line, sizeof line, "%llu [%s] %s %s\n",
                                 static_cast<unsigned long long>(quib_ui_time_ms()), g_app_id, name,
                                 msg));
    }
    if (++g_write_count % kCleanupEvery == 0) log_cleanup_old();
}

// [SECTION] exit handler ---------------------------------------------------------------------

// The exit line is built by hand into a fixed buffer: the signal may interrupt a thread
// inside the system library's formatter, allocator or a lock (or inside quib_log, holding
// g_log_mu), so calling any of them here could deadlock or corrupt their state.
struct ExitLine {
    char text[kExitLineMax];
    std::size_t len = 0;

    void put(const char *s) {
        while (*s && len < sizeof text) text[len++] = *s++;
    }
    void put_u64(uint64_t value) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n > 0 && len < sizeof text) text[len++] = digits[--n];
    }
};

// Ends with _exit: exit() would run atexit handlers and flush stdio, neither of which is
// safe from a signal handler.
void log_sig_exit(int sig) {
    if (!g_log_open_tried) {
        g_log_open_tried = 1;
        log_open();
    }
    if (const int fd = g_log_fd; fd >= 0) {
        ExitLine line;
        line.put_u64(quib_ui_time_ms());
        line.put(" [");
        line.put(g_app_id);
        line.put("] INFO exit:");
        line.put(sig == SIGTERM ? "sigterm" : "sigint");
        line.put("\n");
        const ssize_t written = ::write(fd, line.text, line.len);
        (void)written;
    }
    _exit(0);
}

} // namespace

// [SECTION] C API ----------------------------------------------------------------------------

extern "C" void quib_log(int level, const char *fmt, ...) {
    std::call_once(g_log_once, log_init);
    const std::lock_guard lock(g_log_mu);
    if (level < g_level) return;
    char msg[kMsgMax] = "";
    if (fmt) {
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(msg, sizeof msg, fmt, args);
        va_end(args);
    }
    log_line_locked(level, msg);
}

extern "C" void quib_log_set_level(int level) {
    std::call_once(g_log_once, log_init);
    const std::lock_guard lock(g_log_mu);
    g_level = level;
}

extern "C" int quib_log_get_level(void) {
    std::call_once(g_log_once, log_init);
    const std::lock_guard lock(g_log_mu);
    return g_level;
}

// Each signal is blocked while the other's handler runs, so a process gets one exit line.
extern "C" void quib_log_install_exit_handler(void) {
    struct sigaction sa {};
    sa.sa_handler = log_sig_exit;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
