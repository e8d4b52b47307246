// Drawing primitives beside memset of the same bytes (for shapes: of the row spans they cover)
// and, where pixman is found, beside pixman's fill and solid OVER of the same rectangle (the
// operations the limit table holds, with pixman handed the same spans, are in bench_ops). Each
// kit call pays the dirty bookkeeping an application's frame pays: it starts from an empty
// dirty list, as the first call after a present does, never from a list already full.
#include "bench_harness.h"

#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"

#include <cstring>
#include <functional>
#include <vector>

#ifdef QUIB_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace quib::bench {
namespace {

constexpr int kW = 480, kH = 720;
constexpr uint32_t kColour = 0x3A7BD5; // no two bytes alike: no fill can become a byte memset

std::size_t frame_bytes(int bpp) {
    return static_cast<std::size_t>(kW) * kH * static_cast<std::size_t>(bpp / 8);
}

// A run of bytes of the back buffer that a shape covers.
struct Span {
    std::size_t offset, bytes;
};

// The spans a drawing call covers: drawn once onto a zeroed surface, then read back row by row.
std::vector<Span> spans_of(int bpp, const std::function<void()> &draw) {
    ensure_surface(bpp);
    uint8_t *buf = quib_ui_back_buf();
    std::memset(buf, 0, frame_bytes(bpp));
    draw();
    const std::size_t bytes_pp = static_cast<std::size_t>(bpp / 8);
    std::vector<Span> spans;
    for (std::size_t i = 0; i < frame_bytes(bpp); i += bytes_pp) {
        bool set = false;
        for (std::size_t b = 0; b < bytes_pp; ++b) set |= buf[i + b] != 0;
        const bool row_start = i % (kW * bytes_pp) == 0;
        if (!set) continue;
        if (!spans.empty() && !row_start && spans.back().offset + spans.back().bytes == i)
            spans.back().bytes += bytes_pp;
        else
            spans.push_back({i, bytes_pp});
    }
    return spans;
}

void memset_spans(benchmark::State &st, const std::vector<Span> &spans) {
    uint8_t *buf = quib_ui_back_buf();
    for (auto _ : st) {
        for (const Span &s : spans) std::memset(buf + s.offset, 0x5A, s.bytes);
        benchmark::ClobberMemory();
    }
}

std::vector<Span> rect_spans(int bpp, int x, int y, int w, int h) {
    const std::size_t bytes_pp = static_cast<std::size_t>(bpp / 8);
    const std::size_t pitch = kW * bytes_pp;
    if (w == kW) return {{static_cast<std::size_t>(y) * pitch, pitch * h}};
    std::vector<Span> spans;
    for (int row = y; row < y + h; ++row)
        spans.push_back({row * pitch + static_cast<std::size_t>(x) * bytes_pp, w * bytes_pp});
    return spans;
}

void kit(benchmark::State &st, int bpp, const std::function<void()> &draw) {
    ensure_surface(bpp);
    for (auto _ : st) {
        quib_gfx_dirty_reset();
        draw();
        benchmark::DoNotOptimize(quib_ui_back_buf());
        benchmark::ClobberMemory();
    }
}

#ifdef QUIB_BENCH_PIXMAN
// The back buffer as a pixman image of the given format.
struct PixmanTarget {
    pixman_image_t *image;
    PixmanTarget(int bpp, pixman_format_code_t format) {
        ensure_surface(bpp);
        image = pixman_image_create_bits(format, kW, kH,
                                         reinterpret_cast<uint32_t *>(quib_ui_back_buf()),
                                         quib_ui_back_buf_pitch());
    }
    ~PixmanTarget() { pixman_image_unref(image); }
};

void pixman_fill_rect(benchmark::State &st, int bpp, int x, int y, int w, int h) {
    ensure_surface(bpp);
    const uint32_t px = bpp == 16 ? gfx::rgb565(kColour) * 0x10001u : gfx::pack32(kColour);
    auto *bits = reinterpret_cast<uint32_t *>(quib_ui_back_buf());
    const int stride = quib_ui_back_buf_pitch() / 4;
    for (auto _ : st) {
        pixman_fill(bits, stride, bpp, x, y, w, h, px);
        benchmark::ClobberMemory();
    }
}

void pixman_over_rect(benchmark::State &st, int bpp, pixman_format_code_t format, int alpha, int x,
                      int y, int w, int h) {
    PixmanTarget dst(bpp, format);
    auto premultiplied = [alpha](uint32_t c8) {
        return static_cast<uint16_t>(c8 * 257 * static_cast<uint32_t>(alpha) / 255);
    };
    const pixman_color_t colour{premultiplied((kColour >> 16) & 0xFF),
                                premultiplied((kColour >> 8) & 0xFF), premultiplied(kColour & 0xFF),
                                static_cast<uint16_t>(alpha * 257)};
    pixman_image_t *src = pixman_image_create_solid_fill(&colour);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst.image, 0, 0, 0, 0, x, y, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
}
#endif

// A rectangle operation: the kit, memset of its bytes, and pixman's fill and solid OVER.
void add_rect(const std::string &name, double target, int bpp, int alpha, int x, int y, int w,
              int h, const std::function<void()> &draw) {
    add_pair(
        name, "memset", target, [bpp, draw](benchmark::State &s) { kit(s, bpp, draw); },
        [=](benchmark::State &s) {
            ensure_surface(bpp);
            memset_spans(s, rect_spans(bpp, x, y, w, h));
        });
#ifdef QUIB_BENCH_PIXMAN
    add_reference(name, "pixman_fill",
                  [=](benchmark::State &s) { pixman_fill_rect(s, bpp, x, y, w, h); });
    const pixman_format_code_t own = bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_r8g8b8a8;
    add_reference(name, bpp == 16 ? "pixman OVER r5g6b5" : "pixman OVER r8g8b8a8",
                  [=](benchmark::State &s) { pixman_over_rect(s, bpp, own, alpha, x, y, w, h); });
    if (bpp == 32)
        add_reference(name, "pixman OVER a8r8g8b8", [=](benchmark::State &s) {
            pixman_over_rect(s, bpp, PIXMAN_a8r8g8b8, alpha, x, y, w, h);
        });
#else
    (void)alpha;
#endif
}

// A shape: the kit beside memset of the spans it covers.
void add_shape(const std::string &name, double target, int bpp, const std::function<void()> &draw) {
    // The spans are found when the benchmark runs (the surface does not exist before main).
    add_pair(
        name, "memset spans", target, [bpp, draw](benchmark::State &s) { kit(s, bpp, draw); },
        [bpp, draw](benchmark::State &s) { memset_spans(s, spans_of(bpp, draw)); });
}

void register_draw() {
    constexpr int rx = 140, ry = 330, rw = 200, rh = 60;
    for (int bpp : {16, 32}) {
        // Appended, not concatenated: GCC 12 warns (-Wrestrict) on "literal" + std::string.
        std::string d = " ";
        d += std::to_string(bpp);
        d += "bpp";
        add_rect("clear 480x720" + d, 1.3, bpp, 255, 0, 0, kW, kH, [] { quib_ui_clear(kColour); });
        add_rect("fill 480x720" + d, 1.3, bpp, 255, 0, 0, kW, kH,
                 [] { quib_ui_fill_rect(0, 0, kW, kH, kColour); });
        add_rect("fill 200x60" + d, 1.3, bpp, 255, rx, ry, rw, rh,
                 [] { quib_ui_fill_rect(rx, ry, rw, rh, kColour); });
        add_rect("alpha 128 fill 480x720" + d, 0, bpp, 128, 0, 0, kW, kH,
                 [] { quib_ui_fill_rect_alpha(0, 0, kW, kH, kColour, 128); });
        add_shape("ring r30 t4" + d, 0, bpp,
                  [] { quib_gfx_ring_arc(240, 360, 30, 4, 0, 360, kColour); });
    }
}

[[maybe_unused]] const bool kRegistered = (register_draw(), true);

} // namespace
} // namespace quib::bench
