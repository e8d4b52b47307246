// Blending at the limit: the translucent fill, the icon mixer and the RGBA blit work a vector of
// pixels at a time, with fast paths for clear, covered and opaque vectors and a last vector
// that overlaps the one before. These tests hold them to plain per-pixel references written
// from the rules (integer blends with an exact division by 255, icons by sixteenths, image
// alphas from 64-bit products), exhaustively where the value range allows and by seeded
// random runs biased to the edges elsewhere, at 16 and 32 bits per pixel.
#include "internal/quib_ui_gfx_spans.h"
#include "pixel_reference.h"
#include "test_support.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quib::test {
namespace {

// [SECTION] per-pixel references -------------------------------------------------------------
// pixel_reference.h: the rules one pixel at a time, for the translucent fill, the icon mixer
// and the RGBA blit.

using pixel_ref::blend;
using pixel_ref::bpp;
using pixel_ref::load;
using pixel_ref::store;

// [SECTION] fixture and edge-biased picks --------------------------------------------------------

class BlendTest : public SurfaceTest, public ::testing::WithParamInterface<int> {
  protected:
    // A small surface of odd sides makes every shape meet its edges often and keeps the
    // comparisons cheap.
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface(97, 61, GetParam());
    }
    std::size_t bytes() const { return back_buf_bytes(); }
    // Runs both from the same pixels; true when they leave the same pixels (and the reference's
    // pixels stay for the next step).
    bool same(const std::function<void()> &fast, const std::function<void()> &slow,
              const std::string &what) {
        start_.assign(quib_ui_back_buf(), quib_ui_back_buf() + bytes());
        fast();
        got_.assign(quib_ui_back_buf(), quib_ui_back_buf() + bytes());
        std::memcpy(quib_ui_back_buf(), start_.data(), bytes());
        slow();
        const std::vector<uint8_t> &got = got_;
        const auto diff = std::mismatch(got.begin(), got.end(), quib_ui_back_buf());
        if (diff.first == got.end()) return true;
        const auto at = static_cast<std::size_t>(diff.first - got.begin());
        const std::size_t pitch = quib_ui_back_buf_pitch();
        ADD_FAILURE() << what << ": first differing pixel at (" << (at % pitch) / (bpp() / 8)
                      << ", " << at / pitch << ")";
        return false;
    }

  private:
    std::vector<uint8_t> start_, got_;
};

INSTANTIATE_TEST_SUITE_P(Depth, BlendTest, ::testing::Values(16, 32),
                         [](const auto &depth) { return std::to_string(depth.param) + "bpp"; });

class Picker {
  public:
    explicit Picker(uint32_t seed) : rng_(seed) {}
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool one_in(int n) { return in(1, n) == 1; }
    template <class T, std::size_t N> T of(const T (&v)[N]) { return v[in(0, int(N) - 1)]; }
    // Near either edge of a side, or anywhere around it.
    int coord(int side) {
        switch (in(0, 3)) {
        case 0:
            return in(-20, 3);
        case 1:
            return side + in(-20, 3);
        default:
            return in(-side / 4, side + side / 4);
        }
    }
    int alpha() {
        static constexpr int kEdges[] = {0, 1, 2, 127, 128, 253, 254, 255, 256, -1};
        return one_in(2) ? of(kEdges) : in(0, 255);
    }
    uint32_t colour() { return one_in(4) ? (one_in(2) ? 0xFFFFFFu : 0u) : uint32_t(rng_()); }
    uint32_t bits() { return uint32_t(rng_()); }

  private:
    std::mt19937 rng_;
};

// An image whose alphas come in runs, so that whole vectors are clear or opaque as often as
// they are mixed, with single odd pixels among them.
std::vector<uint8_t> make_image(Picker &pick, int w, int h) {
    std::vector<uint8_t> img(static_cast<std::size_t>(w) * h * 4);
    uint8_t a = 0;
    for (std::size_t i = 0; i < img.size(); i += 4) {
        if (pick.one_in(6)) {
            static constexpr uint8_t kAlphas[] = {0, 0, 255, 255, 1, 254, 128};
            a = pick.one_in(3) ? uint8_t(pick.bits()) : pick.of(kAlphas);
        }
        const uint32_t v = pick.bits();
        img[i] = uint8_t(v), img[i + 1] = uint8_t(v >> 8), img[i + 2] = uint8_t(v >> 16);
        img[i + 3] = pick.one_in(20) ? uint8_t(v >> 24) : a;
    }
    return img;
}

void push_clip(Picker &pick) {
    quib_gfx_clip_push(pick.coord(quib_ui_width()), pick.coord(quib_ui_height()),
                       pick.in(1, quib_ui_width()), pick.in(1, quib_ui_height()));
}

// [SECTION] division and blend arithmetic --------------------------------------------------------

// The vector form of the division, run in every lane over the whole range it is used for, so a
// compiler's lowering for this target is held to the compile-time proof.
TEST(BlendArithmetic, DivisionBy255IsExactInEveryLane) {
    using gfx::u16x8;
    for (uint32_t x = 0; x <= 255u * 255u; x += 8) {
        u16x8 v;
        for (uint32_t i = 0; i < 8; ++i)
            v[i] = static_cast<uint16_t>(std::min(x + i, 255u * 255u) + gfx::kDivBias);
        const u16x8 q = gfx::div255_biased(v);
        for (uint32_t i = 0; i < 8; ++i)
            ASSERT_EQ(q[i], std::min(x + i, 255u * 255u) / 255) << "x = " << x + i;
    }
}

// Every stored value of every channel under every translucent alpha.
TEST_P(BlendTest, TranslucentFillsMatchTheRuleForEveryStoredValueAndAlpha) {
    init_surface(256, 256, GetParam());
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            store(x, y,
                  bpp() == 16
                      ? uint32_t(y << 8 | x)
                      : uint32_t(x) << 24 | uint32_t(y) << 16 | uint32_t(x ^ y) << 8 | 0x5A);
    std::vector<uint32_t> start;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) start.push_back(load(x, y));
    const std::vector<uint8_t> start_bytes(quib_ui_back_buf(), quib_ui_back_buf() + bytes());
    std::mt19937 rng(11);
    for (int alpha = 1; alpha <= 254; ++alpha) {
        const uint32_t colour = alpha % 3 == 0 ? 0xFFFFFF : alpha % 3 == 1 ? 0 : uint32_t(rng());
        quib_ui_fill_rect_alpha(0, 0, 256, 256, colour, alpha);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const uint32_t was = start[static_cast<std::size_t>(y) * 256 + x];
                if (load(x, y) != blend(was, colour, uint32_t(alpha)))
                    FAIL() << "alpha " << alpha << " colour " << colour << " at (" << x << ", " << y
                           << ")";
            }
        std::memcpy(quib_ui_back_buf(), start_bytes.data(), bytes());
    }
}

// [SECTION] seeded random runs ---------------------------------------------------------------

TEST_P(BlendTest, RandomTranslucentFillsMatchTheReference) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        fill_noise(seed);
        Picker pick(seed * 7919 + uint32_t(GetParam()));
        for (int op = 0; op < 150; ++op) {
            const bool clipped = pick.one_in(3);
            if (clipped) push_clip(pick);
            const int x = pick.coord(quib_ui_width()), y = pick.coord(quib_ui_height());
            const int w = pick.one_in(8) ? pick.in(-2, 2) : pick.in(1, 150);
            const int h = pick.one_in(8) ? pick.in(-2, 2) : pick.in(1, 40);
            const int a = pick.alpha();
            const uint32_t c = pick.colour();
            const bool ok =
                same([&] { quib_ui_fill_rect_alpha(x, y, w, h, c, a); },
                     [&] { pixel_ref::fill_alpha(x, y, w, h, c, a); },
                     "seed " + std::to_string(seed) + " op " + std::to_string(op) + " fill (" +
                         std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                         "," + std::to_string(h) + ") alpha " + std::to_string(a));
            if (clipped) quib_gfx_clip_pop();
            if (!ok) return;
        }
    }
}

TEST_P(BlendTest, RandomIconsMatchTheReference) {
    static constexpr int kHeights[] = {0, 1, 2, 3, 5, 7, 14, 20, 27, 28, 31, 33, 63, 64, 65, 200};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        fill_noise(seed + 100);
        Picker pick(seed * 104729 + uint32_t(GetParam()));
        for (int op = 0; op < 150; ++op) {
            const bool clipped = pick.one_in(3);
            if (clipped) push_clip(pick);
            const int index = op % (gfx::kIconCount + 1) - (pick.one_in(20) ? 1 : 0);
            const int h = pick.one_in(4) ? pick.in(-3, 120) : pick.of(kHeights);
            const int x = pick.coord(quib_ui_width()), cy = pick.coord(quib_ui_height());
            const uint32_t c = pick.colour();
            const bool ok =
                same([&] { quib_gfx_blit_icon(index, x, 0, h, c, cy); },
                     [&] { pixel_ref::icon(index, x, h, c, cy); },
                     "seed " + std::to_string(seed) + " op " + std::to_string(op) + " icon " +
                         std::to_string(index) + " height " + std::to_string(h) + " at (" +
                         std::to_string(x) + ", " + std::to_string(cy) + ")");
            if (clipped) quib_gfx_clip_pop();
            if (!ok) return;
        }
    }
}

TEST_P(BlendTest, RandomImagesMatchTheReference) {
    static constexpr int kOpacities[] = {1,   2,   127,  128,   200,     254,    255,
                                         256, 257, 300,  510,   65024,   65025,  65026,
                                         -1,  0,   1000, 20000, 1 << 20, INT_MAX};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        fill_noise(seed + 200);
        Picker pick(seed * 15485863 + uint32_t(GetParam()));
        for (int op = 0; op < 100; ++op) {
            const bool clipped = pick.one_in(3);
            if (clipped) push_clip(pick);
            // Narrow images (below one vector of pixels) as often as wide ones.
            const int w = pick.one_in(2) ? pick.in(1, 9) : pick.in(10, 90);
            const int h = pick.in(1, 30);
            const std::vector<uint8_t> img = make_image(pick, w, h);
            const int x = pick.coord(quib_ui_width()), y = pick.coord(quib_ui_height());
            const int opacity = pick.one_in(3) ? pick.in(1, 600) : pick.of(kOpacities);
            const bool ok =
                same([&] { quib_gfx_blit_rgba(x, y, w, h, img.data(), opacity); },
                     [&] { pixel_ref::rgba(x, y, w, h, img.data(), opacity); },
                     "seed " + std::to_string(seed) + " op " + std::to_string(op) + " image " +
                         std::to_string(w) + "x" + std::to_string(h) + " at (" + std::to_string(x) +
                         ", " + std::to_string(y) + ") opacity " + std::to_string(opacity));
            if (clipped) quib_gfx_clip_pop();
            if (!ok) return;
        }
    }
}

// [SECTION] edges the random runs meet rarely --------------------------------------------------

// Every image alpha under the opacities where the threshold between blended and opaque moves,
// one pixel each, in a row long enough for whole vectors and a last one that overlaps.
TEST_P(BlendTest, EveryImageAlphaAtTheOpacitiesAroundTheOpaqueThreshold) {
    fill_noise(7);
    std::vector<uint8_t> img(256 * 4);
    for (int i = 0; i < 256; ++i) {
        img[i * 4] = uint8_t(i * 37), img[i * 4 + 1] = uint8_t(i * 91),
                img[i * 4 + 2] = uint8_t(~i);
        img[i * 4 + 3] = uint8_t(i);
    }
    for (int opacity : {1, 128, 254, 255, 256, 257, 258, 300, 511, 512, 1000, 32512, 65024, 65025,
                        65026, 100000, INT_MAX}) {
        for (int width : {256, 255, 253, 7, 3, 1}) {
            const std::string what =
                "opacity " + std::to_string(opacity) + ", width " + std::to_string(width);
            if (!same([&] { quib_gfx_blit_rgba(5, 9, width, 1, img.data(), opacity); },
                      [&] { pixel_ref::rgba(5, 9, width, 1, img.data(), opacity); }, what))
                return;
        }
    }
}

// A huge height costs only its visible rows; odd widths and heights of every icon.
TEST_P(BlendTest, IconsOfHugeAndOddSizesAtTheSurfaceEdges) {
    fill_noise(8);
    for (int index = 0; index < gfx::kIconCount; ++index)
        for (int h : {1, 3, 9, 41, 1000, INT_MAX})
            for (int cy : {0, 60, 30, INT_MIN, INT_MAX})
                for (int x : {-31, 0, 87, 40}) {
                    const std::string what = "icon " + std::to_string(index) + " height " +
                                             std::to_string(h) + " at (" + std::to_string(x) +
                                             ", " + std::to_string(cy) + ")";
                    if (!same([&] { quib_gfx_blit_icon(index, x, 0, h, 0x8844CC, cy); },
                              [&] { pixel_ref::icon(index, x, h, 0x8844CC, cy); }, what))
                        return;
                }
}

} // namespace
} // namespace quib::test
