/* notify_sender_app: posting a notification, and the screen that does it. Positions are fixed
 * numbers on a 480x720 page below the device's status bar, top to bottom: app bar, where the daemon
 * listens, the title and body fields (above row 420, so that they stay in sight while the keyboard
 * covers the rows below), the Send button and the result. The screen's activity opts in to the
 * kit's standard behaviour: the fields open the keyboard and keep its text, the back arrow ends
 * the program, and the button's click is the one thing done here. */
#include "notify_sender_app.h"

#include "quib_notify_ipc.h"
#include "quib_ui_activity.h"
#include "quib_ui_behave.h"
#include "quib_ui_gfx.h"
#include "quib_ui_label.h"
#include "quib_ui_sys.h"
#include "quib_ui_widget.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { PAGE_W = 480, BAR_H = 56, MARGIN = 16, FIELD_W = PAGE_W - 2 * MARGIN, FIELD_H = 48 };
enum { LABEL_H = 28, TITLE_Y = 176, BODY_Y = 272, SEND_Y = 340, SEND_W = 144, SEND_H = 48 };
enum { RESULT_Y = 408, TEXT_BYTES = 64, RESULT_BYTES = 48, LABELS = 5 };

/* ---- Posting --------------------------------------------------------------------------------- */

const char *notify_sender_socket(void) {
    const char *env = getenv("QUIB_IPC_SOCK");
    /* An empty variable counts as unset, as in the client's own lookup. */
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
    /* The client clamps progress to -1..100, so the 0 left by memset would go out as a real value
       of 0. */
    n.progress = -1;
    return quib_notify_ipc_send(&n, 0);
}

/* ---- Screen ---------------------------------------------------------------------------------- */

enum { LABEL_SOCKET_CAPTION, LABEL_SOCKET, LABEL_TITLE, LABEL_BODY, LABEL_RESULT };

/* Rows down from the status bar's bottom edge (top), which is fixed when the screen is built. */
static struct {
    int built;
    int top;
    int activity, opted; /* the screen's activity, and whether the build opted it in */
    quib_widget *bar, *title, *body, *send;
    quib_widget *labels[LABELS];
    char title_text[TEXT_BYTES], body_text[TEXT_BYTES]; /* the fields' buffers */
} g;

static int add_labels(void) {
    static const struct {
        int y; /* below the status bar */
        int role;
    } k_lines[LABELS] = {
        [LABEL_SOCKET_CAPTION] = {BAR_H + 16, QUIB_LABEL_ROLE_ON_SURFACE},
        [LABEL_SOCKET] = {BAR_H + 44, QUIB_LABEL_ROLE_ON_SURFACE_VARIANT},
        [LABEL_TITLE] = {TITLE_Y - LABEL_H, QUIB_LABEL_ROLE_ON_SURFACE_VARIANT},
        [LABEL_BODY] = {BODY_Y - LABEL_H, QUIB_LABEL_ROLE_ON_SURFACE_VARIANT},
        [LABEL_RESULT] = {RESULT_Y, QUIB_LABEL_ROLE_ON_SURFACE},
    };
    const char *const texts[LABELS] = {"Daemon socket", notify_sender_socket(), "Title", "Body",
                                       "Nothing sent yet"};
    for (int i = 0; i < LABELS; ++i) {
        g.labels[i] = quib_label_create(MARGIN, g.top + k_lines[i].y, FIELD_W, LABEL_H, texts[i]);
        if (!g.labels[i]) return -1;
        quib_label_set_color_role(g.labels[i], k_lines[i].role);
    }
    return 0;
}

static void send_now(void) {
    const uint32_t id = notify_sender_post(g.title_text, g.body_text);
    char result[RESULT_BYTES];
    if (id)
        snprintf(result, sizeof result, "Sent: notification %u", (unsigned)id);
    else
        snprintf(result, sizeof result, "%s", "Not sent: the daemon is not running");
    /* The label repaints itself after the main loop's pass. */
    quib_widget *l = g.labels[LABEL_RESULT];
    quib_label_set_color_role(l, id ? QUIB_LABEL_ROLE_ON_SURFACE : QUIB_LABEL_ROLE_ERROR);
    quib_label_set_text(l, result);
}

static void send_clicked(quib_widget *w, int value, void *user) {
    (void)w;
    (void)value;
    (void)user;
    send_now();
}

/* Notes a failed creation without stopping, so the build checks once at the end; the flag is never
   cleared here. */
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
    quib_widget_set_on_change(g.send, send_clicked, NULL);
    if (add_labels() != 0) failed = 1;
    /* Opted in last, so that setting the screen up notes nothing to repaint. */
    g.activity = quib_ui_activity_active();
    if (!quib_ui_behave_activity_on(g.activity)) {
        if (quib_ui_behave_activity(g.activity, 1) == 0)
            g.opted = 1;
        else
            failed = 1;
    }
    g.built = 1;
    if (failed) notify_sender_app_free();
    return failed ? -1 : 0;
}

void notify_sender_app_free(void) {
    if (!g.built) return;
    if (g.opted) quib_ui_behave_activity(g.activity, 0);
    for (int i = LABELS; i-- > 0;) quib_widget_free(g.labels[i]);
    quib_widget *const widgets[] = {g.send, g.body, g.title, g.bar};
    for (size_t i = 0; i < sizeof widgets / sizeof widgets[0]; ++i) quib_widget_free(widgets[i]);
    memset(&g, 0, sizeof g);
}
