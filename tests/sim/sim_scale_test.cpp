// The simulator's window scale: what QUIB_SIM asks for when the simulator is linked in
// (quib_sim_auto.c, built into this program against the stand-in of fake_sim.c), and how the
// scale asked for is fitted to the screen.
#include "../../sim/quib_sim_fit.h"
#include "quib_ui_gfx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern "C" {
void quib_sim_auto_select(void); // the constructor; run again here with each value
extern int fake_sim_scale;       // the scale the stand-in was last asked for
}

namespace {

class SimAutoSelectTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_sim_scale = -1; }
    void TearDown() override {
        unsetenv("QUIB_SIM");
        quib_ui_set_backend(nullptr);
    }
};

// Unset and empty mean the simulator at 1:1, 0 leaves it off; anything else is refused aloud
// and counts as unset.
TEST_F(SimAutoSelectTest, QuibSimChoosesTheScaleAndRefusesOtherValues) {
    struct Case {
        const char *value; // null: unset
        int scale;         // asked of the simulator; -1: not asked
        bool refused;
    } cases[] = {{nullptr, 1, false}, {"", 1, false},  {"0", -1, false}, {"1", 1, false},
                 {"2", 2, false},     {"3", 1, true},  {"21", 1, true},  {"-1", 1, true},
                 {"yes", 1, true},    {"2 ", 1, true}, {"00", 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : std::string("unset"));
        if (c.value)
            setenv("QUIB_SIM", c.value, 1);
        else
            unsetenv("QUIB_SIM");
        fake_sim_scale = -1;
        testing::internal::CaptureStderr();
        quib_sim_auto_select();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fake_sim_scale, c.scale);
        const std::string warning = std::string("QUIB_SIM=") + (c.value ? c.value : "") +
                                    " refused: 1 or 2 (the window's scale) opens the simulator";
        EXPECT_EQ(err.find(warning) != std::string::npos, c.refused) << err;
        if (!c.refused) {
            EXPECT_EQ(err, "");
        }
    }
}

// A window larger than the screen's usable area shows only part of the surface: the scale
// drops until the window fits, never below 1, and never rises above the one asked for.
TEST(SimFitScale, LargestScaleUpToTheOneAskedThatFitsTheScreen) {
    struct Case {
        int asked, w, h, screen_w, screen_h, scale;
    } cases[] = {
        {2, 480, 720, 1920, 1440, 2}, // exactly fits
        {2, 480, 720, 1920, 1439, 1}, // one row short (a 1080-row screen too)
        {2, 480, 720, 1920, 1080, 1},
        {2, 480, 720, 959, 2000, 1},  // one column short
        {2, 480, 720, 3840, 2160, 2}, // room for 3, but 2 was asked
        {1, 480, 720, 3840, 2160, 1},
        {1, 480, 720, 800, 600, 1}, // not even 1 fits: 1
        {2, 480, 720, 800, 600, 1},
        {3, 480, 720, 1920, 1440, 2}, // a larger scale steps down one at a time
        {2, 480, 720, 0, 0, 2},       // the screen unknown: as asked
        {2, 480, 720, -1, 1440, 2},
        {0, 480, 720, 1920, 1440, 1},        // never below 1
        {2, 0, 720, 1920, 1440, 2},          // no surface: as asked
        {2, 2000000000, 720, 1920, 1440, 1}, // a product that would overflow still fits nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " for " << c.w << "x" << c.h << " on "
                                        << c.screen_w << "x" << c.screen_h);
        EXPECT_EQ(quib_sim_fit_scale(c.asked, c.w, c.h, c.screen_w, c.screen_h), c.scale);
    }
}

} // namespace
