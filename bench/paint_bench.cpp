// The page painter beside memset of the whole back buffer: a full paint of a page of widgets
// (clear, recomputed stacking, draw, present), and the per-paint bookkeeping of a full
// registry, seen through a region paint of one pixel that no entry touches. Each benchmark
// builds its page, and takes it down again, outside the timed loop.
#include "bench_harness.h"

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

// Thirty widgets of mixed kinds in a column of rows, the way a settings page is built.
// Until every kind renders itself only the custom widgets draw, so the figure is mostly the
// clear, the stacking and the present; it grows as rendering lands.
void build_settings_page(Page &page) {
    quib_widget *column = page.add(quib_column_create(0, 40, 480, 640, 8));
    for (int r = 0; r < 5; ++r) {
        quib_widget *row = page.add(quib_row_create(0, 0, 480, 56, 8));
        quib_layout_add(column, row);
        quib_widget *in_row[] = {
            quib_btn_create(0, 0, 120, 40, "Apply"),
            quib_switch_create(0, 0, r % 2),
            quib_checkbox_create(0, 0),
            quib_widget_custom_create(0, 0, 60, 40, fill_own_rect, nullptr, nullptr),
        };
        for (quib_widget *w : in_row) quib_layout_add(row, page.add(w));
    }
    page.add(quib_slider_create(20, 500, 440, 0, 100, 40));
    page.add(quib_progress_create(20, 560, 440, 4, 60));
    page.add(quib_divider_create(0, 600, 480, 0));
    page.add(quib_fab_create(400, 620, 56, "+"));
    quib_layout_arrange(column);
}

void paint_full_kit(benchmark::State &st, int bpp) {
    ensure_surface(bpp);
    quib_ui_activity_push(kPageActivity);
    {
        Page page;
        build_settings_page(page);
        if (page.widgets.size() != 30) st.SkipWithError("the page must hold 30 widgets");
        for (auto _ : st) {
            quib_ui_paint_full();
            benchmark::ClobberMemory();
        }
    }
    quib_ui_activity_pop();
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
        // Report only: the figure follows widget rendering as it lands.
        add_pair(
            "paint full, 30 widgets" + d, "memset frame", 0,
            [bpp](benchmark::State &s) { paint_full_kit(s, bpp); },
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
