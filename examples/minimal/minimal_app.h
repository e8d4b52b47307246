/* minimal_app: the main screen of the smallest quib application. One page: a top app bar
 * with the title and a button; tapping the button opens a message dialog. */
#ifndef MINIMAL_APP_H
#define MINIMAL_APP_H

#include "quib_ui_view.h"
#include "quib_ui_widget.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The page's id among the application's pages (0..31). */
enum { MINIMAL_PAGE = 1 };

typedef struct minimal_app {
    quib_view *page;     /* owns the two widgets */
    quib_widget *title;  /* top app bar */
    quib_widget *button; /* opens the dialog */
    int answered_ok;     /* times the dialog was answered with OK */
} minimal_app;

/* Builds the page across the surface, makes it the current page and opts it in to the kit's
 * standard behaviour (quib_ui_behave.h): through the main loop a tap on the button opens the
 * dialog until it is answered. 0 on success; -1 when memory ran out, and nothing is left
 * then. */
int minimal_app_build(minimal_app *app);
/* Frees the page and its widgets and takes back the opt-in; the record is then empty. */
void minimal_app_free(minimal_app *app);

#ifdef __cplusplus
}
#endif

#endif /* MINIMAL_APP_H */
