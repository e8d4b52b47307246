// Paint registry and page painter: automatic and fixed z read through the public calls, the
// table's limits, and the painter's order, selection, regions and background read back from
// the back buffer at 16 and 32 bits per pixel.
//
// Sections: fixture, automatic z, custom callbacks and the table, painter order, region
// paint, page background.
#include "test_support.h"

#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace quib::test {
namespace {

// Colours exact at both depths, so a pixel read back names the entry that drew it.
constexpr uint32_t kRed = 0xF80000, kGreen = 0x00FC00, kBlue = 0x0000F8;
// Red and blue have their low three bits clear and green its low two, like the fill colours, so
// 16-bit storage loses nothing. It differs from all three, so a cleared pixel can't pass for a
// drawn one.
constexpr uint32_t kBg = 0x204080;

struct Area {
    // The right and bottom edges are exclusive: {100, 100, 40, 40} ends at pixel 139 both ways.
    int x, y, w, h;
};

// What one paint callback or custom widget fills, and a log of who drew in which order.
struct Fill {
    // Surface coordinates of what is drawn, which need not be the rectangle the entry was
    // registered with.
    Area area;
    uint32_t colour;
    // Null means the fill is not logged.
    std::vector<int> *log;
    int tag;
};

// Each run adds exactly one tag, after drawing, so the log lists callbacks in the order the
// painter called them.
void fill(const Fill &f) {
    quib_ui_fill_rect(f.area.x, f.area.y, f.area.w, f.area.h, f.colour);
    if (f.log) f.log->push_back(f.tag);
}

void paint_cb(void *user) {
    fill(*static_cast<const Fill *>(user));
}

// Ignoring the widget is what lets painted_at() draw somewhere other than the widget's own
// rectangle.
void widget_cb(quib_widget *, const quib_theme *, void *user) {
    fill(*static_cast<const Fill *>(user));
}

// [SECTION] fixture --------------------------------------------------------------------------

// Helpers are public so that tables of cases can build scenes through them.
class DrawTest : public SurfaceTest {
  public:
    // The widgets go before the base class tears down, and while fills_, which their callbacks
    // point into, still exists.
    void TearDown() override {
        free_widgets();
        SurfaceTest::TearDown();
    }
    // Clearing the list lets a test free its widgets between cases and TearDown() call this again
    // without a double free. Paint callbacks stay registered, so fills_ is left alone.
    void free_widgets() {
        for (quib_widget *w : widgets_) quib_widget_free(w);
        widgets_.clear();
    }

    // The fixture owns the widget from here on. A test may unregister it but must not free it
    // itself.
    quib_widget *keep(quib_widget *w) {
        EXPECT_NE(w, nullptr);
        widgets_.push_back(w);
        return w;
    }
    Fill *fill_of(Area a, uint32_t colour, int tag = 0) {
        return &fills_.emplace_back(Fill{a, colour, &log_, tag});
    }

    // A custom widget that draws nothing.
    quib_widget *plain() {
        return keep(quib_widget_custom_create(0, 0, 10, 10, nullptr, nullptr, nullptr));
    }
    quib_widget *row() { return keep(quib_row_create(0, 0, 200, 50, 0)); }
    quib_widget *column() { return keep(quib_column_create(0, 0, 200, 400, 0)); }
    // A custom widget over a that fills a with colour.
    quib_widget *painted(Area a, uint32_t colour, int tag = 0) {
        return keep(quib_widget_custom_create(a.x, a.y, a.w, a.h, widget_cb, nullptr,
                                              fill_of(a, colour, tag)));
    }
    // A widget that fills `drawn` whatever its own rectangle says.
    quib_widget *painted_at(Area own, Area drawn, uint32_t colour, int tag = 0) {
        return keep(quib_widget_custom_create(own.x, own.y, own.w, own.h, widget_cb, nullptr,
                                              fill_of(drawn, colour, tag)));
    }
    // A paint callback over a that fills a with colour.
    int custom(int z, Area a, uint32_t colour, int tag = 0) {
        // Returns the handle, or 0 when refused. The fixture doesn't record it, so a test that
        // needs the callback gone before its end unregisters it itself.
        return quib_draw_custom_register(z, a.x, a.y, a.w, a.h, paint_cb, fill_of(a, colour, tag));
    }

    std::vector<quib_widget *> widgets_;
    // A deque because emplace_back leaves existing elements where they are. The registry holds
    // pointers to these as user data, and a growing vector would leave them dangling.
    std::deque<Fill> fills_;
    // Entries pile up over all the paints of a test, so clear it before checking a second paint.
    std::vector<int> log_;
};

// Samples the four corner pixels and the centre, so a fill that falls short on one side is caught,
// but one that spills over is not. For {100, 100, 40, 40} it reads (100, 100), (139, 100), (100,
// 139), (139, 139) and (120, 120).
void expect_area(Area a, uint32_t colour, int bpp) {
    const Rgb want = stored(colour, bpp);
    for (auto [x, y] : {std::pair{a.x, a.y},
                        {a.x + a.w - 1, a.y},
                        {a.x, a.y + a.h - 1},
                        {a.x + a.w - 1, a.y + a.h - 1},
                        {a.x + a.w / 2, a.y + a.h / 2}})
        EXPECT_EQ(read_px(x, y), want) << "at " << x << ", " << y;
}

// [SECTION] automatic z ----------------------------------------------------------------------

TEST_F(DrawTest, PlainWidgetsRiseInTheirBandUpToItsTop) {
    std::vector<quib_widget *> ws;
    for (int i = 0; i < 20; ++i) ws.push_back(plain());
    // An automatic z is the number of earlier widgets in the same band, held at 15: the widget at
    // index 3 gets 3, and those at 15 to 19 all share 15.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(quib_widget_z(ws[i]), std::min(i, 15)) << i;
}

// Each case builds widgets and lists the z expected of each, queried in the order given (a
// z counts the others as they are stored when it is recomputed).
struct ZCase {
    const char *name;
    // Returns the widgets with their expected z instead of checking them, so the loop below does
    // the queries in list order.
    std::vector<std::pair<quib_widget *, int>> (*build)(DrawTest &);
};

// The numbers follow z = 16 * depth + rank, where depth is the count of registered layouts around
// the widget and rank the count of automatic widgets registered earlier in that band.
TEST_F(DrawTest, DepthBandsFollowRegisteredLayouts) {
    const ZCase cases[] = {
        {"children of a registered row",
         [](DrawTest &d) {
             quib_widget *r = d.row(), *a = d.plain(), *b = d.plain();
             quib_layout_add(r, a);
             quib_layout_add(r, b);
             return std::vector<std::pair<quib_widget *, int>>{{r, 0}, {a, 16}, {b, 17}};
         }},
        {"a row in a column",
         [](DrawTest &d) {
             // The row is one layout deep and the widget two, each first in its band: 16 * 1 + 0
             // and 16 * 2 + 0.
             quib_widget *c = d.column(), *r = d.row(), *a = d.plain();
             quib_layout_add(c, r);
             quib_layout_add(r, a);
             return std::vector<std::pair<quib_widget *, int>>{{c, 0}, {r, 16}, {a, 32}};
         }},
        {"an unregistered layout gives no depth",
         [](DrawTest &d) {
             quib_widget *r = d.row(), *a = d.plain();
             quib_layout_add(r, a);
             quib_draw_widget_unregister(r);
             return std::vector<std::pair<quib_widget *, int>>{{a, 0}, {r, 0}};
         }},
        {"children registered before their layout",
         [](DrawTest &d) {
             quib_widget *a = d.plain(), *b = d.plain(), *r = d.row();
             quib_layout_add(r, a);
             quib_layout_add(r, b);
             // The children are queried before the row so that they already sit in band 1 when the
             // row counts band 0, which leaves it 0.
             return std::vector<std::pair<quib_widget *, int>>{{a, 16}, {b, 17}, {r, 0}};
         }},
        {"a plain widget after a nested one stays in band 0",
         [](DrawTest &d) {
             quib_widget *r = d.row(), *a = d.plain();
             quib_layout_add(r, a);
             // Only the row counts for b, as a is in band 1, hence 1 and not 2.
             quib_widget *b = d.plain();
             return std::vector<std::pair<quib_widget *, int>>{{r, 0}, {a, 16}, {b, 1}};
         }},
        {"a widget in two layouts takes its depth from the first registered",
         [](DrawTest &d) {
             // The column is registered before the row, so a is one layout deep although the row
             // would make it two. It shares band 1 with the row, which came earlier: 16 + 1.
             quib_widget *c = d.column(), *r = d.row(), *a = d.plain();
             quib_layout_add(c, r);
             quib_layout_add(r, a);
             quib_layout_add(c, a);
             return std::vector<std::pair<quib_widget *, int>>{{c, 0}, {r, 16}, {a, 17}};
         }},
        {"fixed widgets and custom callbacks are not counted",
         [](DrawTest &d) {
             quib_widget *a = d.plain(), *f = d.plain();
             // The fixed value equals what b must get by itself. Were f or the callback counted as
             // well as a, b would come out at 2 or 3.
             quib_widget_set_z(f, 1);
             EXPECT_GT(d.custom(0, {0, 0, 5, 5}, kRed), 0);
             quib_widget *b = d.plain();
             return std::vector<std::pair<quib_widget *, int>>{{a, 0}, {f, 1}, {b, 1}};
         }},
        {"two layouts holding each other stop at the level cut",
         [](DrawTest &d) {
             quib_widget *r = d.row(), *c = d.column();
             EXPECT_EQ(quib_layout_add(r, c), 0);
             EXPECT_EQ(quib_layout_add(c, r), -1); // the adder refuses; the record still may
             // Writes the child array directly, as this is the only way to build the loop that
             // quib_layout_add has just refused. The depth walk must still end, with both layouts
             // in band 15.
             c->children[c->nchild++] = r;
             return std::vector<std::pair<quib_widget *, int>>{{r, 15 * 16}, {c, 15 * 16 + 1}};
         }},
    };
    for (const ZCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [w, z] : c.build(*this)) EXPECT_EQ(quib_widget_z(w), z);
        // Widgets left over would count in band 0 of the next case. The callback one case
        // registers may stay, since callbacks are not counted.
        free_widgets();
    }
}

// A chain of n layouts, each in the one before, with a widget in the innermost: depth n up to
// 7; from 8 on, the layout reached at the last level counts as 7 more.
TEST_F(DrawTest, NestedLayoutChainsAreCutAtTheLastLevel) {
    const struct { int layouts, band; } cases[] = {{1, 1}, {2, 2}, {7, 7}, {8, 15}, {12, 15}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layouts);
        quib_widget *outer = row();
        // Builds from the outside in: after each pass outer is the innermost layout so far, the
        // one that finally takes the leaf.
        for (int i = 1; i < c.layouts; ++i) {
            quib_widget *inner = row();
            quib_layout_add(outer, inner);
            outer = inner;
        }
        quib_widget *leaf = plain();
        quib_layout_add(outer, leaf);
        // Dividing by 16 drops the rank. In the chain of 12 the inner layouts are cut to band 15
        // too, so the leaf need not be first there.
        EXPECT_EQ(quib_widget_z(leaf) / 16, c.band);
        free_widgets();
    }
}

TEST_F(DrawTest, FixedZHoldsWhateverTheNestingUntilCleared) {
    quib_widget *r = row(), *w = plain();
    quib_layout_add(r, w);
    quib_widget_set_z(w, 5);
    EXPECT_EQ(quib_widget_z(w), 5);
    quib_widget_clear_z(w);
    // One registered layout around it and nobody earlier in band 1: 16 * 1 + 0.
    EXPECT_EQ(quib_widget_z(w), 16);
    quib_widget_set_z(w, -1);
    EXPECT_EQ(quib_widget_z(w), 16) << "a negative z leaves an automatic z automatic";
    quib_widget_set_z(w, 7);
    quib_widget_set_z(w, -1);
    EXPECT_EQ(quib_widget_z(w), 7) << "and a fixed one as it was";
    quib_widget_set_z(w, 0);
    EXPECT_EQ(quib_widget_z(w), 0) << "zero is a fixed z like any other";
}

// Clearing recomputes at once: a later widget of band 0 must not count the old fixed value.
TEST_F(DrawTest, ClearedZIsStoredForTheOthersToCount) {
    quib_widget *r = row(), *w = plain();
    quib_layout_add(r, w);
    quib_widget_set_z(w, 5);
    quib_widget *b = plain();
    // No z of w is read between this and the query of b, as that could refresh it. A stale 5 would
    // fall in band 0 and make b count both r and w, giving 2 instead of 1.
    quib_widget_clear_z(w);
    EXPECT_EQ(quib_widget_z(b), 1);
}

TEST_F(DrawTest, UnregisteredAndNullWidgetsHaveNoZ) {
    quib_widget *w = plain();
    quib_draw_widget_unregister(w);
    EXPECT_EQ(quib_draw_widget_registered(w), 0);
    // Dropped, not kept for later: after the registration below the z is 0, not 9.
    quib_widget_set_z(w, 9);
    EXPECT_EQ(quib_widget_z(w), 0);
    quib_draw_widget_set_view(w, nullptr);
    quib_widget_clear_z(w);
    EXPECT_EQ(quib_widget_z(w), 0);
    quib_draw_widget_register(w);
    EXPECT_EQ(quib_widget_z(w), 0) << "the fixed z was never stored";

    quib_draw_widget_register(nullptr);
    quib_draw_widget_unregister(nullptr);
    quib_widget_set_z(nullptr, 3);
    quib_widget_clear_z(nullptr);
    EXPECT_EQ(quib_draw_widget_registered(nullptr), 0);
    EXPECT_EQ(quib_widget_z(nullptr), 0);
}

TEST_F(DrawTest, RegisteringTwiceKeepsOneEntry) {
    quib_widget *w = plain();
    quib_draw_widget_register(w);
    // A single removal must be enough. A duplicate entry would leave the widget registered.
    quib_draw_widget_unregister(w);
    EXPECT_EQ(quib_draw_widget_registered(w), 0);
}

TEST_F(DrawTest, RegisteringAgainComesLater) {
    quib_widget *a = plain(), *b = plain();
    quib_draw_widget_unregister(a);
    quib_draw_widget_register(a);
    // With a moved to the end, b has nothing before it and a counts b.
    EXPECT_EQ(quib_widget_z(b), 0);
    EXPECT_EQ(quib_widget_z(a), 1);
}

// [SECTION] custom callbacks and the table ----------------------------------------------------

TEST_F(DrawTest, CustomHandlesCountUpAndAreNeverReused) {
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), 1);
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), 2);
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), 3);
    quib_draw_unregister(2);
    // Unregistering a handle twice, or 0 or a negative one, must not remove another entry: handle
    // 3 still answers at the end.
    quib_draw_unregister(2);
    quib_draw_unregister(0);
    quib_draw_unregister(-1);
    // The freed slot may be filled again but the number goes on to 4, so a stale handle 2 can't
    // reach the new entry.
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), 4);
    EXPECT_EQ(quib_draw_set_z(2, 1), -1) << "an unregistered handle is gone";
    EXPECT_EQ(quib_draw_set_z(3, 1), 0);
}

TEST_F(DrawTest, RefusedCustomRegistrationsTakeNoHandle) {
    const struct {
        const char *name;
        int w, h;
        quib_draw_paint_fn fn;
    } cases[] = {{"no callback", 5, 5, nullptr},
                 {"zero width", 0, 5, paint_cb},
                 {"zero height", 5, 0, paint_cb},
                 {"negative width", -3, 5, paint_cb},
                 {"negative height", 5, -1, paint_cb}};
    Fill *f = fill_of({0, 0, 5, 5}, kRed);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quib_draw_custom_register(0, 0, 0, c.w, c.h, c.fn, f), 0);
    }
    // The first success gets handle 1, which shows that the five refusals used up no number.
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), 1);
}

TEST_F(DrawTest, CustomSetZRefusesBadHandlesAndNegativeZ) {
    const int id = custom(0, {0, 0, 5, 5}, kRed);
    const struct {
        // Setting a negative z is refused here, whereas registering a callback with one is
        // accepted and counts as 0.
        int id, z, result;
    } cases[] = {{0, 3, -1}, {-1, 3, -1}, {id, -1, -1}, {id + 1, 3, -1}, {id, 3, 0}, {id, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " z " << c.z);
        EXPECT_EQ(quib_draw_set_z(c.id, c.z), c.result);
    }
}

TEST_F(DrawTest, FullTableRefusesEveryKind) {
    // Two entries a pass fill the table exactly, which relies on an even limit. Widgets take slots
    // but no handles, so the callbacks still count 1, 2, 3.
    for (int i = 0; i < QUIB_DRAW_MAX_ENTRIES / 2; ++i) {
        plain();
        ASSERT_EQ(custom(0, {0, 0, 5, 5}, kRed), i + 1);
    }
    // The widget is still created when the table is full, it just isn't registered, and it can be
    // registered once a slot is free.
    quib_widget *late = plain();
    EXPECT_EQ(quib_draw_widget_registered(late), 0);
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), 0);
    quib_draw_unregister(7);
    // The handle follows the last one given out, so the refusal just above used none.
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), QUIB_DRAW_MAX_ENTRIES / 2 + 1);
    quib_draw_unregister(8);
    quib_draw_widget_register(late);
    EXPECT_EQ(quib_draw_widget_registered(late), 1);
}

TEST_F(DrawTest, NullViewIsNotEntered) {
    EXPECT_EQ(quib_draw_view_entered(nullptr), 0);
    quib_draw_view_register(nullptr);
    quib_draw_view_unregister(nullptr);
    quib_draw_view_set_z(nullptr, 4);
    EXPECT_EQ(custom(0, {0, 0, 5, 5}, kRed), 1) << "nothing took a slot or a handle";
}

// [SECTION] painter order --------------------------------------------------------------------

class DrawPaintTest : public DrawTest, public testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        DrawTest::SetUp();
        init_surface(480, 720, GetParam());
        quib_ui_set_refresh_always_max(1);
        // A fixed background keeps the expected pixels independent of the theme.
        quib_ui_set_page_bg(kBg);
    }
    int bpp() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Depths, DrawPaintTest, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int> &i) {
                             return std::to_string(i.param) + "bpp";
                         });

constexpr Area kSpot{100, 100, 40, 40};

// Every case stacks entries over the same spot and names the colour that must end on top.
struct OrderCase {
    const char *name;
    // Registers the entries and returns the expected top colour. Painting and clearing up are left
    // to the test.
    uint32_t (*build)(DrawPaintTest &);
};

const OrderCase kOrderCases[] = {
    {"equal z: registration order",
     [](DrawPaintTest &t) {
         t.custom(2, kSpot, kRed);
         t.custom(2, kSpot, kGreen);
         return kGreen;
     }},
    {"higher z on top of a later lower one",
     [](DrawPaintTest &t) {
         t.custom(3, kSpot, kRed);
         // Red has the higher z but was registered first, so sorting by registration alone would
         // show green.
         t.custom(1, kSpot, kGreen);
         return kRed;
     }},
    {"a negative z counts as 0",
     [](DrawPaintTest &t) {
         t.custom(0, kSpot, kRed);
         t.custom(-5, kSpot, kGreen);
         return kGreen;
     }},
    {"set_z raises an earlier callback",
     [](DrawPaintTest &t) {
         const int id = t.custom(0, kSpot, kRed);
         t.custom(0, kSpot, kGreen);
         EXPECT_EQ(quib_draw_set_z(id, 1), 0);
         return kRed;
     }},
    {"widget then callback at equal z",
     [](DrawPaintTest &t) {
         t.painted(kSpot, kRed);
         t.custom(0, kSpot, kGreen);
         return kGreen;
     }},
    {"callback then widget at equal z",
     [](DrawPaintTest &t) {
         t.custom(0, kSpot, kRed);
         // The callback isn't counted, so the widget gets z 0 as well and the tie goes to the
         // later registration.
         t.painted(kSpot, kGreen);
         return kGreen;
     }},
    {"fixed higher z over an automatic one registered later",
     [](DrawPaintTest &t) {
         quib_widget_set_z(t.painted(kSpot, kRed), 5);
         t.painted(kSpot, kGreen);
         return kRed;
     }},
    {"cleared z goes back under a later widget",
     [](DrawPaintTest &t) {
         quib_widget *w = t.painted(kSpot, kRed);
         quib_widget_set_z(w, 5);
         t.painted(kSpot, kGreen);
         quib_widget_clear_z(w);
         return kGreen;
     }},
    {"a row's child over a later plain widget",
     [](DrawPaintTest &t) {
         quib_widget *r = t.row();
         // The child is in band 1 with z 16 and the later plain widget gets 1, so red wins in
         // spite of the order.
         quib_layout_add(r, t.painted(kSpot, kRed));
         t.painted(kSpot, kGreen);
         return kRed;
     }},
    {"a widget in two layouts takes its depth from the first registered",
     [](DrawPaintTest &t) {
         quib_widget *c = t.column(), *r = t.row();
         quib_layout_add(c, r);
         // Red gets 16 * 2 = 32. Green, at depth 1 with the row before it, gets 17.
         quib_layout_add(r, t.painted(kSpot, kRed)); // depth 2
         quib_widget *both = t.painted(kSpot, kGreen);
         quib_layout_add(r, both);
         quib_layout_add(c, both); // the column comes first in the table: depth 1
         return kRed;
     }},
    {"a widget moved into a layout leaves its band within the same paint",
     [](DrawPaintTest &t) {
         t.custom(1, kSpot, kRed);
         quib_widget *a = t.plain();
         t.painted(kSpot, kGreen); // z 1 while a is in band 0, z 0 once a has left it
         // With a still counted, green would tie with the callback at z 1 and win as the later
         // one. The row is registered after green, so it adds nothing to green's count.
         quib_layout_add(t.row(), a);
         return kRed;
     }},
    {"unregistered callback not drawn",
     [](DrawPaintTest &t) {
         t.custom(0, kSpot, kRed);
         quib_draw_unregister(t.custom(0, kSpot, kGreen));
         return kRed;
     }},
    {"unregistered widget not drawn",
     [](DrawPaintTest &t) {
         t.painted(kSpot, kRed);
         quib_draw_widget_unregister(t.painted(kSpot, kGreen));
         return kRed;
     }},
};

TEST_P(DrawPaintTest, OverdrawShowsPaintOrder) {
    for (const OrderCase &c : kOrderCases) {
        SCOPED_TRACE(c.name);
        const uint32_t top = c.build(*this);
        quib_ui_paint_full();
        expect_area(kSpot, top, bpp());
        expect_area({0, 0, 10, 10}, kBg, bpp());
        free_widgets();
        // Handles keep rising from case to case, and the table's thirteen callbacks stay well
        // below 64. Raise the bound if added cases register more than 63 in all.
        for (int id = 1; id < 64; ++id) quib_draw_unregister(id);
    }
}

// Removal moves the last entry into the freed slot; the order painted must not follow it.
TEST_P(DrawPaintTest, RemovalInTheMiddleKeepsThePaintOrder) {
    std::vector<int> ids;
    // Even tags get z 0 and odd ones z 1. The widget with tag 6 has an automatic z of 0, so it
    // belongs after 4 and before 1.
    for (int tag = 0; tag < 6; ++tag) ids.push_back(custom(tag % 2, kSpot, kRed, tag));
    quib_widget *w = painted(kSpot, kGreen, 6);
    quib_draw_unregister(ids[1]);
    quib_ui_paint_full();
    // Tag 6 was the last entry and moves into the slot of tag 1. Painting by slot within a z would
    // give 0, 6, 2, 4.
    EXPECT_EQ(log_, (std::vector<int>{0, 2, 4, 6, 3, 5}));
    quib_draw_widget_unregister(w);
    quib_draw_unregister(ids[2]);
    log_.clear();
    quib_ui_paint_full();
    EXPECT_EQ(log_, (std::vector<int>{0, 4, 3, 5}));
    expect_area(kSpot, kRed, bpp());
}

TEST_P(DrawPaintTest, OnlyWidgetsOfTheActiveActivityArePainted) {
    quib_ui_activity_push(3);
    // The widget belongs to activity 3, the one on top when it was created, and shows only while
    // that one is active.
    painted(kSpot, kRed);
    quib_ui_activity_push(4);
    custom(0, {0, 0, 10, 10}, kBlue);
    quib_ui_paint_full();
    expect_area(kSpot, kBg, bpp());
    expect_area({0, 0, 10, 10}, kBlue, bpp()); // custom callbacks belong to every page
    quib_ui_activity_pop();
    quib_ui_paint_full();
    expect_area(kSpot, kRed, bpp());
    quib_ui_activity_pop();
    quib_ui_paint_full();
    expect_area(kSpot, kBg, bpp()); // an empty stack is activity 0, a page of its own
}

// [SECTION] region paint ---------------------------------------------------------------------

TEST_P(DrawPaintTest, RegionPaintDrawsOverlappingEntriesWhole) {
    constexpr Area entry{100, 100, 50, 50};
    const struct {
        const char *name;
        Area region;
        bool drawn;
    } cases[] = {
        {"touching the right edge", {150, 100, 20, 20}, false},
        {"touching the left edge", {80, 110, 20, 20}, false},
        {"touching the top edge", {110, 80, 20, 20}, false},
        {"touching the bottom edge", {110, 150, 20, 20}, false},
        {"touching a corner", {150, 150, 10, 10}, false},
        {"one pixel over a corner", {149, 149, 10, 10}, true},
        {"inside", {110, 110, 5, 5}, true},
        {"all around", {50, 50, 200, 200}, true},
    };
    for (bool as_widget : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (as_widget ? " (widget)" : " (callback)"));
            // Zeroed pixels match neither the background nor the entry, so untouched ones can be
            // told from cleared ones, and nothing remains from the previous pass.
            std::memset(quib_ui_back_buf(), 0,
                        static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height());
            quib_widget *w = as_widget ? painted(entry, kRed) : nullptr;
            const int id = as_widget ? 0 : custom(0, entry, kRed);
            const Area r = c.region;
            quib_ui_invalidate(r.x, r.y, r.w, r.h);
            if (c.drawn) {
                // The whole entry is checked, not its overlap: for the region at (149, 149) even
                // the pixel at (100, 100) must be red.
                expect_area(entry, kRed, bpp());
            } else {
                expect_area(r, kBg, bpp());
                expect_area({entry.x + 10, entry.y + 10, 30, 30}, 0, bpp());
                EXPECT_EQ(raw_px(r.x - 1, r.y - 1), 0u) << "the fill keeps to the region";
            }
            // One of these has nothing to do on each pass, w being null or id 0, and both calls
            // accept that.
            quib_draw_widget_unregister(w);
            quib_draw_unregister(id);
        }
}

// Only the region paint reads entry rectangles: the full paint draws every entry of the page,
// also widgets off the surface (whose own clip then hides what they paint).
TEST_P(DrawPaintTest, RectanglesDecideRegionPaintsOnly) {
    constexpr Area spot{10, 10, 20, 20};
    painted_at({-100, 10, 20, 20}, spot, kRed, 1);
    painted_at({10, 900, 20, 20}, spot, kGreen, 2);
    // Registered directly because custom() uses one area both as the rectangle and as the fill.
    // Its z of 5 puts it above the two widgets at 0 and 1, hence the order 1, 2, 3 and blue on
    // top.
    quib_draw_custom_register(5, -100, -100, 10, 10, paint_cb, fill_of(spot, kBlue, 3));
    quib_ui_invalidate(spot.x, spot.y, spot.w, spot.h);
    EXPECT_TRUE(log_.empty());
    expect_area(spot, kBg, bpp());
    quib_ui_paint_full();
    EXPECT_EQ(log_, (std::vector<int>{1, 2, 3}));
    expect_area(spot, kBlue, bpp());
}

TEST_P(DrawPaintTest, EmptyInvalidateDrawsAndPresentsNothing) {
    // Covers the whole surface, so any region painted at all would run it and leave a tag in the
    // log.
    custom(0, {0, 0, 480, 720}, kRed);
    const struct { int w, h; } cases[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        quib_gfx_mark_dirty(100, 100, 10, 10); // not even what is already dirty
        const uint64_t frames = quib_ui_frames_presented();
        quib_ui_invalidate(0, 0, c.w, c.h);
        EXPECT_EQ(quib_ui_frames_presented(), frames);
        EXPECT_EQ(raw_px(0, 0), 0u);
        EXPECT_TRUE(log_.empty());
    }
    const uint64_t frames = quib_ui_frames_presented();
    // The smallest region that isn't empty, as a control: it presents one frame, so the silence
    // above is due to the sizes.
    quib_ui_invalidate(0, 0, 1, 1);
    EXPECT_EQ(quib_ui_frames_presented(), frames + 1);
    EXPECT_EQ(read_px(0, 0), stored(kRed, bpp()));
}

// [SECTION] page background ------------------------------------------------------------------

TEST_P(DrawPaintTest, FullPaintClearsTheWholeSurface) {
    std::memset(quib_ui_back_buf(), 0xA5,
                static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height());
    const uint64_t frames = quib_ui_frames_presented();
    quib_ui_paint_full();
    EXPECT_EQ(quib_ui_frames_presented(), frames + 1);
    const Rgb want = stored(kBg, bpp());
    // Counting mismatches checks all 345,600 pixels and reports one failure at most, not one per
    // pixel.
    int wrong = 0;
    for (int y = 0; y < quib_ui_height(); ++y)
        for (int x = 0; x < quib_ui_width(); ++x) wrong += read_px(x, y) != want;
    EXPECT_EQ(wrong, 0);
}

TEST_F(DrawTest, PageBackgroundFollowsTheThemeUntilSet) {
    // This test uses the plain fixture since DrawPaintTest sets a page background in SetUp(),
    // which would hide the theme's.
    init_surface(480, 720, 32);
    quib_theme_set_mode(QUIB_THEME_LIGHT);
    const uint32_t light = quib_theme_get()->bg;
    EXPECT_EQ(quib_ui_page_bg(), light);
    quib_theme_set_mode(QUIB_THEME_DARK);
    const uint32_t dark = quib_theme_get()->bg;
    // If both modes had the same background, the checks that it follows the theme would prove
    // nothing.
    ASSERT_NE(dark, light);
    EXPECT_EQ(quib_ui_page_bg(), dark);
    quib_ui_paint_full();
    expect_area({0, 0, 480, 720}, dark, 32);

    quib_ui_set_page_bg(0);
    // The mode changes after the background is set, so a page still following the theme would turn
    // to the light colour here.
    quib_theme_set_mode(QUIB_THEME_LIGHT);
    EXPECT_EQ(quib_ui_page_bg(), 0u) << "black is a setting, not unset";
    quib_ui_paint_full();
    expect_area({0, 0, 480, 720}, 0, 32);
}

} // namespace
} // namespace quib::test
