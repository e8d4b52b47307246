// Whole buffers over a stream socket, for the notification client and the development daemon:
// both sides send and receive frames that must arrive complete or not at all.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace quib {

// All n bytes, or false. MSG_NOSIGNAL: a peer that has gone makes the send fail with EPIPE
// instead of raising SIGPIPE, which would end the application or the daemon.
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

// All n bytes, or false. A read that times out (EAGAIN after the receive time-out) fails like
// end of stream.
inline bool read_all(int fd, void *buf, std::size_t n) {
    auto *p = static_cast<uint8_t *>(buf);
    while (n > 0) {
        const ssize_t done = ::recv(fd, p, n, 0);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace quib
