/* gallery_page: the gallery's page and its list data; the list view's photo is the examples'
 * built-in picture, decoded by the kit's image library where there is one. Positions are fixed numbers on a 480x720 page, top to bottom: app bar,
 * tabs, buttons, toggles, slider and progress, text fields, list view beside a card and a
 * list, navigation bar. */
#include "gallery_page.h"

#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"

#ifdef EXAMPLE_HAVE_IMAGES
#include "example_icons.h"
#include "quib_image.h"
#endif

#include <stdio.h>
#include <string.h>

/* ---- Data ----------------------------------------------------------------------------------- */

static const char *const k_list_items[GALLERY_LIST_ITEMS] = {"Wi-Fi", "Sound", "Display", "Storage",
                                                             "About"};

/* Each trailing control and each icon type once, one-line rows and a disabled one; the
 * selected row is the one with the check. Row 0 sits above the scrolled view. Short texts:
 * a narrow view cuts what does not fit its text room. */
static const quib_listview_item k_rows[GALLERY_LISTVIEW_ROWS] = {
    {NULL, QUIB_LV_ICON_NONE, "Recent", NULL, QUIB_LV_TRAIL_NONE, 0, 1},
    {NULL, QUIB_LV_ICON_IMAGE, "Photo", "1 MB", QUIB_LV_TRAIL_CHEVRON, 0, 1},
    {NULL, QUIB_LV_ICON_FOLDER, "Music", "9 songs", QUIB_LV_TRAIL_SWITCH, 1, 1},
    {NULL, QUIB_LV_ICON_FILE, "Notes", "Chosen", QUIB_LV_TRAIL_CHECK, 0, 1},
    {NULL, QUIB_LV_ICON_NONE, "Old", "Off", QUIB_LV_TRAIL_MORE, 0, 0},
    {NULL, QUIB_LV_ICON_FILE, "Readme", NULL, QUIB_LV_TRAIL_SWITCH, 0, 1},
};

int gallery_list_item(int index, char *buf, int size, void *user) {
    (void)user;
    if (index < 0 || index >= GALLERY_LIST_ITEMS || !buf || size <= 0) return 0;
    snprintf(buf, (size_t)size, "%s", k_list_items[index]);
    return 1;
}

enum { ROW_PHOTO = 1 };

int gallery_listview_item(int index, quib_listview_item *out, void *user) {
    const gallery_page *page = user;
    if (index < 0 || index >= GALLERY_LISTVIEW_ROWS || !out) return 0;
    *out = k_rows[index];
    if (index == ROW_PHOTO && page) out->icon = page->photo;
    return 1;
}

void gallery_swatch_draw(quib_widget *w, const quib_theme *th, void *user) {
    (void)user;
    const uint32_t colours[4] = {th->primary, th->secondary, th->tertiary, th->error};
    const int step = (w->w - 8) / 4;
    const int side = w->h - 8 < step - 4 ? w->h - 8 : step - 4;
    quib_gfx_fill_round(w->x, w->y, w->w, w->h, 8, th->surface_container_high);
    for (int i = 0; i < 4; ++i)
        quib_gfx_fill_round(w->x + 4 + i * step + (step - side) / 2, w->y + (w->h - side) / 2, side,
                            side, side / 4, colours[i]);
    quib_widget_draw_state_layer(w, th);
}

/* ---- Palettes ------------------------------------------------------------------------------- */

static const char *const k_palette_names[GALLERY_PALETTES] = {"style0-light", "style0-dark",
                                                              "style1-light", "style1-dark"};

void gallery_set_palette(int i) {
    if (i < 0 || i >= GALLERY_PALETTES) return;
    (void)quib_theme_get(); /* the first read of the settings would replace the style */
    quib_ui_set_style(i / 2);
    quib_theme_set_mode(i % 2 ? QUIB_THEME_DARK : QUIB_THEME_LIGHT);
}

const char *gallery_palette_name(int i) {
    return i >= 0 && i < GALLERY_PALETTES ? k_palette_names[i] : "";
}

/* ---- Page ----------------------------------------------------------------------------------- */

/* A page under construction. Once one constructor has failed, the widgets that follow are
 * freed at once; the setters below take null as a no-op, so the build runs to its end. */
typedef struct builder {
    gallery_page *page;
    int failed;
} builder;

static quib_widget *keep(builder *b, quib_widget *w) {
    if (!w || b->failed || b->page->count >= GALLERY_MAX_WIDGETS) {
        b->failed = 1;
        quib_widget_free(w);
        return NULL;
    }
    b->page->widgets[b->page->count++] = w;
    return w;
}

static void build_bars(builder *b) {
    quib_widget *bar = keep(b, quib_topappbar_create(0, 0, GALLERY_W, 56, "Gallery"));
    b->page->bar = bar;
    quib_topappbar_set_back(bar, 1);
    quib_topappbar_add_action(bar, "Find");
    quib_topappbar_add_action(bar, "More");

    quib_widget *tabs = keep(b, quib_tabbar_create(0, 56, GALLERY_W, 48));
    quib_tabbar_add_tab(tabs, "Home");
    quib_tabbar_add_tab(tabs, "Files");
    quib_tabbar_add_tab(tabs, "Music");
    quib_tabbar_set_selected(tabs, 1);
    quib_widget *dot = keep(b, quib_badge_create(452, 70));
    quib_badge_set(dot, 0);

    quib_widget *nav = keep(b, quib_navigationbar_create(0, 656, GALLERY_W, 64));
    quib_navigationbar_add_item(nav, "Home");
    quib_navigationbar_add_item(nav, "Mail");
    quib_navigationbar_add_item(nav, "Me");
    quib_navigationbar_set_selected(nav, 0);
    quib_widget *count = keep(b, quib_badge_create(272, 684));
    quib_badge_set(count, 3);
}

static void build_buttons(builder *b) {
    static const char *const labels[] = {"Filled", "Tonal", "Outlined", "Text", "Elevated"};
    for (int v = 0; v <= QUIB_BTN_MAX_VARIANT; ++v) {
        quib_widget *btn = keep(b, quib_btn_create_variant(12 + (v % 3) * 156, 112 + (v / 3) * 48,
                                                           144, 40, labels[v], v));
        if (v == QUIB_BTN_FILLED) b->page->button = btn;
    }
    /* Option colours: fill, text, a border and a rounder corner of the application's. */
    quib_widget *own = keep(b, quib_btn_create(324, 160, 144, 40, "Colours"));
    quib_widget_opts o = {0};
    o.bg = 0x7A3E9D;
    o.fg = 0xFFF4D6;
    o.border = 0xF2B035;
    o.border_w = 1;
    o.radius = 20;
    quib_widget_set_opts(own, &o);

    quib_widget *off = keep(b, quib_btn_create(12, 208, 144, 40, "Disabled"));
    quib_widget_set_enabled(off, 0);
    quib_widget *down = keep(b, quib_btn_create(168, 208, 144, 40, "Pressed"));
    quib_widget_set_state(down, QUIB_STATE_PRESSED, 1);
    quib_widget *sel =
        keep(b, quib_btn_create_variant(324, 208, 144, 40, "Selected", QUIB_BTN_TONAL));
    quib_widget_set_selected(sel, 1);
}

static void build_toggles(builder *b) {
    keep(b, quib_switch_create(12, 261, 1));
    keep(b, quib_switch_create(76, 261, 0));
    quib_widget *checked = keep(b, quib_checkbox_create(144, 260));
    quib_widget_set_selected(checked, 1);
    keep(b, quib_checkbox_create(186, 260));
    quib_widget *chosen = keep(b, quib_radio_create(236, 260));
    quib_widget_set_selected(chosen, 1);
    keep(b, quib_radio_create(278, 260));
    quib_widget *swatch =
        keep(b, quib_widget_custom_create(324, 260, 144, 34, gallery_swatch_draw, NULL, NULL));
    quib_widget_set_state(swatch, QUIB_STATE_FOCUSED, 1);
}

static void build_values(builder *b) {
    keep(b, quib_slider_create(12, 306, 300, 0, 100, 40));
    keep(b, quib_progress_create(12, 352, 300, 4, 60));
    keep(b, quib_progress_circular_create(360, 330, 18, 70));
    keep(b, quib_fab_create(408, 302, 56, "Add"));
}

static char g_field_text[32];

static void build_fields(builder *b) {
    snprintf(g_field_text, sizeof g_field_text, "%s", "Hello");
    quib_widget *typed = keep(
        b, quib_textfield_create(12, 366, 222, 44, "Name", g_field_text, sizeof g_field_text, 0));
    quib_widget_set_state(typed, QUIB_STATE_FOCUSED, 1);
    keep(b, quib_textfield_create(246, 366, 222, 44, "Search", NULL, 0, 0));
    keep(b, quib_divider_create(0, 420, GALLERY_W, 0));
}

static void build_lists(builder *b) {
    quib_widget *view = keep(b, quib_listview_create(0, 428, 300, 224, GALLERY_LISTVIEW_ROWS,
                                                     gallery_listview_item, b->page,
                                                     QUIB_SEL_SINGLE));
    quib_listview_set_sel(view, 3);
    quib_listview_set_scroll(view, 56);
    keep(b, quib_divider_create(304, 428, 224, 1));

    quib_widget *card = keep(b, quib_card_create(312, 432, 160, 100));
    quib_widget *row = keep(b, quib_row_create(320, 440, 144, 84, 8));
    quib_card_set_content(card, row);
    quib_widget *in_row[] = {keep(b, quib_checkbox_create(0, 0)), keep(b, quib_layout_spacer(8, 8)),
                             keep(b, quib_switch_create(0, 0, 1))};
    for (size_t i = 0; i < sizeof in_row / sizeof in_row[0]; ++i) quib_layout_add(row, in_row[i]);
    quib_layout_arrange(row);

    quib_widget *list =
        keep(b, quib_list_create(312, 540, 160, 108, GALLERY_LIST_ITEMS, gallery_list_item, NULL));
    quib_list_set_item_h(list, 36);
    quib_list_set_selected(list, 1);
}

int gallery_page_build(gallery_page *page) {
    if (!page) return -1;
    memset(page, 0, sizeof *page);
    /* Every kind in its states takes all 720 rows: the page asks for full screen, so the
     * device's status bar leaves it the top rows too. */
    quib_ui_set_fullscreen(1);
    builder b = {page, 0};
#ifdef EXAMPLE_HAVE_IMAGES
    page->photo = quib_image_load_memory(example_icon_photo_png, example_icon_photo_png_size);
    if (!page->photo) b.failed = 1;
#endif
    build_bars(&b);
    build_buttons(&b);
    build_toggles(&b);
    build_values(&b);
    build_fields(&b);
    build_lists(&b);
    if (!b.failed) return 0;
    gallery_page_free(page);
    return -1;
}

void gallery_page_free(gallery_page *page) {
    if (!page) return;
    for (int i = page->count; i-- > 0;) quib_widget_free(page->widgets[i]);
#ifdef EXAMPLE_HAVE_IMAGES
    quib_image_free(page->photo);
#endif
    memset(page, 0, sizeof *page);
}
