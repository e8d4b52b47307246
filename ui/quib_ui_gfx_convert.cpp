// quib_ui_gfx device pixel layouts: what a frame-buffer device's bitfields say about its
// pixels, and the converter presentation runs when they differ from the back buffer's. The
// back buffer keeps one fixed layout per depth (every drawing rule and the frame dump read
// it); only the copy to the device translates.
//
// A conversion widens each channel by bit replication or keeps its high bits, so every device
// bit is a copy of one back-buffer bit. It is therefore a handful of shift-and-mask terms
// over the source word, applied to a vector of pixels at a time in registers.
#include "internal/quib_ui_gfx_internal.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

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
    shifts_.constant = low_bits(to.transp.length) << to.transp.offset; // every pixel opaque
}

// Device bits that move by the same distance share one term.
void SpanConverter::add_term(int shift, uint32_t out_mask) {
    const bool up = shift >= 0;
    const auto distance = static_cast<uint32_t>(up ? shift : -shift);
    uint32_t *shifts = up ? shifts_.up : shifts_.down;
    uint32_t *masks = up ? shifts_.up_mask : shifts_.down_mask;
    int &n = up ? shifts_.nup : shifts_.ndown;
    for (int i = 0; i < n; ++i)
        if (shifts[i] == distance) {
            masks[i] |= out_mask;
            return;
        }
    if (n == kMaxShifts) return; // cannot happen: three channels need at most 12
    shifts[n] = distance;
    masks[n++] = out_mask;
}

// Adds the terms that carry one channel: its high bits when the device field is narrower,
// else copies of the whole channel from the field's top down, the last one cut short.
void SpanConverter::add_channel(const Channel &from, const Channel &to) {
    auto add = [this](int right, uint32_t mask, int left) { add_term(left - right, mask << left); };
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

// [SECTION] span kernels
//
// A vector of pixels is loaded at a time, every term applied to it in registers and the result
// stored straight to the device. The vector extension of GCC and Clang lowers to NEON on the
// device and SSE2 on hosts; whole vectors shifted by one count keep 16-bit pixels in 16-bit
// lanes, where plain loops are widened to 32 bits and back.
template <class T, std::size_t n> using Lanes __attribute__((vector_size(n * sizeof(T)))) = T;

struct Packed24 {}; // a device pixel of three bytes, lowest first

template <class Out> constexpr std::size_t out_bytes() {
    if constexpr (std::is_same_v<Out, Packed24>)
        return 3;
    else
        return sizeof(Out);
}

// The terms in lanes of W, copied out of the converter: dst is a byte pointer that may alias
// anything, so terms read through the converter would be reloaded for every vector.
template <class W> struct LocalShifts {
    W up[SpanConverter::kMaxShifts], up_mask[SpanConverter::kMaxShifts];
    W down[SpanConverter::kMaxShifts], down_mask[SpanConverter::kMaxShifts];
    int nup, ndown;
    W constant;

    explicit LocalShifts(const SpanConverter::Shifts &s)
        : nup(s.nup), ndown(s.ndown), constant(static_cast<W>(s.constant)) {
        for (int t = 0; t < nup; ++t) {
            up[t] = static_cast<W>(s.up[t]);
            up_mask[t] = static_cast<W>(s.up_mask[t]);
        }
        for (int t = 0; t < ndown; ++t) {
            down[t] = static_cast<W>(s.down[t]);
            down_mask[t] = static_cast<W>(s.down_mask[t]);
        }
    }
    template <class V> V map(V v) const {
        V o = (v & 0) | constant;
        for (int t = 0; t < nup; ++t) o |= (v << up[t]) & up_mask[t];
        for (int t = 0; t < ndown; ++t) o |= (v >> down[t]) & down_mask[t];
        return o;
    }
    uint32_t map_one(uint32_t v) const {
        uint32_t o = constant;
        for (int t = 0; t < nup; ++t) o |= (v << up[t]) & up_mask[t];
        for (int t = 0; t < ndown; ++t) o |= (v >> down[t]) & down_mask[t];
        return o;
    }
};

template <class Out> void store_one(uint8_t *p, uint32_t v) {
    if constexpr (std::is_same_v<Out, Packed24>) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        const auto o = static_cast<Out>(v);
        std::memcpy(p, &o, sizeof o);
    }
}

// Four 24-bit pixels, one in the low bytes of each 32-bit lane, closed up into 12 bytes: each
// pair of lanes becomes six bytes of its 64-bit half, stored as one 8- and one 4-byte word.
void store_packed24(uint8_t *dst, Lanes<uint32_t, 4> o) {
    Lanes<uint64_t, 2> q;
    std::memcpy(&q, &o, sizeof q);
    q = (q & 0xFFFFFFu) | ((q >> 8) & 0xFFFFFF000000u);
    const uint64_t low = q[0] | q[1] << 48;
    const auto high = static_cast<uint32_t>(q[1] >> 16);
    std::memcpy(dst, &low, sizeof low);
    std::memcpy(dst + sizeof low, &high, sizeof high);
}

template <class In, class Out>
void convert_span(const SpanConverter::Shifts &s, uint8_t *dst, const uint8_t *src,
                  std::size_t n) {
    using W = std::conditional_t<sizeof(In) == 4 || out_bytes<Out>() >= 3, uint32_t, uint16_t>;
    constexpr std::size_t kLanes = 16 / sizeof(W), kOut = out_bytes<Out>();
    using V = Lanes<W, kLanes>;
    const LocalShifts<W> terms(s);
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes, src += kLanes * sizeof(In), dst += kLanes * kOut) {
        Lanes<In, kLanes> in;
        std::memcpy(&in, src, sizeof in);
        V v;
        if constexpr (sizeof(In) == sizeof(W))
            v = in;
        else
            v = __builtin_convertvector(in, V);
        const V o = terms.map(v);
        if constexpr (std::is_same_v<Out, Packed24>) {
            store_packed24(dst, o);
        } else if constexpr (sizeof(Out) == sizeof(W)) {
            std::memcpy(dst, &o, sizeof o);
        } else {
            const auto narrow = __builtin_convertvector(o, Lanes<Out, kLanes>);
            std::memcpy(dst, &narrow, sizeof narrow);
        }
    }
    for (; i < n; ++i, src += sizeof(In), dst += kOut) {
        In v;
        std::memcpy(&v, src, sizeof v);
        store_one<Out>(dst, terms.map_one(v));
    }
}

template <class In>
void convert_from(const SpanConverter::Shifts &s, int dst_bytes, uint8_t *dst,
                  const uint8_t *src, std::size_t n) {
    if (dst_bytes == 2)
        convert_span<In, uint16_t>(s, dst, src, n);
    else if (dst_bytes == 3)
        convert_span<In, Packed24>(s, dst, src, n);
    else
        convert_span<In, uint32_t>(s, dst, src, n);
}

} // namespace

void SpanConverter::convert(uint8_t *dst, const uint8_t *src, std::size_t n) const {
    if (plain_)
        std::memcpy(dst, src, n * static_cast<std::size_t>(src_bytes_));
    else if (src_bytes_ == 2)
        convert_from<uint16_t>(shifts_, dst_bytes_, dst, src, n);
    else
        convert_from<uint32_t>(shifts_, dst_bytes_, dst, src, n);
}

} // namespace quib::gfx
