// quib_ui_gfx text: drawing and measuring text, finding and loading the outside font library's
// font, the font size tier and the per-script font classes. With a font loaded, the library
// measures all text and draws it at 16 bits per pixel, and at 32 when it brings a 32-bit drawer;
// otherwise the built-in 5x7 font does both. The surface, the dirty list and the clip stack
// belong to quib_ui_gfx.cpp.
//
// Sections: [SECTION] built-in font, [SECTION] library drawing, [SECTION] text API,
// [SECTION] font files and tier, [SECTION] font classes.
#include "quib_ui_gfx.h"
#include "quib_ui_log.h"

#include "internal/quib_int.h"
#include "internal/quib_path.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_gfx_spans.h"
#include "internal/quib_ui_gfx_testing.h"
#include "internal/quib_upcalls.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// Weak, so that a font library without a 32-bit drawer still links and the built-in font draws
// at 32 bits per pixel. The library defines it beside quib_font_drawtext, so a static library
// brings it in with that. Default visibility: a hidden weak reference in a shared kit would
// never bind to the library's definition.
extern "C" __attribute__((weak, visibility("default"))) void
quib_font_drawtext32(uint32_t *dst, int x, int y, const char *text, uint32_t rgb, int size);
// Weak for the same reason: the kit's font library says where the font it ships lies; a
// library without one (the device's own) leaves the places above as the only ones.
extern "C" __attribute__((weak, visibility("default"))) int
quib_font_shipped(const char **png_path, const char **idx_path);

namespace quib::gfx {
namespace {

constexpr int kMaxTier = 2;
int g_font_tier = 0;

// [SECTION] built-in font --------------------------------------------------------------------

constexpr int kGlyphCols = 5;
constexpr int kGlyphRows = 7;
constexpr int kCellCols = kGlyphCols + 1; // a one-column gap after every glyph
constexpr int kGlyphBlank = 36;

// Byte r is pixel row r from the top; bit 4 is the leftmost column, bit 0 the rightmost.
// Glyph 40 is never selected.
constexpr uint8_t mfont5x7[41][8] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, 0}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E, 0}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, 0}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, 0}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, 0}, // 9
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0}, // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, 0}, // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, 0}, // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0}, // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, 0}, // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, 0}, // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0}, // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0}, // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, 0}, // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0}, // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0}, // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, 0}, // M
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11, 0}, // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0}, // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0}, // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0}, // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, 0}, // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0}, // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0}, // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0}, // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0}, // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11, 0}, // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, 0}, // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0}, // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0}, // Z
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0}, // space and every unlisted byte
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0}, // .
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0}, // !
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0}, // - and _
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0}, // (none)
};

// Lower case draws as upper case; bytes of multi-byte characters draw as blank cells.
constexpr uint8_t classify_byte(unsigned char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(10 + (c - 'A'));
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(10 + (c - 'a'));
    switch (c) {
    case '.':
        return 37;
    case '!':
        return 38;
    case '-':
    case '_':
        return 39;
    default:
        return kGlyphBlank;
    }
}

struct GlyphOfByte {
    uint8_t at[256];
};

constexpr GlyphOfByte kGlyphOf = [] {
    GlyphOfByte g{};
    for (int c = 0; c < 256; ++c) g.at[c] = classify_byte(static_cast<unsigned char>(c));
    return g;
}();

constexpr int glyph_index(unsigned char c) {
    return kGlyphOf.at[c];
}

constexpr int fallback_scale(int size) {
    return size >= 16 ? 2 : 1;
}

// Width of len cells; a length beyond INT_MAX saturates long before it could overflow.
int64_t cells_width(std::size_t len, int scale) {
    return static_cast<int64_t>(std::min<std::size_t>(len, INT_MAX)) * kCellCols * scale;
}

// A glyph row widened to the cell's pixel columns at scale 1 and 2: bit k is column k from the
// left, so the set pixels of a row are found by counting trailing zeros.
constexpr uint32_t widen_row(unsigned bits, int scale) {
    uint32_t out = 0;
    for (int c = 0; c < kGlyphCols; ++c)
        if (bits & (0x10u >> c))
            for (int s = 0; s < scale; ++s) out |= 1u << (c * scale + s);
    return out;
}

struct WidenedRows {
    uint32_t at[2][32];
};

constexpr WidenedRows kWidened = [] {
    WidenedRows w{};
    for (unsigned bits = 0; bits < 32; ++bits) {
        w.at[0][bits] = widen_row(bits, 1);
        w.at[1][bits] = widen_row(bits, 2);
    }
    return w;
}();

// What every glyph of one text call shares. The scale is 1 or 2, kept as a shift.
template <typename Px> struct GlyphPen {
    Box clip;
    int shift;
    Px value;
};

// Stores the scale-by-scale block of every set bit that falls inside the clip: the pixels
// put_px would write, found row by row from a mask of the cell's visible columns. Serves the
// cells the clip box cuts.
template <typename Px>
void draw_glyph5x7(const GlyphPen<Px> &pen, int x, int y, const uint8_t *rows) {
    const int scale = 1 << pen.shift;
    const int first = std::max(pen.clip.left - x, 0);
    const int last = std::min(pen.clip.right - x, kGlyphCols * scale);
    if (first >= last) return;
    const uint32_t visible = ((1u << last) - 1) & ~((1u << first) - 1);
    const int top = std::max(y, pen.clip.top);
    const int bottom = std::min(y + kGlyphRows * scale, pen.clip.bottom);
    const uint32_t *widened = kWidened.at[pen.shift];
    for (int py = top; py < bottom; ++py) {
        uint32_t mask = widened[rows[(py - y) >> pen.shift]] & visible;
        Px *row = reinterpret_cast<Px *>(row_ptr(py));
        for (; mask != 0; mask &= mask - 1) row[x + std::countr_zero(mask)] = pen.value;
    }
}

// Cells wholly inside the clip box are drawn a glyph row at a time, with the same stores
// whatever the row holds: a loop over the set pixels would exit at a different count on every
// row and mispredict. Neighbouring cells are drawn together, as many as make a whole number of
// 16-byte vectors (four cells at scale 1 and 16 bits, one at scale 2 and 32 bits, two
// otherwise), so that the stores run on across the cells' edges: two 24-byte cells are three
// vectors, where cell by cell they would be four stores.
template <typename Px, int kScale> struct CellGeometry {
    static constexpr std::size_t kBytes = kCellCols * kScale * sizeof(Px);
    static constexpr std::size_t kGroup = [] {
        std::size_t g = 1;
        while (g * kBytes % 16 != 0) ++g;
        return g;
    }();
};

// For each 5-bit glyph row, the mask of a cell's pixels at this scale (all ones where the
// pixel is ink, zero where the surface shows through, the gap always zero), between at least
// kMaskPad zero bytes on either side: a vector that straddles two cells takes each cell's part
// with one unaligned load, the other cell's bytes reading as zero. Rows are a power of two
// apart, so that finding one is a shift.
constexpr std::ptrdiff_t kMaskPad = 16;

template <typename Px, int kScale> struct CellMasks {
    static constexpr std::size_t kCellBytes = CellGeometry<Px, kScale>::kBytes;
    alignas(16) uint8_t at[32][std::bit_ceil(kMaskPad + kCellBytes + kMaskPad)];
    constexpr const uint8_t *row(unsigned bits) const { return at[bits] + kMaskPad; }
};

template <typename Px, int kScale>
constexpr CellMasks<Px, kScale> kCellMasks = [] {
    CellMasks<Px, kScale> m{};
    for (unsigned bits = 0; bits < 32; ++bits)
        for (std::size_t b = 0; b < kGlyphCols * kScale * sizeof(Px); ++b)
            if (bits & (0x10u >> (b / sizeof(Px) / kScale))) m.at[bits][kMaskPad + b] = 0xFF;
    return m;
}();

// A run of cells' bytes is a fixed sequence of pieces, widest first: 16-byte vectors while
// they fit, then an 8- or 4-byte word for what is left. Cell widths and piece sizes are whole
// numbers of pixels, so every piece starts on a pixel and the first bytes of a vector of ink
// pixels are its ink.
template <std::size_t kBytes> struct PieceOf;
template <> struct PieceOf<16> { using type = u32x4; };
template <> struct PieceOf<8> { using type = uint64_t; };
template <> struct PieceOf<4> { using type = uint32_t; };

constexpr std::size_t piece_bytes(std::size_t left) {
    return left >= 16 ? 16 : left >= 8 ? 8 : 4;
}

// The mask bytes of cell j under the piece at byte kAt of the run, zero when it misses the
// cell; the padding keeps the load inside the mask table.
template <typename Piece, std::size_t kCellBytes, std::size_t kAt, std::size_t j>
Piece cell_part(const uint8_t *mask) {
    constexpr auto at =
        static_cast<std::ptrdiff_t>(kAt) - static_cast<std::ptrdiff_t>(j * kCellBytes);
    constexpr auto n = static_cast<std::ptrdiff_t>(sizeof(Piece));
    static_assert(n <= kMaskPad);
    Piece part{};
    if constexpr (at + n > 0 && at < static_cast<std::ptrdiff_t>(kCellBytes))
        std::memcpy(&part, mask + at, sizeof part);
    return part;
}

template <typename Piece, std::size_t kCellBytes, std::size_t kAt, std::size_t... J>
Piece piece_mask(const uint8_t *const *masks, std::index_sequence<J...>) {
    return static_cast<Piece>((cell_part<Piece, kCellBytes, kAt, J>(masks[J]) | ...));
}

// The pieces from byte kAt on of kCells cells' glyph row: the kScale surface rows from row on,
// pitch bytes apart, masks[j] the mask row of cell j. ink holds the ink pixel in every lane.
// Every lane of a mask is all ones or all zeros, so (d & ~m) | (ink & m) is, pixel for pixel,
// the ink where the glyph has a pixel and the surface's own value everywhere else: exactly the
// pixels the per-pixel rule writes, the others (the gap among them) written back as they were
// read. Pieces do not overlap and stay within the cells, which the caller keeps inside the
// clip box.
template <std::size_t kCellBytes, std::size_t kCells, int kScale, std::size_t kAt = 0>
void store_cell_rows(uint8_t *row, std::size_t pitch, const uint8_t *const *masks, u32x4 ink) {
    if constexpr (kAt < kCellBytes * kCells) {
        constexpr std::size_t n = piece_bytes(kCellBytes * kCells - kAt);
        using Piece = typename PieceOf<n>::type;
        const auto m =
            piece_mask<Piece, kCellBytes, kAt>(masks, std::make_index_sequence<kCells>());
        Piece put;
        std::memcpy(&put, &ink, n);
        const auto keep = static_cast<Piece>(~m);
        put = static_cast<Piece>(put & m);
        for (int s = 0; s < kScale; ++s) {
            Piece d;
            std::memcpy(&d, row + s * pitch + kAt, n);
            d = static_cast<Piece>((d & keep) | put);
            std::memcpy(row + s * pitch + kAt, &d, n);
        }
        store_cell_rows<kCellBytes, kCells, kScale, kAt + n>(row, pitch, masks, ink);
    }
}

// kCells cells of text, wholly inside the clip box, from the top-left of the first.
template <typename Px, int kScale, std::size_t kCells>
void draw_cells_inside(uint8_t *top_left, std::size_t pitch, const unsigned char *text, u32x4 ink) {
    const uint8_t *glyphs[kCells];
    for (std::size_t j = 0; j < kCells; ++j) glyphs[j] = mfont5x7[glyph_index(text[j])];
    for (int r = 0; r < kGlyphRows; ++r) {
        const uint8_t *masks[kCells];
        for (std::size_t j = 0; j < kCells; ++j)
            masks[j] = kCellMasks<Px, kScale>.row(glyphs[j][r]);
        store_cell_rows<CellGeometry<Px, kScale>::kBytes, kCells, kScale>(
            top_left + r * kScale * pitch, pitch, masks, ink);
    }
}

// Which cells of a text need drawing, and which of those lie wholly inside the clip box:
// cells [first, end) reach into the clip, cells [inside_begin, inside_end) among them are
// inside.
struct CellSpan {
    std::size_t first, inside_begin, inside_end, end;
};

// The scale is a template argument so that the divisions by the cell width are multiplications.
template <int kScale>
CellSpan cells_in_clip(int64_t x, int64_t y, std::size_t len, const Box &clip) {
    constexpr int64_t cell = kCellCols * kScale;
    const auto cells_before = [&](int64_t edge) { // cells starting left of edge
        return edge <= x ? std::size_t{0}
                         : static_cast<std::size_t>(std::min<uint64_t>(
                               (static_cast<uint64_t>(edge - x) + cell - 1) / cell, len));
    };
    CellSpan s{};
    // Cells wholly left of the clip draw nothing: start with the first that may reach it.
    s.first = x < clip.left ? std::min(static_cast<std::size_t>((clip.left - x) / cell), len) : 0;
    s.end = cells_before(clip.right);
    s.inside_begin = std::max(cells_before(clip.left), s.first);
    s.inside_end = std::max(cells_before(int64_t{clip.right} - cell + 1), s.inside_begin);
    const bool rows_inside = y >= clip.top && y + kGlyphRows * kScale <= clip.bottom;
    if (!rows_inside) s.inside_begin = s.inside_end = s.first;
    return s;
}

// Cells [i, end) of text, wholly inside the clip box.
template <typename Px, int kScale>
void draw_inside(int64_t cell_x, int y, const unsigned char *text, std::size_t i, std::size_t end,
                 Px value) {
    using Cell = CellGeometry<Px, kScale>;
    const auto pitch = static_cast<std::size_t>(g_line);
    const u32x4 ink = u32x4{} + (sizeof(Px) == 2 ? both_lanes(value) : uint32_t{value});
    uint8_t *top_left = row_ptr(y) + static_cast<std::size_t>(cell_x) * sizeof(Px);
    for (; i + Cell::kGroup <= end; i += Cell::kGroup, top_left += Cell::kGroup * Cell::kBytes)
        draw_cells_inside<Px, kScale, Cell::kGroup>(top_left, pitch, text + i, ink);
    for (; i < end; ++i, top_left += Cell::kBytes)
        draw_cells_inside<Px, kScale, 1>(top_left, pitch, text + i, ink);
}

template <typename Px, int kScale>
void draw_text5x7(int x, int y, const unsigned char *text, std::size_t len, Px value) {
    const GlyphPen<Px> pen{clip_cur(), kScale - 1, value};
    if (y >= pen.clip.bottom || y + kGlyphRows * kScale <= pen.clip.top) return;
    const CellSpan cells = cells_in_clip<kScale>(x, y, len, pen.clip);
    const int64_t cell = kCellCols * kScale;
    const auto cut = [&](std::size_t i) {
        const auto cell_x = static_cast<int>(x + static_cast<int64_t>(i) * cell);
        draw_glyph5x7(pen, cell_x, y, mfont5x7[glyph_index(text[i])]);
    };
    std::size_t i = cells.first;
    for (; i < cells.inside_begin; ++i) cut(i);
    if (i < cells.inside_end) {
        draw_inside<Px, kScale>(x + static_cast<int64_t>(i) * cell, y, text, i, cells.inside_end,
                                value);
        i = cells.inside_end;
    }
    for (; i < cells.end; ++i) cut(i);
}

template <typename Px>
void draw_text5x7(int x, int y, const unsigned char *text, std::size_t len, int scale, Px value) {
    if (scale == 1)
        draw_text5x7<Px, 1>(x, y, text, len, value);
    else
        draw_text5x7<Px, 2>(x, y, text, len, value);
}

void draw_builtin(int x, int y, const char *text, int size, uint32_t colour) {
    const int scale = fallback_scale(size);
    const std::size_t len = std::strlen(text);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    if (g_bpp == 16)
        draw_text5x7<uint16_t>(x, y, bytes, len, scale, rgb565(colour));
    else
        draw_text5x7<uint32_t>(x, y, bytes, len, scale, pack32(colour));
    dirty_add(x, y, saturate_int(cells_width(len, scale)), kGlyphRows * scale);
}

// [SECTION] library drawing ------------------------------------------------------------------

bool library_draws_32() {
    return &quib_font_drawtext32 != nullptr;
}

// The library gets the whole string in one call; a clip box that cuts the text narrows the
// library's target to the box instead of clipping pixel by pixel. Px is the surface's pixel,
// value the colour as the library's drawer for that pixel takes it.
template <typename Px, typename DrawText>
void draw_with_library(int x, int y, const char *text, int size, Px value, DrawText drawtext) {
    const int w = quib_font_width_text(text, size);
    const int h = quib_font_line_height(size);
    auto *surface_origin = reinterpret_cast<Px *>(g_fb);
    if (!clip_active()) {
        drawtext(surface_origin, x, y, text, value, size);
        dirty_add(x, y, w, h);
        return;
    }
    const Box c = clip_cur();
    const Box text_box = box_of(x, y, w, h);
    if (intersect(text_box, c).empty()) return; // also when the clip box itself is empty
    if (contains(c, text_box)) {
        drawtext(surface_origin, x, y, text, value, size);
    } else {
        auto *box_origin = reinterpret_cast<Px *>(row_ptr(c.top)) + c.left;
        quib_font_set_fb(c.right - c.left, c.bottom - c.top, g_line);
        drawtext(box_origin, static_cast<int>(int64_t{x} - c.left),
                 static_cast<int>(int64_t{y} - c.top), text, value, size);
        quib_font_set_fb(g_xres, g_yres, g_line);
    }
    dirty_add(x, y, w, h);
}

void text_draw(int x, int y, const char *text, int size, uint32_t colour) {
    if (!g_init_ok || !g_fb || !text) return;
    if (g_mfont_ready && g_bpp == 16)
        draw_with_library<uint16_t>(x, y, text, size, rgb565(colour), quib_font_drawtext);
    else if (g_mfont_ready && g_bpp == 32 && library_draws_32())
        draw_with_library<uint32_t>(x, y, text, size, colour & 0xFFFFFFu, quib_font_drawtext32);
    else
        draw_builtin(x, y, text, size, colour);
}

} // namespace
} // namespace quib::gfx

using namespace quib::gfx;

// [SECTION] text API -------------------------------------------------------------------------

extern "C" void quib_ui_text(int x, int y, const char *text, int size, uint32_t colour) {
    text_draw(x, y, text, size, colour);
}

extern "C" void quib_ui_text_right(int right_x, int y, const char *text, int size,
                                   uint32_t colour) {
    text_draw(quib::saturate_int(int64_t{right_x} - quib_ui_text_width(text, size)), y, text, size,
              colour);
}

extern "C" void quib_ui_text_center(int centre_x, int y, const char *text, int size,
                                    uint32_t colour) {
    text_draw(quib::saturate_int(int64_t{centre_x} - quib_ui_text_width(text, size) / 2), y, text,
              size, colour);
}

// Measuring asks the library whenever it has a font, even at 32 bits per pixel where the
// built-in font draws when the library has no 32-bit drawer.
extern "C" int quib_ui_text_width(const char *text, int size) {
    if (!text) return 0;
    if (g_mfont_ready) return quib_font_width_text(text, size);
    return quib::saturate_int(cells_width(std::strlen(text), fallback_scale(size)));
}

extern "C" int quib_ui_text_height(int size) {
    if (g_mfont_ready) return quib_font_line_height(size);
    return fallback_scale(size) * kGlyphRows;
}

extern "C" int quib_gfx_mfont_ready(void) {
    return g_mfont_ready;
}

extern "C" int quib_font_tier(void) {
    return g_font_tier;
}

// [SECTION] font files and tier --------------------------------------------------------------

namespace quib::gfx {
namespace {

const char *env_value(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Offers the font file pairs in order until try_pair accepts one: the environment pair (only
// when both variables are set), then the memory card, then the system copy, and last the font
// the font library ships, when it ships one.
template <typename TryPair> bool first_font_pair(TryPair try_pair) {
    const char *env_png = env_value("QUIB_FONT_PNG"), *env_idx = env_value("QUIB_FONT_IDX");
    if (env_png && env_idx && try_pair(env_png, env_idx)) return true;
    static constexpr const char *kFixedPairs[][2] = {
        {"/usr/data/mnt/sd_0/QuibOS/fonts/default/regular/font.png",
         "/usr/data/mnt/sd_0/QuibOS/fonts/default/regular/font.idx"},
        {"/usr/share/quibos/font/font.png", "/usr/share/quibos/font/font.idx"},
    };
    for (const auto &pair : kFixedPairs) {
        const FixedPath png = fixed_path(pair[0]), idx = fixed_path(pair[1]);
        if (png.ok && idx.ok && try_pair(png.c_str(), idx.c_str())) return true;
    }
    const char *shipped_png = nullptr, *shipped_idx = nullptr;
    return quib_font_shipped && quib_font_shipped(&shipped_png, &shipped_idx) == 0 &&
           try_pair(shipped_png, shipped_idx);
}

} // namespace

// The tier is settled before the load: the library reads it through quib_font_tier.
int load_font() {
    if (const char *tier = env_value("QUIB_FONT_TIER"))
        g_font_tier = std::clamp(upcall::settings_int(tier), 0, kMaxTier);
    const bool loaded = first_font_pair(
        [](const char *png, const char *idx) { return quib_font_load(png, idx) == 0; });
    return loaded ? 0 : -1;
}

} // namespace quib::gfx

extern "C" int quib_font_set_tier(int tier) {
    tier = std::clamp(tier, 0, kMaxTier);
    if (tier == g_font_tier) return g_font_tier;
    const int previous = g_font_tier;
    g_font_tier = tier; // the library may read the new tier while it reloads
    const bool reloaded = first_font_pair([tier](const char *png, const char *idx) {
        return quib_font_reload_tier(tier, png, idx) == 0;
    });
    if (!reloaded) g_font_tier = previous;
    return g_font_tier;
}

// Not quib_font_set_tier(0): that would ask the library to reload.
void quib::gfx::reset_font_tier_for_test() {
    g_font_tier = 0;
}

void quib::gfx::use_builtin_font_for_test() {
    g_mfont_ready = 0;
}

// [SECTION] font classes ---------------------------------------------------------------------

namespace quib::gfx {
namespace {

// Glyph-image and index variables of each script class, in the library's class order.
constexpr const char *cls_env[QUIB_FONT_CLASSES][2] = {
    {"QUIB_FONT_CLS_CJK_PNG", "QUIB_FONT_CLS_CJK_IDX"},
    {"QUIB_FONT_CLS_CJK_SYM_PNG", "QUIB_FONT_CLS_CJK_SYM_IDX"},
    {"QUIB_FONT_CLS_NUM_PNG", "QUIB_FONT_CLS_NUM_IDX"},
    {"QUIB_FONT_CLS_LATIN_PNG", "QUIB_FONT_CLS_LATIN_IDX"},
    {"QUIB_FONT_CLS_LATIN_SYM_PNG", "QUIB_FONT_CLS_LATIN_SYM_IDX"},
    {"QUIB_FONT_CLS_OTHER_PNG", "QUIB_FONT_CLS_OTHER_IDX"},
};

} // namespace

// A failed configuration only costs the extra scripts: the single font stays in use.
void quib_gfx_load_multifont() {
    const char *multi_env = std::getenv("QUIB_MULTI_FONT");
    const int multi = multi_env && multi_env[0] == '1' ? 1 : 0;
    quib_font_class classes[QUIB_FONT_CLASSES]{};
    for (int i = 0; i < QUIB_FONT_CLASSES; ++i) {
        const char *png = env_value(cls_env[i][0]), *idx = env_value(cls_env[i][1]);
        if (png && idx) classes[i] = {png, idx};
    }
    int cap = 0, capped = 0;
    if (quib_font_config_multifont(multi, std::getenv("QUIB_FONT_PNG"),
                                   std::getenv("QUIB_FONT_IDX"), classes, &cap, &capped) != 0)
        quib_log(QUIB_LOG_WARN, "multi_font: config failed, single-font fallback");
    else if (capped)
        quib_log(QUIB_LOG_WARN, "multi_font: >%d distinct fonts -> capped (more memory!)", cap);
}

} // namespace quib::gfx
