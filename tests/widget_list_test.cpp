// Lists and list views: scroll limits, the rows a paint fetches, hits and taps, the list view's
// selection modes and bitmap, and what their drawers put on the surface, called inside the
// widget's clip as the renderer calls them, and that rows beyond the clip box are left out
// without a pixel changing. No image scaler is linked here; the scaler's calls are checked by
// widget_list_scaler.cpp, which brings one.
//
// Sections: [SECTION] helpers, [SECTION] list scrolling and hits, [SECTION] list drawing,
// [SECTION] list view hits and taps, [SECTION] list view selection,
// [SECTION] list view drawing, [SECTION] rows beyond the clip.
#include "test_support.h"

#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quib::test {
namespace {

// [SECTION] helpers --------------------------------------------------------------------------


const quib_theme &theme() {
    return *quib_theme_get();
}

// The cast gives a whole number of pixels, the form in which the tests hand the size to the text
// measuring and drawing calls. It is read from the theme at the time of the call, so it follows
// whatever theme is in force then.
int body() {
    return static_cast<int>(theme().body_size);
}

// A list's items: "I<index % 100>", except the one index whose item is missing.
struct ListSource {
    // Compared with the index asked for; -1 equals no row index, so by default no item is missing.
    int missing = -1;
    // Indices in the order they were asked for, repeats included. Comparing the whole vector with
    // range() therefore checks order and double fetches as well as which rows were asked for.
    std::vector<int> asked;
    bool zeroed = true; // every buffer arrived as 64 zero bytes
};

// The index is recorded before the missing test, so an absent item still counts as fetched. The
// remainder keeps texts short however large the index: 2147483646 gives "I46".
int list_text(int index, char *buf, int size, void *user) {
    auto *src = static_cast<ListSource *>(user);
    src->asked.push_back(index);
    // Once false this stays false, so one bad call among many still shows at the end. The size is
    // tested before the scan, so with another size the buffer is not read at all.
    src->zeroed =
        src->zeroed && size == 64 && std::all_of(buf, buf + size, [](char c) { return c == 0; });
    if (index == src->missing) return 0;
    std::snprintf(buf, static_cast<std::size_t>(size), "I%d", index % 100);
    return 1;
}

// A list view's rows: rows[i] where given, a plain enabled row past them, none at missing.
struct RowSource {
    // Served by index; row_fill() supplies row() for an index past the end, so a test lists just
    // the rows whose look matters to it.
    std::vector<quib_listview_item> rows;
    int missing = -1;
    std::vector<int> asked;
    bool zeroed = true; // every record arrived with all its bytes zero
};

// Builds a record with no icon, no subtitle and the trailing control off; tests set those fields
// afterwards. The title is kept as a pointer, so the string behind it must live as long as the row
// is painted.
quib_listview_item row(int trailing = QUIB_LV_TRAIL_NONE, const char *title = nullptr,
                       int icon_type = QUIB_LV_ICON_NONE, int enabled = 1) {
    return {nullptr, icon_type, title, nullptr, trailing, 0, enabled};
}

int row_fill(int index, quib_listview_item *out, void *user) {
    auto *src = static_cast<RowSource *>(user);
    src->asked.push_back(index);
    // The comparison runs over the raw bytes of the record, so a value left over in any field
    // shows, whatever the field's type.
    const quib_listview_item zero{};
    src->zeroed = src->zeroed && std::memcmp(out, &zero, sizeof zero) == 0;
    // Returns before writing, so a missing row's record stays as it arrived and nothing of it can
    // be taken for a row.
    if (index == src->missing) return 0;
    *out = index < static_cast<int>(src->rows.size()) ? src->rows[index] : row();
    return 1;
}

// Equality includes user, so an expected tap must name the very pointer given when the callback
// was set, as in {1, 0, &taps}.
struct Tap {
    int index, on_trailing;
    void *user;
    bool operator==(const Tap &) const = default;
};
// Prints no user pointer: two taps that differ in that alone look the same in a failure message.
std::ostream &operator<<(std::ostream &os, const Tap &t) {
    return os << "tap(" << t.index << ", " << t.on_trailing << ")";
}

// The user pointer serves twice, as the vector to append to and as a value to record. The vector
// must outlive every tap on the widget it was registered with.
void record_lv_tap(int index, int on_trailing, void *user) {
    static_cast<std::vector<Tap> *>(user)->push_back({index, on_trailing, user});
}

void record_list_tap(int index, void *user) {
    static_cast<std::vector<int> *>(user)->push_back(index);
}

// Both ends are included: range(5, 9) is 5, 6, 7, 8, 9. With first above last it is empty.
std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

// Reads at most 64 selected rows and shrinks the vector to the number reported. The -7 filler is
// no row index, so an entry that was counted but not written stands out in the comparison.
std::vector<int> selection(const quib_widget *v) {
    std::vector<int> out(64, -7);
    out.resize(static_cast<std::size_t>(quib_listview_get_sel(v, out.data(), 64)));
    return out;
}

class ListTest : public SurfaceTest {
  protected:
    // The base set-up runs first, then the surface, then the theme. Several tests tell a selected
    // row's white text from other rows' text by colour alone, which needs an on_surface colour
    // that is not white.
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface();
        quib_theme_set_mode(QUIB_THEME_LIGHT); // its on_surface text differs from white
    }

    // The renderer's common frame: the kind's drawer inside a clip of the widget.
    static void paint(const quib_widget *w) {
        // The depth is noted so that the pop below happens just when the push added a level. An
        // unconditional pop after a push that added none would take away a clip belonging to
        // someone else.
        const int depth = gfx::clip_depth();
        quib_gfx_clip_push(w->x, w->y, w->w, w->h);
        if (w->kind == QUIB_W_LIST)
            widget::list_draw(w, quib_theme_get());
        else
            widget::listview_draw(w, quib_theme_get());
        if (gfx::clip_depth() > depth) quib_gfx_clip_pop();
    }

    // Writes the buffer directly over pitch times height bytes, so no clip limits it. Zero bytes
    // read back as colour 0 at any pixel depth, which is what blank() looks for.
    static void clear() {
        std::memset(quib_ui_back_buf(), 0,
                    static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height());
    }

    // The wanted colour is first reduced to what the surface can hold, since a 16-bit pixel never
    // equals a full 24-bit value. Two theme colours that reduce to the same pixel would be counted
    // as one.
    static int count(int x, int y, int w, int h, uint32_t colour) {
        const Rgb want = stored(colour, quib_ui_back_buf_bpp());
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += read_px(i, j) == want;
        return n;
    }

    // Every pixel must be colour 0, so this is meaningful just on a cleared page; noise or an
    // earlier paint would make it false.
    static bool blank(int x, int y, int w, int h) { return count(x, y, w, h, 0) == w * h; }

    // Raw pixels line by line, left to right. Two snapshots can be compared when they were taken
    // with the same rectangle size.
    static std::vector<uint32_t> snapshot(int x, int y, int w, int h) {
        std::vector<uint32_t> out;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) out.push_back(raw_px(i, j));
        return out;
    }

    // on_surface at alpha 90 over the cleared page, as a dimmed row or widget shows it.
    static Rgb veil() {
        // Borrows the surface's bottom right pixel, which must still be black for the mix to be
        // right, and blackens it again afterwards. Reading the result back gives the blend with
        // the surface's own rounding instead of a calculated one.
        const int x = quib_ui_width() - 1, y = quib_ui_height() - 1;
        quib_ui_fill_rect_alpha(x, y, 1, 1, theme().on_surface, 90);
        const Rgb v = read_px(x, y);
        quib_ui_put_px(x, y, 0);
        return v;
    }

    // Rectangles include their left and top edges but not x + w or y + h: one at 10 with width 5
    // covers 10 to 14. A fully dirty surface covers any point, whatever the single rectangles say.
    static bool dirty_covers(int x, int y) {
        if (gfx::dirty_is_full()) return true;
        for (int i = 0; i < gfx::dirty_count(); ++i) {
            const gfx::Rect r = gfx::dirty_at(i);
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
        }
        return false;
    }
};

// [SECTION] list scrolling and hits ----------------------------------------------------------

TEST_F(ListTest, VerticalListScrollStopsAtItsEnd) {
    ListSource src;
    WidgetPtr l(quib_list_create(10, 20, 300, 200, 10, list_text, &src));
    EXPECT_EQ(quib_list_max_scroll(l.get()), 240); // 10 x 44 - 200
    quib_list_set_scroll(l.get(), 1000);
    EXPECT_EQ(quib_list_scroll(l.get()), 240);
    EXPECT_EQ(gfx::dirty_count(), 1);
    quib_gfx_dirty_reset();
    quib_list_set_scroll(l.get(), 240);
    EXPECT_EQ(gfx::dirty_count(), 0); // unchanged: no repaint
    // 240 - 200 leaves 40, so the step counts from the clamped offset; counted from the 1000 asked
    // for it would stop at 240 again.
    quib_list_scroll_by(l.get(), -200);
    EXPECT_EQ(quib_list_scroll(l.get()), 40);
    quib_list_scroll_by(l.get(), INT_MIN);
    EXPECT_EQ(quib_list_scroll(l.get()), 0);
    // Going back to 240 first makes the next sum, 240 + INT_MAX, leave the range of int. The step
    // down above does not: 40 + INT_MIN still fits, and there just the lower clamp is at work.
    quib_list_set_scroll(l.get(), 240);
    quib_list_scroll_by(l.get(), INT_MAX);
    EXPECT_EQ(quib_list_scroll(l.get()), 240);
}

TEST_F(ListTest, PaintFetchesOnlyTheRowsInView) {
    // At the end the offset is 10 x 44 - 200 = 240, and 240 / 44 gives row 5 as the first; row 9
    // ends at 440, the view's bottom. At the top, row 4 starts at 176 and row 5 at 220, beyond the
    // 200 in view. With 40-pixel rows, row 5 starts at exactly 200.
    struct Case {
        const char *name;
        int h, item_h, set_scroll, raw_scroll; // raw_scroll >= 0 is written past the setter
        std::vector<int> asked;
    } cases[] = {
        {"at the end", 200, 44, 1000, -1, range(5, 9)},
        {"at the top", 200, 44, 0, -1, range(0, 4)},
        {"stale offset clamped for the paint", 200, 44, 0, 5000, range(5, 9)},
        {"a row starting at the bottom edge is fetched, then ends the loop", 200, 40, 0, -1,
         range(0, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListSource src;
        WidgetPtr l(quib_lazycolumn_create(0, 0, 300, c.h, c.item_h, 10, list_text, &src));
        quib_list_set_scroll(l.get(), c.set_scroll);
        // Writes the field directly, since the setter would clamp 5000 to 240 and the paint would
        // never meet an offset out of range.
        if (c.raw_scroll >= 0) l->scroll = c.raw_scroll;
        // Taken after the planted offset, so the check below compares with 5000 in that case and
        // not with the clamped 240.
        const int stored_scroll = l->scroll;
        paint(l.get());
        EXPECT_EQ(src.asked, c.asked);
        EXPECT_TRUE(src.zeroed);
        EXPECT_EQ(l->scroll, stored_scroll); // drawing never stores the clamp
    }
}

TEST_F(ListTest, SelectionClampsToTheItems) {
    // Selecting -3 clamps to 0, which a new list already has, so nothing changes and nothing is
    // marked dirty. With no items there is no last index to clamp to, and 50 is kept as given.
    struct Case {
        int count, set, want;
        bool dirty;
    } cases[] = {{10, 50, 9, true},
                 {10, -3, 0, false},
                 {10, 4, 4, true},
                 {0, 50, 50, true},
                 {10, 0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, select " << c.set);
        WidgetPtr l(quib_list_create(0, 0, 100, 200, c.count, nullptr, nullptr));
        EXPECT_EQ(quib_list_selected(l.get()), 0); // a new list shows item 0 selected
        // Drops marks made by creating the widget, so that the count below speaks for the setter
        // alone.
        quib_gfx_dirty_reset();
        quib_list_set_selected(l.get(), c.set);
        EXPECT_EQ(quib_list_selected(l.get()), c.want);
        EXPECT_EQ(gfx::dirty_count() > 0, c.dirty);
    }
}

TEST_F(ListTest, HorizontalListScrollsAndHitsAlongX) {
    ListSource src;
    WidgetPtr l(quib_lazyrow_create(0, 100, 300, 80, 60, 10, list_text, &src));
    EXPECT_EQ(quib_list_max_scroll(l.get()), 300); // 10 x 60 - the width
    quib_list_set_scroll(l.get(), 100);
    // With offset 100 and items 60 wide, px 10 gives 110 / 60 = 1 and px 299 gives 399 / 60 = 6.
    // The widget covers x 0 to 299 and y 100 to 179, so 300 and 180 are the first positions
    // outside.
    struct Case {
        int px, py, want;
    } cases[] = {{10, 110, 1}, {299, 179, 6}, {0, 100, 1},  {300, 110, -1},
                 {10, 99, -1}, {10, 180, -1}, {-1, 110, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
        EXPECT_EQ(quib_list_hit_index(l.get(), c.px, c.py), c.want);
    }
    quib_list_set_scroll(l.get(), 1000);
    EXPECT_EQ(quib_list_scroll(l.get()), 300);
    // At the end of the scroll the last pixel gives (299 + 300) / 60 = 9, the last item; one pixel
    // further would be item 10, which does not exist.
    EXPECT_EQ(quib_list_hit_index(l.get(), 299, 110), 9);
}

TEST_F(ListTest, TapSelectsAndTellsTheCallback) {
    std::vector<int> taps;
    WidgetPtr l(quib_list_create(0, 0, 200, 220, 10, nullptr, nullptr));
    EXPECT_EQ(quib_list_tap_at(l.get(), 5, 50), 1); // no callback set: still selects
    EXPECT_EQ(quib_list_selected(l.get()), 1);
    quib_list_set_on_tap(l.get(), record_list_tap, &taps);
    quib_list_set_scroll(l.get(), 100);
    EXPECT_EQ(quib_list_tap_at(l.get(), 5, 40), 3); // (40 + 100) / 44
    // The widget is 200 wide and 220 high, so y 220 and then x 200 lie just outside. Both taps
    // must leave the selection at 3 and add nothing to the recorded taps.
    EXPECT_EQ(quib_list_tap_at(l.get(), 5, 220), -1);
    EXPECT_EQ(quib_list_tap_at(l.get(), 200, 40), -1);
    EXPECT_EQ(quib_list_selected(l.get()), 3);
    EXPECT_EQ(taps, std::vector<int>{3});
    // Writing the field leaves the offset at 100, so the same point still works out to row 3, now
    // past the count. Were the offset clamped anew for two rows, it would be 0 and the point would
    // fall on row 0.
    l->count = 2; // rows past the count are no items, whatever lies beneath
    EXPECT_EQ(quib_list_tap_at(l.get(), 5, 40), -1);
    EXPECT_EQ(taps, std::vector<int>{3});
}

TEST_F(ListTest, ItemHeightSetters) {
    WidgetPtr l(quib_list_create(0, 0, 100, 200, 10, nullptr, nullptr));
    EXPECT_EQ(quib_list_set_item_h(l.get(), 0), 0); // the default: not stored
    EXPECT_EQ(quib_list_set_item_h(l.get(), -5), 0);
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_EQ(quib_list_set_item_h(l.get(), 30), 30);
    EXPECT_EQ(gfx::dirty_count(), 1);
    // The new height enters the scroll limit at once: 10 x 30 - 200 = 100.
    EXPECT_EQ(quib_list_max_scroll(l.get()), 100);
    WidgetPtr v(quib_listview_create(0, 0, 100, 200, 10, nullptr, nullptr, 0));
    // Unlike the plain list, which answers 0 here, the list view reports the default height
    // itself. The limit below is then 10 x 80 - 200 = 600.
    EXPECT_EQ(quib_listview_set_item_h(v.get(), 0), 56);
    EXPECT_EQ(quib_listview_set_item_h(v.get(), 80), 80);
    EXPECT_EQ(quib_listview_max_scroll(v.get()), 600);
}

TEST_F(ListTest, NullAndOtherKindsGetTheNeutralValues) {
    WidgetPtr btn(quib_btn_create(0, 0, 100, 100, "B"));
    WidgetPtr list(quib_list_create(0, 0, 100, 100, 10, nullptr, nullptr));
    WidgetPtr view(quib_listview_create(0, 0, 100, 100, 10, nullptr, nullptr, QUIB_SEL_SINGLE));
    quib_gfx_dirty_reset();
    // The cast gives the three elements one common type, without which the braced list could not
    // be deduced. The list view is among them because it must be refused by the plain list's calls
    // as firmly as a button is.
    for (quib_widget *w : {static_cast<quib_widget *>(nullptr), btn.get(), view.get()}) {
        EXPECT_EQ(quib_list_max_scroll(w), 0);
        EXPECT_EQ(quib_list_scroll(w), 0);
        EXPECT_EQ(quib_list_set_item_h(w, 30), -1);
        EXPECT_EQ(quib_list_hit_index(w, 5, 5), -1);
        EXPECT_EQ(quib_list_selected(w), -1);
        EXPECT_EQ(quib_list_tap_at(w, 5, 5), -1);
        quib_list_set_scroll(w, 10);
        quib_list_scroll_by(w, 10);
        quib_list_set_selected(w, 3);
        quib_list_set_on_tap(w, record_list_tap, nullptr);
    }
    // The -7 entries show whether a refused call wrote to the caller's buffer; the first is
    // checked after the loop.
    int out[4] = {-7, -7, -7, -7};
    for (quib_widget *w : {static_cast<quib_widget *>(nullptr), btn.get(), list.get()}) {
        EXPECT_EQ(quib_listview_set_item_h(w, 30), -1);
        EXPECT_EQ(quib_listview_max_scroll(w), 0);
        EXPECT_EQ(quib_listview_scroll(w), 0);
        EXPECT_EQ(quib_listview_get_sel(w, out, 4), 0);
        EXPECT_EQ(quib_listview_sel_count(w), 0);
        EXPECT_EQ(quib_listview_hit(w, 5, 5), -1);
        // x 95 lies in the right third of these widgets, which starts at 2 x 100 / 3 = 66, so the
        // 0 is owed to the kind of widget and not to the position.
        EXPECT_EQ(quib_listview_hit_op(w, 95, 5), 0);
        EXPECT_EQ(quib_listview_tap_at(w, 5, 5), -1);
        quib_listview_set_count(w, 3);
        quib_listview_set_scroll(w, 10);
        quib_listview_scroll_by(w, 10);
        quib_listview_set_sel(w, 1);
        quib_listview_set_on_tap(w, record_lv_tap, nullptr);
    }
    EXPECT_EQ(out[0], -7);
    // The setters report nothing, so their refusal is read from the fields: count, selection,
    // offset and callback are as they were created, and no repaint was asked for.
    EXPECT_EQ(list->count, 10);
    EXPECT_EQ(list->selected, 0);
    EXPECT_EQ(view->scroll, 0);
    EXPECT_EQ(view->on_tap, nullptr);
    EXPECT_EQ(gfx::dirty_count(), 0);
    widget::list_draw(nullptr, quib_theme_get());
    widget::listview_draw(nullptr, quib_theme_get());
}

// Sizes at the ends of int: 64-bit arithmetic throughout (the sanitizer build traps any
// overflow), and a paint still fetches only what its view can show.
TEST_F(ListTest, HostileSizesNeitherOverflowNorFetchPastTheView) {
    // In the first case the limit is capped at INT_MAX, and (10 + INT_MAX) / INT_MAX gives row 1.
    // In the second, 199 + INT_MAX - 200 = INT_MAX - 1 is the last row, and 200 one-pixel rows
    // fill the view. In the third, the point lies 49 below the top, and (49 + 240) / 44 = 6.
    struct Case {
        const char *name;
        int y, count, item_h, scroll;
        int want_max, want_scroll, hit_py, want_hit;
        std::size_t fetched;
    } cases[] = {
        {"huge count and height", 0, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 10, 1, 1},
        {"huge count of 1-pixel rows", 0, INT_MAX, 1, INT_MAX, INT_MAX - 200, INT_MAX - 200, 199,
         INT_MAX - 1, 200},
        // Below the surface: no row can show, so none is fetched.
        {"rectangle ending past INT_MAX", INT_MAX - 50, 10, 44, 0, 240, 240, INT_MAX - 1, 6, 0},
        {"negative count", 0, -5, 44, 100, 0, 0, 10, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListSource src;
        WidgetPtr l(quib_lazycolumn_create(0, c.y, 100, 200, c.item_h, c.count, list_text, &src));
        EXPECT_EQ(quib_list_max_scroll(l.get()), c.want_max);
        quib_list_set_scroll(l.get(), c.scroll);
        // Takes the third case, which starts at offset 0, to its limit, and pushes the others
        // against a limit they have already reached, where the plain sum would not fit in an int.
        quib_list_scroll_by(l.get(), INT_MAX);
        EXPECT_EQ(quib_list_scroll(l.get()), c.want_scroll);
        EXPECT_EQ(quib_list_hit_index(l.get(), 50, c.hit_py), c.want_hit);
        paint(l.get());
        EXPECT_EQ(src.asked.size(), c.fetched);

        RowSource rows;
        WidgetPtr v(quib_listview_create(0, c.y, 100, 200, c.count, row_fill, &rows, 0));
        // The creating call takes no row height, so it is set before the limit is read. From here
        // on the list view must match the plain list in limit, offset and rows fetched.
        quib_listview_set_item_h(v.get(), c.item_h);
        EXPECT_EQ(quib_listview_max_scroll(v.get()), std::max(c.want_max, 0));
        quib_listview_set_scroll(v.get(), c.scroll);
        quib_listview_scroll_by(v.get(), INT_MAX);
        EXPECT_EQ(quib_listview_scroll(v.get()), c.want_scroll);
        paint(v.get());
        EXPECT_EQ(rows.asked.size(), c.fetched);
    }
}

// [SECTION] list drawing ---------------------------------------------------------------------

TEST_F(ListTest, NewListShowsItemZeroSelected) {
    ListSource src;
    WidgetPtr l(quib_list_create(20, 30, 300, 200, 10, list_text, &src));
    paint(l.get());
    const quib_theme &th = theme();
    const int tb = quib_ui_text_height(body());
    // Row 0 covers y 30 to 73, row 1 starting at 30 + 44 = 74. The separator takes the last line,
    // 73, which leaves 72 as the last line showing the band's colour.
    EXPECT_EQ(read_px(21, 31), stored(th.primary, 16));            // row 0's band
    EXPECT_EQ(read_px(318, 72), stored(th.primary, 16));           // to its last line but one
    EXPECT_EQ(read_px(21, 73), stored(th.on_surface_variant, 16)); // separator over it
    EXPECT_EQ(read_px(21, 75), (Rgb{0, 0, 0}));                    // no background of its own
    EXPECT_EQ(read_px(19, 31), (Rgb{0, 0, 0}));                    // nothing left of the list
    // Tops of the text in rows 0 and 1, each centred in its 44 lines. The columns searched start
    // at 36, the list's left edge 20 plus the 16 of margin.
    const int t0 = 30 + (44 - tb) / 2, t1 = t0 + 44;
    EXPECT_GT(count(36, t0, 60, tb, 0xFFFFFF), 0); // the selected row's text is white
    EXPECT_GT(count(36, t1, 60, tb, th.on_surface), 0);
    EXPECT_EQ(count(36, t1, 60, tb, 0xFFFFFF), 0);
    EXPECT_TRUE(blank(20, t1, 16, tb)); // text starts 16 in
}

TEST_F(ListTest, RowsCutByAnEdgeKeepTheirBandButNotTheirText) {
    ListSource src;
    // Offset 20: row 0's text (25..38) crosses the top edge, row 5's (245..258) the bottom one.
    WidgetPtr l(quib_list_create(20, 30, 300, 220, 10, list_text, &src));
    // Rows move up by 20: row 0 now covers 10 to 53 and row 5 starts at 230, while the view runs
    // from 30 to 249. Both are cut, and rows 1 to 4 are whole.
    quib_list_set_scroll(l.get(), 20);
    paint(l.get());
    const quib_theme &th = theme();
    EXPECT_EQ(read_px(21, 29), (Rgb{0, 0, 0}));
    EXPECT_EQ(read_px(21, 30), stored(th.primary, 16)); // band [30, 54)
    EXPECT_EQ(read_px(21, 53), stored(th.on_surface_variant, 16));
    // The selected row's text would be white, and these 24 lines are all that shows of row 0.
    // Finding no white means that the text was left out entirely, not cut at the edge.
    EXPECT_EQ(count(20, 30, 300, 24, 0xFFFFFF), 0);
    // Row 1 starts at 54 and its 14-line text 15 further down, at 69. Row 4 starts at 186, which
    // puts its text at 201 in the same way.
    EXPECT_GT(count(20, 69, 300, 14, th.on_surface), 0); // row 1 whole
    EXPECT_EQ(count(20, 230, 300, 20, th.on_surface), 0);
    EXPECT_GT(count(20, 201, 300, 14, th.on_surface), 0); // row 4 whole
}

TEST_F(ListTest, HorizontalListDrawsWholeItemsOnly) {
    ListSource src;
    WidgetPtr l(quib_lazyrow_create(0, 100, 300, 80, 60, 10, list_text, &src));
    quib_list_set_scroll(l.get(), 80);
    quib_list_set_selected(l.get(), 2);
    paint(l.get());
    // The view shows 80 to 379 of the content: 80 / 60 = 1 is the first item and 379 / 60 = 6 the
    // last. Item 6 starts at 280 and is cut by the right edge at 300, so it is fetched like a
    // whole one.
    EXPECT_EQ(src.asked, range(1, 6));
    const quib_theme &th = theme();
    const int tb = quib_ui_text_height(body()), t = 100 + (80 - tb) / 2;
    EXPECT_EQ(read_px(39, 101), stored(th.on_surface_variant, 16)); // item 1 at -20..39
    EXPECT_EQ(read_px(40, 101), stored(th.primary, 16));            // item 2 at 40..99
    EXPECT_EQ(read_px(98, 179), stored(th.primary, 16));
    EXPECT_EQ(read_px(99, 140), stored(th.on_surface_variant, 16));
    EXPECT_EQ(read_px(100, 140), (Rgb{0, 0, 0}));
    // Searches 59 columns of the 60, as the item's last column holds the separator.
    EXPECT_GT(count(40, t, 59, tb, 0xFFFFFF), 0);
    EXPECT_GT(count(100, t, 59, tb, th.on_surface), 0);
    EXPECT_EQ(count(0, t, 39, tb, th.on_surface), 0);   // item 1 is cut: no text
    EXPECT_GT(count(220, t, 59, tb, th.on_surface), 0); // item 5 at 220..279 is whole
}

TEST_F(ListTest, MissingItemsLeaveTheirPlaceAsPainted) {
    ListSource src;
    src.missing = 0;
    WidgetPtr l(quib_list_create(0, 0, 300, 200, 10, list_text, &src));
    paint(l.get());
    EXPECT_TRUE(blank(0, 0, 300, 44)); // selected, but no item: no band, no separator
    EXPECT_EQ(read_px(0, 87), stored(theme().on_surface_variant, 16));
}

TEST_F(ListTest, DisabledListsAreVeiledWhole) {
    // Both lists are empty and paint no background, so what they show is the veil over a black
    // page, the same mix that veil() measures.
    const Rgb dimmed = veil();
    WidgetPtr l(quib_list_create(10, 10, 100, 100, 0, nullptr, nullptr));
    WidgetPtr v(quib_listview_create(200, 10, 100, 100, 0, nullptr, nullptr, 0));
    for (quib_widget *w : {l.get(), v.get()}) {
        SCOPED_TRACE(w->kind);
        quib_widget_set_enabled(w, 0);
        paint(w);
        // No pixel may stay black, so the veil covers the whole widget; the reads below then check
        // its first and last pixel and the one just right of it.
        EXPECT_EQ(count(w->x, w->y, w->w, w->h, 0), 0);
        EXPECT_EQ(read_px(w->x, w->y), dimmed);
        EXPECT_EQ(read_px(w->x + 99, w->y + 99), dimmed);
        EXPECT_EQ(read_px(w->x + 100, w->y + 99), (Rgb{0, 0, 0}));
    }
}

// [SECTION] list view hits and taps ----------------------------------------------------------

TEST_F(ListTest, TapBelowTheTopOfAScrolledListView) {
    RowSource rows;
    std::vector<Tap> taps;
    WidgetPtr v(quib_listview_create(0, 100, 480, 300, 20, row_fill, &rows, QUIB_SEL_SINGLE));
    quib_listview_set_on_tap(v.get(), record_lv_tap, &taps);
    quib_listview_set_scroll(v.get(), 60);
    // The point is 10 below the view's top. Leaving out the widget's y would give 170 / 56 = 3,
    // and leaving out the scroll 10 / 56 = 0, so just the right sum reaches row 1.
    EXPECT_EQ(quib_listview_tap_at(v.get(), 100, 110), 1); // (10 + 60) / 56
    EXPECT_EQ(v->selected, 1);
    EXPECT_EQ(taps, (std::vector<Tap>{{1, 0, &taps}}));
    // The tap asks the callback for the row as well, and must hand it a cleared record just as a
    // paint does.
    EXPECT_TRUE(rows.zeroed);
    EXPECT_EQ(quib_listview_tap_at(v.get(), 100, 400), -1); // below the view
    EXPECT_EQ(quib_listview_tap_at(v.get(), 480, 110), -1);
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(ListTest, DisabledRowIsDimmedAndUntappable) {
    RowSource rows;
    // Row 2, at 112 to 167, is disabled and row 3, at 168 to 223, is missing. Row 4 lies past the
    // vector, so row_fill() makes it a plain enabled row, and a tap there still works.
    rows.rows = {row(), row(), row(QUIB_LV_TRAIL_NONE, nullptr, 0, 0)};
    rows.missing = 3;
    std::vector<Tap> taps;
    WidgetPtr v(quib_listview_create(0, 0, 480, 300, 5, row_fill, &rows, QUIB_SEL_SINGLE));
    quib_listview_set_on_tap(v.get(), record_lv_tap, &taps);
    const Rgb dimmed = veil();
    paint(v.get());
    EXPECT_EQ(read_px(5, 61), (Rgb{0, 0, 0})); // row 1
    EXPECT_EQ(read_px(5, 117), dimmed);        // row 2, top to bottom
    EXPECT_EQ(read_px(479, 166), dimmed);
    EXPECT_EQ(read_px(5, 111), stored(theme().outline_variant, 16)); // row 1's separator
    EXPECT_TRUE(blank(0, 168, 480, 56)); // row 3 does not exist: nothing at all
    EXPECT_EQ(quib_listview_tap_at(v.get(), 5, 130), -1);
    EXPECT_EQ(quib_listview_tap_at(v.get(), 5, 180), -1);
    EXPECT_EQ(quib_listview_hit(v.get(), 5, 130), -1);
    // Selection is still at its starting -1: the refused taps neither selected a row nor reached
    // the callback.
    EXPECT_EQ(v->selected, -1);
    EXPECT_TRUE(taps.empty());
    EXPECT_EQ(quib_listview_tap_at(v.get(), 5, 240), 4);
    EXPECT_EQ(taps, (std::vector<Tap>{{4, 0, &taps}}));
}

TEST_F(ListTest, HitOpOnlyOnATrailingControlInTheRightThird) {
    RowSource rows;
    rows.rows = {row(QUIB_LV_TRAIL_CHEVRON), row(), row(QUIB_LV_TRAIL_SWITCH, nullptr, 0, 0)};
    WidgetPtr v(quib_listview_create(0, 0, 480, 300, 5, row_fill, &rows, QUIB_SEL_NONE));
    WidgetPtr bare(quib_listview_create(0, 0, 480, 300, 5, nullptr, nullptr, QUIB_SEL_NONE));
    struct Case {
        const quib_widget *v;
        int px, py, want;
    } cases[] = {
        {v.get(), 319, 10, 0}, // left two thirds (320 = 2 x 480 / 3)
        {v.get(), 320, 10, 1},    {v.get(), 479, 55, 1},
        {v.get(), 400, 66, 0},    // no trailing control
        {v.get(), 400, 122, 0},   // disabled row
        {v.get(), 400, 300, 0},   // outside
        {bare.get(), 400, 10, 1}, // without a callback every row counts as having one
        {bare.get(), 100, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
        EXPECT_EQ(quib_listview_hit_op(c.v, c.px, c.py), c.want);
    }
    std::vector<Tap> taps;
    quib_listview_set_on_tap(v.get(), record_lv_tap, &taps);
    EXPECT_EQ(quib_listview_tap_at(v.get(), 400, 10), 0);
    EXPECT_EQ(quib_listview_tap_at(v.get(), 100, 10), 0);
    EXPECT_EQ(quib_listview_tap_at(v.get(), 400, 60), 1);
    // The same row is reported with 1 or 0 depending on the side tapped. The third tap is in the
    // right third too, but row 1 has no trailing control and reports 0.
    EXPECT_EQ(taps, (std::vector<Tap>{{0, 1, &taps}, {0, 0, &taps}, {1, 0, &taps}}));
    EXPECT_EQ(v->selected, -1); // no selection mode: taps select nothing
}

// [SECTION] list view selection --------------------------------------------------------------

TEST_F(ListTest, MultipleSelectionTogglesAndListsAscending) {
    RowSource rows;
    WidgetPtr v(quib_listview_create(0, 0, 480, 300, 40, row_fill, &rows, QUIB_SEL_MULTI));
    // 3 x 56 + 5 = 173 is five pixels into row 3. The second tap on it, further down, takes the
    // row out again.
    quib_listview_tap_at(v.get(), 5, 3 * 56 + 5);
    EXPECT_EQ(selection(v.get()), std::vector<int>{3});
    quib_listview_tap_at(v.get(), 5, 56 + 5);
    EXPECT_EQ(selection(v.get()), (std::vector<int>{1, 3}));
    EXPECT_EQ(quib_listview_sel_count(v.get()), 2);
    quib_listview_tap_at(v.get(), 5, 3 * 56 + 5);
    EXPECT_EQ(selection(v.get()), std::vector<int>{1});
    // In this mode the selection lives in the bitmap, and the single-row field stays at -1
    // throughout.
    EXPECT_EQ(v->selected, -1);

    quib_gfx_dirty_reset();
    // A negative row clears the whole selection in this mode, with one repaint.
    quib_listview_set_sel(v.get(), -1);
    EXPECT_EQ(quib_listview_sel_count(v.get()), 0);
    EXPECT_EQ(gfx::dirty_count(), 1);
    quib_listview_set_sel(v.get(), 39);
    quib_listview_set_sel(v.get(), 500); // clamped to the last row: toggles it back off
    EXPECT_EQ(quib_listview_sel_count(v.get()), 0);

    // Set in falling order and read back in rising order, so the result follows the row numbers
    // and not the order of selection. Row 35 lies in the bitmap's second 32-bit word.
    for (int i : {35, 7, 0}) quib_listview_set_sel(v.get(), i);
    EXPECT_EQ(selection(v.get()), (std::vector<int>{0, 7, 35}));
    // Room for two of the three selected rows: the call fills two entries and must leave the third
    // at -7. A null buffer or a capacity of 0 gives 0 although rows are selected.
    int out[3] = {-7, -7, -7};
    EXPECT_EQ(quib_listview_get_sel(v.get(), out, 2), 2);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], -7);
    EXPECT_EQ(quib_listview_get_sel(v.get(), nullptr, 3), 0);
    EXPECT_EQ(quib_listview_get_sel(v.get(), out, 0), 0);
}

TEST_F(ListTest, BitmapGrowsKeepingItsBits) {
    WidgetPtr v(quib_listview_create(0, 0, 480, 300, 40, nullptr, nullptr, QUIB_SEL_MULTI));
    // 40 rows need two words of 32 bits, and row 33 is bit 1 of the second.
    ASSERT_EQ(v->sel_words, 2);
    quib_listview_set_sel(v.get(), 33);
    v->count = 200; // raised behind the kit's back: the bitmap now falls short
    quib_listview_set_sel(v.get(), 150);
    // Growth reaches just far enough for the row being set: 150 / 32 = 4 needs words 0 to 4,
    // though 200 rows would fill seven. Row 33 must survive the move to the larger bitmap.
    EXPECT_EQ(v->sel_words, 5);
    EXPECT_EQ(selection(v.get()), (std::vector<int>{33, 150}));
    quib_listview_set_sel(v.get(), 40);
    EXPECT_EQ(v->sel_words, 5);
    // Row 150 shares word 4, rows 128 to 159, with rows 128 to 139 that still exist. Skipping
    // whole words would not hide it; the bits within the last word have to be cut off too.
    v->count = 140; // bits past the count never count as selected, also within a word
    EXPECT_EQ(selection(v.get()), (std::vector<int>{33, 40}));
    EXPECT_EQ(quib_listview_sel_count(v.get()), 2);
}

TEST_F(ListTest, SingleAndNoSelectionModes) {
    WidgetPtr v(quib_listview_create(0, 0, 480, 300, 20, nullptr, nullptr, QUIB_SEL_SINGLE));
    // The steps run in order on one widget: the second repeats 5 and so changes nothing, 99 clamps
    // to the last row, 19, and a negative value is stored as given, -4, instead of becoming -1.
    struct Step {
        int set, want;
        bool dirty;
    } steps[] = {{5, 5, true}, {5, 5, false}, {99, 19, true}, {-4, -4, true}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.set);
        quib_gfx_dirty_reset();
        quib_listview_set_sel(v.get(), s.set);
        EXPECT_EQ(v->selected, s.want);
        EXPECT_EQ(gfx::dirty_count() > 0, s.dirty);
    }
    // The stored -4 counts as no selection, both in the number and in the list.
    EXPECT_EQ(quib_listview_sel_count(v.get()), 0);
    EXPECT_EQ(selection(v.get()), std::vector<int>{});
    quib_listview_set_sel(v.get(), 6);
    EXPECT_EQ(selection(v.get()), std::vector<int>{6});
    EXPECT_EQ(quib_listview_sel_count(v.get()), 1);

    WidgetPtr none(quib_listview_create(0, 0, 480, 300, 20, nullptr, nullptr, QUIB_SEL_NONE));
    std::vector<Tap> taps;
    quib_listview_set_on_tap(none.get(), record_lv_tap, &taps);
    quib_listview_set_sel(none.get(), 3);
    // Without a selection mode the tap still finds row 120 / 56 = 2 and tells the callback; only
    // the selecting is left out.
    EXPECT_EQ(quib_listview_tap_at(none.get(), 5, 120), 2);
    EXPECT_EQ(none->selected, -1);
    EXPECT_EQ(taps, (std::vector<Tap>{{2, 0, &taps}}));

    WidgetPtr empty(quib_listview_create(0, 0, 480, 300, 0, nullptr, nullptr, QUIB_SEL_SINGLE));
    // Plants a selection that an empty view cannot have. The setter must replace it with -1
    // instead of clamping 2 to a last row that does not exist, and without asking for a repaint.
    empty->selected = 3;
    quib_gfx_dirty_reset();
    quib_listview_set_sel(empty.get(), 2);
    EXPECT_EQ(empty->selected, -1);
    EXPECT_EQ(gfx::dirty_count(), 0);
}

TEST_F(ListTest, NewCountKeepsOrClearsTheSelection) {
    WidgetPtr v(quib_listview_create(0, 0, 480, 300, 20, nullptr, nullptr, QUIB_SEL_SINGLE));
    quib_listview_set_sel(v.get(), 8);
    quib_listview_set_scroll(v.get(), 800); // max 20 x 56 - 300 = 820
    quib_gfx_dirty_reset();
    quib_listview_set_count(v.get(), 20);
    EXPECT_EQ(gfx::dirty_count(), 0);
    EXPECT_EQ(v->selected, 8);
    EXPECT_EQ(v->scroll, 800);
    // The new limit is 10 x 56 - 300 = 260, so the offset has to come down from 800. Row 8 still
    // exists among ten rows and stays selected.
    quib_listview_set_count(v.get(), 10);
    EXPECT_EQ(v->selected, 8);
    EXPECT_EQ(v->scroll, 260); // lowered to the new maximum
    EXPECT_EQ(gfx::dirty_count(), 1);
    // Rows now end at 7, so the selected row 8 is gone and the selection is dropped, not moved to
    // the last row.
    quib_listview_set_count(v.get(), 8);
    EXPECT_EQ(v->selected, -1);
    quib_listview_set_count(v.get(), -3);
    EXPECT_EQ(v->count, 0);
    EXPECT_EQ(v->scroll, 0);

    WidgetPtr m(quib_listview_create(0, 0, 480, 300, 40, nullptr, nullptr, QUIB_SEL_MULTI));
    quib_listview_set_sel(m.get(), 3);
    quib_listview_set_sel(m.get(), 39);
    // Setting the count it already has must not touch the bitmap; in this mode a different count,
    // even a larger one, drops the whole selection, as the cases below show.
    quib_listview_set_count(m.get(), 40);
    EXPECT_EQ(selection(m.get()), (std::vector<int>{3, 39}));
    // Words are the count divided by 32, rounded up: 41 takes 2 and 100 takes 4. The cases share
    // one widget, and each with rows leaves its last row selected, so the next one has something
    // to clear.
    struct Case {
        int n, words;
    } cases[] = {{41, 2}, {100, 4}, {0, 0}, {33, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        quib_listview_set_count(m.get(), c.n);
        EXPECT_EQ(m->sel_words, c.words);
        EXPECT_EQ(m->sel_bits != nullptr, c.words > 0);
        EXPECT_EQ(quib_listview_sel_count(m.get()), 0);
        // With no rows this passes -1, which clears the selection, so the count stays 0 and no
        // bitmap is needed.
        quib_listview_set_sel(m.get(), c.n - 1);
        EXPECT_EQ(quib_listview_sel_count(m.get()), c.n > 0 ? 1 : 0);
    }
}

// [SECTION] list view drawing ----------------------------------------------------------------

// What the title's band shows when the list view draws title, against the expected text
// drawn straight into the same band.
TEST_F(ListTest, LongTitleShowsItsLongestFittingPrefixAndDots) {
    const int tb = quib_ui_text_height(body()), t = (56 - tb) / 2;
    const int cell = quib_ui_text_width("0", body());
    // The lengths worked out below hold only for a font whose characters share one width, so the
    // test stops here if they do not.
    ASSERT_EQ(quib_ui_text_width("0123456789", body()), 10 * cell); // fixed cells below
    // "..." takes 248 - 212 = 36, so a cell is 12 wide. Twenty cells, 240, fit in 248 and
    // twenty-one, 252, do not; beside the dots 212 / 12 = 17 remain. At width 150 two cells fit in
    // 28, but the dots alone need 36 and still appear.
    struct Case {
        int w;
        const char *title, *shown;
    } cases[] = {
        // 480 wide: the limit is 2 x 480 / 3 - 16 - 56 = 248, 212 left beside "...".
        {480, "0123456789ABCDEFGHIJ", "0123456789ABCDEFGHIJ"},
        {480, "0123456789ABCDEFGHIJK", "0123456789ABCDEFG..."},
        // The built-in font draws a cell a byte, so it cuts between the bytes of a character.
        {480, "0123456789ABCDEF\xC3\xA9XYZ", "0123456789ABCDEF\xC3..."},
        {150, "AB", "AB"}, // limit 28
        {150, "ABC", "..."},
        {108, "A", "..."}, // limit 0, raised to 8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        RowSource rows;
        rows.rows = {row(QUIB_LV_TRAIL_NONE, c.title)};
        WidgetPtr v(quib_listview_create(0, 0, c.w, 56, 1, row_fill, &rows, 0));
        clear();
        paint(v.get());
        const std::vector<uint32_t> drawn = snapshot(0, t, c.w, tb);
        // Two empty bands would also be equal, so some text must be present before the comparison
        // means anything.
        EXPECT_GT(count(0, t, c.w, tb, theme().on_surface), 0);
        clear();
        // The same clip as the widget's paint had, so text reaching an edge is cut alike in both
        // pictures.
        quib_gfx_clip_push(0, 0, c.w, 56);
        quib_ui_text(56, t, c.shown, body(), theme().on_surface);
        quib_gfx_clip_pop();
        EXPECT_EQ(drawn, snapshot(0, t, c.w, tb));
    }
}

TEST_F(ListTest, TruncatedTitleKeepsAtMost124Bytes) {
    init_surface(4096, 64);
    // Nine rounds of 36 characters make 324 bytes. The row keeps only a pointer to them, so the
    // string must stay unchanged until after the paint.
    std::string title;
    while (title.size() < 300) title += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    RowSource rows;
    rows.rows = {row(QUIB_LV_TRAIL_NONE, title.c_str())};
    // The limit (2 x 4096 / 3 - 72 = 2658) holds more than 124 cells but not the title.
    WidgetPtr v(quib_listview_create(0, 0, 4096, 56, 1, row_fill, &rows, 0));
    // Confirms that the title is too long for the limit. At 12 pixels a cell, 2658 has room for
    // 221 cells, so it is the 124-byte bound and not the width that decides where the title is
    // cut.
    ASSERT_GT(quib_ui_text_width(title.c_str(), body()), 2658);
    const int tb = quib_ui_text_height(body()), t = (56 - tb) / 2;
    paint(v.get());
    const std::vector<uint32_t> drawn = snapshot(0, t, 4096, tb);
    clear();
    quib_ui_text(56, t, (title.substr(0, 124) + "...").c_str(), body(), theme().on_surface);
    EXPECT_EQ(drawn, snapshot(0, t, 4096, tb));
}

TEST_F(ListTest, ImageIconWithoutAScalerLeavesOnlyItsBoxBlank) {
    // Only the address is used, as a non-null image. Its content does not matter here, since no
    // scaler is there to receive it.
    static const int image = 0;
    RowSource rows;
    rows.rows = {row(QUIB_LV_TRAIL_CHEVRON, "A", QUIB_LV_ICON_IMAGE),
                 row(QUIB_LV_TRAIL_CHEVRON, "A", QUIB_LV_ICON_FOLDER)};
    rows.rows[0].icon = &image;
    WidgetPtr v(quib_listview_create(0, 0, 480, 300, 2, row_fill, &rows, 0));
    paint(v.get());
    const quib_theme &th = theme();
    // The box is (56 - 24) / 2 = 16 below the row's top and 16 in from the left. The title after
    // it starts at 16 + 24 + 16 = 56 and is not moved into the empty space.
    EXPECT_TRUE(blank(16, 16, 24, 24));                             // row 0's icon box
    EXPECT_GT(count(16, 56 + 16, 24, 24, th.primary), 0);           // row 1's folder
    EXPECT_GT(count(56, 16, 100, 24, th.on_surface), 0);            // row 0's title
    EXPECT_EQ(read_px(440, 22), stored(th.on_surface_variant, 16)); // and its chevron
    EXPECT_EQ(read_px(0, 55), stored(th.outline_variant, 16));
}

TEST_F(ListTest, NarrowListViewShowsNoTrailingControls) {
    RowSource rows;
    // Walks the trailing kinds by number, which needs their constants to follow one another from
    // chevron to more and to be four, as the loops below expect four rows.
    for (int t = QUIB_LV_TRAIL_CHEVRON; t <= QUIB_LV_TRAIL_MORE; ++t) rows.rows.push_back(row(t));
    rows.rows[1].trailing_on = 1;
    WidgetPtr wide(quib_listview_create(0, 0, 480, 300, 4, row_fill, &rows, 0));
    WidgetPtr narrow(quib_listview_create(0, 0, 90, 300, 4, row_fill, &rows, 0));
    paint(wide.get());
    // Fewer black pixels than the area holds means that something was drawn. The 55 lines leave
    // out the separator on the row's last line, which would satisfy the check by itself.
    for (int i = 0; i < 4; ++i) EXPECT_LT(count(400, i * 56, 80, 55, 0), 80 * 55) << i;
    clear();
    // The text limit is 2 x 90 / 3 = 60 and q is 90 - 40 = 50. In the wide view q is 440 against
    // 320, so its controls stay.
    paint(narrow.get()); // q = 50 lies left of the text limit 60
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(blank(0, i * 56, 90, 55)) << i;
        EXPECT_EQ(read_px(89, i * 56 + 55), stored(theme().outline_variant, 16));
    }
}

TEST_F(ListTest, TrailingControlsAndIconsInPlace) {
    const quib_theme &th = theme();
    RowSource rows;
    rows.rows = {row(QUIB_LV_TRAIL_CHEVRON),        row(QUIB_LV_TRAIL_SWITCH),
                 row(QUIB_LV_TRAIL_SWITCH),         row(QUIB_LV_TRAIL_CHECK),
                 row(QUIB_LV_TRAIL_MORE),           row(0, nullptr, QUIB_LV_ICON_FOLDER),
                 row(0, nullptr, QUIB_LV_ICON_FILE)};
    // Turns on the switch in row 1 and leaves the one in row 2 off. The probes read the same two
    // columns in both rows, 450 and 466, where track and knob change places.
    rows.rows[1].trailing_on = 1;
    WidgetPtr v(quib_listview_create(0, 0, 480, 400, 7, row_fill, &rows, QUIB_SEL_SINGLE));
    const uint32_t k = th.on_surface_variant;
    struct Probe {
        const char *what;
        int x, y;
        uint32_t colour;
    } probes[] = {
        // q = 480 - 40 = 440; row r has its centre at 56 r + 28.
        {"chevron start", 440, 22, k},
        {"chevron tip", 448, 28, k},
        {"chevron end", 440, 34, k},
        {"switch on: track", 450, 84, th.primary},
        {"switch on: knob", 466, 84, th.on_primary},
        {"switch off: track", 466, 140, k},
        {"switch off: knob", 450, 140, th.surface},
        {"check start", 436, 198, k},
        {"check on its way down", 438, 200, k},
        {"check corner", 441, 203, k},
        {"check end", 449, 190, k},
        {"more: first dot", 441, 245, k},
        {"more: gap", 441, 249, 0},
        {"more: last dot", 443, 259, k},
        {"folder tab", 17, 299, th.primary},
        {"folder beside its tab", 30, 299, 0},
        {"folder body", 39, 319, th.primary},
        {"file outline corner", 35, 373, k},
        {"file inside", 28, 364, 0},
        {"file corner fill", 26, 357, k},
    };
    paint(v.get());
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(read_px(p.x, p.y), stored(p.colour, 16));
    }

    // No paint comes between the two calls. An unselected row paints no background, so a band
    // painted for row 0 would still be there at the last check.
    quib_listview_set_sel(v.get(), 0);
    quib_listview_set_sel(v.get(), 5);
    paint(v.get());
    EXPECT_EQ(read_px(17, 299), stored(th.on_primary_container, 16));
    EXPECT_EQ(read_px(5, 285), stored(th.primary_container, 16));
    EXPECT_EQ(read_px(5, 5), (Rgb{0, 0, 0})); // row 0 no longer selected
}

// Thin lines mark nothing dirty themselves: without their own marks a chevron or check would
// never be presented.
TEST_F(ListTest, TrailingLinesAreMarkedDirty) {
    RowSource rows;
    rows.rows = {row(QUIB_LV_TRAIL_CHEVRON), row(QUIB_LV_TRAIL_CHECK)};
    WidgetPtr v(quib_listview_create(0, 0, 480, 112, 2, row_fill, &rows, 0));
    // Clears marks made when the widget was created, so that any mark found below comes from the
    // paint.
    quib_gfx_dirty_reset();
    paint(v.get());
    // A fully dirty surface would cover every point asked about below and prove nothing about the
    // lines' own marks.
    ASSERT_FALSE(gfx::dirty_is_full());
    // The chevron's two ends and tip in row 0, and the check's two ends in row 1, whose centre is
    // 56 + 28 = 84. Marks covering just the middle of a line would miss these points.
    for (const auto &[x, y] : {std::pair{440, 22}, {448, 28}, {440, 34}, {436, 86}, {449, 78}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_TRUE(dirty_covers(x, y));
    }
}

TEST_F(ListTest, TwoLineRowsAndTheSelectedRowsColours) {
    const quib_theme &th = theme();
    const int tb = quib_ui_text_height(body());
    RowSource rows;
    rows.rows = {row(0, "TITLE"), row(0, "ONE"), row(0, "TITLE")};
    rows.rows[0].subtitle = "SUB";
    rows.rows[1].subtitle = ""; // empty: a one-line row
    rows.rows[2].subtitle = "SUB";
    WidgetPtr v(quib_listview_create(0, 0, 480, 200, 3, row_fill, &rows, QUIB_SEL_SINGLE));
    quib_listview_set_sel(v.get(), 2);
    paint(v.get());
    // Two lines and a gap of 2 are centred together: with text 14 high, t1 is (56 - 30) / 2 = 13
    // and t2 is 13 + 14 + 2 = 29. The one-line row centres its text alone, at 56 + 21 = 77.
    const int t1 = (56 - 2 * tb - 2) / 2, t2 = t1 + tb + 2, one = 56 + (56 - tb) / 2;
    EXPECT_GT(count(56, t1, 200, tb, th.on_surface), 0);
    EXPECT_EQ(count(56, t2, 200, tb, th.on_surface), 0);
    EXPECT_GT(count(56, t2, 200, tb, th.on_surface_variant), 0);
    EXPECT_GT(count(56, one, 200, tb, th.on_surface), 0);
    EXPECT_EQ(read_px(5, 115), stored(th.primary_container, 16));
    EXPECT_GT(count(56, 112 + t1, 200, tb, th.on_primary_container), 0);
    EXPECT_GT(count(56, 112 + t2, 200, tb, th.on_primary_container), 0);
    // Neither text colour of an unselected row may appear anywhere in the selected one, so title
    // and subtitle must both have changed colour.
    EXPECT_EQ(count(0, 112, 480, 56, th.on_surface), 0);
    EXPECT_EQ(count(0, 112, 480, 56, th.on_surface_variant), 0);
}

// [SECTION] rows beyond the clip -------------------------------------------------------------

// Lists far larger than the surface (sized to their content, say): a paint fetches and draws
// the rows that can show, not every row of the list's own height, and takes no longer for it.
TEST_F(ListTest, RowsFarBeyondTheSurfaceAreNeitherFetchedNorDrawn) {
    enum Kind { column, lazy_row, list_view };
    struct Case {
        const char *name;
        Kind kind;
        int start, extent, item_h, count; // start and extent along the list's axis
    } cases[] = {
        {"a column sized to a million rows", column, 0, 44'000'000, 44, 1'000'000},
        {"a column 2^30 tall of 1-pixel rows, its middle on screen", column, -(1 << 29), 1 << 30, 1,
         1 << 30},
        {"a list view sized to a million rows", list_view, 0, 56'000'000, 56, 1'000'000},
        {"a list view 2^30 tall of 1-pixel rows, its middle on screen", list_view, -(1 << 29),
         1 << 30, 1, 1 << 30},
        {"a lazy row sized to a million items, its middle on screen", lazy_row, -30'000'000,
         60'000'000, 60, 1'000'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListSource src;
        RowSource rows;
        // Declared after the two sources whose addresses it holds, so it is destroyed before them.
        WidgetPtr w;
        if (c.kind == column)
            w.reset(quib_lazycolumn_create(0, c.start, 480, c.extent, c.item_h, c.count, list_text,
                                           &src));
        else if (c.kind == lazy_row)
            w.reset(quib_lazyrow_create(c.start, 100, c.extent, 80, c.item_h, c.count, list_text,
                                        &src));
        else
            w.reset(quib_listview_create(0, c.start, 480, c.extent, c.count, row_fill, &rows, 0));
        if (c.kind == list_view) quib_listview_set_item_h(w.get(), c.item_h);
        // Draws through the general call and not paint(), so no clip comes from the test. The time
        // is bounded because walking a million rows, or 2^30 of them, would show here even if few
        // were fetched.
        EXPECT_LT(time_bounded([&] { quib_widget_draw(w.get()); }).count(), 50);
        const std::vector<int> &asked = c.kind == list_view ? rows.asked : src.asked;
        ASSERT_FALSE(asked.empty());
        // A loose bound: some rows beyond the visible ones may be fetched, but the number must
        // depend on the surface and not on the count.
        EXPECT_LT(asked.size(), 2000u);
        EXPECT_EQ(asked, range(asked.front(), asked.back())); // in order, none left out
        // Every row that meets the surface was among them.
        const int screen = c.kind == lazy_row ? quib_ui_width() : quib_ui_height();
        // Index of the item under the surface's first pixel: for the lazy row 30,000,000 / 60 =
        // 500,000. The next line does the same for the last pixel, screen - 1.
        EXPECT_LE(asked.front(), -c.start / c.item_h);
        EXPECT_GE(asked.back(), (screen - 1 - c.start) / c.item_h);
    }
}

// What the rows left out would have drawn lies outside the clip box: any box gives the pixels
// of a paint of every row, cut to the box, and leaves the rest as it was. The rows are low
// enough that their text, icons and controls reach into the rows beside them.
class ListClipTest : public SurfaceTest, public testing::WithParamInterface<int> {
  protected:
    // The test parameter is the surface's pixel depth, so the whole comparison runs once for each
    // depth in the list at the end.
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface(480, 720, GetParam());
        quib_theme_set_mode(QUIB_THEME_LIGHT);
    }
};

// Rows of every look: icons, trailing controls on and off, subtitles, titles cut short,
// disabled rows.
RowSource varied_rows(int n) {
    // Since 5, 4 and 7 share no factor, the first 140 rows go through every combination of
    // trailing control, icon type and enabled state. A test that uses only 30 rows sees just part
    // of them.
    RowSource src;
    for (int i = 0; i < n; ++i) {
        quib_listview_item it = row(i % 5, i % 4 == 0 ? "A TITLE FAR TOO LONG FOR ITS ROW" : "ROW",
                                    i % 4, i % 7 == 3 ? 0 : 1);
        it.trailing_on = i % 2;
        if (i % 3 == 0) it.subtitle = "SUBTITLE";
        src.rows.push_back(it);
    }
    return src;
}

// The pixels of the widget's paint inside box (cut to the surface), and noise outside it.
std::vector<uint8_t> expected_in(const gfx::Rect &box, const std::vector<uint8_t> &painted,
                                 const std::vector<uint8_t> &noise) {
    // Works on bytes, so one function serves both depths; box positions become byte offsets
    // through the pitch. Both inputs must be copies of the whole buffer of the current surface.
    const int bytes = quib_ui_back_buf_bpp() / 8, pitch = quib_ui_back_buf_pitch();
    const int left = std::clamp(box.x, 0, quib_ui_width());
    // Clamped to at least left, so a box outside the surface gives a width of 0 and never a
    // negative one. For x 300 and width 200 on a surface 480 wide, 180 pixels are copied.
    const int right = std::clamp(box.x + box.w, left, quib_ui_width());
    std::vector<uint8_t> out = noise;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, quib_ui_height()); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * pitch + left * bytes;
        std::copy_n(painted.begin() + at, (right - left) * bytes, out.begin() + at);
    }
    return out;
}

TEST_P(ListClipTest, AnyClipBoxGivesThePixelsOfAPaintOfEveryRow) {
    struct Case {
        const char *name;
        int kind; // QUIB_W_LIST or QUIB_W_LISTVIEW
        bool horizontal;
        int item_h, count, scroll;
    } cases[] = {
        {"list, partial rows at both ends", QUIB_W_LIST, false, 44, 40, 517},
        {"list with rows lower than their text", QUIB_W_LIST, false, 5, 300, 123},
        {"lazy row with items narrower than their text", QUIB_W_LIST, true, 7, 300, 201},
        {"list view of every look", QUIB_W_LISTVIEW, false, 56, 30, 333},
        {"list view with rows lower than their icons", QUIB_W_LISTVIEW, false, 9, 200, 77},
    };
    // Along and across the lists, from a widget at (20, 30, 440, 660).
    const gfx::Rect boxes[] = {{20, 67, 440, 101}, {70, 33, 200, 400}, {430, 300, 100, 40},
                               {0, 0, 480, 31},    {20, 400, 440, 1},  {300, 650, 200, 100},
                               {37, 30, 3, 660}};
    RowSource rows = varied_rows(300);
    // Noise instead of a black page: a pixel wrongly written outside the box then differs from
    // what was there, even if it was written in black.
    fill_noise(7);
    const std::vector<uint8_t> noise = back_buf_copy();
    const auto restore = [](const std::vector<uint8_t> &bytes) {
        std::memcpy(quib_ui_back_buf(), bytes.data(), bytes.size());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListSource src;
        WidgetPtr w(
            c.kind == QUIB_W_LISTVIEW
                ? quib_listview_create(20, 30, 440, 660, c.count, row_fill, &rows, QUIB_SEL_SINGLE)
            : c.horizontal
                ? quib_lazyrow_create(20, 30, 440, 660, c.item_h, c.count, list_text, &src)
                : quib_lazycolumn_create(20, 30, 440, 660, c.item_h, c.count, list_text, &src));
        if (c.kind == QUIB_W_LISTVIEW) {
            // The height goes in before the offset, because the offset is clamped to a limit that
            // depends on the height.
            quib_listview_set_item_h(w.get(), c.item_h);
            // Row 8 is selected so that a band meets the boxes. At 56 high and offset 333 it
            // starts 448 - 333 = 115 below the view's top; at 9 high it covers 72 to 80 and is cut
            // by the offset 77.
            quib_listview_set_sel(w.get(), 8);
            quib_listview_set_scroll(w.get(), c.scroll);
        } else {
            quib_list_set_selected(w.get(), 13);
            quib_list_set_scroll(w.get(), c.scroll);
        }
        for (const gfx::Rect &box : boxes) {
            SCOPED_TRACE(testing::Message()
                         << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h);
            // Both paints must start from the same pixels: the lists have no background of their
            // own and the veil of a disabled row mixes with what lies beneath, so leftovers of the
            // last paint would change the result.
            restore(noise);
            quib_widget_draw(w.get()); // within the widget alone: every row the view considers
            const std::vector<uint8_t> painted = back_buf_copy();
            restore(noise);
            quib_gfx_clip_push(box.x, box.y, box.w, box.h);
            quib_widget_draw(w.get());
            quib_gfx_clip_pop();
            // Compares whole buffers, so one check covers both the pixels inside the box and the
            // untouched noise around it. The == inside EXPECT_TRUE keeps buffer contents out of a
            // failure message.
            EXPECT_TRUE(back_buf_copy() == expected_in(box, painted, noise));
        }
    }
}

// Names the runs "16bpp" and "32bpp". GoogleTest accepts only letters, digits and underscores in
// such names and needs them to be unique.
std::string depth_name(const testing::TestParamInfo<int> &param) {
    return std::to_string(param.param) + "bpp";
}

INSTANTIATE_TEST_SUITE_P(Depth, ListClipTest, testing::Values(16, 32), depth_name);

} // namespace
} // namespace quib::test
