/* quib_ui_sys: the system status record shown by the status bar (battery, Wi-Fi, Bluetooth,
 * volume, brightness), sampled from the device or fed by the application; and the status bar:
 * its flags, its height, the mode file that tells the system interface how this
 * application's bar looks, and the pull that opens the notification panel.
 *
 * Main thread only: the main loop refreshes the record about once a second and the status
 * bar reads it on the same thread. */
#ifndef QUIB_UI_SYS_H
#define QUIB_UI_SYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

typedef struct quib_sys_status {
    int32_t battery;        /* charge in percent, 0..100; -1 when unknown */
    int32_t charging;       /* 1 while charging or full */
    int32_t wifi_on;        /* 1 when Wi-Fi is on */
    int32_t wifi_connected; /* 1 when the Wi-Fi link is up */
    int32_t wifi_rssi;      /* signal in dBm; -1000 or less is unknown */
    int32_t bt_present;     /* 1 when a Bluetooth adapter exists */
    int32_t bt_on;          /* 1 when the adapter is up */
    int32_t volume;         /* percent, 0..100 */
    int32_t brightness;     /* percent; 0 or less is not shown */
} quib_sys_status;

#ifdef __cplusplus
static_assert(sizeof(quib_sys_status) == 36, "quib_sys_status is nine 32-bit words");
#else
_Static_assert(sizeof(quib_sys_status) == 36, "quib_sys_status is nine 32-bit words");
#endif

/* Clears the record, samples volume and brightness, requests a status-bar redraw and
 * refreshes every field. Always 0. */
int quib_ui_sys_init(void);

/* Samples every field again from the device and the settings file; a fed wifi_rssi returns
 * to -1000. The Bluetooth tool runs at most every 30 s while an adapter exists. */
void quib_ui_sys_refresh(void);

/* The record, to be read and not written; valid for the life of the process. Never null. */
const quib_sys_status *quib_ui_sys_get(void);

/* Copies *s into the record, brightness limited to 0..100, until the next refresh. Null is
 * ignored. */
void quib_ui_sys_feed(const quib_sys_status *s);

/* ---- Status bar ----------------------------------------------------------------------------
 * Active: on, and collapsed or not in full-screen mode. Every flag change requests a redraw. */

/* Non-zero wants a bar. Rewrites the mode file. */
void quib_ui_set_statusbar(int on);
/* 1 when on and not in full-screen mode (the collapse state is not consulted). */
int quib_ui_statusbar_visible(void);
/* Non-zero enters full-screen mode. Rewrites the mode file. */
void quib_ui_set_fullscreen(int on);
/* 1 while the bar is active. */
int quib_ui_sys_statusbar_active(void);
/* Rows at the top that belong to the bar: 0 when not active, 4 collapsed, else 28. */
int quib_ui_statusbar_height(void);
/* The same as quib_ui_statusbar_height. */
int quib_ui_sys_statusbar_height(void);
/* 1 when a redraw of the bar was requested; the call clears the request. */
int quib_ui_sys_statusbar_force(void);
/* Non-zero makes this process the system interface: its presentation draws the bar into its
 * own frames and it never writes the mode file. Kept for the life of the process. */
void quib_ui_sys_set_system_mode(int on);
/* 1 in system mode. */
int quib_ui_sys_render_enabled(void);
/* Writes one byte to /tmp/quibapp_sbar: "1" collapsed, else "2" full screen, else "0". Never
 * in system mode, never through a symlink; a file that cannot be opened is skipped. */
void quib_ui_sbar_write_mode(void);
/* Asks the notification daemon to open its panel for a pull that began on row start_y
 * (negative counts as 0). Each call sends the next request number, from 1. Returns at once:
 * the request goes out from a worker thread of the kit's, in the order of the calls; a pull
 * that finds four still waiting to be sent is dropped. */
void quib_ui_sys_notif_pull(int start_y);
/* quib_ui_sys_statusbar_render_off(0). */
void quib_ui_sys_statusbar_render(void);
/* Draws the expanded bar into the back buffer moved up by offset rows (limited to 0..28):
 * only in system mode with the bar active; nothing when the whole bar is slid away. Clears
 * the redraw request when it draws. */
void quib_ui_sys_statusbar_render_off(int offset);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_SYS_H */
