// quib_ui_dialog: the card's and the sheet's geometry, the dimmed screen and the card's
// pixels at 16 and 32 bpp, the tap rules of the show loop driven by taps from another thread,
// the whole back buffer put back byte for byte on every answer, the capture buffer kept
// until the geometry changes, the input dialog's text copied back whatever the keyboard
// answers, list selection, and the sheet's rows and answers.
//
// Sections: [SECTION] helpers, [SECTION] records, [SECTION] geometry, [SECTION] pixels,
// [SECTION] message dialog, [SECTION] modal background, [SECTION] list dialog,
// [SECTION] input dialog, [SECTION] sheet.
#include "quib_ui_dialog.h"

#include "internal/quib_capture.h"
#include "internal/quib_ui_dialog_testing.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "quib_ui_sys.h"
#include "quib_ui_theme.h"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quib::test {
namespace {

using namespace std::chrono_literals;
using dialog::Layout;
using dialog::Metrics;

// [SECTION] helpers --------------------------------------------------------------------------

struct Pt {
    int x, y;
};

// On 480x720 with the built-in font: the one-line card's buttons, points on the card that
// belong to no control, and the keyboard's keys.
constexpr Pt kOk{318, 392}, kCancel{161, 392}, kOutside{1, 1};
constexpr Pt kTitle{100, 310}, kBetween{240, 392}, kMarginLeft{80, 392}, kAboveBand{318, 365};
constexpr Pt kKeyA{20, 584}, kKeyClose{20, 680}, kKeyOk{400, 680}, kAboveKeys{100, 300};

void tap(Pt p) {
    quib_input_inject(QUIB_EV_TAP, p.x, p.y);
}
void swipe_back() {
    quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_BACK, 200);
}

// Rescues a loop under test with a tap outside the card (above the sheet), which ends an open
// keyboard as well.
struct Watchdog : quib::test::Watchdog {
    Watchdog() : quib::test::Watchdog([] { tap(kOutside); }) {}
};

// A driver that only taps and swipes, in order, once the modal is open.
TapDriver script_of(std::vector<Pt> taps) {
    return TapDriver(modal_takes_taps, [taps = std::move(taps)](TapDriver &) {
        for (Pt p : taps) p.x < 0 ? swipe_back() : tap(p);
    });
}
constexpr Pt kSwipe{-1, -1}; // in a script: a back swipe

// Shows the dialog under a watchdog; false when the watchdog had to end it.
bool show(quib_dialog *d) {
    Watchdog dog;
    quib_dialog_show(d);
    return !dog.stop();
}

int open_sheet(quib_sheet *s, bool *ended_by_itself) {
    Watchdog dog;
    const int r = quib_sheet_open(s);
    *ended_by_itself = !dog.stop();
    return r;
}

struct DialogDeleter {
    void operator()(quib_dialog *d) const { quib_dialog_free(d); }
};
struct SheetDeleter {
    void operator()(quib_sheet *s) const { quib_sheet_free(s); }
};
using DialogPtr = std::unique_ptr<quib_dialog, DialogDeleter>;
using SheetPtr = std::unique_ptr<quib_sheet, SheetDeleter>;

DialogPtr make_dialog(int kind, const char *title, std::vector<const char *> items = {},
                      int selected = -1) {
    DialogPtr d(quib_dialog_create(kind, title));
    if (!items.empty())
        quib_dialog_set_items(d.get(), items.data(), static_cast<int>(items.size()), selected);
    return d;
}

SheetPtr make_sheet(int rows, int height = 0) {
    SheetPtr s(quib_sheet_create("Share", height));
    for (int i = 0; i < rows; ++i)
        quib_sheet_add_item(s.get(), ("row " + std::to_string(i)).c_str());
    return s;
}

class DialogTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface(480, 720, 16);
        quib_ui_set_refresh_always_max(1);
    }
};

// [SECTION] records --------------------------------------------------------------------------

TEST_F(DialogTest, CreateCopiesAndCutsTheTitle) {
    const std::string long_title(200, 't');
    DialogPtr d = make_dialog(QUIB_DLG_LIST, long_title.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, QUIB_DLG_LIST);
    EXPECT_EQ(std::string(d->title), long_title.substr(0, 95));
    EXPECT_EQ(d->selected, -1);
    EXPECT_EQ(d->result, 0);
    EXPECT_EQ(d->done, 0);
    EXPECT_EQ(d->has_input, 0);
    EXPECT_EQ(d->caller_input, nullptr);
    DialogPtr untitled = make_dialog(7, nullptr);
    EXPECT_STREQ(untitled->title, "");
}

TEST_F(DialogTest, SetItemsSkipsNullsAndKeepsThirtyTwo) {
    DialogPtr d = make_dialog(QUIB_DLG_LIST, "t", {"a", nullptr, "b"}, 5);
    EXPECT_EQ(d->count, 2);
    EXPECT_STREQ(d->items[0], "a");
    EXPECT_STREQ(d->items[1], "b");
    EXPECT_EQ(d->selected, 5); // stored as given
    const std::string long_item(100, 'x');
    std::vector<const char *> many(40, long_item.c_str());
    quib_dialog_set_items(d.get(), many.data(), 40, 1);
    EXPECT_EQ(d->count, 32);
    EXPECT_EQ(std::string(d->items[31]), long_item.substr(0, 63));
    quib_dialog_set_items(d.get(), nullptr, 3, 2);
    EXPECT_EQ(d->count, 0);
    EXPECT_EQ(d->selected, 2);
    quib_dialog_set_items(nullptr, many.data(), 3, 0); // nothing, no crash
}

TEST_F(DialogTest, NullArgumentsDoNothing) {
    quib_dialog_show(nullptr);
    quib_dialog_close(nullptr);
    quib_dialog_free(nullptr);
    quib_dialog_set_ime(nullptr, nullptr);
    EXPECT_EQ(quib_dialog_result(nullptr), 0);
    EXPECT_EQ(quib_dialog_confirm(nullptr), 0);
    EXPECT_EQ(quib_sheet_open(nullptr), -1);
    EXPECT_EQ(quib_sheet_add_item(nullptr, "a"), -1);
    quib_sheet_free(nullptr);
    DialogPtr d = make_dialog(QUIB_DLG_INPUT, "t");
    quib_dialog_set_ime(d.get(), nullptr);
    EXPECT_EQ(d->has_input, 0);
    quib_dialog_close(d.get());
    EXPECT_EQ(d->done, 1);
    EXPECT_EQ(quib_dialog_active(), 0);
}

TEST_F(DialogTest, SheetRecords) {
    SheetPtr s(quib_sheet_create(nullptr, -5));
    EXPECT_STREQ(s->title, "");
    EXPECT_EQ(s->height, 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(quib_sheet_add_item(s.get(), i ? "r" : nullptr), i);
    EXPECT_EQ(quib_sheet_add_item(s.get(), "33rd"), -1);
    EXPECT_STREQ(s->items[0], "");
    EXPECT_EQ(s->count, 32);
}

// [SECTION] geometry -------------------------------------------------------------------------

// The OK button's centre, as a tap aims at it.
Pt ok_centre(const Layout &l) {
    return {l.x + 36 + l.btn_w + l.btn_w / 2, l.btn_y + l.btn_h / 2};
}

TEST_F(DialogTest, TheKitsMetricsAreTheBuiltInFontsBelowTheStatusBar) {
    const Metrics m = dialog::current_metrics();
    EXPECT_EQ(m.W, 480);
    EXPECT_EQ(m.H, 720);
    EXPECT_EQ(m.S, 28);
    EXPECT_EQ(m.T, 14);
    EXPECT_EQ(m.B, 14);
    quib_ui_set_fullscreen(1);
    EXPECT_EQ(dialog::current_metrics().S, 0);
}

TEST_F(DialogTest, CardGeometry) {
    struct Case {
        const char *name;
        int kind, count;
        Metrics m;
        Layout want;
    };
    const Case cases[] = {
        {"one line below a 28-row bar",
         QUIB_DLG_MESSAGE,
         1,
         {480, 720, 28, 14, 14},
         {66, 282, 348, 156, 332, 48, 370, 144, 44}},
        {"no line counts as one",
         QUIB_DLG_MESSAGE,
         0,
         {480, 720, 28, 14, 14},
         {66, 282, 348, 156, 332, 48, 370, 144, 44}},
        {"input, the kit's bar",
         QUIB_DLG_INPUT,
         0,
         {480, 720, 0, 14, 14},
         {66, 282, 348, 156, 332, 48, 370, 144, 44}},
        {"any other kind is a message",
         3,
         1,
         {480, 720, -4, 14, 14},
         {66, 282, 348, 156, 332, 48, 370, 144, 44}},
        {"three list rows, no buttons",
         QUIB_DLG_LIST,
         3,
         {480, 720, 28, 14, 14},
         {66, 251, 348, 218, 301, 48, 461, 144, 44}},
        {"32 lines cut below the bar",
         QUIB_DLG_MESSAGE,
         32,
         {480, 720, 28, 14, 14},
         {66, 28, 348, 672, 78, 48, 798, 144, 44}},
        {"300 wide",
         QUIB_DLG_MESSAGE,
         1,
         {300, 720, 28, 14, 14},
         {20, 282, 260, 156, 332, 48, 370, 100, 44}},
        {"387 wide is still cut",
         QUIB_DLG_MESSAGE,
         1,
         {387, 720, 0, 14, 14},
         {20, 282, 347, 156, 332, 48, 370, 143, 44}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quib_dialog d{};
        d.kind = c.kind;
        d.count = c.count;
        const Layout l = dialog::layout_of(d, c.m);
        EXPECT_EQ(l.x, c.want.x);
        EXPECT_EQ(l.y, c.want.y);
        EXPECT_EQ(l.w, c.want.w);
        EXPECT_EQ(l.h, c.want.h);
        EXPECT_EQ(l.content_y, c.want.content_y);
        EXPECT_EQ(l.row_h, 48);
        EXPECT_EQ(l.btn_y, c.want.btn_y);
        EXPECT_EQ(l.btn_w, c.want.btn_w);
        EXPECT_EQ(l.btn_h, 44);
    }
}

// The check program aims its tap at (318, 392) from its own copy of this layout: the kit's
// card must put OK's centre there, with the bar the kit uses and with a 28-row one.
TEST_F(DialogTest, InputDialogOkCentreIsWhereTheCheckProgramTaps) {
    DialogPtr d = make_dialog(QUIB_DLG_INPUT, "Name");
    for (int bar : {0, 28}) {
        SCOPED_TRACE(bar);
        Metrics m = dialog::current_metrics();
        m.S = bar;
        const Pt p = ok_centre(dialog::layout_of(*d, m));
        EXPECT_EQ(p.x, 318);
        EXPECT_EQ(p.y, 392);
    }
}

TEST_F(DialogTest, SheetGeometry) {
    struct Case {
        const char *name;
        int rows, height, bar;
        dialog::SheetLayout want;
    };
    const Case cases[] = {
        {"three rows", 3, 0, 28, {506, 214, 556}},
        {"three rows, the kit's bar", 3, 0, 0, {506, 214, 556}},
        {"requested 600", 3, 600, 28, {120, 600, 170}},
        {"requested 1000, cut below the bar", 3, 1000, 28, {48, 672, 98}},
        {"requested 1000, the kit's bar", 3, 1000, 0, {20, 700, 70}},
        {"no rows", 0, 0, 28, {602, 118, 652}},
        {"a small request gives the rows' height", 3, 50, 28, {506, 214, 556}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SheetPtr s = make_sheet(c.rows, c.height);
        const dialog::SheetLayout p = dialog::sheet_layout_of(*s, {480, 720, c.bar, 14, 14});
        EXPECT_EQ(p.top, c.want.top);
        EXPECT_EQ(p.height, c.want.height);
        EXPECT_EQ(p.rows_y, c.want.rows_y);
    }
}

// [SECTION] pixels ---------------------------------------------------------------------------

// True when some pixel of (x, y, w, h) is stored as colour.
bool any_px(int x, int y, int w, int h, uint32_t colour) {
    const Rgb want = stored(colour, quib_ui_back_buf_bpp());
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (read_px(i, j) == want) return true;
    return false;
}

// What a pixel of colour looks like after the modal's dimming.
Rgb dimmed(uint32_t colour) {
    quib_ui_fill_rect(0, 0, 1, 1, colour);
    quib_ui_fill_rect_alpha(0, 0, 1, 1, 0, 150);
    return read_px(0, 0);
}

class DialogPixels : public DialogTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        init_surface(480, 720, GetParam());
    }
    Rgb px(uint32_t colour) const { return stored(colour, GetParam()); }
};

TEST_P(DialogPixels, MessageDialog) {
    const quib_theme &th = *quib_theme_get();
    const Rgb dim = dimmed(th.bg);
    EXPECT_NE(dim, px(th.bg));
    quib_ui_clear(th.bg);
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?", {"Delete it"});
    dialog::paint(*d);
    EXPECT_EQ(read_px(10, 10), dim);
    EXPECT_EQ(read_px(479, 719), dim);
    EXPECT_EQ(read_px(66, 282), dim) << "the card's corner is round";
    EXPECT_EQ(read_px(240, 282), px(th.outline));
    EXPECT_EQ(read_px(76, 360), px(th.surface_container_highest));
    EXPECT_TRUE(any_px(90, 306, 100, 14, th.on_surface)) << "title";
    EXPECT_TRUE(any_px(90, 332, 100, 14, th.on_surface_variant)) << "line";
    EXPECT_EQ(read_px(161, 370), px(th.primary)) << "CANCEL's outline";
    EXPECT_EQ(read_px(100, 392), px(th.surface_container_highest)) << "CANCEL is not filled";
    EXPECT_TRUE(any_px(90, 385, 144, 14, th.primary)) << "CANCEL's label";
    EXPECT_EQ(read_px(252, 380), px(th.primary)) << "OK is filled";
    EXPECT_TRUE(any_px(246, 385, 144, 14, th.on_primary)) << "OK's label";
    EXPECT_EQ(read_px(240, 392), px(th.surface_container_highest)) << "between the buttons";
}

TEST_P(DialogPixels, ListDialogRows) {
    const quib_theme &th = *quib_theme_get();
    quib_ui_clear(th.bg);
    DialogPtr d = make_dialog(QUIB_DLG_LIST, "Pick", {"one", "two", "three"}, 1);
    dialog::paint(*d);
    // Rows at 301, 349, 397; row 1 is selected.
    EXPECT_EQ(read_px(76, 320), px(th.surface_container_highest));
    EXPECT_EQ(read_px(76, 370), px(th.primary));
    EXPECT_EQ(read_px(405, 370), px(th.primary));
    EXPECT_EQ(read_px(406, 370), px(th.surface_container_highest));
    EXPECT_TRUE(any_px(90, 366, 100, 14, 0xFFFFFF)) << "selected text is white";
    EXPECT_TRUE(any_px(90, 318, 100, 14, th.on_surface));
    EXPECT_EQ(read_px(100, 348), px(th.outline_variant));
    EXPECT_EQ(read_px(100, 444), px(th.outline_variant));
    EXPECT_EQ(read_px(240, 460), px(th.surface_container_highest)) << "no buttons";
}

TEST_P(DialogPixels, InputDialogPlaceholder) {
    const quib_theme &th = *quib_theme_get();
    quib_ui_clear(th.bg);
    DialogPtr d = make_dialog(QUIB_DLG_INPUT, "Name");
    dialog::paint(*d);
    EXPECT_TRUE(any_px(90, 332, 20, 14, th.on_surface_variant));
    // Its last glyphs (the built-in font draws ')' blank, the dots before it) end near its width.
    const int w = quib_ui_text_width("(tap OK to edit...)", static_cast<int>(th.body_size));
    EXPECT_GT(w, 100);
    EXPECT_TRUE(any_px(90 + w - 30, 332, 30, 14, th.on_surface_variant));
    EXPECT_FALSE(any_px(90 + w + 2, 332, 20, 14, th.on_surface_variant));
}

TEST_P(DialogPixels, Sheet) {
    const quib_theme &th = *quib_theme_get();
    const Rgb dim = dimmed(th.bg);
    quib_ui_clear(th.bg);
    SheetPtr s = make_sheet(3);
    dialog::paint_sheet(*s);
    EXPECT_EQ(read_px(240, 500), dim);
    EXPECT_EQ(read_px(0, 506), dim) << "the panel's corner is round";
    EXPECT_EQ(read_px(240, 506), px(th.surface_container_highest));
    EXPECT_EQ(read_px(10, 600), px(th.surface_container_highest));
    EXPECT_TRUE(any_px(24, 530, 100, 14, th.on_surface)) << "title";
    for (int r : {556, 604, 652}) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(any_px(24, r + 17, 100, 14, th.on_surface));
        EXPECT_EQ(read_px(30, r + 47), px(th.outline_variant));
        EXPECT_EQ(read_px(455, r + 47), px(th.outline_variant));
        EXPECT_EQ(read_px(456, r + 47), px(th.surface_container_highest));
    }
}

std::string depth_name(const ::testing::TestParamInfo<int> &p) {
    return std::to_string(p.param) + "bpp";
}
INSTANTIATE_TEST_SUITE_P(Depths, DialogPixels, ::testing::Values(16, 32), depth_name);

// [SECTION] message dialog -------------------------------------------------------------------

TEST_F(DialogTest, MessageTapRules) {
    struct Case {
        const char *name;
        std::vector<Pt> script;
        int result;
    };
    const Case cases[] = {
        {"tap outside", {kOutside}, 0},
        {"OK", {kOk}, 1},
        {"CANCEL", {kCancel}, 0},
        {"back swipe", {kSwipe}, 0},
        {"title, gap, margin and above the band do nothing",
         {kTitle, kBetween, kMarginLeft, kAboveBand, {390, 392}, {246, 414}, kOk},
         1},
        {"OK's last column and row", {{389, 413}}, 1},
        {"CANCEL's first column", {{90, 370}}, 0},
    };
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TapDriver driver = script_of(c.script);
        EXPECT_TRUE(show(d.get()));
        EXPECT_FALSE(driver.timed_out());
        EXPECT_EQ(quib_dialog_result(d.get()), c.result);
        EXPECT_EQ(d->done, 1);
        EXPECT_EQ(quib_dialog_active(), 0);
    }
}

TEST_F(DialogTest, OtherEventsAndEarlierTapsAreIgnored) {
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?");
    tap(kOutside); // queued for the page before the dialog opened
    TapDriver driver(modal_takes_taps, [](TapDriver &) {
        quib_input_inject(QUIB_EV_KEY, 30, 1);
        quib_input_inject(QUIB_EV_LONG_PRESS, 1, 1);
        quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_UP, 200);
        quib_input_inject(QUIB_EV_TOUCH_DOWN, 1, 1);
        tap(kOk);
    });
    EXPECT_TRUE(show(d.get()));
    EXPECT_FALSE(driver.timed_out());
    EXPECT_EQ(quib_dialog_result(d.get()), 1);
    quib_input_event left;
    EXPECT_EQ(quib_input_pop(&left), 0);
}

TEST_F(DialogTest, ConfirmAnswers) {
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?");
    for (const auto &[p, want] :
         std::vector<std::pair<Pt, int>>{{kOk, 1}, {kCancel, 0}, {kOutside, 0}, {kSwipe, 0}}) {
        SCOPED_TRACE(p.x);
        Watchdog dog;
        TapDriver driver = script_of({p});
        EXPECT_EQ(quib_dialog_confirm(d.get()), want);
        EXPECT_FALSE(dog.stop());
        EXPECT_FALSE(driver.timed_out());
    }
}

TEST_F(DialogTest, ConfirmRefusesOtherKindsWithoutDrawing) {
    fill_noise(3);
    const std::vector<uint8_t> before = back_buf_copy();
    const uint64_t frames = quib_ui_frames_presented();
    for (int kind : {int{QUIB_DLG_LIST}, int{QUIB_DLG_INPUT}, 3}) {
        DialogPtr d = make_dialog(kind, "t", {"a"});
        EXPECT_EQ(quib_dialog_confirm(d.get()), 0);
    }
    EXPECT_TRUE(back_buf_copy() == before);
    EXPECT_EQ(quib_ui_frames_presented(), frames);
}

// [SECTION] modal background -----------------------------------------------------------------

TEST_F(DialogTest, EveryAnswerPutsTheWholeBackBufferBack) {
    struct Case {
        const char *name;
        int bpp;
        Pt answer;
    };
    const Case cases[] = {
        {"cancel, 16 bpp", 16, kCancel},    {"confirm, 16 bpp", 16, kOk},
        {"outside, 32 bpp", 32, kOutside},  {"confirm, 32 bpp", 32, kOk},
        {"back swipe, 32 bpp", 32, kSwipe},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        init_surface(480, 720, c.bpp);
        DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?", {"line"});
        for (int round = 0; round < 2; ++round) { // the second showing reuses the capture
            fill_noise(static_cast<uint32_t>(round + 7 * c.bpp));
            const std::vector<uint8_t> before = back_buf_copy();
            TapDriver driver = script_of({c.answer});
            EXPECT_TRUE(show(d.get()));
            EXPECT_FALSE(driver.timed_out());
            EXPECT_TRUE(back_buf_copy() == before) << "round " << round;
        }
    }
}

// No memory for the modal background: the dialog still answers, and puts nothing back (its
// dimming and card stay) until a later one can save the screen again.
TEST_F(DialogTest, ACaptureThatCannotBeAllocatedRestoresNothing) {
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?");
    fill_noise(21);
    const std::vector<uint8_t> before = back_buf_copy();
    quib::fail_next_capture_allocation_for_test();
    {
        TapDriver driver = script_of({kOk});
        EXPECT_TRUE(show(d.get()));
        EXPECT_FALSE(driver.timed_out());
    }
    EXPECT_EQ(quib_dialog_result(d.get()), 1);
    EXPECT_FALSE(back_buf_copy() == before);
    EXPECT_EQ(dialog::modal_capture().bytes, nullptr);

    fill_noise(22);
    const std::vector<uint8_t> again = back_buf_copy();
    TapDriver driver = script_of({kCancel});
    EXPECT_TRUE(show(d.get()));
    EXPECT_FALSE(driver.timed_out());
    EXPECT_TRUE(back_buf_copy() == again);
}

TEST_F(DialogTest, TheRestoreIsPresented) {
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?");
    TapDriver driver = script_of({kOk});
    const uint64_t frames = quib_ui_frames_presented();
    EXPECT_TRUE(show(d.get()));
    EXPECT_GE(quib_ui_frames_presented(), frames + 2); // the dialog, then the screen put back
}

// A modal opened, or a list repainted, right after the page's own frame is held back by the
// frame cap; its loop presents it as soon as the cap allows, with no tap, and no sooner.
class ModalOwedFrameTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface(480, 720, 16);
    }
    PresentProbe probe_;
    FakeClock clock_;
};

TEST_F(ModalOwedFrameTest, TheLoopPresentsTheFrameOnceTheCapAllows) {
    static const struct {
        const char *what;
        std::vector<Pt> taps_first; // taps made before the frame that must come unasked
    } kCases[] = {{"message dialog opened", {}},
                  {"list dialog row chosen", {{240, 370}}},
                  {"sheet opened", {}}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        clock_.advance(1000);
        quib_ui_fill_rect(0, 100, 480, 40, 0x00FF00); // the page's own frame, just presented
        quib_ui_flush();
        TapDriver driver(modal_takes_taps, [&c](TapDriver &dr) {
            for (Pt p : c.taps_first) { // each right after the frame before it
                const uint64_t before = PresentProbe::presents();
                FakeClock::advance(16);
                dr.wait([before] { return PresentProbe::presents() > before; });
                tap(p);
            }
            PresentProbe::comes_once_the_cap_allows(PresentProbe::presents(), c.what);
            tap(kOutside);
        });
        const bool sheet = std::string(c.what) == "sheet opened";
        if (sheet) {
            SheetPtr s = make_sheet(2);
            bool ended = false;
            open_sheet(s.get(), &ended);
            EXPECT_TRUE(ended);
        } else {
            DialogPtr d = c.taps_first.empty()
                              ? make_dialog(QUIB_DLG_MESSAGE, "Sure?")
                              : make_dialog(QUIB_DLG_LIST, "Pick", {"a", "b", "c"});
            EXPECT_TRUE(show(d.get()));
        }
        EXPECT_FALSE(driver.timed_out());
    }
}

TEST_F(DialogTest, TheCaptureIsReallocatedOnlyForAnotherGeometry) {
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?");
    SheetPtr s = make_sheet(1);
    struct Step {
        const char *name;
        int w, bpp;
        bool sheet;
        int allocations;
    };
    const Step steps[] = {
        {"first dialog", 470, 16, false, 1},
        {"again", 470, 16, false, 1},
        {"a sheet shares it", 470, 16, true, 1},
        {"same geometry re-initialised", 470, 16, false, 1},
        {"another depth and pitch", 470, 32, false, 2},
        {"the same pitch at another depth", 940, 16, true, 3},
        {"another pitch", 400, 16, false, 4},
        {"and kept", 400, 16, true, 4},
    };
    // Counted from here: an earlier test in the same process may have allocated it already.
    const int base = dialog::modal_capture().allocations;
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name);
        init_surface(st.w, 720, st.bpp);
        TapDriver driver = script_of({kOutside});
        if (st.sheet) {
            bool ended = false;
            EXPECT_EQ(open_sheet(s.get(), &ended), -1);
            EXPECT_TRUE(ended);
        } else {
            EXPECT_TRUE(show(d.get()));
        }
        EXPECT_FALSE(driver.timed_out());
        const dialog::ModalCapture cap = dialog::modal_capture();
        EXPECT_NE(cap.bytes, nullptr);
        EXPECT_EQ(cap.line, quib_ui_back_buf_pitch());
        EXPECT_EQ(cap.rows, 720);
        EXPECT_EQ(cap.bpp, st.bpp);
        EXPECT_EQ(cap.allocations - base, st.allocations);
    }
}

TEST_F(DialogTest, WithoutASurfaceTheDialogStillAnswers) {
    quib_ui_shutdown();
    DialogPtr d = make_dialog(QUIB_DLG_MESSAGE, "Sure?");
    TapDriver driver = script_of({kSwipe});
    EXPECT_TRUE(show(d.get()));
    EXPECT_FALSE(driver.timed_out());
    EXPECT_EQ(d->done, 1);
}

// [SECTION] list dialog ----------------------------------------------------------------------

// Rows of the three-row list start at 301, 48 apart.
constexpr Pt row_pt(int row) {
    return {240, 301 + 48 * row + 24};
}

TEST_F(DialogTest, ListSelection) {
    struct Case {
        const char *name;
        int preselected;
        std::vector<Pt> script;
        int result, selected;
    };
    const Case cases[] = {
        {"the first tap only highlights", -1, {row_pt(1), row_pt(2), row_pt(2)}, 2, 2},
        {"a second tap on the row confirms it", -1, {row_pt(1), row_pt(1)}, 1, 1},
        {"a preselected row confirms at once", 2, {row_pt(2)}, 2, 2},
        {"row 0 confirmed", -1, {row_pt(0), row_pt(0)}, 0, 0},
        {"dismissed keeps the highlight", -1, {row_pt(1), kOutside}, 0, 1},
        {"back swipe", 0, {kSwipe}, 0, 0},
        {"47 pixels above the first row count as row 0", 0, {{240, 254}}, 0, 0},
        {"a row past the last is ignored", 1, {{240, 460}, row_pt(1)}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogPtr d = make_dialog(QUIB_DLG_LIST, "Pick", {"one", "two", "three"}, c.preselected);
        TapDriver driver = script_of(c.script);
        EXPECT_TRUE(show(d.get()));
        EXPECT_FALSE(driver.timed_out());
        EXPECT_EQ(quib_dialog_result(d.get()), c.result);
        EXPECT_EQ(d->selected, c.selected);
    }
}

// [SECTION] input dialog ---------------------------------------------------------------------

// Told of the caller's own changes, which the dialog must not make.
std::atomic<int> g_caller_changes{0};
void caller_change(const char *, void *) {
    ++g_caller_changes;
}

TEST_F(DialogTest, InputDialogCopiesTheTextBackWhateverTheKeyboardAnswers) {
    struct Case {
        const char *name;
        const char *start;
        std::vector<Pt> keys;
        int result;
        const char *text;
    };
    const Case cases[] = {
        {"close key", "", {kKeyA, kKeyClose}, 0, "a"},
        {"OK key", "", {kKeyA, kKeyOk}, 1, "a"},
        {"tap above the keyboard", "", {kKeyA, kAboveKeys}, 0, "a"},
        {"typed after the caller's text", "x", {kKeyA, kKeyA, kKeyClose}, 0, "xaa"},
        {"nothing typed", "keep", {kKeyClose}, 0, "keep"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_caller_changes = 0;
        quib_text_input req{};
        req.max_len = 64;
        std::strcpy(req.buf, c.start);
        req.on_change = caller_change;
        DialogPtr d = make_dialog(QUIB_DLG_INPUT, "Name");
        quib_dialog_set_ime(d.get(), &req);
        EXPECT_EQ(d->has_input, 1);
        EXPECT_EQ(d->caller_input, &req);
        TapDriver driver(modal_takes_taps, [&c](TapDriver &dr) {
            tap(kOk);
            if (!dr.wait(keyboard_takes_taps)) return;
            for (Pt p : c.keys) tap(p);
        });
        EXPECT_TRUE(show(d.get()));
        EXPECT_FALSE(driver.timed_out());
        EXPECT_EQ(quib_dialog_result(d.get()), c.result);
        EXPECT_STREQ(req.buf, c.text);
        EXPECT_STREQ(d->input.buf, c.text);
        EXPECT_EQ(g_caller_changes, 0);
        EXPECT_EQ(quib_ime_active(), 0);
    }
}

TEST_F(DialogTest, InputDialogCancelledWithoutTheKeyboardLeavesTheRequest) {
    quib_text_input req{};
    std::strcpy(req.buf, "old");
    DialogPtr d = make_dialog(QUIB_DLG_INPUT, "Name");
    quib_dialog_set_ime(d.get(), &req);
    TapDriver driver = script_of({kCancel});
    EXPECT_TRUE(show(d.get()));
    EXPECT_EQ(quib_dialog_result(d.get()), 0);
    EXPECT_STREQ(req.buf, "old");
}

TEST_F(DialogTest, InputDialogWithoutARequestStartsEveryShowEmpty) {
    DialogPtr d = make_dialog(QUIB_DLG_INPUT, "Name");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TapDriver driver(modal_takes_taps, [round](TapDriver &dr) {
            tap(kOk);
            if (!dr.wait(keyboard_takes_taps)) return;
            if (round == 0) tap(kKeyA);
            tap(kKeyOk);
        });
        EXPECT_TRUE(show(d.get()));
        EXPECT_FALSE(driver.timed_out());
        EXPECT_EQ(quib_dialog_result(d.get()), 1);
        EXPECT_STREQ(d->input.buf, round == 0 ? "a" : "");
        EXPECT_EQ(d->input.max_len, 255);
        EXPECT_EQ(d->caller_input, nullptr);
    }
}

TEST_F(DialogTest, InputDialogKeepsTheScreen) {
    fill_noise(11);
    const std::vector<uint8_t> before = back_buf_copy();
    quib_text_input req{};
    DialogPtr d = make_dialog(QUIB_DLG_INPUT, "Name");
    quib_dialog_set_ime(d.get(), &req);
    TapDriver driver(modal_takes_taps, [](TapDriver &dr) {
        tap(kOk);
        if (!dr.wait(keyboard_takes_taps)) return;
        tap(kKeyA);
        tap(kKeyClose);
    });
    EXPECT_TRUE(show(d.get()));
    EXPECT_FALSE(driver.timed_out());
    EXPECT_TRUE(back_buf_copy() == before);
}

// [SECTION] sheet ----------------------------------------------------------------------------

TEST_F(DialogTest, SheetTaps) {
    struct Case {
        const char *name;
        std::vector<Pt> script;
        int result;
    };
    const Case cases[] = {
        {"row 0", {{240, 560}}, 0},
        {"row 1", {{5, 610}}, 1},
        {"row 2", {{475, 690}}, 2},
        {"above the panel", {{240, 500}}, -1},
        {"back swipe", {kSwipe}, -1},
        {"below the last row is ignored", {{240, 705}, {240, 610}}, 1},
        {"the title counts as row 0", {{240, 520}}, 0},
        {"the panel's top edge is ignored", {{240, 507}, {240, 560}}, 0},
    };
    SheetPtr s = make_sheet(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TapDriver driver = script_of(c.script);
        bool ended = false;
        EXPECT_EQ(open_sheet(s.get(), &ended), c.result);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(driver.timed_out());
        EXPECT_EQ(s->selected, c.result);
        EXPECT_EQ(quib_dialog_active(), 0);
    }
}

TEST_F(DialogTest, SheetIgnoresOtherEventsAndEarlierTaps) {
    SheetPtr s = make_sheet(3);
    tap({240, 560}); // queued for the page before the sheet opened
    TapDriver driver(modal_takes_taps, [](TapDriver &) {
        quib_input_inject(QUIB_EV_KEY, 30, 1);
        quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_DOWN, 200);
        quib_input_inject(QUIB_EV_LONG_PRESS, 240, 560);
        tap({240, 610});
    });
    bool ended = false;
    EXPECT_EQ(open_sheet(s.get(), &ended), 1);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(driver.timed_out());
}

TEST_F(DialogTest, SheetWithoutRowsEndsOnlyAboveOrByASwipe) {
    SheetPtr s = make_sheet(0);
    for (Pt end : {Pt{240, 601}, kSwipe}) {
        TapDriver driver = script_of({{240, 602}, {240, 700}, end});
        bool ended = false;
        EXPECT_EQ(open_sheet(s.get(), &ended), -1);
        EXPECT_TRUE(ended);
    }
}

TEST_F(DialogTest, SheetPutsTheWholeBackBufferBack) {
    for (int bpp : {16, 32}) {
        SCOPED_TRACE(bpp);
        init_surface(480, 720, bpp);
        SheetPtr s = make_sheet(3);
        fill_noise(static_cast<uint32_t>(bpp));
        const std::vector<uint8_t> before = back_buf_copy();
        TapDriver driver = script_of({{240, 610}});
        bool ended = false;
        EXPECT_EQ(open_sheet(s.get(), &ended), 1);
        EXPECT_TRUE(back_buf_copy() == before);
    }
}

} // namespace
} // namespace quib::test
