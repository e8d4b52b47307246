// quib_ui_gfx primitives: clears, solid and translucent rectangles, status-bar icons and RGBA
// images. Rounded rectangles, circles, rings, lines and arcs are quib_ui_gfx_shapes.cpp; the
// run stores and blend arithmetic they share are ui/internal/quib_ui_gfx_spans.h. The surface,
// the dirty list and the clip stack belong to quib_ui_gfx.cpp; the icon artwork to
// quib_ui_gfx_icons.cpp. No allocation and no floating point while drawing.
//
// Sections: [SECTION] clear and rectangles, [SECTION] icons and images.
#include "quib_ui_gfx.h"

#include "internal/quib_ui_gfx_spans.h"

#include <algorithm>
#include <cstring>

namespace quib::gfx {

// [SECTION] clear and rectangles -------------------------------------------------------------

void put_px_blend(int x, int y, uint32_t colour, int alpha) {
    if (!g_fb || !clip_contains(x, y)) return;
    const auto a = static_cast<uint32_t>(alpha);
    if (g_bpp == 16) {
        px_write_rgb565(x, y, blend_565(px_read_rgb565(x, y), rgb565(colour), a));
        return;
    }
    uint32_t &p = reinterpret_cast<uint32_t *>(row_ptr(y))[x];
    p = blend_8888(p, colour, a);
}

} // namespace quib::gfx

using namespace quib::gfx;

extern "C" void quib_ui_fill_rect(int x, int y, int w, int h, uint32_t colour) {
    if (!g_init_ok || !g_fb) return;
    Rect r{x, y, w, h};
    if (!clamp_rect(r)) return;
    // The clamped rectangle lies inside the clip box, so its rows are stored without a test.
    paint_rect(opaque_ink(colour), r);
    dirty_add(r.x, r.y, r.w, r.h);
}

extern "C" void quib_ui_clear(uint32_t colour) {
    if (!g_init_ok || !g_fb) return;
    if (clip_active()) {
        quib_ui_fill_rect(0, 0, g_xres, g_yres, colour);
        return;
    }
    paint_rect(opaque_ink(colour), {0, 0, g_xres, g_yres});
    dirty_full();
}

extern "C" void quib_ui_fill_rect_alpha(int x, int y, int w, int h, uint32_t colour, int alpha) {
    if (alpha <= 0) return;
    if (alpha >= 255) {
        quib_ui_fill_rect(x, y, w, h, colour);
        return;
    }
    if (!g_init_ok || !g_fb) return;
    Rect r{x, y, w, h};
    if (!clamp_rect(r)) return;
    paint_rect(translucent_ink(colour, alpha), r);
    dirty_add(r.x, r.y, r.w, r.h);
}

extern "C" void quib_ui_draw_rect(int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    const int right = static_cast<int>(std::min<int64_t>(int64_t{x} + w - 1, INT32_MAX));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + h - 1, INT32_MAX));
    quib_ui_fill_rect(x, y, w, 1, colour);
    quib_ui_fill_rect(x, bottom, w, 1, colour);
    quib_ui_fill_rect(x, y, 1, h, colour);
    quib_ui_fill_rect(right, y, 1, h, colour);
}

// [SECTION] icons and images -----------------------------------------------------------------

namespace quib::gfx {
namespace {

// Mixes the colour into a stored pixel by k sixteenths, channel by channel in the surface's
// own channel widths.
uint32_t icon_mix(uint32_t stored, uint32_t colour, uint32_t k) {
    auto mix = [k](uint32_t c, uint32_t d) { return (c * k + d * (16 - k)) >> 4; };
    if (g_bpp == 16) {
        const uint32_t c = rgb565(colour);
        return mix(c >> 11, stored >> 11) << 11 | mix((c >> 5) & 0x3F, (stored >> 5) & 0x3F) << 5 |
               mix(c & 0x1F, stored & 0x1F);
    }
    return mix((colour >> 16) & 0xFF, stored >> 24) << 24 |
           mix((colour >> 8) & 0xFF, (stored >> 16) & 0xFF) << 16 |
           mix(colour & 0xFF, (stored >> 8) & 0xFF) << 8 | 0xFF;
}

void icon_px(int x, int y, uint32_t v, uint32_t colour) {
    if (v <= 7) return;
    if (v >= 240) {
        put_px(x, y, colour);
        return;
    }
    uint8_t *p = px_addr(x, y);
    if (g_bpp == 16) {
        uint16_t d;
        std::memcpy(&d, p, sizeof d);
        d = static_cast<uint16_t>(icon_mix(d, colour, v >> 4));
        std::memcpy(p, &d, sizeof d);
    } else {
        uint32_t d;
        std::memcpy(&d, p, sizeof d);
        d = icon_mix(d, colour, v >> 4);
        std::memcpy(p, &d, sizeof d);
    }
}

} // namespace
} // namespace quib::gfx

extern "C" void quib_gfx_blit_icon(int index, int x, int top, int h, uint32_t colour, int cy) {
    (void)top; // the icon is centred on cy instead
    if (!g_init_ok || !g_fb || index < 0 || index >= kIconCount) return;
    const uint8_t *map = sb_icons[index];
    const IconBox &b = sb_icon_box[index];
    const int64_t cw = b.maxx - b.minx + 1, ch = b.maxy - b.miny + 1;
    const int64_t th = h > 0 ? h : ch;
    const int64_t tw = std::clamp<int64_t>(cw * th / ch, 1, 64);
    const int64_t left = x + (kIconSide - tw) / 2, top_row = cy - th / 2;
    // Target pixels outside the clip box are skipped, so only rows and columns inside it are
    // visited: a huge height costs no more than the visible part.
    const Box target = intersect(box_of(left, top_row, tw, th), clip_cur());
    for (int64_t ty = target.top; ty < target.bottom; ++ty) {
        const int64_t i = ty - top_row;
        const uint8_t *src = map + (b.miny + i * ch / th) * kIconSide + b.minx;
        for (int64_t tx = target.left; tx < target.right; ++tx)
            icon_px(static_cast<int>(tx), static_cast<int>(ty), src[(tx - left) * cw / tw], colour);
    }
    dirty_add(x, 0, kIconSide, 28);
}

extern "C" void quib_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t *pixels, int opacity) {
    if (!g_init_ok || !g_fb || !pixels || w <= 0 || h <= 0 || opacity <= 0) return;
    const Box target = intersect(box_of(x, y, w, h), clip_cur());
    for (int64_t ty = target.top; ty < target.bottom; ++ty) {
        const uint8_t *row =
            pixels + static_cast<std::size_t>(ty - y) * static_cast<std::size_t>(w) * 4;
        for (int64_t tx = target.left; tx < target.right; ++tx) {
            const uint8_t *s = row + static_cast<std::size_t>(tx - x) * 4;
            const int64_t a = int64_t{opacity} * s[3] / 255;
            if (a <= 0) continue;
            const uint32_t colour = uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
            if (a >= 255)
                put_px(static_cast<int>(tx), static_cast<int>(ty), colour);
            else
                put_px_blend(static_cast<int>(tx), static_cast<int>(ty), colour,
                             static_cast<int>(a));
        }
    }
    dirty_add(x, y, w, h);
}
