// quib_image loading: a PNG or a JPEG file, told by its first bytes, decoded into one block that
// holds the record and its RGBA8 pixels. The size is checked from the header before the pixels
// are allocated, and any fault in the data, a truncation or a bad checksum included, refuses
// the whole image. Both libraries report faults by longjmp, so each decoding frame holds nothing
// with a destructor, keeps what the jump must see in volatile variables and frees in one place.
//
// Sections: [SECTION] record, [SECTION] PNG, [SECTION] JPEG, [SECTION] API.
#include "quib_image.h"

#include "internal/quib_fd.h"
#include "internal/quib_png_memory.h"

#include <png.h>

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// [SECTION] record ---------------------------------------------------------------------------

// The pixels start this far into the block: past the record, at an alignment any row copy likes.
constexpr std::size_t kPixelsAt = (sizeof(quib_image) + 15) & ~std::size_t{15};

bool size_fits(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= QUIB_IMAGE_MAX_SIDE &&
           height <= QUIB_IMAGE_MAX_SIDE && width * height <= QUIB_IMAGE_MAX_PIXELS;
}

// The record and its pixels in one block from malloc (so one free releases both); the sides
// are within the limits.
quib_image *new_image(uint32_t width, uint32_t height) {
    const std::size_t stride = std::size_t{4} * width;
    void *block = std::malloc(kPixelsAt + stride * height);
    if (!block) return nullptr;
    auto *image = static_cast<quib_image *>(block);
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->stride = static_cast<int>(stride);
    image->pixels = static_cast<uint8_t *>(block) + kPixelsAt;
    return image;
}

uint8_t *row_of(quib_image *image, uint32_t y) {
    return image->pixels + std::size_t{y} * static_cast<std::size_t>(image->stride);
}

// [SECTION] PNG ------------------------------------------------------------------------------

using quib::png::MemorySource;
using quib::png::read_from_memory;

// Every colour type and depth to 8-bit RGBA: palettes and grey below 8 bits expanded, 16-bit
// samples scaled, grey copied into the three channels, a transparent colour (tRNS) made
// alpha, and opaque alpha added where there is none. The seven passes of an interlaced image
// are combined by libpng into the rows read. Returns the passes.
int set_rgba8_transforms(png_structp png, png_infop info) {
    png_set_expand(png);
    png_set_tRNS_to_alpha(png);
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
    png_set_scale_16(png);
#else
    png_set_strip_16(png);
#endif
    png_set_gray_to_rgb(png);
    const int type = png_get_color_type(png, info);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    return png_set_interlace_handling(png);
}

quib_image *decode_png(const uint8_t *data, std::size_t size) {
    MemorySource src{data, size, 0};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quib::png::on_error, quib::png::on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    quib_image *volatile image = nullptr;
    volatile bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &src, read_from_memory);
        // Refused from the header alone, before any row is inflated; a bad checksum of any
        // chunk, not only of the critical ones, refuses the image.
        png_set_user_limits(png, QUIB_IMAGE_MAX_SIDE, QUIB_IMAGE_MAX_SIDE);
        png_set_chunk_malloc_max(png, 8 << 20);
        png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
        png_read_info(png, info);
        const uint32_t width = png_get_image_width(png, info);
        const uint32_t height = png_get_image_height(png, info);
        const int passes = set_rgba8_transforms(png, info);
        png_read_update_info(png, info);
        if (size_fits(width, height) && png_get_rowbytes(png, info) == std::size_t{4} * width)
            image = new_image(width, height);
        if (image) {
            for (int pass = 0; pass < passes; ++pass)
                for (uint32_t y = 0; y < height; ++y) png_read_row(png, row_of(image, y), nullptr);
            // Up to IEND, so that a file cut or damaged after its last row is refused too.
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok) return image;
    std::free(image);
    return nullptr;
}

// [SECTION] JPEG -----------------------------------------------------------------------------

// Beyond this many scans a progressive file is hostile rather than fine: each scan walks the
// whole image again.
constexpr int kMaxJpegScans = 1000;
// libjpeg's own working memory (a progressive image keeps all its coefficients) beyond the
// pixels: far above what an image of the limits needs.
constexpr long kMaxJpegMemory = 256L << 20;

struct JpegErrors {
    jpeg_error_mgr mgr; // first, so that the library's pointer to it is one to this
    std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors *>(cinfo->err)->jump, 1);
}

// libjpeg only warns of data it could not decode, and goes on with what it made up: grey for a
// scan cut short by the end of the file (which it pads with an end marker) or by the next
// marker, and for data that decodes to no code. Such an image is damaged, so those warnings are
// errors; the others (an unknown JFIF version, odd but harmless metadata) are not.
void on_jpeg_message(j_common_ptr cinfo, int level) {
    if (level != -1) return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        on_jpeg_error(cinfo);
    default:
        break;
    }
}

void on_jpeg_progress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        on_jpeg_error(cinfo);
}

// Where libjpeg has no RGBA output, its RGB rows (in the first three quarters of each row) are
// spread in place from the end, which is never overwritten before it is read.
#ifndef JCS_ALPHA_EXTENSIONS
void rgb_to_rgba(uint8_t *row, uint32_t width) {
    for (uint32_t x = width; x-- > 0;) {
        row[4 * x + 3] = 0xFF;
        row[4 * x + 2] = row[3 * x + 2];
        row[4 * x + 1] = row[3 * x + 1];
        row[4 * x] = row[3 * x];
    }
}
#endif

quib_image *decode_jpeg(const uint8_t *data, std::size_t size) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = on_jpeg_error;
    errors.mgr.emit_message = on_jpeg_message;
    progress.progress_monitor = on_jpeg_progress;
    quib_image *volatile image = nullptr;
    volatile bool created = false, ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        created = true;
        cinfo.progress = &progress;
        cinfo.mem->max_memory_to_use = kMaxJpegMemory;
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
#ifdef JCS_ALPHA_EXTENSIONS
        cinfo.out_color_space = JCS_EXT_RGBA;
        const int components = 4;
#else
        cinfo.out_color_space = JCS_RGB;
        const int components = 3;
#endif
        // Refused from the header, before anything of the image is decoded or allocated.
        if (size_fits(cinfo.image_width, cinfo.image_height)) {
            jpeg_start_decompress(&cinfo);
            if (cinfo.output_width == cinfo.image_width &&
                cinfo.output_height == cinfo.image_height &&
                cinfo.output_components == components)
                image = new_image(cinfo.output_width, cinfo.output_height);
        }
        if (image) {
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = row_of(image, cinfo.output_scanline);
                if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) on_jpeg_error(
                    reinterpret_cast<j_common_ptr>(&cinfo));
#ifndef JCS_ALPHA_EXTENSIONS
                rgb_to_rgba(row, cinfo.output_width);
#endif
            }
            // Up to the end marker, so that a file cut after its last row is refused too.
            jpeg_finish_decompress(&cinfo);
            ok = true;
        }
    }
    if (created) jpeg_destroy_decompress(&cinfo);
    if (ok) return image;
    std::free(image);
    return nullptr;
}

// [SECTION] API ------------------------------------------------------------------------------

// Larger than any file of an image within the limits needs to be, even stored uncompressed.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

} // namespace

extern "C" quib_image *quib_image_load_memory(const void *data, std::size_t size) {
    static const uint8_t kJpegStart[3] = {0xFF, 0xD8, 0xFF};
    const auto *bytes = static_cast<const uint8_t *>(data);
    if (!bytes) return nullptr;
    if (size >= 8 && png_sig_cmp(bytes, 0, 8) == 0) return decode_png(bytes, size);
    if (size >= 3 && std::memcmp(bytes, kJpegStart, 3) == 0) return decode_jpeg(bytes, size);
    return nullptr;
}

extern "C" quib_image *quib_image_load(const char *path) {
    std::size_t size = 0;
    uint8_t *bytes = quib::read_regular_file(path, kMaxFileBytes, &size);
    quib_image *image = bytes ? quib_image_load_memory(bytes, size) : nullptr;
    std::free(bytes);
    return image;
}

extern "C" void quib_image_free(quib_image *image) {
    std::free(image);
}
