// quib-notifyd: a notification daemon for development. Owns the listening socket, the reading
// and checking of one frame per connection, the replies the client waits for (posts get
// status 0 and increasing ids; dismiss, progress and the panel calls an acknowledgement) and
// one line on standard output per request or refused frame. What a real daemon shows, keeps
// and expires is left to it; the frame layout is internal/quib_notify_wire.h's.
//
// The socket is "QUIB_IPC_SOCK", or the kit's default when that is unset or empty. Every open
// connection is served at once, as its bytes arrive, and each has a deadline of its own, so a
// silent, slow or stuck client delays no other. SIGTERM or SIGINT ends it cleanly (exit 0,
// socket removed).
//
// [SECTION] requests, [SECTION] connections, [SECTION] socket and signals, [SECTION] serving
#include "internal/quib_fd.h"
#include "internal/quib_notify_wire.h"
#include "internal/quib_sock_io.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
// A connection has this long from its accept to bring its whole frame, the client's own bound
// for a call.
constexpr auto kPeerDeadline = std::chrono::seconds(2);
// Connections served at once. Beyond these the listener waits and the kernel's backlog holds
// newcomers until a slot frees, at the latest one deadline later.
constexpr std::size_t kMaxConns = 128;

volatile sig_atomic_t g_stop = 0;
uint32_t g_next_id = 1;

void on_stop_signal(int) {
    g_stop = 1;
}

// [SECTION] requests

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

// [SECTION] connections

// One frame per connection, read as it arrives: the header, then the payload it announces.
struct Conn {
    unique_fd fd;
    SockClock::time_point deadline;
    bool have_hdr = false;
    std::size_t got = 0; // of the header, then of the payload
    uint8_t raw[kHdrBytes];
    quib_frame_hdr h{};
    uint8_t payload[kMaxPayload];
};

// Static: a full house is half a megabyte, allocated once.
Conn g_conns[kMaxConns];
std::size_t g_open = 0;

void finish(Conn &c) {
    c.fd.reset();
    --g_open;
}

void drop_unfinished(const Conn &c) {
    if (!c.have_hdr)
        std::printf("drop: no complete header\n");
    else
        std::printf("drop: type=%u payload shorter than %" PRIu32 "\n", unsigned{c.h.type},
                    c.h.length);
}

// A refused frame is answered by closing: nothing after a bad header can be trusted, and the
// client treats no reply as failure anyway. False when the payload is still to come.
bool take_header(Conn &c) {
    c.h = decode_hdr(c.raw);
    const uint32_t need = needed_length(c.h.type);
    if (c.h.magic != QUIB_IPC_MAGIC || c.h.version != QUIB_IPC_VERSION || need == 0 ||
        c.h.length < need || c.h.length > kMaxPayload) {
        std::printf("reject magic=0x%08" PRIx32 " version=%u type=%u length=%" PRIu32 "\n",
                    c.h.magic, unsigned{c.h.version}, unsigned{c.h.type}, c.h.length);
        return true;
    }
    c.have_hdr = true;
    c.got = 0;
    return false;
}

// Reads what has arrived, never more than the frame; true when the connection is done with
// (served, refused, or ended early by the client).
bool on_readable(Conn &c) {
    for (;;) {
        uint8_t *into = c.have_hdr ? c.payload : c.raw;
        const std::size_t want = c.have_hdr ? c.h.length : kHdrBytes;
        const ssize_t done = ::recv(c.fd.get(), into + c.got, want - c.got, MSG_DONTWAIT);
        if (would_block(done)) return false;
        if (done <= 0) {
            drop_unfinished(c);
            return true;
        }
        c.got += static_cast<std::size_t>(done);
        if (c.got < want) continue;
        if (!c.have_hdr) {
            if (take_header(c)) return true;
            continue;
        }
        dispatch(c.fd.get(), c.h.type, c.payload);
        return true;
    }
}

// Non-blocking, so that the reply's write can never hold the others: it is a few bytes into a
// fresh connection and fits at once.
void accept_ready(int listener) {
    for (Conn &c : g_conns) {
        if (g_open == kMaxConns) return;
        if (c.fd) continue;
        c.fd.reset(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!c.fd) return;
        c.deadline = SockClock::now() + kPeerDeadline;
        c.have_hdr = false;
        c.got = 0;
        ++g_open;
    }
}

// [SECTION] socket and signals

// A stale socket left by an earlier run is replaced; anything else at the path is kept and
// makes the bind fail. Non-blocking: the accepts after a wake-up go on until none is waiting.
unique_fd listen_on(const char *path) {
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path);
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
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

// [SECTION] serving

// The listener while a slot is free, then every open connection; the slot of each pollfd
// after the first, or -1 for the listener.
int fill_polls(int listener, pollfd (&pfds)[kMaxConns + 1], int (&slot)[kMaxConns + 1]) {
    int n = 0;
    if (g_open < kMaxConns) {
        pfds[n] = {listener, POLLIN, 0};
        slot[n++] = -1;
    }
    for (std::size_t i = 0; i < kMaxConns; ++i) {
        if (!g_conns[i].fd) continue;
        pfds[n] = {g_conns[i].fd.get(), POLLIN, 0};
        slot[n++] = static_cast<int>(i);
    }
    return n;
}

// Until the first deadline of an open connection; no limit while none is open.
bool next_wake(timespec &ts) {
    bool any = false;
    SockClock::time_point first = SockClock::time_point::max();
    for (const Conn &c : g_conns)
        if (c.fd) {
            any = true;
            first = std::min(first, c.deadline);
        }
    if (!any) return false;
    const auto left =
        std::max(std::chrono::ceil<std::chrono::milliseconds>(first - SockClock::now()),
                 std::chrono::milliseconds(0));
    ts.tv_sec = static_cast<time_t>(left.count() / 1000);
    ts.tv_nsec = static_cast<long>(left.count() % 1000 * 1000000);
    return true;
}

void drop_expired() {
    const SockClock::time_point now = SockClock::now();
    for (Conn &c : g_conns) {
        if (!c.fd || now < c.deadline) continue;
        drop_unfinished(c);
        finish(c);
    }
}

// Every connection is served as its bytes arrive, each within its own deadline, so a slow or
// silent client never delays another.
void serve_loop(int listener, const sigset_t &waiting_mask) {
    pollfd pfds[kMaxConns + 1];
    int slot[kMaxConns + 1];
    while (!g_stop) {
        const int n = fill_polls(listener, pfds, slot);
        timespec ts{};
        const bool timed = next_wake(ts);
        if (::ppoll(pfds, static_cast<nfds_t>(n), timed ? &ts : nullptr, &waiting_mask) < 0)
            continue;
        bool listener_ready = false;
        for (int i = 0; i < n; ++i) {
            if (!pfds[i].revents) continue;
            if (slot[i] < 0) {
                listener_ready = true;
                continue;
            }
            Conn &c = g_conns[slot[i]];
            if (on_readable(c)) finish(c);
        }
        drop_expired();
        if (listener_ready) accept_ready(listener);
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
    serve_loop(listener.get(), waiting_mask);
    ::unlink(path);
    std::printf("stopped\n");
    return 0;
}
