/* What one full frame costs through the simulator, beside the kit's own present of the same
 * frame in memory mode and a memcpy of its bytes. Linked with quib::sim, so it also shows the
 * build-time choice: the simulator is the backend before main runs, with no call of its own.
 * Prints one line per figure; exits 1 when the simulator was not chosen or shows no frame. */
#define _GNU_SOURCE

#include "../../sim/quib_sim.h"
#include "quib_ui_gfx.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { FRAMES = 200 };

static uint64_t now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

static double us(uint64_t ns, uint64_t n) {
    return n ? (double)ns / 1000.0 / (double)n : 0.0;
}

/* Presents FRAMES full frames of alternating colour; the mean cost of the flush alone. */
static double flush_cost_us(int wait_for_sim) {
    uint64_t spent = 0;
    for (int i = 0; i < FRAMES; ++i) {
        quib_ui_clear(i & 1 ? 0x3366CC : 0xCC6633);
        quib_gfx_mark_full();
        quib_sim_stats before;
        quib_sim_get_stats(&before);
        const uint64_t start = now_ns();
        quib_ui_flush();
        spent += now_ns() - start;
        /* One upload per frame: wait until the simulator showed this one. */
        for (int tries = 0; wait_for_sim && tries < 20000; ++tries) {
            quib_sim_stats s;
            quib_sim_get_stats(&s);
            if (s.frames > before.frames) break;
            nanosleep(&(struct timespec){0, 50000}, NULL);
        }
    }
    return us(spent, FRAMES);
}

int main(void) {
    const quib_ui_opts size = {480, 720};
    quib_ui_set_refresh_always_max(1);
    if (quib_ui_init(&size) != 0 || !quib_ui_backend_active()) {
        fprintf(stderr, "frame cost: the simulator was not chosen\n");
        return 1;
    }
    const double sim_flush = flush_cost_us(1);
    quib_sim_stats s;
    quib_sim_get_stats(&s);
    quib_ui_shutdown();

    quib_ui_set_backend(NULL);
    unsetenv("QUIB_SIM"); /* which would load the simulator again */
    if (quib_ui_init(&size) != 0 || quib_ui_backend_active()) return 1;
    const double kit_flush = flush_cost_us(0);
    const size_t bytes = (size_t)quib_ui_back_buf_pitch() * (size_t)quib_ui_height();
    uint8_t *copy = malloc(bytes);
    uint64_t start = now_ns();
    for (int i = 0; copy && i < FRAMES; ++i) {
        memcpy(copy, quib_ui_back_buf(), bytes);
        __asm__ volatile("" : : "r"(copy) : "memory");
    }
    const double memcpy_us = us(now_ns() - start, FRAMES);
    free(copy);
    quib_ui_shutdown();

    printf("full 480x720 frame, mean of %d:\n", FRAMES);
    printf("  kit flush, memory mode:            %8.1f us\n", kit_flush);
    printf("  memcpy of the back buffer:         %8.1f us\n", memcpy_us);
    printf("  kit flush into the simulator:      %8.1f us (conversion %.1f us)\n", sim_flush,
           us(s.convert_ns, s.presents));
    printf("  simulator texture upload:          %8.1f us\n", us(s.upload_ns, s.frames));
    printf("  simulator render and present:      %8.1f us\n", us(s.render_ns, s.frames));
    printf("  frames shown: %llu of %llu presented\n", (unsigned long long)s.frames,
           (unsigned long long)s.presents);
    return s.frames > 0 ? 0 : 1;
}
