/* Linked into an application by quib::sim: makes the simulator the kit's backend before main
 * runs, so the application needs no change. It is a static archive of its own because it
 * calls into the kit, which libquib_sim must never do (loaded by QUIB_SIM into an application
 * that holds a static kit, it would bring a second one); quib::sim names
 * quib_sim_auto_select as undefined at the link, so this member is taken from the archive
 * although nothing calls it. */
#include "quib_sim.h"

#include <stdlib.h>

void quib_sim_auto_select(void) __attribute__((constructor));

void quib_sim_auto_select(void) {
    const char *env = getenv("QUIB_SIM");
    if (env && env[0] == '0' && env[1] == '\0') return;
    const int scale = env && env[0] == '2' && env[1] == '\0' ? 2 : 1;
    quib_ui_set_backend(quib_sim_backend(scale));
}
