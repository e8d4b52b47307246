// Golden frames: every widget kind drawn alone in a small frame, in its main states, in each
// of the four palettes at 16 and 32 bits per pixel, compared exactly with the reference in
// tests/golden/; every example's main screen the same way (as PNG); and the gallery page and the
// examples' screens compared with their pictures in docs/, so the README never shows a page
// the kit no longer draws.
//
// A missing reference fails: CI must never pass on a frame it has just made. QUIB_GOLDEN_UPDATE=1
// (make golden) writes the references instead. A mismatch writes <name>_err.ppm into the
// build's tests/golden/ directory and reports the first pixel that differs.
#include "../examples/gallery/gallery_page.h"
#include "../examples/gallery/gallery_png.h"
#include "../examples/gallery/gallery_root.h"
#include "../examples/gallery/gallery_screens.h"
#include "../ui/internal/quib_ui_gfx_testing.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_sys.h"
#include "quib_ui_widget.h"
#include "golden_frames.h"
#include "golden_label.h"
#include "test_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

// The examples' art, where the image library is built (the list view's photo row).
#ifdef EXAMPLE_HAVE_IMAGES
#include "../image/quib_image.h"
#include "example_icons.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace golden = quib::test::golden;
using golden::Frame;
using golden::first_difference;

// [SECTION] frames -----------------------------------------------------------------------------

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};

Frame frame_from(uint8_t *pixels, int w, int h) {
    std::unique_ptr<uint8_t, FreeDeleter> own(pixels);
    Frame f;
    if (!pixels) return f;
    f.w = w;
    f.h = h;
    f.rgb.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    return f;
}

// The back buffer widened the way the kit's PPM dump widens it.
Frame capture() {
    int w = 0, h = 0;
    uint8_t *rgb = gallery_frame_rgb(&w, &h);
    return frame_from(rgb, w, h);
}

// The screen as the device shows it, the system's status bar over the application's rows, as
// the pictures in docs/ show it.
Frame capture_screen() {
    int w = 0, h = 0;
    uint8_t *rgb = gallery_screen_rgb(&w, &h);
    return frame_from(rgb, w, h);
}

// The clocks at the moment the pictures are painted, for as long as an instance lives.
struct PinnedClocks {
    PinnedClocks() { gallery_kit_pin_clocks(1); }
    ~PinnedClocks() { gallery_kit_pin_clocks(0); }
    PinnedClocks(const PinnedClocks &) = delete;
    PinnedClocks &operator=(const PinnedClocks &) = delete;
};

Frame read_png(const std::string &path) {
    int w = 0, h = 0;
    uint8_t *rgb = gallery_png_read(path.c_str(), &w, &h);
    return frame_from(rgb, w, h);
}

bool write_png(const std::string &path, const Frame &f) {
    return gallery_png_write(path.c_str(), f.rgb.data(), f.w, f.h) == 0;
}

// A cross build whose target has no zlib has no PNG reader: the pictures in docs/ are not
// compared there, the frames of tests/golden/ are.
const bool kHavePng = gallery_png_available() != 0;
constexpr const char *kNoPng = "built without zlib for this target: no PNG to compare";

enum class Format { kPpm, kPng };

// Compares the frame with its reference, or writes the reference when asked to.
void expect_reference(const Frame &got, const std::string &ref, const std::string &name,
                      Format format) {
    if (format == Format::kPng && !kHavePng) GTEST_SKIP() << kNoPng;
    if (format == Format::kPpm)
        golden::expect_reference(got, ref, name, QUIB_GOLDEN_ERR_DIR);
    else
        golden::expect_reference(got, ref, name, QUIB_GOLDEN_ERR_DIR, read_png, write_png);
}

// [SECTION] scenes -----------------------------------------------------------------------------

// The widgets of one scene, freed when it goes.
class Scene {
  public:
    Scene() = default;
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    ~Scene() {
        for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) quib_widget_free(*it);
    }
    quib_widget *add(quib_widget *w) {
        EXPECT_NE(w, nullptr);
        if (w) widgets_.push_back(w);
        return w;
    }

  private:
    std::vector<quib_widget *> widgets_;
};

quib_widget_opts own_colours() {
    quib_widget_opts o{};
    o.bg = 0x7A3E9D;
    o.fg = 0xFFF4D6;
    o.border = 0xF2B035;
    o.border_w = 1;
    o.radius = -1;
    return o;
}

// Variants 0..4, application colours, disabled, pressed, selected; the text button focused.
void button_scene(Scene &s) {
    static const struct {
        const char *label;
        int variant;
    } kButtons[] = {
        {"Fill", QUIB_BTN_FILLED}, {"Tonal", QUIB_BTN_TONAL},   {"Line", QUIB_BTN_OUTLINED},
        {"Text", QUIB_BTN_TEXT},   {"Elev", QUIB_BTN_ELEVATED}, {"Own", QUIB_BTN_FILLED},
        {"Off", QUIB_BTN_FILLED},  {"Down", QUIB_BTN_FILLED},   {"Sel", QUIB_BTN_FILLED}};
    quib_widget *b[9];
    for (int i = 0; i < 9; ++i)
        b[i] = s.add(quib_btn_create_variant(4 + i % 3 * 68, 4 + i / 3 * 32, 64, 28,
                                             kButtons[i].label, kButtons[i].variant));
    quib_widget_set_state(b[3], QUIB_STATE_FOCUSED, 1);
    const quib_widget_opts o = own_colours();
    quib_widget_set_opts(b[5], &o);
    quib_widget_set_enabled(b[6], 0);
    quib_widget_set_state(b[7], QUIB_STATE_PRESSED, 1);
    quib_widget_set_selected(b[8], 1);
}

void slider_scene(Scene &s) {
    s.add(quib_slider_create(8, 0, 128, 0, 100, 25));
    quib_widget_set_enabled(s.add(quib_slider_create(8, 32, 128, 0, 10, 7)), 0);
}

void switch_scene(Scene &s) {
    s.add(quib_switch_create(4, 4, 1));
    s.add(quib_switch_create(68, 4, 0));
    quib_widget_set_enabled(s.add(quib_switch_create(4, 38, 1)), 0);
    quib_widget_set_enabled(s.add(quib_switch_create(68, 38, 0)), 0);
}

// Checked, unchecked, disabled checked, focused.
void checkbox_scene(Scene &s) {
    quib_widget *c[4];
    for (int i = 0; i < 4; ++i) c[i] = s.add(quib_checkbox_create(4 + 40 * i, 4));
    quib_widget_set_selected(c[0], 1);
    quib_widget_set_selected(c[2], 1);
    quib_widget_set_enabled(c[2], 0);
    quib_widget_set_state(c[3], QUIB_STATE_FOCUSED, 1);
}

void radio_scene(Scene &s) {
    quib_widget *r[3];
    for (int i = 0; i < 3; ++i) r[i] = s.add(quib_radio_create(4 + 40 * i, 4));
    quib_widget_set_selected(r[0], 1);
    quib_widget_set_selected(r[2], 1);
    quib_widget_set_enabled(r[2], 0);
}

// Scrolled half a row, so the rows at both ends are cut; one selected.
void list_scene(Scene &s) {
    quib_widget *l =
        s.add(quib_list_create(0, 0, 140, 96, GALLERY_LIST_ITEMS, gallery_list_item, nullptr));
    quib_list_set_item_h(l, 32);
    quib_list_set_selected(l, 2);
    quib_list_set_scroll(l, 16);
}

// The gallery's rows: scrolled past the first, every icon type and trailing control, the
// selected row, a disabled one, titles and subtitles cut to the text room.
void listview_scene(Scene &s) {
    // The list's data is a page: its photo row shows the page's photo.
    static gallery_page page;
#ifdef EXAMPLE_HAVE_IMAGES
    quib_image_free(page.photo);
    page.photo = quib_image_load_memory(example_icon_photo_png, example_icon_photo_png_size);
    EXPECT_NE(page.photo, nullptr);
#endif
    quib_widget *v = s.add(quib_listview_create(0, 0, 200, 160, GALLERY_LISTVIEW_ROWS,
                                                gallery_listview_item, &page, QUIB_SEL_SINGLE));
    quib_listview_set_item_h(v, 40);
    quib_listview_set_sel(v, 3);
    quib_listview_set_scroll(v, 40);
}

// Text and focus (with the caret), the placeholder, disabled.
void textfield_scene(Scene &s) {
    static char typed[16], off[16];
    std::snprintf(typed, sizeof typed, "Hello");
    std::snprintf(off, sizeof off, "Off");
    quib_widget_set_state(s.add(quib_textfield_create(4, 4, 132, 24, "Name", typed, 16, 0)),
                          QUIB_STATE_FOCUSED, 1);
    s.add(quib_textfield_create(4, 32, 132, 24, "Name", nullptr, 0, 0));
    quib_widget_set_enabled(s.add(quib_textfield_create(4, 60, 132, 24, "Name", off, 16, 0)), 0);
}

// A card with its content, and a selected one with a border of the application's.
void card_scene(Scene &s) {
    quib_widget *plain = s.add(quib_card_create(4, 4, 56, 56));
    quib_widget *radio = s.add(quib_radio_create(15, 15));
    quib_widget_set_selected(radio, 1);
    quib_card_set_content(plain, radio);
    quib_widget *own = s.add(quib_card_create(68, 4, 56, 56));
    quib_widget_opts o = own_colours();
    o.bg = 0;
    o.selected = 1;
    quib_widget_set_opts(own, &o);
    quib_widget *check = s.add(quib_checkbox_create(79, 15));
    quib_widget_set_selected(check, 1);
    quib_card_set_content(own, check);
}

void divider_scene(Scene &s) {
    s.add(quib_divider_create(4, 8, 72, 0));
    s.add(quib_divider_create(40, 14, 22, 1));
    quib_widget_opts o{};
    o.bg = 0xF2B035;
    o.radius = -1;
    quib_widget_set_opts(s.add(quib_divider_create(4, 32, 72, 0)), &o);
}

// A dot, one digit, two digits; a hidden badge draws nothing.
void badge_scene(Scene &s) {
    const int nums[] = {0, 7, 42, -1};
    const int xs[] = {16, 48, 92, 120};
    for (int i = 0; i < 4; ++i) quib_badge_set(s.add(quib_badge_create(xs[i], 16)), nums[i]);
}

void progress_scene(Scene &s) {
    s.add(quib_progress_create(8, 8, 124, 4, 40));
    s.add(quib_progress_create(8, 18, 124, 6, 100));
    quib_widget_set_enabled(s.add(quib_progress_create(8, 30, 124, 4, 60)), 0);
    s.add(quib_progress_circular_create(24, 56, 12, 25));
    s.add(quib_progress_circular_create(64, 56, 12, 75));
    s.add(quib_progress_circular_create(104, 56, 12, 0));
}

void topappbar_scene(Scene &s) {
    quib_widget *t = s.add(quib_topappbar_create(0, 0, 180, 48, "Top"));
    quib_topappbar_set_back(t, 1);
    quib_topappbar_add_action(t, "Edit");
}

void navigationbar_scene(Scene &s) {
    quib_widget *n = s.add(quib_navigationbar_create(0, 0, 180, 56));
    for (const char *item : {"Home", "Mail", "Me"}) quib_navigationbar_add_item(n, item);
    quib_navigationbar_set_selected(n, 1);
}

void tabbar_scene(Scene &s) {
    quib_widget *t = s.add(quib_tabbar_create(0, 0, 180, 40));
    for (const char *tab : {"Home", "Files", "Mail"}) quib_tabbar_add_tab(t, tab);
    quib_tabbar_set_selected(t, 2);
}

void fab_scene(Scene &s) {
    quib_widget *f[4];
    for (int i = 0; i < 4; ++i) f[i] = s.add(quib_fab_create(4 + 44 * i, 4, 40, "A"));
    quib_widget_set_state(f[1], QUIB_STATE_PRESSED, 1);
    quib_widget_set_enabled(f[2], 0);
    quib_widget_opts o = own_colours();
    o.border = 0;
    quib_widget_set_opts(f[3], &o);
}

// The gallery's swatch: plain, pressed, disabled, focused through the kit's state layer.
void custom_scene(Scene &s) {
    quib_widget *c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = s.add(quib_widget_custom_create(4 + i % 2 * 80, 4 + i / 2 * 32, 72, 28,
                                               gallery_swatch_draw, nullptr, nullptr));
    quib_widget_set_state(c[1], QUIB_STATE_PRESSED, 1);
    quib_widget_set_enabled(c[2], 0);
    quib_widget_set_state(c[3], QUIB_STATE_FOCUSED, 1);
}

// A row with a spacer among its children, arranged by the kit.
void layout_scene(Scene &s) {
    quib_widget *row = s.add(quib_row_create(0, 0, 160, 44, 4));
    quib_widget *check = s.add(quib_checkbox_create(0, 0));
    quib_widget_set_selected(check, 1);
    quib_widget *children[] = {check, s.add(quib_layout_spacer(16, 8)),
                               s.add(quib_radio_create(0, 0)), s.add(quib_switch_create(0, 0, 1))};
    for (quib_widget *c : children) quib_layout_add(row, c);
    quib_layout_arrange(row);
}

// The kit's label kind, as font_golden.cpp draws it with the shipped font.
void label_scene(Scene &s) {
    for (quib_widget *l : golden::label_scene_widgets()) s.add(l);
}

struct Kind {
    const char *name;
    int w, h;
    void (*build)(Scene &);
};

// Every kind but the spacer, which the layout frame holds since it draws nothing alone.
constexpr Kind kKinds[] = {
    {"button", 208, 100, button_scene},
    {"slider", 144, 72, slider_scene},
    {"switch", 128, 72, switch_scene},
    {"list", 140, 96, list_scene},
    {"custom", 160, 68, custom_scene},
    {"layout", 160, 44, layout_scene},
    {"textfield", 140, 88, textfield_scene},
    {"card", 128, 64, card_scene},
    {"divider", 80, 40, divider_scene},
    {"badge", 128, 32, badge_scene},
    {"checkbox", 164, 42, checkbox_scene},
    {"radio", 124, 42, radio_scene},
    {"progress", 140, 72, progress_scene},
    {"topappbar", 180, 48, topappbar_scene},
    {"navigationbar", 180, 56, navigationbar_scene},
    {"tabbar", 180, 40, tabbar_scene},
    {"fab", 180, 48, fab_scene},
    {"listview", 200, 160, listview_scene},
    {"label", golden::kLabelFrameW, 114, label_scene}, // golden::label_frame_h() at 5x7
};

// [SECTION] tests ------------------------------------------------------------------------------

struct KindCase {
    const Kind *kind;
    int palette;
    int bpp;
};

std::string case_name(const KindCase &c) {
    return std::string(c.kind->name) + "_" + gallery_palette_name(c.palette) + "_" +
           std::to_string(c.bpp);
}

std::vector<KindCase> kind_cases() {
    std::vector<KindCase> cases;
    for (const Kind &k : kKinds)
        for (int p = 0; p < GALLERY_PALETTES; ++p)
            for (int bpp : {16, 32}) cases.push_back({&k, p, bpp});
    return cases;
}

// gtest names allow letters, digits and underscores only.
std::string test_name(std::string s) {
    for (char &ch : s)
        if (ch == '-') ch = '_';
    return s;
}

class GoldenKind : public quib::test::SurfaceTest,
                   public ::testing::WithParamInterface<KindCase> {};

TEST_P(GoldenKind, MatchesReference) {
    const KindCase &c = GetParam();
    init_surface(c.kind->w, c.kind->h, c.bpp);
    quib::gfx::use_builtin_font_for_test();
    gallery_set_palette(c.palette);
    Frame got;
    {
        Scene scene;
        c.kind->build(scene);
        quib_ui_paint_full();
        got = capture();
    }
    const std::string name = case_name(c);
    expect_reference(got, std::string(QUIB_GOLDEN_DIR) + "/" + name + ".ppm", name, Format::kPpm);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoldenKind, ::testing::ValuesIn(kind_cases()),
                         [](const ::testing::TestParamInfo<KindCase> &p) {
                             return test_name(case_name(p.param));
                         });

// The gallery program paints into memory at 16 bits per pixel; so does this.
class GoldenGallery : public quib::test::SurfaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(GoldenGallery, MatchesDocs) {
    const int palette = GetParam();
    const PinnedClocks pinned;
    init_surface(GALLERY_W, GALLERY_H, 16);
    gallery_set_palette(palette);
    gallery_page page;
    ASSERT_EQ(gallery_page_build(&page), 0);
    quib_ui_paint_full();
    const Frame got = capture_screen();
    gallery_page_free(&page);
    const std::string name = std::string("gallery-") + gallery_palette_name(palette);
    expect_reference(got, std::string(QUIB_GALLERY_DOCS_DIR) + "/" + name + ".png", name,
                     Format::kPng);
}

INSTANTIATE_TEST_SUITE_P(Palettes, GoldenGallery, ::testing::Range(0, int{GALLERY_PALETTES}),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return test_name(gallery_palette_name(p.param));
                         });

// [SECTION] examples' screens -----------------------------------------------------------------

struct ScreenCase {
    const gallery_screen *screen;
    int palette;
    int bpp;
};

std::string screen_case_name(const ScreenCase &c) {
    return std::string(c.screen->name) + "_" + gallery_palette_name(c.palette) + "_" +
           std::to_string(c.bpp);
}

std::vector<ScreenCase> screen_cases(std::initializer_list<int> depths) {
    std::vector<ScreenCase> cases;
    for (const gallery_screen &s : gallery_screens)
        for (int p = 0; p < GALLERY_PALETTES; ++p)
            for (int bpp : depths) cases.push_back({&s, p, bpp});
    return cases;
}

class GoldenScreen : public quib::test::SurfaceTest,
                     public ::testing::WithParamInterface<ScreenCase> {
  protected:
    // The screen as the example first shows it: the application's own pixels, as it presents
    // them, or as the device shows them with its status bar. The notification example shows
    // the socket it would use: the default one here, whatever the environment says.
    Frame draw(bool as_shown = false) {
        const ScreenCase &c = GetParam();
        const PinnedClocks pinned;
        ::unsetenv("QUIB_IPC_SOCK");
        init_surface(GALLERY_W, GALLERY_H, c.bpp);
        gallery_set_palette(c.palette);
        Frame got;
        EXPECT_EQ(c.screen->build(), 0);
        quib_ui_paint_full();
        got = as_shown ? capture_screen() : capture();
        c.screen->free();
        return got;
    }
};

// A whole screen is a megabyte as PPM and a few kilobytes as the gallery's PNG.
TEST_P(GoldenScreen, MatchesReference) {
    const std::string name = screen_case_name(GetParam());
    expect_reference(draw(), std::string(QUIB_GOLDEN_DIR) + "/" + name + ".png", name,
                     Format::kPng);
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenScreen, ::testing::ValuesIn(screen_cases({16, 32})),
                         [](const ::testing::TestParamInfo<ScreenCase> &p) {
                             return test_name(screen_case_name(p.param));
                         });

// On the device the status bar's rows belong to the system: every example's screen leaves
// them to the page's background, and the gallery, which needs them, asks for full screen.
using ScreenLayout = quib::test::SurfaceTest;

TEST_F(ScreenLayout, ExamplesLeaveTheStatusBarsRowsToTheSystem) {
    for (const gallery_screen &s : gallery_screens) {
        SCOPED_TRACE(s.name);
        init_surface(GALLERY_W, GALLERY_H, 16);
        const int top = quib_ui_statusbar_height();
        ASSERT_EQ(top, 28);
        quib_ui_set_page_bg(0x123456);
        ASSERT_EQ(s.build(), 0);
        quib_ui_paint_full();
        const quib::test::Rgb bg = quib::test::stored(0x123456, 16);
        int drawn = 0;
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < GALLERY_W; ++x) drawn += quib::test::read_px(x, y) == bg ? 0 : 1;
        EXPECT_EQ(drawn, 0) << "pixels drawn under the status bar";
        EXPECT_NE(quib::test::read_px(GALLERY_W / 2, top + 1), bg) << "nothing right below it";
        s.free();
    }
    init_surface(GALLERY_W, GALLERY_H, 16);
    gallery_page page;
    ASSERT_EQ(gallery_page_build(&page), 0);
    EXPECT_EQ(quib_ui_statusbar_height(), 0) << "the gallery takes every row in full screen";
    gallery_page_free(&page);
}

// The README's pictures of the examples, painted into memory at 16 bits per pixel as
// quib_pictures paints them.
class GoldenScreenDocs : public GoldenScreen {};

TEST_P(GoldenScreenDocs, MatchesDocs) {
    const ScreenCase &c = GetParam();
    const std::string name = std::string(c.screen->name) + "-" + gallery_palette_name(c.palette);
    expect_reference(draw(true), std::string(QUIB_GALLERY_DOCS_DIR) + "/" + name + ".png", name,
                     Format::kPng);
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenScreenDocs, ::testing::ValuesIn(screen_cases({16})),
                         [](const ::testing::TestParamInfo<ScreenCase> &p) {
                             return test_name(std::string(p.param.screen->name) + "_" +
                                              gallery_palette_name(p.param.palette));
                         });

// The comparison itself: a reference that differs in one pixel must fail, and name the pixel.
TEST(GoldenCompare, NamesTheFirstDifferingPixel) {
    Frame a;
    a.w = 3;
    a.h = 2;
    a.rgb.assign(18, 10);
    Frame b = a;
    EXPECT_EQ(first_difference(a, b), "");
    b.rgb[3 * 4 + 1] = 11; // (1, 1)
    b.rgb[3 * 5] = 12;     // (2, 1)
    EXPECT_EQ(first_difference(a, b),
              "2 pixels differ; the first at (1, 1): rgb(10, 10, 10), reference rgb(10, 11, 10)");
    b.w = 2;
    EXPECT_EQ(first_difference(a, b), "size 3x2, reference 2x2");
}

// The gallery's pictures are references too: what the writer writes, the reader must give
// back exactly, and a damaged file must be refused, never compared.
TEST(GoldenPng, RoundTripsAndRefusesDamage) {
    if (!kHavePng) GTEST_SKIP() << kNoPng;
    quib::test::ScratchDir dir;
    Frame f;
    f.w = 5;
    f.h = 3;
    for (int i = 0; i < 45; ++i) f.rgb.push_back(static_cast<uint8_t>(i * 37));
    const std::string path = dir.file("frame.png");
    ASSERT_TRUE(write_png(path, f));
    const Frame back = read_png(path);
    EXPECT_EQ(back.w, 5);
    EXPECT_EQ(back.h, 3);
    EXPECT_EQ(back.rgb, f.rgb);

    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 60u);
    const auto damaged = [&](std::size_t at) {
        std::string copy = bytes;
        copy[at] = static_cast<char>(copy[at] ^ 0x01);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << copy;
        return read_png(path).w == 0;
    };
    EXPECT_TRUE(damaged(20));                // inside IHDR: its CRC no longer matches
    EXPECT_TRUE(damaged(bytes.size() - 20)); // inside IDAT
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 12);
    EXPECT_EQ(read_png(path).w, 0); // no IEND
}

} // namespace
