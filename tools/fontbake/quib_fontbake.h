// What the baker's files share: the strikes it bakes, the character list, and the steps from a
// font file to the index and image of the kit's font library (quib_font_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fontbake {

// The missing glyph's code point. No C string can hold U+0000, so no text ever asks for it, and
// it sorts first in its strike's slice.
constexpr uint32_t kMissingCodePoint = 0;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// What one glyph is in a strike, before it has a place in the image.
struct Glyph {
    uint32_t code_point = 0;
    int w = 0, h = 0;      // coverage box; 0 when nothing is drawn (a space)
    int left = 0, top = 0; // from the pen to the box's left edge, from the baseline up to its top
    int advance = 0;
    std::vector<uint8_t> coverage; // w * h bytes, rows top down
    int x = 0, y = 0;              // its box in the image, set by the packer
};

struct Kern {
    uint32_t left = 0, right = 0;
    int value = 0;
};

// One (tier, nominal size) of the font rendered at one pixel size.
struct Strike {
    int tier = 0, nominal = 0, pixel = 0;
    int ascent = 0, descent = 0, line_height = 0;
    std::vector<Glyph> glyphs; // sorted by code point, the missing glyph first
    std::vector<Kern> kerns;   // sorted by (left, right)
    uint32_t missing = 0;      // the missing glyph's index in glyphs
};

// A strike to bake: the nominal size it serves at one tier and the pixel size it is drawn at.
struct StrikeSize {
    int tier = 0, nominal = 0, pixel = 0;
};

// Reads a character list (the grammar is in the usage text). False with a message in error on
// unreadable files, bad UTF-8, bad ranges and lists that name no character; out ascending,
// each code point once.
bool read_char_list(const std::string &path, std::vector<uint32_t> &out, std::string &error);

// Reads a frequency list, the most frequent character first, in the same grammar; out keeps
// each code point's first occurrence in the file's order.
bool read_freq_list(const std::string &path, std::vector<uint32_t> &out, std::string &error);

// What to bake: every listed character the font has, and the first top characters of the
// frequency list that the font has (the two may overlap).
struct CharRequest {
    std::vector<uint32_t> listed;   // ascending
    std::vector<uint32_t> frequent; // most frequent first
    std::size_t top = 0;
};

// Renders every strike of sizes from the font: the requested characters the font has, the space
// and U+FFFD when it has them, the missing glyph and the kerning pairs among them. Messages
// about skipped characters go to notes.
bool bake_strikes(const std::string &font_path, const CharRequest &chars,
                  const std::vector<StrikeSize> &sizes, std::vector<Strike> &out,
                  std::string &notes, std::string &error);

// Places every glyph box in one image, 1 pixel apart; false when the image would pass the
// format's largest side.
bool pack_glyphs(std::vector<Strike> &strikes, int &width, int &height, std::string &error);

// The index bytes of the packed strikes, every integer little-endian.
std::vector<uint8_t> index_bytes(const std::vector<Strike> &strikes, int width, int height);

// The image of the packed strikes: width * height bytes of coverage, 0 outside the boxes.
std::vector<uint8_t> image_pixels(const std::vector<Strike> &strikes, int width, int height);

// Write the image as 8-bit grey PNG, and bytes as they are, to exactly that path (the caller
// writes to temporary names and renames both once both are whole).
bool write_png(const std::string &path, const std::vector<uint8_t> &pixels, int width, int height,
               std::string &error);
bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error);

} // namespace fontbake
