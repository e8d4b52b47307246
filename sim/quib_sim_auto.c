/* Linked into an application by quib::sim: makes the simulator the kit's backend before main
 * runs, so the application needs no change. It is a static archive of its own because it
 * calls into the kit, which libquib_sim must never do (loaded by QUIB_SIM into an application
 * that holds a static kit, it would bring a second one); quib::sim names
 * quib_sim_auto_select as undefined at the link, so this member is taken from the archive
 * although nothing calls it. */
#include "quib_sim.h"
#include "quib_ui_log.h"

#include <stdlib.h>

void quib_sim_auto_select(void) __attribute__((constructor));

/* QUIB_SIM=0 leaves the simulator off and 2 doubles the window; unset or empty is 1. Any other
 * value is refused aloud and counts as unset, as the kit's own loader refuses it. */
void quib_sim_auto_select(void) {
    const char *env = getenv("QUIB_SIM");
    int scale = 1;
    if (env && env[0] >= '0' && env[0] <= '2' && env[1] == '\0')
        scale = env[0] - '0';
    else if (env && env[0])
        quib_log(QUIB_LOG_WARN,
                 "QUIB_SIM=%.32s refused: 1 or 2 (the window's scale) opens the simulator, 0 "
                 "leaves it off; the simulator opens at scale 1",
                 env);
    if (scale != 0) quib_ui_set_backend(quib_sim_backend(scale));
}
