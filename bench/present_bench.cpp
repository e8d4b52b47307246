// Presentation into device-like memory: into a device of the back buffer's own layout beside
// memcpy of the same bytes, and into devices of other layouts beside memcpy of the device's
// bytes (the limit: a back buffer already in the device's layout) and, where pixman is found,
// beside pixman's SRC composite of the same spans between the same formats. Before the kit is
// timed against pixman, the two frames are compared byte for byte, so the figures are of the
// same work.
#include "bench_harness.h"

#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifdef QUIB_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace quib::bench {
namespace {

constexpr int kW = 480, kH = 720;
constexpr int kRects = 12;

// Twelve disjoint 100x50 rectangles spread over the surface.
constexpr gfx::Rect rect_at(int i) {
    return {10 + (i % 4) * 115, 20 + (i / 4) * 230, 100, 50};
}

enum class Layout { Matching16, Matching32, Bgr565, Packed24, Xrgb8888 };

constexpr fb_bitfield field(int offset, int length) {
    return {static_cast<uint32_t>(offset), static_cast<uint32_t>(length), 0};
}

fb_bitfield field(const gfx::Channel &c) {
    return field(c.offset, c.length);
}

// A device the back buffer presents into.
struct DeviceFormat {
    Layout layout;
    int back_bpp;
    fb_var_screeninfo var;
    int bytes_pp() const { return static_cast<int>(var.bits_per_pixel) / 8; }
    int line() const { return kW * bytes_pp(); }
    std::size_t bytes() const { return static_cast<std::size_t>(line()) * kH; }
};

fb_var_screeninfo screen(int bpp, fb_bitfield red, fb_bitfield green, fb_bitfield blue) {
    fb_var_screeninfo var{};
    var.xres = kW;
    var.yres = kH;
    var.bits_per_pixel = static_cast<uint32_t>(bpp);
    var.red = red;
    var.green = green;
    var.blue = blue;
    return var;
}

DeviceFormat format_of(Layout layout) {
    switch (layout) {
    case Layout::Matching16:
    case Layout::Matching32: {
        const int bpp = layout == Layout::Matching16 ? 16 : 32;
        const gfx::PixelLayout l = gfx::back_layout(bpp);
        return {layout, bpp, screen(bpp, field(l.red), field(l.green), field(l.blue))};
    }
    case Layout::Bgr565:
        return {layout, 16, screen(16, field(0, 5), field(5, 6), field(11, 5))};
    case Layout::Packed24:
        return {layout, 16, screen(24, field(16, 8), field(8, 8), field(0, 8))};
    case Layout::Xrgb8888:
        break;
    }
    return {layout, 32, screen(32, field(16, 8), field(8, 8), field(0, 8))};
}

// Seeded noise, so the frames compared set and clear every bit of every channel; the 32-bit
// back buffer keeps 0xFF in its low byte, as drawing leaves it.
void fill_back_buffer(int bpp) {
    uint8_t *buf = quib_ui_back_buf();
    const std::size_t n = static_cast<std::size_t>(quib_ui_back_buf_pitch()) * kH;
    uint32_t s = 0x9E3779B9u;
    for (std::size_t i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        buf[i] = static_cast<uint8_t>(s >> 24);
    }
    if (bpp == 32)
        for (std::size_t i = 0; i < n; i += 4) buf[i] = 0xFF;
}

struct Device {
    std::vector<uint8_t> mem;
    explicit Device(const DeviceFormat &f) : mem(f.bytes()) {
        ensure_surface(f.back_bpp);
        fill_back_buffer(f.back_bpp);
        gfx::attach_device_for_test(mem.data(), mem.size(), f.var, f.line());
        // Outside system mode presentation leaves the status bar's rows to the process that
        // draws the bar; the frames compared and timed here are whole, as the limits are.
        gfx::set_top_band_for_test(0);
    }
    ~Device() {
        gfx::set_top_band_for_test(-1);
        gfx::detach_device_for_test();
    }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
};

void present_full() {
    quib_gfx_mark_full();
    quib_ui_flush();
}

void present_rects() {
    for (int i = 0; i < kRects; ++i) {
        const gfx::Rect r = rect_at(i);
        quib_gfx_mark_dirty(r.x, r.y, r.w, r.h);
    }
    quib_ui_flush();
}

bool is_matching(const DeviceFormat &f) {
    return f.layout == Layout::Matching16 || f.layout == Layout::Matching32;
}

void check_frames(const DeviceFormat &f);

void full_kit(benchmark::State &st, const DeviceFormat &f) {
    if (!is_matching(f)) check_frames(f);
    Device dev(f);
    for (auto _ : st) {
        present_full();
        benchmark::DoNotOptimize(dev.mem.data());
        benchmark::ClobberMemory();
    }
}

void rects_kit(benchmark::State &st, const DeviceFormat &f) {
    Device dev(f);
    for (auto _ : st) {
        present_rects();
        benchmark::DoNotOptimize(dev.mem.data());
        benchmark::ClobberMemory();
    }
}

// The limit copies the device's bytes from a frame already in its layout: the back buffer
// itself when the sizes agree, else a staging frame of the device's size.
struct Staged {
    Device dev;
    std::vector<uint8_t> frame;
    const uint8_t *src;
    explicit Staged(const DeviceFormat &f)
        : dev(f), frame(f.line() == quib_ui_back_buf_pitch() ? 0 : f.bytes(), 0x5A),
          src(frame.empty() ? quib_ui_back_buf() : frame.data()) {}
};

void full_memcpy(benchmark::State &st, const DeviceFormat &f) {
    Staged s(f);
    for (auto _ : st) {
        std::memcpy(s.dev.mem.data(), s.src, s.dev.mem.size());
        benchmark::ClobberMemory();
    }
}

void rects_memcpy(benchmark::State &st, const DeviceFormat &f) {
    Staged s(f);
    const int bytes_pp = f.bytes_pp(), line = f.line();
    for (auto _ : st) {
        for (int i = 0; i < kRects; ++i) {
            const gfx::Rect r = rect_at(i);
            for (int y = r.y; y < r.y + r.h; ++y) {
                const std::size_t off = static_cast<std::size_t>(y) * line + r.x * bytes_pp;
                std::memcpy(s.dev.mem.data() + off, s.src + off,
                            static_cast<std::size_t>(r.w) * bytes_pp);
            }
        }
        benchmark::ClobberMemory();
    }
}

#ifdef QUIB_BENCH_PIXMAN
// pixman's names for the back buffer's and the device's layouts.
pixman_format_code_t pixman_back(const DeviceFormat &f) {
    return f.back_bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_r8g8b8x8;
}
pixman_format_code_t pixman_device(const DeviceFormat &f) {
    switch (f.layout) {
    case Layout::Bgr565:
        return PIXMAN_b5g6r5;
    case Layout::Packed24:
        return PIXMAN_r8g8b8;
    case Layout::Xrgb8888:
        return PIXMAN_x8r8g8b8;
    default:
        return pixman_back(f);
    }
}
const char *pixman_name(pixman_format_code_t code) {
    switch (code) {
    case PIXMAN_r5g6b5:
        return "r5g6b5";
    case PIXMAN_r8g8b8x8:
        return "r8g8b8x8";
    case PIXMAN_b5g6r5:
        return "b5g6r5";
    case PIXMAN_r8g8b8:
        return "r8g8b8";
    case PIXMAN_x8r8g8b8:
        return "x8r8g8b8";
    default:
        return "?";
    }
}

// The back buffer and a device's memory as pixman images, composited with SRC.
class PixmanCopy {
  public:
    PixmanCopy(const DeviceFormat &f, uint8_t *device)
        : src_(pixman_image_create_bits(pixman_back(f), kW, kH,
                                        reinterpret_cast<uint32_t *>(quib_ui_back_buf()),
                                        quib_ui_back_buf_pitch())),
          dst_(pixman_image_create_bits(pixman_device(f), kW, kH,
                                        reinterpret_cast<uint32_t *>(device), f.line())) {}
    ~PixmanCopy() {
        pixman_image_unref(src_);
        pixman_image_unref(dst_);
    }
    PixmanCopy(const PixmanCopy &) = delete;
    PixmanCopy &operator=(const PixmanCopy &) = delete;
    void copy(const gfx::Rect &r) const {
        pixman_image_composite32(PIXMAN_OP_SRC, src_, nullptr, dst_, r.x, r.y, 0, 0, r.x, r.y, r.w,
                                 r.h);
    }
    void full() const { copy({0, 0, kW, kH}); }
    void rects() const {
        for (int i = 0; i < kRects; ++i) copy(rect_at(i));
    }

  private:
    pixman_image_t *src_, *dst_;
};

void full_pixman(benchmark::State &st, const DeviceFormat &f) {
    Device dev(f);
    const PixmanCopy p(f, dev.mem.data());
    for (auto _ : st) {
        p.full();
        benchmark::ClobberMemory();
    }
}

void rects_pixman(benchmark::State &st, const DeviceFormat &f) {
    Device dev(f);
    const PixmanCopy p(f, dev.mem.data());
    for (auto _ : st) {
        p.rects();
        benchmark::ClobberMemory();
    }
}

#endif

std::string label_of(const DeviceFormat &f) {
    switch (f.layout) {
    case Layout::Matching16:
        return "16bpp";
    case Layout::Matching32:
        return "32bpp";
    case Layout::Bgr565:
        return "16bpp to BGR565";
    case Layout::Packed24:
        return "16bpp to RGB888 packed";
    case Layout::Xrgb8888:
        break;
    }
    return "32bpp to XRGB8888";
}

uint32_t pixel_at(const std::vector<uint8_t> &mem, std::size_t i, int bytes_pp) {
    uint32_t v = 0;
    for (int b = 0; b < bytes_pp; ++b) v |= static_cast<uint32_t>(mem[i * bytes_pp + b]) << (8 * b);
    return v;
}

uint32_t field_mask(const fb_bitfield &f) {
    return f.length == 0 ? 0 : ((f.length >= 32 ? 0u : 1u << f.length) - 1) << f.offset;
}

// How another device frame differs from the kit's: not at all, only in bits no field of the
// device defines (which it ignores), or in colour bits (then the comparison is void).
std::string difference(const DeviceFormat &f, const std::vector<uint8_t> &kit,
                       const std::vector<uint8_t> &other) {
    if (kit == other) return "equal";
    const uint32_t defined = field_mask(f.var.red) | field_mask(f.var.green) |
                             field_mask(f.var.blue) | field_mask(f.var.transp);
    const int bpp = f.bytes_pp();
    std::size_t padding = 0, colour = 0, first_padding = 0, first_colour = 0;
    for (std::size_t i = 0; i < kit.size() / bpp; ++i) {
        const uint32_t d = pixel_at(kit, i, bpp) ^ pixel_at(other, i, bpp);
        if (!d) continue;
        std::size_t &count = (d & defined) ? colour : padding;
        if (count++ == 0) ((d & defined) ? first_colour : first_padding) = i;
    }
    const std::size_t first = colour ? first_colour : first_padding;
    char s[200];
    std::snprintf(s, sizeof s, "%s in %zu pixels (first at %zu,%zu: kit 0x%x, other 0x%x)",
                  colour ? "DIFFERENT colour bits" : "equal but for undefined bits",
                  colour ? colour : padding, first % kW, first / kW, pixel_at(kit, first, bpp),
                  pixel_at(other, first, bpp));
    return s;
}

// Another way of producing the device frame, compared with the kit's.
struct Candidate {
    std::string name;
    std::vector<uint8_t> mem;
    std::function<void(uint8_t *)> full, rects;
};

// Presents one frame (full, then the twelve rectangles onto a frame all start from) with the
// kit and with each candidate, once per format, and notes how the device bytes compare.
void check_frames(const DeviceFormat &f) {
    static std::set<Layout> checked;
    if (!checked.insert(f.layout).second) return;
    Device dev(f);
    std::vector<Candidate> others;
#ifdef QUIB_BENCH_PIXMAN
    others.push_back({std::string("pixman SRC ") + pixman_name(pixman_back(f)) + "->" +
                          pixman_name(pixman_device(f)),
                      std::vector<uint8_t>(dev.mem.size()), nullptr, nullptr});
    const PixmanCopy pixman(f, others.back().mem.data());
    others.back().full = [&](uint8_t *) { pixman.full(); };
    others.back().rects = [&](uint8_t *) { pixman.rects(); };
#endif
    present_full();
    for (Candidate &c : others) c.full(c.mem.data());
    std::vector<std::string> full;
    for (const Candidate &c : others) full.push_back(difference(f, dev.mem, c.mem));
    std::fill(dev.mem.begin(), dev.mem.end(), uint8_t{0xA5});
    for (Candidate &c : others) std::fill(c.mem.begin(), c.mem.end(), uint8_t{0xA5});
    present_rects();
    for (Candidate &c : others) c.rects(c.mem.data());
    for (std::size_t i = 0; i < others.size(); ++i)
        add_note("check " + label_of(f) + ": " + others[i].name + " vs kit: full frame " + full[i] +
                 "; 12 rects " + difference(f, dev.mem, others[i].mem));
}

void register_format(Layout layout) {
    const DeviceFormat f = format_of(layout);
    const bool matching = is_matching(f);
    // Matching layouts are a copy and must stay one; conversions are held to pixman's pace.
    const double memcpy_target = matching ? 1.1 : 0;
    const std::string full = "present full 480x720 " + label_of(f);
    const std::string rects = "present 12 rects 100x50 " + label_of(f);
    // Conversions are held to the device's bytes, which for a wider device exceed the source's.
    add_pair(
        full, matching ? "memcpy" : "memcpy dst bytes", memcpy_target,
        [f](benchmark::State &s) { full_kit(s, f); },
        [f](benchmark::State &s) { full_memcpy(s, f); });
    add_pair(
        rects, matching ? "memcpy spans" : "memcpy dst spans", memcpy_target,
        [f](benchmark::State &s) { rects_kit(s, f); },
        [f](benchmark::State &s) { rects_memcpy(s, f); });
#ifdef QUIB_BENCH_PIXMAN
    if (matching) return;
    const std::string label = std::string("pixman SRC ") + pixman_name(pixman_back(f)) + "->" +
                              pixman_name(pixman_device(f));
    add_reference(
        full, label, [f](benchmark::State &s) { full_pixman(s, f); }, 1.0);
    add_reference(
        rects, label, [f](benchmark::State &s) { rects_pixman(s, f); }, 1.0);
#endif
}

void register_present() {
    for (Layout l : {Layout::Matching16, Layout::Matching32, Layout::Bgr565, Layout::Packed24,
                     Layout::Xrgb8888})
        register_format(l);
}

[[maybe_unused]] const bool kRegistered = (register_present(), true);

} // namespace
} // namespace quib::bench
