// What the input module's two files and its seams share: the word several threads read and
// write, the difference of two coordinates, what a device said of its axes, and the long press
// the queue hands to the main loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace quib::input {

// A word shared by the main thread and another (the touch reader, a backend's window asking
// to exit). Each access is whole and relaxed: no word guards another, and readers accept
// seeing a change a moment late.
template <class T> class Shared {
  public:
    constexpr explicit Shared(T v) noexcept : v_(v) {}
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;
    operator T() const noexcept { return v_.load(std::memory_order_relaxed); }
    Shared &operator=(std::type_identity_t<T> v) noexcept {
        v_.store(v, std::memory_order_relaxed);
        return *this;
    }
    T exchange(std::type_identity_t<T> v) noexcept {
        return v_.exchange(v, std::memory_order_relaxed);
    }

  private:
    std::atomic<T> v_;
};

// Coordinates are whole int32 words, so their difference is taken in 64 bits.
constexpr int64_t distance(int from, int to) {
    return static_cast<int64_t>(to) - from;
}

// What one input device last said of its axes, and whether the frame being read carries a
// press; the reader keeps one per device.
struct DeviceAxes {
    int x = 0, y = 0;
    bool has_x = false, has_y = false;
    bool press_in_frame = false;
};

// Calls the application's long-press callback, when one is set, for a long press popped from
// the queue. Main thread only.
void fire_long_press(int x, int y);

} // namespace quib::input
