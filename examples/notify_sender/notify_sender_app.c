/* notify_sender_app: posting a notification, and the screen that does it. Positions are fixed
 * numbers on a 480x720 page below the device's status bar, top to bottom: app bar, where the daemon
 * listens, the title and body fields (above row 420, so that they stay in sight while the keyboard
 * covers the rows below), the Send button and the result. */
#include "notify_sender_app.h"

#include "quib_notify_ipc.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { PAGE_W = 480, BAR_H = 56, MARGIN = 16, FIELD_W = PAGE_W - 2 * MARGIN, FIELD_H = 48 };
enum { LABEL_H = 28, TITLE_Y = 176, BODY_Y = 272, SEND_Y = 340, SEND_W = 144, SEND_H = 48 };
enum { RESULT_Y = 408, TEXT_BYTES = 64, RESULT_BYTES = 48, SOCKET_BYTES = 108, LABELS = 5 };

/* ---- Posting --------------------------------------------------------------------------------- */

const char *notify_sender_socket(void) {
    const char *env = getenv("QUIB_IPC_SOCK");
    return env && *env ? env : "/usr/data/quib_ipc.sock";
}

uint32_t notify_sender_post(const char *title, const char *body) {
    quib_notify n;
    memset(&n, 0, sizeof n);
    n.category = QUIB_NOTIFY_GENERAL;
    n.priority = 1;
    n.title = title;
    n.body = body;
    n.timeout_ms = 5000;
    n.progress = -1;
    return quib_notify_ipc_send(&n, 0);
}

/* ---- Screen ---------------------------------------------------------------------------------- */

enum { TONE_TEXT, TONE_MUTED, TONE_RESULT };

/* A line of text with a paint entry of its own: a region repaint draws every entry it touches
 * whole, without clipping, so the result's repaint must touch nothing but the result. */
typedef struct label {
    int y;
    const char *text;
    int tone;
    int id; /* paint handle */
} label;

/* Rows down from the status bar's bottom edge (top), which is fixed when the screen is built. */
static struct {
    int built;
    int top;
    quib_widget *bar, *title, *body, *send;
    label labels[LABELS];
    char title_text[TEXT_BYTES], body_text[TEXT_BYTES];
    char socket[SOCKET_BYTES];
    char result[RESULT_BYTES];
    int failed; /* the last send found no daemon */
} g;

static void paint_label(void *user) {
    const label *l = user;
    const quib_theme *th = quib_theme_get();
    uint32_t colour = th->on_surface;
    if (l->tone == TONE_MUTED) colour = th->on_surface_variant;
    if (l->tone == TONE_RESULT && g.failed) colour = th->error;
    quib_ui_text(MARGIN, l->y, l->text, (int)th->body_size, colour);
}

static int add_labels(void) {
    const int top = g.top;
    const label lines[LABELS] = {{top + BAR_H + 16, "Daemon socket", TONE_TEXT, 0},
                                 {top + BAR_H + 44, g.socket, TONE_MUTED, 0},
                                 {top + TITLE_Y - LABEL_H, "Title", TONE_MUTED, 0},
                                 {top + BODY_Y - LABEL_H, "Body", TONE_MUTED, 0},
                                 {top + RESULT_Y, g.result, TONE_RESULT, 0}};
    for (int i = 0; i < LABELS; ++i) {
        g.labels[i] = lines[i];
        g.labels[i].id =
            quib_draw_custom_register(0, 0, lines[i].y, PAGE_W, LABEL_H, paint_label, &g.labels[i]);
        if (!g.labels[i].id) return -1;
    }
    return 0;
}

static void send_now(void) {
    const uint32_t id = notify_sender_post(g.title_text, g.body_text);
    g.failed = id == 0;
    if (id)
        snprintf(g.result, sizeof g.result, "Sent: notification %u", (unsigned)id);
    else
        snprintf(g.result, sizeof g.result, "%s", "Not sent: the daemon is not running");
    quib_ui_invalidate(0, g.top + RESULT_Y, PAGE_W, LABEL_H);
}

static void edit(quib_widget *field) {
    quib_textfield_activate(field);
    quib_ui_invalidate(field->x, field->y, field->w, field->h);
}

static quib_widget *keep(quib_widget *w, int *failed) {
    if (!w) *failed = 1;
    return w;
}

int notify_sender_app_build(void) {
    if (g.built) return 0;
    memset(&g, 0, sizeof g);
    g.top = quib_ui_statusbar_height();
    snprintf(g.title_text, sizeof g.title_text, "%s", "Hello");
    snprintf(g.body_text, sizeof g.body_text, "%s", "From the quib kit");
    snprintf(g.socket, sizeof g.socket, "%s", notify_sender_socket());
    snprintf(g.result, sizeof g.result, "%s", "Nothing sent yet");
    int failed = 0;
    const int top = g.top;
    g.bar = keep(quib_topappbar_create(0, top, PAGE_W, BAR_H, "Notify"), &failed);
    quib_topappbar_set_back(g.bar, 1);
    g.title = keep(quib_textfield_create(MARGIN, top + TITLE_Y, FIELD_W, FIELD_H, "Title",
                                         g.title_text, TEXT_BYTES, 0),
                   &failed);
    g.body = keep(quib_textfield_create(MARGIN, top + BODY_Y, FIELD_W, FIELD_H, "Body", g.body_text,
                                        TEXT_BYTES, 0),
                  &failed);
    g.send = keep(quib_btn_create(PAGE_W - MARGIN - SEND_W, top + SEND_Y, SEND_W, SEND_H, "Send"),
                  &failed);
    if (add_labels() != 0) failed = 1;
    g.built = 1;
    if (failed) notify_sender_app_free();
    return failed ? -1 : 0;
}

void notify_sender_app_free(void) {
    if (!g.built) return;
    for (int i = LABELS; i-- > 0;) quib_draw_unregister(g.labels[i].id);
    quib_widget *const widgets[] = {g.send, g.body, g.title, g.bar};
    for (size_t i = 0; i < sizeof widgets / sizeof widgets[0]; ++i) quib_widget_free(widgets[i]);
    memset(&g, 0, sizeof g);
}

void notify_sender_app_tap(int x, int y) {
    if (!g.built) return;
    if (quib_topappbar_hit(g.bar, x, y) == -2)
        quib_ui_request_exit();
    else if (quib_widget_hit(g.title, x, y))
        edit(g.title);
    else if (quib_widget_hit(g.body, x, y))
        edit(g.body);
    else if (quib_widget_hit(g.send, x, y))
        send_now();
}
