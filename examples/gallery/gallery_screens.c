/* gallery_screens: the table of the examples' screens. The examples that build into a record
 * of the caller's have theirs here; the others keep their own state. */
#include "gallery_screens.h"

#include "../minimal/minimal_app.h"
#include "../notify_sender/notify_sender_app.h"
#include "../settings/settings_app.h"

static minimal_app g_minimal;

static int minimal_build(void) {
    return minimal_app_build(&g_minimal);
}

static void minimal_free(void) {
    minimal_app_free(&g_minimal);
}

const gallery_screen gallery_screens[GALLERY_SCREENS] = {
    {"minimal", minimal_build, minimal_free},
    {"notify_sender", notify_sender_app_build, notify_sender_app_free},
    {"settings", settings_app_build, settings_app_free},
};
