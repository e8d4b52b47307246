// Shared test helpers: a scratch directory under the path seam, a surface fixture, and pixel
// reads of the back buffer.
#pragma once

#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quib::test {

// A fresh temporary directory, removed with everything in it at destruction.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + rel; creates missing parent directories of the result.
    std::string file(const std::string &rel) const;
    // Writes text to path() + rel (creating parents) and returns the full path.
    std::string write(const std::string &rel, const std::string &text) const;

  private:
    std::string path_;
};

// Replaces the kit's clock while an instance lives; moved by hand. The reading is atomic, so
// the touch reader thread may read it while a test advances it.
class FakeClock {
  public:
    explicit FakeClock(uint64_t start = 10000);
    ~FakeClock();
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;
    static uint64_t now();
    static void set(uint64_t t);
    static void advance(uint64_t ms);
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Rgb &c);

// Reads the back-buffer pixel at (x, y) widened to 8 bits a channel.
Rgb read_px(int x, int y);
// The raw stored pixel (RGB565 word or 32-bit word).
uint32_t raw_px(int x, int y);
// What a colour looks like after a round trip through the surface format.
Rgb stored(uint32_t colour, int bpp);

// Screen information of a device double of xres x yres pixels at bpp, whose bitfields give
// the back buffer's own layout at that depth (packed red, green, blue at 24 bits).
fb_var_screeninfo device_var(int xres, int yres, int bpp);
// The same with the given red, green, blue and transparency fields as (offset, length).
fb_var_screeninfo device_var(int xres, int yres, int bpp, const gfx::PixelLayout &layout);

// Points the kit's fixed paths at a scratch root and initialises a surface of the given size
// and depth, zero-filled with nothing dirty.
class SurfaceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void init_surface(int w = 480, int h = 720, int bpp = 16);

    ScratchDir root_;
};

} // namespace quib::test
