// quib-notifyd: a notification daemon for development. Owns the listening socket, the reading
// and checking of one frame per connection, the replies the client waits for (posts get
// status 0 and increasing ids; dismiss, progress and the panel calls an acknowledgement) and
// one line on standard output per request or refused frame. What a real daemon shows, keeps
// and expires is left to it; the frame layout is internal/quib_notify_wire.h's.
//
// The socket is "QUIB_IPC_SOCK", or the kit's default when that is unset or empty. One
// connection at a time, each bounded by a receive and a send time-out, so a silent or stuck
// client delays the next one by at most that long. SIGTERM or SIGINT ends it cleanly (exit 0,
// socket removed).
#include "internal/quib_fd.h"
#include "internal/quib_notify_wire.h"
#include "internal/quib_sock_io.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quib;
using namespace quib::notify;

namespace {

// No request is larger than a notification record; raw frames of other types may be a little
// larger, but a peer claiming more than this is not believed and not read.
constexpr uint32_t kMaxPayload = 4096;
constexpr timeval kPeerTimeout{1, 0};

volatile sig_atomic_t g_stop = 0;
uint32_t g_next_id = 1;

void on_stop_signal(int) {
    g_stop = 1;
}

void reply(int fd, uint16_t type, uint32_t status, uint32_t id) {
    uint8_t out[kHdrBytes + 8];
    encode_hdr({QUIB_IPC_MAGIC, QUIB_IPC_VERSION, type, 0, 8}, out);
    put_u32(out + kHdrBytes, status);
    put_u32(out + kHdrBytes + 4, id);
    write_all(fd, out, sizeof out);
}

// Peer texts quoted and escaped, so that every request stays one line whatever it carries.
void print_text(const char *name, const char *text) {
    std::printf(" %s=\"", name);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '"' || *p == '\\')
            std::printf("\\%c", *p);
        else if (*p < 0x20 || *p >= 0x7f)
            std::printf("\\x%02x", *p);
        else
            std::putchar(*p);
    }
    std::putchar('"');
}

void on_notify(int fd, const uint8_t *payload) {
    const quib_m_notify m = decode_notify(payload);
    const uint32_t id = g_next_id;
    g_next_id = g_next_id == UINT32_MAX ? 1 : g_next_id + 1; // 0 is never an id
    std::printf("notify id=%" PRIu32, id);
    print_text("app", m.app_id);
    print_text("category", m.category);
    print_text("title", m.title);
    print_text("body", m.body);
    print_text("aux1", m.aux1);
    print_text("aux2", m.aux2);
    std::printf(" ref=%" PRId32 " expire=%" PRId32 " progress=%" PRId32
                " media=%u sticky=%u priority=%u\n",
                m.ref_id, m.expire_ms, m.progress, unsigned{m.is_media}, unsigned{m.sticky},
                unsigned{m.priority});
    reply(fd, QUIB_MSG_NOTIFY_REPLY, 0, id);
}

void on_panel(int fd, uint16_t type, const uint8_t *payload) {
    if (type == QUIB_MSG_NOTIF_OPEN) {
        const quib_notif_open_rec r = decode_open(payload);
        std::printf("notif_open");
        print_text("app", r.app_id);
        std::printf(" seq=%" PRIu32 " x=%u y=%u hotzone=%u fullscreen=%u\n", r.seq, unsigned{r.x},
                    unsigned{r.y}, unsigned{r.hotzone}, unsigned{r.fullscreen});
    } else {
        const quib_notif_close_rec r = decode_close(payload);
        std::printf("notif_close");
        print_text("app", r.app_id);
        std::printf(" seq=%" PRIu32 "\n", r.seq);
    }
    reply(fd, QUIB_MSG_ACK, 0, 0);
}

// The payload bytes a request type needs, or 0 for a type this daemon does not serve.
uint32_t needed_length(uint16_t type) {
    switch (type) {
    case QUIB_MSG_NOTIFY:
        return kNotifyBytes;
    case QUIB_MSG_DISMISS:
        return 4;
    case QUIB_MSG_PROGRESS:
        return 8;
    case QUIB_MSG_NOTIF_OPEN:
        return kOpenBytes;
    case QUIB_MSG_NOTIF_CLOSE:
        return kCloseBytes;
    default:
        return 0;
    }
}

void dispatch(int fd, uint16_t type, const uint8_t *payload) {
    switch (type) {
    case QUIB_MSG_NOTIFY:
        on_notify(fd, payload);
        break;
    case QUIB_MSG_DISMISS:
        std::printf("dismiss id=%" PRId32 "\n", get_i32(payload));
        reply(fd, QUIB_MSG_ACK, 0, 0);
        break;
    case QUIB_MSG_PROGRESS:
        std::printf("progress id=%" PRId32 " progress=%" PRId32 "\n", get_i32(payload),
                    get_i32(payload + 4));
        reply(fd, QUIB_MSG_ACK, 0, 0);
        break;
    default:
        on_panel(fd, type, payload);
        break;
    }
}

// One frame per connection. A refused frame is answered by closing: nothing after a bad
// header can be trusted, and the client treats no reply as failure anyway.
void serve(int fd) {
    uint8_t raw[kHdrBytes];
    if (!read_all(fd, raw, sizeof raw)) {
        std::printf("drop: no complete header\n");
        return;
    }
    const quib_frame_hdr h = decode_hdr(raw);
    const uint32_t need = needed_length(h.type);
    if (h.magic != QUIB_IPC_MAGIC || h.version != QUIB_IPC_VERSION || need == 0 ||
        h.length < need || h.length > kMaxPayload) {
        std::printf("reject magic=0x%08" PRIx32 " version=%u type=%u length=%" PRIu32 "\n", h.magic,
                    unsigned{h.version}, unsigned{h.type}, h.length);
        return;
    }
    static uint8_t payload[kMaxPayload];
    if (!read_all(fd, payload, h.length)) {
        std::printf("drop: type=%u payload shorter than %" PRIu32 "\n", unsigned{h.type}, h.length);
        return;
    }
    dispatch(fd, h.type, payload);
}

// A stale socket left by an earlier run is replaced; anything else at the path is kept and
// makes the bind fail.
unique_fd listen_on(const char *path) {
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path);
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, strnlen(path, kSockPathMax));
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), 16) != 0)
        fd.reset();
    return fd;
}

// The stop signals stay blocked except inside ppoll, so one arriving between the check of
// g_stop and the wait still ends the wait.
sigset_t block_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stop, &old);
    return old;
}

void accept_loop(int listener, const sigset_t &waiting_mask) {
    while (!g_stop) {
        pollfd pfd{listener, POLLIN, 0};
        if (::ppoll(&pfd, 1, nullptr, &waiting_mask) <= 0) continue;
        unique_fd conn(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn) continue;
        ::setsockopt(conn.get(), SOL_SOCKET, SO_RCVTIMEO, &kPeerTimeout, sizeof kPeerTimeout);
        ::setsockopt(conn.get(), SOL_SOCKET, SO_SNDTIMEO, &kPeerTimeout, sizeof kPeerTimeout);
        serve(conn.get());
    }
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // one line per request, even into a pipe
    const char *env = std::getenv("QUIB_IPC_SOCK");
    char path[kSockPathMax + 1] = {};
    const char *want = env && *env ? env : kDefaultSockPath;
    std::memcpy(path, want, strnlen(want, kSockPathMax)); // cut as the client cuts it
    const sigset_t waiting_mask = block_stop_signals();
    unique_fd listener = listen_on(path);
    if (!listener) {
        std::fprintf(stderr, "quib-notifyd: cannot listen on %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::printf("listening %s\n", path);
    accept_loop(listener.get(), waiting_mask);
    ::unlink(path);
    std::printf("stopped\n");
    return 0;
}
