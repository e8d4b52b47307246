/* The minimal program. `minimal` shows the page on the screen (the device, the simulator or
 * memory) and runs until a back swipe. `minimal --once` draws the page, presents it and
 * exits: in memory-only mode without input devices that is the whole run. */
#include "minimal_app.h"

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
    if (argc > 2 || (argc == 2 && !once)) {
        fprintf(stderr, "usage: minimal [--once]\n");
        return 2;
    }
    minimal_app app;
    if (quib_ui_init(NULL) != 0) {
        fprintf(stderr, "minimal: no surface\n");
        return 1;
    }
    if (minimal_app_build(&app) != 0) {
        fprintf(stderr, "minimal: out of memory\n");
        quib_ui_shutdown();
        return 1;
    }
    quib_ui_paint_full();
    if (!once) {
        /* The page's button takes its own taps; the back swipe is the program's. */
        const quib_ui_events events = {.on_swipe = on_swipe};
        quib_ui_run(&events);
    }
    minimal_app_free(&app);
    quib_ui_shutdown();
    return 0;
}
