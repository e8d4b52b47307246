// The activity stack: the top id is the active activity, 32 deep, quiet at both ends.
#include "quib_ui_activity.h"

#include <gtest/gtest.h>

TEST(ActivityStack, EmptyStackReportsZeroAndIgnoresPops) {
    EXPECT_EQ(quib_ui_activity_active(), 0);
    EXPECT_EQ(quib_ui_activity_depth(), 0);
    quib_ui_activity_pop();
    EXPECT_EQ(quib_ui_activity_depth(), 0);
    // A pop that took the depth below zero would show here, as this push would not come out on
    // top.
    quib_ui_activity_push(7);
    EXPECT_EQ(quib_ui_activity_active(), 7);
}

TEST(ActivityStack, TopIsTheLastPushedAndPopUncoversTheOneBeneath) {
    quib_ui_activity_push(3);
    quib_ui_activity_push(-4); // ids are the application's own, any int
    EXPECT_EQ(quib_ui_activity_active(), -4);
    EXPECT_EQ(quib_ui_activity_depth(), 2);
    quib_ui_activity_pop();
    EXPECT_EQ(quib_ui_activity_active(), 3);
    quib_ui_activity_pop();
    EXPECT_EQ(quib_ui_activity_active(), 0);
    EXPECT_EQ(quib_ui_activity_depth(), 0);
}

TEST(ActivityStack, KeepsTheFirst32Ids) {
    // The 33rd push, id 133, meets a full stack and is dropped, so the top stays 100 + 32 = 132.
    for (int id = 1; id <= 33; ++id) quib_ui_activity_push(100 + id);
    EXPECT_EQ(quib_ui_activity_depth(), 32);
    EXPECT_EQ(quib_ui_activity_active(), 132);
    // Walking down to 101 shows that the refused push overwrote none of the kept ids.
    for (int id = 32; id >= 1; --id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(quib_ui_activity_active(), 100 + id);
        quib_ui_activity_pop();
    }
    // One pop more than the 32 kept ids finds the stack empty and changes nothing.
    quib_ui_activity_pop();
    EXPECT_EQ(quib_ui_activity_depth(), 0);
    EXPECT_EQ(quib_ui_activity_active(), 0);
}
