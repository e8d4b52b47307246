// List-view image icons when the application links an image scaler: the kit's weak reference
// binds to it, and each visible image icon is handed over with its 24 x 24 box.
#include "test_support.h"

#include "internal/quib_ui_widget_internal.h"
#include "quib_ui_widget.h"

#include <memory>
#include <vector>

namespace {

struct ScaledCall {
    int x, y, w, h;
    const void *image;
    bool operator==(const ScaledCall &) const = default;
};

std::vector<ScaledCall> g_scaled;

std::ostream &operator<<(std::ostream &os, const ScaledCall &c) {
    return os << "scaled(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ", " << c.image
              << ")";
}

} // namespace

extern "C" int quib_ui_img_scaled(int x, int y, int w, int h, const void *image) {
    g_scaled.push_back({x, y, w, h, image});
    return 0;
}

namespace quib::test {
namespace {

const int g_image_a = 0, g_image_b = 0;

// Rows 0 and 3 carry images, row 1 an image type without an image, row 2 a folder glyph.
int image_rows(int index, quib_listview_item *out, void *) {
    out->enabled = 1;
    out->title = "ROW";
    if (index == 0 || index == 1 || index == 3) out->icon_type = QUIB_LV_ICON_IMAGE;
    if (index == 0) out->icon = &g_image_a;
    if (index == 3) out->icon = &g_image_b;
    if (index == 2) out->icon_type = QUIB_LV_ICON_FOLDER;
    return 1;
}

class ListScalerTest : public SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        init_surface();
        g_scaled.clear();
    }
};

TEST_F(ListScalerTest, VisibleImageIconsReachTheScalerWithTheirBox) {
    struct Case {
        int scroll;
        std::vector<ScaledCall> calls;
    } cases[] = {
        // x + 16 = 26; icon top r + (56 - 24) / 2 with r = 20 + 56 i - scroll.
        {0, {{26, 36, 24, 24, &g_image_a}, {26, 204, 24, 24, &g_image_b}}},
        {40, {{26, -4, 24, 24, &g_image_a}, {26, 164, 24, 24, &g_image_b}}}, // box ends at top
        {41, {{26, 163, 24, 24, &g_image_b}}}, // row 0 still shows, its box no longer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scroll);
        std::unique_ptr<quib_widget, void (*)(quib_widget *)> v(
            quib_listview_create(10, 20, 300, 200, 8, image_rows, nullptr, 0), quib_widget_free);
        quib_listview_set_scroll(v.get(), c.scroll);
        g_scaled.clear();
        quib_gfx_clip_push(v->x, v->y, v->w, v->h);
        widget::listview_draw(v.get(), quib_theme_get());
        quib_gfx_clip_pop();
        EXPECT_EQ(g_scaled, c.calls);
    }
}

} // namespace
} // namespace quib::test
