// Whole buffers over a stream socket, for the notification client and the development daemon:
// both sides send and receive frames that must arrive complete or not at all.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quib {

using SockClock = std::chrono::steady_clock;

// All n bytes, or false. MSG_NOSIGNAL: a peer that has gone makes the send fail with EPIPE
// instead of raising SIGPIPE, which would end the application or the daemon. On a
// non-blocking socket a full send buffer fails it too.
inline bool write_all(int fd, const void *data, std::size_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const ssize_t done = ::send(fd, p, n, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// Waits until fd is ready for events, for at most cap from now and never past deadline;
// false on time-out or error. A hang-up counts as ready: the next call on fd reports it.
inline bool wait_ready(int fd, short events, SockClock::duration cap,
                       SockClock::time_point deadline) {
    const SockClock::time_point end = std::min(SockClock::now() + cap, deadline);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - SockClock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{fd, events, 0};
        const int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

inline bool would_block(ssize_t done) {
    return done < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

// All n bytes, or false: end of stream, an error, read_wait without data (a silent peer), or
// the deadline (a peer that drips its bytes just often enough).
inline bool read_all_by(int fd, void *buf, std::size_t n, SockClock::duration read_wait,
                        SockClock::time_point deadline) {
    auto *p = static_cast<uint8_t *>(buf);
    while (n > 0) {
        const ssize_t done = ::recv(fd, p, n, MSG_DONTWAIT);
        if (would_block(done)) {
            if (!wait_ready(fd, POLLIN, read_wait, deadline)) return false;
            continue;
        }
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// All n bytes by deadline, or false: a peer that stops reading cannot hold the writer past
// it. MSG_NOSIGNAL as for write_all.
inline bool write_all_by(int fd, const void *data, std::size_t n, SockClock::time_point deadline) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const ssize_t done = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (would_block(done)) {
            if (!wait_ready(fd, POLLOUT, deadline - SockClock::now(), deadline)) return false;
            continue;
        }
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace quib
