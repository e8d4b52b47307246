/* quib_ui_label: a text label, the kit's own kind beside the nineteen of quib_ui_widget.h. It
 * shows a text of any length, of which the kit keeps its own copy, in a colour role of the
 * theme and a text size, aligned left, centred or right, on one line cut with "..." where the
 * box ends, or wrapped over lines at spaces.
 *
 * The record keeps the label's state in fields the kind has no other use for: text (the kit's
 * copy, freed by quib_widget_free) and len (its length in bytes), variant (QUIB_LABEL_ALIGN_*),
 * num (QUIB_LABEL_ROLE_*), item_h (the text size; 0 the theme's body size) and on (1 wraps).
 * Read them through the functions below.
 *
 * The text starts at the top of the box. On one line it is cut after its last character that
 * fits beside "..."; wrapped, lines are quib_ui_text_height high, break at spaces (a line feed
 * always breaks), a word longer than the line is cut between characters, lines after the first
 * that would end below the box are not drawn, and the last one drawn ends with "..." while text
 * remains. With a font loaded the cuts fall between UTF-8 characters; the built-in font draws a
 * cell a byte and cuts between bytes. Options: fg replaces the role's colour, bg fills the box.
 * A disabled label's text is dimmed towards the theme's background.
 *
 * Main thread only; like every widget function, each takes the widget first and does nothing,
 * or returns the neutral value stated, for a null widget or one of another kind. */
#ifndef QUIB_UI_LABEL_H
#define QUIB_UI_LABEL_H

#include "quib_ui_widget.h"

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

enum { QUIB_LABEL_ALIGN_LEFT = 0, QUIB_LABEL_ALIGN_CENTER = 1, QUIB_LABEL_ALIGN_RIGHT = 2 };

/* The theme's colour a label's text is drawn in (quib_ui_theme.h names each). */
enum {
    QUIB_LABEL_ROLE_ON_SURFACE = 0, /* the default */
    QUIB_LABEL_ROLE_ON_SURFACE_VARIANT = 1,
    QUIB_LABEL_ROLE_PRIMARY = 2,
    QUIB_LABEL_ROLE_SECONDARY = 3,
    QUIB_LABEL_ROLE_TERTIARY = 4,
    QUIB_LABEL_ROLE_ERROR = 5,
    QUIB_LABEL_ROLE_ON_PRIMARY = 6,
    QUIB_LABEL_ROLE_ON_PRIMARY_CONTAINER = 7,
    QUIB_LABEL_ROLE_ON_SECONDARY_CONTAINER = 8,
    QUIB_LABEL_ROLE_ON_TERTIARY_CONTAINER = 9,
    QUIB_LABEL_ROLE_ON_ERROR = 10,
    QUIB_LABEL_ROLE_ON_ERROR_CONTAINER = 11,
    QUIB_LABEL_ROLE_OUTLINE = 12,
    QUIB_LABEL_ROLE_INVERSE_ON_SURFACE = 13,
    QUIB_LABEL_ROLE_INVERSE_PRIMARY = 14,
    QUIB_LABEL_ROLE_COUNT = 15
};

/* A left-aligned, single-line label in on_surface at the theme's body size; a null text is
 * empty. Null when memory runs out. */
quib_widget *quib_label_create(int x, int y, int w, int h, const char *text);
/* Replaces the kit's copy with one of text (null: empty; text may be the label's own) and
 * marks the widget dirty. -1 for another kind or when memory runs out (the old text stays). */
int quib_label_set_text(quib_widget *l, const char *text);
/* The label's text; "" for another kind. Valid until the text is set again or the label freed. */
const char *quib_label_text(const quib_widget *l);
/* -1 for another kind or a role outside 0..QUIB_LABEL_ROLE_COUNT - 1; 0 otherwise. */
int quib_label_set_color_role(quib_widget *l, int role);
int quib_label_color_role(const quib_widget *l); /* -1 for another kind */
/* size <= 0 follows the theme's body size again. */
void quib_label_set_size(quib_widget *l, int size);
/* The size drawn: the one set, else the current theme's body size; 0 for another kind. */
int quib_label_size(const quib_widget *l);
/* -1 for another kind or align outside QUIB_LABEL_ALIGN_*; 0 otherwise. */
int quib_label_set_align(quib_widget *l, int align);
int quib_label_align(const quib_widget *l); /* -1 for another kind */
/* on != 0 wraps over lines, 0 keeps one line cut with "...". */
void quib_label_set_wrap(quib_widget *l, int on);
int quib_label_wrap(const quib_widget *l); /* 0 for another kind */

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_LABEL_H */
