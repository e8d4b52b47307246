// quib_ui_gfx backend: the platform backend that stands in for the frame-buffer and input
// devices (the desktop simulator), chosen by quib_ui_set_backend or loaded at run time when
// QUIB_SIM asks for the simulator; its input descriptor waiting for the touch reader. Where the
// simulator is found is quib_ui_gfx_sim_load.cpp's; when presentation calls the backend and what
// the reader does with the descriptor are theirs.
#include "quib_ui_gfx.h"
#include "quib_ui_log.h"

#include "internal/quib_ui_gfx_backend.h"
#include "internal/quib_ui_gfx_sim_load.h"
#include "internal/quib_upcalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quib::gfx {
namespace {

constexpr char kSimEntry[] = "quib_sim_backend";
using SimEntry = const quib_ui_backend *(*)(int scale);

// Set by the application; survives shutdown.
quib_ui_backend g_backend_set{};
bool g_backend_is_set = false;

// The backend of the current initialisation.
quib_ui_backend g_backend{};
bool g_backend_open = false;

// The simulator library stays loaded once loaded: SDL leaves process-wide state behind (its
// threads' keys, handlers of the display connection) that must not lose its code.
void *g_sim_lib = nullptr;

// 1 or 2 from QUIB_SIM; 0 when it is unset, empty or 0, and when it is anything else, which is
// refused aloud: a developer who mistyped it would otherwise wait for a window that never comes.
int sim_scale() {
    const char *env = std::getenv("QUIB_SIM");
    if (!env || !env[0]) return 0;
    if (env[0] >= '0' && env[0] <= '2' && env[1] == '\0') return env[0] - '0';
    quib_log(QUIB_LOG_WARN,
             "QUIB_SIM=%.32s refused: 1 or 2 (the window's scale) opens the simulator, 0 "
             "leaves it off; no simulator",
             env);
    return 0;
}

bool load_simulator(int scale, quib_ui_backend &out) {
    if (!g_sim_lib) g_sim_lib = load_sim_library();
    if (!g_sim_lib) return false;
    auto entry = reinterpret_cast<SimEntry>(dlsym(g_sim_lib, kSimEntry));
    const quib_ui_backend *sim = entry ? entry(scale) : nullptr;
    if (!sim || !sim->open) {
        quib_log(QUIB_LOG_WARN, "QUIB_SIM: libquib_sim.so.1 has no simulator");
        return false;
    }
    out = *sim;
    return true;
}

bool choose_backend(quib_ui_backend &out) {
    if (g_backend_is_set) {
        out = g_backend_set;
        return true;
    }
    const int scale = sim_scale();
    return scale != 0 && load_simulator(scale, out);
}

} // namespace
} // namespace quib::gfx

namespace quib::input {
namespace {
// The word hands a descriptor from one thread to another: release and acquire make its making
// (the backend's pipe) happen before the reader's first read of it.
std::atomic<int> g_backend_input{-1};
} // namespace

int take_backend_input() {
    return g_backend_input.exchange(-1, std::memory_order_acq_rel);
}

} // namespace quib::input

namespace quib::gfx {
namespace {

// The reader loops until a read comes up short, so the descriptor must never block.
void hand_over_input(int fd) {
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) (void)fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int old = input::g_backend_input.exchange(fd, std::memory_order_acq_rel);
    if (old >= 0) ::close(old);
}

} // namespace

bool backend_open(int width, int height, int bpp) {
    if (g_backend_open || !choose_backend(g_backend)) return false;
    const int fd = g_backend.open(g_backend.user, width, height, bpp, upcall::main_loop_exit());
    if (fd < -1) {
        quib_log(QUIB_LOG_WARN, "backend refused a %dx%d surface", width, height);
        return false;
    }
    if (fd >= 0) hand_over_input(fd);
    g_backend_open = true;
    return true;
}

bool backend_in_use() {
    return g_backend_open;
}

void backend_present(const uint8_t *back, int pitch, const int32_t *rects, int n) {
    if (g_backend_open && g_backend.present && n > 0)
        g_backend.present(g_backend.user, back, pitch, rects, n);
}

void backend_close() {
    if (!g_backend_open) return;
    g_backend_open = false;
    if (g_backend.close) g_backend.close(g_backend.user);
    const int fd = input::take_backend_input();
    if (fd >= 0) ::close(fd);
}

} // namespace quib::gfx

using namespace quib::gfx;

extern "C" void quib_ui_set_backend(const quib_ui_backend *backend) {
    g_backend_is_set = backend && backend->open;
    g_backend_set = g_backend_is_set ? *backend : quib_ui_backend{};
}

extern "C" int quib_ui_backend_active(void) {
    return g_backend_open ? 1 : 0;
}
