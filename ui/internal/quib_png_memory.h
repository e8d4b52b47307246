// Reading a PNG out of memory with libpng, as the font and image libraries do: the bytes as
// libpng's input, and its faults turned into a longjmp back to the decoding frame (which must
// hold nothing with a destructor) with its warnings silenced. Header-only: neither library
// links the kit.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quib::png {

struct MemorySource {
    const uint8_t *data;
    std::size_t size, at;
};

// libpng's read function over a MemorySource: reading past its end is a fault.
inline void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
    auto *src = static_cast<MemorySource *>(png_get_io_ptr(png));
    if (n > src->size - src->at) png_error(png, "truncated");
    std::memcpy(out, src->data + src->at, n);
    src->at += n;
}

[[noreturn]] inline void on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
inline void on_warning(png_structp, png_const_charp) {}

} // namespace quib::png
