/* quib_ui_sys: the system status record shown by the status bar (battery, Wi-Fi, Bluetooth,
 * volume, brightness), sampled from the device or fed by the application.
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

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_UI_SYS_H */
