// Output: the glyph boxes packed into one image, the index's bytes, and the two files.
//
// Sections:
//   [SECTION] packing   shelves of boxes, tallest first
//   [SECTION] index     the records, little-endian by hand
//   [SECTION] files     the PNG through libpng, the index as bytes
#include "quib_fontbake.h"

#include "../../font/quib_font_format.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

namespace fontbake {
namespace {

// Wide enough that a few hundred glyphs fill only some shelves, narrow enough that one shelf of
// large glyphs does not waste much below its shortest. A font of thousands of glyphs (the
// ideographs) doubles it until the image is no taller than the format allows.
constexpr int kImageWidth = 1024;
// Boxes lie a pixel apart, so a library that samples a box's neighbour sees nothing.
constexpr int kGap = 1;

// Shelves of boxes at one width; the image's height, or nothing when it passes the format's
// largest side. Each tier starts a shelf of its own, so a tier's glyphs lie in one band of
// rows and a library that draws at one tier can keep just those rows.
std::optional<int> pack_shelves(const std::vector<Glyph *> &boxes, const std::vector<int> &tiers,
                                int width) {
    long x = 0, shelf_top = 0, shelf_height = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        Glyph *g = boxes[i];
        if (x + g->w > width || (i > 0 && tiers[i] != tiers[i - 1] && shelf_height > 0)) {
            shelf_top += shelf_height + kGap;
            x = shelf_height = 0;
        }
        if (shelf_top + g->h > QUIB_FONT_MAX_IMAGE_SIDE) return std::nullopt;
        g->x = static_cast<int>(x);
        g->y = static_cast<int>(shelf_top);
        x += g->w + kGap;
        shelf_height = std::max<long>(shelf_height, g->h);
    }
    return static_cast<int>(std::max<long>(1, shelf_top + shelf_height));
}

} // namespace

// [SECTION] packing -----------------------------------------------------------------------------

bool pack_glyphs(std::vector<Strike> &strikes, int &width, int &height, std::string &error) {
    struct Box {
        Glyph *g;
        int tier;
    };
    std::vector<Box> sorted;
    int widest = 0;
    for (Strike &s : strikes)
        for (Glyph &g : s.glyphs) {
            g.x = g.y = 0;
            if (g.w == 0 || g.h == 0) continue;
            sorted.push_back({&g, s.tier});
            widest = std::max(widest, g.w);
        }
    // Tier by tier; tallest first within a tier keeps each shelf's glyphs of about one height;
    // ties by width, then by where they came from, so that the same input always gives the
    // same image.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Box &a, const Box &b) {
        if (a.tier != b.tier) return a.tier < b.tier;
        return a.g->h != b.g->h ? a.g->h > b.g->h : a.g->w > b.g->w;
    });
    std::vector<Glyph *> boxes;
    std::vector<int> tiers;
    for (const Box &b : sorted) {
        boxes.push_back(b.g);
        tiers.push_back(b.tier);
    }
    for (width = std::max(kImageWidth, widest); width <= QUIB_FONT_MAX_IMAGE_SIDE; width *= 2) {
        if (const auto h = pack_shelves(boxes, tiers, width)) {
            height = *h;
            return true;
        }
        if (width < QUIB_FONT_MAX_IMAGE_SIDE && 2 * width > QUIB_FONT_MAX_IMAGE_SIDE)
            width = QUIB_FONT_MAX_IMAGE_SIDE / 2; // the last try is the largest side itself
    }
    error = "the glyphs do not fit an image of at most " +
            std::to_string(QUIB_FONT_MAX_IMAGE_SIDE) +
            " pixels a side: bake fewer characters or sizes";
    return false;
}

// [SECTION] index -------------------------------------------------------------------------------

namespace {

class ByteWriter {
  public:
    explicit ByteWriter(std::vector<uint8_t> &out) : out_(out) {}
    void u8(unsigned v) { out_.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFFu);
        u8(v >> 8 & 0xFFu);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFFu);
        u16(v >> 16);
    }
    // Two's complement, whatever the host's representation of negative values.
    void i16(int v) { u16(static_cast<unsigned>(v) & 0xFFFFu); }

  private:
    std::vector<uint8_t> &out_;
};

void header(ByteWriter &w, const std::vector<Strike> &strikes, uint32_t glyphs, uint32_t kerns,
            int width, int height) {
    for (int i = 0; i < 4; ++i) w.u8(static_cast<unsigned char>(QUIB_FONT_INDEX_MAGIC[i]));
    w.u16(QUIB_FONT_INDEX_VERSION);
    w.u16(QUIB_FONT_HEADER_BYTES);
    w.u16(static_cast<unsigned>(strikes.size()));
    w.u16(0); // flags
    w.u32(glyphs);
    w.u32(kerns);
    w.u32(static_cast<uint32_t>(width));
    w.u32(static_cast<uint32_t>(height));
    w.u32(0); // reserved
}

void strike(ByteWriter &w, const Strike &s, uint32_t first_glyph, uint32_t first_kern) {
    w.u8(static_cast<unsigned>(s.tier));
    w.u8(0);
    w.u16(static_cast<unsigned>(s.nominal));
    w.u16(static_cast<unsigned>(s.pixel));
    w.u16(static_cast<unsigned>(s.line_height));
    w.i16(s.ascent);
    w.i16(s.descent);
    w.u32(first_glyph);
    w.u32(static_cast<uint32_t>(s.glyphs.size()));
    w.u32(first_kern);
    w.u32(static_cast<uint32_t>(s.kerns.size()));
    w.u32(s.missing);
}

void glyph(ByteWriter &w, const Glyph &g) {
    w.u32(g.code_point);
    w.u16(static_cast<unsigned>(g.x));
    w.u16(static_cast<unsigned>(g.y));
    w.u16(static_cast<unsigned>(g.w));
    w.u16(static_cast<unsigned>(g.h));
    w.i16(g.left);
    w.i16(g.top);
    w.u16(static_cast<unsigned>(g.advance));
    w.u16(0);
}

void kern(ByteWriter &w, const Kern &k) {
    w.u32(k.left);
    w.u32(k.right);
    w.i16(k.value);
    w.u16(0);
}

} // namespace

std::vector<uint8_t> index_bytes(const std::vector<Strike> &strikes, int width, int height) {
    uint32_t glyphs = 0, kerns = 0;
    for (const Strike &s : strikes) {
        glyphs += static_cast<uint32_t>(s.glyphs.size());
        kerns += static_cast<uint32_t>(s.kerns.size());
    }
    std::vector<uint8_t> out;
    out.reserve(QUIB_FONT_HEADER_BYTES + strikes.size() * QUIB_FONT_STRIKE_BYTES +
                glyphs * std::size_t{QUIB_FONT_GLYPH_BYTES} +
                kerns * std::size_t{QUIB_FONT_KERN_BYTES});
    ByteWriter w(out);
    header(w, strikes, glyphs, kerns, width, height);
    uint32_t first_glyph = 0, first_kern = 0;
    for (const Strike &s : strikes) {
        strike(w, s, first_glyph, first_kern);
        first_glyph += static_cast<uint32_t>(s.glyphs.size());
        first_kern += static_cast<uint32_t>(s.kerns.size());
    }
    for (const Strike &s : strikes)
        for (const Glyph &g : s.glyphs) glyph(w, g);
    for (const Strike &s : strikes)
        for (const Kern &k : s.kerns) kern(w, k);
    return out;
}

std::vector<uint8_t> image_pixels(const std::vector<Strike> &strikes, int width, int height) {
    std::vector<uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const Strike &s : strikes)
        for (const Glyph &g : s.glyphs)
            for (int r = 0; r < g.h; ++r)
                std::copy_n(g.coverage.begin() + static_cast<long>(r) * g.w, g.w,
                            px.begin() + static_cast<long>(g.y + r) * width + g.x);
    return px;
}

// [SECTION] files -------------------------------------------------------------------------------

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives between the setjmp and the
// calls that may jump, so the jump skips no clean-up.
bool png_to_stream(std::FILE *f, png_bytepp rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool close_checked(std::FILE *f) {
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    return std::fclose(f) == 0 && flushed;
}

} // namespace

bool write_png(const std::string &path, const std::vector<uint8_t> &pixels, int width, int height,
               std::string &error) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r)
        rows[static_cast<std::size_t>(r)] =
            const_cast<png_bytep>(pixels.data()) + static_cast<long>(r) * width;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = png_to_stream(f, rows.data(), width, height);
    if (!close_checked(f) || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!close_checked(f) || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace fontbake
