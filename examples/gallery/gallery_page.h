/* gallery_page: one 480x720 page that shows every widget kind of the kit in its interesting
 * states, built from the public headers alone. The gallery program paints it in the four
 * palettes; the benchmarks and the golden test build the same page, so the pictures in the
 * README, the figures and the reference frames all show one thing. */
#ifndef GALLERY_PAGE_H
#define GALLERY_PAGE_H

#include "quib_ui_widget.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GALLERY_W = 480, GALLERY_H = 720, GALLERY_MAX_WIDGETS = 48, GALLERY_PALETTES = 4 };

typedef struct gallery_page {
    quib_widget *widgets[GALLERY_MAX_WIDGETS]; /* every widget of the page, freed with it */
    int count;
    quib_widget *button; /* a filled button that nothing overlaps: the region-repaint case */
    quib_widget *bar;    /* the top app bar, whose back arrow leaves */
    struct quib_image *photo; /* the list view's photo; null without the image library */
} gallery_page;

/* Builds the page for the active activity at (0, 0) of a surface of at least 480 x 720, in
 * full screen: the page needs every row, the status bar's too. 0 on success; -1 when memory
 * ran out, and nothing is left registered then. */
int gallery_page_build(gallery_page *page);
/* Frees every widget of the page; the record is then empty. */
void gallery_page_free(gallery_page *page);

/* Palette i of 0..3 is style i / 2 in light (even i) or dark (odd i) mode; the settings are
 * read first, so that they replace nothing afterwards. Other values change nothing. */
void gallery_set_palette(int i);
/* "style0-light", "style0-dark", "style1-light", "style1-dark"; "" for other values. */
const char *gallery_palette_name(int i);

/* The callbacks the page's list and list view use, for scenes of their own. The list view's
 * user is a built page, whose photo the photo row shows, or null: the row then has no icon. */
enum { GALLERY_LIST_ITEMS = 5, GALLERY_LISTVIEW_ROWS = 6 };
int gallery_list_item(int index, char *buf, int size, void *user);
int gallery_listview_item(int index, quib_listview_item *out, void *user);
/* A custom widget's drawing: the theme's four accent colours as swatches, then the kit's
 * state layer, so the custom kind shows disabled, pressed and focused like the others. */
void gallery_swatch_draw(quib_widget *w, const quib_theme *theme, void *user);

#ifdef __cplusplus
}
#endif

#endif /* GALLERY_PAGE_H */
