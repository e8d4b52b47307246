/* The notification example. `notify_sender` shows the screen and runs until a back swipe or
 * the top bar's back arrow; `notify_sender --once` draws the screen, presents it and exits;
 * `notify_sender --send TITLE BODY` posts one notification without a screen, prints the
 * result and exits 0 when the daemon took it, 1 when no daemon answered. The daemon is looked
 * for on QUIB_IPC_SOCK, else the default socket (tools/notifyd, quib-notifyd, serves either).
 * It runs unchanged on the device, in memory and in the simulator. */
#define _POSIX_C_SOURCE 200809L

#include "notify_sender_app.h"

#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void on_swipe(int direction, int distance, int reserved) {
    (void)distance;
    (void)reserved;
    if (direction == QUIB_SWIPE_BACK) quib_ui_request_exit();
}

static int send_once(const char *title, const char *body) {
    const uint32_t id = notify_sender_post(title, body);
    if (id == 0) {
        fprintf(stderr, "notify_sender: no daemon on %s\n", notify_sender_socket());
        return 1;
    }
    printf("sent id=%u\n", (unsigned)id);
    return 0;
}

static int show(int once) {
    if (quib_ui_init(NULL) != 0) {
        fprintf(stderr, "notify_sender: no surface\n");
        return 1;
    }
    if (notify_sender_app_build() != 0) {
        fprintf(stderr, "notify_sender: out of memory\n");
        quib_ui_shutdown();
        return 1;
    }
    quib_ui_paint_full();
    if (!once) {
        /* The screen's widgets take their own taps; the back swipe stays the program's. */
        const quib_ui_events events = {.on_swipe = on_swipe};
        quib_ui_run(&events);
    }
    notify_sender_app_free();
    quib_ui_shutdown();
    return 0;
}

int main(int argc, char **argv) {
    /* The daemon shows which application posted; a name given in the environment wins. */
    setenv("QUIB_LOG_APP", "notify_sender", 0);
    if (argc == 4 && strcmp(argv[1], "--send") == 0) return send_once(argv[2], argv[3]);
    if (argc == 1) return show(0);
    if (argc == 2 && strcmp(argv[1], "--once") == 0) return show(1);
    fprintf(stderr, "usage: notify_sender [--once | --send TITLE BODY]\n");
    return 2;
}
