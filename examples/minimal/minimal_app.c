/* minimal_app: the main screen, a page with a title and a button that opens a dialog. */
#include "minimal_app.h"

#include "quib_ui_behave.h"
#include "quib_ui_dialog.h"
#include "quib_ui_gfx.h"
#include "quib_ui_sys.h"

#include <string.h>

enum { BAR_H = 56, BUTTON_W = 200, BUTTON_H = 48 };

static void open_dialog(minimal_app *app) {
    const char *lines[] = {"Hello from quib.", "Tap OK or outside the card."};
    quib_dialog *d = quib_dialog_create(QUIB_DLG_MESSAGE, "Hello");
    if (!d) return;
    quib_dialog_set_items(d, lines, 2, -1);
    /* Runs its own loop until answered, then puts the screen back as it was. */
    if (quib_dialog_confirm(d)) app->answered_ok++;
    quib_dialog_free(d);
}

/* The button's click: the page's activity behaves by itself, so the kit calls this. */
static void on_click(quib_widget *button, int value, void *user) {
    (void)button;
    (void)value;
    open_dialog(user);
}

/* The page owns what it is given, so freeing the page releases it; what it refuses (a null
 * widget, when memory ran out) is freed here. */
static int give(quib_view *page, quib_widget *w) {
    if (quib_view_add_widget(page, w) == 0) return 0;
    quib_widget_free(w);
    return -1;
}

int minimal_app_build(minimal_app *app) {
    memset(app, 0, sizeof *app);
    app->page = quib_view_create(MINIMAL_PAGE, 0, NULL, NULL);
    if (!app->page) return -1;
    /* Widgets belong to the activity active when they are made: enter the page first. */
    quib_view_page_push(MINIMAL_PAGE);
    /* The device's status bar keeps the top rows: the page starts below it. */
    const int w = quib_ui_width(), h = quib_ui_height(), top = quib_ui_statusbar_height();
    app->title = quib_topappbar_create(0, top, w, BAR_H, "Minimal");
    app->button = quib_btn_create((w - BUTTON_W) / 2, top + (h - top - BUTTON_H) / 2, BUTTON_W,
                                  BUTTON_H, "Say hello");
    const int lost = give(app->page, app->title) | give(app->page, app->button);
    /* Standard behaviour: the button is pressed and clicked like any button, and says so. */
    if (lost || quib_widget_set_on_change(app->button, on_click, app) != 0 ||
        quib_ui_behave_activity(MINIMAL_PAGE, 1) != 0) {
        minimal_app_free(app);
        return -1;
    }
    return 0;
}

void minimal_app_free(minimal_app *app) {
    if (app->page) {
        quib_ui_behave_activity(MINIMAL_PAGE, 0);
        quib_view_page_pop();
        quib_view_free(app->page);
    }
    memset(app, 0, sizeof *app);
}
