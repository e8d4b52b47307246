// Blending at the limit: the translucent fill, the icon mixer and the RGBA blit work a vector of
// pixels at a time, with fast paths for clear, covered and opaque vectors and a last vector
// that overlaps the one before. These tests hold them to plain per-pixel references written
// from the rules (integer blends with an exact division by 255, icons by sixteenths, image
// alphas from 64-bit products), exhaustively where the value range allows and by seeded
// random runs biased to the edges elsewhere, at 16 and 32 bits per pixel.
#include "internal/quib_ui_gfx_spans.h"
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

int bpp() {
    return quib_ui_back_buf_bpp();
}

uint8_t *px_at(int x, int y) {
    return quib_ui_back_buf() + static_cast<std::size_t>(y) * quib_ui_back_buf_pitch() +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp() / 8);
}

uint32_t load(int x, int y) {
    if (bpp() == 16) {
        uint16_t v;
        std::memcpy(&v, px_at(x, y), sizeof v);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, px_at(x, y), sizeof v);
    return v;
}

void store(int x, int y, uint32_t v) {
    if (bpp() == 16) {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(px_at(x, y), &w, sizeof w);
    } else {
        std::memcpy(px_at(x, y), &v, sizeof v);
    }
}

bool visible(int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < quib_ui_width() && y < quib_ui_height() &&
           gfx::clip_contains(static_cast<int>(x), static_cast<int>(y));
}

uint32_t opaque(uint32_t colour) {
    return bpp() == 16 ? gfx::rgb565(colour) : gfx::pack32(colour);
}

// Each channel at the surface's own width: RGB565 fields, or the 8-bit red, green and blue of
// a stored 32-bit pixel (whose low byte is stored as 0xFF).
template <class F> uint32_t per_channel(uint32_t stored, uint32_t colour, F f) {
    if (bpp() == 16) {
        const uint32_t s = gfx::rgb565(colour);
        return f(s >> 11, stored >> 11) << 11 | f((s >> 5) & 63, (stored >> 5) & 63) << 5 |
               f(s & 31, stored & 31);
    }
    return f((colour >> 16) & 255, stored >> 24) << 24 |
           f((colour >> 8) & 255, (stored >> 16) & 255) << 16 |
           f(colour & 255, (stored >> 8) & 255) << 8 | 0xFF;
}

uint32_t blend(uint32_t stored, uint32_t colour, uint32_t a) {
    return per_channel(stored, colour,
                       [a](uint32_t s, uint32_t d) { return (a * s + (255 - a) * d) / 255; });
}

void ref_fill_alpha(int x, int y, int w, int h, uint32_t colour, int alpha) {
    if (alpha <= 0 || w <= 0 || h <= 0) return;
    for (int64_t py = y; py < int64_t{y} + h; ++py)
        for (int64_t px = x; px < int64_t{x} + w; ++px) {
            if (!visible(px, py)) continue;
            const int ix = static_cast<int>(px), iy = static_cast<int>(py);
            store(ix, iy, alpha >= 255 ? opaque(colour) : blend(load(ix, iy), colour, alpha));
        }
}

// Trimmed to the bytes above 31, scaled by integer division, mixed by sixteenths.
void ref_icon(int index, int x, int h, uint32_t colour, int cy) {
    if (index < 0 || index >= gfx::kIconCount) return;
    const uint8_t *map = gfx::sb_icons[index];
    int minx = 32, miny = 32, maxx = -1, maxy = -1;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            if (map[r * 32 + c] > 31) {
                minx = std::min(minx, c), maxx = std::max(maxx, c);
                miny = std::min(miny, r), maxy = std::max(maxy, r);
            }
    if (maxx < 0) minx = miny = 0, maxx = maxy = 31;
    const int64_t cw = maxx - minx + 1, ch = maxy - miny + 1, th = h > 0 ? h : ch;
    const int64_t tw = std::clamp<int64_t>(cw * th / ch, 1, 64);
    const int64_t left = x + (32 - tw) / 2, top = cy - th / 2;
    // Rows far outside the surface are skipped as a whole so that huge heights stay cheap.
    const int64_t i0 = std::max<int64_t>(0, -top - 1), i1 = std::min(th, quib_ui_height() - top);
    for (int64_t i = i0; i < i1; ++i)
        for (int64_t j = 0; j < tw; ++j) {
            if (!visible(left + j, top + i)) continue;
            const uint32_t v = map[(miny + i * ch / th) * 32 + minx + j * cw / tw];
            const int px = static_cast<int>(left + j), py = static_cast<int>(top + i);
            if (v <= 7) continue;
            if (v >= 240) {
                store(px, py, opaque(colour));
                continue;
            }
            const uint32_t k = v >> 4;
            store(px, py, per_channel(load(px, py), colour, [k](uint32_t s, uint32_t d) {
                      return (s * k + d * (16 - k)) >> 4;
                  }));
        }
}

void ref_rgba(int x, int y, int w, int h, const uint8_t *pixels, int opacity) {
    if (!pixels || w <= 0 || h <= 0 || opacity <= 0) return;
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) {
            if (!visible(x + i, y + j)) continue;
            const uint8_t *s = pixels + (j * w + i) * 4;
            const int64_t a = int64_t{opacity} * s[3] / 255;
            const uint32_t c = uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
            const int px = static_cast<int>(x + i), py = static_cast<int>(y + j);
            if (a <= 0) continue;
            store(px, py, a >= 255 ? opaque(c) : blend(load(px, py), c, static_cast<uint32_t>(a)));
        }
}

// [SECTION] fixture and edge-biased picks --------------------------------------------------------

class BlendTest : public SurfaceTest, public ::testing::WithParamInterface<int> {
  protected:
    // A small surface of odd sides makes every shape meet its edges often and keeps the
    // comparisons cheap.
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface(97, 61, GetParam());
    }
    std::size_t bytes() const {
        return static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height();
    }
    // Arbitrary content, pad bytes included.
    void fill_noise(uint32_t seed) {
        std::mt19937 rng(seed);
        for (std::size_t i = 0; i < bytes(); ++i)
            quib_ui_back_buf()[i] = static_cast<uint8_t>(rng());
    }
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
                     [&] { ref_fill_alpha(x, y, w, h, c, a); },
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
                     [&] { ref_icon(index, x, h, c, cy); },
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
                     [&] { ref_rgba(x, y, w, h, img.data(), opacity); },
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
                      [&] { ref_rgba(5, 9, width, 1, img.data(), opacity); }, what))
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
                              [&] { ref_icon(index, x, h, 0x8844CC, cy); }, what))
                        return;
                }
}

} // namespace
} // namespace quib::test
