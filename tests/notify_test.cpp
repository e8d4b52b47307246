// Notification client tests: the wire bytes of every record and frame, every call's result,
// against the development daemon as a real process and against scripted peers served by a
// thread of the test (silent, malformed replies, early close). Byte offsets are written out
// here rather than taken from the kit's wire header, so a layout slip shows on both sides.
#include "quib_notify_ipc.h"

#include "internal/quib_fd.h"
#include "internal/quib_path.h"
#include "test_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using quib::unique_fd;
using quib::test::DaemonProcess;
using quib::test::FullBacklog;
using quib::test::ScratchDir;
using quib::test::Watchdog;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMagic = 0x51494201;
constexpr uint32_t kTagNoti = 0x4E4F5449, kTagNotd = 0x4E4F5444, kTagNotp = 0x4E4F5450;
constexpr quib_notify kAnyPost{};

// [SECTION] bytes

void put32(Bytes &b, uint32_t v) {
    // Lowest byte first whatever the host's order: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t le32(const Bytes &b, std::size_t off) {
    // Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more never lands
    // in the sign bit of an int. at() throws on a buffer that is too short instead of reading past
    // it.
    return uint32_t{b.at(off)} | uint32_t{b.at(off + 1)} << 8 | uint32_t{b.at(off + 2)} << 16 |
           uint32_t{b.at(off + 3)} << 24;
}
// Builds the 16-byte header: magic at 0, version at 4, type at 6, tag at 8, length at 12. The
// length is written as given and no payload is added, so a caller can claim bytes it does not
// send.
Bytes header(uint32_t magic, uint16_t version, uint16_t type, uint32_t tag, uint32_t length) {
    Bytes b;
    put32(b, magic);
    b.push_back(static_cast<uint8_t>(version));
    b.push_back(static_cast<uint8_t>(version >> 8));
    b.push_back(static_cast<uint8_t>(type));
    b.push_back(static_cast<uint8_t>(type >> 8));
    put32(b, tag);
    put32(b, length);
    return b;
}
// Exactly 8 payload bytes follow whatever length says. With 4 the reply carries more than it
// announces; with 12 the caller has to append the other 4 itself.
Bytes post_reply(uint32_t status, uint32_t id, uint16_t type = 33, uint32_t length = 8) {
    Bytes b = header(kMagic, 1, type, 0, length);
    put32(b, status);
    put32(b, id);
    return b;
}
// A complete 24-byte reply of type 2 with a zero payload, so that a client waiting for an answer
// is released at once.
Bytes ack() {
    Bytes b = header(kMagic, 1, 2, 0, 8);
    b.resize(b.size() + 8, 0);
    return b;
}

// The field at off of size bytes holds exactly want, a terminator and zeros.
void expect_field(const Bytes &frame, std::size_t off, std::size_t size, const std::string &want) {
    // Strictly less, because the terminator needs a byte: a 32-byte field holds at most 31
    // characters. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_LT(want.size(), size);
    ASSERT_LE(off + size, frame.size());
    Bytes expected(want.begin(), want.end());
    // The zero tail is compared as well, so stray bytes behind the terminator fail the check.
    expected.resize(size, 0);
    EXPECT_EQ(Bytes(frame.begin() + static_cast<long>(off),
                    frame.begin() + static_cast<long>(off + size)),
              expected)
        << "field at " << off;
}

// Runs f once and returns whole milliseconds, rounded down. The steady clock keeps a change of the
// wall clock out of the result.
template <class F> long elapsed_ms(F &&f) {
    const auto t0 = Clock::now();
    f();
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// [SECTION] sockets

sockaddr_un unix_addr(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

unique_fd listen_unix(const std::string &path, int backlog = 8) {
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = unix_addr(path);
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), backlog) != 0)
        fd.reset();
    return fd;
}

// A connect that waits for room in a full backlog for at most wait_ms (0: as long as it takes).
unique_fd connect_unix(const std::string &path, int wait_ms = 0) {
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const timeval wait{wait_ms / 1000, wait_ms % 1000 * 1000};
    const sockaddr_un addr = unix_addr(path);
    if (fd && (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0 ||
               ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0))
        fd.reset();
    return fd;
}

// Appends up to n bytes to out; stops at end of stream or after timeout_ms without data.
void read_up_to(int fd, Bytes &out, std::size_t n, int timeout_ms) {
    // The time-out starts again with every chunk, so it limits silence and not the whole read. A
    // short read is no error here; the caller sees it from the size of out.
    uint8_t buf[4096];
    while (n > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeout_ms) != 1) return;
        const ssize_t got = ::recv(fd, buf, std::min(n, sizeof buf), 0);
        if (got <= 0) return;
        out.insert(out.end(), buf, buf + got);
        n -= static_cast<std::size_t>(got);
    }
}

// True when the peer closes (or resets) fd within timeout_ms; bytes before that are dropped.
bool closed_by_peer(int fd, int timeout_ms) {
    // Here the limit covers the whole wait, so a peer that keeps sending cannot extend it.
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    uint8_t buf[256];
    while (Clock::now() < end) {
        pollfd pfd{fd, POLLIN, 0};
        // Polling in slices of 50 ms lets the loop look at the deadline again. Pending data has to
        // be read away first, since end of stream only shows behind it; a reset makes recv return
        // -1 and counts as closed too.
        if (::poll(&pfd, 1, 50) == 1 && ::recv(fd, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

// No connection waits on the listener.
bool no_pending_connection(int listener) {
    // A zero time-out is enough: a successful connect is already queued on the listener, even
    // before anyone accepts it.
    pollfd pfd{listener, POLLIN, 0};
    return ::poll(&pfd, 1, 0) == 0;
}

// [SECTION] scripted peer

enum class Act {
    Reply,       // read the request, send the reply, close
    Hold,        // read the request, send the reply, keep the connection until the client closes
    CloseAtOnce, // accept and close without reading
    CloseAfterHeader // read the header only, then close
};

// One connection served by a thread: records what the client sent and answers as scripted.
class ScriptedPeer {
  public:
    // The socket is listening before the constructor returns, so a test can call the client
    // straight away. The thread starts last, when every member it uses is initialised.
    ScriptedPeer(const std::string &path, Act act, Bytes reply = {})
        : path_(path), listener_(listen_unix(path)), act_(act), reply_(std::move(reply)) {
        EXPECT_TRUE(listener_) << path;
        thread_ = std::thread([this] { run(); });
    }
    // The socket goes with the peer, so that the next one can bind the same path.
    ~ScriptedPeer() {
        // The thread works on this object's members and must end before they are destroyed. If no
        // client ever connected, this takes until the 5 s wait in run() is over.
        join();
        ::unlink(path_.c_str());
    }
    // The thread holds this object's address, so the object must stay where it was built.
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // The bytes the client sent, once the exchange is over.
    const Bytes &received() {
        // Joining first makes received_ readable without a lock. Call it after the client call:
        // before it, the join would sit out the 5 s wait and the result would be empty.
        join();
        return received_;
    }

  private:
    void join() {
        // After the first join the thread is no longer joinable, so received() and the destructor
        // can both come through here.
        if (thread_.joinable()) thread_.join();
    }
    void run() {
        pollfd pfd{listener_.get(), POLLIN, 0};
        // Bounded, so that a client which never connects leads to a failed comparison and not to a
        // hanging test.
        if (::poll(&pfd, 1, 5000) != 1) return;
        unique_fd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        // conn closes itself on every return below, which is how each script ends its connection.
        if (!conn || act_ == Act::CloseAtOnce) return;
        // The header is read alone first, because the payload length at offset 12 decides how much
        // to read next.
        read_up_to(conn.get(), received_, 16, 3000);
        if (act_ == Act::CloseAfterHeader || received_.size() < 16) return;
        // The claimed length is capped at 4096, and 300 ms of silence ends the read, so a frame
        // that claims more than it carries still gets its answer. That wait is shorter than the
        // 450 ms the tests demand of the client's own time-out.
        read_up_to(conn.get(), received_, std::min<uint32_t>(le32(received_, 12), 4096), 300);
        // The client may have gone already; without MSG_NOSIGNAL the write could raise SIGPIPE in
        // the test process.
        if (!reply_.empty()) (void)::send(conn.get(), reply_.data(), reply_.size(), MSG_NOSIGNAL);
        // 3 s is longer than the 2 s the tests allow a client call, so it is the client that gives
        // up first.
        if (act_ == Act::Hold) closed_by_peer(conn.get(), 3000);
    }

    std::string path_;
    unique_fd listener_;
    Act act_;
    Bytes reply_;
    // Written by the thread and read by the test only after join().
    Bytes received_;
    std::thread thread_;
};

// [SECTION] peers that hold the client

// A reply sent in timed pieces, each after its delay; the connection closes after the last.
// cut() ends it early, which frees a client that would otherwise wait through every piece.
struct Piece {
    int delay_ms;
    Bytes bytes;
};
using Pieces = std::vector<Piece>;

// Every byte of reply on its own, ms apart: each read sees data in time, the whole never.
Pieces drip(const Bytes &reply, int ms) {
    Pieces out;
    for (uint8_t b : reply) out.push_back({ms, Bytes{b}});
    return out;
}

class PacedPeer {
  public:
    PacedPeer(const std::string &path, Pieces pieces)
        : path_(path), listener_(listen_unix(path)), pieces_(std::move(pieces)) {
        EXPECT_TRUE(listener_) << path;
        thread_ = std::thread([this] { run(); });
    }
    ~PacedPeer() {
        cut();
        thread_.join();
        ::unlink(path_.c_str());
    }
    PacedPeer(const PacedPeer &) = delete;
    PacedPeer &operator=(const PacedPeer &) = delete;
    void cut() { cut_ = true; }

  private:
    void run() {
        pollfd pfd{listener_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, 5000) != 1) return;
        unique_fd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn) return;
        Bytes request;
        read_up_to(conn.get(), request, 16, 3000);
        if (request.size() < 16) return;
        read_up_to(conn.get(), request, std::min<uint32_t>(le32(request, 12), 4096), 300);
        for (const Piece &p : pieces_) {
            if (cut_ || closed_by_peer(conn.get(), p.delay_ms)) return;
            if (::send(conn.get(), p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL) < 0) return;
        }
    }

    std::string path_;
    unique_fd listener_;
    Pieces pieces_;
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

// Gives each test its own scratch directory and points QUIB_IPC_SOCK at a socket name in it.
// Nothing listens there until the test creates a listener or a peer. The environment and the path
// root belong to the whole process, so TearDown resets them.
class NotifyClient : public ::testing::Test {
  protected:
    void SetUp() override {
        sock_ = dir_.file("n.sock");
        ::setenv("QUIB_IPC_SOCK", sock_.c_str(), 1);
        ::unsetenv("QUIB_LOG_APP");
    }
    void TearDown() override {
        ::unsetenv("QUIB_IPC_SOCK");
        // Undoes a root set by a test, also when a failed ASSERT ended that test early.
        quib::set_path_root(nullptr);
    }
    // Posts n against a peer answering status 0, id 17, and returns the frame it received.
    Bytes posted(const quib_notify &n, int32_t ref_id = 0) {
        // The peer must be listening before the send, or the client would find no socket.
        ScriptedPeer peer(sock_, Act::Reply, post_reply(0, 17));
        EXPECT_EQ(quib_notify_ipc_send(&n, ref_id), 17u);
        Bytes got = peer.received();
        EXPECT_EQ(got.size(), 16u + 344u);
        // Brings a frame of the wrong size to 360 bytes so that the callers' offsets stay valid.
        // The filler is 0xEE so that missing bytes do not pass for zeros.
        got.resize(16 + 344, 0xEE);
        return got;
    }

    ScratchDir dir_;
    std::string sock_;
};

// [SECTION] posting

TEST_F(NotifyClient, PostFrameIsExactLittleEndian) {
    const quib_notify n{QUIB_NOTIFY_MESSAGE, 2, "Hello", "World", "a1", 3000, "a2", 42};
    const Bytes f = posted(n, 0x01020304);
    const Bytes hdr = header(kMagic, 1, 32, kTagNoti, 344);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), hdr);
    // Literal bytes, because the comparison above uses header() and would miss a byte order that
    // is wrong on both sides.
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{0x01, 0x42, 0x49, 0x51}));
    EXPECT_EQ(Bytes(f.begin() + 8, f.begin() + 12), (Bytes{0x49, 0x54, 0x4F, 0x4E}));
    expect_field(f, 16 + 0, 32, "app");
    expect_field(f, 16 + 32, 24, "message");
    expect_field(f, 16 + 56, 64, "Hello");
    expect_field(f, 16 + 120, 96, "World");
    expect_field(f, 16 + 216, 48, "a1");
    expect_field(f, 16 + 264, 64, "a2");
    // The numbers start at 328, behind the last text (264 + 64), and take 16 bytes: reference,
    // then 3000 = 0x0BB8 as B8 0B 00 00, progress 42, media 0, sticky 0, priority 2 and a zero
    // byte.
    EXPECT_EQ(Bytes(f.begin() + 16 + 328, f.end()),
              (Bytes{0x04, 0x03, 0x02, 0x01, 0xB8, 0x0B, 0, 0, 42, 0, 0, 0, 0, 0, 2, 0}));
}

TEST_F(NotifyClient, PostRecordLimitsAndFlags) {
    // Inputs on the left, expected record on the right. An unknown category becomes "general", and
    // a priority outside 0 to 3 becomes 1. Any negative timeout is sent as -1, but only exactly -1
    // sets sticky: -5 gives expire -1 and sticky 0. Progress is held between -1 and 100.
    struct Case {
        int32_t category, priority, timeout, progress;
        const char *name;
        int32_t expire, sent_progress;
        uint8_t media, sticky, sent_priority;
    } const cases[] = {
        {9, 0, 0, 0, "general", 0, 0, 0, 0, 0},
        {-1, 3, 0, 0, "general", 0, 0, 0, 0, 3},
        {5, 7, 0, 0, "media", 0, 0, 1, 0, 1},
        {4, -1, -1, 150, "progress", -1, 100, 0, 1, 1},
        {2, 1, -5, -7, "email", -1, -1, 0, 0, 1},
        {3, 2, 3000, 42, "event", 3000, 42, 0, 0, 2},
        {0, 4, INT32_MIN, INT32_MAX, "general", -1, 100, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(" timeout ") + std::to_string(c.timeout));
        const quib_notify n{c.category, c.priority, nullptr, nullptr,
                            nullptr,    c.timeout,  nullptr, c.progress};
        const Bytes f = posted(n, -2);
        expect_field(f, 16 + 32, 24, c.name);
        // The reference -2 passes unchanged, as its two's complement bits.
        EXPECT_EQ(le32(f, 16 + 328), 0xFFFFFFFEu);
        EXPECT_EQ(static_cast<int32_t>(le32(f, 16 + 332)), c.expire);
        EXPECT_EQ(static_cast<int32_t>(le32(f, 16 + 336)), c.sent_progress);
        EXPECT_EQ(f[16 + 340], c.media);
        EXPECT_EQ(f[16 + 341], c.sticky);
        EXPECT_EQ(f[16 + 342], c.sent_priority);
        EXPECT_EQ(f[16 + 343], 0);
    }
}

TEST_F(NotifyClient, PostTextsAreCutToTheirFieldsAndMissingOnesEmpty) {
    // aux1 and aux2 are exactly as long as their fields, 48 and 64, which is one too many with the
    // terminator: 47 and 63 characters remain.
    const std::string title(100, 'T'), aux1(48, '1'), aux2(64, '2');
    const quib_notify n{0, 1, title.c_str(), nullptr, aux1.c_str(), 0, aux2.c_str(), 0};
    const Bytes f = posted(n);
    expect_field(f, 16 + 56, 64, std::string(63, 'T'));
    expect_field(f, 16 + 120, 96, "");
    expect_field(f, 16 + 216, 48, std::string(47, '1'));
    expect_field(f, 16 + 264, 64, std::string(63, '2'));
    // 95 characters plus the terminator just fill the 96-byte field, so nothing may be cut.
    const std::string body(95, 'B');
    const quib_notify full{0, 1, nullptr, body.c_str(), nullptr, 0, nullptr, 0};
    expect_field(posted(full), 16 + 120, 96, body);
}

TEST_F(NotifyClient, PostResultFollowsTheReply) {
    // The length says 12 and the payload is 12 bytes: status, id and four more. The client has to
    // take the id, 23, from the first eight.
    Bytes long_reply = post_reply(0, 23, 33, 12);
    put32(long_reply, 0xDEADBEEF);
    struct Case {
        const char *what;
        Bytes reply;
        uint32_t result;
    } const cases[] = {
        {"status 0, id 17", post_reply(0, 17), 17},
        {"status 1, id 17", post_reply(1, 17), 0},
        {"length 4", post_reply(0, 17, 33, 4), 0},
        {"type 2", post_reply(0, 17, 2), 0},
        {"longer payload, rest unread", long_reply, 23},
        {"header only", header(kMagic, 1, 33, 0, 8), 0},
        {"nothing", {}, 0},
    };
    // Each peer is destroyed at the end of its round and unlinks the socket, which frees the path
    // for the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(sock_, Act::Reply, c.reply);
        const quib_notify n{};
        EXPECT_EQ(quib_notify_ipc_send(&n, 0), c.result);
    }
    for (uint32_t magic : {0x51494202u, 0x01424951u}) {
        Bytes bad = post_reply(0, 17);
        bad[0] = static_cast<uint8_t>(magic);
        bad[3] = static_cast<uint8_t>(magic >> 24);
        ScriptedPeer peer(sock_, Act::Reply, bad);
        const quib_notify n{};
        EXPECT_EQ(quib_notify_ipc_send(&n, 0), 0u) << std::hex << magic;
    }
    Bytes version2 = post_reply(0, 17);
    // Offset 4 is the low byte of the version; everything else in the reply stays valid.
    version2[4] = 2;
    ScriptedPeer peer(sock_, Act::Reply, version2);
    const quib_notify n{};
    EXPECT_EQ(quib_notify_ipc_send(&n, 0), 0u);
}

TEST_F(NotifyClient, NullPostConnectsToNothing) {
    // A live listener is needed: without one a connection attempt would fail and leave no trace to
    // check.
    unique_fd listener = listen_unix(sock_);
    ASSERT_TRUE(listener);
    EXPECT_EQ(quib_notify_ipc_send(nullptr, 1), 0u);
    EXPECT_TRUE(no_pending_connection(listener.get()));
}

// [SECTION] dismiss, progress, raw frames, panel

TEST_F(NotifyClient, DismissFrame) {
    // Negative ids are sent too, -2 as FE FF FF FF; the id that is refused is 0.
    for (int32_t id : {9, -2}) {
        ScriptedPeer peer(sock_, Act::Reply, ack());
        quib_notify_ipc_dismiss(id);
        Bytes want = header(kMagic, 1, 34, kTagNotd, 4);
        put32(want, static_cast<uint32_t>(id));
        EXPECT_EQ(peer.received(), want);
    }
}

TEST_F(NotifyClient, ProgressFrameLimitsTheValue) {
    const struct {
        // 250 is cut to 100 and -20 raised to -1, while the limits -1 and 100 themselves pass
        // unchanged.
        int32_t progress, sent;
    } cases[] = {{250, 100}, {-20, -1}, {42, 42}, {-1, -1}, {100, 100}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.progress);
        ScriptedPeer peer(sock_, Act::Reply, ack());
        quib_notify_ipc_update_progress(5, c.progress);
        Bytes want = header(kMagic, 1, 36, kTagNotp, 8);
        put32(want, 5);
        put32(want, static_cast<uint32_t>(c.sent));
        EXPECT_EQ(peer.received(), want);
    }
}

TEST_F(NotifyClient, IdZeroConnectsToNothing) {
    unique_fd listener = listen_unix(sock_);
    ASSERT_TRUE(listener);
    // 0 is also what a failed post returns, so handing that result on must not produce a frame.
    quib_notify_ipc_dismiss(0);
    quib_notify_ipc_update_progress(0, 50);
    EXPECT_TRUE(no_pending_connection(listener.get()));
}

TEST_F(NotifyClient, RawFrameCarriesTypeLengthAndData) {
    {
        // This peer closes without answering, and the call still returns 0.
        ScriptedPeer peer(sock_, Act::Reply);
        EXPECT_EQ(quib_notify_ipc_send_raw(77, "abcde", 5, 0), 0);
        Bytes want = header(kMagic, 1, 77, 0, 5);
        want.insert(want.end(), {'a', 'b', 'c', 'd', 'e'});
        EXPECT_EQ(peer.received(), want);
    }
    {
        ScriptedPeer peer(sock_, Act::Reply);
        // A type with both bytes in use, sent as EF BE. No payload follows, so the peer waits its
        // 300 ms for the five claimed bytes before it closes.
        EXPECT_EQ(quib_notify_ipc_send_raw(0xBEEF, nullptr, 5, 0), 0);
        EXPECT_EQ(peer.received(),
                  header(kMagic, 1, 0xBEEF, 0, 5)); // the header claims 5 all the same
    }
    unique_fd listener = listen_unix(sock_);
    // A negative length is refused before any connection is made.
    EXPECT_EQ(quib_notify_ipc_send_raw(77, "abcde", -1, 0), -1);
    EXPECT_TRUE(no_pending_connection(listener.get()));
}

// A payload length is believed only up to 4096: a claim of 10 000 is not read (no wait for
// bytes that never come), a claim of 100 is (so the silent rest costs the time-out).
TEST_F(NotifyClient, RawReplyLengthIsBounded) {
    long fast = 0, slow = 0;
    {
        // Hold keeps the connection open, so the client cannot be released by end of stream. Only
        // ignoring the claimed length lets it return early.
        ScriptedPeer peer(sock_, Act::Hold, header(kMagic, 1, 2, 0, 10000));
        fast = elapsed_ms([] { EXPECT_EQ(quib_notify_ipc_send_raw(40, "x", 1, 1), 0); });
    }
    {
        ScriptedPeer peer(sock_, Act::Hold, header(kMagic, 1, 2, 0, 100));
        slow = elapsed_ms([] { EXPECT_EQ(quib_notify_ipc_send_raw(40, "x", 1, 1), 0); });
    }
    // The two limits do not overlap: a fast call must end before the shortest time accepted for a
    // time-out, 450 ms.
    EXPECT_LT(fast, 400);
    EXPECT_GE(slow, 450);
    EXPECT_LT(slow, 2000);
}

TEST_F(NotifyClient, PanelOpenRecord) {
    // 40 characters for a 32-byte field: 31 remain, as in the last case below.
    const std::string long_id(40, 'L');
    const struct {
        const char *given, *sent;
    } cases[] = {{nullptr, "app"},
                 {"", "app"},
                 {"other.app", "other.app"},
                 {long_id.c_str(), "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        ScriptedPeer peer(sock_, Act::Reply, ack());
        quib_notify_ipc_notif_open(c.given, 0x01020304, 0x0506, 300, 28, 1);
        const Bytes f = peer.received();
        // Fatal on purpose, because the iterator arithmetic below is valid only for a frame of 60
        // bytes.
        ASSERT_EQ(f.size(), 16u + 44u);
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), header(kMagic, 1, 40, 0, 44));
        expect_field(f, 16, 32, c.sent);
        // Behind the 32-byte id come the sequence number lowest byte first, 0x0506 as 06 05, 300 =
        // 0x012C as 2C 01, and 28 and 1 in the last four bytes: 32 + 12 = 44.
        EXPECT_EQ(Bytes(f.begin() + 48, f.end()),
                  (Bytes{0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x2C, 0x01, 28, 0, 1, 0}));
    }
}

TEST_F(NotifyClient, PanelCloseRecord) {
    // The cast gives both list elements the type const char *; a bare nullptr beside a string
    // would not form one list type.
    for (const char *given : {static_cast<const char *>(nullptr), "viewer"}) {
        ScriptedPeer peer(sock_, Act::Reply, ack());
        quib_notify_ipc_notif_close(given, 0xA0B0C0D0);
        const Bytes f = peer.received();
        ASSERT_EQ(f.size(), 16u + 36u);
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 16), header(kMagic, 1, 41, 0, 36));
        expect_field(f, 16, 32, given ? given : "app");
        // The number follows the 16-byte header and the 32-byte id, hence offset 48. Its top bit
        // is set, so it must travel as unsigned.
        EXPECT_EQ(le32(f, 48), 0xA0B0C0D0u);
    }
}

// [SECTION] peers that fail

TEST_F(NotifyClient, NoDaemonFailsAtOnce) {
    const quib_notify n{};
    // The 200 ms cover all six calls together, less than a single time-out, so none of them may
    // wait for a peer that is not there.
    EXPECT_LT(elapsed_ms([&] {
                  EXPECT_EQ(quib_notify_ipc_send(&n, 0), 0u);
                  EXPECT_EQ(quib_notify_ipc_send_raw(40, "x", 1, 1), -1);
                  quib_notify_ipc_dismiss(3);
                  quib_notify_ipc_update_progress(3, 1);
                  quib_notify_ipc_notif_open(nullptr, 1, 0, 0, 28, 0);
                  quib_notify_ipc_notif_close(nullptr, 1);
              }),
              200);
    // Creates an empty regular file under the socket's name; connecting to it is refused.
    ASSERT_EQ(::close(::open(sock_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    EXPECT_EQ(quib_notify_ipc_send(&n, 0), 0u); // a plain file, not a socket, refuses too
}

TEST_F(NotifyClient, SilentPeerEndsEveryCallAfterTheTimeOut) {
    const quib_notify n{};
    // The lambdas capture nothing, so they convert to plain function pointers and get the record
    // as an argument. The raw call returns 0 here although no reply comes; it is -1 when there is
    // no daemon or the write fails.
    const struct {
        const char *what;
        void (*call)(const quib_notify &);
    } calls[] = {
        {"post", [](const quib_notify &r) { EXPECT_EQ(quib_notify_ipc_send(&r, 0), 0u); }},
        {"raw", [](const quib_notify &) { EXPECT_EQ(quib_notify_ipc_send_raw(40, "x", 1, 1), 0); }},
        {"dismiss", [](const quib_notify &) { quib_notify_ipc_dismiss(4); }},
        {"progress", [](const quib_notify &) { quib_notify_ipc_update_progress(4, 9); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.what);
        // With no reply given, Hold reads the request, sends nothing and stays connected, so only
        // the client's time-out can end the call.
        ScriptedPeer peer(sock_, Act::Hold);
        const long ms = elapsed_ms([&] { c.call(n); });
        EXPECT_GE(ms, 450);
        EXPECT_LT(ms, 2000);
        // At least a full header arrived, so the time went into waiting for the reply and not into
        // a failed send.
        EXPECT_GE(peer.received().size(), 16u);
    }
}

TEST_F(NotifyClient, PeerClosingEarlyFailsWithoutEndingTheProcess) {
    ::signal(SIGPIPE, SIG_DFL); // a broken pipe raised by the client would end the test
    {
        ScriptedPeer peer(sock_, Act::CloseAtOnce);
        const quib_notify n{0, 1, "t", "b", nullptr, 0, nullptr, 0};
        EXPECT_EQ(quib_notify_ipc_send(&n, 0), 0u);
    }
    // The payload is far larger than the socket buffer, so the client is still writing when
    // the peer closes: the write must fail, not raise SIGPIPE.
    ScriptedPeer peer(sock_, Act::CloseAfterHeader);
    const std::vector<char> big(4 << 20, 'x');
    EXPECT_EQ(quib_notify_ipc_send_raw(99, big.data(), static_cast<int32_t>(big.size()), 1), -1);
    // Only the header is recorded, because the peer closes without reading any payload; its length
    // field still announces the full 4 MiB.
    EXPECT_EQ(peer.received(), header(kMagic, 1, 99, 0, 4u << 20));
}

// [SECTION] daemons that hold the call

// The calls of the table below, each with the result a failed exchange gives.
struct HeldCall {
    const char *what;
    void (*call)();
};
constexpr HeldCall kFailingCalls[] = {
    {"post", [] { EXPECT_EQ(quib_notify_ipc_send(&kAnyPost, 0), 0u); }},
    {"raw", [] { EXPECT_EQ(quib_notify_ipc_send_raw(40, "x", 1, 1), -1); }},
    {"dismiss", [] { quib_notify_ipc_dismiss(4); }},
    {"progress", [] { quib_notify_ipc_update_progress(4, 9); }},
    {"panel open", [] { quib_notify_ipc_notif_open(nullptr, 1, 0, 0, 28, 0); }},
    {"panel close", [] { quib_notify_ipc_notif_close(nullptr, 1); }},
};

// A daemon that never accepts, with its backlog full: the connect waits for room only so long,
// and the call fails as with no daemon. The watchdog frees a connect that would wait for ever.
TEST_F(NotifyClient, FullBacklogEndsEveryCallAfterTheConnectWait) {
    for (const HeldCall &c : kFailingCalls) {
        SCOPED_TRACE(c.what);
        FullBacklog backlog(sock_);
        Watchdog dog([&] { backlog.close_listener(); });
        const long ms = elapsed_ms(c.call);
        EXPECT_FALSE(dog.stop()) << "the connect waited for ever";
        EXPECT_LT(ms, 1000);
    }
}

// Room that comes within the wait is taken: a daemon busy for a moment still gets the post.
TEST_F(NotifyClient, ConnectWaitsForRoomInTheBacklog) {
    FullBacklog backlog(sock_);
    Bytes request;
    std::thread daemon([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const unique_fd conn = backlog.accept_client(3000);
        if (!conn) return;
        read_up_to(conn.get(), request, 16 + 344, 1000);
        const Bytes reply = post_reply(0, 17);
        (void)::send(conn.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
        closed_by_peer(conn.get(), 3000);
    });
    uint32_t id = 0;
    const long ms = elapsed_ms([&] { id = quib_notify_ipc_send(&kAnyPost, 0); });
    daemon.join();
    EXPECT_EQ(id, 17u);
    EXPECT_EQ(request.size(), 16u + 344u);
    EXPECT_LT(ms, 1000);
}

// A daemon that drips a correct reply a byte every 200 ms: no read waits long enough to give
// up, so only the bound of the whole call ends it, with the result of no reply. The raw calls'
// reply claims 4096 bytes, of which 256 would be read.
TEST_F(NotifyClient, DrippedReplyEndsTheCallAtItsBound) {
    Bytes raw_reply = header(kMagic, 1, 2, 0, 4096);
    raw_reply.resize(16 + 256, 'r');
    const struct {
        HeldCall call;
        Bytes reply;
    } cases[] = {
        {{"post", [] { EXPECT_EQ(quib_notify_ipc_send(&kAnyPost, 0), 0u); }}, post_reply(0, 17)},
        {{"raw", [] { EXPECT_EQ(quib_notify_ipc_send_raw(40, "x", 1, 1), 0); }}, raw_reply},
        {kFailingCalls[2], ack()},
        {kFailingCalls[3], ack()},
        {kFailingCalls[4], raw_reply},
        {kFailingCalls[5], raw_reply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call.what);
        PacedPeer peer(sock_, drip(c.reply, 200));
        Watchdog dog([&] { peer.cut(); });
        const long ms = elapsed_ms(c.call.call);
        EXPECT_FALSE(dog.stop()) << "the drip held the call past its bound";
        EXPECT_GE(ms, 1800);
        EXPECT_LT(ms, 2600);
    }
}

// Slow replies that keep within both bounds count as they always did.
TEST_F(NotifyClient, SlowRepliesWithinTheBoundsCount) {
    const Bytes reply = post_reply(0, 17);
    const struct {
        const char *what;
        Pieces pieces;
    } cases[] = {
        {"header and payload 400 ms apart",
         {{400, Bytes(reply.begin(), reply.begin() + 16)},
          {400, Bytes(reply.begin() + 16, reply.end())}}},
        {"a byte every 50 ms", drip(reply, 50)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PacedPeer peer(sock_, c.pieces);
        uint32_t id = 0;
        const long ms = elapsed_ms([&] { id = quib_notify_ipc_send(&kAnyPost, 0); });
        EXPECT_EQ(id, 17u);
        EXPECT_LT(ms, 1900);
    }
}

// [SECTION] application id and socket path

TEST_F(NotifyClient, AppIdDefaultsToApp) {
    ::setenv("QUIB_LOG_APP", "", 1);
    // An empty variable counts as unset.
    EXPECT_STREQ(quib_notify_ipc_app_id(), "app");
}

TEST_F(NotifyClient, AppIdComesOnceFromTheEnvironment) {
    ::setenv("QUIB_LOG_APP", std::string(40, 'z').c_str(), 1);
    // The id is fixed by the first call in a process, so this must be that first call. The other
    // tests expect "app" in their frames and would not fit in the same process after it.
    const char *id = quib_notify_ipc_app_id();
    EXPECT_EQ(std::string(id), std::string(31, 'z'));
    ::setenv("QUIB_LOG_APP", "later", 1);
    // The same pointer comes back and its text is unchanged, so the second setenv has no effect.
    EXPECT_EQ(quib_notify_ipc_app_id(), id);
    EXPECT_EQ(std::string(id), std::string(31, 'z'));
    expect_field(posted(quib_notify{}), 16, 32, std::string(31, 'z'));
}

TEST_F(NotifyClient, EmptySocketVariableMeansTheDefaultPath) {
    ::setenv("QUIB_IPC_SOCK", "", 1);
    // The default path is looked up below this root, which keeps the test away from a real
    // daemon's socket.
    quib::set_path_root(dir_.path().c_str());
    ScriptedPeer peer(dir_.file("usr/data/quib_ipc.sock"), Act::Reply, post_reply(0, 5));
    const quib_notify n{};
    EXPECT_EQ(quib_notify_ipc_send(&n, 0), 5u);
}

TEST_F(NotifyClient, LongSocketPathIsCutTo107Bytes) {
    // Pads a directory name until the path has 97 bytes, adds a slash and fills up with "s" to
    // 107. From a 21-byte start that is 76 times "d", the slash and 9 times "s". The scratch path
    // itself must be short enough to leave this room.
    std::string path = dir_.path() + "/";
    while (path.size() < 107 - 10) path += "d";
    path += "/";
    path.resize(107, 's');
    // The peer is bound to exactly the first 107 bytes, so id 8 comes back only if the client cuts
    // the longer variable at that point.
    ScriptedPeer peer(dir_.file(path.substr(dir_.path().size())), Act::Reply, post_reply(0, 8));
    ::setenv("QUIB_IPC_SOCK", (path + "-beyond-the-address").c_str(), 1);
    const quib_notify n{};
    EXPECT_EQ(quib_notify_ipc_send(&n, 0), 8u);
}

// [SECTION] the development daemon as a real peer

class NotifyDaemon : public NotifyClient {
  protected:
    void SetUp() override {
        // The base sets its own socket name first; the lines below replace it with the one the
        // daemon was started on.
        NotifyClient::SetUp();
        sock_ = dir_.file("d.sock");
        ::setenv("QUIB_IPC_SOCK", sock_.c_str(), 1);
        // Reading this line waits until the daemon listens, so no test connects too early. It also
        // takes the line out of the way: the next line() returns the first event.
        ASSERT_EQ(daemon_.line(), "listening " + sock_);
    }
    // Built after the base's dir_, which it needs, and before SetUp runs; destroyed before the
    // directory goes. The name must match the one in SetUp.
    DaemonProcess daemon_{QUIB_NOTIFYD_PATH, dir_.file("d.sock")};
};

TEST_F(NotifyDaemon, ServesEveryCall) {
    const quib_notify n{1, 2, "Hi \"you\"", "line\nbreak", nullptr, 3000, nullptr, 42};
    // A fresh daemon numbers its notifications from 1, and the ids used further down rely on that.
    EXPECT_EQ(quib_notify_ipc_send(&n, 7), 1u);
    // Quotes come out escaped and the line break as \x0a, so each event stays on one line of
    // output.
    EXPECT_EQ(daemon_.line(),
              "notify id=1 app=\"app\" category=\"message\" title=\"Hi \\\"you\\\"\" "
              "body=\"line\\x0abreak\" aux1=\"\" aux2=\"\" ref=7 expire=3000 "
              "progress=42 media=0 sticky=0 priority=2");
    // The limits seen from the far side: priority 9 arrives as 1, progress 150 as 100, and timeout
    // -1 sets sticky.
    const quib_notify media{5, 9, nullptr, nullptr, nullptr, -1, "a2", 150};
    EXPECT_EQ(quib_notify_ipc_send(&media, -3), 2u);
    EXPECT_EQ(daemon_.line(), "notify id=2 app=\"app\" category=\"media\" title=\"\" body=\"\" "
                              "aux1=\"\" aux2=\"a2\" ref=-3 expire=-1 progress=100 media=1 "
                              "sticky=1 priority=1");
    quib_notify_ipc_dismiss(1);
    EXPECT_EQ(daemon_.line(), "dismiss id=1");
    quib_notify_ipc_update_progress(2, -20);
    EXPECT_EQ(daemon_.line(), "progress id=2 progress=-1");
    quib_notify_ipc_notif_open(nullptr, 3, 0, 12, 28, 1);
    EXPECT_EQ(daemon_.line(), "notif_open app=\"app\" seq=3 x=0 y=12 hotzone=28 fullscreen=1");
    quib_notify_ipc_notif_close("other", 4);
    EXPECT_EQ(daemon_.line(), "notif_close app=\"other\" seq=4");
    EXPECT_EQ(daemon_.stop(), 0);
    EXPECT_EQ(daemon_.line(), "stopped");
}

TEST_F(NotifyDaemon, SurvivesMalformedFrames) {
    // Appends n bytes of value v to a header; n need not match the length the header claims.
    auto with = [](Bytes b, std::size_t n, uint8_t v = 0) {
        b.resize(b.size() + n, v);
        return b;
    };
    // "reject" lines answer a header that is refused as it stands, whatever follows it. "drop"
    // lines answer a stream that ends too soon: there the header is valid but only 100 of 344
    // bytes come, or the header itself is incomplete.
    const struct {
        const char *what;
        Bytes frame;
        std::string line;
    } cases[] = {
        {"wrong magic", with(header(0x12345678, 1, 32, kTagNoti, 344), 344),
         "reject magic=0x12345678 version=1 type=32 length=344"},
        {"wrong version", with(header(kMagic, 2, 34, kTagNotd, 4), 4),
         "reject magic=0x51494201 version=2 type=34 length=4"},
        {"wrong type", with(header(kMagic, 1, 99, 0, 4), 4),
         "reject magic=0x51494201 version=1 type=99 length=4"},
        {"reply type", with(header(kMagic, 1, 33, 0, 8), 8),
         "reject magic=0x51494201 version=1 type=33 length=8"},
        {"short length", with(header(kMagic, 1, 32, kTagNoti, 10), 10, 'x'),
         "reject magic=0x51494201 version=1 type=32 length=10"},
        {"10 000-byte length", with(header(kMagic, 1, 40, 0, 10000), 100),
         "reject magic=0x51494201 version=1 type=40 length=10000"},
        {"huge length", header(kMagic, 1, 32, kTagNoti, 0xFFFFFFFF),
         "reject magic=0x51494201 version=1 type=32 length=4294967295"},
        {"payload cut short", with(header(kMagic, 1, 32, kTagNoti, 344), 100),
         "drop: type=32 payload shorter than 344"},
        {"header cut short", Bytes{0x01, 0x42, 0x49}, "drop: no complete header"},
        {"nothing", {}, "drop: no complete header"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unique_fd fd = connect_unix(sock_);
        ASSERT_TRUE(fd);
        // The half-close after this gives the daemon its end of stream, so a frame cut short is
        // noticed without a time-out. The reading side stays open, which closed_by_peer needs.
        if (!c.frame.empty()) (void)::send(fd.get(), c.frame.data(), c.frame.size(), MSG_NOSIGNAL);
        ::shutdown(fd.get(), SHUT_WR);
        EXPECT_TRUE(closed_by_peer(fd.get(), 5000));
        EXPECT_EQ(daemon_.line(), c.line);
        // Fatal, because once the daemon is gone every later case would fail for the same reason.
        ASSERT_TRUE(daemon_.running());
    }
    const quib_notify n{};
    // Id 1 shows that none of the bad frames used up an id.
    EXPECT_EQ(quib_notify_ipc_send(&n, 0), 1u);
    EXPECT_EQ(daemon_.stop(), 0);
}

// A client that sends nothing and keeps the connection is dropped after the daemon's time-out,
// and the daemon serves the next one.
TEST_F(NotifyDaemon, DropsASilentClientAndServesTheNext) {
    unique_fd silent = connect_unix(sock_);
    // The 5 s must outlast the daemon's own time-out, since nothing is sent and the connection is
    // not shut down from this side.
    EXPECT_TRUE(closed_by_peer(silent.get(), 5000));
    EXPECT_EQ(daemon_.line(), "drop: no complete header");
    const quib_notify n{};
    EXPECT_EQ(quib_notify_ipc_send(&n, 0), 1u);
    EXPECT_EQ(daemon_.stop(), 0);
}

TEST_F(NotifyDaemon, ConcurrentPostsGetDistinctIds) {
    constexpr int kThreads = 6, kPosts = 5;
    // Full size from the start: the threads write into it at the same time, so it must not grow
    // while they run.
    std::vector<uint32_t> ids(kThreads * kPosts);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Thread t writes only the slots t * 5 to t * 5 + 4, thread 5 for example 25 to 29, so no
        // lock is needed. t is captured by value because the loop changes it.
        threads.emplace_back([&ids, t] {
            const quib_notify n{0, 1, "thread", nullptr, nullptr, 0, nullptr, t};
            for (int i = 0; i < kPosts; ++i) ids[t * kPosts + i] = quib_notify_ipc_send(&n, i);
        });
    }
    // All threads must be done before ids is read.
    for (std::thread &th : threads) th.join();
    const std::set<uint32_t> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(distinct.count(0), 0u);
    // The set is sorted, so this is the largest id. 30 distinct ids, none of them 0 and the
    // largest 30, can only be 1 to 30 without a gap.
    EXPECT_EQ(*distinct.rbegin(), static_cast<uint32_t>(ids.size()));
    EXPECT_EQ(daemon_.stop(), 0);
}

// Every connection is served as its bytes come, each within a deadline of its own: a client
// that sends a byte every 900 ms and 40 that send nothing delay no other, and all of them are
// dropped once their time is up.
TEST_F(NotifyDaemon, OneSlowOrIdleClientDelaysNoOther) {
    unique_fd slow = connect_unix(sock_, 500);
    ASSERT_TRUE(slow);
    std::atomic<bool> done{false};
    std::thread dripper([&] {
        const Bytes frame = header(kMagic, 1, 34, kTagNotd, 4);
        for (uint8_t b : frame) {
            if (done || ::send(slow.get(), &b, 1, MSG_NOSIGNAL) != 1) return;
            if (closed_by_peer(slow.get(), 900)) return;
        }
    });
    std::vector<unique_fd> idle;
    for (int i = 0; i < 40; ++i)
        if (unique_fd c = connect_unix(sock_, 200)) idle.push_back(std::move(c));
    EXPECT_EQ(idle.size(), 40u);
    // What frees a post stuck behind the others: they all go.
    Watchdog dog([&] {
        done = true;
        ::shutdown(slow.get(), SHUT_RDWR);
        idle.clear();
    });
    uint32_t id = 0;
    const long ms = elapsed_ms([&] { id = quib_notify_ipc_send(&kAnyPost, 0); });
    EXPECT_FALSE(dog.stop()) << "the post waited for the other clients";
    EXPECT_EQ(id, 1u);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(daemon_.line().rfind("notify id=1 ", 0), 0u);
    for (int i = 0; i < 41; ++i) {
        const std::string line = daemon_.line();
        EXPECT_EQ(line, "drop: no complete header") << i;
        if (line.empty()) break; // five seconds without a line: the rest will not come either
    }
    done = true;
    dripper.join();
    EXPECT_EQ(daemon_.stop(), 0);
}

} // namespace
