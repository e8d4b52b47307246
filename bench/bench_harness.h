// Benchmark pairs: every kit figure is measured beside its physical limit (memcpy for copies,
// memset for fills) in the same run, and reported as a ratio of minimum times. Machines are
// shared and noisy; the minimum over repetitions is the least disturbed figure of each.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace quib::bench {

using Body = std::function<void(benchmark::State &)>;

// Each benchmark source registers its pairs from a namespace-scope initialiser:
//   [[maybe_unused]] const bool kRegistered = (register_present(), true);
// Registers "<name>" (the kit) and "<name> | <limit_label>" (the limit). target is the ratio the
// kit should stay within (0: report only).
void add_pair(const std::string &name, const std::string &limit_label, double target, Body kit,
              Body limit);

// Registers a kit figure beside a second reference (another library's fill, say), ratio only.
void add_reference(const std::string &name, const std::string &ref_label, Body ref);

// Initialises a 480x720 memory surface of the given depth (re-initialising on a depth change).
void ensure_surface(int bpp, int w = 480, int h = 720);

} // namespace quib::bench
