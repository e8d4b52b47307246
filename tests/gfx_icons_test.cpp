// Status-bar icon artwork: content boxes and shared pictures, read from the coverage maps.
#include "test_support.h"

#include <cstring>

namespace quib::test {
namespace {

struct IconCase {
    int index;
    gfx::IconBox box; // min x, min y, max x, max y
};
constexpr IconCase kIcons[] = {
    {SB_ICON_WIFI, {1, 3, 30, 24}},        {SB_ICON_BT, {7, 2, 22, 26}},
    {SB_ICON_BATT, {9, 2, 22, 27}},        {SB_ICON_VOL, {4, 3, 27, 24}},
    {SB_ICON_BRIGHT, {2, 1, 29, 28}},      {SB_ICON_WIFI_STRONG, {1, 3, 30, 24}},
    {SB_ICON_WIFI_MEDIUM, {7, 7, 24, 20}}, {SB_ICON_WIFI_WEAK, {12, 11, 18, 17}},
    {SB_ICON_WIFI_NO, {1, 3, 30, 24}},     {SB_ICON_WIFI_OFF, {1, 2, 30, 26}},
    {SB_ICON_BT_NO, {7, 2, 22, 26}},       {SB_ICON_BT_CONN, {5, 2, 26, 26}},
    {SB_ICON_BT_DIS, {3, 2, 26, 27}},      {SB_ICON_BT_SEARCH, {5, 2, 27, 26}},
};

// The smallest box holding every byte above 31, scanned here from the map itself.
gfx::IconBox scan_box(const uint8_t *m) {
    gfx::IconBox b{32, 32, -1, -1};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (m[y * 32 + x] > 31) {
                b.minx = std::min(b.minx, x), b.maxx = std::max(b.maxx, x);
                b.miny = std::min(b.miny, y), b.maxy = std::max(b.maxy, y);
            }
    return b;
}

TEST(GfxIcons, EveryIconHasItsContentBox) {
    static_assert(sizeof kIcons / sizeof kIcons[0] == gfx::kIconCount);
    for (const IconCase &c : kIcons) {
        SCOPED_TRACE(c.index);
        const gfx::IconBox got = scan_box(gfx::sb_icons[c.index]);
        EXPECT_EQ(got.minx, c.box.minx);
        EXPECT_EQ(got.miny, c.box.miny);
        EXPECT_EQ(got.maxx, c.box.maxx);
        EXPECT_EQ(got.maxy, c.box.maxy);
        // the box the blit trims to is the same one
        const gfx::IconBox &table = gfx::sb_icon_box[c.index];
        EXPECT_EQ(table.minx, c.box.minx);
        EXPECT_EQ(table.miny, c.box.miny);
        EXPECT_EQ(table.maxx, c.box.maxx);
        EXPECT_EQ(table.maxy, c.box.maxy);
    }
}

TEST(GfxIcons, StateVariantsShareTheirPictures) {
    auto same = [](int a, int b) {
        return std::memcmp(gfx::sb_icons[a], gfx::sb_icons[b], gfx::kIconBytes) == 0;
    };
    EXPECT_TRUE(same(SB_ICON_WIFI, SB_ICON_WIFI_STRONG));
    EXPECT_TRUE(same(SB_ICON_WIFI, SB_ICON_WIFI_NO));
    EXPECT_TRUE(same(SB_ICON_BT, SB_ICON_BT_NO));
    EXPECT_FALSE(same(SB_ICON_WIFI, SB_ICON_WIFI_OFF));
    EXPECT_FALSE(same(SB_ICON_BT, SB_ICON_BT_DIS));
}

// Each picture has fully covered pixels and soft edges.
TEST(GfxIcons, PicturesAreSolidWithAntialiasedEdges) {
    for (int i = 0; i < gfx::kIconCount; ++i) {
        SCOPED_TRACE(i);
        const uint8_t *m = gfx::sb_icons[i];
        int solid = 0, partial = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t v = m[y * 32 + x];
                solid += v >= 240;
                partial += v > 7 && v < 240;
            }
        EXPECT_GE(solid, 9);
        EXPECT_GT(partial, 0);
    }
}

} // namespace
} // namespace quib::test
