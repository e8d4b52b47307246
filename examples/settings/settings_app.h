/* settings_app: the settings example's one screen, built from the public headers alone. A
 * list of settings (Wi-Fi, Bluetooth, dark mode, colour style, device name) under a top app
 * bar, the device name's text field, which the on-screen keyboard edits, and a brightness
 * slider. The dark-mode and style rows change the kit's palette at once.
 *
 * One screen per process, built on a surface of at least 480 x 720 for the active activity.
 * settings_main.c runs it; the kit's golden test and pictures draw it as it first appears. */
#ifndef SETTINGS_APP_H
#define SETTINGS_APP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the screen with its starting values (Wi-Fi on, Bluetooth off, the name "quib",
 * brightness 60; dark mode and style as the theme has them), and opts the active activity in
 * to the kit's standard behaviour (quib_ui_behave.h) when it is not yet: through the main
 * loop a tap toggles a row, edits the device name with the keyboard or moves the slider, a
 * touch that starts on the slider drags it, and the top bar's back arrow ends the loop. 0 on
 * success; -1 when memory ran out, and nothing is left registered then. A second build without
 * a free does nothing. */
int settings_app_build(void);
/* Frees the screen's widgets and drawing and takes back the opt-in the build made; nothing
 * when it is not built. */
void settings_app_free(void);

#ifdef __cplusplus
}
#endif

#endif /* SETTINGS_APP_H */
