// The limit table's operations as timed rows: the kit, its limit and pixman, each prepared
// outside its loop and run by the same loop, so the three figures differ only in the step.
#include "bench_harness.h"
#include "bench_ops.h"

namespace quib::bench {
namespace {

// index -1 is the kit, 0 the limit, 1 on the references after it.
Body run(const Operation &op, int index) {
    return [&op, index](benchmark::State &st) {
        const Prepared p = op.prepare();
        const Step &step = index < 0 ? p.kit : p.against[static_cast<std::size_t>(index)];
        for (auto _ : st) {
            step();
            benchmark::ClobberMemory();
        }
    };
}

void register_limits() {
    for (const Operation &op : limit_operations()) {
        add_pair(op.name, op.against[0].label, op.against[0].target, run(op, -1), run(op, 0));
        for (std::size_t i = 1; i < op.against.size(); ++i)
            add_reference(op.name, op.against[i].label, run(op, static_cast<int>(i)),
                          op.against[i].target);
    }
    add_note("limits: memset of the row spans a shape stores and of a text's cell rows, memcpy "
             "of the spans an icon stores and of an image's rows; pixman is handed the same "
             "spans, or the coverage the kit drew as an a8 mask (make bench-ir counts the "
             "instructions of the same steps)");
}

[[maybe_unused]] const bool kRegistered = (register_limits(), true);

} // namespace
} // namespace quib::bench
