// What the font library's files share: the checked font in memory, reading it from bytes, the
// strike choice and the UTF-8 decoder. Nothing here is installed.
#pragma once

#include "internal/quib_code_dir.h"
#include "quib_font_format.h"
#include "quib_ui_gfx.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace quib::font {

// [SECTION] the font in memory ----------------------------------------------------------------

struct Glyph {
    uint32_t code_point = 0;
    uint16_t x = 0, y = 0, w = 0, h = 0;
    int16_t left = 0, top = 0;
    uint16_t advance = 0;
};

struct Kern {
    uint32_t left = 0, right = 0;
    int16_t value = 0;
};

struct Strike {
    int tier = 0;
    int nominal_size = 0;
    int line_height = 0;
    int ascent = 0;
    std::span<const Glyph> glyphs; // sorted by code point
    std::span<const Kern> kerns;   // sorted by (left, right)
    const Glyph *missing = nullptr;
    const Glyph *replacement = nullptr; // U+FFFD when the strike has it, else missing
    // Built for the strikes of the font's tier, the only ones drawn (elsewhere empty and null,
    // and the lookups search): a character costs a table read, not a search.
    // The glyph number of each code point below direct.size(), kNoGlyph where there is none.
    std::span<const uint16_t> direct;
    // Per glyph, the first pair in kerns whose left is at or past its code point, then one
    // entry for the end: a glyph's pairs as the left lie from its entry to the next.
    const uint32_t *kerns_from = nullptr;
};

// Code points below it (one and two bytes of UTF-8: Latin, Greek, Cyrillic and their kin) are
// indexed directly: at most 4 KiB a strike, and less where the strike ends lower.
inline constexpr uint32_t kDirectBound = 0x800;
inline constexpr uint16_t kNoGlyph = 0xFFFF;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using Owned = std::unique_ptr<T[], FreeDeleter>;

// A font whose every box lies in its image and every slice in its tables: drawing trusts it.
struct Font {
    int tier = 0;
    // The tier's glyphs alone, repacked from the file's image (their boxes say where they are
    // kept): other tiers' coverage is not kept.
    uint32_t image_width = 0, image_height = 0;
    Owned<uint8_t> image; // coverage, image_width bytes a row
    std::unique_ptr<Glyph[]> glyphs;
    std::unique_ptr<Kern[]> kerns;
    std::unique_ptr<Strike[]> strikes;
    std::size_t strike_count = 0;
    // What the tier's strikes' direct and kerns_from slice.
    std::unique_ptr<uint16_t[]> direct;
    std::unique_ptr<uint32_t[]> kerns_from;
};

// The font of an index and a PNG, for tier 0..2; null on the first fault of either.
std::unique_ptr<Font> parse_font(std::span<const uint8_t> png, std::span<const uint8_t> idx,
                                 int tier);

// What quib_font_load does once it has read both files: 0 when the bytes make a font for the
// tier, which then replaces the loaded one; otherwise the loaded font stays.
int load_font_bytes(std::span<const uint8_t> png, std::span<const uint8_t> idx, int tier);

// The strike of the font's tier that serves a nominal size: its own, else the largest below,
// else the smallest above. Never null for a parsed font.
const Strike *pick_strike(const Font &font, int size);

// The strike's glyph of a code point by search, and its pair's value from kerns[from, to).
const Glyph *search_glyph(const Strike &s, uint32_t code_point);

inline int search_kerning(const Strike &s, std::size_t from, std::size_t to, uint32_t left,
                          uint32_t right) {
    const Kern *k = s.kerns.data() + from, *end = s.kerns.data() + to;
    // The first pair not before (left, right). Branches rather than conditional moves: predicted
    // steps run ahead, where a branch-free search waits on each load in turn (slower, measured).
    for (std::size_t n = to - from; n;) {
        const std::size_t half = n / 2;
        const Kern &m = k[half];
        if (m.left < left || (m.left == left && m.right < right))
            k += half + 1, n -= half + 1;
        else
            n = half;
    }
    return k != end && k->left == left && k->right == right ? k->value : 0;
}

inline const Glyph *find_glyph(const Strike &s, uint32_t code_point) {
    if (code_point < s.direct.size()) {
        const uint16_t i = s.direct[code_point];
        return i == kNoGlyph ? nullptr : &s.glyphs[i];
    }
    return search_glyph(s, code_point);
}

// The columns between two neighbouring glyphs of the strike, the left one by its number there.
inline int kerning(const Strike &s, std::size_t left, const Glyph &right) {
    const uint32_t l = s.glyphs[left].code_point;
    if (!s.kerns_from) return search_kerning(s, 0, s.kerns.size(), l, right.code_point);
    const uint32_t from = s.kerns_from[left], to = s.kerns_from[left + 1];
    return from == to ? 0 : search_kerning(s, from, to, l, right.code_point);
}

// The font of the two files for tier 0..2; null when either is missing or refused.
std::unique_ptr<Font> read_font(int tier, const char *png_path, const char *idx_path);

// [SECTION] font classes (quib_font_classes.cpp) ----------------------------------------------

// The classes in the order the configuration names them.
enum CharClass : int {
    kClassCjk,
    kClassCjkSymbols,
    kClassNumerals,
    kClassLatin,
    kClassLatinSymbols,
    kClassOther,
    kClassCount
};

// Distinct fonts the classes may load besides the default; classes past them take the default.
// quib_font.h names the number to the kit.
inline constexpr int kMaxClassFonts = 3;

CharClass class_of(uint32_t code_point);

// The font each class draws from, null where the class takes the default font.
struct ClassTable {
    const Font *font[kClassCount] = {};
};
// Null while no class has a font of its own: then text takes the single-font path.
extern const ClassTable *g_active_classes;

// Loads the classes' fonts for the tier and replaces the class set with them; the contract is
// quib_font_config_multifont's (classes may be null: none configured).
int configure_classes(const char *default_png, const char *default_idx,
                      const quib_font_class *classes, int tier, int *cap, int *capped);
// Every class font again from its remembered files, for the default just loaded at tier: one
// that fails leaves its classes on the default.
void reload_classes(int tier);
void clear_classes();

// The shipped font's two files, found from the file code was loaded from; false when either is
// missing there (quib_font_shipped.cpp).
bool find_shipped_font(const void *code, FilePath &png, FilePath &idx);

// [SECTION] UTF-8 ---------------------------------------------------------------------------

inline constexpr uint32_t kReplacement = 0xFFFD;
inline constexpr uint32_t kInvalid = 0xFFFFFFFFu; // one invalid sequence

constexpr bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point at p, moving p past it, or kInvalid for one invalid sequence. A lead byte
// takes at most the continuation bytes it announces, so a zero (never a continuation) ends
// every sequence and nothing past it is read.
constexpr uint32_t next_code_point(const char *&p) {
    const auto lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80) return lead;
    int more = 0;
    uint32_t v = 0, least = 0;
    if (lead >= 0xC0 && lead < 0xE0)
        more = 1, v = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead < 0xF0)
        more = 2, v = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead < 0xF8)
        more = 3, v = lead & 0x07, least = 0x10000;
    else
        return kInvalid; // a lone continuation, or a lead no code point has
    for (int i = 0; i < more; ++i) {
        if (!is_continuation(static_cast<unsigned char>(*p))) return kInvalid;
        v = v << 6 | (static_cast<unsigned char>(*p++) & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kInvalid;
    return v;
}

} // namespace quib::font
