// Instructions per pixel of the limit table's operations under callgrind: the kit, its limit
// and pixman, counted on the same prepared steps the timed table runs. Counts do not move with
// the machine's load, so they settle what noisy times leave open.
//
//   quib_bench_ir                           every step under callgrind, then the table
//   quib_bench_ir --run OP STEP N ROOT      N counted iterations of one step (callgrind's child)
//
// STEP -1 is the kit, 0 the limit, 1 on pixman. Set-up (the surface, spans, masks, the page)
// and one warm-up iteration, which binds the library calls, run before counting starts.
#include "bench_ops.h"

#include "internal/quib_path.h"
#include "quib_ui_gfx.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quib::bench {
namespace {

constexpr int kIterations = 20;

int run_counted(int op_index, int step_index, int iterations, const char *root) {
    set_path_root(root);
    const std::vector<Operation> &ops = limit_operations();
    if (op_index < 0 || op_index >= static_cast<int>(ops.size())) return 2;
    const Prepared p = ops[static_cast<std::size_t>(op_index)].prepare();
    if (step_index < -1 || step_index >= static_cast<int>(p.against.size())) return 2;
    const Step &step = step_index < 0 ? p.kit : p.against[static_cast<std::size_t>(step_index)];
    step();
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < iterations; ++i) step();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
}

// One step of one operation, counted in a callgrind child of its own.
struct Job {
    int op, step;
    std::string out, log;
    pid_t pid = -1;
    double instructions = -1;
};

[[noreturn]] void exec_callgrind(const Job &j, const std::string &self, const std::string &root) {
    const int fd = open(j.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    const std::string out = "--callgrind-out-file=" + j.out, op = std::to_string(j.op),
                      step = std::to_string(j.step), n = std::to_string(kIterations);
    const char *argv[] = {"valgrind",
                          "--tool=callgrind",
                          "--instr-atstart=no",
                          "--collect-atstart=no",
                          out.c_str(),
                          self.c_str(),
                          "--run",
                          op.c_str(),
                          step.c_str(),
                          n.c_str(),
                          root.c_str(),
                          nullptr};
    execvp(argv[0], const_cast<char *const *>(argv));
    std::perror("valgrind");
    _exit(127);
}

// The Ir total of a callgrind output: its "totals:" line (its "summary:" line counts only what
// was collected when the last dump began, which is nothing here).
double read_instructions(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("totals:", 0) == 0) return std::strtod(line.c_str() + 7, nullptr);
    return -1;
}

void report_failure(const Job &j) {
    std::fprintf(stderr, "\ncallgrind failed for operation %d, step %d; its output:\n", j.op,
                 j.step);
    std::ifstream in(j.log);
    std::string line;
    while (std::getline(in, line)) std::fprintf(stderr, "  %s\n", line.c_str());
}

// Runs every job, a few callgrind children at a time.
bool run_all(std::vector<Job> &jobs, const std::string &self, const std::string &root) {
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t width = static_cast<std::size_t>(std::clamp(cpus, 1L, 8L));
    std::size_t next = 0, running = 0;
    bool ok = true;
    while (next < jobs.size() || running > 0) {
        for (; running < width && next < jobs.size(); ++next, ++running) {
            jobs[next].pid = fork();
            if (jobs[next].pid == 0) exec_callgrind(jobs[next], self, root);
            if (jobs[next].pid < 0) return false;
        }
        int status = 0;
        const pid_t done = wait(&status);
        if (done < 0) return false;
        --running;
        for (Job &j : jobs)
            if (j.pid == done) {
                j.instructions = read_instructions(j.out);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || j.instructions < 0) {
                    report_failure(j);
                    ok = false;
                }
            }
        std::fputc('.', stderr);
    }
    return ok;
}

double per_pixel(const Job &j, std::size_t pixels) {
    return j.instructions / kIterations / static_cast<double>(std::max<std::size_t>(pixels, 1));
}

void print_table(const std::vector<Job> &jobs, const std::vector<std::size_t> &pixels) {
    std::printf("\n%-44s %7s %9s  %-36s %9s %7s  %s\n", "kit operation", "pixels", "kit Ir/px",
                "against", "Ir/px", "ratio", "target");
    const std::vector<Operation> &ops = limit_operations();
    for (std::size_t o = 0; o < ops.size(); ++o) {
        auto job = [&](int step) {
            return *std::find_if(jobs.begin(), jobs.end(), [&](const Job &j) {
                return j.op == static_cast<int>(o) && j.step == step;
            });
        };
        const double kit = per_pixel(job(-1), pixels[o]);
        for (std::size_t a = 0; a < ops[o].against.size(); ++a) {
            const Reference &ref = ops[o].against[a];
            const double other = per_pixel(job(static_cast<int>(a)), pixels[o]);
            if (a == 0)
                std::printf("%-44s %7zu %9.2f  ", ops[o].name.c_str(), pixels[o], kit);
            else
                std::printf("%-44s %7s %9s  ", "", "", "");
            const double ratio = other > 0 ? kit / other : 0;
            std::printf("%-36s %9.2f %7.2f  %s\n", ref.label.c_str(), other, ratio,
                        target_verdict(ref.target, ratio, ratio).c_str());
        }
    }
    std::printf("\nIr/px: instructions callgrind counts per iteration, over the pixels the limit "
                "stores (%d iterations, set-up excluded)\nratio: kit / the step it is against\n"
                "target: the timed table's, applied to instructions (stricter against memset "
                "and memcpy, whose wide stores count little)\n",
                kIterations);
}

int run_table(const char *argv0) {
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) self = argv0;
    char dir_template[] = "/tmp/quib_bench_ir_XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const std::string dir = dir_template, root = dir + "/root";
    std::filesystem::create_directory(root, ec);
    // The pixel counts come from preparing each operation here, once, without callgrind.
    set_path_root(root.c_str());
    std::vector<Job> jobs;
    std::vector<std::size_t> pixels;
    const std::vector<Operation> &ops = limit_operations();
    for (std::size_t o = 0; o < ops.size(); ++o) {
        pixels.push_back(ops[o].prepare().pixels);
        for (int s = -1; s < static_cast<int>(ops[o].against.size()); ++s) {
            const std::string base = dir + "/" + std::to_string(o) + "." + std::to_string(s + 1);
            jobs.push_back({static_cast<int>(o), s, base + ".out", base + ".log"});
        }
    }
    quib_ui_shutdown();
    // Callgrind counts a string instruction (rep stosb, rep movsb) once per byte, so glibc's
    // string paths for long runs would count the bytes instead of the stores; with them off,
    // memset and memcpy (the kit's and the limits') count the vector stores they issue, as on
    // a device without such instructions.
    setenv("GLIBC_TUNABLES",
           "glibc.cpu.x86_rep_stosb_threshold=0xffffffffffffffff:"
           "glibc.cpu.x86_rep_movsb_threshold=0xffffffffffffffff",
           1);
    const bool ok = run_all(jobs, self, root);
    if (ok) print_table(jobs, pixels);
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}

} // namespace
} // namespace quib::bench

int main(int argc, char **argv) {
    if (argc == 6 && std::string(argv[1]) == "--run") {
        const int rc = quib::bench::run_counted(std::atoi(argv[2]), std::atoi(argv[3]),
                                                std::atoi(argv[4]), argv[5]);
        quib_ui_shutdown();
        return rc;
    }
    return quib::bench::run_table(argv[0]);
}
