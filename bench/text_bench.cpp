// The font library's text beside memset of its box's rows and beside pixman compositing the
// same glyphs from its glyph cache, drawn straight into the back buffer at both depths at
// nominal size 20 (tier 0: 16 px): a line of twenty Latin characters with kerning pairs in the
// shipped font, and a line of ten CJK characters in the CJK font configured as the CJK class
// beside it. pixman's glyphs are FreeType's rendering of each line's face at that pixel size,
// hinted as the baker renders the fonts, cached once outside the timed loop and placed where
// the library puts its own (advances plus kerning, on the default font's baseline); a note
// under the table says how many pixels the two draw differently. Another note gives the heap
// the fonts keep, alone and with every class configured.
#include "bench_harness.h"

#ifdef QUIB_BENCH_FONT

#include "internal/quib_ui_gfx_internal.h"
#include "quib_font.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#if defined(QUIB_BENCH_PIXMAN) && defined(QUIB_BENCH_FREETYPE)
#define QUIB_BENCH_TEXT_PIXMAN 1
#include <pixman.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#ifndef QUIB_BENCH_FONT_DIR
#define QUIB_BENCH_FONT_DIR "font/default"
#endif
#ifndef QUIB_BENCH_TTF
#define QUIB_BENCH_TTF "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
#ifndef QUIB_BENCH_CJK_TTF
#define QUIB_BENCH_CJK_TTF "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
#endif

// glibc's mallinfo2 counts the heap in use, mmapped blocks included.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define QUIB_BENCH_HEAP_IN_USE 1
#endif

namespace quib::bench {
namespace {

constexpr int kSize = 20;
constexpr int kX = 10, kY = 100;
constexpr uint32_t kColour = 0xE0E0E0;

// A line of text and the fonts both sides draw it in. The kit draws it in the shipped font,
// with class_dir's font as the CJK class when there is one; pixman in FreeType's rendering of
// ttf. The line box (height, baseline) is the default font's either way.
struct Line {
    const char *label; // in the row's name
    const char *text;  // UTF-8
    const char *class_dir;
    const char *ttf;
    int pixel_size; // tier 0's strike of nominal size 20, in each font
};

// Twenty characters; To, Ya and Wa are kerned pairs at this size.
constexpr Line kLatin{"20 chars", "Tower Yard, Wave 42%", nullptr, QUIB_BENCH_TTF, 16};
#ifdef QUIB_BENCH_CJK_FONT_DIR
// Ten of the common hanzi the CJK font is baked with, such as settings and status texts use.
constexpr Line kCjk{"CJK 10 chars", "设置连接音量亮度世界", QUIB_BENCH_CJK_FONT_DIR,
                    QUIB_BENCH_CJK_TTF, 16};
#endif

constexpr const char *kDefaultPng = QUIB_BENCH_FONT_DIR "/font.png";
constexpr const char *kDefaultIdx = QUIB_BENCH_FONT_DIR "/font.idx";

std::string class_file(const Line &line, const char *name) {
    std::string path = line.class_dir;
    path += '/';
    path += name;
    return path;
}

// The line loaded last, and on which surface: loading the CJK font decodes megabytes, so a
// body loads again only on a change of either. A new surface is a new kit, which unloads the
// fonts and loads only the shipped default (ensure_surface); the text rows run one after
// another, so no other row's surface comes between. Null after anything else touched the fonts.
struct Loaded {
    const Line *line = nullptr;
    const uint8_t *buf = nullptr;
    int bpp = 0;
};
Loaded g_loaded;

// The shipped font from the source tree at tier 0, with the line's class font or none, drawing
// into the whole back buffer.
void load_line(const Line &line) {
    quib_font_set_fb(quib_ui_width(), quib_ui_height(), quib_ui_back_buf_pitch());
    const Loaded now{&line, quib_ui_back_buf(), quib_ui_back_buf_bpp()};
    if (g_loaded.line == now.line && g_loaded.buf == now.buf && g_loaded.bpp == now.bpp) return;
    g_loaded = {};
    if (quib_font_reload_tier(0, kDefaultPng, kDefaultIdx) != 0) {
        std::fprintf(stderr, "cannot load the font in %s\n", QUIB_BENCH_FONT_DIR);
        std::exit(1);
    }
    const std::string png = line.class_dir ? class_file(line, "font.png") : "";
    const std::string idx = line.class_dir ? class_file(line, "font.idx") : "";
    const quib_font_class classes[QUIB_FONT_CLASSES] = {{png.c_str(), idx.c_str()}};
    const int multi = line.class_dir ? 1 : 0;
    const int status =
        quib_font_config_multifont(multi, kDefaultPng, kDefaultIdx, classes, nullptr, nullptr);
    if (status != 0 || quib_font_width_text(line.text, kSize) <= 0) {
        std::fprintf(stderr, "cannot draw \"%s\" in the fonts of %s%s%s\n", line.text,
                     QUIB_BENCH_FONT_DIR, line.class_dir ? " and " : "",
                     line.class_dir ? line.class_dir : "");
        std::exit(1);
    }
    g_loaded = now;
}

// [SECTION] memory ---------------------------------------------------------------------------

#ifdef QUIB_BENCH_HEAP_IN_USE
std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What a state of the fonts keeps: the heap in use after set_up from no font, less before.
template <class SetUp> long long heap_kept(SetUp set_up) {
    quib_font_unload();
    const std::size_t before = heap_in_use();
    set_up();
    const auto kept = static_cast<long long>(heap_in_use()) - static_cast<long long>(before);
    quib_font_unload();
    return kept;
}

void load_default(int tier) {
    if (quib_font_reload_tier(tier, kDefaultPng, kDefaultIdx) != 0) {
        std::fprintf(stderr, "cannot load the font in %s at tier %d\n", QUIB_BENCH_FONT_DIR, tier);
        std::exit(1);
    }
}

// The classes configured (at the kit's tier) and then the tier loaded: the class fonts follow
// the default to it.
void configure_at(int tier, const quib_font_class *classes, int *cap = nullptr,
                  int *capped = nullptr) {
    load_default(0);
    quib_font_config_multifont(1, kDefaultPng, kDefaultIdx, classes, cap, capped);
    load_default(tier);
}

std::string kib(long long bytes) {
    char s[32];
    std::snprintf(s, sizeof s, "%.0f KiB", static_cast<double>(bytes) / 1024.0);
    return s;
}

std::string file_sizes(const char *dir) {
    std::string s = dir;
    for (const char *name : {"/font.png", "/font.idx"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(std::string(dir) + name, ec);
        s += ' ';
        s += name + 1;
        s += ' ';
        s += ec ? std::string("missing") : std::to_string(size);
    }
    return s;
}

// The heap each font keeps once loaded (its tier's glyphs repacked, its tables), which is what
// a font costs a running program: the files are read and decoded and then let go.
void measure_memory() {
    std::string note = "font heap kept (mallinfo2 in use, after the load): default font alone at "
                       "tier 0/1/2: ";
    for (int t = 0; t < 3; ++t) {
        note += t ? "/" : "";
        note += kib(heap_kept([t] { load_default(t); }));
    }
    const quib_font_class none[QUIB_FONT_CLASSES] = {};
    const long long default0 = heap_kept([] { load_default(0); });
    const long long set = heap_kept([&none] { configure_at(0, none); }) - default0;
    note += "; the class set itself ";
    note += kib(set);
#ifdef QUIB_BENCH_CJK_FONT_DIR
    const std::string png = class_file(kCjk, "font.png"), idx = class_file(kCjk, "font.idx");
    const quib_font_class cjk_pair{png.c_str(), idx.c_str()};
    const quib_font_class cjk_only[QUIB_FONT_CLASSES] = {cjk_pair};
    note += "; the CJK class font at tier 0/1/2: ";
    for (int t = 0; t < 3; ++t) {
        const long long with = heap_kept([t, &cjk_only] { configure_at(t, cjk_only); }) -
                               heap_kept([t] { load_default(t); }) - set;
        note += t ? "/" : "";
        note += kib(with);
    }
    // Six classes: both CJK ones on the CJK font, the other four on copies of the default's
    // files under names of their own, so that each would be a font of its own.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
                                      ("quib_bench_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir, ec);
    std::string copies[4][2];
    quib_font_class six[QUIB_FONT_CLASSES] = {cjk_pair, cjk_pair};
    for (int i = 0; i < 4 && !ec; ++i) {
        for (int f = 0; f < 2 && !ec; ++f) {
            const char *ext = f ? ".idx" : ".png";
            copies[i][f] = (dir / ("copy" + std::to_string(i) + ext)).string();
            std::filesystem::copy_file(f ? kDefaultIdx : kDefaultPng, copies[i][f],
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        six[2 + i] = {copies[i][0].c_str(), copies[i][1].c_str()};
    }
    if (ec) {
        note += "; six classes: not measured (cannot copy the default font to ";
        note += dir.string();
        note += ')';
    } else {
        int cap = -1, capped = -1;
        const long long all = heap_kept([&] { configure_at(0, six, &cap, &capped); });
        note += "; all six classes at tier 0 (CJK and CJK symbols on the CJK font, the other "
                "four on four copies of the default): ";
        note += kib(all);
        note += ", cap ";
        note += std::to_string(cap);
        note += " capped ";
        note += std::to_string(capped);
    }
    std::filesystem::remove_all(dir, ec);
#else
    note += "; no CJK font in this build";
#endif
    note += "; files: ";
    note += file_sizes(QUIB_BENCH_FONT_DIR);
#ifdef QUIB_BENCH_CJK_FONT_DIR
    note += ", ";
    note += file_sizes(QUIB_BENCH_CJK_FONT_DIR);
#endif
    add_note(note);
    g_loaded = {};
}
#else
void measure_memory() {
    add_note("font heap kept: not measured (needs glibc's mallinfo2)");
}
#endif

// [SECTION] the kit and its limit ------------------------------------------------------------

// The text's box: its advances plus kerning by the default's line height.
struct Box {
    int w, h;
};
Box text_box(const Line &line) {
    return {quib_font_width_text(line.text, kSize), quib_font_line_height(kSize)};
}

void draw_kit(const Line &line, int bpp, uint32_t colour) {
    uint8_t *buf = quib_ui_back_buf();
    if (bpp == 16)
        quib_font_drawtext(reinterpret_cast<uint16_t *>(buf), kX, kY, line.text,
                           gfx::rgb565(colour), kSize);
    else
        quib_font_drawtext32(reinterpret_cast<uint32_t *>(buf), kX, kY, line.text, colour, kSize);
}

void kit(benchmark::State &st, const Line &line, int bpp) {
    static bool measured = false; // once, whichever text row runs first
    if (!measured) measure_memory();
    measured = true;
    ensure_surface(bpp);
    load_line(line);
    for (auto _ : st) {
        draw_kit(line, bpp, kColour);
        benchmark::ClobberMemory();
    }
}

void memset_box_rows(benchmark::State &st, const Line &line, int bpp) {
    ensure_surface(bpp);
    load_line(line);
    const Box box = text_box(line);
    const std::size_t pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    const std::size_t bytes = static_cast<std::size_t>(box.w) * static_cast<std::size_t>(bpp / 8);
    uint8_t *first = quib_ui_back_buf() + static_cast<std::size_t>(kY) * pitch +
                     static_cast<std::size_t>(kX) * static_cast<std::size_t>(bpp / 8);
    for (auto _ : st) {
        for (int row = 0; row < box.h; ++row)
            std::memset(first + static_cast<std::size_t>(row) * pitch, 0x5A, bytes);
        benchmark::ClobberMemory();
    }
}

// [SECTION] pixman ---------------------------------------------------------------------------

#ifdef QUIB_BENCH_TEXT_PIXMAN
// The code point at text[at] and the bytes it takes; the lines are well-formed UTF-8.
struct Char {
    uint32_t cp;
    std::size_t bytes;
};
Char char_at(const char *text, std::size_t at) {
    const auto b = [text, at](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned lead = b(0);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? lead : lead & (0x7Fu >> n);
    for (std::size_t i = 1; i < n; ++i) cp = cp << 6 | (b(i) & 0x3Fu);
    return {cp, n};
}

// pixman's formats: the back buffer's own at 16 bpp; at 32, x8r8g8b8, which has pixman's fast
// paths and moves the same bytes as the kit's red-on-top layout.
pixman_format_code_t format_of(int bpp) {
    return bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
}

struct FreeTypeFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FreeTypeFace(const char *path, int pixel_size) {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        if (lib && (FT_New_Face(lib, path, 0, &face) != 0 ||
                    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0)) {
            if (face) FT_Done_Face(face);
            face = nullptr;
        }
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
    FreeTypeFace(const FreeTypeFace &) = delete;
    FreeTypeFace &operator=(const FreeTypeFace &) = delete;
};

// The line's glyphs as FreeType renders them for the baker, in pixman's cache, with the
// positions the library draws them at; what a timed loop composites.
class PixmanText {
  public:
    PixmanText(const Line &line, int bpp) : line_(line) {
        load_line(line);
        cache_ = pixman_glyph_cache_create();
        if (!cache_ || !render_glyphs()) {
            std::fprintf(stderr, "FreeType cannot render %s at %d px\n", line.ttf, line.pixel_size);
            std::exit(1);
        }
        dst_ = pixman_image_create_bits(format_of(bpp), quib_ui_width(), quib_ui_height(),
                                        reinterpret_cast<uint32_t *>(quib_ui_back_buf()),
                                        quib_ui_back_buf_pitch());
        // A class font's ink is cut to the default's line box, as the library cuts it; the
        // image keeps its own copy of the region.
        if (line.class_dir) {
            pixman_region32_t box;
            pixman_region32_init_rect(&box, 0, kY, static_cast<unsigned>(quib_ui_width()),
                                      static_cast<unsigned>(quib_font_line_height(kSize)));
            pixman_image_set_clip_region32(dst_, &box);
            pixman_region32_fini(&box);
        }
        set_colour(kColour);
    }
    ~PixmanText() {
        if (src_) pixman_image_unref(src_);
        if (dst_) pixman_image_unref(dst_);
        if (cache_) pixman_glyph_cache_destroy(cache_);
    }
    PixmanText(const PixmanText &) = delete;
    PixmanText &operator=(const PixmanText &) = delete;

    void set_colour(uint32_t rgb) {
        if (src_) pixman_image_unref(src_);
        auto channel = [rgb](int shift) {
            return static_cast<uint16_t>((rgb >> shift & 0xFF) * 257);
        };
        const pixman_color_t c{channel(16), channel(8), channel(0), 0xFFFF};
        src_ = pixman_image_create_solid_fill(&c);
    }

    // pixman's text path: the glyphs added into an a8 mask of the region they are composited
    // in, the colour composited through it.
    void composite() const {
        const pixman_box32_t &e = region_;
        pixman_composite_glyphs(PIXMAN_OP_OVER, src_, dst_, PIXMAN_a8, 0, 0, e.x1, e.y1, e.x1, e.y1,
                                e.x2 - e.x1, e.y2 - e.y1, cache_, static_cast<int>(glyphs_.size()),
                                glyphs_.data());
    }
    // Each glyph composited onto the destination in turn, with no mask between.
    void composite_no_mask() const {
        pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, src_, dst_, 0, 0, 0, 0, cache_,
                                        static_cast<int>(glyphs_.size()), glyphs_.data());
    }

    // Where the library's advances, measured alone, differ from FreeType's: 0 when none does.
    int advance_mismatches() const { return advance_mismatches_; }
    const Line &line() const { return line_; }

  private:
    // The pen before the character at byte at, as the library walks the text: a prefix's width
    // ends with the last character's advance, after the kerning before it.
    int pen_before(std::size_t at, std::size_t bytes) const {
        const std::string prefix(line_.text, at + bytes), one(line_.text + at, bytes);
        return quib_font_width_text(prefix.c_str(), kSize) -
               quib_font_width_text(one.c_str(), kSize);
    }

    bool render_glyphs() {
        // The line box is the default font's: the baker's line of the default's face (the Latin
        // line's, which draws in the default alone), the ascent and descent rounded up. A
        // different line height means the shipped strike is not this pixel size of this face.
        const FreeTypeFace metrics(kLatin.ttf, kLatin.pixel_size),
            glyphs(line_.ttf, line_.pixel_size);
        if (!metrics.face || !glyphs.face) return false;
        const FT_Size_Metrics &m = metrics.face->size->metrics;
        const int ascent = static_cast<int>((m.ascender + 63) >> 6);
        const int descent = static_cast<int>((-m.descender + 63) >> 6);
        const int line_height = quib_font_line_height(kSize);
        if (ascent + descent != line_height) return false;
        FT_Face face = glyphs.face;
        bool ok = true;
        pixman_glyph_cache_freeze(cache_);
        for (std::size_t at = 0; ok && line_.text[at];) {
            const Char ch = char_at(line_.text, at);
            ok = FT_Load_Char(face, ch.cp, FT_LOAD_DEFAULT) == 0 &&
                 FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
                 face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
            if (!ok) break;
            const FT_GlyphSlot slot = face->glyph;
            const std::string one(line_.text + at, ch.bytes);
            if (((slot->advance.x + 32) >> 6) != quib_font_width_text(one.c_str(), kSize))
                ++advance_mismatches_;
            const int pen = pen_before(at, ch.bytes);
            at += ch.bytes;
            const FT_Bitmap &bm = slot->bitmap;
            if (bm.width == 0 || bm.rows == 0) continue; // a space: nothing to composite
            void *key = reinterpret_cast<void *>(static_cast<uintptr_t>(ch.cp));
            if (!pixman_glyph_cache_lookup(cache_, this, key)) {
                pixman_image_t *img = pixman_image_create_bits(
                    PIXMAN_a8, static_cast<int>(bm.width), static_cast<int>(bm.rows), nullptr, 0);
                auto *bits = reinterpret_cast<uint8_t *>(pixman_image_get_data(img));
                const int stride = pixman_image_get_stride(img);
                // 256 grey levels, the baker's scale: coverage as FreeType gives it.
                for (unsigned r = 0; r < bm.rows; ++r)
                    std::memcpy(bits + static_cast<std::ptrdiff_t>(r) * stride,
                                bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch, bm.width);
                ok = pixman_glyph_cache_insert(cache_, this, key, -slot->bitmap_left,
                                               slot->bitmap_top, img) != nullptr;
                pixman_image_unref(img);
            }
            glyphs_.push_back(
                {kX + pen, kY + ascent, pixman_glyph_cache_lookup(cache_, this, key)});
        }
        pixman_glyph_cache_thaw(cache_);
        // The region composited: the glyphs' extents, which the default font's ink may reach
        // past its line box with; a class font's ink is cut to that box, as the library cuts it.
        pixman_glyph_get_extents(cache_, static_cast<int>(glyphs_.size()), glyphs_.data(),
                                 &region_);
        if (line_.class_dir) {
            region_.y1 = std::max(region_.y1, kY);
            region_.y2 = std::min(region_.y2, kY + line_height);
        }
        return ok;
    }

    const Line &line_;
    pixman_glyph_cache_t *cache_ = nullptr;
    pixman_image_t *dst_ = nullptr, *src_ = nullptr;
    std::vector<pixman_glyph_t> glyphs_;
    pixman_box32_t region_{};
    int advance_mismatches_ = 0;
};

void pixman_glyphs(benchmark::State &st, const Line &line, int bpp, bool mask) {
    ensure_surface(bpp);
    const PixmanText text(line, bpp);
    for (auto _ : st) {
        if (mask)
            text.composite();
        else
            text.composite_no_mask();
        benchmark::ClobberMemory();
    }
}

// What the comparison rests on: white drawn onto black at 32 bpp, where both keep coverage
// exactly, by the library and by pixman's masked path, compared over the whole surface.
void compare_glyphs(const Line &line) {
    ensure_surface(32);
    PixmanText text(line, 32);
    const std::size_t n = static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height() / 4;
    auto *px = reinterpret_cast<uint32_t *>(quib_ui_back_buf());
    std::memset(px, 0, n * 4);
    draw_kit(line, 32, 0xFFFFFF);
    const std::vector<uint32_t> ours(px, px + n);
    std::memset(px, 0, n * 4);
    text.set_colour(0xFFFFFF);
    text.composite();
    std::size_t covered = 0, differ = 0, first = 0;
    uint32_t most = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t k = ours[i] >> 16 & 0xFF, p = px[i] >> 8 & 0xFF; // green in each layout
        covered += k || p;
        if (k != p) {
            if (!differ++) first = i;
            most = std::max(most, k > p ? k - p : p - k);
        }
    }
    const std::size_t per_row = static_cast<std::size_t>(quib_ui_back_buf_pitch()) / 4;
    // Appended, not concatenated: GCC 12 warns (-Wrestrict) on "literal" + std::string.
    std::string verdict;
    if (differ == 0) {
        verdict = "all ";
        verdict += std::to_string(covered);
        verdict += " covered pixels equal";
    } else {
        verdict = std::to_string(differ);
        verdict += " of ";
        verdict += std::to_string(covered);
        verdict += " covered pixels differ, by at most ";
        verdict += std::to_string(most);
        verdict += " of 255, the first at ";
        verdict += std::to_string(first % per_row);
        verdict += ',';
        verdict += std::to_string(first / per_row);
    }
    std::string fonts = "the shipped font from " QUIB_BENCH_FONT_DIR;
    if (line.class_dir) {
        fonts += " with the CJK class from ";
        fonts += line.class_dir;
    }
    char note[1024];
    std::snprintf(note, sizeof note,
                  "text \"%s\": %s at size %d (%d px); pixman composites FreeType's glyphs of %s "
                  "at %d px at the library's pen positions (%d advances differ from FreeType's); "
                  "white on black at 32 bpp: %s",
                  line.text, fonts.c_str(), kSize, line.pixel_size, line.ttf, line.pixel_size,
                  text.advance_mismatches(), verdict.c_str());
    add_note(note);
}
#endif

void register_line(const Line &line) {
    [[maybe_unused]] const auto compared = std::make_shared<bool>(false);
    for (int bpp : {16, 32}) {
        std::string name = "font lib text ";
        name += line.label;
        name += " size 20 ";
        name += std::to_string(bpp);
        name += "bpp";
        add_pair(
            name, "memset box rows", 4, [&line, bpp](benchmark::State &s) { kit(s, line, bpp); },
            [&line, bpp](benchmark::State &s) { memset_box_rows(s, line, bpp); });
#ifdef QUIB_BENCH_TEXT_PIXMAN
        const std::string format = bpp == 16 ? "r5g6b5" : "x8r8g8b8";
        std::string masked = "pixman glyphs ", unmasked = "pixman glyphs no mask ";
        masked += format;
        unmasked += format;
        add_reference(
            name, masked,
            [&line, bpp, compared](benchmark::State &s) {
                if (!*compared) compare_glyphs(line); // once, whichever depth runs first
                *compared = true;
                pixman_glyphs(s, line, bpp, true);
            },
            1);
        add_reference(name, unmasked,
                      [&line, bpp](benchmark::State &s) { pixman_glyphs(s, line, bpp, false); });
#endif
    }
}

void register_text() {
    register_line(kLatin);
#ifdef QUIB_BENCH_CJK_FONT_DIR
    register_line(kCjk);
#else
    add_note("text CJK 10 chars: left out (no CJK font in this build: it is baked from "
             "fonts-droid-fallback's DroidSansFallbackFull.ttf, tools/ensure-deps)");
#endif
}

[[maybe_unused]] const bool kRegistered = (register_text(), true);

} // namespace
} // namespace quib::bench

#endif
