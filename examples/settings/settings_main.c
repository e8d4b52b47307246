/* The settings example: `settings` shows the screen and runs until a back swipe or the top
 * bar's back arrow; `settings --once` draws the screen, presents it and exits, which is all a
 * machine without a screen or input can do. It runs unchanged on the device, in memory and in
 * the simulator (QUIB_SIM, or a build that links quib::sim). */
#include "settings_app.h"

#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"

#include <stdio.h>
#include <string.h>

static void on_swipe(int direction, int distance, int reserved) {
    (void)distance;
    (void)reserved;
    if (direction == QUIB_SWIPE_BACK) quib_ui_request_exit();
}

int main(int argc, char **argv) {
    const int once = argc == 2 && strcmp(argv[1], "--once") == 0;
    if (argc > 1 && !once) {
        fprintf(stderr, "usage: settings [--once]\n");
        return 2;
    }
    if (quib_ui_init(NULL) != 0) {
        fprintf(stderr, "settings: no surface\n");
        return 1;
    }
    if (settings_app_build() != 0) {
        fprintf(stderr, "settings: out of memory\n");
        quib_ui_shutdown();
        return 1;
    }
    quib_ui_paint_full();
    if (!once) {
        /* The screen's widgets take their own touches; the back swipe stays the program's. */
        const quib_ui_events events = {.on_swipe = on_swipe};
        quib_ui_run(&events);
    }
    settings_app_free();
    quib_ui_shutdown();
    return 0;
}
