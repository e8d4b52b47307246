// The fused span converter: kernels for every pair of source (2 or 4 bytes) and device (2, 3
// or 4 bytes) pixel widths and every count of terms up to kMaxTermsEachWay each way.
#include "convert_prototype.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

namespace quib::bench {
namespace {

constexpr int kWays = FusedConverter::kMaxTermsEachWay + 1; // 0 .. kMaxTermsEachWay terms

struct Packed24 {}; // a device pixel of three bytes, lowest first

// The kit's converter applied to one pixel held in the low bytes of v (hosts are
// little-endian, as the kit's byte layouts assume).
uint32_t kit_pixel(const gfx::SpanConverter &kit, uint32_t v) {
    uint8_t in[4], out[4] = {};
    std::memcpy(in, &v, sizeof in);
    kit.convert(out, in, 1);
    uint32_t o;
    std::memcpy(&o, out, sizeof o);
    return o;
}

// A vector of n lanes of T (a GCC and Clang extension: the compilers lower it to SSE2 or NEON,
// or to scalar code where neither exists). Shifting a whole vector by one count keeps 16-bit
// pixels in 16-bit lanes, where plain loops get widened to 32 bits and back.
template <class T, std::size_t n> using Lanes __attribute__((vector_size(n * sizeof(T)))) = T;

// The terms copied out of the converter into locals: dst is a byte pointer and may alias
// anything, so terms read through the object would be reloaded for every pixel.
template <class W, int L, int R> struct Terms {
    W ls[L > 0 ? L : 1]{}, lm[L > 0 ? L : 1]{}, rs[R > 0 ? R : 1]{}, rm[R > 0 ? R : 1]{};
    W constant;
    explicit Terms(const FusedConverter &c) : constant(static_cast<W>(c.constant)) {
        for (int t = 0; t < L; ++t) {
            ls[t] = static_cast<W>(c.left[t]);
            lm[t] = static_cast<W>(c.left_mask[t]);
        }
        for (int t = 0; t < R; ++t) {
            rs[t] = static_cast<W>(c.right[t]);
            rm[t] = static_cast<W>(c.right_mask[t]);
        }
    }
    // The same mapping on one pixel or on a vector of them.
    template <class V> V map(V v) const {
        V o = v & 0; // a zero of v's shape
        o |= constant;
        for (int t = 0; t < L; ++t) o |= (v << ls[t]) & lm[t];
        for (int t = 0; t < R; ++t) o |= (v >> rs[t]) & rm[t];
        return o;
    }
    W map(W v) const {
        W o = constant;
        for (int t = 0; t < L; ++t) o |= static_cast<W>(static_cast<W>(v << ls[t]) & lm[t]);
        for (int t = 0; t < R; ++t) o |= static_cast<W>(static_cast<W>(v >> rs[t]) & rm[t]);
        return o;
    }
};

template <class In> In load(const uint8_t *p) {
    In v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class Out> void store(uint8_t *p, uint32_t v) {
    if constexpr (std::is_same_v<Out, Packed24>) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        const auto o = static_cast<Out>(v);
        std::memcpy(p, &o, sizeof o);
    }
}

template <class Out> constexpr std::size_t out_bytes() {
    if constexpr (std::is_same_v<Out, Packed24>)
        return 3;
    else
        return sizeof(Out);
}

// One vector of pixels per step, computed in lanes of W (the wider of the two pixel widths),
// then the scalar form for the last few. Four packed 24-bit pixels make three whole words.
template <class In, class Out, int L, int R>
void fused(const FusedConverter &c, uint8_t *dst, const uint8_t *src, std::size_t n) {
    using W = std::conditional_t<sizeof(In) == 4 || out_bytes<Out>() >= 3, uint32_t, uint16_t>;
    constexpr std::size_t kLanes = 16 / sizeof(W);
    constexpr std::size_t kOut = out_bytes<Out>();
    using V = Lanes<W, kLanes>;
    const Terms<W, L, R> terms(c);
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
            // Each pair of lanes closes up to six bytes in its 64-bit half; the two halves make
            // one 8-byte and one 4-byte store. (Reading the lanes out one by one into three
            // words measured three times slower.)
            Lanes<uint64_t, 2> q;
            std::memcpy(&q, &o, sizeof q);
            q = (q & 0xFFFFFFu) | ((q >> 8) & 0xFFFFFF000000u);
            const uint64_t low = q[0] | q[1] << 48;
            const auto high = static_cast<uint32_t>(q[1] >> 16);
            std::memcpy(dst, &low, sizeof low);
            std::memcpy(dst + sizeof low, &high, sizeof high);
        } else if constexpr (sizeof(Out) == sizeof(W)) {
            std::memcpy(dst, &o, sizeof o);
        } else {
            const auto narrow = __builtin_convertvector(o, Lanes<Out, kLanes>);
            std::memcpy(dst, &narrow, sizeof narrow);
        }
    }
    for (; i < n; ++i, src += sizeof(In), dst += kOut)
        store<Out>(dst, terms.map(static_cast<W>(load<In>(src))));
}

template <class In, class Out, int L, int R> constexpr FusedConverter::Kernel kernel() {
    return &fused<In, Out, L, R>;
}

template <class In, class Out, std::size_t... I>
constexpr std::array<FusedConverter::Kernel, sizeof...(I)> table(std::index_sequence<I...>) {
    return {kernel<In, Out, static_cast<int>(I) / kWays, static_cast<int>(I) % kWays>()...};
}

template <class In, class Out> FusedConverter::Kernel pick(int l, int r) {
    static constexpr auto kernels = table<In, Out>(std::make_index_sequence<kWays * kWays>{});
    return kernels[static_cast<std::size_t>(l * kWays + r)];
}

template <class In> FusedConverter::Kernel pick_out(int dst_bytes, int l, int r) {
    if (dst_bytes == 2) return pick<In, uint16_t>(l, r);
    if (dst_bytes == 3) return pick<In, Packed24>(l, r);
    return pick<In, uint32_t>(l, r);
}

} // namespace

FusedConverter::FusedConverter(const gfx::SpanConverter &kit)
    : src_bytes(kit.src_bytes()), dst_bytes(kit.dst_bytes()) {
    if (kit.plain_copy()) return;
    constant = kit_pixel(kit, 0);
    // The device bits each source bit feeds, gathered by how far they move.
    uint32_t up[32] = {}, down[32] = {};
    for (int b = 0; b < 8 * src_bytes; ++b) {
        const uint32_t fed = kit_pixel(kit, 1u << b) & ~constant;
        for (int o = 0; o < 32; ++o)
            if ((fed >> o) & 1u) (o >= b ? up[o - b] : down[b - o]) |= 1u << o;
    }
    for (uint32_t s = 0; s < 32; ++s) {
        if (up[s] != 0) {
            if (nleft == kMaxTermsEachWay) return;
            left[nleft] = s;
            left_mask[nleft++] = up[s];
        }
        if (down[s] != 0) {
            if (nright == kMaxTermsEachWay) return;
            right[nright] = s;
            right_mask[nright++] = down[s];
        }
    }
    kernel_ = src_bytes == 2 ? pick_out<uint16_t>(dst_bytes, nleft, nright)
                             : pick_out<uint32_t>(dst_bytes, nleft, nright);
}

} // namespace quib::bench
