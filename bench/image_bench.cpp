// The image library: scaled drawing at both depths beside memcpy of the box's rows and beside
// pixman compositing a premultiplied copy of the same image through a scaling transform, and
// decoding beside the reference decoders of the same files.
//
// Drawing: an icon with an antialiased edge shrunk to 24 and 48 and grown to 96, a photo shrunk
// to the screen, and a screen-sized image at 1:1, opaque at full opacity (the blit) and at
// opacity 200 (the general path). pixman's bilinear filter is what it offers for growing and at
// 1:1; shrinking, its separable box convolution is the filter that averages areas as the kit
// does, and bilinear (which samples and skips source pixels) is shown beside it.
//
// Decoding: the photo and the icon as PNG and the photo as baseline and progressive JPEG, each
// encoded once in memory, read by the library (allocation of the image included) beside
// libpng's simplified API and TurboJPEG, both to RGBA8 into a buffer allocated per call.
#include "bench_harness.h"

#ifdef QUIB_BENCH_IMAGE

#include "quib_image.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#ifdef QUIB_BENCH_PIXMAN
#include <pixman.h>
#endif
#ifdef QUIB_BENCH_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace quib::bench {
namespace {

// A straight-alpha RGBA8 picture and its premultiplied a8r8g8b8 copy for pixman.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::vector<uint32_t> argb;

    quib_image image() { return {w, h, w * 4, rgba.data()}; }

    void make_argb() {
        argb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (std::size_t i = 0; i < argb.size(); ++i) {
            const uint8_t *p = &rgba[4 * i];
            const uint32_t a = p[3];
            uint32_t v = a << 24;
            for (int c = 0; c < 3; ++c)
                v |= static_cast<uint32_t>((p[c] * a + 127) / 255) << (16 - 8 * c);
            argb[i] = v;
        }
    }
};

// A small deterministic noise source (xorshift32).
struct Noise {
    uint32_t s;
    int next(int amplitude) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<int>(s % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
    }
};

uint8_t clamp8(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Sky-like gradients with soft low-frequency waves and grain: what a camera's picture has to a
// scaler and to an encoder (smooth areas, edges of no particular direction, noise), opaque.
Picture make_photo(int w, int h, uint32_t seed) {
    Picture pic{w, h, {}, {}};
    pic.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    Noise n{seed};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double wave = 40 * std::sin(9 * u + 4 * v) * std::cos(6 * v - 3 * u);
            const double ridge = 30 * std::sin(25 * (u * u + v)) * (v > 0.55 ? 1 : 0.3);
            uint8_t *p = &pic.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = clamp8(70 + 120 * v + wave + ridge + n.next(6));
            p[1] = clamp8(110 + 60 * u - 40 * v + 0.6 * wave + ridge + n.next(6));
            p[2] = clamp8(210 - 150 * v + 0.3 * wave + n.next(6));
            p[3] = 255;
        }
    pic.make_argb();
    return pic;
}

// An icon: a shaded disc on transparency, its edge antialiased over one pixel.
Picture make_icon(int side) {
    Picture pic{side, side, {}, {}};
    pic.rgba.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
    const double c = side / 2.0, r = side / 2.0 - 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
            uint8_t *p = &pic.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
            p[0] = clamp8(60 + 150 * (1 - d / r));
            p[1] = clamp8(140 + 2 * dx);
            p[2] = clamp8(220 - 2 * dy);
            p[3] = clamp8(255 * (r + 0.5 - d));
        }
    pic.make_argb();
    return pic;
}

constexpr int kScreenW = 480, kScreenH = 720;

Picture &photo() {
    static Picture p = make_photo(1080, 1620, 0x9E3779B9u);
    return p;
}
Picture &icon() {
    static Picture p = make_icon(64);
    return p;
}
Picture &screen_image() {
    static Picture p = make_photo(kScreenW, kScreenH, 0x85EBCA6Bu);
    return p;
}

struct Box {
    int x, y, w, h;
};

void kit_draw(benchmark::State &st, int bpp, Picture &pic, Box b, int opacity) {
    ensure_surface(bpp);
    const quib_image img = pic.image();
    for (auto _ : st) {
        quib_gfx_dirty_reset();
        quib_image_draw(&img, b.x, b.y, b.w, b.h, opacity);
        benchmark::DoNotOptimize(quib_ui_back_buf());
        benchmark::ClobberMemory();
    }
}

// The least work that stores the same bytes: the box's rows copied from a buffer of their size.
void memcpy_rows(benchmark::State &st, int bpp, Box b) {
    ensure_surface(bpp);
    const auto row = static_cast<std::size_t>(b.w) * static_cast<std::size_t>(bpp / 8);
    const std::vector<uint8_t> src(row * static_cast<std::size_t>(b.h), 0x5A);
    uint8_t *buf = quib_ui_back_buf();
    const auto pitch = static_cast<std::size_t>(quib_ui_back_buf_pitch());
    for (auto _ : st) {
        for (int r = 0; r < b.h; ++r)
            std::memcpy(buf + static_cast<std::size_t>(b.y + r) * pitch +
                            static_cast<std::size_t>(b.x) * static_cast<std::size_t>(bpp / 8),
                        src.data() + static_cast<std::size_t>(r) * row, row);
        benchmark::ClobberMemory();
    }
}

#ifdef QUIB_BENCH_PIXMAN
enum class Filter { bilinear, box_convolution };

// pixman drawing the picture into the box as the kit does: OVER, edges padded (the kit clamps
// them), through a solid mask of the opacity below 255.
void pixman_draw(benchmark::State &st, int bpp, Picture &pic, Box b, int opacity, Filter f) {
    ensure_surface(bpp);
    pixman_image_t *dst = pixman_image_create_bits(
        bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kScreenW, kScreenH,
        reinterpret_cast<uint32_t *>(quib_ui_back_buf()), quib_ui_back_buf_pitch());
    pixman_image_t *src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, pic.w, pic.h, pic.argb.data(), pic.w * 4);
    const double sx = static_cast<double>(pic.w) / b.w, sy = static_cast<double>(pic.h) / b.h;
    if (pic.w != b.w || pic.h != b.h) {
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
        pixman_image_set_transform(src, &t);
    }
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    if (f == Filter::bilinear) {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    } else {
        int n = 0;
        pixman_fixed_t *params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), PIXMAN_KERNEL_BOX,
            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        std::free(params);
    }
    pixman_image_t *mask = nullptr;
    if (opacity < 255) {
        const pixman_color_t c{0, 0, 0, static_cast<uint16_t>(opacity * 257)};
        mask = pixman_image_create_solid_fill(&c);
    }
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, b.x, b.y, b.w, b.h);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
#endif

// sw x sh: the picture's size, given here since pictures are made when a benchmark first uses
// them, not before main.
void add_draw(const std::string &what, Picture &(*pic)(), int sw, int sh, Box b, int opacity) {
    for (int bpp : {16, 32}) {
        // Appended, not concatenated: GCC 12 warns (-Wrestrict) on "literal" + std::string.
        std::string name = "image ";
        name += what;
        name += ' ';
        name += std::to_string(bpp);
        name += "bpp";
        add_pair(
            name, "memcpy box rows", 0,
            [=](benchmark::State &s) { kit_draw(s, bpp, pic(), b, opacity); },
            [=](benchmark::State &s) { memcpy_rows(s, bpp, b); });
#ifdef QUIB_BENCH_PIXMAN
        const bool shrinks = b.w < sw || b.h < sh;
        const std::string format = bpp == 16 ? " r5g6b5" : " x8r8g8b8";
        if (shrinks)
            add_reference(
                name, "pixman box conv" + format,
                [=](benchmark::State &s) {
                    pixman_draw(s, bpp, pic(), b, opacity, Filter::box_convolution);
                },
                1);
        add_reference(
            name, "pixman bilinear" + format,
            [=](benchmark::State &s) { pixman_draw(s, bpp, pic(), b, opacity, Filter::bilinear); },
            shrinks ? 0 : 1);
#else
        (void)sw;
        (void)sh;
#endif
    }
}

// [SECTION] decoding

using Bytes = std::vector<uint8_t>;

// PNG through libpng's simplified writer: RGB for an opaque picture, as a camera's would be.
Bytes encode_png(const Picture &pic, bool with_alpha) {
    std::vector<uint8_t> px;
    if (with_alpha) {
        px = pic.rgba;
    } else {
        px.reserve(pic.rgba.size() / 4 * 3);
        for (std::size_t i = 0; i < pic.rgba.size(); i += 4)
            px.insert(px.end(), pic.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                      pic.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    }
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    im.width = static_cast<png_uint_32>(pic.w);
    im.height = static_cast<png_uint_32>(pic.h);
    im.format = with_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&im, nullptr, &size, 0, px.data(), 0, nullptr)) std::abort();
    Bytes out(size);
    if (!png_image_write_to_memory(&im, out.data(), &size, 0, px.data(), 0, nullptr)) std::abort();
    out.resize(size);
    return out;
}

// JPEG through libjpeg at quality 90, baseline or progressive (libjpeg's simple progression).
Bytes encode_jpeg(const Picture &pic, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(pic.w);
    c.image_height = static_cast<JDIMENSION>(pic.h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<std::size_t>(pic.w) * 3);
    while (c.next_scanline < c.image_height) {
        const uint8_t *p = &pic.rgba[static_cast<std::size_t>(c.next_scanline) * pic.w * 4];
        for (int x = 0; x < pic.w; ++x)
            std::memcpy(&row[static_cast<std::size_t>(x) * 3], p + 4 * x, 3);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

struct Encoded {
    const char *label;
    Bytes bytes;
};

// The files, encoded on first use (not before main, whatever the filter), with a note of their
// sizes.
const std::vector<Encoded> &files() {
    static const std::vector<Encoded> f = [] {
        std::vector<Encoded> v{
            {"PNG photo 1080x1620", encode_png(photo(), false)},
            {"PNG icon 64x64", encode_png(icon(), true)},
            {"JPEG q90 baseline photo 1080x1620", encode_jpeg(photo(), false)},
            {"JPEG q90 progressive photo 1080x1620", encode_jpeg(photo(), true)}};
        std::string note = "image files (encoded in memory by libpng and libjpeg):";
        for (const Encoded &e : v) {
            note += ' ';
            note += e.label;
            note += ' ';
            note += std::to_string(e.bytes.size());
            note += " B;";
        }
        note.pop_back();
        add_note(note);
        return v;
    }();
    return f;
}

void kit_decode(benchmark::State &st, std::size_t file) {
    const Bytes &b = files()[file].bytes;
    for (auto _ : st) {
        quib_image *img = quib_image_load_memory(b.data(), b.size());
        if (!img) {
            st.SkipWithError("the library refused the file");
            break;
        }
        benchmark::DoNotOptimize(img->pixels);
        quib_image_free(img);
    }
}

void libpng_decode(benchmark::State &st, std::size_t file) {
    const Bytes &b = files()[file].bytes;
    for (auto _ : st) {
        png_image im{};
        im.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&im, b.data(), b.size())) {
            st.SkipWithError("libpng refused the file");
            break;
        }
        im.format = PNG_FORMAT_RGBA;
        void *px = std::malloc(PNG_IMAGE_SIZE(im));
        if (!px || !png_image_finish_read(&im, nullptr, px, 0, nullptr)) {
            std::free(px);
            png_image_free(&im);
            st.SkipWithError("libpng failed");
            break;
        }
        benchmark::DoNotOptimize(px);
        std::free(px);
    }
}

#ifdef QUIB_BENCH_TURBOJPEG
void turbojpeg_decode(benchmark::State &st, std::size_t file) {
    const Bytes &b = files()[file].bytes;
    tjhandle tj = tjInitDecompress();
    for (auto _ : st) {
        int w = 0, h = 0, subsamp = 0, colourspace = 0;
        if (tjDecompressHeader3(tj, b.data(), static_cast<unsigned long>(b.size()), &w, &h,
                                &subsamp, &colourspace) != 0) {
            st.SkipWithError("TurboJPEG refused the file");
            break;
        }
        auto *px = static_cast<unsigned char *>(
            std::malloc(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4));
        if (!px || tjDecompress2(tj, b.data(), static_cast<unsigned long>(b.size()), px, w, 0, h,
                                 TJPF_RGBA, 0) != 0) {
            std::free(px);
            st.SkipWithError("TurboJPEG failed");
            break;
        }
        benchmark::DoNotOptimize(px);
        std::free(px);
    }
    tjDestroy(tj);
}
#endif

void add_decode(std::size_t file, const char *label, bool jpeg) {
    std::string name = "image decode ";
    name += label;
    if (!jpeg) {
        add_pair(
            name, "libpng simplified RGBA", 1.1,
            [file](benchmark::State &s) { kit_decode(s, file); },
            [file](benchmark::State &s) { libpng_decode(s, file); });
        return;
    }
#ifdef QUIB_BENCH_TURBOJPEG
    add_pair(
        name, "tjDecompress2 TJPF_RGBA", 1.1, [file](benchmark::State &s) { kit_decode(s, file); },
        [file](benchmark::State &s) { turbojpeg_decode(s, file); });
#else
    std::string note = name;
    note += ": left out (no TurboJPEG in this build: libturbojpeg0-dev, tools/ensure-deps bench)";
    add_note(note);
#endif
}

void register_image() {
    add_draw("icon 64x64 to 24x24", icon, 64, 64, {100, 100, 24, 24}, 255);
    add_draw("icon 64x64 to 48x48", icon, 64, 64, {100, 100, 48, 48}, 255);
    add_draw("icon 64x64 to 96x96", icon, 64, 64, {100, 100, 96, 96}, 255);
    add_draw("photo 1080x1620 to 480x720", photo, 1080, 1620, {0, 0, kScreenW, kScreenH}, 255);
    add_draw("480x720 1:1 opaque", screen_image, kScreenW, kScreenH, {0, 0, kScreenW, kScreenH},
             255);
    add_draw("480x720 1:1 opacity 200", screen_image, kScreenW, kScreenH,
             {0, 0, kScreenW, kScreenH}, 200);
    // The labels are the files' own (files() encodes them on first use).
    add_decode(0, "PNG photo 1080x1620", false);
    add_decode(1, "PNG icon 64x64", false);
    add_decode(2, "JPEG baseline 1080x1620", true);
    add_decode(3, "JPEG progressive 1080x1620", true);
}

[[maybe_unused]] const bool kRegistered = (register_image(), true);

} // namespace
} // namespace quib::bench

#endif
