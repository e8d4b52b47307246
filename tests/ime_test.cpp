// quib_ui_ime: both layouts key for key, what each key does (shift, the maximum length, the
// change callback), taps consumed while an edit is open, the panel's pixels, the rows under
// the panel saved and put back, closing with and without commit, an asynchronous edit fed by
// the main loop, the synchronous edit driven by taps from another thread, and the text
// field's activation end to end.
//
// Sections: [SECTION] helpers, [SECTION] layouts, [SECTION] keys, [SECTION] taps,
// [SECTION] drawing, [SECTION] saved rows and closing, [SECTION] main loop,
// [SECTION] synchronous edit, [SECTION] text field.
#include "quib_ui_ime.h"

#include "internal/quib_ui_ime_testing.h"
#include "internal/quib_ui_input_testing.h"
#include "quib_ui_input.h"
#include "quib_ui_theme.h"
#include "quib_ui_widget.h"
#include "test_support.h"
#include "internal/quib_capture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace quib::test {
namespace {

using namespace std::chrono_literals;
using ime::quib_key;

// [SECTION] helpers --------------------------------------------------------------------------

struct Pt {
    int x, y;
};

// Taps named after what they hit in the letters layout, then in the symbols layout.
constexpr Pt kA{20, 580}, kA2{20, 584}, kShift{450, 584}, kClose{20, 680}, kOk{400, 680};
constexpr Pt kAbove{100, 300}, kBack{400, 630}, kSpace{200, 680}, kOne{20, 480};
constexpr Pt kGap{47, 480}; // between "1" and "2"
constexpr Pt kMinus{60, 530}, kSymOk{200, 620}, kSymBack{400, 580}, kSymClose{20, 580};

constexpr int kPanelTop = 420;

void tap(Pt p) {
    quib_input_inject(QUIB_EV_TAP, p.x, p.y);
}

// Every text the change callback was given, in order; main thread only.
std::vector<std::string> g_changes;
void record_change(const char *text, void *user) {
    EXPECT_EQ(user, &g_changes);
    g_changes.emplace_back(text);
}

quib_text_input request(int mode, int max_len, const char *start = "") {
    quib_text_input req{};
    req.mode = mode;
    req.max_len = max_len;
    std::strncpy(req.buf, start, sizeof req.buf - 1);
    req.on_change = record_change;
    req.user = &g_changes;
    return req;
}

std::vector<uint8_t> rows_from(int top) {
    const uint8_t *bb = quib_ui_back_buf();
    const std::size_t pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    return {bb + pitch * top, bb + pitch * quib_ui_height()};
}

// A synchronous edit that cannot end by itself is ended with a tap above the panel.
int run_edit(quib_text_input *req) {
    Watchdog dog([] { tap(kAbove); });
    const int r = quib_ui_text_input(req);
    EXPECT_FALSE(dog.stop()) << "the edit did not end through its taps";
    return r;
}

class ImeTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        g_changes.clear();
        init_surface(480, 720, 16);
    }
    void TearDown() override {
        quib_ime_close(0);
        SurfaceTest::TearDown();
    }
    // Hands the taps to the open edit straight away, as the main loop would.
    static void type(std::span<const Pt> taps) {
        for (Pt p : taps) quib_ime_handle_tap(p.x, p.y);
    }
    static void type(std::initializer_list<Pt> taps) { type(std::span(taps.begin(), taps.size())); }
};

// [SECTION] layouts --------------------------------------------------------------------------

constexpr int32_t kChar = ime::QUIB_KEY_CHAR, kShiftKey = ime::QUIB_KEY_SHIFT,
                  kSpaceKey = ime::QUIB_KEY_SPACE, kBackKey = ime::QUIB_KEY_BACKSPACE,
                  kOkKey = ime::QUIB_KEY_OK, kCloseKey = ime::QUIB_KEY_CLOSE;

// One row of character keys 44 wide on a 48-pixel pitch, or one wider key of its own.
struct RowSpec {
    int x0, y;
    const char *chars; // null: a single key of width w, action, ch
    int w = 44;
    int32_t action = kChar;
    char ch = 0;
};

std::vector<quib_key> keys_of(std::initializer_list<RowSpec> rows) {
    std::vector<quib_key> out;
    for (const RowSpec &r : rows) {
        if (!r.chars) {
            out.push_back({r.x0, r.y, r.w, 36, r.action, r.ch});
            continue;
        }
        for (int i = 0; r.chars[i]; ++i)
            out.push_back({r.x0 + 48 * i, r.y, 44, 36, kChar, r.chars[i]});
    }
    return out;
}

const std::vector<quib_key> kLettersLayout = keys_of({
    {2, 470, "1234567890"},
    {2, 518, "qwertyuiop"},
    {2, 566, "asdfghjkl"},
    {434, 566, nullptr, 44, kShiftKey, '^'},
    {2, 614, "zxcvbnm"},
    {338, 614, nullptr, 144, kBackKey, '<'},
    {2, 662, nullptr, 44, kCloseKey, 'X'},
    {50, 662, nullptr, 288, kSpaceKey, ' '},
    {386, 662, nullptr, 92, kOkKey, '>'},
});

const std::vector<quib_key> kSymbolsLayout = keys_of({
    {2, 470, "1234567890"},
    {50, 518, "-/.:*#+="},
    {2, 566, nullptr, 44, kCloseKey, 'X'},
    {50, 566, nullptr, 336, kSpaceKey, ' '},
    {386, 566, nullptr, 92, kBackKey, '<'},
    {194, 614, nullptr, 92, kOkKey, '>'},
});

struct LayoutCase {
    const char *name;
    int mode;
    const std::vector<quib_key> *keys;
    std::size_t count;
};
const LayoutCase kLayouts[] = {
    {"letters", 0, &kLettersLayout, 41},
    {"symbols", 1, &kSymbolsLayout, 22},
    {"symbols for any other mode", -7, &kSymbolsLayout, 22},
};

TEST_F(ImeTest, LayoutsKeyForKey) {
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.name);
        quib_text_input req = request(c.mode, 0);
        quib_ui_text_input_async(&req);
        const std::span<const quib_key> got = ime::layout();
        ASSERT_EQ(c.keys->size(), c.count);
        ASSERT_EQ(got.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i], (*c.keys)[i]);
        }
        quib_ime_close(0);
    }
}

// What one tap on a key of a fresh edit starting with "xy" leaves behind.
void expect_key_effect(const quib_key &k, Pt at) {
    const std::string start = "xy";
    g_changes.clear();
    const int before = ime::result();
    EXPECT_EQ(quib_ime_handle_tap(at.x, at.y), 1);
    std::string text = start;
    std::vector<std::string> changes;
    int active = 1;
    if (k.action == kChar || k.action == kSpaceKey) text += k.ch;
    if (k.action == kBackKey) text.pop_back();
    if (text != start) changes = {text};
    if (k.action == kOkKey || k.action == kCloseKey) {
        active = 0;
        EXPECT_EQ(ime::result(), k.action == kOkKey ? 1 : 0);
    } else {
        EXPECT_EQ(ime::result(), before);
    }
    EXPECT_EQ(quib_ime_text(), text);
    EXPECT_EQ(g_changes, changes);
    EXPECT_EQ(quib_ime_active(), active);
}

// Each key answers at its centre and at its first and last pixel on both axes.
TEST_F(ImeTest, EveryKeyActsOverItsWholeRectangle) {
    for (const LayoutCase &c : kLayouts) {
        for (const quib_key &k : *c.keys) {
            const Pt points[] = {
                {k.x + k.w / 2, k.y + k.h / 2}, {k.x, k.y}, {k.x + k.w - 1, k.y + k.h - 1}};
            for (Pt p : points) {
                SCOPED_TRACE(std::string(c.name) + " key '" + k.ch + "' at " + std::to_string(p.x) +
                             "," + std::to_string(p.y));
                quib_text_input req = request(c.mode, 0, "xy");
                quib_ui_text_input_async(&req);
                expect_key_effect(k, p);
                quib_ime_close(0);
            }
        }
    }
}

// The places other programs tap, found from the layout itself.
TEST_F(ImeTest, PointsOtherProgramsTapHitTheirKeys) {
    struct Case {
        Pt at;
        int32_t action;
        char ch;
    };
    const Case cases[] = {{kA, kChar, 'a'},
                          {kA2, kChar, 'a'},
                          {kShift, kShiftKey, '^'},
                          {kClose, kCloseKey, 'X'},
                          {kOk, kOkKey, '>'}};
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        const auto keys = ime::layout();
        const auto hit = std::find_if(keys.begin(), keys.end(), [&](const quib_key &k) {
            return c.at.x >= k.x && c.at.x < k.x + k.w && c.at.y >= k.y && c.at.y < k.y + k.h;
        });
        ASSERT_NE(hit, keys.end());
        EXPECT_EQ(hit->action, c.action);
        EXPECT_EQ(hit->ch, c.ch);
    }
}

// [SECTION] keys -----------------------------------------------------------------------------

struct TypingCase {
    const char *name;
    int mode, max_len;
    const char *start;
    std::vector<Pt> taps;
    std::string text;
    std::vector<std::string> changes;
    int active = 1;
};

const TypingCase kTyping[] = {
    {"a letter", 0, 32, "", {kA}, "a", {"a"}},
    {"shift types upper case and sticks", 0, 32, "", {kShift, kA, kA2}, "AA", {"A", "AA"}},
    {"shift mid-word", 0, 32, "", {kA, kShift, kA}, "aA", {"a", "aA"}},
    {"a second shift switches it off", 0, 32, "", {kShift, kA, kShift, kA}, "Aa", {"A", "Aa"}},
    {"digits ignore shift", 0, 32, "", {kShift, kOne}, "1", {"1"}},
    {"space", 0, 32, "", {kSpace}, " ", {" "}},
    {"backspace removes one character each", 0, 32, "hi", {kBack, kBack, kBack}, "", {"h", ""}},
    {"backspace on an empty text tells no one", 0, 32, "", {kBack}, "", {}},
    {"max length 4 holds three", 0, 4, "", {kA, kA, kA, kA, kA}, "aaa", {"a", "aa", "aaa"}},
    {"a refused space tells no one", 0, 3, "ab", {kSpace}, "ab", {}},
    {"max length 1 holds nothing", 0, 1, "", {kA, kSpace}, "", {}},
    {"a start text over the limit is kept and refuses more",
     0,
     2,
     "abc",
     {kA, kBack},
     "ab",
     {"ab"}},
    {"a gap does nothing", 0, 32, "", {kGap}, "", {}},
    {"OK answers", 0, 32, "q", {kOk, kA}, "q", {}, 0},
    {"close answers", 0, 32, "q", {kClose, kA}, "q", {}, 0},
    {"a tap above the panel answers", 0, 32, "q", {kAbove, kA}, "q", {}, 0},
    {"symbols: minus", 1, 32, "", {kMinus}, "-", {"-"}},
    {"symbols: backspace", 1, 32, "-/", {kSymBack}, "-", {"-"}},
    {"symbols: tap above the old shift key is no key", 1, 32, "", {kShift}, "", {}},
    {"symbols: close", 1, 32, "", {kSymClose}, "", {}, 0},
    {"symbols: OK", 1, 32, "", {kSymOk}, "", {}, 0},
};

TEST_F(ImeTest, KeysChangeTheTextAndTellEveryChange) {
    for (const TypingCase &c : kTyping) {
        SCOPED_TRACE(c.name);
        g_changes.clear();
        quib_text_input req = request(c.mode, c.max_len, c.start);
        quib_ui_text_input_async(&req);
        for (Pt p : c.taps) quib_ime_handle_tap(p.x, p.y);
        EXPECT_EQ(quib_ime_text(), c.text);
        EXPECT_EQ(g_changes, c.changes);
        EXPECT_EQ(quib_ime_active(), c.active);
        quib_ime_close(0);
    }
}

TEST_F(ImeTest, MaximumLengthDefaultsAndCaps) {
    struct Case {
        int max_len;
        std::size_t holds;
    };
    for (const Case c :
         {Case{0, 254}, Case{-5, 254}, Case{255, 254}, Case{256, 255}, Case{1000, 255}}) {
        SCOPED_TRACE(c.max_len);
        g_changes.clear();
        quib_text_input req = request(0, c.max_len);
        quib_ui_text_input_async(&req);
        for (int i = 0; i < 300; ++i) quib_ime_handle_tap(kA.x, kA.y);
        EXPECT_EQ(std::strlen(quib_ime_text()), c.holds);
        EXPECT_EQ(g_changes.size(), c.holds);
        quib_ime_close(1);
        EXPECT_EQ(std::string(req.buf), std::string(c.holds, 'a'));
    }
}

TEST_F(ImeTest, StartTextIsCutTo255Bytes) {
    quib_text_input req = request(0, 0);
    std::memset(req.buf, 'x', sizeof req.buf); // no terminator
    quib_ui_text_input_async(&req);
    EXPECT_EQ(std::string(quib_ime_text()), std::string(255, 'x'));
    quib_ime_draw(); // the caret still fits its line
}

TEST_F(ImeTest, WithoutACallbackChangesAreStillMade) {
    quib_text_input req = request(0, 0);
    req.on_change = nullptr;
    quib_ui_text_input_async(&req);
    type({kA, kSpace, kBack});
    EXPECT_STREQ(quib_ime_text(), "a");
}

TEST_F(ImeTest, ShiftIsOffWhenAnEditOpens) {
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    type({kShift});
    quib_ime_close(0);
    quib_ui_text_input_async(&req);
    type({kA});
    EXPECT_STREQ(quib_ime_text(), "a");
}

// The edit runs on its copy of the request: later changes to the caller's record reach it
// only through the commit.
TEST_F(ImeTest, TheEditUsesItsOwnCopyOfTheRequest) {
    quib_text_input req = request(0, 3, "a");
    quib_ui_text_input_async(&req);
    req.on_change = nullptr;
    req.max_len = 100;
    req.mode = 1;
    type({kA, kA});
    EXPECT_STREQ(quib_ime_text(), "aa");
    EXPECT_EQ(g_changes, (std::vector<std::string>{"aa"}));
    quib_ime_close(1);
    EXPECT_STREQ(req.buf, "aa");
}

// [SECTION] taps -----------------------------------------------------------------------------

TEST_F(ImeTest, EveryTapIsTheKeyboardsWhileAnEditIsOpen) {
    const Pt none_answer[] = {kA,
                              kGap,
                              {479, 700},
                              {-5, 600},
                              {600, 600},
                              {240, 719},
                              {240, kPanelTop},
                              {240, 800},
                              {INT_MAX, INT_MAX},
                              {INT_MIN, 500}};
    EXPECT_EQ(quib_ime_handle_tap(kA.x, kA.y), 0); // nothing open
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    for (Pt p : none_answer) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(quib_ime_handle_tap(p.x, p.y), 1);
        EXPECT_EQ(quib_ime_active(), 1);
    }
    EXPECT_STREQ(quib_ime_text(), "a");
    EXPECT_EQ(quib_ime_handle_tap(240, kPanelTop - 1), 1); // the last row above the panel
    EXPECT_EQ(quib_ime_active(), 0);
    EXPECT_EQ(ime::result(), 0);
    // Answered: no tap is the keyboard's any more, until a new edit opens.
    for (Pt p : {kA, kOk, kAbove, Pt{INT_MIN, INT_MIN}})
        EXPECT_EQ(quib_ime_handle_tap(p.x, p.y), 0);
    EXPECT_STREQ(quib_ime_text(), "a");
    quib_ime_close(0);
    EXPECT_EQ(quib_ime_handle_tap(kA.x, kA.y), 0);
    quib_ui_text_input_async(&req);
    EXPECT_EQ(quib_ime_handle_tap(kA.x, kA.y), 1);
}

// [SECTION] drawing --------------------------------------------------------------------------

struct KeyLook {
    int32_t action;
    uint32_t quib_theme::*fill;
    uint32_t quib_theme::*label_colour;
    const char *label; // null: the key's character
    bool body_size;
};
constexpr KeyLook kLooks[] = {
    {kChar, &quib_theme::surface_container_low, &quib_theme::on_surface, nullptr, false},
    {kShiftKey, &quib_theme::primary_container, &quib_theme::on_primary_container, "^", false},
    {kSpaceKey, &quib_theme::primary_container, &quib_theme::on_primary_container, "SPACE", true},
    {kBackKey, &quib_theme::primary_container, &quib_theme::on_primary_container, "<", false},
    {kOkKey, &quib_theme::primary, &quib_theme::on_primary, "OK", false},
    {kCloseKey, &quib_theme::primary_container, &quib_theme::on_primary_container, "X", false},
};

const KeyLook &look(const quib_key &k) {
    return *std::find_if(std::begin(kLooks), std::end(kLooks),
                         [&](const KeyLook &l) { return l.action == k.action; });
}

// The panel as the keyboard is meant to look, drawn with the public primitives.
void draw_reference(const std::vector<quib_key> &keys, const std::string &text, bool shift) {
    const quib_theme &th = *quib_theme_get();
    const int body = static_cast<int>(th.body_size);
    quib_ui_fill_rect(0, 420, 480, 300, th.surface_container_highest);
    quib_ui_fill_rect(0, 420, 480, 42, th.surface_container_high);
    quib_ui_text(14, 429, (text + "_").c_str(), body, th.on_surface);
    for (const quib_key &k : keys) {
        const KeyLook &l = look(k);
        quib_gfx_fill_round(k.x, k.y, k.w, k.h, 8, th.*l.fill);
        const char one[2] = {shift && std::isalpha(static_cast<unsigned char>(k.ch))
                                 ? static_cast<char>(std::toupper(k.ch))
                                 : k.ch,
                             '\0'};
        quib_ui_text_center(k.x + k.w / 2, k.y + (k.h - quib_ui_text_height(20)) / 2,
                            l.label ? l.label : one, l.body_size ? body : 20, th.*l.label_colour);
    }
}

int count_colour(const quib_key &k, uint32_t colour, int bpp) {
    int n = 0;
    for (int y = k.y; y < k.y + k.h; ++y)
        for (int x = k.x; x < std::min(k.x + k.w, 480); ++x)
            n += read_px(x, y) == stored(colour, bpp);
    return n;
}

class ImeDrawTest : public ImeTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        ImeTest::SetUp();
        init_surface(480, 720, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Depth, ImeDrawTest, ::testing::Values(16, 32),
                         [](const auto &p) { return std::to_string(p.param) + "bpp"; });

TEST_P(ImeDrawTest, NothingIsDrawnWithoutAnOpenEdit) {
    quib_ime_draw();
    EXPECT_EQ(rows_from(0), std::vector<uint8_t>(rows_from(0).size(), 0));
    EXPECT_EQ(gfx::dirty_count(), 0);
}

TEST_P(ImeDrawTest, PanelMatchesItsDescription) {
    struct Case {
        const char *name;
        int mode;
        std::vector<Pt> taps;
        std::string text;
        bool shift;
    };
    const Case cases[] = {{"letters", 0, {kA, kSpace}, "a ", false},
                          {"letters with shift on", 0, {kShift, kA}, "A", true},
                          {"symbols", 1, {kMinus}, "-", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quib_text_input req = request(c.mode, 0);
        quib_ui_text_input_async(&req);
        type(c.taps);
        quib_ime_draw();
        const std::vector<uint8_t> drawn = rows_from(kPanelTop);
        draw_reference(c.mode ? kSymbolsLayout : kLettersLayout, c.text, c.shift);
        EXPECT_TRUE(drawn == rows_from(kPanelTop)) << "the panel differs from its description";
        quib_ime_close(0);
    }
}

TEST_P(ImeDrawTest, ColoursOfPanelStripAndKeys) {
    const int bpp = GetParam();
    const quib_theme &th = *quib_theme_get();
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    quib_ime_draw();
    struct Probe {
        const char *what;
        Pt at;
        uint32_t quib_theme::*colour;
    };
    const Probe probes[] = {
        {"panel", {240, 710}, &quib_theme::surface_container_highest},
        {"gap between keys", kGap, &quib_theme::surface_container_highest},
        {"rounded corner of a key", {2, 566}, &quib_theme::surface_container_highest},
        {"text strip", {470, 425}, &quib_theme::surface_container_high},
        {"letter key", {6, 584}, &quib_theme::surface_container_low},
        {"shift", {437, 584}, &quib_theme::primary_container},
        {"close", {6, 680}, &quib_theme::primary_container},
        {"OK", {390, 680}, &quib_theme::primary},
        {"above the panel: untouched", {240, 419}, nullptr},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        const Rgb want = p.colour ? stored(th.*p.colour, bpp) : Rgb{0, 0, 0};
        EXPECT_EQ(read_px(p.at.x, p.at.y), want);
    }
    // Every key carries its label in its label colour (the built-in font has no glyph for '^'
    // and '<'), and the caret is drawn on an empty text.
    for (const quib_key &k : kLettersLayout) {
        if (k.action == kShiftKey || k.action == kBackKey) continue;
        SCOPED_TRACE(std::string("label of '") + k.ch + "'");
        EXPECT_GT(count_colour(k, th.*look(k).label_colour, bpp), 0);
    }
    EXPECT_GT(count_colour({14, 429, 40, 30, 0, 0}, th.on_surface, bpp), 0);
}

TEST_P(ImeDrawTest, AnAnsweredEditStaysDrawnUntilClosed) {
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    type({kClose});
    quib_ime_draw();
    EXPECT_EQ(read_px(240, 710), stored(quib_theme_get()->surface_container_highest, GetParam()));
    quib_ime_close(0);
    std::memset(quib_ui_back_buf(), 0, rows_from(0).size());
    quib_ime_draw();
    EXPECT_EQ(read_px(240, 710), (Rgb{0, 0, 0}));
}

// [SECTION] saved rows and closing -----------------------------------------------------------

TEST_P(ImeDrawTest, RowsUnderThePanelComeBackByteForByte) {
    quib_ui_set_refresh_always_max(1);
    fill_noise(7);
    const std::vector<uint8_t> under = rows_from(kPanelTop);
    quib_text_input req = request(0, 0);
    // A live echo that repaints across the panel's top edge, as a page under it would.
    req.on_change = [](const char *, void *) { quib_ui_fill_rect(0, 300, 480, 300, 0x123456); };
    quib_ui_text_input_async(&req);
    type({kA});
    quib_ime_draw();
    const uint64_t frames = quib_ui_frames_presented();
    quib_ime_close(0);
    EXPECT_TRUE(rows_from(kPanelTop) == under) << "the rows under the panel were not restored";
    EXPECT_EQ(read_px(240, 300), stored(0x123456, GetParam())); // above: what the edit drew
    EXPECT_EQ(read_px(240, kPanelTop - 1), stored(0x123456, GetParam()));
    EXPECT_EQ(quib_ui_frames_presented(), frames + 1);
}

TEST_P(ImeDrawTest, ReplacingAnOpenEditSavesTheScreenAsItIsThen) {
    fill_noise(11);
    quib_text_input first = request(0, 0), second = request(1, 0);
    quib_ui_text_input_async(&first);
    quib_ime_draw();
    const std::vector<uint8_t> with_keyboard = rows_from(kPanelTop);
    quib_ui_text_input_async(&second);
    quib_ime_draw();
    quib_ime_close(0);
    EXPECT_TRUE(rows_from(kPanelTop) == with_keyboard);
}

TEST_F(ImeTest, SavedRowsAreReallocatedOnlyWhenTheGeometryChanges) {
    EXPECT_EQ(ime::saved_rows().bytes, nullptr); // nothing allocated before an edit
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    const ime::SavedRows first = ime::saved_rows();
    EXPECT_NE(first.bytes, nullptr);
    EXPECT_EQ(first.line, 960);
    EXPECT_EQ(first.rows, 300);
    quib_ime_close(0);
    quib_ui_text_input_async(&req);
    quib_ime_close(0);
    EXPECT_EQ(ime::saved_rows().bytes, first.bytes);
    init_surface(480, 800, 32);
    quib_ui_text_input_async(&req);
    EXPECT_EQ(ime::saved_rows().line, 1920);
    EXPECT_EQ(ime::saved_rows().rows, 380);
}

// Without rows to save (no surface, or one too short for the panel) the edit still works and
// closing puts nothing back.
TEST_F(ImeTest, WithoutRowsToSaveTheEditStillWorks) {
    for (int height : {0, 420}) {
        SCOPED_TRACE(height);
        if (height)
            init_surface(480, height, 16);
        else
            quib_ui_shutdown();
        quib_text_input req = request(0, 0);
        quib_ui_text_input_async(&req);
        type({kA});
        quib_ime_draw();
        quib_ime_close(1);
        EXPECT_STREQ(req.buf, "a");
    }
}

// No memory for the rows under the panel: the edit still types and answers, and closing puts
// back nothing (the keyboard stays drawn) until an edit can save them again.
TEST_P(ImeDrawTest, ACaptureThatCannotBeAllocatedRestoresNothing) {
    fill_noise(5);
    const std::vector<uint8_t> under = rows_from(kPanelTop);
    quib_text_input req = request(0, 0);
    quib::fail_next_capture_allocation_for_test();
    quib_ui_text_input_async(&req);
    type({kA});
    quib_ime_draw();
    const std::vector<uint8_t> with_keyboard = rows_from(kPanelTop);
    quib_ime_close(1);
    EXPECT_STREQ(req.buf, "a");
    EXPECT_TRUE(rows_from(kPanelTop) == with_keyboard);
    EXPECT_FALSE(rows_from(kPanelTop) == under);

    fill_noise(6);
    const std::vector<uint8_t> again = rows_from(kPanelTop);
    quib_ui_text_input_async(&req);
    quib_ime_draw();
    quib_ime_close(0);
    EXPECT_TRUE(rows_from(kPanelTop) == again);
}

TEST_F(ImeTest, ASurfaceChangedDuringTheEditIsNotOverwritten) {
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    init_surface(480, 800, 16);
    fill_noise(3);
    const std::vector<uint8_t> now = rows_from(0);
    quib_ime_close(0);
    EXPECT_TRUE(rows_from(0) == now);
}

TEST_F(ImeTest, CloseCommitsOnlyWhenAsked) {
    for (int commit : {0, 1}) {
        SCOPED_TRACE(commit);
        quib_text_input req = request(0, 0, "ab");
        quib_ui_text_input_async(&req);
        type({kA});
        quib_ime_close(commit);
        EXPECT_STREQ(req.buf, commit ? "aba" : "ab");
        EXPECT_STREQ(quib_ime_text(), "aba"); // the text of the last edit stays readable
        EXPECT_EQ(quib_ime_active(), 0);
        quib_ime_draw(); // closed: nothing more to draw
        EXPECT_EQ(read_px(240, 710), (Rgb{0, 0, 0}));
    }
}

TEST_F(ImeTest, CloseWithNothingOpenChangesNothing) {
    quib_ui_set_refresh_always_max(1);
    quib_text_input req = request(0, 0, "keep");
    quib_ui_text_input_async(&req);
    type({kA, kOk});
    quib_ime_close(0);
    quib_ui_fill_rect(0, 600, 10, 10, 0xFFFFFF);
    const std::vector<uint8_t> screen = rows_from(0);
    const uint64_t frames = quib_ui_frames_presented();
    quib_ime_close(1);
    EXPECT_STREQ(req.buf, "keep");
    EXPECT_TRUE(rows_from(0) == screen);
    EXPECT_EQ(quib_ui_frames_presented(), frames);
}

TEST_F(ImeTest, NullRequestsAreRefused) {
    quib_ui_text_input_async(nullptr);
    EXPECT_EQ(quib_ime_active(), 0);
    EXPECT_EQ(quib_ui_text_input(nullptr), 0);
    EXPECT_STREQ(quib_ime_text(), "");
}

// [SECTION] main loop ------------------------------------------------------------------------

constexpr int kAdvanceKey = 9001; // moves the fake clock past the cool-down
constexpr int kExitKey = 9002;

std::vector<std::string> g_log;
FakeClock *g_clock = nullptr;

void note(const char *what, int a, int b) {
    g_log.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
}
void log_key(int code, int pressed) {
    if (code == kAdvanceKey && g_clock) return g_clock->advance(600);
    if (code == kExitKey) return quib_ui_request_exit();
    note("key", code, pressed);
}
void log_tap(int x, int y) {
    note("tap", x, y);
}
void log_down(int x, int y) {
    note("down", x, y);
}
void log_move(int x, int y) {
    note("move", x, y);
}

void run_loop(const quib_ui_events *events) {
    Watchdog dog([] { quib_input_inject(QUIB_EV_KEY, kExitKey, 1); });
    quib_ui_run(events);
    EXPECT_FALSE(dog.stop()) << "the loop did not end by itself";
}

class ImeLoopTest : public ImeTest {
  protected:
    void SetUp() override {
        ImeTest::SetUp();
        g_log.clear();
        g_clock = &clock_;
    }
    void TearDown() override {
        g_clock = nullptr;
        ImeTest::TearDown();
    }
    static void inject(std::initializer_list<quib_input_event> evs) {
        for (const quib_input_event &e : evs) quib_input_inject(e.type, e.x, e.y);
    }
    FakeClock clock_;
};

quib_input_event ev(uint8_t type, int x, int y) {
    return {type, x, y};
}
quib_input_event ev_tap(Pt p) {
    return {QUIB_EV_TAP, p.x, p.y};
}

TEST_F(ImeLoopTest, TapsGoToTheKeyboardFirstAndTouchesAreDropped) {
    const quib_ui_events events = {log_key, log_tap, nullptr, nullptr, nullptr, log_down, log_move};
    quib_text_input req = request(0, 0);
    quib_ui_text_input_async(&req);
    inject({ev(QUIB_EV_KEY, kAdvanceKey, 1), ev_tap(kA), ev_tap(kGap), ev(QUIB_EV_TOUCH_DOWN, 1, 2),
            ev(QUIB_EV_TOUCH_MOVE, 3, 4), ev(QUIB_EV_KEY, 30, 1), ev_tap(kClose), ev_tap({5, 6}),
            ev(QUIB_EV_TOUCH_DOWN, 7, 8), ev(QUIB_EV_KEY, kExitKey, 1)});
    run_loop(&events);
    // Once answered the keyboard takes nothing: the page gets its taps and touches again.
    EXPECT_EQ(g_log, (std::vector<std::string>{"key 30 1", "tap 5 6", "down 7 8"}));
    EXPECT_STREQ(quib_ime_text(), "a");
    EXPECT_EQ(g_changes, (std::vector<std::string>{"a"}));
    EXPECT_EQ(quib_ime_active(), 0);
    quib_ime_close(1);
    EXPECT_STREQ(req.buf, "a");
}

// Each tick moves the fake clock by a step and notes whether the keyboard was redrawn since
// the previous tick (a sentinel pixel on the panel is painted over); after ten ticks it
// answers the edit, after sixteen it ends the loop.
constexpr Pt kSentinel{240, 710};
constexpr uint32_t kSentinelColour = 0xFF00FF;
uint64_t g_step = 0;
std::string g_redraws;

void sentinel_tick() {
    g_redraws += read_px(kSentinel.x, kSentinel.y) == stored(kSentinelColour, 16) ? '.' : 'D';
    quib_ui_put_px(kSentinel.x, kSentinel.y, kSentinelColour);
    if (g_redraws.size() == 10) quib_ime_handle_tap(kClose.x, kClose.y);
    if (g_redraws.size() == 16) quib_ui_request_exit();
    g_clock->advance(g_step);
}
void step_key(int code, int) {
    if (code == kAdvanceKey) g_clock->advance(g_step); // lets the first pass tick
    if (code == kExitKey) quib_ui_request_exit();
}

TEST_F(ImeLoopTest, KeyboardIsRedrawnOnceMoreThan32msPassed) {
    struct Case {
        uint64_t step;
        const char *redraws; // from the first tick on: D redrawn since the previous tick
    };
    const Case cases[] = {
        {16, ".D..D..D........"}, {17, ".D.D.D.D.D......"}, {33, ".DDDDDDDDD......"}};
    const quib_ui_events events = {step_key, nullptr, nullptr, sentinel_tick,
                                   nullptr,  nullptr, nullptr};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        g_step = c.step;
        g_redraws.clear();
        clock_.advance(1000); // well past the previous case's last redraw
        quib_text_input req = request(0, 0);
        quib_ui_text_input_async(&req);
        quib_ui_put_px(kSentinel.x, kSentinel.y, kSentinelColour);
        inject({ev(QUIB_EV_KEY, kAdvanceKey, 1)});
        run_loop(&events);
        EXPECT_EQ(g_redraws, c.redraws);
        quib_ime_close(0);
    }
}

// [SECTION] synchronous edit -----------------------------------------------------------------

// Ticks of the application during a synchronous edit, seen on the main thread; an injecting
// thread reads the count.
std::atomic<int> g_ticks{0};
std::atomic<int> g_keys_seen{0};
bool g_tick_presented = false;

void count_tick() {
    const uint64_t frames = quib_ui_frames_presented();
    quib_gfx_mark_dirty(0, 0, 1, 1);
    quib_ui_flush();
    if (quib_ui_frames_presented() != frames) g_tick_presented = true;
    ++g_ticks;
}
void count_key(int code, int) {
    if (code == kExitKey) return quib_ui_request_exit();
    ++g_keys_seen;
}

// Installs the application's table the way an application does, through quib_ui_run.
void install_table() {
    static constexpr quib_ui_events events = {count_key, nullptr, nullptr, count_tick,
                                              nullptr,   nullptr, nullptr};
    quib_input_inject(QUIB_EV_KEY, kExitKey, 1);
    run_loop(&events);
    g_ticks = 0;
    g_keys_seen = 0;
    g_tick_presented = false;
}

TEST_F(ImeTest, SynchronousEditAnswers) {
    struct Case {
        const char *name;
        std::vector<Pt> taps;
        int result;
        const char *buf;
    };
    const Case cases[] = {
        {"OK commits", {kA, kShift, kA, kOk}, 1, "abaA"},
        {"close keeps the request", {kA, kShift, kA, kClose}, 0, "ab"},
        {"a tap above the panel keeps the request", {kA, kShift, kA, kAbove}, 0, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_changes.clear();
        quib_text_input req = request(0, 32, "ab");
        TapDriver driver(keyboard_takes_taps, [&c](TapDriver &) {
            for (Pt p : c.taps) tap(p);
        });
        EXPECT_EQ(run_edit(&req), c.result);
        EXPECT_FALSE(driver.timed_out());
        EXPECT_STREQ(req.buf, c.buf);
        EXPECT_EQ(g_changes, (std::vector<std::string>{"aba", "abaA"})); // seen either way
        EXPECT_EQ(quib_ime_active(), 0);
    }
}

TEST_F(ImeTest, SynchronousEditDiscardsEarlierTapsAndEveryOtherEvent) {
    install_table();
    quib_text_input req = request(0, 32);
    tap(kA); // queued before the edit: meant for the page, not the keyboard
    TapDriver driver(keyboard_takes_taps, [](TapDriver &) {
        quib_input_inject(QUIB_EV_KEY, 30, 1);
        quib_input_inject(QUIB_EV_TOUCH_DOWN, 20, 580);
        quib_input_inject(QUIB_EV_LONG_PRESS, 20, 580);
        quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_BACK, 200);
        tap(kOne);
        quib_input_inject(QUIB_EV_KEY, 30, 0);
        tap(kOk);
    });
    EXPECT_EQ(run_edit(&req), 1);
    EXPECT_FALSE(driver.timed_out());
    EXPECT_STREQ(req.buf, "1");
    EXPECT_EQ(g_keys_seen, 0);
    quib_input_event left;
    EXPECT_EQ(quib_input_pop(&left), 0);
}

// Presentation is held while taps and the tick run, so a flush from the change callback or
// the tick presents nothing; the keyboard's own flush presents, and the hold ends with it.
TEST_F(ImeTest, SynchronousEditHoldsPresentationAndKeepsTheTickRunning) {
    install_table();
    quib_ui_set_refresh_always_max(1);
    static bool s_change_presented;
    s_change_presented = false;
    quib_text_input req = request(0, 32);
    req.on_change = [](const char *, void *) {
        const uint64_t frames = quib_ui_frames_presented();
        quib_gfx_mark_dirty(0, 0, 1, 1);
        quib_ui_flush();
        if (quib_ui_frames_presented() != frames) s_change_presented = true;
    };
    TapDriver driver(keyboard_takes_taps, [](TapDriver &d) {
        if (!d.wait([] { return g_ticks >= 3; })) return tap(kClose);
        tap(kA);
        tap(kOk);
    });
    const uint64_t frames = quib_ui_frames_presented();
    EXPECT_EQ(run_edit(&req), 1);
    EXPECT_FALSE(driver.timed_out()) << "the tick did not run during the edit";
    EXPECT_STREQ(req.buf, "a");
    EXPECT_GE(g_ticks, 3);
    EXPECT_FALSE(s_change_presented);
    EXPECT_FALSE(g_tick_presented);
    EXPECT_GT(quib_ui_frames_presented(), frames); // the keyboard reached the screen
    const uint64_t after = quib_ui_frames_presented();
    quib_gfx_mark_dirty(0, 0, 1, 1);
    quib_ui_flush();
    EXPECT_EQ(quib_ui_frames_presented(), after + 1);
}

// A keyboard opened right after the page's own frame is held back by the frame cap; the
// edit's loop presents it as soon as the cap allows, with no tap, and no sooner.
using ImeOwedFrameTest = SurfaceTest;
TEST_F(ImeOwedFrameTest, TheKeyboardIsPresentedOnceTheCapAllows) {
    PresentProbe probe;
    FakeClock clock;
    init_surface(480, 720, 16);
    quib_ui_fill_rect(0, 100, 480, 40, 0x00FF00); // the page's own frame, just presented
    quib_ui_flush();
    TapDriver driver(keyboard_takes_taps, [](TapDriver &) {
        PresentProbe::comes_once_the_cap_allows(PresentProbe::presents(), "the keyboard");
        tap(kClose);
    });
    quib_text_input req = request(0, 32);
    EXPECT_EQ(run_edit(&req), 0);
    EXPECT_FALSE(driver.timed_out());
}

TEST_F(ImeTest, SynchronousEditRestoresTheScreen) {
    const quib_theme &th = *quib_theme_get();
    quib_ui_clear(th.bg);
    const std::vector<uint8_t> screen = rows_from(0);
    quib_text_input req = request(0, 32);
    TapDriver driver(keyboard_takes_taps, [](TapDriver &) {
        tap(kA);
        tap(kClose);
    });
    EXPECT_EQ(run_edit(&req), 0);
    EXPECT_FALSE(driver.timed_out());
    EXPECT_EQ(read_px(240, 600), stored(th.bg, 16));
    EXPECT_TRUE(rows_from(0) == screen);
}

TEST_F(ImeTest, SynchronousEditMarksTheApplicationInUse) {
    quib::input::set_device_check_for_test([] { return 1; });
    const std::string marker = root_.file("/tmp/quib_app_activity");
    quib_text_input req = request(0, 32);
    TapDriver driver(keyboard_takes_taps, [](TapDriver &) { tap(kOk); });
    EXPECT_EQ(run_edit(&req), 1);
    quib::input::set_device_check_for_test(nullptr);
    std::ifstream in(marker);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1");
}

// [SECTION] text field -----------------------------------------------------------------------

// What the application's tick sees of the field during the edit: each new text, and whether
// the field was focused every time.
quib_widget *g_field = nullptr;
std::vector<std::string> g_field_texts;
bool g_field_focused = true;
std::atomic<bool> g_echo_seen{false};

void watch_field() {
    if (!g_field) return;
    const std::string text = quib_textfield_text(g_field);
    if (g_field_texts.empty() || g_field_texts.back() != text) g_field_texts.push_back(text);
    g_field_focused = g_field_focused && (quib_widget_state(g_field) & QUIB_STATE_FOCUSED);
    if (text == "aba") g_echo_seen = true;
}

class TextFieldEditTest : public ImeTest {
  protected:
    void SetUp() override {
        ImeTest::SetUp();
        static constexpr quib_ui_events events = {count_key, nullptr, nullptr, watch_field,
                                                  nullptr,   nullptr, nullptr};
        quib_input_inject(QUIB_EV_KEY, kExitKey, 1);
        run_loop(&events);
        g_field_texts.clear();
        g_field_focused = true;
        g_echo_seen = false;
    }
    void TearDown() override {
        g_field = nullptr;
        ImeTest::TearDown();
    }
};

// One tap types into the field while the edit is open (the tick sees the echo before the
// edit ends); then the edit is answered.
TapDriver::Script type_a_then(Pt answer) {
    return [answer](TapDriver &d) {
        tap(kA);
        d.wait([] { return g_echo_seen.load(); });
        tap(answer);
    };
}

int activate(quib_widget *t) {
    Watchdog dog([] { tap(kAbove); });
    const int confirmed = quib_textfield_activate(t);
    EXPECT_FALSE(dog.stop()) << "the edit did not end through its taps";
    return confirmed;
}

struct FieldCase {
    const char *name;
    Pt answer;
    int confirmed;
};

TEST_F(TextFieldEditTest, EchoDuringTheEditAndTheAnswerAfterIt) {
    const FieldCase cases[] = {{"OK", kOk, 1}, {"close", kClose, 0}, {"above", kAbove, 0}};
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[16] = "ab";
        WidgetPtr t(quib_textfield_create(20, 30, 200, 40, nullptr, buf, sizeof buf, 0));
        g_field = t.get();
        g_field_texts.clear();
        g_field_focused = true;
        g_echo_seen = false;
        TapDriver driver(keyboard_takes_taps, type_a_then(c.answer));
        EXPECT_EQ(activate(t.get()), c.confirmed);
        EXPECT_FALSE(driver.timed_out()) << "the field did not echo the tap during the edit";
        g_field = nullptr;
        // Confirmed or not, the field holds what the echo wrote.
        EXPECT_STREQ(buf, "aba");
        EXPECT_EQ(t->len, 3);
        ASSERT_FALSE(g_field_texts.empty());
        EXPECT_EQ(g_field_texts.back(), "aba");
        EXPECT_LE(g_field_texts.size(), 2u); // "ab" first when a tick came before the tap
        EXPECT_TRUE(g_field_focused);
        EXPECT_EQ(quib_widget_state(t.get()) & QUIB_STATE_FOCUSED, 0u);
    }
}

// The field's capacity is the edit's maximum length, and its mode the layout.
TEST_F(TextFieldEditTest, CapacityAndModeReachTheEdit) {
    char buf[4] = "ab";
    WidgetPtr t(quib_textfield_create(20, 30, 200, 40, nullptr, buf, sizeof buf, 1));
    TapDriver driver(keyboard_takes_taps, [](TapDriver &) {
        for (Pt p : {kMinus, kMinus, kMinus, kSymOk}) tap(p);
    });
    EXPECT_EQ(activate(t.get()), 1);
    EXPECT_FALSE(driver.timed_out());
    EXPECT_STREQ(buf, "ab-");
}

} // namespace
} // namespace quib::test
