/* quib_ui_widget: the retained widgets. One flat record for every kind, its state bits and
 * style options, the constructors of the nineteen kinds, their simple setters, and the row,
 * column and box layouts.
 *
 * Main thread only. Every function takes the widget first and does nothing, or returns the
 * neutral value stated, for a null widget or one of another kind. Setters never draw: they
 * mark the widget's rectangle dirty, and the page painter (quib_ui_draw.h) draws. The
 * application owns every widget a constructor returns and frees it with quib_widget_free. */
#ifndef QUIB_UI_WIDGET_H
#define QUIB_UI_WIDGET_H

#include "quib_ui_theme.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Kind codes. */
enum {
    QUIB_W_BTN = 0,
    QUIB_W_SLIDER = 1,
    QUIB_W_SWITCH = 2,
    QUIB_W_LIST = 3,
    QUIB_W_CUSTOM = 4,
    QUIB_W_LAYOUT = 5,
    QUIB_W_SPACER = 6,
    QUIB_W_TEXTFIELD = 7,
    QUIB_W_CARD = 8,
    QUIB_W_DIVIDER = 9,
    QUIB_W_BADGE = 10,
    QUIB_W_CHECKBOX = 11,
    QUIB_W_RADIO = 12,
    QUIB_W_PROGRESS = 13,
    QUIB_W_TOPAPPBAR = 14,
    QUIB_W_NAVIGATIONBAR = 15,
    QUIB_W_TABBAR = 16,
    QUIB_W_FAB = 17,
    QUIB_W_LISTVIEW = 18,
    /* The kit's own addition, apart from the nineteen above (quib_ui_label.h). */
    QUIB_W_LABEL = 64
};

/* State bits. */
enum {
    QUIB_STATE_ENABLED = 1,  /* cleared: drawn dimmed, never hit */
    QUIB_STATE_SELECTED = 2, /* selected, checked or on */
    QUIB_STATE_FOCUSED = 4,  /* focus outline (a text field while it is edited) */
    QUIB_STATE_PRESSED = 8   /* press feedback of buttons */
};

/* Button variants. */
enum {
    QUIB_BTN_FILLED = 0,
    QUIB_BTN_TONAL = 1,
    QUIB_BTN_OUTLINED = 2,
    QUIB_BTN_TEXT = 3,
    QUIB_BTN_ELEVATED = 4,
    QUIB_BTN_MAX_VARIANT = 4
};

/* Style options. Colours 0 mean the theme's own (so pure black cannot be chosen). */
typedef struct quib_widget_opts {
    uint32_t bg;      /* background colour */
    uint32_t fg;      /* text and foreground colour */
    uint32_t border;  /* border colour; 0: no custom border */
    int32_t border_w; /* a one-pixel border is drawn when > 0 */
    int32_t radius;   /* corner radius; negative: the kind's default */
    int32_t pad_x;    /* kept for the application; no widget reads it */
    int32_t pad_y;    /* vertical padding inside buttons when > 0 */
    int32_t margin_x; /* horizontal margin as a child of a row */
    int32_t margin_y; /* vertical margin as a child of a column */
    int32_t disabled; /* non-zero: applying the options disables the widget */
    int32_t selected; /* non-zero: applying the options selects it */
} quib_widget_opts;

/* A list view's row as its callback fills it (zeroed before each call). */
enum {
    QUIB_LV_ICON_NONE = 0,
    QUIB_LV_ICON_IMAGE = 1,
    QUIB_LV_ICON_FOLDER = 2,
    QUIB_LV_ICON_FILE = 3
};
enum {
    QUIB_LV_TRAIL_NONE = 0,
    QUIB_LV_TRAIL_CHEVRON = 1,
    QUIB_LV_TRAIL_SWITCH = 2,
    QUIB_LV_TRAIL_CHECK = 3,
    QUIB_LV_TRAIL_MORE = 4
};
enum { QUIB_SEL_NONE = 0, QUIB_SEL_SINGLE = 1, QUIB_SEL_MULTI = 2 };

typedef struct quib_listview_item {
    const void *icon;     /* image for QUIB_LV_ICON_IMAGE, handed to the image scaler */
    int32_t icon_type;    /* QUIB_LV_ICON_* */
    const char *title;    /* first line; may be null */
    const char *subtitle; /* second line; null or empty: a one-line row */
    int32_t trailing;     /* QUIB_LV_TRAIL_* */
    int32_t trailing_on;  /* state of a trailing switch */
    int32_t enabled;      /* 0: dimmed and untappable */
} quib_listview_item;

struct quib_widget;

/* Non-zero when the item exists; its text is then in buf (size bytes, zeroed before). */
typedef int (*quib_list_item_fn)(int index, char *buf, int size, void *user);
typedef void (*quib_list_tap_fn)(int index, void *user);
/* Non-zero when the item exists. */
typedef int (*quib_listview_item_fn)(int index, quib_listview_item *out, void *user);
typedef void (*quib_listview_tap_fn)(int index, int on_trailing, void *user);
typedef void (*quib_widget_draw_fn)(struct quib_widget *w, const quib_theme *theme, void *user);
/* Non-zero means hit. */
typedef int (*quib_widget_hit_fn)(struct quib_widget *w, int x, int y, void *user);

enum {
    QUIB_WIDGET_LABEL_BYTES = 128,
    QUIB_WIDGET_PLACEHOLDER_BYTES = 64,
    QUIB_WIDGET_MAX_CHILDREN = 32,
    QUIB_WIDGET_MAX_LABELS = 8,
    QUIB_WIDGET_SHORT_LABEL_BYTES = 24,
    QUIB_TEXTFIELD_MAX_CAP = 256
};

/* One record for every kind; a kind uses its own fields and leaves the others zero. Read it
 * through the functions below: the kit keeps its fields consistent. */
typedef struct quib_widget {
    int32_t kind;                         /* QUIB_W_* */
    int32_t x, y, w, h;                   /* surface pixels; hits are half-open */
    int32_t owner;                        /* activity active at creation */
    char label[QUIB_WIDGET_LABEL_BYTES];  /* button, FAB, top app bar title */
    int32_t min, max, value;              /* slider: min < max, min <= value <= max */
    int32_t on;                           /* switch; label: 1 wraps */
    int32_t count;                        /* list, list view: items */
    int32_t selected;                     /* list: selected item; list view: -1 none */
    quib_list_item_fn item_fn;            /* list */
    void *user;                           /* list, custom, list view */
    uint32_t state;                       /* QUIB_STATE_* */
    quib_widget_opts opts;                /* meaningful while has_opts */
    int32_t has_opts;                     /* 1 once options were set */
    quib_widget_draw_fn draw_fn;          /* custom */
    quib_widget_hit_fn hit_fn;            /* custom */
    int32_t dir;                          /* layout: 0 row, 1 column, 2 box */
    int32_t spacing;                      /* layout: gap between children, >= 0 */
    struct quib_widget *children[QUIB_WIDGET_MAX_CHILDREN]; /* layout; card: its content */
    int32_t nchild;                                         /* 0..32 */
    int32_t variant; /* button 0..4; divider 1 vertical; progress 1 circular; label align */
    char placeholder[QUIB_WIDGET_PLACEHOLDER_BYTES]; /* text field hint */
    char *text;         /* text field: the application's buffer; label: the kit's own copy */
    int32_t len;        /* text field, label: length of text */
    int32_t cap;        /* text field: buffer size with terminator, 1..256 */
    int32_t input_mode; /* text field: 0 letters, else digits and symbols */
    int32_t num;        /* badge: -1 hidden, 0 dot, > 0 number; progress -1 or 0..100;
                           label: colour role */
    int32_t item_h;     /* list, list view: item height; <= 0 the kind's default; label: text
                           size, 0 the theme's */
    int32_t scroll;     /* list, list view: offset along the list's axis */
    int32_t horizontal; /* list: 1 lazy row */
    int32_t back;       /* top app bar: back arrow shown */
    char labels[QUIB_WIDGET_MAX_LABELS][QUIB_WIDGET_SHORT_LABEL_BYTES]; /* actions, items, tabs */
    int32_t nlabels;                                                    /* 0..8 */
    int32_t current;                   /* navigation bar, tab bar: selected index */
    quib_list_tap_fn on_tap;           /* list */
    void *tap_user;                    /* list */
    quib_listview_item_fn lv_item_fn;  /* list view */
    int32_t sel_mode;                  /* list view: QUIB_SEL_* */
    uint32_t *sel_bits;                /* list view, multiple: bit i % 32 of word i / 32 */
    int32_t sel_words;                 /* words in sel_bits */
    quib_listview_tap_fn lv_on_tap;    /* list view */
    void *lv_tap_user;                 /* list view */
} quib_widget;

/* ---- State and options ------------------------------------------------------------------- */

/* Sets (on != 0) or clears the bits of mask and marks the widget dirty. */
void quib_widget_set_state(quib_widget *w, uint32_t mask, int on);
/* The state bits; 1 (enabled) for a null widget. */
uint32_t quib_widget_state(const quib_widget *w);
int quib_widget_enabled(const quib_widget *w); /* 0 for null */
void quib_widget_set_enabled(quib_widget *w, int on);
int quib_widget_selected(const quib_widget *w); /* 0 for null */
void quib_widget_set_selected(quib_widget *w, int on);
/* Stores the options, enables or disables and selects or deselects as they say, marks the
 * widget dirty; -1 when w or o is null. */
int quib_widget_set_opts(quib_widget *w, const quib_widget_opts *o);
/* The options as set (their disabled and selected as given then); without options all zero
 * but radius -1 and disabled/selected from the current state. -1 when w or out is null. */
int quib_widget_opts_get(const quib_widget *w, quib_widget_opts *out);
int quib_widget_owner(const quib_widget *w); /* 0 for null */
/* x, y, w, h into out; zeros for a null widget; nothing when out is null. */
void quib_widget_rect(const quib_widget *w, int out[4]);
int quib_widget_is_layout(const quib_widget *w);
int quib_widget_nchild(const quib_widget *w); /* 0 unless a layout */
/* Child i of a layout; null when out of range or not a layout. */
quib_widget *quib_widget_child_at(const quib_widget *w, int i);
/* For custom widgets: the disabled veil, else the pressed tint, then the focus outline. */
void quib_widget_draw_state_layer(const quib_widget *w, const quib_theme *th);
/* Unregisters and frees the widget; its children, a card's content and a text field's buffer
 * stay the application's. */
void quib_widget_free(quib_widget *w);

/* ---- Constructors (null when memory runs out) ------------------------------------------- */

quib_widget *quib_btn_create(int x, int y, int w, int h, const char *label);
/* variant outside 0..4 gives 0. */
quib_widget *quib_btn_create_variant(int x, int y, int w, int h, const char *label, int variant);
/* 40 high; max <= min becomes min + 1; value clamped into min..max. */
quib_widget *quib_slider_create(int x, int y, int w, int min, int max, int value);
/* 56 x 32; on also sets QUIB_STATE_SELECTED. */
quib_widget *quib_switch_create(int x, int y, int on);
/* One line of text per item, vertical, items 44 high, item 0 selected. */
quib_widget *quib_list_create(int x, int y, int w, int h, int count, quib_list_item_fn item_fn,
                              void *user);
/* item_h <= 0: 44 (column) or 60 (row). */
quib_widget *quib_lazycolumn_create(int x, int y, int w, int h, int item_h, int count,
                                    quib_list_item_fn item_fn, void *user);
quib_widget *quib_lazyrow_create(int x, int y, int w, int h, int item_h, int count,
                                 quib_list_item_fn item_fn, void *user);
/* Either callback may be null. */
quib_widget *quib_widget_custom_create(int x, int y, int w, int h, quib_widget_draw_fn draw_fn,
                                       quib_widget_hit_fn hit_fn, void *user);
/* A negative spacing counts as 0. */
quib_widget *quib_row_create(int x, int y, int w, int h, int spacing);
quib_widget *quib_column_create(int x, int y, int w, int h, int spacing);
quib_widget *quib_box_create(int x, int y, int w, int h);
/* An invisible child of max(0, w) x max(0, h), placed by its layout. */
quib_widget *quib_layout_spacer(int w, int h);
/* buf stays the application's and must hold cap bytes; cap <= 0 or > 256 gives 256. */
quib_widget *quib_textfield_create(int x, int y, int w, int h, const char *placeholder,
                                   char *buf, int cap, int input_mode);
quib_widget *quib_card_create(int x, int y, int w, int h);
/* length x 1, or 1 x length when vertical; 1 x 1 when length <= 0. */
quib_widget *quib_divider_create(int x, int y, int length, int vertical);
/* A dot centred on (x, y); quib_badge_set gives it a number. */
quib_widget *quib_badge_create(int x, int y);
quib_widget *quib_checkbox_create(int x, int y); /* 34 x 34 */
quib_widget *quib_radio_create(int x, int y);    /* 34 x 34 */
/* thickness <= 0 gives 4; value < 0 indeterminate, above 100 is 100. */
quib_widget *quib_progress_create(int x, int y, int w, int thickness, int value);
/* Occupies (cx - r - 3, cy - r - 3) with sides 2 * (r + 3). */
quib_widget *quib_progress_circular_create(int cx, int cy, int r, int value);
/* size <= 0 gives 48. */
quib_widget *quib_fab_create(int x, int y, int size, const char *label);
quib_widget *quib_topappbar_create(int x, int y, int w, int h, const char *title);
quib_widget *quib_navigationbar_create(int x, int y, int w, int h);
quib_widget *quib_tabbar_create(int x, int y, int w, int h);
/* count < 0 gives 0; sel_mode outside 0..2 gives QUIB_SEL_NONE; rows 56 high, none selected. */
quib_widget *quib_listview_create(int x, int y, int w, int h, int count,
                                  quib_listview_item_fn item_fn, void *user, int sel_mode);

/* ---- Setters and getters ------------------------------------------------------------------ */

/* -1 for another kind or v outside 0..4; 0 otherwise. */
int quib_btn_set_variant(quib_widget *b, int v);
void quib_textfield_set_placeholder(quib_widget *t, const char *s);
/* The field's text; "" when there is none. */
const char *quib_textfield_text(const quib_widget *t);
/* Edits the text with the on-screen keyboard, echoing every change into the field; returns
 * non-zero when the user confirmed (0 for another kind). */
int quib_textfield_activate(quib_widget *t);
/* The card's content (not positioned, not repainted); null is ignored, and so is a content
 * that is the card or holds it. */
void quib_card_set_content(quib_widget *c, quib_widget *content);
/* n < 0 hides, 0 is a dot, > 0 a number; marks the 32 x 32 square centred on the badge. */
void quib_badge_set(quib_widget *b, int n);
void quib_progress_set(quib_widget *p, int v);
void quib_topappbar_set_title(quib_widget *t, const char *s);
void quib_topappbar_set_back(quib_widget *t, int on);
/* The new label's index; -1 when 8 exist. */
int quib_topappbar_add_action(quib_widget *t, const char *s);
int quib_navigationbar_add_item(quib_widget *n, const char *s);
int quib_tabbar_add_tab(quib_widget *t, const char *s);
/* i clamped into the labels (-1 when there are none). */
void quib_navigationbar_set_selected(quib_widget *n, int i);
void quib_tabbar_set_selected(quib_widget *t, int i);
int quib_navigationbar_selected(const quib_widget *n); /* 0 for another kind */

/* ---- Layouts --------------------------------------------------------------------------------- */

/* 0 after appending; -1 for a null or non-layout container, a null child, a full layout (32),
 * a child already in it, or one that is the layout or holds it through layouts and cards (a
 * cycle). Positions nothing. */
int quib_layout_add(quib_widget *layout, quib_widget *child);
/* Places the children along the main axis (with their main-axis margins and the spacing),
 * centred on the other; a box stacks them at its origin; nested layouts are arranged from
 * their new place. Resizes and repaints nothing. */
void quib_layout_arrange(quib_widget *layout);

/* ---- Drawing ----------------------------------------------------------------------------- */

/* Draws the widget from the current theme, clipped to its rectangle: its kind's look in its
 * state (a button also as the finger on it shows), the disabled veil last. The page painter
 * calls it; a layout draws its children, a card its content. */
void quib_widget_draw(quib_widget *w);

/* ---- Hit testing, press feedback and values ----------------------------------------------- */

/* 1 when the point hits the widget: never for null, a widget of another activity or a
 * disabled one; a custom widget's hit callback decides for it; else its rectangle. */
int quib_widget_hit(const quib_widget *w, int px, int py);
/* Press feedback of buttons: shows the button under the finger pressed, deeper once held
 * past the long-press time, and released when the finger lifts or slides off. The main loop
 * calls it on every pass. */
void quib_widget_touch_refresh(void);
int quib_btn_pressed(const quib_widget *b);
/* v clamped into min..max; marks dirty when the value changes. */
void quib_slider_set(quib_widget *s, int v);
int quib_slider_get(const quib_widget *s); /* 0 for another kind */
/* Sets on and the selected state with it; marks dirty. */
void quib_switch_set(quib_widget *s, int on);
int quib_switch_get(const quib_widget *s); /* 0 for another kind */
/* -1 nothing, -2 the back arrow, else the index of the action hit. */
int quib_topappbar_hit(const quib_widget *t, int px, int py);
/* The index of the item or tab hit, or -1. */
int quib_navigationbar_hit(const quib_widget *n, int px, int py);
int quib_tabbar_hit(const quib_widget *t, int px, int py);

/* ---- Lists ------------------------------------------------------------------------------------ */

/* count x item height less what the list shows; 0 for another kind. */
int quib_list_max_scroll(const quib_widget *l);
/* s clamped to 0..max; marks dirty when it changes. */
void quib_list_set_scroll(quib_widget *l, int s);
int quib_list_scroll(const quib_widget *l);
void quib_list_scroll_by(quib_widget *l, int d);
/* v > 0 is stored; returns the stored height (0: the default); -1 for another kind. */
int quib_list_set_item_h(quib_widget *l, int v);
/* The item under the point, or -1. */
int quib_list_hit_index(const quib_widget *l, int px, int py);
/* i clamped to 0..count - 1 (only to 0 and above when the list is empty). */
void quib_list_set_selected(quib_widget *l, int i);
int quib_list_selected(const quib_widget *l); /* -1 for another kind */
void quib_list_set_on_tap(quib_widget *l, quib_list_tap_fn on_tap, void *user);
/* Selects the item under the point and tells on_tap; the index or -1. */
int quib_list_tap_at(quib_widget *l, int px, int py);

int quib_listview_set_item_h(quib_widget *v, int h);
/* A new count (negative counts as 0) clears a multiple selection and one past the end. */
void quib_listview_set_count(quib_widget *v, int n);
int quib_listview_max_scroll(const quib_widget *v);
void quib_listview_set_scroll(quib_widget *v, int s);
int quib_listview_scroll(const quib_widget *v);
void quib_listview_scroll_by(quib_widget *v, int d);
/* Single mode: selects i (negative: none); multiple: toggles i, or clears all for i < 0;
 * no selection mode: nothing. */
void quib_listview_set_sel(quib_widget *v, int i);
/* The selected indices in ascending order, at most max; the number written. */
int quib_listview_get_sel(const quib_widget *v, int *out, int max);
int quib_listview_sel_count(const quib_widget *v);
/* The enabled row under the point, or -1. */
int quib_listview_hit(const quib_widget *v, int px, int py);
/* 1 when the point is on a row's trailing control. */
int quib_listview_hit_op(const quib_widget *v, int px, int py);
void quib_listview_set_on_tap(quib_widget *v, quib_listview_tap_fn fn, void *user);
/* Changes the selection by mode and tells the callback (also in no selection mode); the row
 * or -1. */
int quib_listview_tap_at(quib_widget *v, int px, int py);

/* ---- Provided outside the kit ---------------------------------------------------------------
 * Optional: an image scaler that draws image into the box (x, y, w, h). The kit binds it
 * weakly; without it, list-view image icons are not drawn. */
int quib_ui_img_scaled(int x, int y, int w, int h, const void *image);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_WIDGET_H */
