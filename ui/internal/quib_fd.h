// Owning file descriptor: closes on destruction, movable, never copied. And the opens the kit
// uses for its small files, which must never block or loop on something planted in their
// place.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace quib {

class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    unique_fd &operator=(unique_fd &&o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Keeps fd only when it names a regular file: a FIFO, a device or a directory in its place
// would block, never end or fail in odd ways.
inline unique_fd only_regular(int fd) {
    unique_fd owned(fd);
    struct stat st {};
    if (owned && (fstat(owned.get(), &st) != 0 || !S_ISREG(st.st_mode))) owned.reset();
    return owned;
}

// A small file read whole by the kit (settings): opening a FIFO without a writer returns at
// once instead of waiting for one.
inline unique_fd open_regular_for_read(const char *path) {
    return only_regular(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

// A small file the kit writes in world-writable /tmp (markers, frame dumps): never through a
// planted symlink, never into a FIFO or a device, truncated, created 0644 when missing.
inline unique_fd open_regular_for_write(const char *path) {
    return only_regular(::open(
        path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644));
}

// The whole of a regular file of at most max_bytes, in a malloc'd block (free it with
// std::free), its size in *size; null when missing, not regular, empty, larger, unreadable,
// or grown while read (then it is not the file measured).
inline uint8_t *read_regular_file(const char *path, std::size_t max_bytes, std::size_t *size) {
    if (!path || !size) return nullptr;
    const unique_fd fd = open_regular_for_read(path);
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > max_bytes)
        return nullptr;
    const auto n = static_cast<std::size_t>(st.st_size);
    auto *bytes = static_cast<uint8_t *>(std::malloc(n));
    std::size_t got = 0;
    while (bytes && got < n) {
        const ssize_t r = ::read(fd.get(), bytes + got, n - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    uint8_t extra;
    if (!bytes || got != n || ::read(fd.get(), &extra, 1) != 0) {
        std::free(bytes);
        return nullptr;
    }
    *size = n;
    return bytes;
}

} // namespace quib
