// Benchmark pairs: every kit figure is measured beside its physical limit (memcpy for copies,
// memset for fills) in the same run, and beside another library doing the same work where one
// does, and reported as ratios. Machines are shared and noisy: the table shows the ratio of
// minimum times (the least disturbed figure of each) beside the ratio of medians (what a
// typical run sees), so a ratio that holds only in the best run stands out.
#pragma once

#include "bench_ops.h"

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

// Registers a kit figure beside a second reference (another library's fill, say), with the
// ratio it should stay within (0: report only).
void add_reference(const std::string &name, const std::string &ref_label, Body ref,
                   double target = 0);

// Registers another implementation of a row's operation (a prototype of a kit change, say) as
// a row of its own, labelled label, against everything that row is against (which it does not
// run again). Call it after the row's references are added.
void add_alternative(const std::string &name, const std::string &label, Body body);

// A line printed under the table (a correctness check a comparison rests on, say).
void add_note(const std::string &note);

} // namespace quib::bench
