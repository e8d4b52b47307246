// The check program: initialises the kit on a 480x720 surface, runs the five regression
// checks in order and prints ALL PASS. Every frame the kit presents is also written to
// /tmp/fixes.ppm. It uses the public API only; the host versions of the font library and the
// overlay come from test_host_stub.
//
// Sections: [SECTION] assertions and probe, [SECTION] injected taps, [SECTION] checks,
// [SECTION] main.
#include "quib_ui_dialog.h"
#include "quib_ui_gfx.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// [SECTION] assertions and probe -------------------------------------------------------------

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

int red_of(uint32_t c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
int green_of(uint32_t c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
int blue_of(uint32_t c) {
    return static_cast<int>(c & 0xFF);
}

void clear_to_bg() {
    quib_ui_clear(quib_theme_get()->bg);
    quib_ui_flush();
}

// [SECTION] injected taps --------------------------------------------------------------------

// The blocking loops under test empty the queue when they open, so a tap injected earlier is
// thrown away. The tap threads therefore wait until a loop says it takes taps; a loop that
// never opens, or never returns after its tap, fails the check within these bounds instead
// of leaving the program waiting for ever.
constexpr int kOpenWaitMs = 5000;
constexpr int kReturnWaitMs = 5000;

// The loops that return bump this, so a tap thread knows that the loop it fed has ended.
std::atomic<int> g_loops_returned{0};

bool loop_open() {
    return quib_dialog_active() == 1 || quib_ime_active() == 1;
}
bool keyboard_open() {
    return quib_ime_active() == 1;
}

bool within_ms(bool (*pred)(), int ms) {
    for (int waited = 0; !pred(); ++waited) {
        if (waited >= ms) return false;
        usleep(1000);
    }
    return true;
}

bool loop_opens_within(int ms) {
    return within_ms(loop_open, ms);
}
bool keyboard_opens_within(int ms) {
    return within_ms(keyboard_open, ms);
}

// ticket: how many loops have returned once the loop fed by this thread has.
bool loop_returns_within(int ticket, int ms) {
    for (int waited = 0; g_loops_returned.load() < ticket; ++waited) {
        if (waited >= ms) return false;
        usleep(1000);
    }
    return true;
}

// Called by a check when its blocking loop has returned.
void loop_returned() {
    g_loops_returned.fetch_add(1);
}

// One pending tap: a single slot, written before its thread starts, one injection at a time.
int32_t g_inj_tap_x = 0;
int32_t g_inj_tap_y = 0;
int32_t g_inj_delay = 0;

void *inject_thread(void *arg) {
    const int ticket = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    CHECK(loop_opens_within(kOpenWaitMs));
    usleep(static_cast<useconds_t>(g_inj_delay));
    quib_input_inject(QUIB_EV_TAP, g_inj_tap_x, g_inj_tap_y);
    CHECK(loop_returns_within(ticket, kReturnWaitMs));
    return nullptr;
}

// Schedules a tap at (x, y), delay_us microseconds after the next blocking loop opened, and
// returns at once. The loops under test end only through that tap, so a thread that cannot
// start fails the check.
void inject_after(int delay_us, int x, int y) {
    g_inj_tap_x = x;
    g_inj_tap_y = y;
    g_inj_delay = delay_us;
    const intptr_t ticket = g_loops_returned.load() + 1;
    pthread_t t;
    CHECK(pthread_create(&t, nullptr, inject_thread, reinterpret_cast<void *>(ticket)) == 0);
    pthread_detach(t);
}

// [SECTION] checks ---------------------------------------------------------------------------

void test_disabled_corner() {
    const quib_theme *th = quib_theme_get();
    clear_to_bg();
    quib_widget *btn = quib_btn_create(100, 100, 200, 60, "DISABLED");
    quib_widget_set_enabled(btn, 0);
    quib_widget_draw(btn);
    quib_ui_flush();
    int r = 0, g = 0, bb = 0;
    rd_px(100, 100, &r, &g, &bb);
    std::printf("[bug4] disabled corner rgb=%02X%02X%02X (bg=%02X%02X%02X) ", r, g, bb,
                red_of(th->bg), green_of(th->bg), blue_of(th->bg));
    CHECK(near(r, (th->bg >> 16) & 0xFF) && near(g, (th->bg >> 8) & 0xFF) &&
          near(bb, th->bg & 0xFF));
    std::printf("PASS\n");
    quib_widget_free(btn);
}

void test_circular_extent() {
    const quib_theme *th = quib_theme_get();
    clear_to_bg();
    quib_widget *ring = quib_progress_circular_create(240, 200, 30, 100);
    quib_widget_draw(ring);
    quib_ui_flush();
    int rd = 0, g = 0, b = 0;
    rd_px(208, 200, &rd, &g, &b);
    const int bg_r = red_of(th->bg), bg_g = green_of(th->bg), bg_b = blue_of(th->bg);
    std::printf("[bug1] ring-left-extent rgb=%02X%02X%02X bg=%02X%02X%02X ", rd, g, b, bg_r, bg_g,
                bg_b);
    CHECK(!(near(rd, bg_r) && near(g, bg_g) && near(b, bg_b)));
    std::printf("PASS\n");
    std::fflush(stdout);
    quib_widget_free(ring);
}

void test_modal_restore() {
    const quib_theme *th = quib_theme_get();
    clear_to_bg();
    quib_dialog *d = quib_dialog_create(0, "Sure?");
    for (int i = 0; i < 2; ++i) {
        inject_after(30, 1, 1); // outside the card: cancels
        quib_dialog_show(d);
        loop_returned();
        int r = 0, g = 0, b = 0;
        rd_px(400, 100, &r, &g, &b);
        std::printf("[bug3] open%d cancel bg rgb=%02X%02X%02X bg=%02X%02X%02X ", i, r, g, b,
                    red_of(th->bg), green_of(th->bg), blue_of(th->bg));
        CHECK(near(r, (th->bg >> 16) & 0xFF) && near(g, (th->bg >> 8) & 0xFF) &&
              near(b, th->bg & 0xFF));
    }
    std::printf("PASS\n");
    quib_dialog_free(d);
}

char g_echo[64];

void ime_cb(const char *text, void *) {
    const size_t n = strnlen(text, sizeof g_echo - 1);
    memcpy(g_echo, text, n);
    g_echo[n] = '\0';
}

// Steps 1 to 4: an asynchronous edit handed its taps directly; the injected copies stay queued
// until the blocking edit of step 5 opens and throws them away.
void ime_echo_steps(quib_text_input *req) {
    quib_ui_text_input_async(req);
    CHECK(quib_ime_active() == 1);
    quib_input_inject(QUIB_EV_TAP, 20, 580);
    quib_ime_handle_tap(20, 580);
    CHECK(strcmp(g_echo, "a") == 0 && strcmp(quib_ime_text(), "a") == 0);
    std::printf("[bug7] ime echo live-sync after 'a' -> \"%s\" (shift-off lower) PASS\n", g_echo);
    std::fflush(stdout);
    quib_ime_handle_tap(450, 584);
    quib_ime_handle_tap(20, 580);
    CHECK(strcmp(g_echo, "aA") == 0 && strcmp(quib_ime_text(), "aA") == 0);
    std::printf("[bug7] shift-on -> 'A' (echo \"%s\") PASS\n", g_echo);
    std::fflush(stdout);
    quib_input_inject(QUIB_EV_TAP, 20, 680);
    quib_ime_handle_tap(20, 680);
    CHECK(quib_ime_active() == 0);
}

void test_ime_echo_and_restore() {
    const quib_theme *th = quib_theme_get();
    clear_to_bg();
    quib_text_input ime;
    memset(&ime, 0, sizeof ime);
    ime.mode = 0;
    ime.max_len = 32;
    ime.on_change = ime_cb;
    ime_echo_steps(&ime);
    clear_to_bg();
    inject_after(30, 20, 680); // the close key
    const int rc = quib_ui_text_input(&ime);
    loop_returned();
    CHECK(rc == 0);
    int r = 0, g = 0, b = 0;
    rd_px(240, 600, &r, &g, &b);
    std::printf("[bug7] ime close restore px rgb=%02X%02X%02X bg=%02X%02X%02X ", r, g, b,
                red_of(th->bg), green_of(th->bg), blue_of(th->bg));
    CHECK(near(r, (th->bg >> 16) & 0xFF) && near(g, (th->bg >> 8) & 0xFF) &&
          near(b, th->bg & 0xFF));
    std::printf("PASS\n");
}

int K_DLG_OK_X = 0;
int K_DLG_OK_Y = 0;

// The dialog lays itself out below the kit's own status-bar height, so this asks the same. On
// this surface any bar of up to 282 rows leaves the point at (318, 392) all the same, and the
// dialog tests pin the kit's own geometry to that point.
int status_bar_rows() {
    return quib_ui_statusbar_height();
}

// The centre of the input dialog's OK button, repeating the dialog's layout.
void dialog_input_ok_center(int *x, int *y) {
    const quib_theme *th = quib_theme_get();
    const int W = quib_ui_width(), H = quib_ui_height();
    const int sb = status_bar_rows(); // at least 0
    const int tt = quib_ui_text_height(static_cast<int>(th->title_size));
    const int tb = quib_ui_text_height(static_cast<int>(th->body_size));
    const int cw = W - 40 < 348 ? W - 40 : 348;
    const int cx = (W - cw) / 2;
    int ch = tt + tb + 128;
    if (ch > H - sb - 20) ch = H - sb - 20;
    int cy = (H - ch) / 2;
    if (cy < sb) cy = sb;
    const int fy = cy + 24 + tt + 12;
    const int by = fy + tb + 8 + 16;
    const int bw = (cw - 60) / 2;
    *x = cx + 24 + bw + 12 + bw / 2;
    *y = by + 22;
}

// Taps OK once the dialog is open, the key a once the keyboard is, then the close key; each
// wait is bounded, and so is the wait for the dialog to return afterwards.
void *dlg_input_driver(void *arg) {
    const int ticket = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    usleep(40 * 1000);
    CHECK(loop_opens_within(kOpenWaitMs));
    quib_input_inject(QUIB_EV_TAP, K_DLG_OK_X, K_DLG_OK_Y);
    usleep(140 * 1000);
    CHECK(keyboard_opens_within(kOpenWaitMs));
    quib_input_inject(QUIB_EV_TAP, 20, 584);
    usleep(140 * 1000);
    quib_input_inject(QUIB_EV_TAP, 20, 680);
    CHECK(loop_returns_within(ticket, kReturnWaitMs));
    return nullptr;
}

void test_dialog_input_preserve() {
    clear_to_bg();
    quib_text_input ime;
    memset(&ime, 0, sizeof ime);
    ime.mode = 0;
    ime.max_len = 64;
    quib_dialog *d = quib_dialog_create(2, "Name");
    quib_dialog_set_ime(d, &ime);
    dialog_input_ok_center(&K_DLG_OK_X, &K_DLG_OK_Y);
    const intptr_t ticket = g_loops_returned.load() + 1;
    pthread_t t;
    CHECK(pthread_create(&t, nullptr, dlg_input_driver, reinterpret_cast<void *>(ticket)) == 0);
    quib_dialog_show(d);
    loop_returned();
    pthread_join(t, nullptr);
    std::printf("[fix1] dialog INPUT after ESC: result=%d App.ime.buf=\"%s\" (expect 0, \"a\")\n",
                quib_dialog_result(d), ime.buf);
    CHECK(quib_dialog_result(d) == 0);
    CHECK(strcmp(ime.buf, "a") == 0);
    std::printf("[fix1] dialog INPUT text preserved on ESC PASS\n");
    quib_dialog_free(d);
}

} // namespace

// [SECTION] main -----------------------------------------------------------------------------

int main() {
    setenv("QUIB_UI_DUMP", "/tmp/fixes.ppm", 1);
    quib_ui_opts o{480, 720};
    CHECK(quib_ui_init(&o) == 0);
    test_disabled_corner();
    test_circular_extent();
    test_modal_restore();
    test_ime_echo_and_restore();
    test_dialog_input_preserve();
    quib_ui_shutdown();
    std::printf("ALL PASS\n");
    return 0;
}
