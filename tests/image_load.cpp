// The image library's loading, on pictures the test writes itself through libpng and libjpeg:
// every PNG colour type, depth and interlacing read back as the RGBA it encodes, baseline,
// progressive and grey JPEGs equal to libjpeg's own decoding and close to their source, the size
// limits at their boundary, and hostile bytes and paths refused (the sanitizer build also
// finds what a refusal leaks).
#include "../image/quib_image.h"
#include "test_support.h"

#include <png.h>
#include <zlib.h>
// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using quib::test::ScratchDir;
using Bytes = std::vector<uint8_t>;

// Lets ImagePtr release a loaded image through quib_image_free, including when a failing ASSERT_
// leaves the test early. unique_ptr skips the deleter for a null pointer, so a refused load needs
// no special case.
struct ImageFree {
    void operator()(quib_image *image) const { quib_image_free(image); }
};
using ImagePtr = std::unique_ptr<quib_image, ImageFree>;

// A refusal (null from the library) becomes an empty ImagePtr, so tests ask for success or refusal
// by its truth value alone.
ImagePtr load(const Bytes &b) {
    return ImagePtr(quib_image_load_memory(b.data(), b.size()));
}

// The image's pixels as tightly packed RGBA rows.
Bytes packed(const quib_image &image) {
    Bytes out;
    for (int y = 0; y < image.height; ++y) {
        // The step between rows is the image's stride, while only 4 * width bytes of each are
        // copied, so row padding never reaches a comparison. Both factors are widened first to
        // keep the product out of int.
        const uint8_t *row = image.pixels + std::size_t(y) * std::size_t(image.stride);
        out.insert(out.end(), row, row + 4 * image.width);
    }
    return out;
}

// A sample that differs between neighbours and between channels.
uint8_t level8(int x, int y, int c) {
    // The sum wraps modulo 256 in the cast: level8(2, 3, 1) is 74 + 177 + 101 + 78 + 17 = 447,
    // stored as 191. The x * y term keeps rows from being shifted copies of one another.
    return static_cast<uint8_t>(x * 37 + y * 59 + c * 101 + x * y * 13 + 17);
}

// [SECTION] writing PNGs ----------------------------------------------------------------------

struct PngKind {
    const char *name;
    // Handed to libpng unchanged, so the pair of colour type and depth must be one PNG allows: a
    // palette goes up to 8 bits, while RGB and the alpha types take 8 or 16.
    int color_type, bit_depth, interlace;
    // Grey and RGB: the first pixel's colour is transparent; palette: the first half of the
    // entries carry alpha, the rest are opaque.
    bool trns;
};

// A file and the pixels it must load as. Both come from the same samples, and expected never
// passes through a PNG reader, so a decoding mistake cannot hide in it.
struct Picture {
    Bytes file;
    Bytes expected; // RGBA8, tightly packed
};

// Samples stored per pixel. Grey and palette both take the default: a palette pixel is one index,
// whatever its colour expands to.
int channels(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// libpng calls this repeatedly with pieces of the file; the io pointer is the Bytes given to
// png_set_write_fn, which must stay in place until png_write_end returns.
void write_to_bytes(png_structp png, png_bytep data, png_size_t n) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Must exist although it does nothing: given a null flush function, libpng falls back to its stdio
// one, which would treat the Bytes pointer as a FILE.
void flush_nothing(png_structp) {}

// A PNG of w x h of that kind, and the RGBA8 the library must make of it. 16-bit samples have a
// low byte unlike their high one, so that only the high one (rounded) may come through.
Picture make_png(const PngKind &s, int w, int h, bool text = false) {
    const int ch = channels(s.color_type);
    const int depth = s.bit_depth;
    const bool palette = s.color_type == PNG_COLOR_TYPE_PALETTE;
    // 4 entries at depth 2, 16 at depth 4, and 200 rather than 256 at depth 8. Samples are reduced
    // modulo this count, so no pixel names an entry past the palette. For other colour types it is
    // 0 and both tables stay empty.
    const int entries = palette ? std::min(1 << depth, 200) : 0;
    std::vector<png_color> colours(entries);
    std::vector<png_byte> alphas(s.trns ? entries / 2 : 0);
    for (int i = 0; i < entries; ++i)
        colours[i] = {static_cast<png_byte>(i * 53 + 7), static_cast<png_byte>(i * 101 + 3),
                      static_cast<png_byte>(i * 197 + 11)};
    for (std::size_t i = 0; i < alphas.size(); ++i) alphas[i] = static_cast<png_byte>(i * 71 + 5);

    // One element per channel at the file's own depth, row by row. The expected pixels, the packed
    // rows and the transparent key are all taken from here.
    std::vector<uint16_t> samples(std::size_t(w) * h * ch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                const uint8_t v = level8(x, y, c);
                uint16_t &out = samples[(std::size_t(y) * w + x) * ch + c];
                // At 16 bits the value is 257 * v plus or minus 32, so scaling it to 8 bits and
                // rounding gives v again: v = 0x11 is stored as 0x1131, and 4401 / 257 is 17.1,
                // which rounds to 0x11. Lower depths keep the remainder, so the first pixel's 17
                // becomes 1 at depth 4.
                if (palette) out = static_cast<uint16_t>(v % entries);
                else if (depth == 16) out = static_cast<uint16_t>(v << 8 | (v ^ 0x20));
                else out = static_cast<uint16_t>(v % (1 << depth));
            }
    // Spreads a sample over 0 to 255. The division is exact because 1, 3, 15 and 255 all divide
    // 255: at depth 4, 1 becomes 17 and 15 becomes 255. For 16 bits the high byte already equals
    // the rounded value, given how the samples are built.
    const auto to8 = [depth](uint16_t v) {
        return static_cast<uint8_t>(depth == 16 ? v >> 8 : v * 255 / ((1 << depth) - 1));
    };
    Picture pic;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const uint16_t *p = &samples[i * ch];
        // Transparency goes by value, not position: every pixel whose channels all match the first
        // pixel's is transparent. The comparison uses the full stored samples, so at 16 bits the
        // low bytes count too. A palette picture ignores this and takes alpha from its table.
        const bool key = s.trns && std::equal(p, p + ch, samples.data());
        uint8_t rgba[4];
        if (palette) {
            const png_color &col = colours[p[0]];
            rgba[0] = col.red, rgba[1] = col.green, rgba[2] = col.blue;
            // A tRNS chunk may be shorter than the palette; entries beyond it are opaque. With 200
            // colours, indices 0 to 99 have their own alpha and 100 to 199 get 255.
            rgba[3] = p[0] < alphas.size() ? alphas[p[0]] : 255;
        } else if (ch <= 2) {
            rgba[0] = rgba[1] = rgba[2] = to8(p[0]);
            rgba[3] = ch == 2 ? to8(p[1]) : key ? 0 : 255;
        } else {
            for (int c = 0; c < 3; ++c) rgba[c] = to8(p[c]);
            rgba[3] = ch == 4 ? to8(p[3]) : key ? 0 : 255;
        }
        pic.expected.insert(pic.expected.end(), rgba, rgba + 4);
    }

    // Rows packed as the file stores them: 16-bit big-endian, below 8 bits first pixel highest.
    const std::size_t row_bytes = (std::size_t(w) * ch * depth + 7) / 8;
    // Has to start as zeros, since samples below 8 bits are ORed in and the unused bits at the end
    // of a row stay clear. A row of 13 one-bit pixels takes (13 + 7) / 8 = 2 bytes.
    Bytes rows(row_bytes * h);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * ch; ++i) {
            const uint16_t v = samples[std::size_t(y) * w * ch + i];
            uint8_t *row = &rows[y * row_bytes];
            // For depths below 8 the shift counts down from the top of the byte: at depth 2,
            // sample 5 lands in byte 10 / 8 = 1, shifted by 8 - 2 - 2 = 4, the second pair of bits
            // from the top.
            if (depth == 16) row[2 * i] = uint8_t(v >> 8), row[2 * i + 1] = uint8_t(v);
            else if (depth == 8) row[i] = uint8_t(v);
            else row[i * depth / 8] |= uint8_t(v << (8 - depth - i * depth % 8));
        }
    std::vector<png_bytep> row_ptrs(h);
    for (int y = 0; y < h; ++y) row_ptrs[y] = &rows[y * row_bytes];

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &pic.file, write_to_bytes, flush_nothing);
    png_set_IHDR(png, info, w, h, depth, s.color_type, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, colours.data(), entries);
    png_color_16 key{};
    if (s.trns && palette) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    if (s.trns && !palette) {
        // The key is written at the file's depth, not scaled to 8 bits: for a 4-bit grey it is 1,
        // not 17. libpng uses gray or the three colours according to the colour type, so filling
        // both is harmless.
        key.gray = samples[0];
        key.red = samples[0];
        key.green = ch >= 3 ? samples[1] : 0;
        key.blue = ch >= 3 ? samples[2] : 0;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    char keyword[] = "Comment", words[] = "written by the test";
    png_text note{};
    note.compression = PNG_TEXT_COMPRESSION_NONE;
    note.key = keyword;
    note.text = words;
    // Has to come before png_write_info, which writes the chunk; png_write_end gets no info here
    // and would not add it. The hostile-bytes test relies on this tEXt chunk as its ancillary one.
    if (text) png_set_text(png, info, &note, 1);
    png_write_info(png, info);
    // Takes whole rows even for Adam7, as libpng makes the interlacing passes from them itself.
    // The pointers lead into rows, which must not be resized before this.
    png_write_image(png, row_ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return pic;
}

// Each byte is widened before its shift, so one of 0x80 or more does not run into the sign bit of
// an int.
uint32_t be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void put_be32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Where the first chunk of the type starts (its length field); 0 where there is none.
std::size_t chunk_at(const Bytes &b, const char *type) {
    // Begins after the 8-byte signature, which is why 0 can mean "not found". A chunk takes 12
    // bytes (length, type, checksum) besides its data, so IHDR at 8 with 13 bytes of data puts the
    // next chunk at 33. The bound keeps both length and type readable.
    for (std::size_t at = 8; at + 12 <= b.size(); at += 12 + be32(&b[at]))
        if (std::memcmp(&b[at + 4], type, 4) == 0) return at;
    return 0;
}

// The chunk's checksum made right again after its data was changed.
void fix_crc(Bytes &b, std::size_t at) {
    // The length is read from the chunk itself and must be intact. The checksum covers the type
    // and the data but not the length field, hence the start at at + 4 and the len + 4 bytes.
    const uint32_t len = be32(&b[at]);
    put_be32(&b[at + 8 + len], uint32_t(crc32(0, &b[at + 4], len + 4)));
}

// [SECTION] writing JPEGs ---------------------------------------------------------------------

// Smooth enough that the encoder's loss stays small, with every channel varying.
Bytes jpeg_source(int w, int h, int components) {
    Bytes src;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Ramps across, down and along the diagonal, each from 0 to 255: at width 37, x = 18
            // gives 127 and x = 36 gives 255. The max with 1 avoids dividing by zero for a side of
            // one pixel. A grey source keeps only the ramp across.
            const int v[3] = {x * 255 / std::max(w - 1, 1), y * 255 / std::max(h - 1, 1),
                              (x + y) * 255 / std::max(w + h - 2, 1)};
            for (int c = 0; c < components; ++c) src.push_back(uint8_t(v[c]));
        }
    return src;
}

Bytes write_jpeg(int w, int h, int components, bool progressive) {
    const Bytes src = jpeg_source(w, h, components);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and grows the output itself; out and size are final
    // only after jpeg_finish_compress, and the buffer is then the caller's to free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Reads in_color_space, so that is set first, and resets quality and scan script, so the
    // quality and progression calls must follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // libjpeg's row type is not const, though compression only reads the row.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        auto row = const_cast<JSAMPROW>(&src[std::size_t(c.next_scanline) * w * components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes file(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return file;
}

// libjpeg's own decoding of a file, in RGB, as RGBA8.
Bytes reference_decode(const Bytes &file) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // Set between the header, which chooses a default, and the start of decoding, which fixes it.
    // A grey file thus comes out as three equal channels, the form expected of the library.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    // output_width is known only once decompression has started, so the row buffer cannot be sized
    // earlier.
    Bytes rgb(std::size_t(d.output_width) * 3), out;
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb.data();
        jpeg_read_scanlines(&d, &row, 1);
        for (std::size_t x = 0; x < d.output_width; ++x)
            out.insert(out.end(), {rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2], 255});
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// The frame's dimensions rewritten (SOFn: FF C0..C2, then length, precision, height, width).
Bytes with_jpeg_size(Bytes b, uint16_t w, uint16_t h) {
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] >= 0xC0 && b[i + 1] <= 0xC2) {
            // Counted from the marker's FF, the height sits at 5 and 6 and the width at 7 and 8,
            // high byte first. The compressed data is left alone, so the header then claims a size
            // that the data does not have.
            b[i + 5] = uint8_t(h >> 8), b[i + 6] = uint8_t(h);
            b[i + 7] = uint8_t(w >> 8), b[i + 8] = uint8_t(w);
            return b;
        }
    // Records a failure without stopping the test; the caller gets its bytes back unchanged.
    ADD_FAILURE() << "no frame header";
    return b;
}

// [SECTION] PNG colour types ------------------------------------------------------------------

constexpr int kNone = PNG_INTERLACE_NONE, kAdam7 = PNG_INTERLACE_ADAM7;
// A new row is tested without further changes. trns belongs only with grey, RGB and palette, since
// PNG forbids a tRNS chunk in the types that have an alpha channel.
const PngKind kPngKinds[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, kNone, false},
    {"grey4_trns", PNG_COLOR_TYPE_GRAY, 4, kNone, true},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, kNone, false},
    {"grey16_trns", PNG_COLOR_TYPE_GRAY, 16, kNone, true},
    {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, kNone, false},
    {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, kNone, false},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, kNone, false},
    {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, kNone, true},
    {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, kNone, true},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, kNone, false},
    {"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, kNone, true},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, kNone, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, kNone, false},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, kNone, false},
    {"grey2_interlaced", PNG_COLOR_TYPE_GRAY, 2, kAdam7, false},
    {"palette8_trns_interlaced", PNG_COLOR_TYPE_PALETTE, 8, kAdam7, true},
    {"rgb16_trns_interlaced", PNG_COLOR_TYPE_RGB, 16, kAdam7, true},
    {"rgba8_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, kAdam7, false},
};

// 13 x 11: odd sides, so that interlacing leaves partial blocks and low depths partial bytes.
TEST(ImageLoad, EveryPngKindReadsBackAsItsRgba) {
    for (const PngKind &s : kPngKinds) {
        SCOPED_TRACE(s.name);
        const Picture pic = make_png(s, 13, 11);
        const ImagePtr image = load(pic.file);
        // Fatal, because the checks below dereference the image; the kinds after a refused one are
        // then not tried.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 13);
        EXPECT_EQ(image->height, 11);
        EXPECT_EQ(image->stride, 4 * 13);
        EXPECT_EQ(packed(*image), pic.expected);
    }
}

// [SECTION] JPEG ------------------------------------------------------------------------------

TEST(ImageLoad, JpegsDecodeAsLibjpegDoesAndNearTheirSource) {
    struct Case {
        const char *name;
        int components;
        bool progressive;
    };
    const Case cases[] = {{"baseline", 3, false}, {"progressive", 3, true}, {"grey", 1, false},
                          {"grey_progressive", 1, true}};
    const int w = 37, h = 21; // partial blocks on both axes
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = write_jpeg(w, h, c.components, c.progressive);
        const ImagePtr image = load(file);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, w);
        ASSERT_EQ(image->height, h);
        EXPECT_EQ(image->stride, 4 * w);
        const Bytes got = packed(*image);
        EXPECT_EQ(got, reference_decode(file));
        const Bytes src = jpeg_source(w, h, c.components);
        // Equality with the reference would also hold if both decodings were wrong in the same
        // way, so the result is held against the source too. ch % components compares all three
        // channels of a grey picture with its single one; alpha is covered by the equality alone.
        int worst = 0;
        for (int i = 0; i < w * h; ++i)
            for (int ch = 0; ch < 3; ++ch)
                worst = std::max(worst, std::abs(got[4 * i + ch] -
                                                 src[i * c.components + ch % c.components]));
        EXPECT_LE(worst, 16);
    }
}

// [SECTION] limits ----------------------------------------------------------------------------

TEST(ImageLoad, SidesUpToTheLimitLoadAndBeyondItAreRefused) {
    const PngKind grey{"grey8", PNG_COLOR_TYPE_GRAY, 8, kNone, false};
    const Picture side = make_png(grey, QUIB_IMAGE_MAX_SIDE, 2);
    const ImagePtr png = load(side.file);
    ASSERT_TRUE(png);
    EXPECT_EQ(packed(*png), side.expected);
    // These have fewer pixels than the accepted picture of two rows, so the length of the side,
    // not the total size, is what has to refuse them. Each axis is tried on its own.
    EXPECT_FALSE(load(make_png(grey, QUIB_IMAGE_MAX_SIDE + 1, 1).file));
    EXPECT_FALSE(load(make_png(grey, 1, QUIB_IMAGE_MAX_SIDE + 1).file));

    const ImagePtr jpeg = load(write_jpeg(QUIB_IMAGE_MAX_SIDE, 8, 3, false));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, QUIB_IMAGE_MAX_SIDE);
    EXPECT_FALSE(load(write_jpeg(QUIB_IMAGE_MAX_SIDE + 1, 8, 3, false)));
    EXPECT_FALSE(load(write_jpeg(8, QUIB_IMAGE_MAX_SIDE + 1, 1, true)));
}

// [SECTION] hostile bytes ---------------------------------------------------------------------

Bytes cut(const Bytes &b, std::size_t n) {
    // A length beyond the end gives the whole of b.
    return Bytes(b.begin(), b.begin() + std::ptrdiff_t(std::min(n, b.size())));
}

TEST(ImageLoad, HostileBytesAreRefused) {
    const PngKind rgba{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, kNone, false};
    const Bytes png = make_png(rgba, 24, 16, true).file;
    const Bytes jpeg = write_jpeg(40, 24, 3, false);
    const Bytes progressive = write_jpeg(40, 24, 3, true);
    // The untouched files must load, or the refusals below would say nothing about the damage done
    // to them.
    ASSERT_TRUE(load(png));
    ASSERT_TRUE(load(jpeg));
    ASSERT_TRUE(load(progressive));
    const std::size_t ihdr = chunk_at(png, "IHDR"), idat = chunk_at(png, "IDAT");
    const std::size_t text = chunk_at(png, "tEXt"), iend = chunk_at(png, "IEND");
    ASSERT_TRUE(ihdr && idat && text && iend);
    // Just past the first IDAT's checksum: 12 bytes of framing plus the data length. The cuts and
    // the damaged-data case count back from here.
    const std::size_t idat_end = idat + 12 + be32(&png[idat]);

    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // In turn: the signature alone, the middle of IHDR, the end of IHDR (12 + 13 = 25), 22 bytes
    // into the image data, IDAT without its checksum, no IEND, and IEND one byte short. The last
    // three still hold all the compressed pixels and must be refused all the same.
    for (std::size_t n : {std::size_t{8}, std::size_t{20}, ihdr + 25, idat + 30, idat_end - 4,
                          iend, png.size() - 1})
        cases.push_back({"png cut at " + std::to_string(n), cut(png, n)});
    // Cutting 2 bytes removes just the end marker and cutting 1 splits it, so a file must be
    // refused even with its image data complete.
    for (const Bytes *j : {&jpeg, &progressive})
        for (std::size_t n : {std::size_t{3}, std::size_t{100}, j->size() / 2, j->size() - 40,
                              j->size() - 2, j->size() - 1})
            cases.push_back({(j == &jpeg ? "jpeg cut at " : "progressive jpeg cut at ") +
                                 std::to_string(n),
                             cut(*j, n)});
    // A checksum broken in a critical chunk, in an ancillary one, and the image data damaged
    // under a right checksum (the deflate stream's own check then fails).
    for (std::size_t at : {ihdr, idat, text}) {
        // Flips one bit in the first byte of the stored checksum, leaving the data as it was. By
        // default libpng merely warns about a bad ancillary chunk and drops it, so refusing the
        // tEXt case takes a stricter setting.
        Bytes b = png;
        b[at + 8 + be32(&b[at])] ^= 0x01;
        cases.push_back({"png bad crc at " + std::to_string(at), b});
    }
    {
        Bytes b = png;
        // The last 4 bytes before idat_end are the chunk's checksum and the 4 before those the
        // zlib stream's Adler-32, so this changes the Adler-32. Without fix_crc the chunk's
        // checksum would fail first and hide the case.
        b[idat_end - 6] ^= 0x40;
        fix_crc(b, idat);
        cases.push_back({"png damaged data", b});
    }
    {
        Bytes b = png;
        // Width and height are the first two fields of the IHDR data, 8 bytes past the chunk's
        // start. At 4 bytes a pixel this claims 14,400,000,000 bytes, more than 32 bits can count.
        put_be32(&b[ihdr + 8], 60000);
        put_be32(&b[ihdr + 12], 60000);
        fix_crc(b, ihdr);
        cases.push_back({"png 60000 x 60000", b});
    }
    cases.push_back({"jpeg 60000 x 60000", with_jpeg_size(jpeg, 60000, 60000)});
    cases.push_back({"jpeg 4097 x 4096", with_jpeg_size(progressive, 4097, 4096)});
    cases.push_back({"jpeg 0 high", with_jpeg_size(jpeg, 40, 0)});
    {
        Bytes b = jpeg; // entropy data damaged: libjpeg only warns, and makes the rest up
        // Bytes that are FF or follow one are skipped, so existing markers and stuffed FF 00 pairs
        // survive. The check also sees the FF just written, so at most every other byte changes.
        for (std::size_t i = b.size() / 2; i < b.size() / 2 + 64; ++i)
            if (b[i] != 0xFF && b[i - 1] != 0xFF) b[i] = 0xFF;
        cases.push_back({"jpeg damaged data", b});
    }
    // A fixed seed, and a generator whose output the C++ standard defines, give the same noise on
    // every run, so a failure can be repeated.
    std::mt19937 rng(1);
    Bytes noise(4096);
    for (uint8_t &v : noise) v = uint8_t(rng());
    cases.push_back({"random", noise});
    // 8 bytes are the whole PNG signature and 3 the usual start of a JPEG (FF D8 FF), so the noise
    // behind them gets past a check of the first bytes.
    Bytes png_noise = cut(png, 8), jpeg_noise = cut(jpeg, 3);
    png_noise.insert(png_noise.end(), noise.begin(), noise.end());
    jpeg_noise.insert(jpeg_noise.end(), noise.begin(), noise.end());
    cases.push_back({"png signature then random", png_noise});
    cases.push_back({"jpeg start then random", jpeg_noise});
    cases.push_back({"gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}});
    cases.push_back({"one byte", Bytes{0xFF}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(c.bytes));
    }
    // A valid pointer with no length, then a length with no pointer; freeing null afterwards must
    // simply return.
    EXPECT_FALSE(quib_image_load_memory(png.data(), 0));
    EXPECT_FALSE(quib_image_load_memory(nullptr, 100));
    quib_image_free(nullptr);
}

// [SECTION] files -----------------------------------------------------------------------------

void write_file(const std::string &path, const Bytes &b) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // this returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

TEST(ImageLoad, FilesLoadAsTheirBytesAndOnlyRegularOnes) {
    const ScratchDir dir;
    const PngKind palette{"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, kNone, true};
    const Picture pic = make_png(palette, 9, 5);
    const Bytes jpeg = write_jpeg(16, 16, 3, true);
    // Told by the bytes, not the name.
    const std::string png_path = dir.file("/picture.jpg"), jpeg_path = dir.file("/photo.png");
    write_file(png_path, pic.file);
    write_file(jpeg_path, jpeg);
    const ImagePtr from_png(quib_image_load(png_path.c_str()));
    ASSERT_TRUE(from_png);
    EXPECT_EQ(packed(*from_png), pic.expected);
    const ImagePtr from_jpeg(quib_image_load(jpeg_path.c_str()));
    ASSERT_TRUE(from_jpeg);
    EXPECT_EQ(packed(*from_jpeg), reference_decode(jpeg));

    const std::string empty = dir.file("/empty.png"), cut_file = dir.file("/cut.png");
    write_file(empty, {});
    write_file(cut_file, cut(pic.file, pic.file.size() / 2));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here:
    // a loader that opened it that way would hang the test rather than fail it.
    const std::string fifo = dir.file("/fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sub = dir.file("/sub.png");
    // Creation is asserted, as for the FIFO; otherwise the path would be refused merely for being
    // missing, which is a case of its own below.
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    for (const std::string &p : {empty, cut_file, fifo, sub, dir.file("/missing.png")}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(ImagePtr(quib_image_load(p.c_str())));
    }
    EXPECT_FALSE(quib_image_load(nullptr));
}

} // namespace
