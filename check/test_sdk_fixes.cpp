// The check program: initialises the kit on a 480x720 surface, runs the regression checks,
// and prints ALL PASS. Every frame the kit presents is also written to /tmp/fixes.ppm.
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Always active, also under NDEBUG: a failed check names the program, source, line, function
// and expression, then aborts so that no later check runs.
[[noreturn]] void check_failed(const char *expr, const char *file, int line, const char *func) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s:%d: %s: Assertion `%s' failed.\n", program_invocation_short_name,
                 file, line, func, expr);
    std::abort();
}

#define CHECK(expr) ((expr) ? (void)0 : check_failed(#expr, __FILE__, __LINE__, __func__))

// Reads the back-buffer pixel at (x, y) as 8-bit red, green and blue.
void rd_px(int x, int y, int *r, int *g, int *b) {
    const uint8_t *bb = quib_ui_back_buf();
    const int line = quib_ui_back_buf_pitch();
    CHECK(bb && line > 0);
    const uint8_t *row = bb + static_cast<size_t>(y) * static_cast<size_t>(line);
    if (quib_ui_back_buf_bpp() == 16) {
        const unsigned v = reinterpret_cast<const uint16_t *>(row)[x];
        *r = static_cast<int>((v >> 11) << 3 | (v >> 11) >> 2);
        *g = static_cast<int>(((v >> 5) & 0x3F) << 2 | ((v >> 5) & 0x3F) >> 4);
        *b = static_cast<int>((v & 0x1F) << 3 | (v & 0x1F) >> 2);
        return;
    }
    const uint32_t v = reinterpret_cast<const uint32_t *>(row)[x];
    *r = static_cast<int>((v >> 24) & 0xFF);
    *g = static_cast<int>((v >> 16) & 0xFF);
    *b = static_cast<int>((v >> 8) & 0xFF);
}

// A probe matches a colour when each channel is within 12 of it.
int near(int a, int b) {
    return (a - b <= 12 && b - a <= 12) ? 1 : 0;
}

// One pending tap: a single slot, written before its thread starts, one injection at a time.
int32_t g_inj_tap_x = 0;
int32_t g_inj_tap_y = 0;
int32_t g_inj_delay = 0;

void *inject_thread(void *) {
    usleep(static_cast<useconds_t>(g_inj_delay));
    quib_input_inject(QUIB_EV_TAP, g_inj_tap_x, g_inj_tap_y);
    return nullptr;
}

// Schedules a tap at (x, y) after delay_us microseconds and returns at once. The loops under
// test end only through that tap, so a thread that cannot start fails the check.
void inject_after(int delay_us, int x, int y) {
    g_inj_tap_x = x;
    g_inj_tap_y = y;
    g_inj_delay = delay_us;
    pthread_t t;
    CHECK(pthread_create(&t, nullptr, inject_thread, nullptr) == 0);
    pthread_detach(t);
}

// The first frame: the surface cleared to the theme background, one filled rectangle on it,
// presented and read back.
void test_first_frame() {
    const quib_theme *th = quib_theme_get();
    CHECK(quib_ui_width() == 480 && quib_ui_height() == 720);
    quib_ui_clear(th->bg);
    quib_ui_fill_rect(100, 100, 50, 40, 0x102030);
    const uint64_t frames = quib_ui_frames_presented();
    quib_ui_flush();
    CHECK(quib_ui_frames_presented() == frames + 1);
    int r = 0, g = 0, b = 0;
    rd_px(120, 120, &r, &g, &b);
    std::printf("[init] first frame fill rgb=%02X%02X%02X ", r, g, b);
    CHECK(near(r, 0x10) && near(g, 0x20) && near(b, 0x30));
    rd_px(400, 100, &r, &g, &b);
    std::printf("bg rgb=%02X%02X%02X (bg=%02X%02X%02X) ", r, g, b, (th->bg >> 16) & 0xFF,
                (th->bg >> 8) & 0xFF, th->bg & 0xFF);
    CHECK(near(r, (th->bg >> 16) & 0xFF) && near(g, (th->bg >> 8) & 0xFF) &&
          near(b, th->bg & 0xFF));
    std::printf("PASS\n");
}

// A tap scheduled from another thread reaches the event queue once its delay has passed.
void test_injected_tap() {
    quib_input_drain();
    inject_after(30, 1, 1);
    quib_input_event ev{};
    const uint64_t deadline = quib_ui_time_ms() + 2000;
    while (!quib_input_pop(&ev) && quib_ui_time_ms() < deadline) usleep(1000);
    std::printf("[init] injected tap type=%d at %d,%d ", ev.type, ev.x, ev.y);
    CHECK(ev.type == QUIB_EV_TAP && ev.x == 1 && ev.y == 1);
    std::printf("PASS\n");
}

} // namespace

int main() {
    setenv("QUIB_UI_DUMP", "/tmp/fixes.ppm", 1);
    quib_ui_opts o{480, 720};
    CHECK(quib_ui_init(&o) == 0);
    test_first_frame();
    test_injected_tap();
    quib_ui_shutdown();
    std::printf("ALL PASS\n");
    return 0;
}
