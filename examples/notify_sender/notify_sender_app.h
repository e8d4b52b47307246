/* notify_sender_app: the notification example's screen and its one action, built from the
 * public headers alone. The screen shows where the notification daemon listens, a title and
 * a body (the on-screen keyboard edits them), a Send button and the result of the last send.
 *
 * One screen per process, built on a surface of at least 480 x 720 for the active activity.
 * notify_sender_main.c runs it; the kit's golden test and pictures draw it as it first appears. */
#ifndef NOTIFY_SENDER_APP_H
#define NOTIFY_SENDER_APP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posts a notification of the general category with title and body (null sends them empty);
 * the id the daemon gave it, or 0 when no daemon answered. Needs no screen. */
uint32_t notify_sender_post(const char *title, const char *body);
/* The socket the daemon is looked for on: QUIB_IPC_SOCK when set and not empty, else the
 * default. Never null. */
const char *notify_sender_socket(void);

/* Builds the screen with the texts "Hello" and "From the quib kit" and no result yet, and opts
 * the active activity in to the kit's standard behaviour (quib_ui_behave.h) when it is not
 * yet: through the main loop a field opens the keyboard and keeps its text, Send posts and
 * shows the result, the top bar's back arrow ends the loop. 0 on success; -1 when memory ran
 * out, and nothing is left registered then. A second build without a free does nothing. */
int notify_sender_app_build(void);
/* Frees the screen's widgets and takes back the opt-in the build made; nothing when it is not
 * built. */
void notify_sender_app_free(void);

#ifdef __cplusplus
}
#endif

#endif /* NOTIFY_SENDER_APP_H */
