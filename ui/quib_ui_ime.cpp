// quib_ui_ime: the on-screen keyboard (its two layouts, what each key does, the drawing of
// the panel and the routing of a tap to a key) and text entry (opening an edit, the
// synchronous edit loop, closing it with the rows under the panel saved and put back). The
// main loop that feeds an asynchronous edit and the event queue are quib_ui_input's; the text
// field and the input dialog that start edits belong to their modules; presentation to gfx.
//
// Sections: [SECTION] geometry and layouts, [SECTION] state, [SECTION] keys,
// [SECTION] drawing, [SECTION] saved rows, [SECTION] synchronous loop, [SECTION] test seams,
// [SECTION] keyboard (public), [SECTION] physical keys (public), [SECTION] text entry (public).
#include "quib_ui_ime.h"

#include "internal/quib_capture.h"
#include "internal/quib_loop_rest.h"
#include "internal/quib_ui_ime_internal.h"
#include "internal/quib_ui_ime_testing.h"
#include "internal/quib_ui_log_internal.h"
#include "internal/quib_upcalls.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"

#include <linux/input-event-codes.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quib::ime {
namespace {

// [SECTION] geometry and layouts -------------------------------------------------------------

// The panel is laid out for a 480x720 surface, in absolute coordinates.
constexpr int kPanelTop = 420;
constexpr int kPanelW = 480;
constexpr int kPanelH = 300;
constexpr int kStripH = 42;
constexpr int kTextX = 14, kTextY = 429;
constexpr int kKeyW = 44, kKeyH = 36, kPitch = 48; // 4-pixel gaps belong to no key
constexpr int kKeyRadius = 8;
constexpr int kLabelSize = 20;
constexpr int kRowY[] = {470, 518, 566, 614, 662};
constexpr int kMaxKeys = 96;

constexpr int kTextMax = QUIB_TEXT_INPUT_BYTES - 1; // bytes of text, without the terminator
constexpr int kDefaultMaxLen = 255;
constexpr int kLoopSleepMs = 16;

// Start of a row of n keys centred on the panel.
constexpr int centred_row_x(int n) {
    return (kPanelW - (kPitch * n - 4)) / 2;
}

template <std::size_t N> struct KeyTable {
    std::array<quib_key, N> keys{};
    std::size_t n = 0;

    constexpr void add(int x, int y, int w, int32_t action, char ch) {
        keys[n++] = quib_key{x, y, w, kKeyH, action, ch};
    }
    constexpr void chars(std::string_view s, int x0, int y) {
        for (std::size_t i = 0; i < s.size(); ++i)
            add(x0 + kPitch * static_cast<int>(i), y, kKeyW, QUIB_KEY_CHAR, s[i]);
    }
};

constexpr auto kLetters = [] {
    KeyTable<41> t;
    t.chars("1234567890", centred_row_x(10), kRowY[0]);
    t.chars("qwertyuiop", centred_row_x(10), kRowY[1]);
    t.chars("asdfghjkl", 2, kRowY[2]);
    t.add(434, kRowY[2], kKeyW, QUIB_KEY_SHIFT, '^');
    t.chars("zxcvbnm", 2, kRowY[3]);
    t.add(338, kRowY[3], 144, QUIB_KEY_BACKSPACE, '<');
    t.add(2, kRowY[4], kKeyW, QUIB_KEY_CLOSE, 'X');
    t.add(50, kRowY[4], 288, QUIB_KEY_SPACE, ' ');
    t.add(386, kRowY[4], 92, QUIB_KEY_OK, '>');
    return t;
}();

constexpr auto kSymbols = [] {
    KeyTable<22> t;
    t.chars("1234567890", centred_row_x(10), kRowY[0]);
    t.chars("-/.:*#+=", centred_row_x(8), kRowY[1]);
    t.add(2, kRowY[2], kKeyW, QUIB_KEY_CLOSE, 'X');
    t.add(50, kRowY[2], 336, QUIB_KEY_SPACE, ' ');
    t.add(386, kRowY[2], 92, QUIB_KEY_BACKSPACE, '<');
    t.add(194, kRowY[3], 92, QUIB_KEY_OK, '>');
    return t;
}();

// A short table would leave keys zeroed, a long one fail to compile in add().
static_assert(kLetters.n == kLetters.keys.size() && kSymbols.n == kSymbols.keys.size());
static_assert(kLetters.keys.size() <= kMaxKeys && kSymbols.keys.size() <= kMaxKeys);

// [SECTION] state ----------------------------------------------------------------------------

// Keyboard state. The layouts are constant tables, so the current one is a view of either.
const quib_key *g_keys = kLetters.keys.data();
int g_nkeys = 0;
int g_shift = 0;
char g_ime_buf[QUIB_TEXT_INPUT_BYTES] = "";
int g_maxlen = kDefaultMaxLen;
// Other threads may poll quib_ime_active() to know when a tap they inject will be taken, so
// the two words it reads are atomic.
std::atomic<int> g_ime_active{0};
std::atomic<int> g_ime_done{0};
int g_ime_result = 0;
quib_text_input g_ime_ctx{};

// Edit state: the caller's request, written on commit, and the rows under the panel.
quib_text_input *g_ime_orig = nullptr;
RowCapture g_ime_cap; // the rows under the panel while an edit is open

bool edit_open() {
    return g_ime_active.load(std::memory_order_relaxed) != 0;
}
bool answered() {
    return g_ime_done.load(std::memory_order_relaxed) != 0;
}

void answer(int result) {
    g_ime_result = result;
    g_ime_done.store(1, std::memory_order_relaxed);
}

// [SECTION] keys -----------------------------------------------------------------------------

constexpr bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The character a key types now: shift affects letters only.
char typed_char(const quib_key &k) {
    return g_shift && is_letter(k.ch) ? upper(k.ch) : k.ch;
}

void build_kb(int mode) {
    if (mode == 0) {
        g_keys = kLetters.keys.data();
        g_nkeys = static_cast<int>(kLetters.n);
    } else {
        g_keys = kSymbols.keys.data();
        g_nkeys = static_cast<int>(kSymbols.n);
    }
}

void text_changed() {
    if (g_ime_ctx.on_change) g_ime_ctx.on_change(g_ime_buf, g_ime_ctx.user);
}

// A full text refuses the character without telling anyone: nothing changed.
void append(char c) {
    const int len = static_cast<int>(std::strlen(g_ime_buf));
    if (len >= g_maxlen - 1 || len >= kTextMax) return;
    g_ime_buf[len] = c;
    g_ime_buf[len + 1] = '\0';
    text_changed();
}

void backspace() {
    const std::size_t len = std::strlen(g_ime_buf);
    if (len == 0) return;
    g_ime_buf[len - 1] = '\0';
    text_changed();
}

void apply_key(const quib_key &k) {
    switch (k.action) {
    case QUIB_KEY_CHAR:
        append(typed_char(k));
        break;
    case QUIB_KEY_SHIFT: // sticks until tapped again
        g_shift = !g_shift;
        break;
    case QUIB_KEY_SPACE:
        append(' ');
        break;
    case QUIB_KEY_BACKSPACE:
        backspace();
        break;
    case QUIB_KEY_OK:
        answer(1);
        break;
    case QUIB_KEY_CLOSE:
        answer(0);
        break;
    default:
        break;
    }
}

// Edges are compared in 64 bits: taps carry whole int32 coordinates.
bool covers(const quib_key &k, int x, int y) {
    const int64_t px = x, py = y;
    return px >= k.x && px < int64_t{k.x} + k.w && py >= k.y && py < int64_t{k.y} + k.h;
}

const quib_key *key_at(int x, int y) {
    for (int i = 0; i < g_nkeys; ++i)
        if (covers(g_keys[i], x, y)) return &g_keys[i];
    return nullptr;
}

// [SECTION] physical keys --------------------------------------------------------------------

// What a key of a US layout types, alone and with shift; 0: it types nothing.
struct KeyChars {
    char plain, shifted;
};

constexpr int kCharCodes = KEY_SPACE + 1;

// Each row of the layout is a run of consecutive codes from its first key.
static_assert(KEY_EQUAL - KEY_1 == 11 && KEY_RIGHTBRACE - KEY_Q == 11 &&
              KEY_GRAVE - KEY_A == 11 && KEY_SLASH - KEY_Z == 9);

constexpr auto kKeyChars = [] {
    std::array<KeyChars, kCharCodes> t{};
    const auto row = [&t](int first, std::string_view plain, std::string_view shifted) {
        for (std::size_t i = 0; i < plain.size(); ++i)
            t[static_cast<std::size_t>(first) + i] = KeyChars{plain[i], shifted[i]};
    };
    row(KEY_1, "1234567890-=", "!@#$%^&*()_+");
    row(KEY_Q, "qwertyuiop[]", "QWERTYUIOP{}");
    row(KEY_A, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    row(KEY_BACKSLASH, "\\", "|");
    row(KEY_Z, "zxcvbnm,./", "ZXCVBNM<>?");
    row(KEY_SPACE, " ", " ");
    return t;
}();

// Codes whose press the edit took, so that their releases are its too; every code the edit
// takes is below this.
constexpr int kTrackedCodes = KEY_KPENTER + 1;
static_assert(kCharCodes <= kTrackedCodes && KEY_ESC < kTrackedCodes &&
              KEY_BACKSPACE < kTrackedCodes && KEY_RIGHTSHIFT < kTrackedCodes);

bool g_physical_keys = false;
std::bitset<kTrackedCodes> g_keys_taken;
bool g_left_shift = false, g_right_shift = false; // held, as the presses and releases say

char char_of(int code) {
    if (code < 0 || code >= kCharCodes) return 0;
    const KeyChars &c = kKeyChars[static_cast<std::size_t>(code)];
    return g_left_shift || g_right_shift ? c.shifted : c.plain;
}

// The letters layout edits free text; the other takes only what its own keys type, as a
// field opened for digits must not fill with letters.
bool layout_types(char c) {
    if (g_keys == kLetters.keys.data() || c == ' ') return true;
    for (int i = 0; i < g_nkeys; ++i)
        if (g_keys[i].action == QUIB_KEY_CHAR && g_keys[i].ch == c) return true;
    return false;
}

// The action of a key that is not a character, or -1.
int32_t action_of(int code) {
    switch (code) {
    case KEY_BACKSPACE:
        return QUIB_KEY_BACKSPACE;
    case KEY_ENTER:
    case KEY_KPENTER:
        return QUIB_KEY_OK;
    case KEY_ESC:
        return QUIB_KEY_CLOSE;
    default:
        return -1;
    }
}

bool is_shift(int code) {
    return code == KEY_LEFTSHIFT || code == KEY_RIGHTSHIFT;
}

void note_shift(int code, bool down) {
    (code == KEY_LEFTSHIFT ? g_left_shift : g_right_shift) = down;
}

// A pressed key of an open edit, applied as the on-screen key that types the same; false when
// it is no key of the edit's.
bool press_into_edit(int code) {
    if (is_shift(code)) return true;
    const int32_t action = action_of(code);
    if (action >= 0) {
        apply_key(quib_key{0, 0, 0, 0, action, 0});
        return true;
    }
    const char c = char_of(code);
    if (c == 0) return false;
    if (c == ' ')
        apply_key(quib_key{0, 0, 0, 0, QUIB_KEY_SPACE, ' '});
    else if (layout_types(c)) // refused characters are still the edit's: typing goes nowhere else
        apply_key(quib_key{0, 0, 0, 0, QUIB_KEY_CHAR, c});
    return true;
}

bool handle_physical_key(int code, bool pressed) {
    if (!g_physical_keys || code < 0 || code >= kTrackedCodes) return false;
    const auto bit = static_cast<std::size_t>(code);
    if (is_shift(code)) note_shift(code, pressed); // held state counts before and after an edit
    if (!pressed) {
        const bool taken = g_keys_taken[bit];
        g_keys_taken[bit] = false;
        return taken;
    }
    if (!edit_open() || answered() || !press_into_edit(code)) return false;
    g_keys_taken[bit] = true;
    return true;
}

// [SECTION] drawing --------------------------------------------------------------------------

struct KeyLook {
    uint32_t fill, label;
};

KeyLook look_of(const quib_key &k, const quib_theme &th) {
    if (k.action == QUIB_KEY_OK) return {th.primary, th.on_primary};
    if (k.action == QUIB_KEY_CHAR) return {th.surface_container_low, th.on_surface};
    return {th.primary_container, th.on_primary_container};
}

// The label of a key; one-character labels are written into one.
const char *label_of(const quib_key &k, char (&one)[2]) {
    switch (k.action) {
    case QUIB_KEY_SPACE:
        return "SPACE";
    case QUIB_KEY_OK:
        return "OK";
    case QUIB_KEY_CLOSE:
        return "X";
    case QUIB_KEY_CHAR:
        one[0] = typed_char(k);
        break;
    default: // shift and backspace draw their label character
        one[0] = k.ch;
        break;
    }
    one[1] = '\0';
    return one;
}

void draw_key(const quib_key &k, const quib_theme &th) {
    const KeyLook look = look_of(k, th);
    quib_gfx_fill_round(k.x, k.y, k.w, k.h, kKeyRadius, look.fill);
    char one[2];
    const char *label = label_of(k, one);
    const int size = k.action == QUIB_KEY_SPACE ? static_cast<int>(th.body_size) : kLabelSize;
    // Every label shares the top of a size-20 line, so "SPACE" sits on the others' row.
    const int top = k.y + (k.h - quib_ui_text_height(kLabelSize)) / 2;
    quib_ui_text_center(k.x + k.w / 2, top, label, size, look.label);
}

// The working text followed by the caret, built by hand: drawing allocates nothing.
void draw_text_strip(const quib_theme &th) {
    quib_ui_fill_rect(0, kPanelTop, kPanelW, kStripH, th.surface_container_high);
    char line[QUIB_TEXT_INPUT_BYTES + 1];
    const std::size_t n = strnlen(g_ime_buf, kTextMax);
    std::memcpy(line, g_ime_buf, n);
    line[n] = '_';
    line[n + 1] = '\0';
    quib_ui_text(kTextX, kTextY, line, static_cast<int>(th.body_size), th.on_surface);
}

void draw_panel() {
    const quib_theme &th = *quib_theme_get();
    quib_ui_fill_rect(0, kPanelTop, kPanelW, kPanelH, th.surface_container_highest);
    draw_text_strip(th);
    for (int i = 0; i < g_nkeys; ++i) draw_key(g_keys[i], th);
}

// [SECTION] saved rows -----------------------------------------------------------------------

// The rows from the panel's top to the bottom of the surface as they stand, or false when
// there are none (no back buffer, or a surface too short for the panel).
struct PanelRows {
    uint8_t *first;
    int line, rows;
};

bool panel_rows(PanelRows &out) {
    uint8_t *bb = quib_ui_back_buf();
    const int line = quib_ui_back_buf_pitch(), rows = quib_ui_height() - kPanelTop;
    if (!bb || line <= 0 || rows <= 0) return false;
    out = {bb + static_cast<std::size_t>(kPanelTop) * static_cast<std::size_t>(line), line, rows};
    return true;
}

// Without memory for the copy the edit still runs; closing then puts nothing back.
void save_rows() {
    using quib::log::Misuse;
    PanelRows r{};
    if (!panel_rows(r)) {
        if (!quib_ui_back_buf())
            quib::log::misuse(Misuse::text_input_no_surface,
                              "no surface (quib_ui_init has not succeeded): the keyboard is not "
                              "drawn");
        else
            quib::log::misuse(Misuse::text_input_no_surface,
                              "the surface is %d rows high, too short for a keyboard from row "
                              "%d: the keyboard is not drawn",
                              quib_ui_height(), kPanelTop);
        return;
    }
    if (!g_ime_cap.save(r.first, r.line, r.rows, quib_ui_back_buf_bpp()))
        quib::log::misuse(Misuse::text_input_no_memory,
                          "no memory for the copy of the %d rows under the keyboard (%d bytes "
                          "each): the edit runs, but the keyboard stays on the screen after it",
                          r.rows, r.line);
}

void restore_rows() {
    PanelRows r{};
    const bool rows = panel_rows(r);
    if (!g_ime_cap.restore(rows ? r.first : nullptr, r.line, r.rows, quib_ui_back_buf_bpp()))
        return;
    quib_gfx_mark_dirty(0, kPanelTop, quib_ui_width(), r.rows);
    quib_ui_flush();
}

// [SECTION] synchronous loop -----------------------------------------------------------------

// Taps go to the keyboard, and keys when physical keys type; everything else, the other keys
// included, belongs to no one during the edit.
void handle_queued() {
    quib_input_event ev;
    while (quib_input_pop(&ev)) {
        quib_ui_activity_ping();
        if (ev.type == QUIB_EV_TAP) quib_ime_handle_tap(ev.x, ev.y);
        if (ev.type == QUIB_EV_KEY) quib_ime_handle_key(ev.x, ev.y);
    }
}

// One pass of the edit. Presentation is held while the taps (and with them the change
// callback) and the tick run, so what they draw reaches the screen in one frame with the
// keyboard drawn over it.
void edit_pass() {
    quib_gfx_flush_hold(1);
    handle_queued();
    quib::upcall::feed_tick();
    quib_gfx_flush_hold(0);
    quib_ime_draw();
    quib_ui_flush();
    rest_ms(kLoopSleepMs);
}

} // namespace

// [SECTION] test seams -----------------------------------------------------------------------

std::span<const quib_key> layout() {
    return {g_keys, static_cast<std::size_t>(g_nkeys)};
}

int result() {
    return g_ime_result;
}

SavedRows saved_rows() {
    return {g_ime_cap.bytes(), g_ime_cap.line(), g_ime_cap.rows()};
}

void reset_for_test() {
    g_keys = kLetters.keys.data();
    g_nkeys = g_shift = 0;
    std::memset(g_ime_buf, 0, sizeof g_ime_buf);
    g_maxlen = kDefaultMaxLen;
    g_ime_active.store(0, std::memory_order_relaxed);
    g_ime_done.store(0, std::memory_order_relaxed);
    g_ime_result = 0;
    g_ime_ctx = quib_text_input{};
    g_ime_orig = nullptr;
    g_ime_cap.reset_for_test();
    g_physical_keys = false;
    g_keys_taken.reset();
    g_left_shift = g_right_shift = false;
}

} // namespace quib::ime

using namespace quib::ime;

// [SECTION] keyboard (public) ----------------------------------------------------------------

extern "C" void quib_ime_draw(void) {
    if (edit_open()) draw_panel();
}

extern "C" int quib_ime_handle_tap(int x, int y) {
    if (!edit_open() || answered()) return 0;
    if (y < kPanelTop) {
        answer(0); // a tap on the page above puts the keyboard away
        return 1;
    }
    if (const quib_key *k = key_at(x, y)) apply_key(*k);
    return 1;
}

// [SECTION] physical keys (public) -----------------------------------------------------------

extern "C" int quib_ime_set_physical_keys(int on) {
    const int was = g_physical_keys ? 1 : 0;
    g_physical_keys = on != 0;
    if (!g_physical_keys) { // what was held or taken is not known any more
        g_keys_taken.reset();
        g_left_shift = g_right_shift = false;
    }
    return was;
}

extern "C" int quib_ime_handle_key(int code, int pressed) {
    return handle_physical_key(code, pressed != 0) ? 1 : 0;
}

// [SECTION] text entry (public) --------------------------------------------------------------

extern "C" void quib_ui_text_input_async(quib_text_input *req) {
    if (!req) {
        quib::log::misuse(quib::log::Misuse::text_input_async_null,
                          "null request: no keyboard opened");
        return;
    }
    g_ime_active.store(0, std::memory_order_relaxed); // an edit still open is replaced
    g_ime_orig = req;
    g_ime_ctx = *req; // the edit runs on its own copy; only the commit writes the caller's
    const std::size_t n = strnlen(req->buf, kTextMax);
    std::memcpy(g_ime_buf, req->buf, n);
    g_ime_buf[n] = '\0';
    g_maxlen = req->max_len > 0 ? req->max_len : kDefaultMaxLen;
    g_shift = 0;
    g_ime_result = 0;
    g_ime_done.store(0, std::memory_order_relaxed);
    build_kb(req->mode);
    save_rows();
    quib_input_start();
    quib_input_drain(); // taps meant for the page underneath are not the keyboard's
    // Open only once the queue is drained: a thread that waits for quib_ime_active() before
    // it injects a tap must not see that tap thrown away.
    g_ime_active.store(1, std::memory_order_relaxed);
}

extern "C" int quib_ui_text_input(quib_text_input *req) {
    if (!req) {
        quib::log::misuse(quib::log::Misuse::text_input_null, "null request: no keyboard opened");
        return 0;
    }
    quib_ui_text_input_async(req);
    while (quib_ime_active()) edit_pass();
    const int r = g_ime_result;
    quib_ime_close(r);
    return r;
}

extern "C" int quib_ime_active(void) {
    return edit_open() && !answered() ? 1 : 0;
}

extern "C" const char *quib_ime_text(void) {
    return g_ime_buf;
}

extern "C" void quib_ime_close(int commit) {
    if (!edit_open()) return;
    if (commit && g_ime_orig) {
        const std::size_t n = strnlen(g_ime_buf, kTextMax);
        std::memcpy(g_ime_orig->buf, g_ime_buf, n);
        g_ime_orig->buf[n] = '\0';
    }
    g_ime_orig = nullptr;
    g_ime_active.store(0, std::memory_order_relaxed);
    g_ime_done.store(0, std::memory_order_relaxed);
    restore_rows();
}
