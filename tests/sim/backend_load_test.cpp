// QUIB_SIM at run time: the kit loads libquib_sim.so.1 by that name alone and takes its
// backend with the scale asked for. The library found is a stand-in (fake_sim.c) in a
// directory on this program's run path.
#include "quib_ui_gfx.h"

#include "../test_support.h"
#include "internal/quib_path.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

int *fake_int(const char *name) {
    void *lib = dlopen("libquib_sim.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return nullptr;
    auto *p = static_cast<int *>(dlsym(lib, name));
    dlclose(lib);
    return p;
}

class BackendLoadTest : public ::testing::Test {
  protected:
    void SetUp() override { quib::set_path_root(root_.path().c_str()); }
    void TearDown() override {
        quib_ui_shutdown();
        unsetenv("QUIB_SIM");
        quib::set_path_root(nullptr);
    }
    quib::test::ScratchDir root_;
};

TEST_F(BackendLoadTest, QuibSimLoadsTheSimulatorWithItsScale) {
    struct Case {
        const char *value;
        int scale, opens, active; // the scale last asked for and the opens so far
    } cases[] = {{"1", 1, 1, 1}, {"2", 2, 2, 1}, {"0", 2, 2, 0}, {"21", 2, 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        setenv("QUIB_SIM", c.value, 1);
        const quib_ui_opts opts{320, 200};
        ASSERT_EQ(quib_ui_init(&opts), 0);
        const int *scale = fake_int("fake_sim_scale");
        const int *opens = fake_int("fake_sim_opens");
        ASSERT_TRUE(scale && opens) << "the stand-in was not loaded";
        EXPECT_EQ(*scale, c.scale);
        EXPECT_EQ(*opens, c.opens);
        EXPECT_EQ(*fake_int("fake_sim_width"), 320);
        EXPECT_EQ(quib_ui_backend_active(), c.active);
        quib_ui_shutdown();
    }
}

} // namespace
