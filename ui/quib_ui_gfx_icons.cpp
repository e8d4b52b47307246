// Status-bar icon artwork: 32x32 coverage maps, drawn by tools/gen_icons.py (regenerate
// with `tools/gen_icons.py > ui/quib_ui_gfx_icons.cpp`). Each row is one string, one
// character per pixel giving the coverage level: ' ' is 0 (transparent), '1'..'9' and
// 'a'..'e' are 1..14, '#' is 15 (fully covered); the byte is level * 17, so the blend's
// sixteenths (byte >> 4) are the levels themselves. Content boxes are computed from the
// maps at compile time.
#include "internal/quib_ui_gfx_internal.h"

#include <array>

namespace quib::gfx {
namespace {

using Art = const char[kIconSide][kIconSide + 1];
using Map = std::array<uint8_t, kIconBytes>;

// Not constexpr: reaching it while a map is decoded at compile time is a compile error.
inline uint8_t bad_art() {
    // The value matters only if a decoder were ever run at run time, where an unknown character
    // would silently become a transparent pixel. The check works because the maps are constexpr
    // variables, so a call to this function cannot be folded into their initialisers.
    return 0;
}

// Multiplying by 17 (0x11) puts the level in both halves of the byte, so the steps spread evenly
// from 0 to 255 and the high four bits give the level back. For example 'c' is level 12, giving 12
// * 17 = 204 = 0xCC, and 0xCC >> 4 is 12 again.
constexpr uint8_t level_byte(char c) {
    // A space is the only spelling of level 0. The character '0' fails every test below and ends
    // in bad_art().
    if (c == ' ') return 0;
    // This is 15 * 17, the top of the byte range, so full coverage has no rounding gap.
    if (c == '#') return 255;
    // The arithmetic is done in int and its largest result here is 9 * 17 = 153, so the narrowing
    // cast loses nothing.
    if (c >= '1' && c <= '9') return static_cast<uint8_t>((c - '0') * 17);
    // The letters carry on from 9, so 'a' is 10 and 'e' is 14, giving 238. The subtraction needs
    // 'a' to 'e' to be consecutive in the character set, as they are in ASCII. An 'f' is refused
    // because level 15 is written '#'.
    if (c >= 'a' && c <= 'e') return static_cast<uint8_t>((c - 'a' + 10) * 17);
    // This also catches the '\0' characters that fill the tail of a short row or the whole of a
    // missing one, so incomplete artwork stops the build instead of turning transparent.
    return bad_art(); // not a coverage level
}

// Taking the art by reference keeps both dimensions in the type, so an array of another shape does
// not bind. A string too long for its row is already refused when the art array is initialised.
// Rows that are too short, and rows left out, are zero-filled there and are found here, when their
// characters are decoded.
constexpr Map decode(Art &art) {
    // The braces start every byte at zero, so no element is indeterminate during constant
    // evaluation. The loops then write kIconSide * kIconSide bytes, so kIconBytes must be at least
    // that; an index past the end would fail to compile.
    Map m{};
    for (int y = 0; y < kIconSide; ++y) {
        // The result is dropped on purpose, since merely reaching the call is enough to break the
        // constant evaluation. A row that is too short passes this test, because its last element
        // is zero-filled too, and is caught by level_byte() on the first missing pixel.
        if (art[y][kIconSide] != '\0') bad_art(); // a row of another length
        // The layout is row-major from the top left with no padding between rows, so with a side
        // of 32 the pixel at x = 3, y = 2 is byte 2 * 32 + 3 = 67. Code that reads a map through
        // sb_icons has to use the same stride.
        for (int x = 0; x < kIconSide; ++x) m[y * kIconSide + x] = level_byte(art[y][x]);
    }
    // Returning by value lets each constexpr variable below hold its own finished bytes, with
    // nothing left to decode at run time.
    return m;
}

// The smallest box holding every byte above kIconContentMin; the whole cell when none.
constexpr IconBox content_box(const Map &m) {
    // The box starts inside out, with the minimums past the last pixel and the maximums before the
    // first, so the first pixel that qualifies replaces all four values. Both ends are inclusive,
    // which makes the width maxx - minx + 1.
    IconBox b{kIconSide, kIconSide, -1, -1};
    // The test is strict, so a pixel exactly at kIconContentMin does not widen the box. Faint edge
    // pixels can therefore lie outside it although they still have coverage in the map.
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x)
            if (m[y * kIconSide + x] > kIconContentMin) {
                // The four updates are independent, because one pixel may have to move a minimum
                // and a maximum together. A map with a single qualifying pixel at x = 5, y = 9
                // gives 5, 9, 5, 9, a box one pixel wide and high.
                b.minx = x < b.minx ? x : b.minx;
                b.miny = y < b.miny ? y : b.miny;
                b.maxx = x > b.maxx ? x : b.maxx;
                b.maxy = y > b.maxy ? y : b.maxy;
            }
    // Any qualifying pixel sets maxx to 0 or more, so this one test is enough to detect that none
    // was found. Without the fallback such a map would return the inside-out starting box, whose
    // width works out negative.
    return b.maxx < 0 ? IconBox{0, 0, kIconSide - 1, kIconSide - 1} : b;
}

// clang-format off
constexpr Art kWifiArt = {
    "                                ",
    "                                ",
    "                                ",
    "            24577542            ",
    "        15ae########ea51        ",
    "      29################92      ",
    "    18#####c96555569c#####81    ",
    "   3d###d72          27d###d3   ",
    "  6###e6      1221      6e###6  ",
    " 5###a1   27be####eb72   1a###5 ",
    " 6##8   2a############a2   8##6 ",
    "  54   8#####c9889c#####8   45  ",
    "      b###c51      15c###b      ",
    "     8###7            7###8     ",
    "     5#e2   39cccc93   2e#5     ",
    "      21  2b########b2  12      ",
    "         4e###ecce###e4         ",
    "         a##c5    5c##a         ",
    "         4c9        9c4         ",
    "                                ",
    "              4bb4              ",
    "             3####3             ",
    "             8####8             ",
    "             5####5             ",
    "              8ee8              ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
// The constexpr here is what forces decode() to run in the compiler and turns a bad character into
// a build error. The variable has static storage, so the pointer that sb_icons takes from it stays
// valid for the whole program. Three entries of that table share this one map.
constexpr Map kWifi = decode(kWifiArt);

// The shape mirrors top to bottom about row 14, so a change to one half needs the same change in
// the other to keep it even.
constexpr Art kBluetoothArt = {
    "                                ",
    "                                ",
    "              33                ",
    "             3##8               ",
    "             5###a              ",
    "             5####b1            ",
    "             5##e##c2           ",
    "             5##5a##e4          ",
    "       3ec1  5##5 8###3         ",
    "       6##e2 5##5 2e##6         ",
    "        9###45##54###9          ",
    "         6###b##b###6           ",
    "          4########4            ",
    "           2e####e2             ",
    "            2####2              ",
    "           2e####e2             ",
    "          4########4            ",
    "         6###b##b###6           ",
    "        9###45##54###9          ",
    "       6##e2 5##5 2e##6         ",
    "       3ec1  5##5 8###3         ",
    "             5##5a##e4          ",
    "             5##e##c2           ",
    "             5####b1            ",
    "             5###a              ",
    "             3##8               ",
    "              33                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
// Two entries of sb_icons point at this map, so a change to the art shows up under both of their
// indexes.
constexpr Map kBluetooth = decode(kBluetoothArt);

// The filled bar inside the outline is part of the artwork, parted from the outline by a
// transparent column on each side (columns 11 and 20). The map holds one fixed fill, so it cannot
// express a charge level by itself.
constexpr Art kBatteryArt = {
    "                                ",
    "                                ",
    "             ######             ",
    "             ######             ",
    "         4d##########d4         ",
    "         d#baaaaaaaab#d         ",
    "         #b          b#         ",
    "         #a acccccca a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a c######c a#         ",
    "         #a acccccca a#         ",
    "         #b          b#         ",
    "         d#baaaaaaaab#d         ",
    "         4d##########d4         ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
// As a worked box, the outermost '#' pixels lie in columns 9 and 22 and in rows 2 and 27. For any
// kIconContentMin below 255, content_box() therefore gives 9, 2, 22, 27, which is 14 pixels wide
// and 26 high.
constexpr Map kBattery = decode(kBatteryArt);

// The right edge of the box depends on the threshold. The outer arc ends at column 27 with level
// 'c', or 204, so that column counts only while kIconContentMin is below 204; otherwise the box
// stops at the '#' in column 26.
constexpr Art kVolumeArt = {
    "                                ",
    "                                ",
    "                                ",
    "                     173        ",
    "                     8##3       ",
    "             2       5##e1      ",
    "            4e        8##a      ",
    "           6##   185   c##4     ",
    "          9###   7##5  2##a     ",
    "        1b####   3##e2  a##1    ",
    "    8888c#####    6##8  5##6    ",
    "    ##########     c#e  1##9    ",
    "    ##########     8##2  d#a    ",
    "    ##########     5##5  c#c    ",
    "    ##########     5##5  c#c    ",
    "    ##########     8##2  d#a    ",
    "    ##########     c#e  1##9    ",
    "    8888c#####    6##8  5##6    ",
    "        1b####   3##e2  a##1    ",
    "          9###   7##5  2##a     ",
    "           6##   185   c##4     ",
    "            4e        8##a      ",
    "             2       5##e1      ",
    "                     8##3       ",
    "                     173        ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kVolume = decode(kVolumeArt);

// The tip of the top ray is "1bb1", or 17, 187, 187, 17, with no fully covered pixel. Row 1
// therefore belongs to the box only while kIconContentMin is below 187; above that the box begins
// at row 2.
constexpr Art kBrightnessArt = {
    "                                ",
    "              1bb1              ",
    "              5##5              ",
    "              5##5              ",
    "      12      5##5      21      ",
    "     1e#6     5##5     6#e1     ",
    "     2###6    5##5    6###2     ",
    "      6###6    88    6###6      ",
    "       6###2        2###6       ",
    "        6##1  4884  1##6        ",
    "         21 4d####d4 12         ",
    "           4########4           ",
    "           d########d           ",
    "  155555  4##########4  555551  ",
    "  b#####8 8##########8 8#####b  ",
    "  b#####8 8##########8 8#####b  ",
    "  155555  4##########4  555551  ",
    "           d########d           ",
    "           4########4           ",
    "         21 4d####d4 12         ",
    "        6##1  4884  1##6        ",
    "       6###2        2###6       ",
    "      6###6    88    6###6      ",
    "     2###6    5##5    6###2     ",
    "     1e#6     5##5     6#e1     ",
    "      12      5##5      21      ",
    "              5##5              ",
    "              5##5              ",
    "              1bb1              ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kBrightness = decode(kBrightnessArt);

// This is a complete icon with two arcs and a dot, not a layer to be drawn over kWifi. Its dot
// spans rows 16 to 20, while the one in kWifi spans rows 20 to 24, so the two maps do not line up
// pixel for pixel.
constexpr Art kWifiMediumArt = {
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "           27bd##db72           ",
    "         2a##########a2         ",
    "        5e###ebaabe###e5        ",
    "       5###c5      5c###5       ",
    "       a##7  158851  7##a       ",
    "       2a4 19######91 4a2       ",
    "          2d########d2          ",
    "          8##c5225c##8          ",
    "          2c9      9c2          ",
    "               55               ",
    "              b##b              ",
    "             2####2             ",
    "             1####1             ",
    "              6ee6              ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kWifiMedium = decode(kWifiMediumArt);

// Only the dot is left, larger than in the other Wi-Fi maps. It fills a box of 7 by 7 pixels in a
// 32 by 32 cell, so placing it by the cell and placing it by its content box give quite different
// margins.
constexpr Art kWifiWeakArt = {
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "             5d#d5              ",
    "            5#####5             ",
    "            d#####d             ",
    "            #######             ",
    "            d#####d             ",
    "            5#####5             ",
    "             5d#d5              ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kWifiWeak = decode(kWifiWeakArt);

// A map stores coverage and no colour, so the diagonal stroke can stand out from the arcs only
// through the transparent gap cut along it. Filling that gap would merge the two shapes. The dot
// keeps the same rows as in kWifi, 20 to 24.
constexpr Art kWifiOffArt = {
    "                                ",
    "                                ",
    "   2                            ",
    "  a#c1      25688652            ",
    "  c##d2  6be########eb61        ",
    "  2c##e4 6##############a2      ",
    "   1b###6 4c96533569c#####91    ",
    "     a###8           17d###d3   ",
    "  6d2 8###a   2222      6e###6  ",
    " 5###3 6###c1 b####b72   1a###5 ",
    " 6##8   4e##c2 9######a2   8##6 ",
    "  54   5 2d##e4 5ac#####8   45  ",
    "      b#b 1c###5   16c###b      ",
    "     8###5  a###8     7###8     ",
    "     5#e3    8###9     3e#5     ",
    "      21  2a4 6###b1    12      ",
    "         3e##6 4e##c2           ",
    "         a##d5  2d##e3          ",
    "         4da     1c###5         ",
    "                   b###7        ",
    "              3aa3  9###9       ",
    "             2####2  6###b1     ",
    "             8####8   4###c2    ",
    "             5####5    2e##e2   ",
    "              8##8      2c###4  ",
    "                         1b##c  ",
    "                           8#8  ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kWifiOff = decode(kWifiOffArt);

// The dots on either side make this wider than kBluetooth. Their solid pixels reach columns 5 and
// 26 on row 14, so for a kIconContentMin below 255 the box is at least 22 pixels wide.
constexpr Art kBluetoothConnectedArt = {
    "                                ",
    "                                ",
    "               33               ",
    "              4##6              ",
    "              5###8             ",
    "              5####9            ",
    "              5#####9           ",
    "              5##8e##9          ",
    "         8#a  5##52e##8         ",
    "         b##b 5##5 b##b         ",
    "         1c##b5##5b##c1         ",
    "          1c##e##e##c1          ",
    "      21   1c######c1   12      ",
    "     8##5   1c####c1   5##8     ",
    "     ###c    2####2    c###     ",
    "     8##5   1c####c1   5##8     ",
    "      21   1c######c1   12      ",
    "          1c##e##e##c1          ",
    "         1c##b5##5b##c1         ",
    "         b##b 5##5 b##b         ",
    "         8#a  5##52e##8         ",
    "              5##8e##9          ",
    "              5#####9           ",
    "              5####9            ",
    "              5###8             ",
    "              4##6              ",
    "               33               ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kBluetoothConnected = decode(kBluetoothConnectedArt);

// As in kWifiOffArt, the stroke is kept apart from the symbol by transparent pixels, and the parts
// of the symbol under it are cut away in the map itself. Nothing has to be drawn on top.
constexpr Art kBluetoothDisabledArt = {
    "                                ",
    "                                ",
    "              33                ",
    "             3##6               ",
    "   5#8       5###9              ",
    "   a##9      5####a             ",
    "   1c##9     5#####b1           ",
    "    2e##9    5##6c##c1          ",
    "     2e##9   5##51b##d2         ",
    "      2e##7  5##5 1e##7         ",
    "       2e##6 4##51c##c1         ",
    "        2e##6 6#8c##b1          ",
    "         2e##6 6###a            ",
    "          4###6 6#9             ",
    "           4###6 3              ",
    "            4###5               ",
    "           5 4###4              ",
    "          a#9 4###4             ",
    "        1b##c2 4###4            ",
    "       1c##c156 5###4           ",
    "       7##b  5#6 6###4          ",
    "       2b8   5##4 6###3         ",
    "             5##65 6##e2        ",
    "             5####6 6##e2       ",
    "             5####a  6##e2      ",
    "             5###9    8##e2     ",
    "             3##6      9##a     ",
    "              33        8c5     ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kBluetoothDisabled = decode(kBluetoothDisabledArt);

// The symbol sits further left here to make room for the two arcs: its upright stroke starts at
// column 10, against column 13 in kBluetoothArt. Swapping one map for the other in the same cell
// therefore shifts the symbol sideways.
constexpr Art kBluetoothSearchingArt = {
    "                                ",
    "                                ",
    "          151                   ",
    "          b#c1                  ",
    "          c##c1                 ",
    "          c###c1                ",
    "          c####c1               ",
    "          c#db##b    3eb1       ",
    "     a#6  c#c b##a   4##c1      ",
    "     e##6 c#c 7##e    6##a      ",
    "     2e##6c#c6##e21ba  8##4     ",
    "      4###e#e###4 4##a  d#a     ",
    "       4#######4   9##4 8#e     ",
    "        4#####4     d#9 4##2    ",
    "         8###8      a#a 2##2    ",
    "        4#####4     d#9 4##2    ",
    "       4#######4   9##4 8#e     ",
    "      4###e#e###4 4##a  d#a     ",
    "     2e##6c#c6##e21ba  8##4     ",
    "     e##6 c#c 7##e    6##a      ",
    "     a#6  c#c b##a   4##c1      ",
    "          c#db##b    3eb1       ",
    "          c####c1               ",
    "          c###c1                ",
    "          c##c1                 ",
    "          b#c1                  ",
    "          151                   ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
constexpr Map kBluetoothSearching = decode(kBluetoothSearchingArt);

// clang-format on

} // namespace

// The position in this list is the index, so the order has to follow the SB_ICON_ values named
// beside the entries. The compiler refuses too many entries but not too few: a missing one at the
// end would be a null pointer. The pointers carry no length, so readers must rely on kIconBytes
// and kIconSide. Repeated entries share one map and have identical pixels, so any visible
// difference between them has to come from the code that draws them.
const uint8_t *const sb_icons[kIconCount] = {
    kWifi.data(),               // SB_ICON_WIFI
    kBluetooth.data(),          // SB_ICON_BT
    kBattery.data(),            // SB_ICON_BATT
    kVolume.data(),             // SB_ICON_VOL
    kBrightness.data(),         // SB_ICON_BRIGHT
    kWifi.data(),               // SB_ICON_WIFI_STRONG
    kWifiMedium.data(),         // SB_ICON_WIFI_MEDIUM
    kWifiWeak.data(),           // SB_ICON_WIFI_WEAK
    kWifi.data(),               // SB_ICON_WIFI_NO
    kWifiOff.data(),            // SB_ICON_WIFI_OFF
    kBluetooth.data(),          // SB_ICON_BT_NO
    kBluetoothConnected.data(), // SB_ICON_BT_CONN
    kBluetoothDisabled.data(),  // SB_ICON_BT_DIS
    kBluetoothSearching.data(), // SB_ICON_BT_SEARCH
};

// This table runs parallel to sb_icons: entry i must be computed from the same map that
// sb_icons[i] points to, or the box will describe another icon's pixels. Nothing checks the
// pairing, so add, move or replace entries in both tables together. Being constexpr, the boxes are
// worked out in the compiler and follow any change to the artwork or to kIconContentMin on the
// next build.
constexpr IconBox sb_icon_box[kIconCount] = {
    content_box(kWifi),               // SB_ICON_WIFI
    content_box(kBluetooth),          // SB_ICON_BT
    content_box(kBattery),            // SB_ICON_BATT
    content_box(kVolume),             // SB_ICON_VOL
    content_box(kBrightness),         // SB_ICON_BRIGHT
    content_box(kWifi),               // SB_ICON_WIFI_STRONG
    content_box(kWifiMedium),         // SB_ICON_WIFI_MEDIUM
    content_box(kWifiWeak),           // SB_ICON_WIFI_WEAK
    content_box(kWifi),               // SB_ICON_WIFI_NO
    content_box(kWifiOff),            // SB_ICON_WIFI_OFF
    content_box(kBluetooth),          // SB_ICON_BT_NO
    content_box(kBluetoothConnected), // SB_ICON_BT_CONN
    content_box(kBluetoothDisabled),  // SB_ICON_BT_DIS
    content_box(kBluetoothSearching), // SB_ICON_BT_SEARCH
};

} // namespace quib::gfx
