// The one place the gallery reaches past the public headers. Its pictures must be the same on
// every machine: with the kit's fixed paths under an empty directory there is no frame-buffer
// device to map (so it draws into memory, 16 bits per pixel) and no settings file whose
// background colour would tint the palettes; with the clocks pinned, the same every day.
#include "gallery_root.h"

#include "internal/quib_path.h"
#include "internal/quib_ui_gfx_testing.h"

#include <cstdlib>
#include <ctime>

extern "C" void gallery_kit_root(const char *dir) {
    quib::set_path_root(dir);
}

namespace {
constexpr time_t kPinnedWall = 1799055660; // 2027-01-04 09:41:00 UTC
constexpr uint64_t kPinnedMonotonicMs = 123456;
} // namespace

extern "C" void gallery_kit_pin_clocks(int pin) {
    if (pin) {
        setenv("TZ", "UTC0", 1); // the clock's digits, whatever zone the machine is in
        tzset();
    }
    quib::gfx::set_wall_clock_for_test(pin ? +[] { return kPinnedWall; } : nullptr);
    quib::gfx::set_clock_for_test(pin ? +[] { return kPinnedMonotonicMs; } : nullptr);
}
