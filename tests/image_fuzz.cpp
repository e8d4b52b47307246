// Fuzzing the image library's loading from bytes. The first byte chooses what the rest is: the
// bytes themselves, or XORed over a valid PNG, baseline JPEG or progressive JPEG built here
// (cut or padded with zeros to the input's length), so that mutations start from files that
// load rather than from bytes that never pass the signature, and cuts of them are tried too.
// Whatever loads is read whole, so that an image smaller than its record claims is found.
#include "../image/quib_image.h"

#include <png.h>
// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint8_t sample(int x, int y, int c) {
    return static_cast<uint8_t>(x * 41 + y * 23 + c * 77 + x * y);
}

Bytes seed_png() {
    const int w = 11, h = 7;
    Bytes rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) rgba.push_back(sample(x, y, c));
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes png(size);
    png_image_write_to_memory(&img, png.data(), &size, 0, rgba.data(), 0, nullptr);
    png.resize(size);
    return png;
}

Bytes seed_jpeg(bool progressive) {
    const int w = 19, h = 13;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    uint8_t row[w * 3];
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                row[3 * x + ch] = sample(x, static_cast<int>(c.next_scanline), ch);
        JSAMPROW p = row;
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    Bytes file(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return file;
}

const std::vector<Bytes> &seeds() {
    static const std::vector<Bytes> s{seed_png(), seed_jpeg(false), seed_jpeg(true)};
    return s;
}

int load(const uint8_t *data, std::size_t size) {
    quib_image *image = quib_image_load_memory(data, size);
    if (!image) return -1;
    if (image->width < 1 || image->height < 1 || image->stride < 4 * image->width)
        __builtin_trap();
    unsigned sum = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < 4 * image->width; ++x)
            sum += image->pixels[static_cast<std::size_t>(y) * image->stride + x];
    asm volatile("" : : "r"(sum)); // the reads stay, and with them the sanitizer's checks
    quib_image_free(image);
    return 0;
}

} // namespace

// A seed that does not load would leave its XOR mode no better than raw bytes.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    for (const Bytes &s : seeds())
        if (load(s.data(), s.size()) != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, std::size_t size) {
    if (size == 0) return 0;
    const unsigned mode = input[0] % 4;
    if (mode == 0) {
        load(input + 1, size - 1);
        return 0;
    }
    static Bytes patched;
    patched = seeds()[mode - 1];
    patched.resize(size - 1);
    for (std::size_t i = 1; i < size; ++i) patched[i - 1] ^= input[i];
    load(patched.data(), patched.size());
    return 0;
}
