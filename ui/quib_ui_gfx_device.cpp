// quib_ui_gfx device: the frame-buffer device behind the surface. Opening /dev/fb0, reading
// its geometry and mapping its visible page, adopting that page (or a test's memory standing
// in for it), releasing it, and each frame's copy into it: the vertical-blank wait, the rows
// another process's status bar keeps, and the conversion into the device's pixel layout. The
// surface, the dirty list, when a frame goes and the governor that paces it are
// quib_ui_gfx.cpp's; what the device's bitfields mean and the converter are
// quib_ui_gfx_convert.cpp's.
//
// Sections: [SECTION] state, [SECTION] opening and adopting, [SECTION] copying,
// [SECTION] test seams, [SECTION] accessors.
#include "quib_ui_gfx.h"

#include "internal/quib_fd.h"
#include "internal/quib_path.h"
#include "internal/quib_ui_gfx_device.h"
#include "internal/quib_ui_gfx_internal.h"
#include "internal/quib_ui_gfx_testing.h"
#include "internal/quib_upcalls.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quib::gfx {
namespace {

// [SECTION] state ----------------------------------------------------------------------------

// The mapped device. Its rows are g_dev_line bytes apart, which real panels pad beyond
// width * bytes per pixel, so device offsets never use the back buffer's pitch. The visible
// page starts at g_dev_page: a display panned by another program shows a page further in.
uint8_t *g_fb_mem = nullptr;
std::size_t g_fb_map_len = 0;
bool g_fb_mapped = false; // false when g_fb_mem is a test's ordinary buffer
int g_fb_fd = -1;
uint8_t *g_dev_page = nullptr;
int g_dev_line = 0;
int g_dev_xres = 0; // visible pixels of a device row from the page start, within its line
int g_dev_yres = 0;
SpanConverter g_dev_convert;

void (*g_device_copy)(void *, const void *, std::size_t) = nullptr;
int g_test_top_band = -1;

// [SECTION] opening and adopting -------------------------------------------------------------

int depth_of_back_buffer(int device_bpp) {
    return device_bpp == 32 ? 32 : 16; // 24-bit and other devices are fed from 16-bit rows
}

// The device page presentation writes: the visible one at (xoffset, yoffset) when the mapping
// reaches it, else the start of the memory. Rows narrower than the surface are cut.
void adopt_device(uint8_t *mem, std::size_t len, const fb_var_screeninfo &var, int line) {
    const PixelLayout layout = device_layout(var, g_bpp);
    const auto px_bytes = static_cast<std::size_t>(layout.bytes);
    const auto pitch = static_cast<std::size_t>(line);
    const std::size_t line_px = pitch / px_bytes, mapped_rows = len / pitch;
    const std::size_t rows = var.yres;
    // An offset whose page would leave the line or the mapping is not what the display shows.
    const bool pan_fits = var.xoffset < line_px && var.yoffset + rows <= mapped_rows;
    const std::size_t x0 = pan_fits ? var.xoffset : 0, y0 = pan_fits ? var.yoffset : 0;
    g_fb_mem = mem;
    g_fb_map_len = len;
    g_dev_page = mem + y0 * pitch + x0 * px_bytes;
    g_dev_line = line;
    g_dev_xres = static_cast<int>(std::min<std::size_t>(var.xres, line_px - x0));
    g_dev_yres = static_cast<int>(std::min(rows, mapped_rows - y0));
    g_dev_convert = SpanConverter(back_layout(g_bpp), layout);
}

// Bytes to map for the visible page: up to its last row, inside the device's memory.
std::size_t mapping_length(const fb_var_screeninfo &var, const fb_fix_screeninfo &fix, int line) {
    const std::size_t page_rows = static_cast<std::size_t>(var.yoffset) + var.yres;
    std::size_t len = page_rows * static_cast<std::size_t>(line);
    const std::size_t visible = static_cast<std::size_t>(var.yres) * static_cast<std::size_t>(line);
    if (fix.smem_len != 0 && len > fix.smem_len) len = visible; // an offset past the memory
    return len;
}

} // namespace

log::Why open_device() {
    FixedPath path = fixed_path("/dev/fb0");
    if (!path.ok) return {"path too long"};
    unique_fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) return {"cannot be opened", errno};
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    if (ioctl(fd.get(), FBIOGET_VSCREENINFO, &var) != 0) return {"no screen information", errno};
    if (ioctl(fd.get(), FBIOGET_FSCREENINFO, &fix) != 0) return {"no screen information", errno};

    g_xres = static_cast<int>(var.xres);
    g_yres = static_cast<int>(var.yres);
    g_bpp = depth_of_back_buffer(static_cast<int>(var.bits_per_pixel));
    const int dev_bpp = var.bits_per_pixel == 24 || var.bits_per_pixel == 32
                            ? static_cast<int>(var.bits_per_pixel)
                            : g_bpp;
    int line = static_cast<int>(fix.line_length);
    if (line <= 0) line = dev_bpp / 8 * g_xres;
    if (g_xres <= 0 || g_yres <= 0 || line <= 0) return {"reports an empty geometry"};

    const std::size_t len = mapping_length(var, fix, line);
    void *mem = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (mem == MAP_FAILED) return {"cannot be mapped", errno};
    adopt_device(static_cast<uint8_t *>(mem), len, var, line);
    g_fb_mapped = true;
    g_fb_fd = fd.release();
    return {};
}

void release_device() {
    if (g_fb_mem && g_fb_mapped) munmap(g_fb_mem, g_fb_map_len);
    if (g_fb_fd >= 0) ::close(g_fb_fd);
    g_fb_mem = nullptr;
    g_fb_map_len = 0;
    g_fb_mapped = false;
    g_fb_fd = -1;
    g_dev_page = nullptr;
}

// [SECTION] copying --------------------------------------------------------------------------

namespace {

// Copies the surface rows y..y+h-1, columns x..x+w-1 to the device page, converted into the
// device's layout, cut to what the device shows. The surface may be larger than the device
// (size overrides) or smaller.
void copy_to_device(int x, int y, int w, int h) {
    const Box b = intersect(box_of(x, y, w, h), Box{0, 0, g_dev_xres, g_dev_yres});
    if (b.empty()) return;
    const auto src_px = static_cast<std::size_t>(g_bpp / 8);
    const auto dst_px = static_cast<std::size_t>(g_dev_convert.dst_bytes());
    const uint8_t *src = g_back_buf + static_cast<std::size_t>(b.top) * g_line + b.left * src_px;
    uint8_t *dst = g_dev_page + static_cast<std::size_t>(b.top) * g_dev_line + b.left * dst_px;
    auto span = static_cast<std::size_t>(b.width());
    int rows = b.height();
    // Whole rows packed tight on both sides are one run.
    if (span * src_px == static_cast<std::size_t>(g_line) &&
        span * dst_px == static_cast<std::size_t>(g_dev_line)) {
        span *= static_cast<std::size_t>(rows);
        rows = 1;
    }
    if (!g_dev_convert.plain_copy()) {
        for (int row = 0; row < rows; ++row, src += g_line, dst += g_dev_line)
            g_dev_convert.convert(dst, src, span);
        return;
    }
    const std::size_t bytes = span * src_px;
    for (int row = 0; row < rows; ++row, src += g_line, dst += g_dev_line) {
        if (g_device_copy)
            g_device_copy(dst, src, bytes);
        else
            std::memcpy(dst, src, bytes);
    }
}

// Rows at the top of the device that belong to another process's status bar.
int protected_top_rows() {
    const int top = g_test_top_band >= 0           ? g_test_top_band
                    : upcall::sys_render_enabled() ? 0
                                                   : upcall::statusbar_height();
    return std::clamp(top, 0, g_yres);
}

} // namespace

uint64_t present_to_device(const Box *dirty, int ndirty, bool full) {
    if (g_fb_fd >= 0) {
        int display = 0;
        (void)ioctl(g_fb_fd, FBIO_WAITFORVSYNC, &display);
    }
    const uint64_t start = quib_ui_time_ms();
    const int top = protected_top_rows();
    if (full) {
        copy_to_device(0, top, g_xres, g_yres - top);
    } else {
        const Box below_band{0, top, g_xres, g_yres};
        for (int i = 0; i < ndirty; ++i) {
            const Box r = intersect(dirty[i], below_band);
            if (!r.empty()) copy_to_device(r.left, r.top, r.width(), r.height());
        }
    }
    return quib_ui_time_ms() - start;
}

// [SECTION] test seams -----------------------------------------------------------------------

void attach_device_for_test(uint8_t *mem, std::size_t bytes, const fb_var_screeninfo &var,
                            int line_length) {
    release_device();
    if (mem && line_length > 0) adopt_device(mem, bytes, var, line_length);
}

void detach_device_for_test() {
    release_device();
}

void set_device_copy_for_test(void (*copy)(void *, const void *, std::size_t)) {
    g_device_copy = copy;
}

void set_top_band_for_test(int rows) {
    g_test_top_band = rows;
}

// [SECTION] accessors ------------------------------------------------------------------------

bool device_attached() {
    return g_fb_mem != nullptr;
}

int device_bpp() {
    return g_dev_convert.dst_bytes() * 8;
}

} // namespace quib::gfx

extern "C" int quib_gfx_is_device(void) {
    return quib::gfx::g_fb_mapped ? 1 : 0;
}
