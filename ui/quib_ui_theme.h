/* quib_ui_theme: the theme record every drawing function takes its colours, text sizes and
 * corner radii from; four palettes (light and dark in two styles) chosen from the settings
 * file "/usr/data/quib/settings.conf": a manual light or dark choice or a daily dark period,
 * a style and a background colour. Applications can change mode and style at run time and
 * be told of such changes.
 *
 * Main thread only: no function here is safe to call from two threads at once. The settings
 * are read on the first call that needs them and again after quib_theme_reload. */
#ifndef QUIB_UI_THEME_H
#define QUIB_UI_THEME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

enum { QUIB_THEME_LIGHT = 0, QUIB_THEME_DARK = 1, QUIB_THEME_AUTO = 2 };

/* Colours are 0xRRGGBB; sizes are text sizes; radii are pixels. Order and width are part of
 * the interface. Fields marked (app) are offered to applications; the kit draws without them. */
typedef struct quib_theme {
    uint32_t bg;                        /* page and status-bar background */
    uint32_t fg;                        /* status-bar texts and icons, swipe hint */
    uint32_t accent;                    /* line under the collapsed status-bar strip */
    uint32_t fg_muted;                  /* status-bar separator, Bluetooth icon */
    uint32_t title_size;                /* title text size */
    uint32_t body_size;                 /* body text size */
    uint32_t primary;                   /* filled controls, focus, progress */
    uint32_t on_primary;                /* text and marks on primary */
    uint32_t primary_container;         /* selected button, floating action button */
    uint32_t on_primary_container;      /* text on primary_container */
    uint32_t secondary;                 /* (app) */
    uint32_t on_secondary;              /* (app) */
    uint32_t secondary_container;       /* tonal button, navigation indicator */
    uint32_t on_secondary_container;    /* text on secondary_container */
    uint32_t tertiary;                  /* (app) */
    uint32_t on_tertiary;               /* (app) */
    uint32_t tertiary_container;        /* (app) */
    uint32_t on_tertiary_container;     /* (app) */
    uint32_t surface;                   /* tab bar and list backgrounds */
    uint32_t on_surface;                /* main text on surfaces, press tint, disabled overlay */
    uint32_t surface_variant;           /* progress track */
    uint32_t on_surface_variant;        /* secondary text, slider track, switch off */
    uint32_t surface_container_lowest;  /* text field background */
    uint32_t surface_container_low;     /* cards, elevated button, keyboard keys */
    uint32_t surface_container;         /* navigation bar background */
    uint32_t surface_container_high;    /* top app bar, keyboard header strip */
    uint32_t surface_container_highest; /* dialog card, bottom sheet, keyboard panel */
    uint32_t surface_dim;               /* (app) */
    uint32_t surface_bright;            /* (app) */
    uint32_t surface_tint;              /* (app) */
    uint32_t outline;                   /* outlines of buttons, fields, check boxes, dialogs */
    uint32_t outline_variant;           /* dividers and separator lines */
    uint32_t scrim;                     /* (app) */
    uint32_t error;                     /* badge fill */
    uint32_t on_error;                  /* badge number */
    uint32_t error_container;           /* (app) */
    uint32_t on_error_container;        /* (app) */
    uint32_t inverse_surface;           /* (app) */
    uint32_t inverse_on_surface;        /* (app) */
    uint32_t inverse_primary;           /* (app) */
    uint32_t shadow;                    /* (app) */
    uint32_t radius;                    /* medium corner radius (app) */
    uint32_t radius_large;              /* cards, dialog cards, bottom sheets */
    uint32_t radius_small;              /* small corner radius (app) */
    uint32_t style;                     /* the style the record belongs to, 0 or 1 (app) */
} quib_theme;

#ifdef __cplusplus
static_assert(sizeof(quib_theme) == 45 * 4, "quib_theme is 45 words");
#else
_Static_assert(sizeof(quib_theme) == 45 * 4, "quib_theme is 45 words");
#endif

/* Told of a mode or style change with the stored mode (which may be QUIB_THEME_AUTO; call
 * quib_theme_get for the effective palette). */
typedef void (*quib_theme_listener)(int mode);

/* The current record: the current style's dark palette when the mode resolves to dark, else
 * its light one; in QUIB_THEME_AUTO the local time of day decides on every call. Never null;
 * the pointer stays valid for the life of the process, its contents change on reload. */
const quib_theme *quib_theme_get(void);
/* QUIB_THEME_LIGHT, QUIB_THEME_DARK or QUIB_THEME_AUTO, not resolved. */
int quib_theme_get_mode(void);
/* Values outside 0..2 and the current mode are ignored; otherwise sets the mode and tells
 * the listeners. The settings file is not written. */
void quib_theme_set_mode(int mode);
/* The next call that needs the settings reads the file again, replacing any mode or style
 * set since. No listener is told. */
void quib_theme_reload(void);
/* A copy of the style-0 palette for mode (dark when it resolves to dark, else light), with
 * the background colours of the settings applied. */
quib_theme quib_theme_defaults(int mode);

/* The current style, 0 or 1. */
int quib_ui_style(void);
/* style limited to 0..1; a change tells the listeners. Before the settings are first read
 * the value is replaced by the file's. */
void quib_ui_set_style(int style);

/* Ignored for null, an fn already registered, or when 8 are registered. */
void quib_theme_add_listener(quib_theme_listener fn);
/* The first entry equal to fn is replaced by the last one; nothing when fn is absent. */
void quib_theme_remove_listener(quib_theme_listener fn);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_THEME_H */
