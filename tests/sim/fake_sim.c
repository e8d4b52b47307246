/* A stand-in for libquib_sim.so.1 that the kit loads by name when QUIB_SIM asks: it records
 * the scale it was asked for and the surface it was opened with, and shows nothing. */
#include "quib_ui_gfx.h"

#include <stddef.h>

__attribute__((visibility("default"))) int fake_sim_scale = 0;
__attribute__((visibility("default"))) int fake_sim_opens = 0, fake_sim_width = 0;

static int fake_open(void *user, int width, int height, int bpp, void (*request_exit)(void)) {
    (void)user;
    (void)height;
    (void)bpp;
    (void)request_exit;
    ++fake_sim_opens;
    fake_sim_width = width;
    return -1; /* no input */
}

static const quib_ui_backend kFake = {NULL, fake_open, NULL, NULL};

__attribute__((visibility("default"))) const quib_ui_backend *quib_sim_backend(int scale) {
    fake_sim_scale = scale;
    return &kFake;
}
