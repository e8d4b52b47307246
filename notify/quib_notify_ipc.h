/* quib_notify_ipc: the client of the notification daemon, which shows the notifications of
 * every application and their panel. The daemon itself is a separate program.
 *
 * The daemon listens on the Unix stream socket named by "QUIB_IPC_SOCK", or on
 * "/usr/data/quib_ipc.sock" when that is unset or empty. Every call is one whole exchange on
 * a fresh connection: connect, send one frame, read the reply the call needs, close. A read
 * gives up after 500 ms without data, a connect after 500 ms without room at a busy daemon,
 * and a whole call after 2 s, however the daemon paces its bytes; a daemon that is not
 * running makes every call return at once. Nothing is logged and nothing is retried.
 *
 * Threads: every call may be made from any thread, also at the same time; each blocks its
 * thread for its exchange (2 s at most).
 *
 * Wire: a 16-byte frame header precedes every payload, both ways. Every integer is
 * little-endian whatever the host; texts are zero-terminated in fixed fields (cut to the
 * field size - 1) and zero-padded. The records below give the layout of each payload; the
 * client writes their bytes field by field. */
#ifndef QUIB_NOTIFY_IPC_H
#define QUIB_NOTIFY_IPC_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- Frames ---------------------------------------------------------------------------------- */

enum {
    QUIB_IPC_MAGIC = 0x51494201, /* "QIB" and the version byte 1, read from the high byte down */
    QUIB_IPC_VERSION = 1
};

/* Message types (the header's type). */
enum {
    QUIB_MSG_ACK = 2,           /* daemon: at least 8 bytes, read and ignored */
    QUIB_MSG_NOTIFY = 32,       /* client: quib_m_notify */
    QUIB_MSG_NOTIFY_REPLY = 33, /* daemon: status (0 = accepted), id; 8 bytes or more */
    QUIB_MSG_DISMISS = 34,      /* client: notification id, int32 */
    QUIB_MSG_PROGRESS = 36,     /* client: notification id, progress; two int32 */
    QUIB_MSG_NOTIF_OPEN = 40,   /* client: quib_notif_open_rec */
    QUIB_MSG_NOTIF_CLOSE = 41   /* client: quib_notif_close_rec */
};

/* Header tags of the requests that carry one ("NOTI", "NOTD", "NOTP" from the high byte down);
 * every other frame carries 0. A reply's tag is never examined. */
enum {
    QUIB_TAG_NOTIFY = 0x4E4F5449,
    QUIB_TAG_DISMISS = 0x4E4F5444,
    QUIB_TAG_PROGRESS = 0x4E4F5450
};

typedef struct quib_frame_hdr {
    uint32_t magic;   /* QUIB_IPC_MAGIC */
    uint16_t version; /* QUIB_IPC_VERSION */
    uint16_t type;    /* QUIB_MSG_* */
    uint32_t tag;     /* QUIB_TAG_* or 0 */
    uint32_t length;  /* payload bytes that follow */
} quib_frame_hdr;
static_assert(sizeof(quib_frame_hdr) == 16, "frame header is 16 bytes");

/* ---- Records --------------------------------------------------------------------------------- */

/* A posted notification as the daemon receives it. */
typedef struct quib_m_notify {
    char app_id[32];
    char category[24]; /* "general", "message", "email", "event", "progress" or "media" */
    char title[64];
    char body[96];
    char aux1[48];
    char aux2[64];
    int32_t ref_id;    /* the caller's reference, unchanged */
    int32_t expire_ms; /* display time; -1: no expiry */
    int32_t progress;  /* -1..100 */
    uint8_t is_media;  /* 1 for the "media" category */
    uint8_t sticky;    /* 1 when the display time asked was exactly -1 */
    uint8_t priority;  /* 0..3 */
    uint8_t reserved;  /* 0 */
} quib_m_notify;
static_assert(sizeof(quib_m_notify) == 344, "notification record is 344 bytes");
static_assert(offsetof(quib_m_notify, ref_id) == 328, "integers follow the texts");

typedef struct quib_notif_open_rec {
    char app_id[32];
    uint32_t seq;
    uint16_t x;
    uint16_t y; /* the status bar's pull sends the row where the pull began */
    uint16_t hotzone;
    uint8_t fullscreen;
    uint8_t reserved; /* 0 */
} quib_notif_open_rec;
static_assert(sizeof(quib_notif_open_rec) == 44, "panel-open record is 44 bytes");

typedef struct quib_notif_close_rec {
    char app_id[32];
    uint32_t seq;
} quib_notif_close_rec;
static_assert(sizeof(quib_notif_close_rec) == 36, "panel-close record is 36 bytes");

/* ---- Requests -------------------------------------------------------------------------------- */

enum {
    QUIB_NOTIFY_GENERAL = 0,
    QUIB_NOTIFY_MESSAGE = 1,
    QUIB_NOTIFY_EMAIL = 2,
    QUIB_NOTIFY_EVENT = 3,
    QUIB_NOTIFY_PROGRESS = 4,
    QUIB_NOTIFY_MEDIA = 5
};

/* A notification to post; read only during the call. Null texts are sent empty. */
typedef struct quib_notify {
    int32_t category;   /* QUIB_NOTIFY_*; any other value is sent as general */
    int32_t priority;   /* 0..3; any other value is sent as 1 */
    const char *title;  /* 63 characters are sent */
    const char *body;   /* 95 characters are sent */
    const char *aux1;   /* 47 characters are sent */
    int32_t timeout_ms; /* display time; negative: no expiry; exactly -1: also sticky */
    const char *aux2;   /* 63 characters are sent */
    int32_t progress;   /* percent; limited to -1..100 */
} quib_notify;

/* ---- Calls ----------------------------------------------------------------------------------- */

/* The application id: "QUIB_LOG_APP" cut to 31 characters when set and not empty, else "app";
 * fixed at the first call that needs it, the same storage on every call. */
const char *quib_notify_ipc_app_id(void);

/* Posts n with ref_id; the id the daemon assigned, or 0 for a null n, no daemon, a failed
 * write, no or a malformed reply within the time-out, or a status other than 0. */
uint32_t quib_notify_ipc_send(const quib_notify *n, int32_t ref_id);

/* Asks the daemon to remove notification id and reads its acknowledgement; id 0 connects to
 * nothing. The outcome is not reported. */
void quib_notify_ipc_dismiss(int32_t id);

/* Sends progress (limited to -1..100) for notification id and reads the acknowledgement; id 0
 * connects to nothing. The outcome is not reported. */
void quib_notify_ipc_update_progress(int32_t id, int32_t progress);

/* Sends a frame of the given type with tag 0 and length in its header, and the length bytes
 * of data when length is not 0 and data is not null; with want_reply, reads a reply header and
 * up to 256 bytes of a payload of 1..4096 bytes, and ignores them. 0 when the frame was sent
 * (whatever the reply), -1 when connecting or writing failed or length is negative. */
int32_t quib_notify_ipc_send_raw(uint16_t type, const void *data, int32_t length,
                                 int32_t want_reply);

/* Asks the daemon to open the notification panel for app_id (this application's id when null
 * or empty), with the request number, position, hot-zone height and full-screen flag. Reports
 * nothing. */
void quib_notify_ipc_notif_open(const char *app_id, uint32_t seq, uint16_t x, uint16_t y,
                                uint16_t hotzone, uint8_t fullscreen);

/* Asks the daemon to close the notification panel of app_id (as above). Reports nothing. */
void quib_notify_ipc_notif_close(const char *app_id, uint32_t seq);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif /* QUIB_NOTIFY_IPC_H */
