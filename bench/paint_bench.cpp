// The page painter beside memset of the whole back buffer, on the gallery page (its full paint
// is a row of the limit table, in bench_ops): the repaint of one button's region (background
// fill, the selection of the entries it overlaps, the button drawn, the region presented); and
// the per-paint bookkeeping of a full registry, seen through a region paint of one pixel that
// no entry touches. Each benchmark builds its page, and takes it down again, outside the
// timed loop.
#include "bench_harness.h"

#include "../examples/gallery/gallery_page.h"
#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_widget.h"

#include <cstring>
#include <string>
#include <vector>

namespace quib::bench {
namespace {

constexpr int kPageActivity = 70, kOtherActivity = 71;

void fill_own_rect(quib_widget *w, const quib_theme *theme, void *) {
    quib_ui_fill_rect(w->x, w->y, w->w, w->h, theme->primary);
}

void fill_corner(void *) {
    quib_ui_fill_rect(0, 0, 8, 8, 0x3A7BD5);
}

// A page's widgets (freed with it) and custom callbacks (unregistered with it).
struct Page {
    std::vector<quib_widget *> widgets;
    std::vector<int> callbacks;
    ~Page() {
        for (quib_widget *w : widgets) quib_widget_free(w);
        for (int id : callbacks) quib_draw_unregister(id);
    }
    quib_widget *add(quib_widget *w) {
        if (w) widgets.push_back(w);
        return w;
    }
};

void repaint_button_kit(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    const GalleryPage page;
    if (!page.ok()) st.SkipWithError("the gallery page must build, with 30 widgets or more");
    int r[4];
    quib_widget_rect(page.page().button, r);
    quib_ui_paint_full();
    for (auto _ : st) {
        quib_ui_invalidate(r[0], r[1], r[2], r[3]);
        benchmark::ClobberMemory();
    }
}

// A full table: 224 widgets of an activity that is not on screen, in 14 rows of 15, and 32
// custom callbacks, all in the top-left quarter. Every paint recomputes the stacking of all
// 256 (quadratic in the count), selects the callbacks and tests their rectangles; a one-pixel
// region in the far corner draws none of them.
void build_full_table(Page &page) {
    quib_ui_activity_push(kOtherActivity);
    for (int r = 0; r < 14; ++r) {
        quib_widget *row = page.add(quib_row_create(0, r * 16, 240, 16, 0));
        for (int c = 0; c < 15; ++c)
            quib_layout_add(row, page.add(quib_widget_custom_create(
                                     c * 16, r * 16, 16, 16, fill_own_rect, nullptr, nullptr)));
    }
    quib_ui_activity_pop();
    for (int i = 0; i < 32; ++i)
        page.callbacks.push_back(
            quib_draw_custom_register(i % 4, i * 7, 240, 7, 7, fill_corner, nullptr));
}

void restack_kit(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    quib_ui_activity_push(kPageActivity);
    {
        Page page;
        build_full_table(page);
        if (page.widgets.size() + page.callbacks.size() != QUIB_DRAW_MAX_ENTRIES ||
            !quib_draw_widget_registered(page.widgets.back()) || page.callbacks.back() == 0)
            st.SkipWithError("the registry must be full");
        const int x = quib_ui_width() - 1, y = quib_ui_height() - 1;
        for (auto _ : st) {
            quib_ui_invalidate(x, y, 1, 1);
            benchmark::ClobberMemory();
        }
    }
    quib_ui_activity_pop();
}

void frame_memset(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    uint8_t *buf = quib_ui_back_buf();
    const std::size_t bytes = static_cast<std::size_t>(quib_ui_back_buf_pitch()) *
                              static_cast<std::size_t>(quib_ui_height());
    for (auto _ : st) {
        std::memset(buf, 0x5A, bytes);
        benchmark::ClobberMemory();
    }
}

void register_paint() {
    for (int bpp : {16, 32}) {
        std::string d = " ";
        d += std::to_string(bpp);
        d += "bpp";
        // The targets hold at the device's usual depth; 32 bpp moves twice the bytes and is
        // reported beside them.
        const bool targeted = bpp == 16;
        add_pair(
            "invalidate one button, gallery page" + d, "memset frame", targeted ? 0.5 : 0,
            [bpp](benchmark::State &s) { repaint_button_kit(s, bpp); },
            [bpp](benchmark::State &s) { frame_memset(s, bpp); });
        add_pair(
            "invalidate 1x1, 256 entries" + d, "memset frame", 2,
            [bpp](benchmark::State &s) { restack_kit(s, bpp); },
            [bpp](benchmark::State &s) { frame_memset(s, bpp); });
    }
}

[[maybe_unused]] const bool kRegistered = (register_paint(), true);

} // namespace
} // namespace quib::bench
