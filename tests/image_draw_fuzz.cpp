// Fuzzing scaled image drawing: the input chooses the surface (depth and a small size), the
// image (its size, row padding and pixels), the box (anywhere in the int range), a clip and
// the opacity. The image sits in a heap block of exactly its bytes and the surface is the
// kit's own, so a read or write past either is the sanitizer's; besides, every byte of the
// back buffer outside box, clip and surface must be as it was, and the dirty list exactly
// their intersection.
#include "../image/quib_image.h"
#include "internal/quib_path.h"
#include "internal/quib_rect.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Reads the input a field at a time; past its end every field is 0.
class Reader {
  public:
    Reader(const uint8_t *d, std::size_t n) : d_(d), n_(n) {}
    uint32_t byte() { return at_ < n_ ? d_[at_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= byte() << (8 * i);
        return v;
    }
    // Mostly small coordinates near the surface, sometimes any int.
    int coord(int lo, int span) {
        const uint32_t sel = byte();
        if (sel < 16) return static_cast<int>(u32());
        return lo + static_cast<int>(byte() % static_cast<uint32_t>(span));
    }
    const uint8_t *rest(std::size_t *n) const {
        *n = n_ - std::min(at_, n_);
        return d_ + std::min(at_, n_);
    }

  private:
    const uint8_t *d_;
    std::size_t n_, at_ = 0;
};

void check_at(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "image_draw_fuzz.cpp:%d: check failed\n", line);
    std::abort();
}

} // namespace

// A failed check names its line before it aborts.
#define check(ok) check_at((ok), __LINE__)

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // No device node to find: the kit draws into memory only.
    static char root[] = "/tmp/quib_image_fuzz_XXXXXX";
    if (!mkdtemp(root)) std::abort();
    quib::set_path_root(root);
    std::atexit([] { rmdir(root); }); // nothing is ever made inside it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    Reader in(data, size);
    const int bpp = in.byte() & 1 ? 32 : 16;
    const int sw = 1 + static_cast<int>(in.byte() % 48), sh = 1 + static_cast<int>(in.byte() % 48);
    const int iw = 1 + static_cast<int>(in.byte() % 40), ih = 1 + static_cast<int>(in.byte() % 40);
    const int pad = static_cast<int>(in.byte() % 4);
    const int bx = in.coord(-40, 100), by = in.coord(-40, 100);
    const int bw = in.coord(-2, 140), bh = in.coord(-2, 140);
    const bool clipped = in.byte() & 1;
    const int cx = in.coord(-20, 80), cy = in.coord(-20, 80);
    const int cw = in.coord(-2, 80), ch = in.coord(-2, 80);
    const int opacity = static_cast<int>(in.byte() * 2) - 100;

    quib_ui_shutdown();
    quib::gfx::set_surface_for_test(sw, sh, bpp);
    quib_ui_opts opts{sw, sh};
    if (quib_ui_init(&opts) != 0) return 0;
    check(quib_ui_back_buf_bpp() == bpp);

    // The image's rows from the rest of the input, repeated; an empty rest gives grey.
    const int stride = (iw + pad) * 4;
    const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(ih);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
    std::size_t rest_n = 0;
    const uint8_t *rest = in.rest(&rest_n);
    for (std::size_t i = 0; i < bytes; ++i)
        pixels[i] = rest_n ? rest[i % rest_n] : static_cast<uint8_t>(0x80);
    const quib_image image{iw, ih, stride, pixels.get()};

    uint8_t *bb = quib_ui_back_buf();
    const auto pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    const std::size_t buf_bytes = pitch * static_cast<std::size_t>(sh);
    for (std::size_t i = 0; i < buf_bytes; ++i) bb[i] = static_cast<uint8_t>(i * 151 + 7);
    const std::vector<uint8_t> before(bb, bb + buf_bytes);

    if (clipped) quib_gfx_clip_push(cx, cy, cw, ch);
    int kx = 0, ky = 0, kw = 0, kh = 0;
    check(quib_gfx_clip_get(&kx, &ky, &kw, &kh) == 0);
    check(kx >= 0 && ky >= 0 && kw >= 0 && kh >= 0 && kx + kw <= sw && ky + kh <= sh);
    quib_gfx_dirty_reset();
    quib_image_draw(&image, bx, by, bw, bh, opacity);
    if (clipped) quib_gfx_clip_pop();

    // What may change: box, clip and surface together.
    const int64_t x0 = std::max<int64_t>(bx, kx), y0 = std::max<int64_t>(by, ky);
    const int64_t x1 = std::min<int64_t>(int64_t{bx} + std::max(bw, 0), int64_t{kx} + kw);
    const int64_t y1 = std::min<int64_t>(int64_t{by} + std::max(bh, 0), int64_t{ky} + kh);
    const bool drawn = opacity > 0 && bw > 0 && bh > 0 && x0 < x1 && y0 < y1;
    const int px_bytes = bpp / 8;
    for (int y = 0; y < sh; ++y)
        for (std::size_t i = 0; i < pitch; ++i) {
            const std::size_t at = static_cast<std::size_t>(y) * pitch + i;
            const int64_t x = static_cast<int64_t>(i) / px_bytes;
            const bool inside = drawn && x >= x0 && x < x1 && y >= y0 && y < y1;
            if (!inside) check(bb[at] == before[at]);
        }
    if (drawn) {
        check(quib::gfx::dirty_count() == 1 && !quib::gfx::dirty_is_full());
        const quib::gfx::Rect r = quib::gfx::dirty_at(0);
        check(r.x == x0 && r.y == y0 && r.x + r.w == x1 && r.y + r.h == y1);
    } else {
        check(quib::gfx::dirty_count() == 0 && !quib::gfx::dirty_is_full());
    }
    return 0;
}
