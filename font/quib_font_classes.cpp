// quib_font classes: which class a character belongs to, and the fonts the classes draw from
// beside the default font. A class without a font of its own, or whose font failed to load
// or lacks a glyph, is drawn from the default; the draw and measure walks are quib_font.cpp's.
//
// Sections: [SECTION] class ranges, [SECTION] class set.
#include "quib_font_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quib::font {

static_assert(int{kClassCount} == int{QUIB_FONT_CLASSES}, "one class per configured pair");

// [SECTION] class ranges ---------------------------------------------------------------------

namespace {

struct ClassRange {
    uint32_t first, last; // inclusive
    CharClass cls;
};

// Sorted and disjoint; what no range holds (controls, private use, other scripts) is other.
constexpr ClassRange kClassRanges[] = {
    {0x0020, 0x002F, kClassLatinSymbols}, {0x0030, 0x0039, kClassNumerals},
    {0x003A, 0x0040, kClassLatinSymbols}, {0x0041, 0x005A, kClassLatin},
    {0x005B, 0x0060, kClassLatinSymbols}, {0x0061, 0x007A, kClassLatin},
    {0x007B, 0x007E, kClassLatinSymbols}, {0x00A0, 0x00BF, kClassLatinSymbols},
    {0x00C0, 0x00D6, kClassLatin},        {0x00D7, 0x00D7, kClassLatinSymbols},
    {0x00D8, 0x00F6, kClassLatin},        {0x00F7, 0x00F7, kClassLatinSymbols},
    {0x00F8, 0x024F, kClassLatin},        {0x1100, 0x11FF, kClassCjk},
    {0x1E00, 0x1EFF, kClassLatin},        {0x2000, 0x206F, kClassLatinSymbols},
    {0x20A0, 0x20CF, kClassLatinSymbols}, {0x2E80, 0x2FDF, kClassCjk},
    {0x3000, 0x303F, kClassCjkSymbols},   {0x3040, 0x30FF, kClassCjk},
    {0x3100, 0x312F, kClassCjk},          {0x3130, 0x318F, kClassCjk},
    {0x31A0, 0x31FF, kClassCjk},          {0x3200, 0x33FF, kClassCjkSymbols},
    {0x3400, 0x4DBF, kClassCjk},          {0x4E00, 0x9FFF, kClassCjk},
    {0xA960, 0xA97F, kClassCjk},          {0xAC00, 0xD7AF, kClassCjk},
    {0xF900, 0xFAFF, kClassCjk},          {0xFE30, 0xFE4F, kClassCjkSymbols},
    {0xFF00, 0xFFEF, kClassCjkSymbols},   {0x20000, 0x3FFFF, kClassCjk},
};

constexpr bool ranges_sorted() {
    for (std::size_t i = 0; i < std::size(kClassRanges); ++i) {
        if (kClassRanges[i].first > kClassRanges[i].last) return false;
        if (i && kClassRanges[i - 1].last >= kClassRanges[i].first) return false;
    }
    return true;
}
static_assert(ranges_sorted(), "the search needs sorted, disjoint ranges");

// Below it (the Latin ranges' end), where most text lies, a character's class is read from a
// table built from the ranges.
constexpr uint32_t kClassTableEnd = 0x250;

struct ClassTableLow {
    uint8_t cls[kClassTableEnd] = {};
    constexpr ClassTableLow() {
        for (uint8_t &c : cls) c = kClassOther;
        for (const ClassRange &r : kClassRanges)
            for (uint32_t cp = r.first; cp <= r.last && cp < kClassTableEnd; ++cp)
                cls[cp] = static_cast<uint8_t>(r.cls);
    }
};
constexpr ClassTableLow kClassLow;

CharClass search_class(uint32_t code_point) {
    const auto *end = std::end(kClassRanges);
    const auto *it = std::upper_bound(
        std::begin(kClassRanges), end, code_point,
        [](uint32_t cp, const ClassRange &r) { return cp < r.first; }); // first range past cp
    if (it == std::begin(kClassRanges)) return kClassOther;
    --it;
    return code_point <= it->last ? it->cls : kClassOther;
}

} // namespace

CharClass class_of(uint32_t code_point) {
    return code_point < kClassTableEnd ? static_cast<CharClass>(kClassLow.cls[code_point])
                                       : search_class(code_point);
}

// [SECTION] class set ------------------------------------------------------------------------

namespace {

// One distinct pair of files and its font for the current tier (null when it failed there);
// the paths stay so that a tier change loads the pair again.
struct Slot {
    std::unique_ptr<Font> font;
    FilePath png{}, idx{};
};

struct ClassSet {
    Slot slots[kMaxClassFonts];
    int slot_count = 0;
    int slot_of[kClassCount]; // -1: the default font
    ClassTable table;
    ClassSet() { std::fill(std::begin(slot_of), std::end(slot_of), -1); }
};

std::unique_ptr<ClassSet> g_set;

bool copy_path(const char *from, FilePath &to) {
    if (std::strlen(from) >= sizeof to) return false;
    std::strcpy(to, from);
    return true;
}

bool same_pair(const quib_font_class &c, const char *png, const char *idx) {
    return png && idx && std::strcmp(c.png_path, png) == 0 && std::strcmp(c.idx_path, idx) == 0;
}

// The table the walks read, from the slots' fonts as they are now.
void publish() {
    g_active_classes = nullptr;
    if (!g_set) return;
    bool any = false;
    for (int c = 0; c < kClassCount; ++c) {
        const int s = g_set->slot_of[c];
        g_set->table.font[c] = s >= 0 ? g_set->slots[s].font.get() : nullptr;
        any = any || g_set->table.font[c];
    }
    if (any) g_active_classes = &g_set->table;
}

} // namespace

const ClassTable *g_active_classes = nullptr;

int configure_classes(const char *default_png, const char *default_idx,
                      const quib_font_class *classes, int tier, int *cap, int *capped) {
    std::unique_ptr<ClassSet> next(new (std::nothrow) ClassSet);
    if (!next) return -1;
    bool failed = false, over = false;
    for (int c = 0; classes && c < kClassCount; ++c) {
        const quib_font_class &pair = classes[c];
        if (!pair.png_path || !pair.idx_path) continue;          // not configured
        if (same_pair(pair, default_png, default_idx)) continue; // the default font itself
        int s = 0;
        while (s < next->slot_count && !same_pair(pair, next->slots[s].png, next->slots[s].idx))
            ++s;
        if (s == next->slot_count) {
            if (s == kMaxClassFonts) {
                over = true;
                continue;
            }
            Slot &slot = next->slots[s];
            if (!copy_path(pair.png_path, slot.png) || !copy_path(pair.idx_path, slot.idx)) {
                failed = true;
                continue;
            }
            ++next->slot_count;
            slot.font = read_font(tier, slot.png, slot.idx);
        }
        if (!next->slots[s].font) failed = true;
        next->slot_of[c] = s;
    }
    if (cap) *cap = next->slot_count;
    if (capped) *capped = over ? 1 : 0;
    g_set = std::move(next);
    publish();
    return failed ? -1 : 0;
}

void reload_classes(int tier) {
    g_active_classes = nullptr;
    if (!g_set) return;
    for (int s = 0; s < g_set->slot_count; ++s) {
        Slot &slot = g_set->slots[s];
        // Released first: the old tier's font never stands beside the new tier's default.
        slot.font.reset();
        slot.font = read_font(tier, slot.png, slot.idx);
    }
    publish();
}

void clear_classes() {
    g_active_classes = nullptr;
    g_set.reset();
}

} // namespace quib::font
