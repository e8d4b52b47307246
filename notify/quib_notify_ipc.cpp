// quib_notify_ipc: the notification client. Owns where the daemon is found, the one exchange
// of every call (connect, send one frame, read the reply the call needs, close; each wait and
// the whole call bounded in time), the records built from the caller's requests, the panel
// requests prepared on one thread and sent from another, and the application id. The byte
// layout of frames and records is internal/quib_notify_wire.h's; the daemon and what it shows
// are outside the kit.
//
// [SECTION] application id and socket path
// [SECTION] records
// [SECTION] socket exchange
// [SECTION] public calls
// [SECTION] prepared panel requests
// [SECTION] test seam
#include "quib_notify_ipc.h"

#include "internal/quib_copy_text.h"
#include "internal/quib_fd.h"
#include "internal/quib_notify_internal.h"
#include "internal/quib_notify_testing.h"
#include "internal/quib_notify_wire.h"
#include "internal/quib_path.h"
#include "internal/quib_sock_io.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace quib::notify {
namespace {

// Raw replies are read at most this far; longer claims are not believed and not read.
constexpr uint32_t kRawReplyMax = 4096;
constexpr std::size_t kRawReplyRead = 256;
// What an accepted reply of a post, a dismiss or a progress carries and the client reads.
constexpr std::size_t kAckRead = 8;

// [SECTION] application id and socket path

char g_app_id[32] = "app";
std::once_flag g_once;

// Once only (std::call_once): threads posting at the same time see one id, and the id never
// changes under a caller holding the pointer.
void ipc_init() {
    const char *app = std::getenv("QUIB_LOG_APP");
    if (!app || !*app) return;
    std::memset(g_app_id, 0, sizeof g_app_id);
    copy_text_into_zeroed(g_app_id, app);
}

struct SockPath {
    char str[kSockPathMax + 1];
};

// The default goes through the path seam so that tests can put it in a scratch directory; a
// path given by the environment is the caller's own and is used as it is (cut to what an
// address holds).
SockPath ipc_sock_path() {
    SockPath out{};
    const char *env = std::getenv("QUIB_IPC_SOCK");
    if (env && *env) {
        copy_text_into_zeroed(out.str, env);
    } else {
        copy_text_into_zeroed(out.str, fixed_path(kDefaultSockPath).c_str());
    }
    return out;
}

// [SECTION] records

const char *cat_to_str(int32_t index) {
    static constexpr const char *kNames[] = {"general", "message",  "email",
                                             "event",   "progress", "media"};
    return index >= 0 && index < 6 ? kNames[index] : kNames[0];
}

int32_t timeout_to_expire(int32_t ms) {
    return ms < 0 ? -1 : ms;
}

int32_t clamp_progress(int32_t progress) {
    return std::clamp<int32_t>(progress, -1, 100);
}

quib_m_notify build_m_notify(const quib_notify &n, int32_t ref_id) {
    quib_m_notify m{};
    copy_text_into_zeroed(m.app_id, quib_notify_ipc_app_id());
    copy_text_into_zeroed(m.category, cat_to_str(n.category));
    copy_text_into_zeroed(m.title, n.title);
    copy_text_into_zeroed(m.body, n.body);
    copy_text_into_zeroed(m.aux1, n.aux1);
    copy_text_into_zeroed(m.aux2, n.aux2);
    m.ref_id = ref_id;
    m.expire_ms = timeout_to_expire(n.timeout_ms);
    m.progress = clamp_progress(n.progress);
    m.is_media = n.category == QUIB_NOTIFY_MEDIA ? 1 : 0;
    m.sticky = n.timeout_ms == -1 ? 1 : 0;
    m.priority = static_cast<uint8_t>(n.priority >= 0 && n.priority <= 3 ? n.priority : 1);
    return m;
}

// The given id, or this application's own when none or an empty one was given.
template <std::size_t N> void panel_app_id(char (&dst)[N], const char *app_id) {
    copy_text_into_zeroed(dst, app_id && *app_id ? app_id : quib_notify_ipc_app_id());
}

// [SECTION] socket exchange

// Each wait for reply bytes, and the wait of a connect for room in a full backlog.
constexpr auto kReadWait = std::chrono::milliseconds(500);
// The whole call, connect to close: a daemon that drips its reply a byte at a time, or takes
// the request that slowly, holds the caller no longer than this.
constexpr auto kCallBound = std::chrono::seconds(2);

// One call's connection and the moment by which its exchange is over.
struct Exchange {
    unique_fd fd;
    SockClock::time_point deadline;
};

// Close-on-exec: a program the application starts must not keep the daemon's connection. A
// Unix socket's connect waits for room in a full backlog as long as the send time-out allows,
// and no longer; a non-blocking one would not wait at all (nothing stays pending).
unique_fd conn_path(const char *path) {
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    const timeval wait{0, static_cast<suseconds_t>(std::chrono::microseconds(kReadWait).count())};
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) {
        fd.reset();
        return fd;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, strnlen(path, kSockPathMax));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
        fd.reset();
    return fd;
}

bool send_frame(const Exchange &x, uint16_t type, uint32_t tag, const void *payload,
                uint32_t length) {
    uint8_t hdr[kHdrBytes];
    encode_hdr({QUIB_IPC_MAGIC, QUIB_IPC_VERSION, type, tag, length}, hdr);
    if (!write_all_by(x.fd.get(), hdr, sizeof hdr, x.deadline)) return false;
    return length == 0 || !payload || write_all_by(x.fd.get(), payload, length, x.deadline);
}

bool read_all(const Exchange &x, void *buf, std::size_t n) {
    return read_all_by(x.fd.get(), buf, n, kReadWait, x.deadline);
}

// Steps 1 to 3 of every call: the connected socket after a complete send, else none. The
// call's time runs from before the connect.
Exchange open_and_send(const char *path, uint16_t type, uint32_t tag, const void *payload,
                       uint32_t length) {
    Exchange x{unique_fd(), SockClock::now() + kCallBound};
    x.fd = conn_path(path);
    if (x.fd && !send_frame(x, type, tag, payload, length)) x.fd.reset();
    return x;
}

// Reads the reply header and, when it is the expected type with at least kAckRead bytes, the
// first kAckRead of them. Anything further stays unread; closing drops it.
bool read_accepted(const Exchange &x, uint16_t type, uint8_t (&payload)[kAckRead]) {
    uint8_t raw[kHdrBytes];
    if (!read_all(x, raw, sizeof raw)) return false;
    const quib_frame_hdr h = decode_hdr(raw);
    if (h.magic != QUIB_IPC_MAGIC || h.version != QUIB_IPC_VERSION || h.type != type ||
        h.length < kAckRead)
        return false;
    return read_all(x, payload, sizeof payload);
}

void send_and_ack(uint16_t type, uint32_t tag, const uint8_t *payload, uint32_t length) {
    const Exchange x = open_and_send(ipc_sock_path().str, type, tag, payload, length);
    uint8_t ignored[kAckRead];
    if (x.fd) read_accepted(x, QUIB_MSG_ACK, ignored);
}

// Only the length is looked at, and it is believed only up to kRawReplyMax.
void drain_raw_reply(const Exchange &x) {
    uint8_t raw[kHdrBytes];
    if (!read_all(x, raw, sizeof raw)) return;
    const uint32_t length = decode_hdr(raw).length;
    if (length < 1 || length > kRawReplyMax) return;
    uint8_t ignored[kRawReplyRead];
    read_all(x, ignored, std::min<std::size_t>(length, sizeof ignored));
}

// A negative length would be a header claiming about 4 GiB and a write running past the
// caller's data, so it is refused before connecting.
int32_t send_raw_to(const char *path, uint16_t type, const void *data, int32_t length,
                    int32_t want_reply) {
    if (length < 0) return -1;
    const Exchange x = open_and_send(path, type, 0, data, static_cast<uint32_t>(length));
    if (!x.fd) return -1;
    if (want_reply) drain_raw_reply(x);
    return 0;
}

} // namespace
} // namespace quib::notify

// [SECTION] public calls

using namespace quib::notify;

extern "C" const char *quib_notify_ipc_app_id(void) {
    std::call_once(g_once, ipc_init);
    return g_app_id;
}

extern "C" uint32_t quib_notify_ipc_send(const quib_notify *n, int32_t ref_id) {
    if (!n) return 0;
    uint8_t rec[kNotifyBytes];
    encode_notify(build_m_notify(*n, ref_id), rec);
    const Exchange x =
        open_and_send(ipc_sock_path().str, QUIB_MSG_NOTIFY, QUIB_TAG_NOTIFY, rec, sizeof rec);
    uint8_t reply[kAckRead];
    if (!x.fd || !read_accepted(x, QUIB_MSG_NOTIFY_REPLY, reply)) return 0;
    return get_u32(reply) == 0 ? get_u32(reply + 4) : 0;
}

extern "C" void quib_notify_ipc_dismiss(int32_t id) {
    if (id == 0) return;
    uint8_t payload[4];
    put_i32(payload, id);
    send_and_ack(QUIB_MSG_DISMISS, QUIB_TAG_DISMISS, payload, sizeof payload);
}

extern "C" void quib_notify_ipc_update_progress(int32_t id, int32_t progress) {
    if (id == 0) return;
    uint8_t payload[8];
    put_i32(payload, id);
    put_i32(payload + 4, clamp_progress(progress));
    send_and_ack(QUIB_MSG_PROGRESS, QUIB_TAG_PROGRESS, payload, sizeof payload);
}

extern "C" int32_t quib_notify_ipc_send_raw(uint16_t type, const void *data, int32_t length,
                                            int32_t want_reply) {
    return send_raw_to(ipc_sock_path().str, type, data, length, want_reply);
}

extern "C" void quib_notify_ipc_notif_open(const char *app_id, uint32_t seq, uint16_t x, uint16_t y,
                                           uint16_t hotzone, uint8_t fullscreen) {
    send_notif_open(prepare_notif_open(app_id, seq, x, y, hotzone, fullscreen));
}

extern "C" void quib_notify_ipc_notif_close(const char *app_id, uint32_t seq) {
    quib_notif_close_rec r{};
    panel_app_id(r.app_id, app_id);
    r.seq = seq;
    uint8_t rec[kCloseBytes];
    encode_close(r, rec);
    quib_notify_ipc_send_raw(QUIB_MSG_NOTIF_CLOSE, rec, sizeof rec, 1);
}

// [SECTION] prepared panel requests

PanelOpenFrame quib::notify::prepare_notif_open(const char *app_id, uint32_t seq, uint16_t x,
                                                uint16_t y, uint16_t hotzone, uint8_t fullscreen) {
    quib_notif_open_rec r{};
    panel_app_id(r.app_id, app_id);
    r.seq = seq;
    r.x = x;
    r.y = y;
    r.hotzone = hotzone;
    r.fullscreen = fullscreen;
    PanelOpenFrame frame{};
    std::memcpy(frame.sock_path, ipc_sock_path().str, sizeof frame.sock_path);
    encode_open(r, frame.rec);
    return frame;
}

void quib::notify::send_notif_open(const PanelOpenFrame &frame) {
    send_raw_to(frame.sock_path, QUIB_MSG_NOTIF_OPEN, frame.rec, sizeof frame.rec, 1);
}

// [SECTION] test seam

// std::once_flag has no reset: a new one takes the old one's place, which is sound while no
// thread is inside call_once.
void quib::notify::reset_for_test() {
    std::memset(g_app_id, 0, sizeof g_app_id);
    copy_text_into_zeroed(g_app_id, "app");
    new (&g_once) std::once_flag;
}
