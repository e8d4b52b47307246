// Saved back-buffer rows for the modal parts: one buffer per user, kept between uses.
#include "internal/quib_capture.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quib {
namespace {

// One-shot: the next allocation attempt consumes it, but a save that reuses its buffer leaves it
// armed.
bool g_fail_next_allocation = false;

// line counts bytes, not pixels, so bpp stays out of the size: 1280 by 40 rows gives 51200.
// Widened before multiplying so the product is not computed in int.
std::size_t bytes_of(int line, int rows) {
    return static_cast<std::size_t>(line) * static_cast<std::size_t>(rows);
}

} // namespace

bool RowCapture::ensure(int line, int rows, int bpp) {
    if (buf_ && line_ == line && rows_ == rows && bpp_ == bpp) return true;
    // The old rows are given up before the new buffer is requested, so a failed allocation loses
    // them too.
    std::free(buf_);
    buf_ = g_fail_next_allocation ? nullptr : static_cast<uint8_t *>(std::malloc(bytes_of(line, rows)));
    g_fail_next_allocation = false;
    if (!buf_) {
        line_ = rows_ = bpp_ = 0;
        return false;
    }
    line_ = line;
    rows_ = rows;
    bpp_ = bpp;
    ++allocations_;
    return true;
}

bool RowCapture::save(const uint8_t *first, int line, int rows, int bpp) {
    // Cleared first, so a failed save cannot leave older rows for restore to put back.
    held_ = false;
    if (!first || line <= 0 || rows <= 0 || !ensure(line, rows, bpp)) return false;
    std::memcpy(buf_, first, bytes_of(line, rows));
    held_ = true;
    return true;
}

bool RowCapture::restore(uint8_t *first, int line, int rows, int bpp) {
    const bool held = held_;
    // A capture is spent by one attempt, even a mismatched one; the buffer stays for the next
    // save.
    held_ = false;
    if (!held || !first || line != line_ || rows != rows_ || bpp != bpp_) return false;
    std::memcpy(first, buf_, bytes_of(line, rows));
    return true;
}

void fail_next_capture_allocation_for_test() {
    g_fail_next_allocation = true;
}

void reset_capture_failure_for_test() {
    g_fail_next_allocation = false;
}

void RowCapture::reset_for_test() {
    std::free(buf_);
    *this = RowCapture{};
}

} // namespace quib
