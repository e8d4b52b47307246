/* quib_testing: a harness for testing an application built on the kit, from GoogleTest, any C
 * test framework or a plain main. The kit runs on a memory surface with the harness's virtual
 * clock; input goes in at the evdev level through the touch reader's own decoding; the
 * application's main loop runs for spans of virtual time on the calling thread, and every
 * sleep of the kit (the main loop's rest, the dialog, sheet and synchronous edit loops) is
 * where the harness advances time and feeds the input due then. The same calls give the same
 * frames run after run, and no call sleeps in real time.
 *
 * Input is scheduled, not fed at once: each helper adds its records to a script at the
 * script's cursor (the virtual time the previous helper's gesture ended, or now) and moves the
 * cursor by the gesture's length; qt_run plays what falls due while it runs. A dialog opened
 * from a callback is answered by input scheduled after the gesture that opened it, with a
 * qt_wait between: the dialog's loop sleeps through the harness, which feeds the answer.
 * quib_ui_run drops the gestures of its first 500 ms, so each qt_run first lets that cool-down
 * pass (in virtual time) and moves the script along by it.
 *
 * One harness per process, main thread only. Coordinates are surface pixels. */
#ifndef QUIB_TESTING_H
#define QUIB_TESTING_H

#include "quib_ui_input.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the kit on a memory surface of w x h at bpp 16 or 32 with the virtual clocks
 * (monotonic at 10000 ms, wall at 2026-01-01 00:00 UTC) and an empty script. 0 on success; -1
 * when already started or the kit refuses the surface. */
int qt_start(int w, int h, int bpp);
/* Shuts the kit down and restores the system clocks and real sleeps. */
void qt_stop(void);

/* The virtual monotonic clock in ms, and the wall clock's seconds (which move with it). */
uint64_t qt_now_ms(void);
void qt_set_wall_s(int64_t seconds);

/* ---- Input (scheduled at the script's cursor) ---------------------------------------------- */

void qt_press(int x, int y);
void qt_move(int x, int y);
void qt_release(int x, int y); /* moves to (x, y) first when the contact is elsewhere */
/* Moves the cursor on by ms: the next input comes that much later. */
void qt_wait(uint32_t ms);
/* Press and release at one spot, 32 ms apart. */
void qt_tap(int x, int y);
/* Press at the start, moves every 16 ms reaching the end after ms, release at once there. */
void qt_swipe(int x0, int y0, int x1, int y1, uint32_t ms);
/* Like a swipe, but held still at the end for 200 ms before the release (nothing flings). */
void qt_drag(int x0, int y0, int x1, int y1, uint32_t ms);
/* Press, held still 50 ms past the kit's long-press time, release. */
void qt_long_press(int x, int y);
/* A drag from the left edge (x 2) across to x1 on row y, over ms, held at the end until the
 * release: the kit reports it as edge drags while it moves. */
void qt_edge_drag(int y, int x1, uint32_t ms);
/* A pull down from the status bar's rows (y 2) by distance pixels at column x. */
void qt_pull(int x, int distance, uint32_t ms);
/* Key press and release of an evdev key code, 16 ms apart. */
void qt_key(int code);
/* Records of the caller's own, fed when the script reaches them (cursor unchanged). -1 when the
 * script is full (4096 records) or records is null. */
int qt_records(const quib_input_record *records, int n);
/* Records still waiting in the script. */
int qt_pending(void);

/* ---- Running -------------------------------------------------------------------------------- */

/* Runs quib_ui_run(app) (null: the table given last) for ms of virtual time after its
 * cool-down, feeding the script as it falls due, then ends the loop. A span that ends while a
 * dialog, a sheet or an edit blocks in a callback goes on until it returns; one that still
 * blocks a virtual minute later ends the program with a message (an unanswered dialog).
 * 0 when the span ran out; 1 when the application ended the loop before it (a back swipe, its
 * own quib_ui_request_exit, its window closed); -1 when not started or already running. */
int qt_run(const quib_ui_events *app, uint32_t ms);

/* ---- The screen ---------------------------------------------------------------------------- */

/* The back buffer's pixel as 0xRRGGBB widened to 8 bits a channel; 0 outside the surface. */
uint32_t qt_pixel(int x, int y);
uint64_t qt_frames_presented(void);
/* quib_ui_last_frame_rects. */
int qt_last_rects(int32_t *xywh, int max);

/* Where references live (copied; null restores QUIB_TESTING_REFS, else "."). */
void qt_set_refs_dir(const char *dir);
/* Compares the rectangle (w or h <= 0: the whole screen) with <refs>/<name>.png exactly. 0 when
 * equal; 1 on a mismatch, after writing <refs>/<name>_err.png (the screen) and
 * <refs>/<name>_diff.png (differing pixels red over a dimmed screen) and naming the first
 * differing pixel on stderr; -1 when the reference is missing or unreadable (it is written,
 * and 0 returned, when QUIB_TESTING_UPDATE is "1") or a file cannot be written. */
int qt_compare_png(const char *name, int x, int y, int w, int h);

#ifdef __cplusplus
}
#endif

#endif /* QUIB_TESTING_H */
