// The operations of the limit table: what each stores is read back from the kit's own output on
// a zeroed surface (the row spans of a shape, the coverage of a glyph or an icon), and the limit
// and pixman are handed exactly that, so every ratio compares the same pixels.
//
// [SECTION] surface and spans
// [SECTION] pixman
// [SECTION] operations
#include "bench_ops.h"

#include "../examples/gallery/gallery_page.h"
#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_activity.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef QUIB_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace quib::bench {
namespace {

// [SECTION] surface and spans --------------------------------------------------------------

constexpr int kW = 480, kH = 720;
constexpr uint32_t kColour = 0x3A7BD5; // no two bytes alike: no fill can become a byte memset
constexpr uint32_t kWhite = 0xFFFFFF;  // drawn where a coverage mask is read back

// Pixels of one row a drawing stores, with no gap between them.
struct Span {
    int x, y, w;
};

// What the limit stores for one span: bytes at dst (from src for a copy).
struct Run {
    uint8_t *dst;
    const uint8_t *src;
    std::size_t bytes;
};

// A box of the surface (exclusive right and bottom).
struct Area {
    int left = kW, top = kH, right = 0, bottom = 0;
    int w() const { return right - left; }
    int h() const { return bottom - top; }
};

int bytes_pp() {
    return quib_ui_back_buf_bpp() / 8;
}

uint8_t *px_addr(int x, int y) {
    return quib_ui_back_buf() + static_cast<std::size_t>(y) * quib_ui_back_buf_pitch() +
           static_cast<std::size_t>(x) * bytes_pp();
}

bool px_set(int x, int y) {
    const uint8_t *p = px_addr(x, y);
    return std::any_of(p, p + bytes_pp(), [](uint8_t b) { return b != 0; });
}

// How much of white a pixel drawn onto black holds: the red channel at 32 bpp, green at 16.
uint8_t px_coverage(int x, int y) {
    const uint8_t *p = px_addr(x, y);
    if (bytes_pp() == 4) return p[3];
    const unsigned green = (unsigned{p[0]} | unsigned{p[1]} << 8) >> 5 & 0x3F;
    return static_cast<uint8_t>(green << 2 | green >> 4);
}

void zero_surface() {
    std::memset(quib_ui_back_buf(), 0, static_cast<std::size_t>(quib_ui_back_buf_pitch()) * kH);
}

// The spans a drawing stores: drawn once onto a zeroed surface, then read back row by row.
std::vector<Span> spans_of(const std::function<void()> &draw) {
    zero_surface();
    draw();
    std::vector<Span> spans;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!px_set(x, y)) continue;
            if (!spans.empty() && spans.back().y == y && spans.back().x + spans.back().w == x)
                ++spans.back().w;
            else
                spans.push_back({x, y, 1});
        }
    return spans;
}

std::vector<Span> rect_spans(int x, int y, int w, int h) {
    std::vector<Span> spans;
    for (int row = y; row < y + h; ++row) spans.push_back({x, row, w});
    return spans;
}

std::size_t pixels_of(const std::vector<Span> &spans) {
    std::size_t n = 0;
    for (const Span &s : spans) n += static_cast<std::size_t>(s.w);
    return n;
}

// The bounding box of what a drawing stores inside a search area.
Area drawn_area(Area search) {
    Area a;
    for (int y = search.top; y < search.bottom; ++y)
        for (int x = search.left; x < search.right; ++x)
            if (px_set(x, y))
                a = {std::min(a.left, x), std::min(a.top, y), std::max(a.right, x + 1),
                     std::max(a.bottom, y + 1)};
    return a;
}

#ifdef QUIB_BENCH_PIXMAN
struct Unref {
    void operator()(pixman_image_t *i) const { pixman_image_unref(i); }
};
using Image = std::unique_ptr<pixman_image_t, Unref>;
#endif

// What the steps of one prepared operation use; images last, as they point into the rest.
struct Keep {
    std::vector<Span> spans;
    std::vector<Run> runs;
    std::vector<uint8_t> source;
    std::vector<uint8_t> rgba;
    std::vector<uint32_t> argb;
    std::unique_ptr<GalleryPage> page;
#ifdef QUIB_BENCH_PIXMAN
    std::vector<Image> images;
    pixman_image_t *add(pixman_image_t *i) {
        images.emplace_back(i);
        return i;
    }
#endif
};

// The back buffer's bytes of each span; a copy reads them from a frame-sized source beside it.
void make_runs(Keep &k, bool copy) {
    if (copy) k.source.assign(static_cast<std::size_t>(quib_ui_back_buf_pitch()) * kH, 0xA5);
    const uint8_t *buf = quib_ui_back_buf();
    for (const Span &s : k.spans) {
        uint8_t *dst = px_addr(s.x, s.y);
        const uint8_t *src = copy ? k.source.data() + (dst - buf) : nullptr;
        k.runs.push_back({dst, src, static_cast<std::size_t>(s.w) * bytes_pp()});
    }
}

Step memset_step(const Keep &k) {
    return [&k] {
        for (const Run &r : k.runs) std::memset(r.dst, 0x5A, r.bytes);
    };
}

Step memcpy_step(const Keep &k) {
    return [&k] {
        for (const Run &r : k.runs) std::memcpy(r.dst, r.src, r.bytes);
    };
}

Step kit_step(std::function<void()> draw) {
    return [draw = std::move(draw)] {
        quib_gfx_dirty_reset(); // a fresh list each call, as the first call after a present has
        draw();
    };
}

// [SECTION] pixman ---------------------------------------------------------------------------

#ifdef QUIB_BENCH_PIXMAN
// Formats with pixman's fast paths: the back buffer's own at 16 bpp; at 32, x8r8g8b8, which
// moves the same bytes (pixman has no fast path for the back buffer's red-on-top order).
pixman_format_code_t fast_format(int bpp) {
    return bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
}

std::string format_name(pixman_format_code_t f) {
    switch (f) {
    case PIXMAN_r5g6b5:
        return "r5g6b5";
    case PIXMAN_x8r8g8b8:
        return "x8r8g8b8";
    case PIXMAN_a8r8g8b8:
        return "a8r8g8b8";
    case PIXMAN_r8g8b8a8:
        return "r8g8b8a8";
    default:
        return "?";
    }
}

pixman_image_t *back_image(Keep &k, pixman_format_code_t format) {
    return k.add(pixman_image_create_bits(format, kW, kH,
                                          reinterpret_cast<uint32_t *>(quib_ui_back_buf()),
                                          quib_ui_back_buf_pitch()));
}

uint16_t premultiplied16(uint32_t c8, int alpha) {
    return static_cast<uint16_t>(c8 * 257 * static_cast<uint32_t>(alpha) / 255);
}

pixman_image_t *solid_image(Keep &k, uint32_t colour, int alpha) {
    const pixman_color_t c{
        premultiplied16((colour >> 16) & 0xFF, alpha), premultiplied16((colour >> 8) & 0xFF, alpha),
        premultiplied16(colour & 0xFF, alpha), static_cast<uint16_t>(alpha * 257)};
    return k.add(pixman_image_create_solid_fill(&c));
}

// An a8 image of the coverage a white drawing left in an area of the zeroed surface.
pixman_image_t *coverage_mask(Keep &k, Area a) {
    pixman_image_t *mask = k.add(pixman_image_create_bits(PIXMAN_a8, a.w(), a.h(), nullptr, 0));
    auto *bits = reinterpret_cast<uint8_t *>(pixman_image_get_data(mask));
    const int stride = pixman_image_get_stride(mask);
    for (int y = 0; y < a.h(); ++y)
        for (int x = 0; x < a.w(); ++x) bits[y * stride + x] = px_coverage(a.left + x, a.top + y);
    return mask;
}

Step pixman_fill_step(const Keep &k) {
    const int bpp = quib_ui_back_buf_bpp();
    const uint32_t px = bpp == 16 ? gfx::rgb565(kColour) * 0x10001u : gfx::pack32(kColour);
    auto *bits = reinterpret_cast<uint32_t *>(quib_ui_back_buf());
    const int stride = quib_ui_back_buf_pitch() / 4;
    return [&k, bits, stride, bpp, px] {
        for (const Span &s : k.spans) pixman_fill(bits, stride, bpp, s.x, s.y, s.w, 1, px);
    };
}

// OVER of src (through mask, when there is one) onto the destination box at (x, y).
Step pixman_over_step(pixman_image_t *src, pixman_image_t *mask, pixman_image_t *dst, Area box) {
    return [=] {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, box.left, box.top,
                                 box.w(), box.h());
    };
}
#endif

// [SECTION] operations -----------------------------------------------------------------------

std::string depth(const std::string &name, int bpp) {
    std::string s = name;
    s += ' ';
    s += std::to_string(bpp);
    s += "bpp";
    return s;
}

#ifdef QUIB_BENCH_PIXMAN
std::string over_label(const std::string &what, pixman_format_code_t f) {
    std::string s = "pixman OVER ";
    s += what.empty() ? format_name(f) : what + " " + format_name(f);
    return s;
}
#endif

Prepared prepared(Step kit, std::shared_ptr<Keep> keep) {
    Prepared p;
    p.kit = std::move(kit);
    p.pixels = pixels_of(keep->spans);
    p.keep = std::move(keep);
    return p;
}

// A filled shape: memset of its row spans, and pixman_fill of each span.
Operation shape(const std::string &name, int bpp, double target, std::function<void()> draw) {
    Operation op{depth(name, bpp), {{"memset spans", target}}, {}};
#ifdef QUIB_BENCH_PIXMAN
    op.against.push_back({"pixman_fill spans", 0});
#endif
    op.prepare = [bpp, draw] {
        ensure_surface(bpp);
        auto k = std::make_shared<Keep>();
        k->spans = spans_of(draw);
        make_runs(*k, false);
        Prepared p = prepared(kit_step(draw), k);
        p.against.push_back(memset_step(*k));
#ifdef QUIB_BENCH_PIXMAN
        p.against.push_back(pixman_fill_step(*k));
#endif
        return p;
    };
    return op;
}

constexpr int kRectX = 140, kRectY = 330, kRectW = 200, kRectH = 60;

// A translucent fill: memset of its bytes, and pixman's solid OVER in the layouts it has fast
// paths for (and, at 32 bpp, in the back buffer's own).
Operation alpha_fill(int bpp) {
    constexpr int kAlpha = 128;
    Operation op{depth("alpha 128 fill 200x60", bpp), {{"memset", bpp == 16 ? 10.0 : 7.0}}, {}};
#ifdef QUIB_BENCH_PIXMAN
    std::vector<pixman_format_code_t> formats{PIXMAN_r5g6b5};
    if (bpp == 32) formats = {PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8a8};
    for (pixman_format_code_t f : formats) op.against.push_back({over_label("", f), 0});
#endif
    op.prepare = [=] {
        ensure_surface(bpp);
        auto k = std::make_shared<Keep>();
        k->spans = rect_spans(kRectX, kRectY, kRectW, kRectH);
        make_runs(*k, false);
        Prepared p =
            prepared(kit_step([] {
                         quib_ui_fill_rect_alpha(kRectX, kRectY, kRectW, kRectH, kColour, kAlpha);
                     }),
                     k);
        p.against.push_back(memset_step(*k));
#ifdef QUIB_BENCH_PIXMAN
        pixman_image_t *src = solid_image(*k, kColour, kAlpha);
        const Area box{kRectX, kRectY, kRectX + kRectW, kRectY + kRectH};
        for (pixman_format_code_t f : formats)
            p.against.push_back(pixman_over_step(src, nullptr, back_image(*k, f), box));
#endif
        return p;
    };
    return op;
}

// Twenty characters of the built-in font at size 20 (scale 2: 12x14 cells): memset of the
// cells' rows, and pixman compositing the glyphs' mask, read back from the kit, onto them.
Operation text(int bpp) {
    static constexpr const char *kText = "QUIB TEXT 0123456789";
    static constexpr int kX = 10, kY = 100, kSize = 20;
    Operation op{depth("text 20 chars size 20", bpp), {{"memset cell rows", 4}}, {}};
#ifdef QUIB_BENCH_PIXMAN
    op.against.push_back({over_label("a8 mask", fast_format(bpp)), 0});
#endif
    op.prepare = [=] {
        ensure_surface(bpp);
        auto k = std::make_shared<Keep>();
        const Area cells{kX, kY, kX + quib_ui_text_width(kText, kSize),
                         kY + quib_ui_text_height(kSize)};
        k->spans = rect_spans(cells.left, cells.top, cells.w(), cells.h());
        make_runs(*k, false);
        Prepared p = prepared(kit_step([] { quib_ui_text(kX, kY, kText, kSize, 0xE0E0E0); }), k);
        p.against.push_back(memset_step(*k));
#ifdef QUIB_BENCH_PIXMAN
        zero_surface();
        quib_ui_text(kX, kY, kText, kSize, kWhite);
        pixman_image_t *mask = coverage_mask(*k, cells);
        p.against.push_back(pixman_over_step(solid_image(*k, 0xE0E0E0, 255), mask,
                                             back_image(*k, fast_format(bpp)), cells));
#endif
        return p;
    };
    return op;
}

// Three status-bar icons at height 20 in their 32-wide cells: memcpy of the spans they store,
// and pixman compositing each icon's coverage, read back from the kit, as a mask.
Operation icons(int bpp) {
    static constexpr int kIcons[] = {SB_ICON_WIFI_STRONG, SB_ICON_BT_CONN, SB_ICON_BATT};
    static constexpr int kX = 300, kCy = 14, kHeight = 20;
    auto draw = [](uint32_t colour) {
        for (int i = 0; i < 3; ++i)
            quib_gfx_blit_icon(kIcons[i], kX + 40 * i, 0, kHeight, colour, kCy);
    };
    Operation op{depth("icons wifi, bt, battery h20", bpp), {{"memcpy spans", 0}}, {}};
#ifdef QUIB_BENCH_PIXMAN
    op.against.push_back({over_label("a8 masks", fast_format(bpp)), 1});
#endif
    op.prepare = [=] {
        ensure_surface(bpp);
        auto k = std::make_shared<Keep>();
        k->spans = spans_of([&] { draw(kWhite); });
        make_runs(*k, true);
        Prepared p = prepared(kit_step([=] { draw(kColour); }), k);
        p.against.push_back(memcpy_step(*k));
#ifdef QUIB_BENCH_PIXMAN
        pixman_image_t *src = solid_image(*k, kColour, 255);
        pixman_image_t *dst = back_image(*k, fast_format(bpp));
        std::vector<Step> each;
        for (int i = 0; i < 3; ++i) {
            const Area a = drawn_area({kX + 40 * i, 0, kX + 40 * i + 32, 28});
            each.push_back(pixman_over_step(src, coverage_mask(*k, a), dst, a));
        }
        p.against.push_back([each] {
            for (const Step &s : each) s();
        });
#endif
        return p;
    };
    return op;
}

constexpr int kImageSide = 64;

// Colour gradients under an alpha that runs from transparent in one corner through a ramp to
// opaque in the other, as an anti-aliased picture's edges do.
void make_rgba(Keep &k) {
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) {
            const int a = std::clamp((x + y - 32) * 4, 0, 255);
            const uint8_t px[4] = {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
                                   static_cast<uint8_t>((x + y) * 2), static_cast<uint8_t>(a)};
            k.rgba.insert(k.rgba.end(), px, px + 4);
            uint32_t argb = static_cast<uint32_t>(a) << 24;
            for (int c = 0; c < 3; ++c)
                argb |= static_cast<uint32_t>((px[c] * a + 127) / 255) << (16 - 8 * c);
            k.argb.push_back(argb);
        }
}

// A 64x64 RGBA image at an opacity: memcpy of its rows, and pixman compositing the same image,
// premultiplied, through a solid mask of the opacity.
Operation rgba(int bpp, int opacity) {
    static constexpr int kX = 200, kY = 300;
    Operation op{
        depth("rgba 64x64 opacity " + std::to_string(opacity), bpp), {{"memcpy rows", 0}}, {}};
#ifdef QUIB_BENCH_PIXMAN
    op.against.push_back({over_label("a8r8g8b8 image", fast_format(bpp)), 1});
#endif
    op.prepare = [=] {
        ensure_surface(bpp);
        auto k = std::make_shared<Keep>();
        make_rgba(*k);
        k->spans = rect_spans(kX, kY, kImageSide, kImageSide);
        make_runs(*k, true);
        const uint8_t *pixels = k->rgba.data();
        Prepared p = prepared(
            kit_step([=] { quib_gfx_blit_rgba(kX, kY, kImageSide, kImageSide, pixels, opacity); }),
            k);
        p.against.push_back(memcpy_step(*k));
#ifdef QUIB_BENCH_PIXMAN
        pixman_image_t *src = k->add(pixman_image_create_bits(
            PIXMAN_a8r8g8b8, kImageSide, kImageSide, k->argb.data(), kImageSide * 4));
        pixman_image_t *mask = opacity < 255 ? solid_image(*k, 0, opacity) : nullptr;
        p.against.push_back(pixman_over_step(src, mask, back_image(*k, fast_format(bpp)),
                                             {kX, kY, kX + kImageSide, kY + kImageSide}));
#endif
        return p;
    };
    return op;
}

// A full paint of the gallery page (clear, stacking, every widget drawn, present) beside one
// memset of the whole frame. The target holds at the device's usual depth; 32 bpp moves twice
// the bytes and is reported beside it.
Operation gallery_paint(int bpp) {
    Operation op{
        depth("paint full, gallery page", bpp), {{"memset frame", bpp == 16 ? 6.0 : 0.0}}, {}};
    op.prepare = [bpp] {
        ensure_surface(bpp);
        auto k = std::make_shared<Keep>();
        k->page = std::make_unique<GalleryPage>();
        if (!k->page->ok()) {
            std::fprintf(stderr, "the gallery page must build, with 30 widgets or more\n");
            std::exit(1);
        }
        k->spans = rect_spans(0, 0, kW, kH);
        k->runs.push_back(
            {quib_ui_back_buf(), nullptr, static_cast<std::size_t>(quib_ui_back_buf_pitch()) * kH});
        Prepared p = prepared([] { quib_ui_paint_full(); }, k);
        p.against.push_back(memset_step(*k));
        return p;
    };
    return op;
}

std::vector<Operation> make_operations() {
    std::vector<Operation> ops;
    for (int bpp : {16, 32}) {
        ops.push_back(shape("thick line t8 (10,10)-(470,710)", bpp, 4,
                            [] { quib_gfx_line(10, 10, 470, 710, 8, kColour); }));
        ops.push_back(text(bpp));
        ops.push_back(alpha_fill(bpp));
        ops.push_back(shape("round rect 200x60 r10", bpp, 1.3, [] {
            quib_gfx_fill_round(kRectX, kRectY, kRectW, kRectH, 10, kColour);
        }));
        ops.push_back(
            shape("circle r30", bpp, 1.3, [] { quib_gfx_fill_circle(240, 360, 30, kColour); }));
        ops.push_back(icons(bpp));
        ops.push_back(rgba(bpp, 255));
        ops.push_back(rgba(bpp, 128));
        ops.push_back(gallery_paint(bpp));
    }
    return ops;
}

constexpr int kPageActivity = 70;

} // namespace

void ensure_surface(int bpp, int w, int h) {
    if (quib_ui_back_buf() && quib_ui_back_buf_bpp() == bpp && quib_ui_width() == w &&
        quib_ui_height() == h)
        return;
    quib_ui_shutdown();
    gfx::set_surface_for_test(w, h, bpp);
    quib_ui_opts opts{w, h};
    if (quib_ui_init(&opts) != 0) std::abort();
    // A linked font library loads its shipped font at init; the kit's rows keep measuring the
    // built-in font, and the library's text has rows of its own.
    gfx::use_builtin_font_for_test();
    quib_ui_set_refresh_always_max(1);
}

const std::vector<Operation> &limit_operations() {
    static const std::vector<Operation> ops = make_operations();
    return ops;
}

std::string target_verdict(double target, double ratio, double second_ratio) {
    if (target <= 0) return "-";
    char s[48];
    const char *verdict = ratio > target          ? "missed"
                          : second_ratio > target ? "missed by the median"
                                                  : "met";
    std::snprintf(s, sizeof s, "<= %.2f %s", target, verdict);
    return s;
}

GalleryPage::GalleryPage() : page_(std::make_unique<gallery_page>()) {
    quib_ui_activity_push(kPageActivity);
    ok_ = gallery_page_build(page_.get()) == 0 && page_->count >= 30 && page_->button;
}

GalleryPage::~GalleryPage() {
    gallery_page_free(page_.get());
    quib_ui_activity_pop();
}

} // namespace quib::bench
