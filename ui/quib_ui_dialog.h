/* quib_ui_dialog: modal dialogs (a message, a list of rows, or a text input that opens the
 * on-screen keyboard) and the bottom sheet. Each runs its own loop over the event queue until
 * it is answered, over a dimmed copy of the screen, and then puts back the whole back buffer
 * exactly as it was when it opened.
 *
 * Main thread only, except quib_dialog_active, which any thread may poll. */
#ifndef QUIB_UI_DIALOG_H
#define QUIB_UI_DIALOG_H

#include "quib_ui_ime.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Dialog kinds; any other value behaves as a message, except for quib_dialog_confirm. */
enum { QUIB_DLG_MESSAGE = 0, QUIB_DLG_LIST = 1, QUIB_DLG_INPUT = 2 };

enum { QUIB_DIALOG_TITLE_BYTES = 96, QUIB_DIALOG_MAX_ITEMS = 32, QUIB_DIALOG_ITEM_BYTES = 64 };

/* A dialog. Read it through the functions below. */
typedef struct quib_dialog {
    int32_t kind;                                              /* QUIB_DLG_* */
    char title[QUIB_DIALOG_TITLE_BYTES];                       /* cut to 95 bytes */
    char items[QUIB_DIALOG_MAX_ITEMS][QUIB_DIALOG_ITEM_BYTES]; /* lines or rows, 63 bytes */
    int32_t count;                                             /* 0..32 */
    int32_t selected;                                          /* list row; -1 for none */
    int32_t result;                                            /* the answer */
    int32_t done;                                              /* set once answered or closed */
    quib_text_input input;                                     /* the text the input dialog edits */
    int32_t has_input;                                         /* 1 after quib_dialog_set_ime */
    quib_text_input *caller_input; /* written back after every edit; may be null */
} quib_dialog;

/* A bottom sheet: a panel of rows along the bottom edge. */
typedef struct quib_sheet {
    char title[QUIB_DIALOG_TITLE_BYTES];                       /* cut to 95 bytes */
    char items[QUIB_DIALOG_MAX_ITEMS][QUIB_DIALOG_ITEM_BYTES]; /* rows, cut to 63 bytes */
    int32_t count;                                             /* 0..32 */
    int32_t height;   /* requested panel height; 0: as high as its rows need */
    int32_t selected; /* answer of the last opening: a row, or -1 */
    int32_t done;     /* set once answered */
} quib_sheet;

/* ---- Dialog ------------------------------------------------------------------------------- */

/* A zeroed dialog of kind with the title copied (none for null), selected -1; null without
 * memory. Free it with quib_dialog_free. */
quib_dialog *quib_dialog_create(int kind, const char *title);
/* Replaces the items with the non-null ones among the first n (at most 32; null entries take
 * no slot) and stores selected as given; items null leaves none. Nothing for a null dialog. */
void quib_dialog_set_items(quib_dialog *d, const char **items, int n, int selected);
/* The dialog edits a copy of req and writes its text back into req after every edit,
 * confirmed or not; req's own change callback is not called. Nothing unless both are set. */
void quib_dialog_set_ime(quib_dialog *d, quib_text_input *req);
/* Runs the dialog until it is answered or closed, then puts the screen back. Nothing for null. */
void quib_dialog_show(quib_dialog *d);
/* The answer: 1 for OK (message), the confirmed row (list), the keyboard's answer for OK
 * (input); 0 otherwise, and 0 for null. */
int quib_dialog_result(quib_dialog *d);
/* Shows a message dialog and returns 1 when it was answered with OK, else 0; 0 at once,
 * showing nothing, for null or a kind other than QUIB_DLG_MESSAGE. */
int quib_dialog_confirm(quib_dialog *d);
/* A running quib_dialog_show returns after its current pass with the answer it has (0 unless
 * answered). Nothing for null. */
void quib_dialog_close(quib_dialog *d);
/* Frees the dialog; the caller's text-input request is left as it is. Nothing for null. */
void quib_dialog_free(quib_dialog *d);
/* 1 from the moment a dialog or sheet has emptied the event queue on opening until it is
 * answered (also while an input dialog's keyboard runs), else 0. Safe from any thread: a tap
 * injected once this says 1 is taken by the dialog. */
int quib_dialog_active(void);

/* ---- Bottom sheet ------------------------------------------------------------------------- */

/* A zeroed sheet with the title copied (none for null) and height (negative stored as 0);
 * null without memory. Free it with quib_sheet_free. */
quib_sheet *quib_sheet_create(const char *title, int height);
/* Appends a row (empty for null text) and returns its index; -1 for a null sheet or one that
 * already holds 32 rows. */
int quib_sheet_add_item(quib_sheet *s, const char *text);
/* Runs the sheet until one tap answers it, then puts the screen back: the tapped row, or -1
 * when dismissed (a tap above the panel or a back swipe), and -1 for null. */
int quib_sheet_open(quib_sheet *s);
/* Frees the sheet. Nothing for null. */
void quib_sheet_free(quib_sheet *s);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_DIALOG_H */
