#include "test_support.h"

#include "internal/quib_path.h"
#include "internal/quib_ui_ime_testing.h"
#include "internal/quib_ui_input_testing.h"
#include "quib_ui_dialog.h"
#include "quib_ui_ime.h"

#include <fcntl.h>
#include <ftw.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>

namespace quib::test {

ScratchDir::ScratchDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quib_test_XXXXXX";
    // mkdtemp fills in the X characters inside templ itself, so path_ is copied only after the
    // call.
    if (!mkdtemp(templ.data())) std::abort();
    path_ = templ;
}

ScratchDir::~ScratchDir() {
    // FTW_DEPTH hands over a directory after its contents, when remove can succeed on it; FTW_PHYS
    // keeps the walk from following symbolic links out of the scratch directory.
    nftw(
        path_.c_str(), [](const char *p, const struct stat *, int, FTW *) { return ::remove(p); },
        16, FTW_DEPTH | FTW_PHYS);
}

std::string ScratchDir::file(const std::string &rel) const {
    std::string full = path_ + (rel.empty() || rel[0] == '/' ? "" : "/") + rel;
    // Starts past the separator after path_, so each slash found ends a parent: "/usr/data/x"
    // makes usr, then usr/data. The result of mkdir is ignored because a parent may already exist.
    for (std::size_t i = path_.size() + 1; i < full.size(); ++i)
        if (full[i] == '/') ::mkdir(full.substr(0, i).c_str(), 0755);
    return full;
}

std::string ScratchDir::write(const std::string &rel, const std::string &text) const {
    std::string full = file(rel);
    std::ofstream(full, std::ios::binary) << text;
    return full;
}

namespace {
std::atomic<uint64_t> g_fake_now{10000};
}

FakeClock::FakeClock(uint64_t start) {
    g_fake_now = start;
    gfx::set_clock_for_test(now);
}
FakeClock::~FakeClock() {
    gfx::set_clock_for_test(nullptr);
}
uint64_t FakeClock::now() {
    return g_fake_now.load();
}
void FakeClock::set(uint64_t t) {
    g_fake_now = t;
}
void FakeClock::advance(uint64_t ms) {
    g_fake_now += ms;
}

namespace {
std::atomic<uint64_t> g_probe_presents{0};
std::atomic<uint64_t> g_probe_present_ms{0};
std::mutex g_probe_m;
std::vector<uint8_t> g_probe_frame; // under g_probe_m: the window's picture
int g_probe_pitch = 0, g_probe_px = 0;

int probe_open(void *, int w, int h, int bpp, void (*)()) {
    const std::lock_guard lock(g_probe_m);
    g_probe_px = bpp / 8;
    g_probe_pitch = w * g_probe_px;
    g_probe_frame.assign(static_cast<std::size_t>(g_probe_pitch) * h, 0);
    return -1;
}

// Copies the boxes handed over into the picture, as a window would.
void probe_present(void *, const uint8_t *back, int pitch, const int32_t *rects, int n) {
    {
        const std::lock_guard lock(g_probe_m);
        for (int i = 0; i < n; ++i) {
            const int32_t *r = rects + 4 * i;
            for (int y = r[1]; y < r[1] + r[3]; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * pitch + r[0] * g_probe_px;
                std::memcpy(
                    &g_probe_frame[static_cast<std::size_t>(y) * g_probe_pitch + r[0] * g_probe_px],
                    back + at, static_cast<std::size_t>(r[2]) * g_probe_px);
            }
        }
    }
    if (back != quib_ui_back_buf()) return; // the status bar composed for the window alone
    g_probe_present_ms = quib_ui_time_ms();
    ++g_probe_presents;
}

const quib_ui_backend kProbeBackend = {nullptr, probe_open, probe_present, nullptr};
} // namespace

PresentProbe::PresentProbe() {
    g_probe_presents = 0;
    quib_ui_set_backend(&kProbeBackend);
}
PresentProbe::~PresentProbe() {
    quib_ui_set_backend(nullptr);
}
uint64_t PresentProbe::presents() {
    return g_probe_presents.load();
}
bool PresentProbe::wait_past(uint64_t n) {
    return wait_for([n] { return presents() > n; });
}
bool PresentProbe::comes_once_the_cap_allows(uint64_t n, const char *what) {
    bool ok = stays_at(n, 60);
    EXPECT_TRUE(ok) << what << ": presented at once, inside the frame interval";
    FakeClock::advance(15);
    const bool early = !stays_at(n, 60);
    EXPECT_FALSE(early) << what << ": presented a millisecond before the interval ended";
    FakeClock::advance(1);
    const bool came = wait_past(n);
    EXPECT_TRUE(came) << what << ": never presented";
    return ok && !early && came;
}

std::vector<uint8_t> PresentProbe::last_frame() {
    const std::lock_guard lock(g_probe_m);
    return g_probe_frame;
}
uint64_t PresentProbe::last_present_ms() {
    return g_probe_present_ms.load();
}
bool PresentProbe::stays_at(uint64_t n, int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return presents() == n;
}

// thread_ is the last member declared, so the mutex, the condition variable and both flags exist
// before the thread uses them. rescue runs with m_ held and so must not call stop().
Watchdog::Watchdog(std::function<void()> rescue)
    : thread_([this, rescue = std::move(rescue)] {
          std::unique_lock lock(m_);
          if (cv_.wait_for(lock, std::chrono::seconds(3), [this] { return done_; })) return;
          fired_ = true;
          rescue();
          if (cv_.wait_for(lock, std::chrono::seconds(2), [this] { return done_; })) return;
          std::fputs("the loop under test ignored its rescue\n", stderr);
          std::_Exit(1);
      }) {}

Watchdog::~Watchdog() {
    stop();
}

bool Watchdog::stop() {
    {
        const std::lock_guard lock(m_);
        done_ = true;
    }
    cv_.notify_all();
    // The destructor calls stop() again after a test has done so, and joinable() lets that second
    // call pass. fired_ is read without the lock because the thread has ended.
    if (thread_.joinable()) thread_.join();
    return fired_;
}

std::ostream &operator<<(std::ostream &os, const Rgb &c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "rgb(%d, %d, %d)", c.r, c.g, c.b);
    return os << buf;
}

bool modal_takes_taps() {
    return quib_dialog_active() == 1;
}
bool keyboard_takes_taps() {
    return quib_ime_active() == 1;
}

std::size_t back_buf_bytes() {
    return static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height();
}
std::vector<uint8_t> back_buf_copy() {
    const uint8_t *bb = quib_ui_back_buf();
    return {bb, bb + back_buf_bytes()};
}
void fill_noise(uint32_t seed) {
    std::mt19937 rng(seed);
    uint8_t *bb = quib_ui_back_buf();
    const std::size_t n = back_buf_bytes();
    for (std::size_t i = 0; i < n; ++i) bb[i] = static_cast<uint8_t>(rng());
}

uint32_t raw_px(int x, int y) {
    const uint8_t *row =
        quib_ui_back_buf() + static_cast<std::size_t>(y) * quib_ui_back_buf_pitch();
    if (quib_ui_back_buf_bpp() == 16) return reinterpret_cast<const uint16_t *>(row)[x];
    return reinterpret_cast<const uint32_t *>(row)[x];
}

Rgb read_px(int x, int y) {
    const uint32_t v = raw_px(x, y);
    if (quib_ui_back_buf_bpp() == 16)
        return {int(gfx::ex5(v >> 11)), int(gfx::ex6((v >> 5) & 0x3F)), int(gfx::ex5(v & 0x1F))};
    // A 32-bit pixel holds red in its top byte and its lowest byte is not read, unlike the
    // 0xRRGGBB colours that stored() takes.
    return {int((v >> 24) & 0xFF), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF)};
}

Rgb stored(uint32_t c, int bpp) {
    if (bpp == 16) {
        const uint32_t v = gfx::rgb565(c);
        return {int(gfx::ex5(v >> 11)), int(gfx::ex6((v >> 5) & 0x3F)), int(gfx::ex5(v & 0x1F))};
    }
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

fb_var_screeninfo device_var(int xres, int yres, int bpp, const gfx::PixelLayout &layout) {
    fb_var_screeninfo var{};
    var.xres = var.xres_virtual = static_cast<uint32_t>(xres);
    var.yres = var.yres_virtual = static_cast<uint32_t>(yres);
    var.bits_per_pixel = static_cast<uint32_t>(bpp);
    auto field = [](const gfx::Channel &c) {
        fb_bitfield f{};
        f.offset = static_cast<uint32_t>(c.offset);
        f.length = static_cast<uint32_t>(c.length);
        return f;
    };
    var.red = field(layout.red);
    var.green = field(layout.green);
    var.blue = field(layout.blue);
    var.transp = field(layout.transp);
    return var;
}

fb_var_screeninfo device_var(int xres, int yres, int bpp) {
    const gfx::PixelLayout packed24{3, {16, 8}, {8, 8}, {0, 8}, {0, 0}};
    return device_var(xres, yres, bpp, bpp == 24 ? packed24 : gfx::back_layout(bpp));
}

void SurfaceTest::SetUp() {
    set_path_root(root_.path().c_str());
}

void SurfaceTest::TearDown() {
    quib_ui_shutdown();
    set_path_root(nullptr);
}

void SurfaceTest::init_surface(int w, int h, int bpp) {
    quib_ui_shutdown();
    gfx::set_surface_for_test(w, h, bpp);
    quib_ui_opts opts{w, h};
    ASSERT_EQ(quib_ui_init(&opts), 0);
    std::memset(quib_ui_back_buf(), 0,
                static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height());
    quib_gfx_dirty_reset();
}

// [SECTION] programs

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ProgramOutcome run_program(const ScratchDir &dir, std::vector<std::string> args,
                           const std::vector<std::string> *env, unsigned alarm_s) {
    const std::string out = dir.file("stdout"), err = dir.file("stderr");
    std::vector<std::string> env_copy = env ? *env : std::vector<std::string>{};
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(a.data());
    for (std::string &e : env_copy) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
        ::alarm(alarm_s);
        if (env)
            ::execve(argv[0], argv.data(), envp.data());
        else
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramOutcome r;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

// [SECTION] device records and the daemon

void write_input_records(int fd, const InputRecords &records) {
    std::vector<input_event> raw;
    for (const InputRecord &r : records) {
        input_event ev{};
        ev.type = r.type;
        ev.code = r.code;
        ev.value = r.value;
        raw.push_back(ev);
    }
    const std::size_t bytes = raw.size() * sizeof(input_event);
    ASSERT_EQ(::write(fd, raw.data(), bytes), static_cast<ssize_t>(bytes));
}

DaemonProcess::DaemonProcess(const char *program, const std::string &sock) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    // The strings are built before fork, so the child has nothing to do but dup2, execve and
    // _exit. envp replaces the whole environment: the daemon sees just this variable.
    std::string env = "QUIB_IPC_SOCK=" + sock;
    char *const argv[] = {const_cast<char *>(program), nullptr};
    char *const envp[] = {env.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::execve(program, argv, envp);
        ::_exit(127);
    }
    ::close(out[1]);
    out_.reset(out[0]);
}

DaemonProcess::~DaemonProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string DaemonProcess::line() {
    for (;;) {
        // One read may bring several lines; what follows the first newline stays in buf_ and is
        // served by the next call. The 5 s limit applies to each poll, not to the line as a whole.
        const std::size_t nl = buf_.find('\n');
        if (nl != std::string::npos) {
            std::string l = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            return l;
        }
        pollfd pfd{out_.get(), POLLIN, 0};
        char chunk[512];
        if (::poll(&pfd, 1, 5000) != 1) return "";
        const ssize_t got = ::read(out_.get(), chunk, sizeof chunk);
        if (got <= 0) return "";
        buf_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool DaemonProcess::running() const {
    return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

int DaemonProcess::stop() {
    ::kill(pid_, SIGTERM);
    // 500 rounds of 10 ms make the 5 s limit. On a timeout pid_ stays set, so the destructor still
    // kills and reaps the child.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// [SECTION] full backlog

FullBacklog::FullBacklog(const std::string &path) : path_(path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size(), sizeof addr.sun_path - 1));
    const auto *sa = reinterpret_cast<const sockaddr *>(&addr);
    unique_fd l(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Backlog 0: one connection fills it.
    if (!l || ::bind(l.get(), sa, sizeof addr) != 0 || ::listen(l.get(), 0) != 0) {
        ADD_FAILURE() << "cannot listen on " << path;
        return;
    }
    listener_ = l.release();
    for (int i = 0; i < 64; ++i) {
        unique_fd c(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (::connect(c.get(), sa, sizeof addr) != 0) {
            EXPECT_EQ(errno, EAGAIN) << "the backlog did not fill";
            break;
        }
        (void)::send(c.get(), "F", 1, MSG_NOSIGNAL);
        fillers_.push_back(std::move(c));
    }
    EXPECT_FALSE(fillers_.empty());
}

FullBacklog::~FullBacklog() {
    close_listener();
}

void FullBacklog::close_listener() {
    const int fd = listener_.exchange(-1);
    if (fd < 0) return;
    ::close(fd);
    ::unlink(path_.c_str());
}

unique_fd FullBacklog::accept_client(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd pfd{listener_.load(), POLLIN, 0};
        if (::poll(&pfd, 1, 50) != 1) continue;
        unique_fd c(::accept4(listener_.load(), nullptr, nullptr, SOCK_CLOEXEC));
        pollfd data{c.get(), POLLIN, 0};
        char first = 0;
        if (c && ::poll(&data, 1, 1000) == 1 && ::recv(c.get(), &first, 1, MSG_PEEK) == 1 &&
            first != 'F')
            return c;
    }
    return unique_fd();
}

// [SECTION] gestures through the main loop ------------------------------------------------------

InputRecords touch_at(int x, int y) {
    return {{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}, {EV_SYN, SYN_REPORT, 0}};
}
InputRecords touch_press(int x, int y) {
    InputRecords r{{EV_KEY, BTN_TOUCH, 1}};
    for (const auto &rec : touch_at(x, y)) r.push_back(rec);
    return r;
}
InputRecords touch_lift() {
    return {{EV_KEY, BTN_TOUCH, 0}, {EV_SYN, SYN_REPORT, 0}};
}

LoopScript tap_at(int x, int y) {
    return {{touch_press(x, y)}, {touch_lift()}};
}
LoopScript drag(int x, int y, int dx, int dy, int n, uint64_t ms, uint64_t hold_ms) {
    LoopScript s{{touch_press(x, y), ms}};
    for (int i = 1; i <= n; ++i) s.push_back({touch_at(x + dx * i, y + dy * i), ms});
    if (hold_ms) s.push_back({{}, hold_ms});
    s.push_back({touch_lift()});
    return s;
}
LoopScript idle(int n) {
    return LoopScript(static_cast<std::size_t>(n), LoopStep{});
}
LoopScript operator+(LoopScript a, const LoopScript &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {

const ime::quib_key *key_for(char c) {
    for (const ime::quib_key &k : ime::layout()) {
        if (c == 0 && k.action == ime::QUIB_KEY_OK) return &k;
        if (c != 0 && k.action == ime::QUIB_KEY_CHAR && k.ch == c) return &k;
    }
    return nullptr;
}

constexpr int kAdvanceKey = 9001; // moves the clock past the start-up cool-down

LoopScript g_script;
std::size_t g_step = 0;
input::DeviceAxes g_axes;
quib_ui_events g_app{};

void script_key(int code, int pressed) {
    if (code == kAdvanceKey) {
        if (pressed) FakeClock::advance(600);
        return;
    }
    if (g_app.on_key) g_app.on_key(code, pressed);
}

void script_tick() {
    if (g_step == g_script.size()) {
        quib_ui_request_exit();
        return;
    }
    LoopStep &s = g_script[g_step++];
    const InputRecords recs = s.make ? s.make() : s.recs;
    for (const auto &r : recs) input::decode_record(r.type, r.code, r.value, g_axes);
    if (s.action) s.action();
    FakeClock::advance(s.ms);
    if (g_app.on_tick) g_app.on_tick();
}

} // namespace

LoopStep tap_key(char c) {
    LoopStep s;
    s.make = [c] {
        const ime::quib_key *k = key_for(c);
        if (!k) return InputRecords{};
        InputRecords r = touch_press(k->x + k->w / 2, k->y + k->h / 2);
        for (const auto &rec : touch_lift()) r.push_back(rec);
        return r;
    };
    return s;
}

bool run_script(LoopScript script, const quib_ui_events &app) {
    g_script = std::move(script);
    g_step = 0;
    g_axes = {};
    g_app = app;
    quib_ui_events events = app;
    events.on_key = script_key;
    events.on_tick = script_tick;
    quib_input_inject(QUIB_EV_KEY, kAdvanceKey, 1);
    {
        Watchdog dog([] { quib_ui_request_exit(); });
        quib_ui_run(&events);
        EXPECT_FALSE(dog.stop()) << "the loop did not end by itself";
    }
    g_app = quib_ui_events{};
    return g_step == g_script.size();
}

std::size_t script_step() {
    return g_step;
}

} // namespace quib::test
