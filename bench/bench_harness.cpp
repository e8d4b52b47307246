// Runs every registered pair with repetitions and prints one summary table of ratios, of the
// minimum times and of the median times.
#include "bench_harness.h"

#include "internal/quib_path.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace quib::bench {
namespace {

// Many short repetitions: the minimum of twelve 40 ms runs is steadier than a few long runs
// on a shared machine, twelve give a median, and the hundred-odd benchmarks of the table run
// in well under two minutes.
constexpr int kRepetitions = 12;
constexpr double kMinSecondsPerRun = 0.04;

// What a kit figure is compared with: its limit first, then other libraries.
struct Against {
    std::string label, bench;
    double target = 0;
};

struct Row {
    std::string label, bench; // what the table says, what the kit's benchmark is called
    std::vector<Against> against;
};

std::vector<Row> &rows() {
    static std::vector<Row> r;
    return r;
}

std::vector<std::string> &notes() {
    static std::vector<std::string> n;
    return n;
}

std::string limit_name(const std::string &name, const std::string &label) {
    return name + " | " + label;
}

void add(const std::string &name, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->Repetitions(kRepetitions)
        ->MinTime(kMinSecondsPerRun)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kNanosecond);
}

struct Times {
    double min = -1, median = -1;
};

// Collects the "min" and "median" aggregates of each benchmark; the table is the only output.
class AggregateCollector : public benchmark::BenchmarkReporter {
  public:
    std::map<std::string, Times> times;
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            Times &t = times[r.run_name.function_name];
            if (r.aggregate_name == "min") t.min = r.GetAdjustedRealTime();
            if (r.aggregate_name == "median") t.median = r.GetAdjustedRealTime();
        }
        std::fputc('.', stderr);
    }
    Times get(const std::string &name) const {
        auto it = times.find(name);
        return it == times.end() ? Times{} : it->second;
    }
};

void print_summary(const AggregateCollector &c) {
    std::printf("\n%-46s %9s %9s  %-30s %9s %9s %6s %6s  %s\n", "kit operation", "min ns",
                "median ns", "against", "min ns", "median ns", "min", "median", "target");
    std::printf("%-46s %9s %9s  %-30s %9s %9s %6s %6s\n", "", "", "", "", "", "", "ratio", "ratio");
    for (const Row &r : rows()) {
        const Times kit = c.get(r.bench);
        if (kit.min <= 0 || kit.median <= 0) continue;
        bool first = true;
        for (const Against &a : r.against) {
            const Times ref = c.get(a.bench);
            if (ref.min <= 0 || ref.median <= 0) continue;
            const double min_ratio = kit.min / ref.min, median_ratio = kit.median / ref.median;
            if (first)
                std::printf("%-46s %9.0f %9.0f  ", r.label.c_str(), kit.min, kit.median);
            else
                std::printf("%-46s %9s %9s  ", "", "", "");
            std::printf("%-30s %9.0f %9.0f %6.2f %6.2f  %s\n", a.label.c_str(), ref.min, ref.median,
                        min_ratio, median_ratio,
                        target_verdict(a.target, min_ratio, median_ratio).c_str());
            first = false;
        }
    }
    std::printf("\nratio: kit time / the time it is against (min: of the minimum times, median: "
                "of the median times)\ntarget: the ratio the kit should keep within, met or "
                "missed by the minimum ratio, or missed by the median only\n");
    for (const std::string &n : notes()) std::printf("%s\n", n.c_str());
}

} // namespace

void add_pair(const std::string &name, const std::string &limit_label, double target, Body kit,
              Body limit) {
    rows().push_back({name, name, {{limit_label, limit_name(name, limit_label), target}}});
    add(name, std::move(kit));
    add(limit_name(name, limit_label), std::move(limit));
}

void add_reference(const std::string &name, const std::string &ref_label, Body ref, double target) {
    for (Row &r : rows())
        if (r.bench == name) {
            r.against.push_back({ref_label, limit_name(name, ref_label), target});
            add(limit_name(name, ref_label), std::move(ref));
            return;
        }
}

void add_alternative(const std::string &name, const std::string &label, Body body) {
    for (std::size_t i = 0; i < rows().size(); ++i)
        if (rows()[i].bench == name) {
            Row alt{label, limit_name(name, label), rows()[i].against};
            add(alt.bench, std::move(body));
            rows().insert(rows().begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(alt));
            return;
        }
}

void add_note(const std::string &note) {
    notes().push_back(note);
}

} // namespace quib::bench

int main(int argc, char **argv) {
    // No device, no settings: a private root keeps the run away from the machine's own files.
    char root[] = "/tmp/quib_bench_XXXXXX";
    if (mkdtemp(root)) quib::set_path_root(root);
    benchmark::Initialize(&argc, argv);
    quib::bench::AggregateCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    quib::bench::print_summary(reporter);
    quib_ui_shutdown();
    return 0;
}
