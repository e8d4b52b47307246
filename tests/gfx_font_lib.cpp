// Text through the outside font library, against a recording fake of that library: the font
// files tried at initialisation, the tier, the font classes and their warnings, how clipped
// text narrows the library's target at either depth, and where list-view titles are cut. Built
// twice: with the library's 32-bit drawer, and with QUIB_FAKE_FONT_NO_DRAWTEXT32 as a library
// that lacks it, where the built-in font draws at 32 bits per pixel.
#include "test_support.h"

#include "quib_ui_theme.h"
#include "quib_ui_widget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// [SECTION] recording fake of the font library ------------------------------------------------

namespace fake {

// Holds the target last announced through quib_font_set_fb. Every drawtext entry ends with these
// numbers, so a test sees which width, height and pitch were in force at the moment of that draw,
// not just which were set at some time.
struct Geometry {
    int width = 0, height = 0, pitch = 0;
};

std::vector<std::string> g_calls;   // every call that changes or draws, in order
std::vector<std::string> g_texts;   // the text of every draw call, in order
std::set<std::string> g_loadable;   // glyph-image paths quib_font_load accepts
std::set<std::string> g_reloadable; // glyph-image paths quib_font_reload_tier accepts
// A zero result makes the fake's configuration succeed and hand the two cap values to the caller.
// With a non-zero result the cap values stay here and never reach the caller.
int g_config_result = 0, g_config_cap = 0, g_config_capped = 0;
Geometry g_fb;

void reset() {
    g_calls.clear();
    g_texts.clear();
    g_loadable.clear();
    g_reloadable.clear();
    g_config_result = g_config_cap = g_config_capped = 0;
    g_fb = {};
}

// Building a std::string from a null pointer is undefined, so null gets a text of its own. This
// also keeps a null path apart from an empty one in the log.
std::string str(const char *s) {
    return s ? s : "(null)";
}

// Destination as a byte offset into the back buffer, so a narrowed origin reads as a pixel.
std::string offset_of(const void *dst) {
    const auto *base = quib_ui_back_buf();
    return "@" + std::to_string(static_cast<const uint8_t *>(dst) - base);
}

void record(std::string call) {
    g_calls.push_back(std::move(call));
}

// One draw call, with the target quib_font_set_fb gave last.
void record_draw(const char *name, const void *dst, int x, int y, const char *text,
                 const char *colour, int size) {
    g_texts.push_back(str(text));
    record(std::string(name) + " " + offset_of(dst) + " " + std::to_string(x) + " " +
           std::to_string(y) + " " + str(text) + " " + colour + " " + std::to_string(size) +
           " in " + std::to_string(g_fb.width) + "x" + std::to_string(g_fb.height) + "/" +
           std::to_string(g_fb.pitch));
}

// The expected boxes in the tests rest on these two numbers: "Hello" measures 5 * 7 = 35 wide, and
// size 20 gives 20 + 4 = 24 high. Changing either one means recomputing the clip cases and the
// aligned positions.
constexpr int kAdvance = 7; // pixels per byte
constexpr int kLineExtra = 4;

} // namespace fake

extern "C" {

void quib_font_set_fb(int width, int height, int pitch) {
    fake::g_fb = {width, height, pitch};
    fake::record("set_fb " + std::to_string(width) + " " + std::to_string(height) + " " +
                 std::to_string(pitch));
}

int quib_font_load(const char *png, const char *idx) {
    // The tier is read back while the load is running, so the entry proves that it was settled
    // before the call and not just by the end of initialisation.
    fake::record("load " + fake::str(png) + " " + fake::str(idx) + " tier " +
                 std::to_string(quib_font_tier()));
    // Only the image path decides the outcome; the index path is merely logged. The null test
    // comes first because the lookup would build a string from the pointer.
    return png && fake::g_loadable.count(png) ? 0 : -1;
}

void quib_font_unload(void) {
    fake::record("unload");
}

int quib_font_reload_tier(int tier, const char *png, const char *idx) {
    // The requested tier and the one quib_font_tier reports are logged separately. A caller that
    // asked for tier 2 while still reporting tier 0 would leave "reload 2 ... tier 0" and fail the
    // comparison.
    fake::record("reload " + std::to_string(tier) + " " + fake::str(png) + " " + fake::str(idx) +
                 " tier " + std::to_string(quib_font_tier()));
    return png && fake::g_reloadable.count(png) ? 0 : -1;
}

void quib_font_drawtext(uint16_t *dst, int x, int y, const char *text, uint16_t rgb565, int size) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "%04X", rgb565);
    fake::record_draw("drawtext", dst, x, y, text, colour, size);
}

#ifndef QUIB_FAKE_FONT_NO_DRAWTEXT32
// The library's own header declares it; the kit binds it weakly.
void quib_font_drawtext32(uint32_t *dst, int x, int y, const char *text, uint32_t rgb, int size);

void quib_font_drawtext32(uint32_t *dst, int x, int y, const char *text, uint32_t rgb, int size) {
    char colour[12];
    std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(rgb));
    fake::record_draw("drawtext32", dst, x, y, text, colour, size);
}
#endif

// Measures bytes, not characters, and ignores the size. Measuring is not logged, so a test that
// expects an empty log may still ask for widths and heights.
int quib_font_width_text(const char *text, int) {
    return text ? fake::kAdvance * static_cast<int>(std::strlen(text)) : 0;
}

int quib_font_line_height(int size) {
    return size + fake::kLineExtra;
}

int quib_font_config_multifont(int multi, const char *png, const char *idx,
                               const quib_font_class classes[QUIB_FONT_CLASSES], int *cap,
                               int *capped) {
    // The incoming cap values go into the log before anything is written back, so the entry shows
    // what the caller had initialised them to.
    std::string call = "config " + std::to_string(multi) + " " + fake::str(png) + " " +
                       fake::str(idx) + " cap " + std::to_string(*cap) + " " +
                       std::to_string(*capped) + " |";
    for (int i = 0; i < QUIB_FONT_CLASSES; ++i)
        call += " " + fake::str(classes[i].png_path) + "," + fake::str(classes[i].idx_path);
    fake::record(call);
    if (fake::g_config_result == 0) {
        *cap = fake::g_config_cap;
        *capped = fake::g_config_capped;
    }
    return fake::g_config_result;
}

void quib_ui_global_render(void) {}
int quib_ui_global_hit(int, int) {
    return 0;
}

} // extern "C"

// [SECTION] tests ----------------------------------------------------------------------------

namespace quib::test {
namespace {

using Calls = std::vector<std::string>;

constexpr const char *kSdPng = "/usr/data/mnt/sd_0/QuibOS/fonts/default/regular/font.png";
constexpr const char *kSdIdx = "/usr/data/mnt/sd_0/QuibOS/fonts/default/regular/font.idx";
constexpr const char *kSysPng = "/usr/share/quibos/font/font.png";
constexpr const char *kSysIdx = "/usr/share/quibos/font/font.idx";

// Each of these is cleared before and after every test. A font variable that a new test sets has
// to be listed here too, or its value carries over into the tests that run later in the same
// process.
constexpr const char *kFontVars[] = {
    "QUIB_FONT_TIER",
    "QUIB_FONT_PNG",
    "QUIB_FONT_IDX",
    "QUIB_MULTI_FONT",
    "QUIB_FONT_CLS_CJK_PNG",
    "QUIB_FONT_CLS_CJK_IDX",
    "QUIB_FONT_CLS_CJK_SYM_PNG",
    "QUIB_FONT_CLS_CJK_SYM_IDX",
    "QUIB_FONT_CLS_NUM_PNG",
    "QUIB_FONT_CLS_NUM_IDX",
    "QUIB_FONT_CLS_LATIN_PNG",
    "QUIB_FONT_CLS_LATIN_IDX",
    "QUIB_FONT_CLS_LATIN_SYM_PNG",
    "QUIB_FONT_CLS_LATIN_SYM_IDX",
    "QUIB_FONT_CLS_OTHER_PNG",
    "QUIB_FONT_CLS_OTHER_IDX",
};

// Writes each rectangle as "x,y,w,h" with a space between entries. The result is also empty when
// the whole surface is flagged dirty, because the list then holds no rectangles.
std::string dirty_list() {
    std::string out;
    for (int i = 0; i < gfx::dirty_count(); ++i) {
        const gfx::Rect r = gfx::dirty_at(i);
        if (!out.empty()) out += ' ';
        out += std::to_string(r.x) + ',' + std::to_string(r.y) + ',' + std::to_string(r.w) + ',' +
               std::to_string(r.h);
    }
    return out;
}

class FontLibTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // Clearing happens before any surface is initialised, so font variables inherited from the
        // shell cannot steer the search for font files.
        for (const char *v : kFontVars) unsetenv(v);
        fake::reset();
    }
    void TearDown() override {
        SurfaceTest::TearDown();
        for (const char *v : kFontVars) unsetenv(v);
    }
    // The path constants begin with a slash, so plain joining is enough to move them below the
    // test's own root directory.
    std::string under_root(const char *path) const { return root_.path() + path; }
    // A surface whose library has loaded the system font; the call log starts empty.
    void init_with_font(int w, int h, int bpp) {
        // The system copy comes last in the search, so accepting it alone leads to a loaded font
        // whether or not a test has set the environment pair to paths that fail.
        fake::g_loadable.insert(under_root(kSysPng));
        init_surface(w, h, bpp);
        // A failed assertion leaves only this helper, not the test that called it, so the log is
        // then not cleared and later checks fail as well.
        ASSERT_EQ(quib_gfx_mfont_ready(), 1);
        fake::g_calls.clear();
    }
};

// [SECTION] font files at initialisation ------------------------------------------------------

TEST_F(FontLibTest, InitTellsTheGeometryThenLoadsAndConfiguresAndShutdownUnloads) {
    setenv("QUIB_FONT_PNG", "/env/a.png", 1);
    setenv("QUIB_FONT_IDX", "/env/a.idx", 1);
    fake::g_loadable.insert("/env/a.png");
    init_surface(100, 60, 16);
    EXPECT_EQ(quib_gfx_mfont_ready(), 1);
    quib_ui_shutdown();
    // There is one pair per font class, six in all. None of the class variables is set here, so
    // all of them arrive as null.
    const std::string cls = " (null),(null) (null),(null) (null),(null) (null),(null) "
                            "(null),(null) (null),(null)";
    EXPECT_EQ(fake::g_calls, (Calls{"set_fb 100 60 200", "load /env/a.png /env/a.idx tier 0",
                                    "config 0 /env/a.png /env/a.idx cap 0 0 |" + cls, "unload"}));
    EXPECT_EQ(quib_gfx_mfont_ready(), 0);
}

TEST_F(FontLibTest, FontFilesAreTriedInOrderUntilOneLoads) {
    // Names the one image path the fake accepts in a case. The incomplete pairs use kEnv on
    // purpose: /e.png would load if it were tried, so ending without a font proves that half a
    // pair is skipped.
    enum Loads { kNone, kEnv, kSd, kSys };
    const std::string env = "load /e.png /e.idx tier 0";
    const std::string sd = "load " + under_root(kSdPng) + " " + under_root(kSdIdx) + " tier 0";
    const std::string sys = "load " + under_root(kSysPng) + " " + under_root(kSysIdx) + " tier 0";
    const struct {
        const char *name, *png, *idx;
        Loads loads;
        Calls tried;
        int ready;
    } cases[] = {
        {"nothing anywhere", nullptr, nullptr, kNone, {sd, sys}, 0},
        {"only the image variable", "/e.png", nullptr, kEnv, {sd, sys}, 0},
        {"only the index variable", nullptr, "/e.idx", kEnv, {sd, sys}, 0},
        {"empty index variable", "/e.png", "", kEnv, {sd, sys}, 0},
        {"environment pair fails", "/e.png", "/e.idx", kNone, {env, sd, sys}, 0},
        {"environment pair loads", "/e.png", "/e.idx", kEnv, {env}, 1},
        {"memory card loads", nullptr, nullptr, kSd, {sd}, 1},
        {"system copy loads", "/e.png", "/e.idx", kSys, {env, sd, sys}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        unsetenv("QUIB_FONT_PNG");
        unsetenv("QUIB_FONT_IDX");
        if (c.png) setenv("QUIB_FONT_PNG", c.png, 1);
        if (c.idx) setenv("QUIB_FONT_IDX", c.idx, 1);
        if (c.loads == kEnv) fake::g_loadable.insert("/e.png");
        if (c.loads == kSd) fake::g_loadable.insert(under_root(kSdPng));
        if (c.loads == kSys) fake::g_loadable.insert(under_root(kSysPng));
        init_surface(40, 20, 16);
        // The log also holds set_fb, unload and perhaps config entries. Testing for "load " at
        // position 0 picks out the attempts alone, since "unload" does not start that way.
        Calls tried;
        for (const std::string &call : fake::g_calls)
            if (call.rfind("load ", 0) == 0) tried.push_back(call);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(quib_gfx_mfont_ready(), c.ready);
        quib_ui_shutdown();
        EXPECT_EQ(fake::g_calls.back(), "unload"); // whether or not a font was loaded
    }
}

// [SECTION] font size tier --------------------------------------------------------------------

TEST_F(FontLibTest, TierVariableIsSettledBeforeTheLoad) {
    // Leading spaces and a plus sign are accepted, and 7 is brought down to the highest tier, 2.
    setenv("QUIB_FONT_TIER", "  +7", 1);
    init_surface(40, 20, 16);
    ASSERT_GE(fake::g_calls.size(), 2u);
    // Entry 0 is the geometry, so entry 1 is the first attempt. No path is loadable here, yet the
    // attempt is logged with the tier it ran under.
    EXPECT_EQ(fake::g_calls[1],
              "load " + under_root(kSdPng) + " " + under_root(kSdIdx) + " tier 2");
}

TEST_F(FontLibTest, TierChangeTriesThePathPairsAndKeepsTheOldTierWhenAllFail) {
    setenv("QUIB_FONT_PNG", "/e.png", 1);
    setenv("QUIB_FONT_IDX", "/e.idx", 1);
    init_with_font(40, 20, 16);
    const std::string sd = under_root(kSdPng) + " " + under_root(kSdIdx);
    const std::string sys = under_root(kSysPng) + " " + under_root(kSysIdx);

    // Nothing reloads: every pair is asked with the new tier in effect, then the old returns.
    EXPECT_EQ(quib_font_set_tier(7), 0);
    // The request for 7 was limited to 2, as the log shows, and after three refusals both the
    // return value and the current tier are back at 0.
    EXPECT_EQ(quib_font_tier(), 0);
    EXPECT_EQ(fake::g_calls, (Calls{"reload 2 /e.png /e.idx tier 2", "reload 2 " + sd + " tier 2",
                                    "reload 2 " + sys + " tier 2"}));

    // The memory card reloads: the search stops there and the tier stays.
    fake::g_calls.clear();
    // The card stays reloadable for the rest of the test, which is why the later changes to tiers
    // 0 and 2 succeed.
    fake::g_reloadable.insert(under_root(kSdPng));
    EXPECT_EQ(quib_font_set_tier(1), 1);
    EXPECT_EQ(quib_font_tier(), 1);
    EXPECT_EQ(fake::g_calls,
              (Calls{"reload 1 /e.png /e.idx tier 1", "reload 1 " + sd + " tier 1"}));

    // The same tier asks nothing; a negative one asks for tier 0.
    fake::g_calls.clear();
    EXPECT_EQ(quib_font_set_tier(1), 1);
    EXPECT_TRUE(fake::g_calls.empty());
    EXPECT_EQ(quib_font_set_tier(-1), 0);
    EXPECT_EQ(fake::g_calls.front(), "reload 0 /e.png /e.idx tier 0");

    // Without the environment pair only the fixed paths are asked.
    unsetenv("QUIB_FONT_IDX");
    fake::g_calls.clear();
    EXPECT_EQ(quib_font_set_tier(2), 2);
    EXPECT_EQ(fake::g_calls, (Calls{"reload 2 " + sd + " tier 2"}));
}

TEST_F(FontLibTest, TierOutlivesShutdown) {
    init_with_font(40, 20, 16);
    fake::g_reloadable.insert(under_root(kSysPng));
    ASSERT_EQ(quib_font_set_tier(2), 2);
    quib_ui_shutdown();
    EXPECT_EQ(quib_font_tier(), 2);
    // QUIB_FONT_TIER is unset here, so this initialisation has nothing to override the tier with
    // and keeps the one chosen before shutdown.
    init_surface(40, 20, 16);
    EXPECT_EQ(quib_font_tier(), 2);
}

// [SECTION] font classes and warnings ---------------------------------------------------------

TEST_F(FontLibTest, FontClassesArePassedInTableOrderOnlyWhenComplete) {
    // Only the first character counts, so trailing text does not switch the flag off.
    setenv("QUIB_MULTI_FONT", "1yes", 1);
    setenv("QUIB_FONT_PNG", "/d.png", 1); // the index stays unset: passed as null
    setenv("QUIB_FONT_CLS_CJK_PNG", "/cjk.png", 1);
    setenv("QUIB_FONT_CLS_CJK_IDX", "/cjk.idx", 1);
    setenv("QUIB_FONT_CLS_CJK_SYM_PNG", "/cs.png", 1); // no index: null pair
    setenv("QUIB_FONT_CLS_NUM_PNG", "", 1);            // empty: null pair
    setenv("QUIB_FONT_CLS_NUM_IDX", "/num.idx", 1);
    setenv("QUIB_FONT_CLS_LATIN_SYM_PNG", "/ls.png", 1);
    setenv("QUIB_FONT_CLS_LATIN_SYM_IDX", "/ls.idx", 1);
    setenv("QUIB_FONT_CLS_OTHER_PNG", "/o.png", 1);
    setenv("QUIB_FONT_CLS_OTHER_IDX", "/o.idx", 1);
    // Half an environment pair is not tried for loading, so the card copy is the first attempt and
    // succeeds. The configuration call still receives /d.png from the variable, not the path that
    // was loaded.
    fake::g_loadable.insert(under_root(kSdPng));
    init_surface(40, 20, 16);
    ASSERT_EQ(fake::g_calls.size(), 3u); // set_fb, load, config
    EXPECT_EQ(fake::g_calls.back(),
              "config 1 /d.png (null) cap 0 0 | /cjk.png,/cjk.idx (null),(null) (null),(null) "
              "(null),(null) /ls.png,/ls.idx /o.png,/o.idx");
}

TEST_F(FontLibTest, MultiFlagNeedsALeadingOne) {
    const struct {
        const char *value;
        char multi;
    } cases[] = {{nullptr, '0'}, {"", '0'}, {"0", '0'}, {" 1", '0'}, {"1", '1'}, {"10", '1'}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        fake::reset();
        fake::g_loadable.insert(under_root(kSdPng));
        if (c.value)
            setenv("QUIB_MULTI_FONT", c.value, 1);
        else
            unsetenv("QUIB_MULTI_FONT");
        init_surface(40, 20, 16);
        ASSERT_EQ(fake::g_calls.size(), 3u);
        // "config " is seven characters long, so the eighth is the flag. The value " 1" gives 0:
        // leading space is not skipped here, unlike in the tier variable.
        EXPECT_EQ(fake::g_calls[2].substr(0, 8), std::string("config ") + c.multi);
        quib_ui_shutdown();
    }
}

TEST_F(FontLibTest, NoFontMeansNoClassConfiguration) {
    // With nothing loadable, the log holds the geometry and the failed attempts only.
    init_surface(40, 20, 16);
    for (const std::string &call : fake::g_calls) EXPECT_NE(call.substr(0, 7), "config ");
}

TEST_F(FontLibTest, ConfigurationOutcomesAreWarnedOnStandardError) {
    const struct {
        const char *name;
        int result, cap, capped;
        const char *warning;
    } cases[] = {
        {"failure", -1, 9, 1, "[app] WARN multi_font: config failed, single-font fallback\n"},
        {"capped", 0, 4, 1, "[app] WARN multi_font: >4 distinct fonts -> capped (more memory!)\n"},
        {"success", 0, 4, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        fake::g_loadable.insert(under_root(kSysPng));
        // The failure case also sets capped to 1, but the fake keeps that to itself on failure, so
        // just the failure warning may appear and not the one about the cap.
        fake::g_config_result = c.result;
        fake::g_config_cap = c.cap;
        fake::g_config_capped = c.capped;
        // Capturing has to begin before initialisation, because the warnings are written while the
        // surface is being set up.
        testing::internal::CaptureStderr();
        init_surface(40, 20, 16);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_EQ(quib_gfx_mfont_ready(), 1); // the single font stays in use either way
        quib_ui_shutdown();
    }
}

// [SECTION] drawing and measuring through the library -----------------------------------------

constexpr uint32_t kInk = 0x12C4F8;
// Red 0x12 >> 3 is 2, green 0xC4 >> 2 is 49 and blue 0xF8 >> 3 is 31. Packed, that is 0x1000 +
// 0x0620 + 0x001F = 0x163F.
constexpr const char *kInk565 = "163F";

// The fake's calls joined by "; ".
std::string call_log() {
    std::string out;
    for (const std::string &call : fake::g_calls) out += (out.empty() ? "" : "; ") + call;
    return out;
}

// One text position with the dirty rectangle and the library calls it should cause. Two empty
// strings mean that the text lies wholly outside the clip, so that nothing is drawn or marked.
struct ClipCase {
    const char *name;
    gfx::Rect clip; // none when w is 0
    int x, y;
    const char *dirty, *calls;
};

// Draws "Hello" at size 20, a 35x24 box for the fake, inside the case's clip, and compares the
// library's calls and the dirty list.
void check_clip_case(const ClipCase &c) {
    if (c.clip.w) quib_gfx_clip_push(c.clip.x, c.clip.y, c.clip.w, c.clip.h);
    quib_ui_text(c.x, c.y, "Hello", 20, kInk);
    if (c.clip.w) quib_gfx_clip_pop();
    EXPECT_EQ(call_log(), c.calls);
    EXPECT_EQ(dirty_list(), c.dirty);
}

// Surface 100x80 at 16 bpp: pitch 200.
TEST_F(FontLibTest, ClippedTextNarrowsTheLibraryTarget) {
    // clang-format off
    const ClipCase cases[] = {
        {"no clip", {0, 0, 0, 0}, 5, 6, "5,6,35,24",
         "drawtext @0 5 6 Hello 163F 20 in 100x80/200"},
        {"no clip, off the surface", {0, 0, 0, 0}, -10, 70, "0,70,25,10",
         "drawtext @0 -10 70 Hello 163F 20 in 100x80/200"},
        {"wholly inside", {10, 10, 50, 40}, 12, 20, "12,20,35,24",
         "drawtext @0 12 20 Hello 163F 20 in 100x80/200"},
        {"exactly the box", {12, 20, 35, 24}, 12, 20, "12,20,35,24",
         "drawtext @0 12 20 Hello 163F 20 in 100x80/200"},
        {"right of the box", {10, 10, 50, 40}, 60, 20, "", ""},
        {"left of the box", {10, 10, 50, 40}, -25, 20, "", ""},
        {"above the box", {10, 10, 50, 40}, 12, -14, "", ""},
        {"below the box", {10, 10, 50, 40}, 12, 50, "", ""},
        {"cut on the right", {10, 10, 30, 40}, 12, 20, "12,20,28,24",
         "set_fb 30 40 200; drawtext @2020 2 10 Hello 163F 20 in 30x40/200; set_fb 100 80 200"},
        {"cut on the top left", {10, 10, 50, 40}, 5, 0, "10,10,30,14",
         "set_fb 50 40 200; drawtext @2020 -5 -10 Hello 163F 20 in 50x40/200; set_fb 100 80 200"},
    };
    // clang-format on
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.name);
        init_with_font(100, 80, 16); // 0x12C4F8 is 163F in RGB565
        check_clip_case(c);
    }
}

// The clip stack outlives shutdown; a box from a larger surface must not widen the target.
TEST_F(FontLibTest, StaleClipFromALargerSurfaceIsCutToTheSurface) {
    init_surface(200, 200, 16);
    // The box covers 50..149 in both directions. On the later 100 by 100 surface only 50..99
    // remains, which gives the 50 by 50 target, and text at (40, 60) becomes (-10, 10) relative to
    // it.
    quib_gfx_clip_push(50, 50, 100, 100);
    init_with_font(100, 100, 16);
    quib_ui_text(40, 60, "Hello", 20, kInk);
    quib_gfx_clip_pop();
    const std::string origin = "@" + std::to_string(50 * 200 + 50 * 2);
    EXPECT_EQ(fake::g_calls,
              (Calls{"set_fb 50 50 200",
                     "drawtext " + origin + " -10 10 Hello " + kInk565 + " 20 in 50x50/200",
                     "set_fb 100 100 200"}));
}

TEST_F(FontLibTest, AlignedTextUsesTheLibraryWidth) {
    init_with_font(100, 80, 16);
    // Right alignment ends the text at 90, so it starts at 90 - 21 = 69. For the centred line half
    // of 21 rounds down to 10.
    quib_ui_text_right(90, 0, "abc", 14, kInk);   // 21 wide
    quib_ui_text_center(50, 30, "abc", 14, kInk); // starts at 50 - 10
    EXPECT_EQ(fake::g_calls,
              (Calls{std::string("drawtext @0 69 0 abc ") + kInk565 + " 14 in 100x80/200",
                     std::string("drawtext @0 40 30 abc ") + kInk565 + " 14 in 100x80/200"}));
    EXPECT_EQ(quib_ui_text_width("abc", 14), 21);
    EXPECT_EQ(quib_ui_text_width(nullptr, 14), 0);
    EXPECT_EQ(quib_ui_text_height(14), 18);
}

TEST_F(FontLibTest, NullTextAndUninitialisedSurfaceCallNothing) {
    init_with_font(100, 80, 16);
    quib_ui_text(0, 0, nullptr, 20, kInk);
    quib_ui_text_center(0, 0, nullptr, 20, kInk);
    EXPECT_TRUE(fake::g_calls.empty());
    EXPECT_EQ(dirty_list(), "");
    quib_ui_shutdown();
    fake::g_calls.clear();
    quib_ui_text(0, 0, "A", 20, kInk);
    EXPECT_TRUE(fake::g_calls.empty());
}

#ifndef QUIB_FAKE_FONT_NO_DRAWTEXT32

bool back_buffer_blank() {
    const auto *bytes = quib_ui_back_buf();
    const std::size_t n = static_cast<std::size_t>(quib_ui_back_buf_pitch()) * quib_ui_height();
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// With the 32-bit drawer the library draws what it measures, clipped as at 16 bits: surface
// 100x80 at 32 bpp, pitch 400. The colour goes as 0xRRGGBB, and the kit draws no pixel itself.
TEST_F(FontLibTest, At32BitsTheLibrarysDrawerDrawsClippedLikeAt16) {
    // clang-format off
    const ClipCase cases[] = {
        {"no clip", {0, 0, 0, 0}, 5, 6, "5,6,35,24",
         "drawtext32 @0 5 6 Hello 12C4F8 20 in 100x80/400"},
        {"wholly inside", {10, 10, 50, 40}, 12, 20, "12,20,35,24",
         "drawtext32 @0 12 20 Hello 12C4F8 20 in 100x80/400"},
        {"right of the box", {10, 10, 50, 40}, 60, 20, "", ""},
        {"cut on the right", {10, 10, 30, 40}, 12, 20, "12,20,28,24",
         "set_fb 30 40 400; drawtext32 @4040 2 10 Hello 12C4F8 20 in 30x40/400; "
         "set_fb 100 80 400"},
        {"cut on the top left", {10, 10, 50, 40}, 5, 0, "10,10,30,14",
         "set_fb 50 40 400; drawtext32 @4040 -5 -10 Hello 12C4F8 20 in 50x40/400; "
         "set_fb 100 80 400"},
    };
    // clang-format on
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.name);
        init_with_font(100, 80, 32);
        check_clip_case(c);
        EXPECT_TRUE(back_buffer_blank());
    }
}

TEST_F(FontLibTest, At32BitsAlignedTextIsDrawnWhereTheLibraryWidthPutsIt) {
    init_with_font(100, 80, 32);
    quib_ui_text_right(90, 0, "abc", 14, kInk);                 // 21 wide
    quib_ui_text_center(50, 30, "abc", 14, 0xFF000000u | kInk); // starts at 50 - 10
    EXPECT_EQ(fake::g_calls, (Calls{"drawtext32 @0 69 0 abc 12C4F8 14 in 100x80/400",
                                    "drawtext32 @0 40 30 abc 12C4F8 14 in 100x80/400"}));
    EXPECT_EQ(dirty_list(), "69,0,21,18 40,30,21,18");
    EXPECT_TRUE(back_buffer_blank());
}

#else

// A library without the 32-bit drawer measures, and the built-in font draws.
TEST_F(FontLibTest, At32BitsTheLibraryMeasuresAndTheBuiltInFontDraws) {
    init_with_font(100, 40, 32);
    EXPECT_EQ(quib_ui_text_width("Ab", 16), 14);
    EXPECT_EQ(quib_ui_text_height(16), 20);
    quib_ui_text(10, 5, "A", 16, kInk);
    EXPECT_TRUE(fake::g_calls.empty());
    EXPECT_EQ(dirty_list(), "10,5,12,14");       // the built-in cell
    EXPECT_EQ(read_px(10, 7), stored(kInk, 32)); // A's left stroke at scale 2
    EXPECT_EQ(read_px(10, 5), (Rgb{0, 0, 0}));
}

#endif

// [SECTION] list-view titles cut with a font --------------------------------------------------

// What the library is asked to draw for a one-row list view w wide whose row has only title.
std::vector<std::string> list_view_texts(int w, const char *title) {
    quib_listview_item item{nullptr, QUIB_LV_ICON_NONE, title, nullptr, QUIB_LV_TRAIL_NONE, 0, 1};
    const auto fill = [](int, quib_listview_item *out, void *user) {
        *out = *static_cast<const quib_listview_item *>(user);
        return 1;
    };
    WidgetPtr v(quib_listview_create(0, 0, w, 56, 1, fill, &item, QUIB_SEL_NONE));
    fake::g_texts.clear();
    quib_widget_draw(v.get());
    return fake::g_texts;
}

// The fake measures 7 pixels a byte. 300 wide, the title's limit is 2 x 300 / 3 - 16 - 56 =
// 128, 107 beside "...": 15 bytes fit. A cut falls before the character that holds byte 15.
TEST_F(FontLibTest, ListViewTitlesAreCutBeforeTheCharacterThatDoesNotFit) {
    const struct {
        const char *name, *title, *shown;
    } cases[] = {
        {"ascii", "abcdefghijklmnopqrstu", "abcdefghijklmno..."},
        {"two bytes across the cut", "abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn..."},
        {"three bytes, one kept", "abcdefghijklmn\xE2\x82\xACxy", "abcdefghijklmn..."},
        {"three bytes, two kept", "abcdefghijklm\xE2\x82\xACxyz", "abcdefghijklm..."},
        {"four bytes", "abcdefghijkl\xF0\x9F\x98\x80xyz", "abcdefghijkl..."},
        {"characters ending at the cut", "abcdefghijk\xC3\xA9\xC3\xA9xyzw",
         "abcdefghijk\xC3\xA9\xC3\xA9..."},
        {"lead byte short of its continuations", "abcdefghijklm\xE2\x82xyzw",
         "abcdefghijklm\xE2\x82..."},
        {"stray continuation bytes", "abcdefghijklmn\x80\x80\x80\x80\x80", "abcdefghijklmn\x80..."},
    };
    init_with_font(480, 80, 16);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list_view_texts(300, c.title), (std::vector<std::string>{c.shown}));
    }
}

// 124 bytes is not a whole number of three-byte characters: the cut keeps 41 of them.
TEST_F(FontLibTest, ListViewTitleCutAtTheByteCapKeepsWholeCharacters) {
    init_with_font(4096, 64, 16);
    std::string title;
    for (int i = 0; i < 130; ++i) title += "\xE2\x82\xAC"; // wider than the limit, 2658
    std::string shown;
    for (int i = 0; i < 41; ++i) shown += "\xE2\x82\xAC";
    EXPECT_EQ(list_view_texts(4096, title.c_str()), (std::vector<std::string>{shown + "..."}));
}

} // namespace
} // namespace quib::test
