// Presentation into device-like memory beside memcpy of the same bytes.
#include "bench_harness.h"

#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"

#include <cstring>
#include <vector>

namespace quib::bench {
namespace {

constexpr int kW = 480, kH = 720;

// A device whose pixels are laid out as the back buffer's at this depth.
fb_var_screeninfo matching_var(int bpp) {
    fb_var_screeninfo var{};
    var.xres = kW;
    var.yres = kH;
    var.bits_per_pixel = static_cast<uint32_t>(bpp);
    const gfx::PixelLayout l = gfx::back_layout(bpp);
    var.red = {static_cast<uint32_t>(l.red.offset), static_cast<uint32_t>(l.red.length), 0};
    var.green = {static_cast<uint32_t>(l.green.offset), static_cast<uint32_t>(l.green.length), 0};
    var.blue = {static_cast<uint32_t>(l.blue.offset), static_cast<uint32_t>(l.blue.length), 0};
    return var;
}

struct Device {
    std::vector<uint8_t> mem;
    explicit Device(int bpp) : mem(static_cast<std::size_t>(kW) * kH * (bpp / 8)) {
        ensure_surface(bpp);
        gfx::attach_device_for_test(mem.data(), mem.size(), matching_var(bpp),
                                    kW * (bpp / 8));
    }
    ~Device() { gfx::detach_device_for_test(); }
};

// Twelve disjoint 100x50 rectangles spread over the surface.
constexpr gfx::Rect rect_at(int i) {
    return {10 + (i % 4) * 115, 20 + (i / 4) * 230, 100, 50};
}

void full_kit(benchmark::State &st, int bpp) {
    Device dev(bpp);
    for (auto _ : st) {
        quib_gfx_mark_full();
        quib_ui_flush();
        benchmark::DoNotOptimize(dev.mem.data());
    }
}

void full_memcpy(benchmark::State &st, int bpp) {
    Device dev(bpp);
    const std::size_t n = dev.mem.size();
    for (auto _ : st) {
        std::memcpy(dev.mem.data(), quib_ui_back_buf(), n);
        benchmark::ClobberMemory();
    }
}

void rects_kit(benchmark::State &st, int bpp) {
    Device dev(bpp);
    for (auto _ : st) {
        for (int i = 0; i < 12; ++i) {
            const gfx::Rect r = rect_at(i);
            quib_gfx_mark_dirty(r.x, r.y, r.w, r.h);
        }
        quib_ui_flush();
        benchmark::DoNotOptimize(dev.mem.data());
    }
}

void rects_memcpy(benchmark::State &st, int bpp) {
    Device dev(bpp);
    const int bytes_pp = bpp / 8, pitch = kW * bytes_pp;
    const uint8_t *src = quib_ui_back_buf();
    for (auto _ : st) {
        for (int i = 0; i < 12; ++i) {
            const gfx::Rect r = rect_at(i);
            for (int y = r.y; y < r.y + r.h; ++y) {
                const std::size_t off = static_cast<std::size_t>(y) * pitch + r.x * bytes_pp;
                std::memcpy(dev.mem.data() + off, src + off,
                            static_cast<std::size_t>(r.w) * bytes_pp);
            }
        }
        benchmark::ClobberMemory();
    }
}

void register_present() {
    for (int bpp : {16, 32}) {
        const std::string d = std::to_string(bpp) + "bpp";
        add_pair(
            "present full 480x720 " + d, "memcpy", 1.1,
            [bpp](benchmark::State &s) { full_kit(s, bpp); },
            [bpp](benchmark::State &s) { full_memcpy(s, bpp); });
        add_pair(
            "present 12 rects 100x50 " + d, "memcpy spans", 1.2,
            [bpp](benchmark::State &s) { rects_kit(s, bpp); },
            [bpp](benchmark::State &s) { rects_memcpy(s, bpp); });
    }
}

[[maybe_unused]] const bool kRegistered = (register_present(), true);

} // namespace
} // namespace quib::bench
