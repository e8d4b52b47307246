// quib_settings: the key=value file scanner every settings reader of the kit shares (line
// pieces, key matching, the decimal conversion). Where the file is and what its keys mean are
// the readers' (the theme, the status sampling, quib_ui_vol_read).
#include "internal/quib_settings.h"

#include "internal/quib_fd.h"
#include "internal/quib_int.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace quib::settings {
namespace {

std::string_view trim_blanks(std::string_view s) {
    s = skip_blanks(s);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The text after the "=" (leading blanks skipped) when the piece's key is exactly key. A piece
// is a C string: a NUL byte ends it.
std::optional<std::string_view> value_if_key(std::string_view piece, std::string_view key) {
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

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

// A settings file that is not a regular file (a FIFO without a writer, a link to /dev/zero)
// reads as missing rather than blocking or never ending.
bool find(const char *path, const char *key, Value &value) {
    if (!path || !key) return false;
    unique_fd fd = open_regular_for_read(path);
    if (!fd) return false;
    FILE *file = fdopen(fd.get(), "r");
    if (!file) return false;
    fd.release(); // the stream owns the descriptor now
    char piece[kLineBytes];
    bool matched = false;
    while (!matched && std::fgets(piece, sizeof piece, file)) {
        const std::optional<std::string_view> found = value_if_key(piece, key);
        if (!found) continue;
        value.len = found->size(); // a piece is shorter than the buffer, so it always fits
        std::memcpy(value.text, found->data(), value.len);
        matched = true;
    }
    std::fclose(file);
    return matched;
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
