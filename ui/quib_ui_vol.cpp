// quib_ui_vol: the key=value file scanner shared by every settings reader of the kit (line
// pieces, key matching, the decimal conversion), the public integer reader built on it and
// the volume clamp. The theme module owns the fixed settings path and its string reader.
#include "quib_ui_vol.h"

#include "internal/quib_fd.h"
#include "internal/quib_int.h"
#include "internal/quib_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace quib::settings {
namespace {

constexpr std::size_t kPieceMax = kLineBytes - 1;

// Splits a file into the pieces fgets with a kLineBytes buffer returns, reading in larger
// chunks so a lookup costs a few system calls rather than one per byte.
class PieceReader {
  public:
    explicit PieceReader(int fd) : fd_(fd) {}

    // The next piece; empty only at the end of the file (or on a read error).
    std::string_view next() {
        for (;;) {
            const std::size_t avail = tail_ - head_;
            std::size_t n = std::min(avail, kPieceMax);
            if (const void *lf = std::memchr(buf_ + head_, '\n', n))
                n = static_cast<std::size_t>(static_cast<const char *>(lf) - (buf_ + head_)) + 1;
            else if (n < kPieceMax && fill())
                continue;
            const std::string_view piece(buf_ + head_, n);
            head_ += n;
            return piece;
        }
    }

  private:
    // Moves the unread bytes to the front and appends more; false once nothing more comes.
    bool fill() {
        if (eof_) return false;
        const std::size_t unread = tail_ - head_;
        std::memmove(buf_, buf_ + head_, unread);
        head_ = 0;
        tail_ = unread;
        ssize_t got;
        do {
            got = ::read(fd_, buf_ + tail_, sizeof buf_ - tail_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            eof_ = true;
            return false;
        }
        tail_ += static_cast<std::size_t>(got);
        return true;
    }

    int fd_;
    char buf_[4 * kLineBytes];
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    bool eof_ = false;
};

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim_blanks(std::string_view s) {
    s = skip_blanks(s);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The text after the "=" (leading blanks skipped) when the piece's key is exactly key.
std::optional<std::string_view> value_if_key(std::string_view piece, std::string_view key) {
    piece = piece.substr(0, piece.find('\0')); // the piece is a C string: a NUL byte ends it
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (trim_blanks(piece.substr(0, eq)) != key) return std::nullopt;
    return skip_blanks(piece.substr(eq + 1));
}

// White space as atoi skips it in the C locale.
constexpr bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

bool find(const char *path, const char *key, Value &value) {
    if (!path || !key) return false;
    const unique_fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    PieceReader reader(fd.get());
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) {
        const std::optional<std::string_view> found = value_if_key(piece, key);
        if (!found) continue;
        value.len = found->size(); // a piece is shorter than the buffer, so it always fits
        std::memcpy(value.text, found->data(), value.len);
        return true;
    }
    return false;
}

int32_t to_int(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude stops growing just past the int32 range, so it can never overflow.
    constexpr int64_t kCap = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(kCap, magnitude * 10 + (text[i] - '0'));
    const int64_t v = negative ? -magnitude : magnitude;
    return saturate_int(v);
}

} // namespace quib::settings

extern "C" int quib_ui_vol_read(const char *path, const char *key, int dflt) {
    quib::settings::Value value;
    if (!quib::settings::find(path, key, value)) return dflt;
    return quib::settings::to_int(value.view());
}

extern "C" int quib_ui_vol_clamp(int value, int max) {
    return std::min(std::clamp(value, 0, 100), std::max(max, 0));
}
