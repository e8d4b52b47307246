/* gallery_screens: the table of the examples' screens; each example keeps its own state. */
#include "gallery_screens.h"

#include "notify_sender_app.h"
#include "settings_app.h"

const gallery_screen gallery_screens[GALLERY_SCREENS] = {
    {"notify_sender", notify_sender_app_build, notify_sender_app_free},
    {"settings", settings_app_build, settings_app_free},
};
