// Runs every registered pair with repetitions and prints one summary table of min-time ratios.
#include "bench_harness.h"

#include "internal/quib_path.h"
#include "internal/quib_ui_gfx_testing.h"
#include "quib_ui_gfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace quib::bench {
namespace {

// Many short repetitions: the minimum of twenty 50 ms runs is steadier than a few long runs
// on a shared machine, and the whole table takes a minute or two.
constexpr int kRepetitions = 20;
constexpr double kMinSecondsPerRun = 0.05;

struct Row {
    std::string name, limit_label;
    double target = 0;
    std::vector<std::pair<std::string, std::string>> refs; // label, benchmark name
};

std::vector<Row> &rows() {
    static std::vector<Row> r;
    return r;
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

// Collects the "min" aggregate of each benchmark; the summary table is the only output.
class MinCollector : public benchmark::BenchmarkReporter {
  public:
    std::map<std::string, double> min_ns;
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.aggregate_name == "min")
                min_ns[r.run_name.function_name] = r.GetAdjustedRealTime();
        std::fputc('.', stderr);
    }
};

void print_summary(const MinCollector &c) {
    std::printf("\n%-44s %12s  %-22s %12s %8s %8s\n", "kit operation", "kit min ns", "limit",
                "limit min ns", "ratio", "target");
    auto get = [&](const std::string &n) {
        auto it = c.min_ns.find(n);
        return it == c.min_ns.end() ? -1.0 : it->second;
    };
    for (const Row &r : rows()) {
        const double kit = get(r.name), lim = get(limit_name(r.name, r.limit_label));
        if (kit < 0 || lim <= 0) continue;
        const double ratio = kit / lim;
        char target[16] = "-";
        if (r.target > 0)
            std::snprintf(target, sizeof target, "%.2f%s", r.target, ratio <= r.target ? "" : " !");
        std::printf("%-44s %12.0f  %-22s %12.0f %8.2f %8s\n", r.name.c_str(), kit,
                    r.limit_label.c_str(), lim, ratio, target);
        for (const auto &[label, bench] : r.refs) {
            const double ref = get(bench);
            if (ref > 0)
                std::printf("%-44s %12s  %-22s %12.0f %8.2f\n", "", "", label.c_str(), ref,
                            kit / ref);
        }
    }
}

} // namespace

void add_pair(const std::string &name, const std::string &limit_label, double target, Body kit,
              Body limit) {
    rows().push_back({name, limit_label, target, {}});
    add(name, std::move(kit));
    add(limit_name(name, limit_label), std::move(limit));
}

void add_reference(const std::string &name, const std::string &ref_label, Body ref) {
    for (Row &r : rows())
        if (r.name == name) {
            r.refs.emplace_back(ref_label, limit_name(name, ref_label));
            add(limit_name(name, ref_label), std::move(ref));
            return;
        }
}

void ensure_surface(int bpp, int w, int h) {
    if (quib_ui_back_buf() && quib_ui_back_buf_bpp() == bpp && quib_ui_width() == w &&
        quib_ui_height() == h)
        return;
    quib_ui_shutdown();
    gfx::set_surface_for_test(w, h, bpp);
    quib_ui_opts opts{w, h};
    if (quib_ui_init(&opts) != 0) std::abort();
    quib_ui_set_refresh_always_max(1);
}

} // namespace quib::bench

int main(int argc, char **argv) {
    // No device, no settings: a private root keeps the run away from the machine's own files.
    char root[] = "/tmp/quib_bench_XXXXXX";
    if (mkdtemp(root)) quib::set_path_root(root);
    benchmark::Initialize(&argc, argv);
    quib::bench::MinCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    quib::bench::print_summary(reporter);
    quib_ui_shutdown();
    return 0;
}
