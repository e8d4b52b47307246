// quib_ui_dialog: the modal dialog (its records, geometry, card drawing and show loop with its
// tap rules, the input dialog's hand-over to the keyboard and the copy of the typed text back
// into the caller's request), the bottom sheet (geometry, drawing, loop) and the modal
// background both share: one copy of the whole back buffer, taken on opening and put back
// on answer. The event queue is quib_ui_input's, the keyboard and its own saved rows
// quib_ui_ime's, the primitives and presentation gfx's, the status bar's rows quib_ui_sys's.
//
// Sections: [SECTION] limits and texts, [SECTION] state, [SECTION] modal background,
// [SECTION] geometry, [SECTION] card drawing, [SECTION] dialog loop, [SECTION] sheet,
// [SECTION] test seams, [SECTION] dialog (public), [SECTION] sheet (public).
#include "quib_ui_dialog.h"

#include "internal/quib_capture.h"
#include "internal/quib_copy_text.h"
#include "internal/quib_loop_rest.h"
#include "internal/quib_rect.h"
#include "internal/quib_ui_dialog_internal.h"
#include "internal/quib_ui_dialog_testing.h"
#include "internal/quib_ui_log_internal.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quib::dialog {
namespace {

// [SECTION] limits and texts -----------------------------------------------------------------

constexpr int kRowH = 48;
constexpr int kBtnH = 44;
constexpr int kBtnRadius = 10;
constexpr int kMargin = 24;
constexpr int kDimAlpha = 150;
constexpr int kLoopSleepMs = 16;
constexpr int kInputMaxLen = 255;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr char kInputPlaceholder[] = "(tap OK to edit...)";

// A count read from a record the application can write is kept inside the item array.
int items_in(int32_t count) {
    return std::clamp<int32_t>(count, 0, QUIB_DIALOG_MAX_ITEMS);
}

// [SECTION] state ----------------------------------------------------------------------------

// The modal background survives from one modal to the next, so a dialog shown again on the
// same surface copies into the buffer it already has.
RowCapture g_modal_cap;

// Other threads poll quib_dialog_active() to know when a tap they inject will be taken.
std::atomic<int> g_modal_open{0};

// [SECTION] modal background -----------------------------------------------------------------

// What the function opening a modal tells when the modal cannot start as it should.
struct OpenRefusals {
    quib::log::Misuse no_surface, no_memory;
};
constexpr OpenRefusals kShowRefusals{quib::log::Misuse::dialog_show_no_surface,
                                     quib::log::Misuse::dialog_show_no_memory};
constexpr OpenRefusals kSheetRefusals{quib::log::Misuse::sheet_open_no_surface,
                                      quib::log::Misuse::sheet_open_no_memory};

// Without a back buffer or memory for the copy the modal still runs; it then puts nothing back.
void modal_capture_screen(const OpenRefusals &refusals) {
    uint8_t *bb = quib_ui_back_buf();
    const int line = quib_ui_back_buf_pitch(), rows = quib_ui_height();
    if (g_modal_cap.save(bb, line, rows, quib_ui_back_buf_bpp())) return;
    if (!bb || line <= 0 || rows <= 0) {
        quib::log::misuse(refusals.no_surface,
                          "no surface (quib_ui_init has not succeeded): nothing is drawn, though "
                          "the modal waits for its answer");
        return;
    }
    quib::log::misuse(refusals.no_memory,
                      "no memory for the screen copy (%d rows of %d bytes): the modal runs, but "
                      "what it drew stays on the screen after it",
                      rows, line);
}

void modal_restore_screen() {
    if (!g_modal_cap.restore(quib_ui_back_buf(), quib_ui_back_buf_pitch(), quib_ui_height(),
                             quib_ui_back_buf_bpp()))
        return;
    quib_gfx_mark_full();
    quib_ui_flush();
}

void dim_screen() {
    quib_ui_fill_rect_alpha(0, 0, quib_ui_width(), quib_ui_height(), 0, kDimAlpha);
}

// [SECTION] geometry -------------------------------------------------------------------------

Layout layout_now(const quib_dialog &d) {
    return layout_of(d, current_metrics());
}

Box card_box(const Layout &l) {
    return box_of(l.x, l.y, l.w, l.h);
}
int cancel_x(const Layout &l) {
    return l.x + kMargin;
}
int ok_x(const Layout &l) {
    return l.x + 36 + l.btn_w;
}

// [SECTION] card drawing ---------------------------------------------------------------------

int body_height(const quib_theme &th) {
    return quib_ui_text_height(static_cast<int>(th.body_size));
}

void draw_list_rows(const quib_dialog &d, const Layout &l, const quib_theme &th) {
    const int body = static_cast<int>(th.body_size), b = body_height(th);
    for (int i = 0; i < items_in(d.count); ++i) {
        const int r = l.content_y + kRowH * i;
        if (r + kRowH >= l.y + l.h - 11) break; // rows cut off by a short card are not drawn
        uint32_t text = th.on_surface;
        if (i == d.selected) {
            quib_ui_fill_rect(l.x + 8, r, l.w - 16, kRowH, th.primary);
            text = kWhite;
        }
        quib_ui_text(l.x + kMargin, r + (kRowH - b) / 2, d.items[i], body, text);
        quib_ui_fill_rect(l.x + kMargin, r + kRowH - 1, l.w - 2 * kMargin, 1, th.outline_variant);
    }
}

// Empty lines still take their place, so a message keeps the shape its lines give it.
void draw_message_lines(const quib_dialog &d, const Layout &l, const quib_theme &th) {
    const int n = d.count > 0 ? items_in(d.count) : 1;
    const int body = static_cast<int>(th.body_size), step = body_height(th) + 8;
    for (int i = 0; i < n; ++i) {
        if (i >= d.count || !d.items[i][0]) continue;
        quib_ui_text(l.x + kMargin, l.content_y + step * i, d.items[i], body,
                     th.on_surface_variant);
    }
}

void draw_buttons(const Layout &l, const quib_theme &th) {
    const int body = static_cast<int>(th.body_size);
    const int label_y = l.btn_y + (kBtnH - body_height(th)) / 2;
    quib_ui_draw_rect_round(cancel_x(l), l.btn_y, l.btn_w, kBtnH, kBtnRadius, th.primary);
    quib_ui_text_center(cancel_x(l) + l.btn_w / 2, label_y, "CANCEL", body, th.primary);
    quib_gfx_fill_round(ok_x(l), l.btn_y, l.btn_w, kBtnH, kBtnRadius, th.primary);
    quib_ui_text_center(ok_x(l) + l.btn_w / 2, label_y, "OK", body, th.on_primary);
}

void draw_card(const quib_dialog &d, const Layout &l) {
    const quib_theme &th = *quib_theme_get();
    const int radius = static_cast<int>(th.radius_large);
    quib_gfx_fill_round(l.x, l.y, l.w, l.h, radius, th.surface_container_highest);
    quib_ui_draw_rect_round(l.x, l.y, l.w, l.h, radius, th.outline);
    quib_ui_text(l.x + kMargin, l.y + kMargin, d.title, static_cast<int>(th.title_size),
                 th.on_surface);
    if (d.kind == QUIB_DLG_LIST) return draw_list_rows(d, l, th);
    if (d.kind == QUIB_DLG_INPUT) {
        const char *text = d.input.buf[0] ? d.input.buf : kInputPlaceholder;
        quib_ui_text(l.x + kMargin, l.content_y, text, static_cast<int>(th.body_size),
                     th.on_surface_variant);
    } else {
        draw_message_lines(d, l, th);
    }
    draw_buttons(l, th);
}

// Only the card changes after the dialog opened, so only its rectangle is presented again.
void repaint_card(const quib_dialog &d) {
    const Layout l = layout_now(d);
    draw_card(d, l);
    quib_ui_flush_region(l.x, l.y, l.w, l.h);
}

void draw_dialog(const quib_dialog &d) {
    dim_screen();
    draw_card(d, layout_now(d));
}

// [SECTION] dialog loop ----------------------------------------------------------------------

void answer(quib_dialog &d, int result) {
    d.result = result;
    d.done = 1;
}

// Shows what is typed while the keyboard is open, and keeps it for the copy back.
void input_changed(const char *text, void *user) {
    auto *d = static_cast<quib_dialog *>(user);
    copy_text_terminated(d->input.buf, text);
    repaint_card(*d);
}

// The keyboard runs on the dialog's own request; whatever it answers, the caller gets the text.
void run_keyboard(quib_dialog &d) {
    const int r = quib_ui_text_input(&d.input);
    if (d.caller_input) copy_text_terminated(d.caller_input->buf, d.input.buf);
    answer(d, r);
}

// Rows count from the top of the content, truncated toward zero, so the 47 pixels above the
// first row also choose it.
bool list_tap(quib_dialog &d, const Layout &l, int y) {
    const int row = (y - l.content_y) / kRowH;
    if (row < 0 || row >= items_in(d.count)) return false;
    if (row == d.selected) {
        answer(d, row);
        return true;
    }
    d.selected = row;
    repaint_card(d);
    return true;
}

bool button_tap(quib_dialog &d, const Layout &l, int x, int y) {
    if (y < l.btn_y || y >= l.btn_y + kBtnH) return false;
    if (x >= cancel_x(l) && x < cancel_x(l) + l.btn_w) {
        answer(d, 0);
        return true;
    }
    if (x < ok_x(l) || x >= ok_x(l) + l.btn_w) return false; // gap and margins
    if (d.kind == QUIB_DLG_INPUT)
        run_keyboard(d);
    else
        answer(d, 1);
    return true;
}

// True when the tap was acted on.
bool dialog_tap(quib_dialog &d, int x, int y) {
    const Layout l = layout_now(d);
    if (!contains(card_box(l), x, y)) {
        answer(d, 0);
        return true;
    }
    return d.kind == QUIB_DLG_LIST ? list_tap(d, l, y) : button_tap(d, l, x, y);
}

bool dialog_event(quib_dialog &d, const quib_input_event &ev) {
    if (ev.type == QUIB_EV_SWIPE && ev.x == QUIB_SWIPE_BACK) {
        answer(d, 0);
        return false;
    }
    return ev.type == QUIB_EV_TAP && dialog_tap(d, ev.x, ev.y);
}

// An input dialog without a request of the caller's starts every show empty.
void prepare_input(quib_dialog &d) {
    if (d.kind == QUIB_DLG_INPUT && !d.has_input) {
        d.input = quib_text_input{};
        d.input.max_len = kInputMaxLen;
        d.caller_input = nullptr;
    }
    d.input.on_change = input_changed;
    d.input.user = &d;
}

// Ignored events are passed over without a pause; the loop rests when the queue is empty or
// after a tap it acted on. Each pass also presents a frame the rate cap held back.
void run_dialog(quib_dialog &d) {
    while (!d.done) {
        quib_input_event ev;
        bool rest = true;
        if (quib_input_pop(&ev)) {
            quib_ui_activity_ping();
            rest = dialog_event(d, ev);
        }
        if (d.done) break;
        quib_ui_present_owed();
        if (rest) rest_ms(kLoopSleepMs);
    }
}

// Taps queued for the page underneath are not the modal's. Open only once the queue is
// drained: a thread that waits for quib_dialog_active() before it injects must not see its
// tap thrown away.
void open_modal(const OpenRefusals &refusals) {
    quib_input_start();
    quib_input_drain();
    modal_capture_screen(refusals);
}

void mark_open(bool open) {
    g_modal_open.store(open ? 1 : 0, std::memory_order_relaxed);
}

// [SECTION] sheet ----------------------------------------------------------------------------

void draw_sheet(const quib_sheet &s, const SheetLayout &p) {
    const quib_theme &th = *quib_theme_get();
    const int W = quib_ui_width(), H = quib_ui_height();
    const int body = static_cast<int>(th.body_size), b = body_height(th);
    dim_screen();
    quib_gfx_fill_round(0, p.top, W, p.height, static_cast<int>(th.radius_large),
                        th.surface_container_highest);
    quib_ui_text(kMargin, p.top + kMargin, s.title, static_cast<int>(th.title_size), th.on_surface);
    for (int i = 0; i < items_in(s.count); ++i) {
        const int r = p.rows_y + kRowH * i;
        if (r + kRowH - 1 >= H - 8) break; // rows below the bottom margin are not drawn
        quib_ui_text(kMargin, r + (kRowH - b) / 2, s.items[i], body, th.on_surface);
        quib_ui_fill_rect(kMargin, r + kRowH - 1, W - 2 * kMargin, 1, th.outline_variant);
    }
}

void sheet_answer(quib_sheet &s, int row) {
    s.selected = row;
    s.done = 1;
}

// The tap's x is not looked at: a row spans the panel. Taps in the title area less than a
// row above the first row choose it, by the truncation.
void sheet_event(quib_sheet &s, const SheetLayout &p, const quib_input_event &ev) {
    if (ev.type == QUIB_EV_SWIPE && ev.x == QUIB_SWIPE_BACK) return sheet_answer(s, -1);
    if (ev.type != QUIB_EV_TAP) return;
    if (ev.y < p.top) return sheet_answer(s, -1);
    const int64_t row = (int64_t{ev.y} - p.rows_y) / kRowH;
    if (row >= 0 && row < items_in(s.count)) sheet_answer(s, static_cast<int>(row));
}

void run_sheet(quib_sheet &s, const SheetLayout &p) {
    while (!s.done) {
        quib_input_event ev;
        bool rest = true;
        if (quib_input_pop(&ev)) {
            quib_ui_activity_ping();
            sheet_event(s, p, ev);
            rest = ev.type == QUIB_EV_TAP;
        }
        if (s.done) break;
        quib_ui_present_owed();
        if (rest) rest_ms(kLoopSleepMs);
    }
}

} // namespace

// [SECTION] test seams -----------------------------------------------------------------------

Metrics current_metrics() {
    const quib_theme &th = *quib_theme_get();
    return {quib_ui_width(), quib_ui_height(), quib_ui_statusbar_height(),
            quib_ui_text_height(static_cast<int>(th.title_size)), body_height(th)};
}

Layout layout_of(const quib_dialog &d, const Metrics &m) {
    const int S = std::max(m.S, 0);
    const bool list = d.kind == QUIB_DLG_LIST;
    const int rows = list ? items_in(d.count) : 0;
    const int lines = list ? 0 : std::max(items_in(d.count), 1);
    const int content = kRowH * rows + (m.B + 8) * lines;
    Layout l{};
    l.w = std::min(348, m.W - 40);
    l.x = (m.W - l.w) / 2;
    l.h = m.T + content + 60 + (list ? 0 : 60); // margins, title gap; the button row
    l.h = std::min(l.h, m.H - S - 20);
    l.y = std::max((m.H - l.h) / 2, S);
    l.content_y = l.y + kMargin + m.T + 12;
    l.row_h = kRowH;
    l.btn_y = l.content_y + content + 16;
    l.btn_w = (l.w - 60) / 2;
    l.btn_h = kBtnH;
    return l;
}

SheetLayout sheet_layout_of(const quib_sheet &s, const Metrics &m) {
    const int available = m.H - std::max(m.S, 0) - 20;
    const int least = m.T + 104;
    const int content = m.T + 56 + kRowH * items_in(s.count);
    const int requested = s.height > 0 ? s.height : least;
    const int height = std::min(available, std::max({requested, content, least}));
    const int top = m.H - height;
    return {top, height, top + kMargin + m.T + 12};
}

void paint(const quib_dialog &d) {
    draw_dialog(d);
}

void paint_sheet(const quib_sheet &s) {
    draw_sheet(s, sheet_layout_of(s, current_metrics()));
}

ModalCapture modal_capture() {
    return {g_modal_cap.bytes(), g_modal_cap.line(), g_modal_cap.rows(), g_modal_cap.bpp(),
            g_modal_cap.allocations()};
}

void reset_for_test() {
    g_modal_cap.reset_for_test();
    g_modal_open.store(0, std::memory_order_relaxed);
}

} // namespace quib::dialog

using namespace quib::dialog;
using quib::copy_text_terminated;

// [SECTION] dialog (public) ------------------------------------------------------------------

extern "C" quib_dialog *quib_dialog_create(int kind, const char *title) {
    auto *d = static_cast<quib_dialog *>(std::calloc(1, sizeof(quib_dialog)));
    if (!d) return nullptr;
    d->kind = kind;
    copy_text_terminated(d->title, title);
    d->selected = -1;
    return d;
}

extern "C" void quib_dialog_set_items(quib_dialog *d, const char **items, int n, int selected) {
    if (!d) return;
    d->count = 0;
    std::memset(d->items, 0, sizeof d->items);
    for (int i = 0; items && i < n && i < QUIB_DIALOG_MAX_ITEMS; ++i)
        if (items[i]) copy_text_terminated(d->items[d->count++], items[i]);
    d->selected = selected;
}

extern "C" void quib_dialog_set_ime(quib_dialog *d, quib_text_input *req) {
    if (!d || !req) return;
    d->input = *req;
    d->input.buf[QUIB_TEXT_INPUT_BYTES - 1] = '\0';
    d->caller_input = req;
    d->has_input = 1;
    d->input.on_change = input_changed; // the caller's callback is not told of the dialog's edits
    d->input.user = d;
}

extern "C" void quib_dialog_show(quib_dialog *d) {
    if (!d) {
        quib::log::misuse(quib::log::Misuse::dialog_show_null, "null dialog: nothing shown");
        return;
    }
    prepare_input(*d);
    open_modal(kShowRefusals);
    d->done = 0;
    d->result = 0;
    draw_dialog(*d);
    quib_ui_flush();
    mark_open(true);
    run_dialog(*d);
    mark_open(false);
    modal_restore_screen();
}

extern "C" int quib_dialog_result(quib_dialog *d) {
    return d ? d->result : 0;
}

extern "C" int quib_dialog_confirm(quib_dialog *d) {
    if (!d) {
        quib::log::misuse(quib::log::Misuse::dialog_confirm_null, "null dialog: nothing shown");
        return 0;
    }
    if (d->kind != QUIB_DLG_MESSAGE) {
        quib::log::misuse(quib::log::Misuse::dialog_confirm_kind,
                          "dialog %p has kind %d, not a message dialog (%d): nothing shown",
                          static_cast<const void *>(d), d->kind, QUIB_DLG_MESSAGE);
        return 0;
    }
    quib_dialog_show(d);
    return d->result == 1 ? 1 : 0;
}

extern "C" void quib_dialog_close(quib_dialog *d) {
    if (d) d->done = 1;
}

extern "C" void quib_dialog_free(quib_dialog *d) {
    std::free(d);
}

extern "C" int quib_dialog_active(void) {
    return g_modal_open.load(std::memory_order_relaxed);
}

// [SECTION] sheet (public) -------------------------------------------------------------------

extern "C" quib_sheet *quib_sheet_create(const char *title, int height) {
    auto *s = static_cast<quib_sheet *>(std::calloc(1, sizeof(quib_sheet)));
    if (!s) return nullptr;
    copy_text_terminated(s->title, title);
    s->height = std::max(height, 0);
    return s;
}

extern "C" int quib_sheet_add_item(quib_sheet *s, const char *text) {
    if (!s || s->count < 0 || s->count >= QUIB_DIALOG_MAX_ITEMS) return -1;
    copy_text_terminated(s->items[s->count], text);
    return s->count++;
}

extern "C" int quib_sheet_open(quib_sheet *s) {
    if (!s) {
        quib::log::misuse(quib::log::Misuse::sheet_open_null, "null sheet: nothing shown");
        return -1;
    }
    open_modal(kSheetRefusals);
    s->done = 0;
    s->selected = -1;
    const SheetLayout p = sheet_layout_of(*s, current_metrics());
    draw_sheet(*s, p);
    quib_ui_flush();
    mark_open(true);
    run_sheet(*s, p);
    mark_open(false);
    modal_restore_screen();
    return s->selected;
}

extern "C" void quib_sheet_free(quib_sheet *s) {
    std::free(s);
}
