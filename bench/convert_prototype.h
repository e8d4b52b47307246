// A candidate replacement for the kit's span converter, measured beside it. It applies the
// kit's own bit mapping (read back from a gfx::SpanConverter one source bit at a time, so the
// two cannot disagree on what a device bit copies) in one pass per span: a vector of pixels is
// loaded at a time, every shift-and-mask term is applied to it in registers (the number of
// terms is a template argument, so nothing loops over them at run time), in 16-bit lanes when
// both layouts are 16-bit, and the result goes straight to the device, whole words front to
// back. The kit's converter instead runs one pass per term over 32-bit copies of a chunk.
#pragma once

#include "internal/quib_ui_gfx_internal.h"

#include <cstddef>
#include <cstdint>

namespace quib::bench {

class FusedConverter {
  public:
    static constexpr int kMaxTermsEachWay = 4;
    explicit FusedConverter(const gfx::SpanConverter &kit);
    // False when the mapping needs more terms than the fused kernels take (the kit's
    // converter remains the fallback).
    bool supported() const { return kernel_ != nullptr; }
    void convert(uint8_t *dst, const uint8_t *src, std::size_t n) const {
        kernel_(*this, dst, src, n);
    }

    // v << left[i] & left_mask[i] for bits moving up, v >> right[i] & right_mask[i] for bits
    // moving down, or-ed over constant (the device's opaque transparency bits).
    int nleft = 0, nright = 0;
    uint32_t left[kMaxTermsEachWay]{}, left_mask[kMaxTermsEachWay]{};
    uint32_t right[kMaxTermsEachWay]{}, right_mask[kMaxTermsEachWay]{};
    uint32_t constant = 0;
    int src_bytes = 2, dst_bytes = 2;

    using Kernel = void (*)(const FusedConverter &, uint8_t *, const uint8_t *, std::size_t);

  private:
    Kernel kernel_ = nullptr;
};

} // namespace quib::bench
