// QUIB_SIM at run time: the kit finds libquib_sim.so.1 beside its own file first (this
// program, which holds the static kit, lies beside a stand-in: fake_sim.c), then where the
// build tree and an install put it seen from there, then by name on the loader's path, and
// takes its backend with the scale asked for. The search cases lay out copies of the stand-in
// in a scratch directory and start the search there; each case is a process of its own, as a
// loaded simulator stays loaded.
#include "quib_ui_gfx.h"

#include "../test_process.h"
#include "../test_support.h"
#include "internal/quib_path.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

// The build passes the stand-in simulator's path; compiled outside it, where the build puts it.
#ifndef QUIB_FAKE_SIM
#define QUIB_FAKE_SIM "fake_sim/libquib_sim.so.1"
#endif

namespace {

namespace fs = std::filesystem;

const quib::test::FreshProcessOnly kEveryCase{
    "*", "a simulator library once loaded stays loaded for the life of the process"};

void *loaded_sim() {
    void *lib = dlopen("libquib_sim.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (lib) dlclose(lib); // the kit's own reference keeps it
    return lib;
}

int *fake_int(const char *name) {
    void *lib = loaded_sim();
    return lib ? static_cast<int *>(dlsym(lib, name)) : nullptr;
}

// The file the loaded simulator came from; "" when none is loaded.
std::string loaded_from() {
    link_map *map = nullptr;
    void *lib = loaded_sim();
    return lib && dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map ? map->l_name : "";
}

class BackendLoadTest : public ::testing::Test {
  protected:
    void SetUp() override { quib::set_path_root(root_.path().c_str()); }
    void TearDown() override {
        quib_ui_shutdown();
        unsetenv("QUIB_SIM");
        quib::gfx::set_sim_search_dir_for_test(nullptr);
        quib::set_path_root(nullptr);
    }
    // quib_ui_init with QUIB_SIM set to value; what the kit logged.
    std::string init_with_sim(const char *value) {
        setenv("QUIB_SIM", value, 1);
        const quib_ui_opts opts{320, 200};
        testing::internal::CaptureStderr();
        EXPECT_EQ(quib_ui_init(&opts), 0);
        return testing::internal::GetCapturedStderr();
    }
    quib::test::ScratchDir root_;
};

TEST_F(BackendLoadTest, QuibSimLoadsTheSimulatorBesideTheProgramWithItsScale) {
    struct Case {
        const char *value;
        int scale, opens, active; // the scale last asked for and the opens so far
    } cases[] = {{"1", 1, 1, 1}, {"2", 2, 2, 1}, {"0", 2, 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string log = init_with_sim(c.value);
        const int *scale = fake_int("fake_sim_scale");
        const int *opens = fake_int("fake_sim_opens");
        ASSERT_TRUE(scale && opens) << "the stand-in was not loaded: " << log;
        EXPECT_EQ(*scale, c.scale);
        EXPECT_EQ(*opens, c.opens);
        EXPECT_EQ(*fake_int("fake_sim_width"), 320);
        EXPECT_EQ(quib_ui_backend_active(), c.active);
        quib_ui_shutdown();
    }
    EXPECT_EQ(fs::path(loaded_from()), fs::canonical(QUIB_FAKE_SIM));
    EXPECT_EQ(fs::canonical(QUIB_FAKE_SIM).parent_path(),
              fs::canonical("/proc/self/exe").parent_path())
        << "this program must lie beside the stand-in";
}

// A value other than 0, 1 or 2 is refused aloud, and the simulator, though there, is not
// loaded.
TEST_F(BackendLoadTest, QuibSimRefusesOtherValues) {
    for (const char *value : {"3", "21", "-1", "yes", "1 ", "00"}) {
        SCOPED_TRACE(value);
        const std::string log = init_with_sim(value);
        EXPECT_NE(log.find(std::string("QUIB_SIM=") + value + " refused: 1 or 2"),
                  std::string::npos)
            << log;
        EXPECT_EQ(quib_ui_backend_active(), 0);
        EXPECT_EQ(loaded_sim(), nullptr);
        quib_ui_shutdown();
    }
    EXPECT_EQ(init_with_sim(""), "") << "empty is unset";
}

// ---- Where the simulator is looked for ------------------------------------------------------

// A layout under the scratch directory: where the search starts (as the kit's own directory),
// what lies where, and which file must be loaded ("" for none, with the warning expected).
struct Layout {
    const char *name;
    const char *from;
    std::function<void(const fs::path &root)> make;
    const char *loads;   // relative to the root; "" when nothing may be loaded
    const char *warning; // part of the kit's log; "" when no warning is expected
};

// Names the case in a failure, not its bytes.
void PrintTo(const Layout &l, std::ostream *os) {
    *os << l.name;
}

void put_sim(const fs::path &at) {
    fs::create_directories(at.parent_path());
    fs::copy_file(QUIB_FAKE_SIM, at, fs::copy_options::overwrite_existing);
}
void chmod_path(const fs::path &p, mode_t mode) {
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

constexpr char kRefused[] = "not loading";
constexpr char kNone[] = "QUIB_SIM: no simulator: build the kit with SDL2 (tools/ensure-deps sim) "
                         "or set LD_LIBRARY_PATH to the directory of libquib_sim.so.1; looked in";

const Layout kLayouts[] = {
    {"Beside", "lib", [](const fs::path &r) { put_sim(r / "lib/libquib_sim.so.1"); },
     "lib/libquib_sim.so.1", ""},
    {"BuildTreeSimBesideTheKit", "build",
     [](const fs::path &r) { put_sim(r / "build/sim/libquib_sim.so.1"); },
     "build/sim/libquib_sim.so.1", ""},
    {"InstallLibSeenFromBin", "prefix/bin",
     [](const fs::path &r) { put_sim(r / "prefix/lib/libquib_sim.so.1"); },
     "prefix/lib/libquib_sim.so.1", ""},
    {"BuildTreeSimSeenFromATest", "build/tests",
     [](const fs::path &r) { put_sim(r / "build/sim/libquib_sim.so.1"); },
     "build/sim/libquib_sim.so.1", ""},
    {"BuildTreeSimSeenFromAnExample", "build/examples/minimal",
     [](const fs::path &r) { put_sim(r / "build/sim/libquib_sim.so.1"); },
     "build/sim/libquib_sim.so.1", ""},
    {"BesideComesFirst", "prefix/bin",
     [](const fs::path &r) {
         put_sim(r / "prefix/lib/libquib_sim.so.1");
         put_sim(r / "prefix/bin/libquib_sim.so.1");
     },
     "prefix/bin/libquib_sim.so.1", ""},
    {"LinkIsFollowedToTheFile", "lib",
     [](const fs::path &r) {
         put_sim(r / "lib/libquib_sim.so.1.0.0");
         fs::create_symlink("libquib_sim.so.1.0.0", r / "lib/libquib_sim.so.1");
     },
     "lib/libquib_sim.so.1.0.0", ""},
    {"StickyDirectoryAboveIsAllowed", "tmp/mine",
     [](const fs::path &r) {
         put_sim(r / "tmp/mine/libquib_sim.so.1");
         chmod_path(r / "tmp", 01777);
     },
     "tmp/mine/libquib_sim.so.1", ""},
    {"NoSimulator", "lib", [](const fs::path &r) { fs::create_directories(r / "lib"); }, "", kNone},
    {"WorldWritableDirectoryIsRefused", "lib",
     [](const fs::path &r) {
         put_sim(r / "lib/libquib_sim.so.1");
         chmod_path(r / "lib", 0777);
     },
     "", kRefused},
    {"WorldWritableStickyDirectoryOfTheFileIsRefused", "lib",
     [](const fs::path &r) {
         put_sim(r / "lib/libquib_sim.so.1");
         chmod_path(r / "lib", 01777);
     },
     "", kRefused},
    {"WorldWritableDirectoryAboveIsRefused", "open/lib",
     [](const fs::path &r) {
         put_sim(r / "open/lib/libquib_sim.so.1");
         chmod_path(r / "open", 0777);
     },
     "", kRefused},
    {"WorldWritableFileIsRefused", "lib",
     [](const fs::path &r) {
         put_sim(r / "lib/libquib_sim.so.1");
         chmod_path(r / "lib/libquib_sim.so.1", 0777);
     },
     "", kRefused},
    {"LinkFromAWorldWritableDirectoryIsRefused", "open",
     [](const fs::path &r) {
         put_sim(r / "safe/libquib_sim.so.1");
         fs::create_directories(r / "open");
         fs::create_symlink(r / "safe/libquib_sim.so.1", r / "open/libquib_sim.so.1");
         chmod_path(r / "open", 0777);
     },
     "", kRefused},
    {"DirectoryOfTheNameIsNoLibrary", "lib",
     [](const fs::path &r) { fs::create_directories(r / "lib/libquib_sim.so.1"); }, "",
     "not a regular file"},
    {"RefusedOneIsPassedForTheNext", "prefix/bin",
     [](const fs::path &r) {
         put_sim(r / "prefix/bin/libquib_sim.so.1");
         chmod_path(r / "prefix/bin/libquib_sim.so.1", 0666);
         put_sim(r / "prefix/lib/libquib_sim.so.1");
     },
     "prefix/lib/libquib_sim.so.1", kRefused},
};

class SimSearchTest : public BackendLoadTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(SimSearchTest, LoadsTheFirstTrustedFileOfTheLayout) {
    if (void *lib = dlopen("libquib_sim.so.1", RTLD_LAZY)) {
        dlclose(lib);
        GTEST_SKIP() << "a simulator is on the loader's path";
    }
    const Layout &l = GetParam();
    const fs::path root = fs::path(root_.path()) / "layout";
    fs::create_directories(root / l.from);
    l.make(root);
    quib::gfx::set_sim_search_dir_for_test((root / l.from).c_str());
    const std::string log = init_with_sim("1");
    if (l.loads[0]) {
        EXPECT_EQ(loaded_from(), (root / l.loads).string()) << log;
        EXPECT_EQ(quib_ui_backend_active(), 1);
        EXPECT_NE(log.find("QUIB_SIM: simulator " + (root / l.loads).string()), std::string::npos)
            << log;
    } else {
        EXPECT_EQ(loaded_sim(), nullptr) << loaded_from();
        EXPECT_EQ(quib_ui_backend_active(), 0);
    }
    if (l.warning[0])
        EXPECT_NE(log.find(l.warning), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SimSearchTest, ::testing::ValuesIn(kLayouts),
                         [](const auto &param) { return std::string(param.param.name); });

// A file another user could have put there is refused: only root, this user and the kit's
// owner are trusted.
TEST_F(BackendLoadTest, SimulatorOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
    const fs::path file = fs::path(root_.path()) / "lib/libquib_sim.so.1";
    put_sim(file);
    ASSERT_EQ(::lchown(file.c_str(), 4242, 4242), 0);
    quib::gfx::set_sim_search_dir_for_test(file.parent_path().c_str());
    const std::string log = init_with_sim("1");
    EXPECT_EQ(loaded_sim(), nullptr) << loaded_from();
    EXPECT_NE(log.find(kRefused), std::string::npos) << log;
}

} // namespace
