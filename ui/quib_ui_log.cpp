// quib_ui_log: levelled log lines, the per-process log file with its rotation, the size limit
// of the log directory, and the exit line written at SIGTERM and SIGINT. It leaves the
// monotonic clock to quib_ui_gfx (quib_ui_time_ms) and installing the exit handler to
// quib_ui_init; what to log is the caller's. It also owns what the kit says at the DEBUG level
// only: each refusal once, and the start-up line (what the surface and the reader settled on
// is theirs to tell).
//
// Sections: [SECTION] state, [SECTION] set-up, [SECTION] directory and file,
// [SECTION] cleanup, [SECTION] lines, [SECTION] exit handler, [SECTION] C API,
// [SECTION] refusals, [SECTION] start-up line, [SECTION] test seam.
#include "quib_ui_log.h"

#include "internal/quib_fd.h"
#include "internal/quib_path.h"
#include "internal/quib_ui_log_internal.h"
#include "internal/quib_ui_log_testing.h"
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
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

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

// g_level as the kit's refusals read it without the mutex, so that they cost one load at the
// levels that drop them. kLevelUnread until log_init has run.
constexpr int kLevelUnread = INT_MIN;
constinit std::atomic<int> g_level_hint{kLevelUnread};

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
    g_level_hint.store(g_level, std::memory_order_relaxed);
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

// The directory is the user's choice, so links on the way to it are followed. The file's own
// name can be foreseen (start second and process id), so whatever another user of the
// directory planted there first is refused: a link is not followed, a FIFO without a reader
// fails the open instead of holding it (and with it every later line behind g_log_mu), and
// anything but a regular file leaves the lines on standard error. The descriptor must not
// leak into programs the application starts.
void log_open() {
    if (!g_log_dir[0] || !g_log_file[0]) return;
    if (log_mkdir_p(g_log_dir) != 0) return;
    constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    quib::unique_fd fd = quib::only_regular(::open(g_log_file, kFlags | O_NOCTTY, 0644));
    if (!fd) return;
    // Only the open had to be kept from waiting: the lines are written as to any file.
    if (const int flags = fcntl(fd.get(), F_GETFL); flags >= 0)
        (void)fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    g_log_fd = fd.release();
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
    g_level_hint.store(level, std::memory_order_relaxed);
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

// [SECTION] refusals -------------------------------------------------------------------------

namespace quib::log {
namespace {

struct MisuseName {
    Misuse m;
    const char *fn;
};

constexpr MisuseName kMisuseFn[] = {
    {Misuse::view_add_widget_null, "quib_view_add_widget"},
    {Misuse::view_add_widget_twice, "quib_view_add_widget"},
    {Misuse::view_add_widget_full, "quib_view_add_widget"},
    {Misuse::view_add_widget_owner, "quib_view_add_widget"},
    {Misuse::view_add_child_null, "quib_view_add_child"},
    {Misuse::view_add_child_self, "quib_view_add_child"},
    {Misuse::view_add_child_twice, "quib_view_add_child"},
    {Misuse::view_add_child_full, "quib_view_add_child"},
    {Misuse::page_push_no_page_id, "quib_view_page_push"},
    {Misuse::page_push_no_view, "quib_view_page_push"},
    {Misuse::page_replace_no_page_id, "quib_view_page_replace"},
    {Misuse::page_replace_no_view, "quib_view_page_replace"},
    {Misuse::btn_variant, "quib_btn_create_variant"},
    {Misuse::slider_range, "quib_slider_create"},
    {Misuse::slider_value, "quib_slider_create"},
    {Misuse::textfield_cap, "quib_textfield_create"},
    {Misuse::row_spacing, "quib_row_create"},
    {Misuse::column_spacing, "quib_column_create"},
    {Misuse::spacer_size, "quib_layout_spacer"},
    {Misuse::divider_length, "quib_divider_create"},
    {Misuse::progress_value, "quib_progress_create"},
    {Misuse::progress_circular_value, "quib_progress_circular_create"},
    {Misuse::listview_count, "quib_listview_create"},
    {Misuse::listview_sel_mode, "quib_listview_create"},
    {Misuse::layout_add_full, "quib_layout_add"},
    {Misuse::topappbar_action_full, "quib_topappbar_add_action"},
    {Misuse::navigationbar_item_full, "quib_navigationbar_add_item"},
    {Misuse::tabbar_tab_full, "quib_tabbar_add_tab"},
    {Misuse::dialog_show_null, "quib_dialog_show"},
    {Misuse::dialog_show_no_surface, "quib_dialog_show"},
    {Misuse::dialog_show_no_memory, "quib_dialog_show"},
    {Misuse::dialog_confirm_null, "quib_dialog_confirm"},
    {Misuse::dialog_confirm_kind, "quib_dialog_confirm"},
    {Misuse::sheet_open_null, "quib_sheet_open"},
    {Misuse::sheet_open_no_surface, "quib_sheet_open"},
    {Misuse::sheet_open_no_memory, "quib_sheet_open"},
    {Misuse::text_input_null, "quib_ui_text_input"},
    {Misuse::text_input_async_null, "quib_ui_text_input_async"},
    {Misuse::text_input_no_surface, "quib_ui_text_input_async"},
    {Misuse::text_input_no_memory, "quib_ui_text_input_async"},
};
constexpr std::size_t kMisuseCount = static_cast<std::size_t>(Misuse::count);

// The table is indexed by the reason: a row out of place would name the wrong function.
constexpr bool misuse_names_in_order() {
    if (std::size(kMisuseFn) != kMisuseCount) return false;
    for (std::size_t i = 0; i < kMisuseCount; ++i)
        if (static_cast<std::size_t>(kMisuseFn[i].m) != i) return false;
    return true;
}
static_assert(misuse_names_in_order());

constinit std::atomic<bool> g_misuse_told[kMisuseCount]{};

// One DEBUG line of a message formatted already; the level may have changed since the
// caller's test, so it is tested again under the mutex.
void debug_line(const char *msg) {
    const std::lock_guard lock(g_log_mu);
    if (QUIB_LOG_DEBUG < g_level) return;
    log_line_locked(QUIB_LOG_DEBUG, msg);
}

} // namespace

bool debug_on() {
    int level = g_level_hint.load(std::memory_order_relaxed);
    if (level == kLevelUnread) {
        std::call_once(g_log_once, log_init);
        level = g_level_hint.load(std::memory_order_relaxed);
    }
    return level <= QUIB_LOG_DEBUG;
}

// The flag is only taken at DEBUG: a refusal made while the level was higher is still told
// when it happens again after the level went down.
void misuse(Misuse m, const char *fmt, ...) {
    const auto index = static_cast<std::size_t>(m);
    if (!debug_on() || index >= kMisuseCount || !fmt) return;
    if (g_misuse_told[index].exchange(true, std::memory_order_relaxed)) return;
    char msg[kMsgMax];
    const int head = std::snprintf(msg, sizeof msg, "%s: ", kMisuseFn[index].fn);
    if (head < 0 || static_cast<std::size_t>(head) >= sizeof msg) return;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(msg + head, sizeof msg - static_cast<std::size_t>(head), fmt, args);
    va_end(args);
    debug_line(msg);
}

// [SECTION] start-up line --------------------------------------------------------------------

namespace {

// Two halves and the words around them fit one message uncut.
constexpr std::size_t kNoteMax = 480;
static_assert(2 * kNoteMax + 32 <= kMsgMax);

// Guards the halves; taken before g_log_mu, never inside it.
constinit std::mutex g_startup_mu;
char g_surface_note[kNoteMax];
char g_input_note[kNoteMax];
bool g_startup_told = false;

// strerror_r is the GNU one (a pointer to the text) or the XSI one (0 and the text in buf)
// as the system library's headers say; either way the text is returned.
[[maybe_unused]] const char *error_text(const char *text, const char *) {
    return text;
}
[[maybe_unused]] const char *error_text(int failed, const char *buf) {
    return failed == 0 ? buf : "unknown error";
}

void describe_surface(char *out, std::size_t cap, Surface kind, int w, int h, int bpp, Why why) {
    const FixedPath fb = fixed_path("/dev/fb0");
    const char *path = fb.ok ? fb.c_str() : "/dev/fb0";
    if (kind == Surface::device) {
        std::snprintf(out, cap, "device %s %dx%d at %d bpp", path, w, h, bpp);
        return;
    }
    if (kind == Surface::backend) {
        std::snprintf(out, cap, "a backend, %dx%d at %d bpp", w, h, bpp);
        return;
    }
    char buf[128] = "";
    const char *err = why.err ? error_text(strerror_r(why.err, buf, sizeof buf), buf) : nullptr;
    std::snprintf(
        out, cap, "memory %dx%d at %d bpp, because no frame buffer could be opened (%s: %s%s%s)", w,
        h, bpp, path, why.text ? why.text : "not opened", err ? ": " : "", err ? err : "");
}

// A device's path as the process opened it (the test root included), else its number.
void append_device(char *out, std::size_t cap, int fd) {
    char link[32], target[kPathMax] = "";
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) target[n] = '\0';
    const std::size_t used = std::strlen(out);
    if (used >= cap) return;
    std::snprintf(out + used, cap - used, "%s%s", used ? ", " : "",
                  n > 0 ? target : "a device without a path");
}

void describe_input(char *out, std::size_t cap, const pollfd *dev, int n, bool from_backend) {
    out[0] = '\0';
    if (from_backend && n > 0) {
        std::snprintf(out, cap, "the backend's");
        return;
    }
    if (!dev || n <= 0) {
        std::snprintf(out, cap,
                      "none: no input devices: nothing will arrive; inject events or "
                      "run in the simulator");
        return;
    }
    for (int i = 0; i < n; ++i) append_device(out, cap, dev[i].fd);
}

// Called with g_startup_mu held.
void tell_startup_if_complete() {
    if (g_startup_told || !g_surface_note[0] || !g_input_note[0]) return;
    g_startup_told = true;
    char msg[kMsgMax];
    std::snprintf(msg, sizeof msg, "start-up: surface %s; input %s", g_surface_note, g_input_note);
    debug_line(msg);
}

} // namespace

void note_surface(Surface kind, int w, int h, int bpp, Why why) {
    if (!debug_on()) return;
    const std::lock_guard lock(g_startup_mu);
    if (g_startup_told) return;
    describe_surface(g_surface_note, sizeof g_surface_note, kind, w, h, bpp, why);
    tell_startup_if_complete();
}

void note_input(const pollfd *dev, int n, bool from_backend) {
    if (!debug_on()) return;
    const std::lock_guard lock(g_startup_mu);
    if (g_startup_told) return;
    describe_input(g_input_note, sizeof g_input_note, dev, n, from_backend);
    tell_startup_if_complete();
}

} // namespace quib::log

// [SECTION] test seam ------------------------------------------------------------------------

namespace quib::log {

// std::once_flag has no reset: a new one takes the old one's place, which is sound while no
// thread is inside call_once.
void reset_for_test() {
    {
        const std::lock_guard lock(g_log_mu);
        if (const int fd = g_log_fd.exchange(-1); fd >= 0) ::close(fd);
        g_log_open_tried = 0;
        std::snprintf(g_app_id, sizeof g_app_id, "app");
        g_log_dir[0] = g_log_base[0] = g_log_file[0] = '\0';
        g_level = QUIB_LOG_INFO;
        g_level_hint.store(kLevelUnread, std::memory_order_relaxed);
        g_log_seq = 0;
        g_write_count = 0;
        new (&g_log_once) std::once_flag;
    }
    for (std::atomic<bool> &told : g_misuse_told) told.store(false, std::memory_order_relaxed);
    const std::lock_guard lock(g_startup_mu);
    g_surface_note[0] = g_input_note[0] = '\0';
    g_startup_told = false;
}

} // namespace quib::log
