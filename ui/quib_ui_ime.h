/* quib_ui_ime: text entry with the on-screen keyboard.
 *
 * Main thread only. */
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
    int32_t mode;                     /* keyboard: 0 letters, else digits and symbols */
    char buf[QUIB_TEXT_INPUT_BYTES];  /* the starting text; the final one when confirmed */
    int32_t max_len;                  /* room for max_len - 1 characters; <= 0 means 255 */
    quib_text_change_fn on_change;    /* optional */
    void *user;                       /* passed to on_change */
} quib_text_input;

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_IME_H */
