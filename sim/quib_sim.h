/* quib_sim: the desktop simulator, a platform backend of the kit (see quib_ui_gfx.h) that
 * shows the kit's frames in an SDL2 window and turns the mouse and keyboard into the touch
 * and key input of the device.
 *
 * The left mouse button is the finger: pressing, dragging and releasing it make the kit's
 * taps, swipes, back swipes (drag from the left edge), pulls and long presses. Keys arrive
 * as the evdev codes of the same keys. The wheel scrolls the list under the pointer on a page
 * that opted in to standard behaviour (quib_ui_behave.h) and is no touch anywhere. Closing the window ends quib_ui_run.
 *
 * Chosen at run time by QUIB_SIM=1 or 2 (the kit loads libquib_sim.so.1), or at build time by
 * linking quib::sim, which sets the backend before main (QUIB_SIM=2 then doubles the window,
 * QUIB_SIM=0 leaves the kit without it). The window is titled with the program's name, at the
 * largest scale up to the one asked for that fits the display's usable area. One thread of the
 * simulator makes every SDL call, so the application's loops never pump window events. */
#ifndef QUIB_SIM_H
#define QUIB_SIM_H

#include "quib_ui_gfx.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* The simulator's backend, for a window of the surface's size times scale (2: each pixel
 * drawn as 2x2; anything else: 1), taking effect at the next open, where a scale too large
 * for the display gives way to 1 with a warning on standard error. Never null. Its open
 * refuses (-2) when a window is already open or SDL cannot make one. */
const quib_ui_backend *quib_sim_backend(int scale);

/* What the simulator's thread spent on the frames it showed since the window opened. */
typedef struct quib_sim_stats {
    uint64_t frames;     /* texture uploads, one per frame shown (presents may coalesce) */
    uint64_t upload_ns;  /* SDL_UpdateTexture */
    uint64_t render_ns;  /* copy to the window and present */
    uint64_t convert_ns; /* RGB565 to XRGB8888 in present, on the kit's thread */
    uint64_t presents;   /* present calls */
} quib_sim_stats;
/* Fills *out (nothing when out is null). Any thread. */
void quib_sim_get_stats(quib_sim_stats *out);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_SIM_H */
