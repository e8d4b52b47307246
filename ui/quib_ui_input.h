/* quib_ui_input: the touch reader thread and its gestures, the event queue and the
 * application main loop.
 *
 * Threads: the queue (quib_input_inject, quib_input_pop, quib_input_drain) may be used from any
 * thread. The touch accessors may be read from any thread; each returns a whole word that may
 * be a moment old. Everything else belongs to the main thread. */
#ifndef QUIB_UI_INPUT_H
#define QUIB_UI_INPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- Events --------------------------------------------------------------------------------- */

enum {
    QUIB_EV_KEY = 1,        /* x: evdev key code, y: 1 pressed, 0 released */
    QUIB_EV_TAP = 2,        /* x, y: release position */
    QUIB_EV_SWIPE = 3,      /* x: direction (QUIB_SWIPE_*), y: distance along the main axis */
    QUIB_EV_EDGE_DRAG = 4,  /* x: start x, y: current x */
    QUIB_EV_NOTIF_PULL = 5, /* x: start y, y: distance pulled down */
    QUIB_EV_TOUCH_DOWN = 6, /* x, y */
    QUIB_EV_TOUCH_MOVE = 7, /* x, y */
    QUIB_EV_LONG_PRESS = 8, /* x, y */
    QUIB_EV_WHEEL = 9       /* x: pointer position (quib_wheel_point), y: steps, > 0 away from
                             * the user; read by standard behaviour only (quib_ui_behave.h) */
};

/* There is no leftward swipe: a contact that ends far to the left of its start is a tap. */
enum {
    QUIB_SWIPE_BACK = 0, /* rightward, starting at the left edge */
    QUIB_SWIPE_RIGHT = 1,
    QUIB_SWIPE_UP = 2,
    QUIB_SWIPE_DOWN = 3
};

typedef struct quib_input_event {
    uint8_t type; /* QUIB_EV_*; three bytes of alignment follow */
    int32_t x;
    int32_t y;
} quib_input_event;

#ifdef __cplusplus
static_assert(sizeof(quib_input_event) == 12, "queued events are 12 bytes");
#else
_Static_assert(sizeof(quib_input_event) == 12, "queued events are 12 bytes");
#endif

/* A wheel event's pointer position in its one field: x in the low 16 bits, y in the high 15.
 * Coordinates outside 0..32767 are cut to that range. */
static inline int32_t quib_wheel_point(int x, int y) {
    const uint32_t cx = x < 0 ? 0u : x > 32767 ? 32767u : (uint32_t)x;
    const uint32_t cy = y < 0 ? 0u : y > 32767 ? 32767u : (uint32_t)y;
    return (int32_t)(cy << 16 | cx);
}
static inline int quib_wheel_x(int32_t point) {
    return (int)((uint32_t)point & 0xFFFFu);
}
static inline int quib_wheel_y(int32_t point) {
    return (int)(((uint32_t)point >> 16) & 0x7FFFu);
}

/* ---- Queue (any thread) ------------------------------------------------------------------- */

/* Queues one event as the reader does; dropped silently when 127 are already queued. */
void quib_input_inject(uint8_t type, int x, int y);
/* 1 and the oldest event moved to *out; 0 when out is null or the queue is empty. */
int quib_input_pop(quib_input_event *out);
/* Discards every queued event. */
void quib_input_drain(void);

/* ---- Fed input (any thread) -------------------------------------------------------------- */

/* One evdev record as a device hands it out, without its time stamp: EV_KEY, EV_ABS, EV_REL
 * and EV_SYN records of <linux/input.h>. */
typedef struct quib_input_record {
    uint16_t type;
    uint16_t code;
    int32_t value;
} quib_input_record;

#ifdef __cplusplus
static_assert(sizeof(quib_input_record) == 8, "fed records are 8 bytes");
#else
_Static_assert(sizeof(quib_input_record) == 8, "fed records are 8 bytes");
#endif

/* Decodes n records on the calling thread exactly as the touch reader decodes a device's
 * (gestures, keys, the wheel; a press's time is quib_ui_time_ms's at its BTN_TOUCH record),
 * as one more device whose axes persist between calls; the events are queued before it
 * returns. Returns n; -1 for a null records pointer or a negative n. Calls from several
 * threads are serialised. */
int quib_input_feed(const quib_input_record *records, int n);

/* ---- Touch reader ---------------------------------------------------------------------------- */

/* Opens /dev/input/event0..7, or reads the descriptor of the platform backend in use instead
 * (quib_ui_set_backend), and starts the reader thread; later calls do nothing. The thread
 * runs until the process ends. Without devices no input ever arrives. */
void quib_input_start(void);

int quib_input_touch_down(void); /* 1 while a contact is down */
/* Current position: -1 from a press until a position arrives, and again after a release. */
int quib_input_touch_x(void);
int quib_input_touch_y(void);
uint32_t quib_input_touch_hold_ms(void); /* 0 when up; saturates at 2^32 - 1 */

/* Null switches long presses off. The callback runs on the main thread from quib_ui_run. */
void quib_ui_set_long_press_cb(void (*cb)(int x, int y));
/* Hold time of a long press; a value <= 0 stores 500. */
void quib_ui_set_long_press_ms(int ms);
int quib_ui_long_press_ms(void);
/* Queues a long press for a contact held still long enough: 1 when it fired now, else 0. */
int quib_input_long_press_poll(void);
/* 1 when 0 <= y < hotzone. */
int quib_ui_input_is_notif_pull(int y, int hotzone);

/* Touch injection. down != 0 places a contact that started at (x, y) held_ms ago, without
 * events; down == 0 lifts it without events. */
void quib_input_touch_set(int down, int x, int y, uint32_t held_ms);
/* Moves a contact placed or started earlier, without events. */
void quib_input_touch_move(int x, int y);
/* Lifts the contact and queues its gesture, exactly as a lifted finger does. */
void quib_input_touch_release(void);

/* ---- Main loop (main thread) -------------------------------------------------------------- */

/* The application's callbacks; any may be null. */
typedef struct quib_ui_events {
    void (*on_key)(int code, int pressed);
    void (*on_tap)(int x, int y);
    void (*on_swipe)(int direction, int distance, int reserved); /* reserved is 0 */
    void (*on_tick)(void);                                       /* at most every 16 ms */
    void (*on_edge_drag)(int start_x, int delta_x);
    void (*on_touch_down)(int x, int y);
    void (*on_touch_move)(int x, int y);
} quib_ui_events;

/* Runs until quib_ui_request_exit. A non-null table is copied and stays in force for later
 * calls; with null the last table given is used (none: no callback is called). Taps, swipes
 * and the other gestures of the first 500 ms are dropped; keys are not. */
void quib_ui_run(const quib_ui_events *events);
/* Ends quib_ui_run at its next check. */
void quib_ui_request_exit(void);
/* For nested loops: calls on_tick when more than 15 ms passed since the last tick. */
void quib_ui_feed_tick(void);
/* Marks the application as in use (at most every 500 ms; only on a real device). */
void quib_ui_activity_ping(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_INPUT_H */
