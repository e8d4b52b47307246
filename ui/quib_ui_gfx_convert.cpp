// quib_ui_gfx device pixel layouts: what a frame-buffer device's bitfields say about its
// pixels, and the converter presentation runs when they differ from the back buffer's. The
// back buffer keeps one fixed layout per depth (every drawing rule and the frame dump read
// it); only the copy to the device translates.
//
// A conversion widens each channel by bit replication or keeps its high bits, so every device
// bit is a copy of one back-buffer bit. It is therefore a handful of shift-and-mask terms
// over the source word, each applied to a chunk of pixels in one vectorisable pass.
#include "internal/quib_ui_gfx_internal.h"

#include <algorithm>
#include <cstring>

namespace quib::gfx {
namespace {

constexpr PixelLayout kBack16{2, {11, 5}, {5, 6}, {0, 5}, {0, 0}};
constexpr PixelLayout kBack32{4, {24, 8}, {16, 8}, {8, 8}, {0, 8}}; // 0xFF in the low byte
constexpr PixelLayout kPacked24{3, {16, 8}, {8, 8}, {0, 8}, {0, 0}};

constexpr int kMaxChannelBits = 16;

bool field_fits(const fb_bitfield &f, int bpp, bool may_be_absent) {
    if (f.msb_right != 0 || f.length > kMaxChannelBits) return false;
    if (f.length == 0) return may_be_absent;
    return f.offset + f.length <= static_cast<uint32_t>(bpp);
}

Channel channel_of(const fb_bitfield &f) {
    return {static_cast<int>(f.offset), static_cast<int>(f.length)};
}

constexpr uint32_t low_bits(int n) {
    return n >= 32 ? ~0u : (1u << n) - 1;
}

} // namespace

PixelLayout back_layout(int bpp) {
    return bpp == 32 ? kBack32 : kBack16;
}

PixelLayout device_layout(const fb_var_screeninfo &var, int back_bpp) {
    const int bpp = static_cast<int>(var.bits_per_pixel);
    if (bpp != 16 && bpp != 24 && bpp != 32) return back_layout(back_bpp);
    const bool usable = field_fits(var.red, bpp, false) && field_fits(var.green, bpp, false) &&
                        field_fits(var.blue, bpp, false) && field_fits(var.transp, bpp, true);
    if (!usable) return bpp == 24 ? kPacked24 : back_layout(bpp);
    return {bpp / 8, channel_of(var.red), channel_of(var.green), channel_of(var.blue),
            channel_of(var.transp)};
}

SpanConverter::SpanConverter(const PixelLayout &from, const PixelLayout &to)
    : src_bytes_(from.bytes), dst_bytes_(to.bytes) {
    // A device without a transparency field ignores what the back buffer keeps there.
    const bool same_transp = to.transp.length == 0 || to.transp == from.transp;
    plain_ = from.bytes == to.bytes && from.red == to.red && from.green == to.green &&
             from.blue == to.blue && same_transp;
    if (plain_) return;
    add_channel(from.red, to.red);
    add_channel(from.green, to.green);
    add_channel(from.blue, to.blue);
    constant_ = low_bits(to.transp.length) << to.transp.offset; // every pixel opaque
}

// Adds the terms that carry one channel: its high bits when the device field is narrower,
// else copies of the whole channel from the field's top down, the last one cut short.
void SpanConverter::add_channel(const Channel &from, const Channel &to) {
    auto add = [this](int right, uint32_t mask, int left) {
        // Terms that move bits by the same distance merge into one.
        const int shift = left - right;
        const uint32_t out_mask = mask << left;
        for (int i = 0; i < nterms_; ++i)
            if (static_cast<int>(terms_[i].left) - static_cast<int>(terms_[i].right) == shift) {
                terms_[i].mask |= out_mask;
                return;
            }
        if (nterms_ == kMaxTerms) return;
        terms_[nterms_++] = shift >= 0 ? Term{0, out_mask, static_cast<uint32_t>(shift)}
                                       : Term{static_cast<uint32_t>(-shift), out_mask, 0};
    };
    const int sl = from.length, dl = to.length;
    if (dl <= sl) {
        add(from.offset + sl - dl, low_bits(dl), to.offset);
        return;
    }
    for (int pos = dl - sl; pos > -sl; pos -= sl) {
        if (pos >= 0)
            add(from.offset, low_bits(sl), to.offset + pos);
        else
            add(from.offset - pos, low_bits(sl + pos), to.offset);
    }
}

namespace {

constexpr std::size_t kChunk = 256;

template <class Src> void load(uint32_t *px, const uint8_t *src, std::size_t n) {
    Src in[kChunk];
    std::memcpy(in, src, n * sizeof(Src));
    for (std::size_t i = 0; i < n; ++i) px[i] = in[i];
}

void store(uint8_t *dst, const uint32_t *out, std::size_t n, int bytes) {
    if (bytes == 4) {
        std::memcpy(dst, out, n * 4);
    } else if (bytes == 2) {
        uint16_t narrow[kChunk];
        for (std::size_t i = 0; i < n; ++i) narrow[i] = static_cast<uint16_t>(out[i]);
        std::memcpy(dst, narrow, n * 2);
    } else { // packed 24-bit pixels, lowest byte first
        uint8_t packed[kChunk * 3];
        for (std::size_t i = 0; i < n; ++i) {
            packed[3 * i] = static_cast<uint8_t>(out[i]);
            packed[3 * i + 1] = static_cast<uint8_t>(out[i] >> 8);
            packed[3 * i + 2] = static_cast<uint8_t>(out[i] >> 16);
        }
        std::memcpy(dst, packed, n * 3);
    }
}

} // namespace

void SpanConverter::convert(uint8_t *dst, const uint8_t *src, std::size_t n) const {
    if (plain_) {
        std::memcpy(dst, src, n * static_cast<std::size_t>(src_bytes_));
        return;
    }
    uint32_t px[kChunk], out[kChunk];
    while (n > 0) {
        const std::size_t k = std::min(n, kChunk);
        if (src_bytes_ == 2)
            load<uint16_t>(px, src, k);
        else
            load<uint32_t>(px, src, k);
        std::fill(out, out + k, constant_);
        for (int t = 0; t < nterms_; ++t) {
            const Term term = terms_[t];
            if (term.right != 0)
                for (std::size_t i = 0; i < k; ++i) out[i] |= (px[i] >> term.right) & term.mask;
            else
                for (std::size_t i = 0; i < k; ++i) out[i] |= (px[i] << term.left) & term.mask;
        }
        store(dst, out, k, dst_bytes_);
        src += k * static_cast<std::size_t>(src_bytes_);
        dst += k * static_cast<std::size_t>(dst_bytes_);
        n -= k;
    }
}

} // namespace quib::gfx
