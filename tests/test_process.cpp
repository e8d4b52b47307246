// The main of every test binary: GoogleTest's, plus what lets a binary run whole outside
// ctest. Before each case after the first, the process and the kit are put back as a new
// process has them (the environment, signal dispositions, umask and working directory as the
// program started with them; every module through its public calls and test seams), so that a
// case passes or fails alike alone under ctest and among the others. What no seam can take
// back is declared by the cases that need it (FreshProcessOnly): a run that would give one of
// them a process shared with another case is refused before it starts.
//
// Sections: [SECTION] fresh-process cases, [SECTION] process state, [SECTION] kit state,
// [SECTION] listener, [SECTION] main.
#include "test_process.h"

#include "internal/quib_capture.h"
#include "internal/quib_notify_testing.h"
#include "internal/quib_path.h"
#include "internal/quib_ui_dialog_testing.h"
#include "internal/quib_ui_draw_testing.h"
#include "internal/quib_ui_gfx_testing.h"
#include "internal/quib_ui_ime_testing.h"
#include "internal/quib_ui_input_testing.h"
#include "internal/quib_ui_log_testing.h"
#include "internal/quib_ui_sys_testing.h"
#include "internal/quib_ui_theme_testing.h"
#include "internal/quib_ui_view_testing.h"
#include "quib_ui_activity.h"
#include "quib_ui_gfx.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace quib::test {
namespace {

// [SECTION] fresh-process cases --------------------------------------------------------------

struct FreshRule {
    std::string pattern, why;
};

// Filled by the test files' static objects, before main.
std::vector<FreshRule> &fresh_rules() {
    static std::vector<FreshRule> rules;
    return rules;
}

std::string g_program = "test";

struct FreshCase {
    const ::testing::TestInfo *info;
    const FreshRule *rule;
};

std::vector<FreshCase> fresh_cases_to_run(const ::testing::UnitTest &unit) {
    std::vector<FreshCase> found;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo *info = suite.GetTestInfo(t);
            if (!info->should_run()) continue;
            const std::string name = std::string(info->test_suite_name()) + "." + info->name();
            for (const FreshRule &rule : fresh_rules()) {
                if (fnmatch(rule.pattern.c_str(), name.c_str(), 0) != 0) continue;
                found.push_back({info, &rule});
                break;
            }
        }
    }
    return found;
}

// A ctest name pattern that selects the suites of the cases found.
std::string ctest_regex(const std::vector<FreshCase> &cases) {
    std::set<std::string> suites;
    for (const FreshCase &c : cases) suites.insert(c.info->test_suite_name());
    std::string alternatives;
    for (const std::string &suite : suites)
        alternatives += (alternatives.empty() ? "" : "|") + suite;
    return suites.size() == 1 ? "^" + alternatives + "\\." : "^(" + alternatives + ")\\.";
}

std::string reasons(const std::vector<FreshCase> &cases) {
    std::set<const FreshRule *> told;
    std::string out;
    for (const FreshCase &c : cases)
        if (told.insert(c.rule).second) out += (out.empty() ? "" : "; ") + c.rule->why;
    return out;
}

std::string leave_out_filter(const std::vector<FreshCase> &cases) {
    std::set<const FreshRule *> rules;
    for (const FreshCase &c : cases) rules.insert(c.rule);
    std::string out = "-";
    for (const FreshRule *rule : rules) out += (out.size() > 1 ? ":" : "") + rule->pattern;
    return out;
}

// What the refusal says: which cases, why, and how to run them.
std::string refusal(const std::vector<FreshCase> &cases, int to_run) {
    std::string text = g_program + ": ";
    const bool all = cases.size() == static_cast<std::size_t>(to_run);
    if (all) {
        text += "its cases need a fresh process each";
    } else {
        text += std::string(cases[0].info->test_suite_name()) + "." + cases[0].info->name();
        if (cases.size() > 1)
            text += " and " + std::to_string(cases.size() - 1) +
                    (cases.size() > 2 ? " more" : " other");
        text += cases.size() > 1 ? " need a fresh process each" : " needs a fresh process";
    }
    text += " (" + reasons(cases) + "); run them with ctest (ctest -R '" + ctest_regex(cases) +
            "' in the build directory) or one at a time with --gtest_filter";
    if (!all) text += ", or leave them out with --gtest_filter='" + leave_out_filter(cases) + "'";
    return text;
}

// ctest runs one case per process; a run by hand in which a case that needs its own process
// would share it would fail for a reason that is not the kit's, so it is refused.
void refuse_shared_process(const ::testing::UnitTest &unit) {
    const int repeat = GTEST_FLAG_GET(repeat);
    const long runs = repeat < 0 ? 2 : static_cast<long>(unit.test_to_run_count()) * repeat;
    if (runs <= 1) return;
    const std::vector<FreshCase> cases = fresh_cases_to_run(unit);
    if (cases.empty()) return;
    std::fprintf(stderr, "%s\n", refusal(cases, unit.test_to_run_count()).c_str());
    std::fflush(stderr);
    std::exit(EXIT_FAILURE);
}

// [SECTION] process state --------------------------------------------------------------------

// The signals a case or the kit (its exit line) may take over.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGPIPE, SIGCHLD};

// What the program started with; a case may change any of it and leave it changed.
struct ProcessState {
    std::vector<std::string> environment; // putenv keeps pointers into these: never changed
    mode_t umask = 022;
    std::string cwd;
    struct sigaction signals[std::size(kSignals)] = {};
};
ProcessState g_start;

void save_process_state() {
    for (char **e = environ; e && *e; ++e) g_start.environment.emplace_back(*e);
    g_start.umask = ::umask(022);
    ::umask(g_start.umask);
    if (char *cwd = ::getcwd(nullptr, 0)) {
        g_start.cwd = cwd;
        std::free(cwd);
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], nullptr, &g_start.signals[i]);
}

void restore_process_state() {
    ::clearenv();
    for (std::string &entry : g_start.environment) ::putenv(entry.data());
    ::umask(g_start.umask);
    if (!g_start.cwd.empty() && ::chdir(g_start.cwd.c_str()) != 0)
        std::perror("cannot return to the starting directory");
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_start.signals[i], nullptr);
}

// [SECTION] kit state ------------------------------------------------------------------------

// The graphics core: what public calls and the older seams set back, then what only the reset
// seams can.
void reset_graphics() {
    quib_ui_shutdown();
    gfx::detach_device_for_test();
    gfx::set_surface_for_test(480, 720, 16);
    while (gfx::clip_depth() > 0) quib_gfx_clip_pop();
    quib_gfx_flush_hold(0);
    quib_ui_set_refresh_rate(60);
    quib_ui_set_refresh_always_max(0);
    quib_ui_set_backend(nullptr);
    gfx::set_clock_for_test(nullptr);
    gfx::set_wall_clock_for_test(nullptr);
    gfx::set_device_copy_for_test(nullptr);
    gfx::set_top_band_for_test(-1);
    gfx::set_sim_search_dir_for_test(nullptr);
    gfx::reset_presentation_for_test();
    gfx::reset_collapse_for_test();
    gfx::reset_font_tier_for_test();
}

// The surface goes first: shutting it down may still draw or log.
void reset_kit() {
    reset_graphics();
    theme::reset_for_test();
    sys::reset_for_test();
    input::reset_for_test();
    input::reset_loop_for_test();
    while (quib_ui_activity_depth() > 0) quib_ui_activity_pop();
    draw::reset_for_test();
    view::reset_for_test();
    dialog::reset_for_test();
    ime::reset_for_test();
    reset_capture_failure_for_test();
    log::reset_for_test();
    notify::reset_for_test();
    set_path_root(nullptr);
}

// [SECTION] listener -------------------------------------------------------------------------

class FreshStateEachCase : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest &unit) override {
        refuse_shared_process(unit);
    }
    // The first case finds the state a new process has; only later ones need it restored,
    // and a case run alone (as ctest runs each) meets no reset at all.
    void OnTestStart(const ::testing::TestInfo &) override {
        if (cases_started_++ == 0) return;
        restore_process_state();
        reset_kit();
    }
    int cases_started_ = 0;
};

} // namespace

FreshProcessOnly::FreshProcessOnly(const char *pattern, const char *why) {
    fresh_rules().push_back({pattern, why});
}

} // namespace quib::test

// [SECTION] main -----------------------------------------------------------------------------

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 0 && argv[0]) {
        const std::string path = argv[0];
        quib::test::g_program = path.substr(path.find_last_of('/') + 1);
    }
    quib::test::save_process_state();
    // Ahead of the result printer, so that a refusal is the first thing said.
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener *printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new quib::test::FreshStateEachCase);
    if (printer) listeners.Append(printer);
    return RUN_ALL_TESTS();
}
