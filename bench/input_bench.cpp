// The event queue's cost per event: one quib_input_inject + quib_input_pop pair, beside its
// floor, two uncontended lock/unlock pairs of a mutex around a 12-byte copy each way.
#include "bench_harness.h"

#include "quib_ui_input.h"

#include <mutex>

namespace quib::bench {
namespace {

void inject_pop(benchmark::State &state) {
    quib_input_drain();
    quib_input_event ev{};
    int x = 0;
    for (auto _ : state) {
        quib_input_inject(QUIB_EV_TAP, x++, 7);
        benchmark::DoNotOptimize(quib_input_pop(&ev));
        benchmark::DoNotOptimize(ev);
    }
}

// The physical limit of a locked push and pop: the two lock round trips and the copies alone.
void lock_pair_floor(benchmark::State &state) {
    static std::mutex m;
    static quib_input_event slot;
    quib_input_event ev{};
    int x = 0;
    for (auto _ : state) {
        {
            const std::lock_guard lock(m);
            slot = quib_input_event{QUIB_EV_TAP, x++, 7};
        }
        benchmark::ClobberMemory();
        {
            const std::lock_guard lock(m);
            ev = slot;
        }
        benchmark::DoNotOptimize(ev);
    }
}

void register_input() {
    add_pair("input inject + pop", "2 lock pairs + copies", 0, inject_pop, lock_pair_floor);
}

[[maybe_unused]] const bool kRegistered = (register_input(), true);

} // namespace
} // namespace quib::bench
