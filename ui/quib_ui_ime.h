/* quib_ui_ime: text entry with the on-screen keyboard.
 *
 * The keyboard is a fixed panel over rows 420..719 of a 480x720 surface: a text strip with
 * the working text and a caret, and the keys of one of two layouts (letters, or digits and
 * symbols). An edit runs synchronously (quib_ui_text_input runs its own loop) or
 * asynchronously (the main loop feeds it taps and redraws it; the application closes it).
 * The rows under the panel are saved when an edit opens and put back when it closes.
 *
 * Main thread only, except quib_ime_active, which any thread may poll. */
#ifndef QUIB_UI_IME_H
#define QUIB_UI_IME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

enum { QUIB_TEXT_INPUT_BYTES = 256 };

/* Told of every change with the whole current text, valid during the call only. */
typedef void (*quib_text_change_fn)(const char *text, void *user);

/* A text-edit request. */
typedef struct quib_text_input {
    int32_t mode;                    /* keyboard: 0 letters, else digits and symbols */
    char buf[QUIB_TEXT_INPUT_BYTES]; /* the starting text; the final one when confirmed */
    int32_t max_len;                 /* room for max_len - 1 characters; <= 0 means 255 */
    quib_text_change_fn on_change;   /* optional */
    void *user;                      /* passed to on_change */
} quib_text_input;

/* 280 bytes where pointers are 8. */
#ifdef __cplusplus
static_assert(sizeof(quib_text_input) == 264 + 2 * sizeof(void *), "request layout");
#else
_Static_assert(sizeof(quib_text_input) == 264 + 2 * sizeof(void *), "request layout");
#endif

/* ---- Text entry ------------------------------------------------------------------------------ */

/* Opens an edit of req and returns at once; nothing for null. req must stay valid until the
 * edit is closed. An edit already open is replaced without restoring the rows under it. */
void quib_ui_text_input_async(quib_text_input *req);
/* Runs an edit to its end: 1 when answered with OK (the text is then in req->buf), 0 when
 * closed otherwise, and 0 for null. Events other than taps are discarded meanwhile. */
int quib_ui_text_input(quib_text_input *req);
/* 1 while an edit is open and not yet answered, else 0. Safe from any thread. */
int quib_ime_active(void);
/* The working text of the current or last edit; "" before the first. Never null. */
const char *quib_ime_text(void);
/* Ends the open edit, copying the working text into the request's buf when commit is
 * non-zero, and puts back the rows under the panel; nothing when no edit is open. */
void quib_ime_close(int commit);

/* ---- Keyboard -------------------------------------------------------------------------------- */

/* Draws the panel into the back buffer while an edit is open; nothing otherwise. */
void quib_ime_draw(void);
/* 1 when the tap is the keyboard's (every tap while an edit is open and unanswered, key or
 * not; a tap above the panel answers the edit unconfirmed); 0 otherwise. */
int quib_ime_handle_tap(int x, int y);

/* ---- Physical keys --------------------------------------------------------------------------- */

/* Lets a hardware keyboard type into an open edit (on != 0), or not (0, the default: every key
 * reaches the application's on_key, as without a keyboard). While on and an edit is open and
 * unanswered, the keys of a US layout type their character, with either shift held: letters,
 * digits, space and punctuation, through the on-screen keys' own path (the edit's maximum
 * length holds, and an edit in digits and symbols takes only the characters its layout has);
 * backspace deletes, enter answers OK and escape closes. Those keys, shift included, and the
 * later releases of the keys it took, are the edit's and reach no on_key; other keys (arrows,
 * tab, function keys) still do. Returns the previous setting, 1 or 0. */
int quib_ime_set_physical_keys(int on);
/* 1 when the key event (an evdev code; pressed 1, released 0) is the keyboard's as above, and
 * then applied to the edit; 0 when it is the application's. The main loop and the synchronous
 * edit call it for every key; a loop of the application's own may too. */
int quib_ime_handle_key(int code, int pressed);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_IME_H */
