// Built-in font text beside memset of the rows its cells cover; the kit pays its dirty
// bookkeeping against a fresh list each call.
#include "bench_harness.h"

#include "quib_ui_gfx.h"

#include <cstring>

namespace quib::bench {
namespace {

constexpr const char *kText = "QUIB TEXT 0123456789"; // 20 characters
constexpr int kX = 10, kY = 100, kSize = 20;          // size 20 draws at scale 2
constexpr int kBoxW = 20 * 12, kBoxH = 14;

void text_kit(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    for (auto _ : st) {
        quib_gfx_dirty_reset(); // each call adds to a fresh list, as the first of a frame does
        quib_ui_text(kX, kY, kText, kSize, 0xE0E0E0);
        benchmark::ClobberMemory();
    }
}

void text_memset(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    const int bytes_pp = bpp / 8, pitch = quib_ui_back_buf_pitch();
    uint8_t *buf = quib_ui_back_buf();
    for (auto _ : st) {
        for (int y = kY; y < kY + kBoxH; ++y)
            std::memset(buf + static_cast<std::size_t>(y) * pitch + kX * bytes_pp, 0x5A,
                        static_cast<std::size_t>(kBoxW) * bytes_pp);
        benchmark::ClobberMemory();
    }
}

void register_text() {
    for (int bpp : {16, 32}) {
        add_pair(
            "text 20 chars size 20 " + std::to_string(bpp) + "bpp", "memset cell rows", 0,
            [bpp](benchmark::State &s) { text_kit(s, bpp); },
            [bpp](benchmark::State &s) { text_memset(s, bpp); });
    }
}

[[maybe_unused]] const bool kRegistered = (register_text(), true);

} // namespace
} // namespace quib::bench
