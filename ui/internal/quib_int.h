// Integer helpers shared by the kit's modules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quib {

// A 64-bit intermediate (a sum or difference of ints) brought back into int range, saturating
// rather than wrapping.
constexpr int saturate_int(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace quib
