// Fuzzing the font library's loading from bytes: the input is an index and a glyph image (a
// 4-byte little-endian index length, the index, then the image). An input whose first byte is
// odd is instead XORed over a valid font built here, so that mutations start from one that
// loads rather than from bytes that never pass the header. Whatever loads is also measured and
// drawn into a small target, so that a font the checks let through is exercised.
#include "../font/quib_font.h"
#include "../font/quib_font_internal.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes &b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One strike, glyphs 'A' (3x3) and U+FFFD (2x2) side by side in a 6x3 image, one kerning pair.
Bytes valid_index() {
    Bytes b{'Q', 'B', 'F', 'I'};
    for (uint32_t v : {1u, 32u, 1u, 0u}) put(b, v, 2);
    for (uint32_t v : {2u, 1u, 6u, 3u, 0u}) put(b, v, 4);
    for (uint32_t v : {0u, 0u}) put(b, v, 1);
    for (uint32_t v : {20u, 20u, 10u, 8u, 2u}) put(b, v, 2);
    for (uint32_t v : {0u, 2u, 0u, 1u, 1u}) put(b, v, 4);
    const uint32_t glyphs[2][9] = {{'A', 0, 0, 3, 3, 0, 8, 4, 0},
                                   {0xFFFD, 4, 0, 2, 2, 0xFFFF, 6, 3, 0}};
    for (const auto &g : glyphs) {
        put(b, g[0], 4);
        for (int i = 1; i < 9; ++i) put(b, g[i], 2);
    }
    for (uint32_t v : {0x41u, 0xFFFDu}) put(b, v, 4);
    put(b, 0xFFFE, 2); // -2
    put(b, 0, 2);
    return b;
}

Bytes valid_font() {
    const uint8_t image[18] = {0, 128, 255, 0, 9, 9, 64, 1, 2, 0, 200, 30, 255, 255, 255, 0, 0, 0};
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = 6;
    img.height = 3;
    img.format = PNG_FORMAT_GRAY;
    png_alloc_size_t png_size = 0;
    png_image_write_to_memory(&img, nullptr, &png_size, 0, image, 0, nullptr);
    Bytes png(png_size);
    png_image_write_to_memory(&img, png.data(), &png_size, 0, image, 0, nullptr);
    const Bytes idx = valid_index();
    Bytes out;
    put(out, static_cast<uint32_t>(idx.size()), 4);
    out.insert(out.end(), idx.begin(), idx.end());
    out.insert(out.end(), png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png_size));
    return out;
}

void exercise_font();

// The index and image of one input, loaded; 0 when they make a font.
int load_input(const uint8_t *data, std::size_t size) {
    if (size < 4) return -1;
    uint32_t idx_len;
    std::memcpy(&idx_len, data, 4);
    const std::size_t rest = size - 4;
    const std::size_t n = idx_len <= rest ? idx_len : rest;
    const std::span<const uint8_t> idx(data + 4, n), png(data + 4 + n, rest - n);
    return quib::font::load_font_bytes(png, idx, 0);
}

} // namespace

// A seed that does not load would leave the XOR mode no better than raw bytes.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const Bytes seed = valid_font();
    if (load_input(seed.data(), seed.size()) != 0) __builtin_trap();
    quib_font_unload();
    return 0;
}

// The kit's tier, which the library asks at load; the harness links none of the kit.
extern "C" int quib_font_tier(void) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, std::size_t input_size) {
    static const Bytes seed = valid_font();
    static Bytes patched;
    const uint8_t *data = input;
    std::size_t size = input_size;
    if (size > 0 && (input[0] & 1)) {
        patched = seed;
        if (patched.size() < size - 1) patched.resize(size - 1);
        for (std::size_t i = 1; i < size; ++i) patched[i - 1] ^= input[i];
        data = patched.data();
        size = patched.size();
    }
    if (load_input(data, size) != 0) return 0;
    exercise_font();
    return 0;
}

namespace {

void exercise_font() {
    static uint32_t px[40 * 30];
    static uint16_t px16[40 * 30];
    static const char *const texts[] = {"Ag", "\xE2\x82\xAC\xFF", "\xF0\x9F\x98\x80 ~"};
    quib_font_set_fb(40, 30, 40 * 4);
    for (const char *t : texts) {
        quib_font_drawtext32(px, -3, -2, t, 0xFFFFFF, 20);
        quib_font_drawtext32(px, 0, 10, t, 0x123456, 14);
    }
    quib_font_set_fb(40, 30, 40 * 2);
    for (const char *t : texts) quib_font_drawtext(px16, 30, 20, t, 0xFFFF, 20);
    (void)quib_font_width_text(texts[0], 20);
    (void)quib_font_line_height(20);
    quib_font_unload();
}

} // namespace
