// Rendering: FreeType draws each glyph of each strike as 8-bit coverage, and HarfBuzz (or, for
// a face without GPOS positioning, FreeType's kern table) gives the kerning among them.
//
// Sections:
//   [SECTION] handles     FreeType and HarfBuzz objects that free themselves
//   [SECTION] glyphs      one glyph's coverage and metrics, the missing glyph
//   [SECTION] kerning     pairs worth a pixel at a strike's size
//   [SECTION] strikes     one strike, then all of them
#include "quib_fontbake.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace fontbake {
namespace {

// [SECTION] handles -----------------------------------------------------------------------------

struct LibraryFree {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceFree {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
struct HbFontFree {
    void operator()(hb_font_t *f) const { hb_font_destroy(f); }
};
struct HbBufferFree {
    void operator()(hb_buffer_t *b) const { hb_buffer_destroy(b); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryFree>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceFree>;
using HbFontPtr = std::unique_ptr<hb_font_t, HbFontFree>;
using HbBufferPtr = std::unique_ptr<hb_buffer_t, HbBufferFree>;

// Hinted outlines, as the glyphs are rendered: the advances HarfBuzz measures then are the
// glyphs' own, and a pair's kerning is what shaping adds to them.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT;

// 26.6 to whole pixels, halves up (the right shift of a negative value is arithmetic).
int round_26_6(long v) {
    return static_cast<int>((v + 32) >> 6);
}
int ceil_26_6(long v) {
    return static_cast<int>((v + 63) >> 6);
}

// [SECTION] glyphs ------------------------------------------------------------------------------

bool copy_bitmap(const FT_Bitmap &bm, Glyph &g, std::string &error) {
    g.w = static_cast<int>(bm.width);
    g.h = static_cast<int>(bm.rows);
    g.coverage.assign(static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h), 0);
    if (g.w == 0 || g.h == 0) return true;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) {
        error = "the font gives colour or sub-pixel bitmaps, not grey coverage";
        return false;
    }
    const bool grey = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
    const unsigned max = grey && bm.num_grays > 1 ? bm.num_grays - 1u : 1u;
    for (int r = 0; r < g.h; ++r) {
        const unsigned char *row = bm.buffer + static_cast<long>(r) * bm.pitch;
        for (int c = 0; c < g.w; ++c) {
            const unsigned v = grey ? row[c] : (row[c >> 3] >> (7 - (c & 7))) & 1u;
            g.coverage[static_cast<std::size_t>(r * g.w + c)] =
                static_cast<uint8_t>(std::min(255u, (v * 255u + max / 2) / max));
        }
    }
    return true;
}

bool fits_record(const Glyph &g) {
    return g.left >= INT16_MIN && g.left <= INT16_MAX && g.top >= INT16_MIN && g.top <= INT16_MAX &&
           g.advance >= 0 && g.advance <= UINT16_MAX;
}

// Renders glyph index gi of the face at its current size as the glyph of code point cp.
bool render_glyph(FT_Face face, FT_UInt gi, uint32_t cp, Glyph &g, std::string &error) {
    g = Glyph{};
    g.code_point = cp;
    if (FT_Load_Glyph(face, gi, kLoadFlags) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        error = "FreeType cannot render the glyph of U+" + std::to_string(cp);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = round_26_6(slot->advance.x);
    if (!copy_bitmap(slot->bitmap, g, error)) return false;
    if (!fits_record(g)) {
        error = "the glyph of U+" + std::to_string(cp) + " is too large for the index";
        return false;
    }
    return true;
}

// A font whose glyph 0 draws nothing still needs something to show for what it lacks: an
// outlined box of about a capital's height.
void draw_box(const Strike &s, Glyph &g) {
    g.w = std::max(3, s.pixel / 2);
    g.h = std::max(3, s.ascent * 3 / 4);
    g.left = std::max(1, s.pixel / 10);
    g.top = g.h;
    g.advance = g.w + 2 * g.left;
    g.coverage.assign(static_cast<std::size_t>(g.w * g.h), 0);
    for (int r = 0; r < g.h; ++r)
        for (int c = 0; c < g.w; ++c)
            if (r == 0 || c == 0 || r == g.h - 1 || c == g.w - 1)
                g.coverage[static_cast<std::size_t>(r * g.w + c)] = 255;
}

bool missing_glyph(FT_Face face, const Strike &s, Glyph &g, std::string &error) {
    if (!render_glyph(face, 0, kMissingCodePoint, g, error)) return false;
    if (g.w == 0 || g.h == 0) draw_box(s, g);
    return true;
}

// [SECTION] kerning -----------------------------------------------------------------------------

struct CharGlyph {
    uint32_t cp;
    FT_UInt gi;
};

// What shaping the pair adds to the glyphs' own advances, in 26.6; nothing when shaping turns the
// pair into other glyphs (a ligature, a contextual form), which the library never draws.
std::optional<long> shaped_pair_kern(hb_font_t *font, hb_buffer_t *buf, const CharGlyph &a,
                                     const CharGlyph &b) {
    hb_buffer_clear_contents(buf);
    const uint32_t text[2] = {a.cp, b.cp};
    hb_buffer_add_utf32(buf, text, 2, 0, 2);
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, nullptr);
    if (n != 2 || info[0].codepoint != a.gi || info[1].codepoint != b.gi) return std::nullopt;
    const long plain =
        hb_font_get_glyph_h_advance(font, a.gi) + hb_font_get_glyph_h_advance(font, b.gi);
    return static_cast<long>(pos[0].x_advance) + pos[1].x_advance - plain;
}

void kern_by_shaping(FT_Face face, const std::vector<CharGlyph> &chars, Strike &s) {
    const HbFontPtr font(hb_ft_font_create_referenced(face));
    hb_ft_font_set_load_flags(font.get(), kLoadFlags);
    const HbBufferPtr buf(hb_buffer_create());
    for (const CharGlyph &a : chars)
        for (const CharGlyph &b : chars) {
            const auto k = shaped_pair_kern(font.get(), buf.get(), a, b);
            const int v = k ? round_26_6(*k) : 0;
            if (v != 0 && v >= INT16_MIN && v <= INT16_MAX) s.kerns.push_back({a.cp, b.cp, v});
        }
}

void kern_by_table(FT_Face face, const std::vector<CharGlyph> &chars, Strike &s) {
    for (const CharGlyph &a : chars)
        for (const CharGlyph &b : chars) {
            FT_Vector d{};
            if (FT_Get_Kerning(face, a.gi, b.gi, FT_KERNING_DEFAULT, &d) != 0) continue;
            const int v = round_26_6(d.x);
            if (v != 0 && v >= INT16_MIN && v <= INT16_MAX) s.kerns.push_back({a.cp, b.cp, v});
        }
}

// [SECTION] strikes -----------------------------------------------------------------------------

bool strike_metrics(FT_Face face, Strike &s, std::string &error) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s.pixel)) != 0) {
        error = "the font has no size " + std::to_string(s.pixel) + " px";
        return false;
    }
    s.ascent = ceil_26_6(face->size->metrics.ascender);
    s.descent = ceil_26_6(-face->size->metrics.descender);
    s.line_height = s.ascent + s.descent;
    if (s.ascent <= 0 || s.descent < 0 || s.line_height > INT16_MAX) {
        error = "the font's ascent and descent at " + std::to_string(s.pixel) + " px make no line";
        return false;
    }
    return true;
}

enum class KernSource { shaping, table, none };

bool bake_strike(FT_Face face, const std::vector<CharGlyph> &chars, KernSource kerning, Strike &s,
                 std::string &error) {
    if (!strike_metrics(face, s, error)) return false;
    s.glyphs.resize(chars.size() + 1);
    if (!missing_glyph(face, s, s.glyphs[0], error)) return false;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (!render_glyph(face, chars[i].gi, chars[i].cp, s.glyphs[i + 1], error)) return false;
    s.missing = 0;
    if (kerning == KernSource::shaping)
        kern_by_shaping(face, chars, s);
    else if (kerning == KernSource::table)
        kern_by_table(face, chars, s);
    return true;
}

// A GPOS table without lookups (DroidSansFallback has one) positions nothing; shaping every
// pair of a few thousand ideographs for it would take minutes and find no pair.
KernSource kern_source(FT_Face face) {
    hb_face_t *hb = hb_ft_face_create_referenced(face);
    const bool gpos = hb_ot_layout_has_positioning(hb) != 0 &&
                      hb_ot_layout_table_get_lookup_count(hb, HB_OT_TAG_GPOS) > 0;
    hb_face_destroy(hb);
    if (gpos) return KernSource::shaping;
    return FT_HAS_KERNING(face) ? KernSource::table : KernSource::none;
}

// The first top characters of the frequency list that the face has, appended to chars. Those
// it lacks are passed over (and counted): a frequency list is usually written for a language,
// not for the font at hand.
void add_frequent(FT_Face face, const CharRequest &req, std::vector<uint32_t> &chars,
                  std::string &notes) {
    std::size_t kept = 0, lacking = 0;
    for (std::size_t i = 0; i < req.frequent.size() && kept < req.top; ++i) {
        if (FT_Get_Char_Index(face, req.frequent[i]) != 0) {
            chars.push_back(req.frequent[i]);
            ++kept;
        } else {
            ++lacking;
        }
    }
    notes += "frequency list: kept the first " + std::to_string(kept) + " of " +
             std::to_string(req.top) + " asked for, skipped " + std::to_string(lacking) +
             " characters not in the font\n";
}

// The requested characters the face has, with the space and U+FFFD added when the face has
// them, ascending; empty when the face has none of the requested ones.
std::vector<CharGlyph> mapped_chars(FT_Face face, const CharRequest &req, std::string &notes) {
    std::vector<uint32_t> chars;
    std::size_t lacking = 0;
    for (uint32_t cp : req.listed) {
        if (FT_Get_Char_Index(face, cp) != 0)
            chars.push_back(cp);
        else
            ++lacking;
    }
    if (lacking != 0)
        notes += std::to_string(lacking) + " listed characters are not in the font: they draw as "
                                           "the missing glyph\n";
    if (req.top != 0) add_frequent(face, req, chars, notes);
    if (chars.empty()) return {};
    for (uint32_t cp : {uint32_t{' '}, kReplacementCharacter})
        if (FT_Get_Char_Index(face, cp) != 0) chars.push_back(cp);
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    std::vector<CharGlyph> out;
    for (uint32_t cp : chars) out.push_back({cp, FT_Get_Char_Index(face, cp)});
    return out;
}

} // namespace

bool bake_strikes(const std::string &font_path, const CharRequest &chars,
                  const std::vector<StrikeSize> &sizes, std::vector<Strike> &out,
                  std::string &notes, std::string &error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "FreeType does not start";
        return false;
    }
    const LibraryPtr library(lib);
    FT_Face f = nullptr;
    if (FT_New_Face(lib, font_path.c_str(), 0, &f) != 0) {
        error = "cannot open the font " + font_path;
        return false;
    }
    const FacePtr face(f);
    if (!FT_IS_SCALABLE(f)) {
        error = "the font " + font_path + " has no outlines to render at any size";
        return false;
    }
    const std::vector<CharGlyph> mapped = mapped_chars(f, chars, notes);
    if (mapped.empty()) {
        error = "the font " + font_path + " has none of the listed characters";
        return false;
    }
    const KernSource kerning = kern_source(f);
    notes += kerning == KernSource::shaping ? "kerning: GPOS, through HarfBuzz\n"
             : kerning == KernSource::table ? "kerning: the kern table, through FreeType\n"
                                            : "kerning: none in the font\n";
    out.clear();
    for (const StrikeSize &size : sizes) {
        Strike s;
        s.tier = size.tier;
        s.nominal = size.nominal;
        s.pixel = size.pixel;
        if (!bake_strike(f, mapped, kerning, s, error)) return false;
        out.push_back(std::move(s));
    }
    return true;
}

} // namespace fontbake
