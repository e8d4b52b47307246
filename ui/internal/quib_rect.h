// The kit's two rectangle shapes and the one set of helpers every prologue uses to cut a
// rectangle to the clip, the surface or a device. Arguments arrive as plain ints from the
// public API, so edges are formed in 64 bits and saturated: no sum of two ints can overflow.
#pragma once

#include "internal/quib_int.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quib {

// (x, y, w, h); empty when w or h is 0 or less.
struct Rect {
    int32_t x, y, w, h;
    bool operator==(const Rect &) const = default;
};

// (left, top, right, bottom) with right and bottom exclusive; empty when right <= left or
// bottom <= top.
struct Box {
    int32_t left, top, right, bottom;
    bool operator==(const Box &) const = default;
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
};

// The box of (x, y, w, h); a w or h of 0 or less gives an empty box at (x, y).
constexpr Box box_of(int64_t x, int64_t y, int64_t w, int64_t h) {
    return {saturate_int(x), saturate_int(y), saturate_int(x + std::max<int64_t>(w, 0)),
            saturate_int(y + std::max<int64_t>(h, 0))};
}
constexpr Box box_of(const Rect &r) {
    return box_of(r.x, r.y, r.w, r.h);
}

constexpr Rect rect_of(const Box &b) {
    return {b.left, b.top, b.right - b.left, b.bottom - b.top};
}

// a cut to b. The result always lies inside b, also when it is empty (then it has no width or
// no height), so a box cut to the surface never names a pixel outside it.
constexpr Box intersect(const Box &a, const Box &b) {
    const int32_t left = std::clamp(a.left, b.left, b.right);
    const int32_t top = std::clamp(a.top, b.top, b.bottom);
    return {left, top, std::clamp(a.right, left, b.right), std::clamp(a.bottom, top, b.bottom)};
}

// The smallest box holding both (neither empty).
constexpr Box unite(const Box &a, const Box &b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Strict overlap: boxes that only touch along an edge do not overlap.
constexpr bool overlaps(const Box &a, const Box &b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

constexpr bool contains(const Box &outer, const Box &inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

constexpr bool contains(const Box &b, int64_t x, int64_t y) {
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

static_assert(box_of(100, 0, std::numeric_limits<int32_t>::max() - 5, 10).right ==
              std::numeric_limits<int32_t>::max());
static_assert(intersect(box_of(-5, -5, 10, 10), Box{0, 0, 480, 720}) == Box{0, 0, 5, 5});
static_assert(intersect(box_of(600, 0, 10, 10), Box{0, 0, 480, 720}).empty());

} // namespace quib
