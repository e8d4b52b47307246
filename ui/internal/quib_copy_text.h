// Copying a C string into a fixed char field of a record. Both copies cut the text to N - 1
// bytes; they differ in what they leave after it. A field of any content needs its terminator
// written; a wire record is built zeroed so that no stale byte reaches the daemon, and there
// the zeros behind the text are its terminator and padding at once.
#pragma once

#include <cstddef>
#include <cstring>

namespace quib {

// At most N - 1 bytes of src, then a terminator; a null src leaves the text empty. A setter
// may be handed the very field it sets (a title set to itself), hence memmove.
template <std::size_t N> void copy_text_terminated(char (&dst)[N], const char *src) {
    const std::size_t n = src ? strnlen(src, N - 1) : 0;
    std::memmove(dst, src ? src : "", n);
    dst[n] = '\0';
}

// At most N - 1 bytes of src and nothing else, so a field that was zero stays terminated and
// zero to its end whatever src holds; a null src writes nothing.
template <std::size_t N> void copy_text_into_zeroed(char (&dst)[N], const char *src) {
    if (src) std::memcpy(dst, src, strnlen(src, N - 1));
}

} // namespace quib
