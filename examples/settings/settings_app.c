/* settings_app: the settings screen. Positions are fixed numbers on a 480x720 page below the
 * device's status bar, top to bottom: app bar, the list of settings, the device name's field
 * (above row 420, so that it stays in sight while the keyboard covers the rows below), the
 * brightness slider under its caption and value, and a hint at the bottom.
 * The screen's activity opts in to the kit's standard behaviour: the slider follows the finger,
 * the field opens the keyboard, the back arrow ends the program, and the list reports its rows;
 * what is left here is what a change means. The list's rows are drawn from the state below
 * whenever the list is painted, so changing a setting is storing it and repainting the list.
 * Built with the kit's image library (EXAMPLE_HAVE_IMAGES), each row leads with an icon the
 * program carries in itself. */
#include "settings_app.h"

#include "quib_ui_activity.h"
#include "quib_ui_behave.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_label.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#ifdef EXAMPLE_HAVE_IMAGES
#include "example_icons.h"
#include "quib_image.h"
#endif

#include <stdio.h>
#include <string.h>

enum { PAGE_W = 480, BAR_H = 56, ROW_H = 52, MARGIN = 16, NAME_BYTES = 32 };
enum { ROW_WIFI, ROW_BLUETOOTH, ROW_DARK, ROW_STYLE, ROW_NAME, ROW_COUNT };
enum { LIST_Y = BAR_H, LIST_H = ROW_COUNT * ROW_H };
enum { FIELD_Y = LIST_Y + LIST_H + 12, FIELD_H = 48 };
enum { BRIGHT_Y = FIELD_Y + FIELD_H + 24, SLIDER_Y = BRIGHT_Y + 32, SLIDER_X = 24 };
enum { SLIDER_W = PAGE_W - 2 * SLIDER_X, SLIDER_H = 40, HINT_Y = 680, LABEL_H = 28 };

/* Rows down from the status bar's bottom edge (top), which is fixed when the screen is built. */
static struct {
    int built;
    int top;
    int activity, opted; /* the screen's activity, and whether the build opted it in */
    quib_widget *bar, *list, *name_field, *divider, *slider;
    quib_widget *brightness_caption, *brightness_value, *hint;
    int wifi, bluetooth;
    char name[NAME_BYTES]; /* the field's buffer: the edit lands here */
} g;

/* ---- Icons ---------------------------------------------------------------------------------- */

#ifdef EXAMPLE_HAVE_IMAGES
/* The rows' icons, decoded when the screen is built: the list draws them whenever it is
 * painted, and drawing must not decode. */
static quib_image *g_icons[ROW_COUNT];

static const void *row_icon(int index) {
    return g_icons[index];
}

static void load_icons(int *failed) {
    static const struct {
        const unsigned char *png;
        const size_t *size;
    } k_icons[ROW_COUNT] = {
        [ROW_WIFI] = {example_icon_wifi_png, &example_icon_wifi_png_size},
        [ROW_BLUETOOTH] = {example_icon_bluetooth_png, &example_icon_bluetooth_png_size},
        [ROW_DARK] = {example_icon_dark_mode_png, &example_icon_dark_mode_png_size},
        [ROW_STYLE] = {example_icon_palette_png, &example_icon_palette_png_size},
        [ROW_NAME] = {example_icon_pencil_png, &example_icon_pencil_png_size},
    };
    for (int i = 0; i < ROW_COUNT; ++i) {
        g_icons[i] = quib_image_load_memory(k_icons[i].png, *k_icons[i].size);
        if (!g_icons[i]) *failed = 1;
    }
}

static void free_icons(void) {
    for (int i = 0; i < ROW_COUNT; ++i) {
        quib_image_free(g_icons[i]);
        g_icons[i] = NULL;
    }
}
#else
static const void *row_icon(int index) {
    (void)index;
    return NULL;
}

static void load_icons(int *failed) {
    (void)failed;
}

static void free_icons(void) {}
#endif

/* ---- Rows ----------------------------------------------------------------------------------- */

static int dark_mode(void) {
    return quib_theme_get_mode() == QUIB_THEME_DARK;
}

static void row(quib_listview_item *out, const char *title, const char *subtitle, int trailing,
                int on) {
    out->title = title;
    out->subtitle = subtitle;
    out->trailing = trailing;
    out->trailing_on = on;
    out->enabled = 1;
}

static int settings_row(int index, quib_listview_item *out, void *user) {
    (void)user;
    if (index >= 0 && index < ROW_COUNT && row_icon(index)) {
        out->icon = row_icon(index);
        out->icon_type = QUIB_LV_ICON_IMAGE;
    }
    switch (index) {
    case ROW_WIFI:
        row(out, "Wi-Fi", g.wifi ? "Connected" : "Off", QUIB_LV_TRAIL_SWITCH, g.wifi);
        return 1;
    case ROW_BLUETOOTH:
        row(out, "Bluetooth", g.bluetooth ? "On" : "Off", QUIB_LV_TRAIL_SWITCH, g.bluetooth);
        return 1;
    case ROW_DARK:
        row(out, "Dark mode", dark_mode() ? "Dark palette" : "Light palette", QUIB_LV_TRAIL_SWITCH,
            dark_mode());
        return 1;
    case ROW_STYLE:
        row(out, "Colour style", quib_ui_style() ? "Style 2" : "Style 1", QUIB_LV_TRAIL_CHEVRON, 0);
        return 1;
    case ROW_NAME:
        row(out, "Device name", g.name, QUIB_LV_TRAIL_CHEVRON, 0);
        return 1;
    default:
        return 0;
    }
}

static void repaint_list(void) {
    quib_ui_invalidate(g.list->x, g.list->y, g.list->w, g.list->h);
}

/* A tap on the field edits it through the kit's behaviour (name_edited); the row edits it
 * here, the keyboard's own loop running until the edit is answered. */
static void edit_name(void) {
    quib_textfield_activate(g.name_field);
    quib_ui_invalidate(g.name_field->x, g.name_field->y, g.name_field->w, g.name_field->h);
    repaint_list();
}

/* The field's edit landed in g.name: the row shows it too. */
static void name_edited(quib_widget *w, int len, void *user) {
    (void)w;
    (void)len;
    (void)user;
    repaint_list();
}

static void row_tapped(int index, int on_trailing, void *user) {
    (void)on_trailing;
    (void)user;
    switch (index) {
    case ROW_WIFI:
        g.wifi = !g.wifi;
        repaint_list();
        break;
    case ROW_BLUETOOTH:
        g.bluetooth = !g.bluetooth;
        repaint_list();
        break;
    case ROW_DARK: /* every colour changes: the opted-in page repaints itself whole */
        quib_theme_set_mode(dark_mode() ? QUIB_THEME_LIGHT : QUIB_THEME_DARK);
        break;
    case ROW_STYLE:
        quib_ui_set_style(!quib_ui_style());
        break;
    case ROW_NAME:
        edit_name();
        break;
    default:
        break;
    }
}

/* ---- Brightness ------------------------------------------------------------------------------ */

/* The value label beside the caption follows the slider; the label repaints itself. */
static void show_brightness(int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    quib_label_set_text(g.brightness_value, text);
}

static void brightness_changed(quib_widget *w, int value, void *user) {
    (void)w;
    (void)user;
    show_brightness(value);
}

static quib_widget *label(int x, int y, int w, const char *text, int align, int role, int *failed) {
    quib_widget *l = quib_label_create(x, y, w, LABEL_H, text);
    if (!l) {
        *failed = 1;
        return NULL;
    }
    quib_label_set_align(l, align);
    quib_label_set_color_role(l, role);
    return l;
}

/* ---- Screen ---------------------------------------------------------------------------------- */

static quib_widget *keep(quib_widget *w, int *failed) {
    if (!w) *failed = 1;
    return w;
}

int settings_app_build(void) {
    if (g.built) return 0;
    memset(&g, 0, sizeof g);
    g.top = quib_ui_statusbar_height();
    g.wifi = 1;
    snprintf(g.name, sizeof g.name, "%s", "quib");
    int failed = 0;
    load_icons(&failed);
    g.bar = keep(quib_topappbar_create(0, g.top, PAGE_W, BAR_H, "Settings"), &failed);
    quib_topappbar_set_back(g.bar, 1);
    g.list = keep(quib_listview_create(0, g.top + LIST_Y, PAGE_W, LIST_H, ROW_COUNT, settings_row,
                                       NULL, QUIB_SEL_NONE),
                  &failed);
    quib_listview_set_item_h(g.list, ROW_H);
    quib_listview_set_on_tap(g.list, row_tapped, NULL);
    g.name_field = keep(quib_textfield_create(MARGIN, g.top + FIELD_Y, PAGE_W - 2 * MARGIN, FIELD_H,
                                              "Device name", g.name, NAME_BYTES, 0),
                        &failed);
    g.divider = keep(quib_divider_create(0, g.top + BRIGHT_Y - 12, PAGE_W, 0), &failed);
    g.slider = keep(quib_slider_create(SLIDER_X, g.top + SLIDER_Y, SLIDER_W, 0, 100, 60), &failed);
    quib_widget_set_on_change(g.name_field, name_edited, NULL);
    quib_widget_set_on_change(g.slider, brightness_changed, NULL);
    const int half = PAGE_W / 2;
    g.brightness_caption = label(MARGIN, g.top + BRIGHT_Y, half - MARGIN, "Brightness",
                                 QUIB_LABEL_ALIGN_LEFT, QUIB_LABEL_ROLE_ON_SURFACE, &failed);
    g.brightness_value = label(half, g.top + BRIGHT_Y, half - MARGIN, "", QUIB_LABEL_ALIGN_RIGHT,
                               QUIB_LABEL_ROLE_ON_SURFACE_VARIANT, &failed);
    show_brightness(quib_slider_get(g.slider));
    g.hint = label(0, HINT_Y, PAGE_W, "Swipe right from the left edge to leave",
                   QUIB_LABEL_ALIGN_CENTER, QUIB_LABEL_ROLE_ON_SURFACE_VARIANT, &failed);
    /* Opted in last, so that setting the screen up notes nothing to repaint. */
    g.activity = quib_ui_activity_active();
    if (!quib_ui_behave_activity_on(g.activity)) {
        if (quib_ui_behave_activity(g.activity, 1) == 0)
            g.opted = 1;
        else
            failed = 1;
    }
    g.built = 1;
    if (failed) settings_app_free();
    return failed ? -1 : 0;
}

void settings_app_free(void) {
    if (!g.built) return;
    if (g.opted) quib_ui_behave_activity(g.activity, 0);
    quib_widget *const widgets[] = {g.hint,       g.brightness_value, g.brightness_caption,
                                    g.slider,     g.divider,          g.name_field,
                                    g.list,       g.bar};
    for (size_t i = 0; i < sizeof widgets / sizeof widgets[0]; ++i) quib_widget_free(widgets[i]);
    free_icons();
    memset(&g, 0, sizeof g);
}
