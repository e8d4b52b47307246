// quib_ui_input: record decoding and gestures, long presses, touch injection, the event
// queue (also under several injecting threads), the reader thread on FIFOs standing in for
// evdev devices, the main loop's cool-down, routing, exit and tick, and the activity marker.
#include "quib_ui_input.h"
#include "quib_ui_sys.h"

#include "internal/quib_fd.h"
#include "internal/quib_path.h"
#include "internal/quib_ui_input_testing.h"
#include "test_process.h"
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <ostream>
#include <semaphore>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using quib::test::FakeClock;
using quib::test::InputRecord;
using quib::test::InputRecords;
using quib::test::ScratchDir;
using quib::test::write_input_records;
using namespace std::chrono_literals;

// ---- Events and records ---------------------------------------------------------------------

struct Ev {
    // What x and y hold depends on the type: a key's code and pressed value, a swipe's direction
    // and distance, an edge drag's start and current x, a pull's start row and distance, otherwise
    // a position.
    int type, x, y;
    // Comparing whole events lets EXPECT_EQ check a complete vector, so a missing, extra or
    // reordered event fails the test just like a wrong value.
    bool operator==(const Ev &) const = default;
};
// GoogleTest finds this operator by argument lookup and prints events as {type, x, y} in failure
// messages; without it they would show as raw bytes.
std::ostream &operator<<(std::ostream &os, const Ev &e) {
    return os << "{" << e.type << ", " << e.x << ", " << e.y << "}";
}

Ev key(int code, int pressed) {
    return {QUIB_EV_KEY, code, pressed};
}
Ev tap(int x, int y) {
    return {QUIB_EV_TAP, x, y};
}
Ev swipe(int dir, int dist) {
    return {QUIB_EV_SWIPE, dir, dist};
}
// The second value is the current x, not the distance travelled. The main loop makes the
// difference itself: {10, 90} reaches on_edge_drag as start 10, delta 80.
Ev edge(int start_x, int x) {
    return {QUIB_EV_EDGE_DRAG, start_x, x};
}
// Unlike an edge drag, a pull carries the distance: a press on row 10 lifted at row 300 is {10,
// 290}.
Ev pull(int start_y, int dist) {
    return {QUIB_EV_NOTIF_PULL, start_y, dist};
}
Ev down(int x, int y) {
    return {QUIB_EV_TOUCH_DOWN, x, y};
}
Ev move(int x, int y) {
    return {QUIB_EV_TOUCH_MOVE, x, y};
}
Ev long_press(int x, int y) {
    return {QUIB_EV_LONG_PRESS, x, y};
}

// Reading the queue empties it, so a second call returns just what was pushed after the first.
// Tests rely on this to check one step at a time, and sometimes call it merely to discard events.
std::vector<Ev> queued() {
    std::vector<Ev> out;
    quib_input_event e;
    while (quib_input_pop(&e)) out.push_back({e.type, e.x, e.y});
    return out;
}

using Rec = InputRecord;
using Recs = InputRecords;

// Joins record lists in the order given. The order matters, because the decoder treats a position
// before the press differently from one after it.
Recs cat(std::initializer_list<Recs> parts) {
    Recs out;
    for (const Recs &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Recs syn() {
    return {{EV_SYN, SYN_REPORT, 0}};
}
// X comes before Y, and during a contact each axis record yields its own move. Going from (10,
// 300) to (200, 310) therefore gives move(200, 300) and then move(200, 310).
Recs at(int x, int y) {
    return {{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}, {EV_SYN, SYN_REPORT, 0}};
}
// A frame with one axis leaves the other where it was, as evdev devices report just the values
// that changed.
Recs x_to(int x) {
    return {{EV_ABS, ABS_X, x}, {EV_SYN, SYN_REPORT, 0}};
}
Recs y_to(int y) {
    return {{EV_ABS, ABS_Y, y}, {EV_SYN, SYN_REPORT, 0}};
}
// Carries no SYN_REPORT, so the caller decides which positions still belong to the frame of the
// press or release.
Recs touch(int value) {
    return {{EV_KEY, BTN_TOUCH, value}};
}
// The press precedes its position. The down event waits until both axes are known, so this yields
// one down and no move.
Recs press(int x, int y) {
    return cat({touch(1), at(x, y)});
}
// A release brings no position of its own; the gesture is judged at the last position the contact
// reached.
Recs lift() {
    return cat({touch(0), syn()});
}
// Value 1 is a press, 0 a release and 2 the kernel's auto-repeat. No SYN_REPORT follows, so a key
// event must not depend on the end of a frame.
Recs keypress(int code, int value) {
    return {{EV_KEY, static_cast<uint16_t>(code), value}};
}

// Records of one device; a fresh device has never reported an axis.
void decode(const Recs &recs, quib::input::DeviceAxes &axes) {
    // Calls the decoder directly on the test's thread. Whether a contact is down, where it started
    // and when is kept by the module, not in the axes, so a press and its lift may come from
    // separate calls.
    for (const Rec &r : recs) quib::input::decode_record(r.type, r.code, r.value, axes);
}
// Each call stands for a new device: axis values reported in an earlier call cannot supply the
// position of a press in a later one. Cases about remembered positions therefore put their records
// in a single call.
void decode(const Recs &recs) {
    quib::input::DeviceAxes fresh;
    decode(recs, fresh);
}

// Long presses are detected solely while a callback is set. Tests that look at the queue alone
// need some callback, and this one does nothing.
void ignore_long_press(int, int) {}

// ---- Decoding and gestures --------------------------------------------------------------------

struct DecodeCase {
    const char *name;
    Recs records;
    // The complete expected queue, raw down and move events included, in the order they are
    // pushed.
    std::vector<Ev> events;
};

// Each case must lift its contact before it ends, because the contact outlives the call that
// decodes it and would leak into the next case.
std::vector<DecodeCase> decode_cases() {
    // The multi-touch codes and ABS_X/ABS_Y feed the same two axes. In the mixed case kMtX 50
    // comes before the press and ABS_X 70 after it, so the contact starts at 70; a later kMtX 75
    // then moves it.
    constexpr uint16_t kMtX = ABS_MT_POSITION_X, kMtY = ABS_MT_POSITION_Y;
    // A movement must exceed 64 to be a swipe: 100 to 164 is a tap, 100 to 165 a swipe of 65. On
    // equal distances the horizontal axis wins, and leftward movement has no gesture, so it ends
    // as a tap. A start at x 5 or 10 counts as the left edge and one at 24 does not. With the bar
    // showing, a downward movement is a pull from row 27 and a swipe from row 28.
    return {
        {"tap at the release position",
         cat({press(100, 100), x_to(150), y_to(140), lift()}),
         {down(100, 100), move(150, 100), move(150, 140), tap(150, 140)}},
        {"back swipe from the left edge",
         cat({press(10, 300), at(200, 310), lift()}),
         {down(10, 300), move(200, 300), edge(10, 200), move(200, 310),
          swipe(QUIB_SWIPE_BACK, 190)}},
        {"right swipe from x 30",
         cat({press(30, 300), at(200, 310), lift()}),
         {down(30, 300), move(200, 300), move(200, 310), swipe(QUIB_SWIPE_RIGHT, 170)}},
        {"leftward movement is a tap",
         cat({press(300, 300), at(100, 310), lift()}),
         {down(300, 300), move(100, 300), move(100, 310), tap(100, 310)}},
        {"pull from the status bar",
         cat({press(200, 10), at(210, 300), lift()}),
         {down(200, 10), move(210, 10), move(210, 300), pull(10, 290)}},
        {"pull from the last hot row",
         cat({press(200, 27), y_to(300), lift()}),
         {down(200, 27), move(200, 300), pull(27, 273)}},
        {"down swipe below the hot zone",
         cat({press(200, 28), y_to(300), lift()}),
         {down(200, 28), move(200, 300), swipe(QUIB_SWIPE_DOWN, 272)}},
        {"down swipe from y 40",
         cat({press(200, 40), at(210, 300), lift()}),
         {down(200, 40), move(210, 40), move(210, 300), swipe(QUIB_SWIPE_DOWN, 260)}},
        {"up swipe",
         cat({press(200, 400), at(200, 100), lift()}),
         {down(200, 400), move(200, 100), swipe(QUIB_SWIPE_UP, 300)}},
        {"64 on both axes is still a tap",
         cat({press(100, 100), at(164, 36), lift()}),
         {down(100, 100), move(164, 100), move(164, 36), tap(164, 36)}},
        {"65/65 tie is horizontal",
         cat({press(100, 100), at(165, 165), lift()}),
         {down(100, 100), move(165, 100), move(165, 165), swipe(QUIB_SWIPE_RIGHT, 65)}},
        {"65/65 leftward tie is a tap",
         cat({press(200, 200), at(135, 265), lift()}),
         {down(200, 200), move(135, 200), move(135, 265), tap(135, 265)}},
        {"edge drag on every X record from x 5",
         cat({press(5, 300), x_to(40), x_to(40), x_to(80), x_to(3), lift()}),
         {down(5, 300), move(40, 300), edge(5, 40), edge(5, 40), move(80, 300), edge(5, 80),
          move(3, 300), tap(3, 300)}},
        {"no edge drag from x 24",
         cat({press(24, 300), x_to(100), lift()}),
         {down(24, 300), move(100, 300), swipe(QUIB_SWIPE_RIGHT, 76)}},
        {"multi-touch codes; positions before the press give way to those after it",
         {{EV_ABS, ABS_MT_TRACKING_ID, 4},
          {EV_ABS, kMtX, 50},
          {EV_ABS, kMtY, 60},
          {EV_KEY, BTN_TOUCH, 1},
          {EV_ABS, ABS_X, 70},
          {EV_ABS, ABS_Y, 80},
          {EV_SYN, SYN_REPORT, 0},
          {EV_ABS, ABS_PRESSURE, 30},
          {EV_ABS, kMtX, 75},
          {EV_SYN, SYN_REPORT, 0},
          {EV_KEY, BTN_TOUCH, 0}},
         {down(70, 80), move(75, 80), tap(75, 80)}},
        {"a press frame without positions starts at the device's current ones",
         {{EV_ABS, ABS_MT_TRACKING_ID, 4},
          {EV_ABS, kMtX, 50},
          {EV_ABS, kMtY, 60},
          {EV_KEY, BTN_TOUCH, 1},
          {EV_SYN, SYN_REPORT, 0},
          {EV_KEY, BTN_TOUCH, 0},
          {EV_SYN, SYN_REPORT, 0}},
         {down(50, 60), tap(50, 60)}},
        {"a second tap at the same spot brings no position",
         cat({press(100, 100), lift(), {{EV_ABS, ABS_MT_TRACKING_ID, 5}}, touch(1), syn(), lift()}),
         {down(100, 100), tap(100, 100), down(100, 100), tap(100, 100)}},
        {"a tap in the same column brings only its Y",
         cat({press(100, 100), lift(), {{EV_ABS, kMtY, 300}}, touch(1), y_to(300), lift()}),
         {down(100, 100), tap(100, 100), down(100, 300), tap(100, 300)}},
        {"the device's values fill a press only at the end of its own frame",
         cat({press(100, 100), lift(), touch(1), y_to(300), y_to(310), lift()}),
         {down(100, 100), tap(100, 100), down(100, 300), move(100, 310), tap(100, 310)}},
        {"negative positions are ignored during a contact",
         cat({press(100, 100), x_to(-5), y_to(-1), lift()}),
         {down(100, 100), tap(100, 100)}},
        {"a second press and a release while up are ignored",
         cat({lift(), press(30, 30), touch(1), x_to(40), lift(), lift()}),
         {down(30, 30), move(40, 30), tap(40, 30)}},
        {"a contact on a device that never reported an axis yields nothing",
         cat({touch(1), syn(), y_to(40), lift()}),
         {}},
        {"system keys are ignored",
         cat({keypress(KEY_POWER, 1), keypress(KEY_POWER, 0), keypress(KEY_VOLUMEDOWN, 1),
              keypress(KEY_VOLUMEUP, 1), keypress(KEY_VOLUMEUP, 0), keypress(KEY_PLAYPAUSE, 1),
              keypress(KEY_PREVIOUSSONG, 1), keypress(KEY_NEXTSONG, 1), keypress(19, 1),
              keypress(19, 0)}),
         {}},
        {"key press and release; auto-repeat ignored",
         cat({keypress(30, 1), keypress(30, 2), keypress(30, 2), keypress(30, 0)}),
         {key(30, 1), key(30, 0)}},
        {"other record types are ignored",
         {{EV_REL, REL_X, 5}, {EV_MSC, MSC_SCAN, 30}, {EV_SYN, SYN_REPORT, 0}, {EV_ABS, ABS_Z, 9}},
         {}},
    };
}

TEST(InputDecode, RecordSequencesProduceTheirEvents) {
    for (const DecodeCase &c : decode_cases()) {
        SCOPED_TRACE(c.name);
        decode(c.records);
        // Also empties the queue, so events of a failing case do not spill over into the next one.
        EXPECT_EQ(queued(), c.events);
        EXPECT_EQ(quib_input_touch_down(), 0);
    }
}

// Expects the module's initial state: before a contact the position reads 0, while after a lift it
// reads -1.
TEST(InputDecode, TouchStateFollowsTheContact) {
    EXPECT_EQ(quib_input_touch_down(), 0);
    EXPECT_EQ(quib_input_touch_x(), 0);
    EXPECT_EQ(quib_input_touch_y(), 0);
    EXPECT_EQ(quib_input_touch_hold_ms(), 0u);

    decode(at(7, 8)); // positions without a contact are kept, without events
    EXPECT_EQ(quib_input_touch_x(), 7);
    EXPECT_EQ(quib_input_touch_y(), 8);
    // The press discards the 7 and 8 reported before it. Without a SYN_REPORT the frame is still
    // open, so nothing fills the position in and both axes read -1.
    decode(touch(1));
    EXPECT_EQ(quib_input_touch_down(), 1);
    EXPECT_EQ(quib_input_touch_x(), -1);
    EXPECT_EQ(quib_input_touch_y(), -1);
    // Both axes are known from here on, so this is where the down event is pushed, not at the
    // BTN_TOUCH record.
    decode(at(120, 130));
    EXPECT_EQ(quib_input_touch_x(), 120);
    EXPECT_EQ(quib_input_touch_y(), 130);
    decode(lift());
    EXPECT_EQ(quib_input_touch_down(), 0);
    EXPECT_EQ(quib_input_touch_x(), -1);
    EXPECT_EQ(quib_input_touch_y(), -1);
    EXPECT_EQ(queued(), (std::vector<Ev>{down(120, 130), tap(120, 130)}));
}

// The start row must satisfy 0 <= row < height: of 28 rows, 27 is the last that counts. A height
// of 0 leaves no row at all, so even row 0 fails.
TEST(InputDecode, NotificationPullRule) {
    EXPECT_EQ(quib_ui_input_is_notif_pull(0, 28), 1);
    EXPECT_EQ(quib_ui_input_is_notif_pull(27, 28), 1);
    EXPECT_EQ(quib_ui_input_is_notif_pull(28, 28), 0);
    EXPECT_EQ(quib_ui_input_is_notif_pull(-1, 28), 0);
    EXPECT_EQ(quib_ui_input_is_notif_pull(3, 4), 1);
    EXPECT_EQ(quib_ui_input_is_notif_pull(0, 0), 0);
}

// ---- Long press ---------------------------------------------------------------------------------

TEST(InputLongPress, FiresOnceAtThresholdAndSwallowsTheRelease) {
    // The fake clock has to be in place before the press, because the hold is measured from the
    // time read then: 10000 plus the default 500 puts the threshold at 10500.
    FakeClock clock(10000);
    quib_ui_set_long_press_cb(ignore_long_press);
    decode(press(100, 100));
    EXPECT_EQ(queued(), (std::vector<Ev>{down(100, 100)}));
    // 499 ms held, one short of the threshold.
    clock.set(10499);
    EXPECT_EQ(quib_input_long_press_poll(), 0);
    clock.set(10500);
    EXPECT_EQ(quib_input_long_press_poll(), 1);
    // The contact is still held beyond the threshold, but it has already fired and must not do so
    // again.
    clock.set(10600);
    EXPECT_EQ(quib_input_long_press_poll(), 0);
    EXPECT_EQ(queued(), (std::vector<Ev>{long_press(100, 100)}));
    // The finger did not move, so without the long press this lift would have produced a tap.
    decode(lift());
    EXPECT_TRUE(queued().empty());

    // The next contact may fire again.
    decode(press(50, 50));
    clock.advance(500);
    EXPECT_EQ(quib_input_long_press_poll(), 1);
}

// Without a callback a long hold must stay an ordinary tap. If the poll fired anyway, the release
// would be swallowed and the touch lost.
TEST(InputLongPress, NeverWithoutACallback) {
    FakeClock clock(10000);
    decode(press(100, 100));
    clock.advance(600);
    EXPECT_EQ(quib_input_long_press_poll(), 0);
    decode(lift());
    EXPECT_EQ(queued(), (std::vector<Ev>{down(100, 100), tap(100, 100)}));

    // Clearing a callback has to restore the same behaviour as having set none.
    quib_ui_set_long_press_cb(ignore_long_press);
    quib_ui_set_long_press_cb(nullptr);
    decode(press(100, 100));
    clock.advance(600);
    EXPECT_EQ(quib_input_long_press_poll(), 0);
}

// The slop is 12 on each axis separately, not a radius: (-12, -12) still fires although it is
// about 17 away from the start, while 13 on either axis does not.
TEST(InputLongPress, NeedsAKnownPositionWithinTheSlop) {
    struct Case {
        int dx, dy;
        bool fires;
    } cases[] = {{12, 0, true},  {0, 12, true},   {-12, -12, true},
                 {13, 0, false}, {0, -13, false}, {-13, 5, false}};
    FakeClock clock(10000);
    quib_ui_set_long_press_cb(ignore_long_press);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        decode(press(200, 200));
        // Moves in two steps, X and then Y, and what counts is the final offset from the press
        // position.
        decode(at(200 + c.dx, 200 + c.dy));
        clock.advance(600);
        EXPECT_EQ(quib_input_long_press_poll(), c.fires ? 1 : 0);
        decode(lift());
        // Throws away the down, the moves and either the long press or, for contacts that moved
        // too far, the tap made by the lift.
        queued();
    }

    // Held for long enough, but both axes still read -1, so there is no place to report.
    decode(touch(1)); // no position yet
    clock.advance(600);
    EXPECT_EQ(quib_input_long_press_poll(), 0);
}

TEST(InputLongPress, ThresholdSetting) {
    EXPECT_EQ(quib_ui_long_press_ms(), 500);
    quib_ui_set_long_press_ms(800);
    EXPECT_EQ(quib_ui_long_press_ms(), 800);
    FakeClock clock(10000);
    quib_ui_set_long_press_cb(ignore_long_press);
    decode(press(100, 100));
    // 799 ms held: the old default of 500 would have fired here, so the poll shows that the new
    // threshold is in force.
    clock.advance(799);
    EXPECT_EQ(quib_input_long_press_poll(), 0);
    clock.advance(1);
    EXPECT_EQ(quib_input_long_press_poll(), 1);

    // Zero and negative values bring back the default of 500. They neither keep the 800 set before
    // nor make a press fire at once.
    quib_ui_set_long_press_ms(0);
    EXPECT_EQ(quib_ui_long_press_ms(), 500);
    quib_ui_set_long_press_ms(-20);
    EXPECT_EQ(quib_ui_long_press_ms(), 500);
}

// ---- Touch injection ----------------------------------------------------------------------------

TEST(InputInjection, TouchSetPlacesAHeldContactWithoutEvents) {
    FakeClock clock(10000);
    // The last argument is how long the contact has been held already, so the press is dated back:
    // at clock 10000 with 700 held it began at 9300.
    quib_input_touch_set(1, 50, 60, 700);
    EXPECT_EQ(quib_input_touch_down(), 1);
    EXPECT_EQ(quib_input_touch_x(), 50);
    EXPECT_EQ(quib_input_touch_y(), 60);
    EXPECT_EQ(quib_input_touch_hold_ms(), 700u);
    EXPECT_TRUE(queued().empty());
    // The release is classified like a real one. Start and end are equal and no long-press
    // callback is set, so 700 ms of holding still ends in a tap.
    quib_input_touch_release();
    EXPECT_EQ(queued(), (std::vector<Ev>{tap(50, 60)}));
    EXPECT_EQ(quib_input_touch_hold_ms(), 0u);

    // The held time counts towards a long press.
    quib_ui_set_long_press_cb(ignore_long_press);
    quib_input_touch_set(1, 50, 60, 700);
    // 700 is past the default threshold of 500, so the first poll fires without the clock moving.
    EXPECT_EQ(quib_input_long_press_poll(), 1);
    EXPECT_EQ(queued(), (std::vector<Ev>{long_press(50, 60)}));
}

TEST(InputInjection, TouchMoveThenReleaseClassifiesTheMovement) {
    FakeClock clock(10000);
    // The x of 0 checked next is the initial value, so a move without a contact must leave the
    // stored position alone.
    quib_input_touch_move(300, 300); // nothing is down: ignored
    EXPECT_EQ(quib_input_touch_x(), 0);
    quib_input_touch_set(1, 10, 300, 0);
    // Changes the current position but keeps the start at (10, 300). The release then sees 190 to
    // the right from the left edge and makes a back swipe; unlike decoded records, the move itself
    // queues nothing.
    quib_input_touch_move(200, 310);
    EXPECT_EQ(quib_input_touch_x(), 200);
    EXPECT_TRUE(queued().empty());
    quib_input_touch_release();
    EXPECT_EQ(queued(), (std::vector<Ev>{swipe(QUIB_SWIPE_BACK, 190)}));
    quib_input_touch_release(); // already up
    EXPECT_TRUE(queued().empty());
}

TEST(InputInjection, TouchSetUpLiftsWithoutAGesture) {
    FakeClock clock(10000);
    quib_ui_set_long_press_cb(ignore_long_press);
    // 900 ms would be enough for a long press, so the poll after the lift shows that lifting ended
    // the hold as well.
    quib_input_touch_set(1, 50, 60, 900);
    // Setting the contact up cancels it, whereas quib_input_touch_release turns it into a gesture.
    // The later release finds nothing down and stays silent.
    quib_input_touch_set(0, 0, 0, 0);
    EXPECT_EQ(quib_input_touch_down(), 0);
    EXPECT_EQ(quib_input_touch_x(), -1);
    EXPECT_EQ(quib_input_touch_y(), -1);
    EXPECT_EQ(quib_input_long_press_poll(), 0);
    quib_input_touch_release();
    EXPECT_TRUE(queued().empty());
}

TEST(InputInjection, HoldTimeSaturatesAndClampsAtTheClockStart) {
    // Starts far from zero, so that this first part tests the upper limit alone and not the clamp
    // at the clock's start.
    FakeClock clock(uint64_t{1} << 40);
    quib_input_touch_set(1, 0, 0, 0);
    // 5,000,000,000 ms exceeds the 4,294,967,295 a uint32_t can hold. The result must stick at the
    // maximum; plain truncation would give 705,032,704.
    clock.advance(5'000'000'000ull);
    EXPECT_EQ(quib_input_touch_hold_ms(), UINT32_MAX);

    clock.set(300);
    // 300 minus 700 would lie before zero and wrap in unsigned arithmetic. The start is held at 0
    // instead, so the hold reads 300.
    quib_input_touch_set(1, 0, 0, 700); // held since before the clock began
    EXPECT_EQ(quib_input_touch_hold_ms(), 300u);
}

TEST(InputInjection, ExtremeCoordinatesSaturateTheDistance) {
    // The distance is 4,294,967,295, more than an int can hold, so it has to be computed wider and
    // cut to INT32_MAX. A plain int subtraction would overflow. The far negative start does not
    // count as the left edge, which is why this is a right swipe and not a back swipe.
    quib_input_touch_set(1, INT32_MIN, 0, 0);
    quib_input_touch_move(INT32_MAX, 0);
    quib_input_touch_release();
    EXPECT_EQ(queued(), (std::vector<Ev>{swipe(QUIB_SWIPE_RIGHT, INT32_MAX)}));
}

// ---- Queue --------------------------------------------------------------------------------------

TEST(InputQueue, Holds127AndDropsTheNewest) {
    for (int i = 0; i < 100; ++i) { // move head and tail away from slot 0
        quib_input_inject(QUIB_EV_KEY, i, 0);
        quib_input_event e;
        ASSERT_EQ(quib_input_pop(&e), 1);
    }
    // 127 of the 128 fit. The one with i 127 is refused, and the oldest event is not overwritten
    // to make room.
    for (int i = 0; i < 128; ++i) quib_input_inject(QUIB_EV_TAP, i, -i);
    // A null target returns 0 and must not consume an event; the next pop still yields the first
    // tap.
    EXPECT_EQ(quib_input_pop(nullptr), 0);

    quib_input_event e;
    ASSERT_EQ(quib_input_pop(&e), 1);
    EXPECT_EQ((Ev{e.type, e.x, e.y}), tap(0, 0));
    quib_input_inject(QUIB_EV_TAP, 999, 1); // one pop makes room for one
    // The slot freed by the single pop went to 999, so this one finds the queue full again and is
    // dropped.
    quib_input_inject(QUIB_EV_TAP, 1000, 1);
    const std::vector<Ev> rest = queued();
    // 126 of the first batch, numbers 1 to 126, plus the late 999.
    ASSERT_EQ(rest.size(), 127u);
    for (int i = 1; i < 127; ++i) EXPECT_EQ(rest[i - 1], tap(i, -i));
    EXPECT_EQ(rest.back(), tap(999, 1));
}

TEST(InputQueue, DrainDiscardsEverything) {
    for (int i = 0; i < 5; ++i) quib_input_inject(QUIB_EV_KEY, i, 1);
    quib_input_drain();
    quib_input_event e;
    EXPECT_EQ(quib_input_pop(&e), 0);
    quib_input_inject(200, -1, -2); // any type code is carried
    EXPECT_EQ(queued(), (std::vector<Ev>{{200, -1, -2}}));
}

TEST(InputQueue, InjectingThreadsLoseNothingThatFitted) {
    constexpr int kThreads = 4, kPerThread = 5000, kTotal = kThreads * kPerThread;
    // The permits equal the queue's capacity. An injector takes one before it pushes and the
    // consumer returns one after it pops, so the queue is not overfilled and a missing event can
    // only come from injectors disturbing each other.
    std::counting_semaphore<> room(127); // injectors wait rather than overfill the ring
    std::vector<std::thread> injectors;
    for (int t = 0; t < kThreads; ++t)
        injectors.emplace_back([t, &room] {
            for (int i = 0; i < kPerThread; ++i) {
                room.acquire();
                quib_input_inject(QUIB_EV_KEY, t, i);
            }
        });
    // For each thread, the number its next event must carry.
    int next[kThreads] = {};
    int received = 0, out_of_order = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (received < kTotal && std::chrono::steady_clock::now() < deadline) {
        quib_input_event e;
        if (!quib_input_pop(&e)) {
            std::this_thread::yield();
            continue;
        }
        // Given back after the pop, when the slot is free already. Releasing earlier would let an
        // injector push into a full queue.
        room.release();
        ++received;
        // The order of the tests matters: e.x is checked against the range before it indexes next.
        // The counter advances even on a mismatch, so once a thread loses an event its later ones
        // are counted as well.
        if (e.type != QUIB_EV_KEY || e.x < 0 || e.x >= kThreads || e.y != next[e.x]++)
            ++out_of_order; // each thread's events arrive whole and in its order
    }
    room.release(kTotal); // frees injectors stuck behind lost events, so the test can end
    // Joining is required before the vector goes away, since destroying a joinable std::thread
    // terminates the process.
    for (std::thread &t : injectors) t.join();
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(out_of_order, 0);
    quib_input_event e;
    EXPECT_EQ(quib_input_pop(&e), 0);
}

// ---- Reader thread
// --------------------------------------------------------------------------------

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string rather than an error. That suits /proc,
    // where a thread may end between being listed and being read.
    ss << in.rdbuf();
    return ss.str();
}

// The reader thread's id, found by its name; 0 when there is none.
pid_t reader_tid(int *count = nullptr) {
    pid_t tid = 0;
    int n = 0;
    DIR *dir = opendir("/proc/self/task");
    if (!dir) return 0;
    // The kernel ends comm with a newline. It also keeps at most 15 characters of a thread name,
    // so a longer kReaderThreadName would never match here.
    const std::string want = std::string(quib::input::kReaderThreadName) + "\n";
    while (dirent *d = readdir(dir)) {
        // Skips "." and ".."; the other entries are named by thread id.
        if (d->d_name[0] == '.') continue;
        if (read_text(std::string("/proc/self/task/") + d->d_name + "/comm") == want) {
            tid = static_cast<pid_t>(std::stol(d->d_name));
            ++n;
        }
    }
    closedir(dir);
    // The count lets a test tell one reader from several, since the returned id is simply that of
    // the last match.
    if (count) *count = n;
    return tid;
}

// utime + stime of a thread of this process, in clock ticks.
long thread_cpu_ticks(pid_t tid) {
    const std::string stat = read_text("/proc/self/task/" + std::to_string(tid) + "/stat");
    // The second field is the thread's name in parentheses, and it may itself contain spaces or a
    // closing parenthesis. Counting fields is reliable only from the last ')' onwards.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Skipping ") " makes the first word read field 3, so the loop below can use the numbering of
    // the proc manual: 14 is utime and 15 is stime.
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int field = 3; field <= 15 && fields >> f; ++field) {
        if (field == 14) utime = std::stol(f);
        if (field == 15) stime = std::stol(f);
    }
    return utime + stime;
}

// Time on the CPU in nanoseconds from schedstat where the kernel keeps it, else from stat.
uint64_t thread_cpu_ns(pid_t tid) {
    // The first number in schedstat is the time spent running, in nanoseconds. If the file is
    // missing the text is empty and the extraction fails, which selects the fallback.
    std::istringstream sched(read_text("/proc/self/task/" + std::to_string(tid) + "/schedstat"));
    uint64_t ns = 0;
    if (sched >> ns) return ns;
    // Much coarser: at 100 ticks per second one tick stands for 10,000,000 ns.
    return static_cast<uint64_t>(thread_cpu_ticks(tid)) * (1000000000ull / sysconf(_SC_CLK_TCK));
}

const quib::test::FreshProcessOnly kReaderCases{
    "ReaderTest.*", "the touch reader starts once per process, with the devices there then"};

class ReaderTest : public ::testing::Test {
  protected:
    // Must happen before quib_input_start, because the reader looks for its devices when it
    // starts. With the root set, it finds the FIFOs made in the scratch directory under
    // /dev/input.
    void SetUp() override { quib::set_path_root(root_.path().c_str()); }
    void TearDown() override { quib::set_path_root(nullptr); }

    std::string device(int n) const { return root_.file("/dev/input/event" + std::to_string(n)); }
    // The assertion leaves just this helper when it fails; the test that called it goes on.
    void make_fifo(int n) const { ASSERT_EQ(mkfifo(device(n).c_str(), 0600), 0); }

    // The write end opens once the reader holds the read end.
    static int open_writer(const std::string &path) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        for (;;) {
            // Opening a FIFO for writing without blocking fails with ENXIO while nobody reads it.
            // Success thus proves that the reader has opened this device.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // Errors other than ENXIO, or two seconds without a reader, return -1 at once, and the
            // caller's check of the descriptor reports it.
            if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline) return fd;
            std::this_thread::sleep_for(1ms);
        }
    }

    // Pops until `count` events arrived or two seconds passed.
    static std::vector<Ev> wait_events(std::size_t count) {
        // On a timeout the shorter list is returned, so the comparison in the test shows what did
        // arrive. Events beyond the count stay queued for the next call.
        std::vector<Ev> out;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            quib_input_event e;
            if (quib_input_pop(&e))
                out.push_back({e.type, e.x, e.y});
            else
                std::this_thread::sleep_for(1ms);
        }
        return out;
    }

    template <class Pred> static bool wait_until(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        // The condition is tested before the deadline, so one that already holds succeeds without
        // sleeping.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    ScratchDir root_;
};

TEST_F(ReaderTest, DecodesRecordsFromEveryDevice) {
    make_fifo(0);
    make_fifo(3); // gaps in the numbering are skipped
    quib_input_start();
    // A second start must be harmless; the thread count below would be 2 if it launched another
    // reader.
    quib_input_start();
    int threads = 0;
    // The thread has to be findable by name as soon as quib_input_start returns.
    ASSERT_NE(reader_tid(&threads), 0);
    EXPECT_EQ(threads, 1);

    quib::unique_fd keys(open_writer(device(0)));
    quib::unique_fd pad(open_writer(device(3)));
    ASSERT_TRUE(keys && pad);
    write_input_records(keys.get(), cat({keypress(30, 1), syn(), keypress(30, 0), syn()}));
    EXPECT_EQ(wait_events(2), (std::vector<Ev>{key(30, 1), key(30, 0)}));

    write_input_records(pad.get(), press(100, 100));
    // The contact counts as down from the BTN_TOUCH record on, before its position and its down
    // event exist. The event is therefore waited for separately.
    EXPECT_TRUE(wait_until([] { return quib_input_touch_down() == 1; }));
    EXPECT_EQ(wait_events(1), (std::vector<Ev>{down(100, 100)}));
    EXPECT_EQ(quib_input_touch_x(), 100);
    // The contact continues from the earlier write: records arriving in several reads must still
    // form a single gesture.
    write_input_records(pad.get(), cat({x_to(150), y_to(140), lift()}));
    EXPECT_EQ(wait_events(3), (std::vector<Ev>{move(150, 100), move(150, 140), tap(150, 140)}));
}

TEST_F(ReaderTest, HungUpOrEndedDeviceIsDroppedWithoutSpinning) {
    make_fifo(0);
    make_fifo(1);
    // A plain file in a device's place: its records are read, then its end drops it.
    {
        // The inner scope closes the file before the reader starts, so the reader meets one
        // complete record followed by end of file.
        quib::unique_fd plain(::open(device(2).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(plain);
        write_input_records(plain.get(), keypress(32, 1));
    }
    quib_input_start();
    const pid_t tid = reader_tid();
    ASSERT_NE(tid, 0);
    quib::unique_fd gone(open_writer(device(0)));
    quib::unique_fd stays(open_writer(device(1)));
    ASSERT_TRUE(gone && stays);
    EXPECT_EQ(wait_events(1), (std::vector<Ev>{key(32, 1)}));

    // Records written just before the hang-up are still read.
    write_input_records(gone.get(), keypress(30, 1));
    // Closing the last write end hangs up the FIFO while the record may still be unread. The
    // reader must take what is left before it drops the device, or this key would be lost.
    gone.reset();
    EXPECT_EQ(wait_events(1), (std::vector<Ev>{key(30, 1)}));

    // A descriptor that is hung up or at end of file reports ready on every poll. If either
    // dropped device were still watched, the reader would run through the whole 300 ms; the limit
    // of 30 ms allows a tenth of a core.
    const uint64_t before = thread_cpu_ns(tid);
    std::this_thread::sleep_for(300ms);
    const uint64_t spent = thread_cpu_ns(tid) - before;
    EXPECT_LT(spent, 30'000'000u) << "reader used " << spent / 1000000 << " ms of 300";

    // Dropping the other two must not disturb the device that remains.
    write_input_records(stays.get(), keypress(31, 1));
    EXPECT_EQ(wait_events(1), (std::vector<Ev>{key(31, 1)}));
}

// Not run by ctest: prints the reader's idle cost without devices over ten seconds.
//   ./build/input_test --gtest_also_run_disabled_tests --gtest_filter='*ReaderIdleCpu*'
TEST_F(ReaderTest, DISABLED_ReaderIdleCpuOverTenSeconds) {
    quib_input_start();
    const pid_t tid = reader_tid();
    ASSERT_NE(tid, 0);
    const long ticks0 = thread_cpu_ticks(tid);
    const uint64_t ns0 = thread_cpu_ns(tid);
    std::this_thread::sleep_for(10s);
    const long ticks = thread_cpu_ticks(tid) - ticks0;
    const uint64_t ns = thread_cpu_ns(tid) - ns0;
    // Milliseconds per tick, 10 at the usual 100 ticks per second. Over ten seconds, milliseconds
    // divided by 100 and nanoseconds divided by 1e8 both give per cent of one core: 100 ms or 1e8
    // ns is 1 %.
    const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("reader idle over 10 s: utime+stime %ld ticks (%.0f ms, %.3f %% of a core); "
                "schedstat %.3f ms (%.4f %% of a core)\n",
                ticks, static_cast<double>(ticks) * tick_ms,
                static_cast<double>(ticks) * tick_ms / 100.0, static_cast<double>(ns) / 1e6,
                static_cast<double>(ns) / 1e8);
    EXPECT_LT(ns, 100'000'000u); // 1 % of one core
}

// ---- Main loop
// ------------------------------------------------------------------------------------

constexpr int kAdvanceKey = 9001; // moves the fake clock past the cool-down
constexpr int kExitKey = 9002;    // ends the loop

// The callbacks are plain function pointers without a user argument, so they report to the tests
// through globals.
std::vector<std::string> g_log;
FakeClock *g_clock = nullptr;

void note(const char *what, int a, int b) {
    g_log.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
}
// The two control keys steer the loop from inside the event queue and stay out of the log. That
// lets a test place "advance the clock" or "exit" at an exact point between other events.
void on_key(int code, int pressed) {
    if (code == kAdvanceKey && g_clock) return g_clock->advance(600);
    if (code == kExitKey) return quib_ui_request_exit();
    note("key", code, pressed);
}
void on_tap(int x, int y) {
    note("tap", x, y);
}
void on_swipe(int dir, int dist, int reserved) {
    note("swipe", dir, dist);
    // The third argument carries nothing yet, and the loop must pass it as 0.
    EXPECT_EQ(reserved, 0);
}
// Receives the distance from the start, not the current x stored in the event.
void on_edge_drag(int start_x, int delta) {
    note("edge", start_x, delta);
}
void on_touch_down(int x, int y) {
    note("down", x, y);
}
void on_touch_move(int x, int y) {
    note("move", x, y);
}
void on_long_press(int x, int y) {
    note("long", x, y);
}
void on_tick() {
    g_log.push_back("tick");
}

// The order is key, tap, swipe, tick, edge drag, touch down, touch move; the tables with nullptr
// entries below depend on it. The long-press callback is not part of the table and is set by its
// own function.
constexpr quib_ui_events kAllCallbacks = {on_key,       on_tap,        on_swipe,     on_tick,
                                          on_edge_drag, on_touch_down, on_touch_move};

// Rescues a loop that failed to end by itself with the exit key and a back swipe.
struct Watchdog : quib::test::Watchdog {
    // Two events, because neither works for every table: without on_key the exit key does nothing,
    // and with on_swipe the back swipe is handed to the application.
    Watchdog()
        : quib::test::Watchdog([] {
              quib_input_inject(QUIB_EV_KEY, kExitKey, 1);
              quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_BACK, 100);
          }) {}
};

class LoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        quib::set_path_root(root_.path().c_str()); // no input devices
        g_log.clear();
        // on_key reaches the fixture's clock through this pointer. It is cleared again in
        // TearDown, before clock_ is destroyed.
        g_clock = &clock_;
    }
    void TearDown() override {
        g_clock = nullptr;
        quib::set_path_root(nullptr);
    }
    static void inject(std::initializer_list<Ev> evs) {
        for (const Ev &e : evs) quib_input_inject(static_cast<uint8_t>(e.type), e.x, e.y);
    }
    // Tests queue their events before the call, so the loop finds the whole batch waiting in its
    // first pass.
    static void run(const quib_ui_events *events) {
        Watchdog dog;
        quib_ui_run(events);
        // stop() returns true if the watchdog had to step in, which means the loop missed its own
        // exit condition.
        EXPECT_FALSE(dog.stop()) << "the loop did not end by itself";
    }

    ScratchDir root_;
    // Stands still unless a test advances it, so the cool-down does not end and no tick falls due
    // by the mere passing of time.
    FakeClock clock_;
};

TEST_F(LoopTest, CooldownDropsGesturesButNotKeys) {
    quib_ui_set_long_press_cb(on_long_press);
    // There is no kAdvanceKey here, so the whole batch is handled within the cool-down. Gestures
    // and raw touches are discarded, not postponed, while both keys get through.
    inject({tap(1, 1), swipe(QUIB_SWIPE_RIGHT, 100), swipe(QUIB_SWIPE_BACK, 100), edge(5, 50),
            pull(10, 100), down(1, 1), move(2, 2), long_press(3, 3), key(30, 1), key(kExitKey, 1)});
    run(&kAllCallbacks);
    EXPECT_EQ(g_log, (std::vector<std::string>{"key 30 1"}));
}

TEST_F(LoopTest, RoutesEveryTypeAfterCooldown) {
    quib_ui_set_long_press_cb(on_long_press);
    // The first key moves the clock past the cool-down, and the events queued behind it are
    // already delivered in the same pass.
    inject({key(kAdvanceKey, 1),
            tap(5, 6),
            swipe(QUIB_SWIPE_RIGHT, 100),
            swipe(QUIB_SWIPE_BACK, 150),
            edge(10, 90),
            pull(10, 200),
            down(7, 8),
            move(9, 10),
            long_press(11, 12),
            {99, 1, 2},
            {0, 3, 4},
            key(31, 0),
            key(kExitKey, 1)});
    run(&kAllCallbacks);
    // The edge drag from 10 to 90 arrives as delta 80. The pull and the unknown types 99 and 0
    // reach no callback. The tick comes last: it still runs in the pass whose last key asked for
    // the exit.
    EXPECT_EQ(g_log, (std::vector<std::string>{"tap 5 6", "swipe 1 100", "swipe 0 150",
                                               "edge 10 80", "down 7 8", "move 9 10", "long 11 12",
                                               "key 31 0", "tick"}));
}

TEST_F(LoopTest, MissingCallbacksAreSkipped) {
    const quib_ui_events only_keys = {on_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The swipe goes up on purpose, since a back swipe without a handler would end the loop before
    // key 32.
    inject({key(kAdvanceKey, 1), tap(5, 6), swipe(QUIB_SWIPE_UP, 100), edge(10, 90), down(7, 8),
            move(9, 10), long_press(11, 12), key(32, 1), key(kExitKey, 1)});
    run(&only_keys); // no long-press callback either
    EXPECT_EQ(g_log, (std::vector<std::string>{"key 32 1"}));
}

TEST_F(LoopTest, BackSwipeWithoutHandlerEndsTheLoopAtOnce) {
    const quib_ui_events no_swipe = {on_key, on_tap, nullptr, nullptr, nullptr, nullptr, nullptr};
    // Up and right swipes without a handler are merely skipped; the back swipe is the one that
    // requests the exit.
    inject({key(kAdvanceKey, 1), swipe(QUIB_SWIPE_UP, 100), swipe(QUIB_SWIPE_RIGHT, 100),
            swipe(QUIB_SWIPE_BACK, 100), key(32, 1), key(33, 1)});
    run(&no_swipe);
    // Even key 32, directly behind the swipe, must not reach on_key.
    EXPECT_TRUE(g_log.empty());
    // The event popped after the exit request is dropped; the rest stays queued.
    EXPECT_EQ(queued(), (std::vector<Ev>{key(33, 1)}));
}

// A back swipe ends an application without a swipe handler only while its status bar shows:
// with the bar off or in full screen the swipe is left alone and the loop goes on.
TEST_F(LoopTest, BackSwipeWithTheBarInactiveLeavesTheLoopRunning) {
    const quib_ui_events no_swipe = {on_key, on_tap, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one list.
    for (void (*hide)() : {+[] { quib_ui_set_statusbar(0); }, +[] { quib_ui_set_fullscreen(1); }}) {
        quib_ui_sys_init(); // the bar shown again
        hide();
        g_log.clear();
        // Key 32 stands behind the back swipe, so seeing it in the log proves that the loop went
        // on; the exit key then ends it regularly.
        inject({key(kAdvanceKey, 1), swipe(QUIB_SWIPE_BACK, 100), key(32, 1), key(kExitKey, 1)});
        run(&no_swipe);
        EXPECT_EQ(g_log, (std::vector<std::string>{"key 32 1"}));
    }
}

// Outside the bar's hot zone a pull from the top is a down swipe: 28 rows while the bar shows,
// 4 in full screen.
TEST(InputDecode, ThePullHotZoneFollowsTheBar) {
    ScratchDir root;
    quib::set_path_root(root.path().c_str());
    quib_ui_sys_init();
    decode(cat({press(200, 10), y_to(300), lift()}));
    // The gesture is the last event queued, after the down and the move.
    EXPECT_EQ(queued().back(), pull(10, 290));
    quib_ui_set_fullscreen(1);
    // Row 10 lies inside the 28 rows of the shown bar but outside the 4 of full screen, so the
    // same movement changes from a pull to a down swipe.
    decode(cat({press(200, 10), y_to(300), lift()}));
    EXPECT_EQ(queued().back(), swipe(QUIB_SWIPE_DOWN, 290));
    decode(cat({press(200, 3), y_to(300), lift()}));
    EXPECT_EQ(queued().back(), pull(3, 297));
    quib::set_path_root(nullptr);
}

TEST_F(LoopTest, ExitFromOnTapEndsThePass) {
    static constexpr auto tap_and_exit = [](int x, int y) {
        note("tap", x, y);
        quib_ui_request_exit();
    };
    const quib_ui_events events = {on_key,  tap_and_exit, nullptr, nullptr,
                                   nullptr, nullptr,      nullptr};
    // The first tap requests the exit. The second is popped and dropped, as after a back swipe,
    // and key 34 is left in the queue.
    inject({key(kAdvanceKey, 1), tap(1, 1), tap(2, 2), key(34, 1)});
    run(&events);
    EXPECT_EQ(g_log, (std::vector<std::string>{"tap 1 1"}));
    EXPECT_EQ(queued(), (std::vector<Ev>{key(34, 1)}));
}

TEST_F(LoopTest, TableIsCopiedAndKeptForLaterRuns) {
    quib_ui_events events = kAllCallbacks;
    inject({key(kExitKey, 1)});
    run(&events);
    // Changes the caller's table after the loop has taken its copy. If the loop had kept a
    // pointer, the second run would log "changed table".
    events.on_key = [](int, int) { g_log.push_back("changed table"); };
    inject({key(30, 1), key(kExitKey, 1)});
    // Null means the table of the previous run. The exit requested in that run must not carry
    // over, or key 30 would not be handled.
    run(nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"key 30 1"}));
}

TEST_F(LoopTest, AtMostOneTickPerPass) {
    static constexpr auto key_advances = [](int code, int) {
        if (code == kExitKey) return quib_ui_request_exit();
        // Each of the 50 keys makes a tick overdue by far more than the 15 ms limit, yet they are
        // handled in one pass and must be followed by a single tick.
        g_clock->advance(100);
        g_log.push_back("key");
    };
    static constexpr auto tick_and_exit = [] {
        g_log.push_back("tick");
        quib_ui_request_exit();
    };
    const quib_ui_events events = {key_advances, nullptr, nullptr, tick_and_exit,
                                   nullptr,      nullptr, nullptr};
    for (int i = 0; i < 50; ++i) quib_input_inject(QUIB_EV_KEY, 40, 1);
    run(&events);
    ASSERT_EQ(g_log.size(), 51u);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "tick"), 1);
    EXPECT_EQ(g_log.back(), "tick");
}

TEST_F(LoopTest, FeedTickNeedsMoreThan15ms) {
    quib_ui_feed_tick(); // no table yet: nothing to call
    inject({key(kExitKey, 1)});
    // This run exists to hand over the table, whose on_tick the calls below use.
    run(&kAllCallbacks);
    EXPECT_TRUE(g_log.empty()); // the clock stood still
    // Exactly 15 ms is still too early; the further millisecond below makes it due.
    clock_.advance(15);
    quib_ui_feed_tick();
    EXPECT_TRUE(g_log.empty());
    clock_.advance(1);
    quib_ui_feed_tick();
    // Directly after the tick no time has passed, so this call does nothing. Together with the one
    // 16 ms later that makes two ticks from four calls.
    quib_ui_feed_tick();
    clock_.advance(16);
    quib_ui_feed_tick();
    EXPECT_EQ(g_log, (std::vector<std::string>{"tick", "tick"}));
}

TEST_F(LoopTest, LongPressIsPolledOnceTheCooldownIsOver) {
    static constexpr auto long_and_exit = [](int x, int y) {
        note("long", x, y);
        quib_ui_request_exit();
    };
    quib_ui_set_long_press_cb(long_and_exit);
    // Held for 700 ms from the outset, so the long press is due at the first poll. The tick logged
    // before it shows that no poll fired until the cool-down was over.
    quib_input_touch_set(1, 50, 60, 700);
    // No exit key follows; the long-press callback itself ends the loop.
    inject({key(kAdvanceKey, 1)});
    run(&kAllCallbacks);
    // The pass that ended the cool-down ticked; the next one polled.
    EXPECT_EQ(g_log, (std::vector<std::string>{"tick", "long 50 60"}));
}

TEST_F(LoopTest, PoppedEventsPingTheActivityMarker) {
    const std::string marker = root_.file("/tmp/quib_app_activity");
    // Replaces the check for a real device, without which no marker is written.
    quib::input::set_device_check_for_test([] { return 1; });
    inject({key(kExitKey, 1)});
    run(&kAllCallbacks);
    quib::input::set_device_check_for_test(nullptr);
    EXPECT_EQ(read_text(marker), "1");
}

// A tap's routing presents the hint strip; a flush from on_tap right after it is held back
// by the frame cap, and the loop must present it once the cap allows, with no further input
// and no sooner. A mark alone, which nobody flushed, is never presented by the loop.
class OwedFrameLoopTest : public quib::test::SurfaceTest {
  protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // The surface has to exist before the loop runs, since this test counts what is presented
        // on it.
        init_surface();
    }
    quib::test::PresentProbe probe_;
    FakeClock clock_;
};

// Written by the callback on the loop's thread and read by the test's second thread. The count is
// stored before g_tapped is set, so whoever sees the flag also sees the matching count.
std::atomic<uint64_t> g_presents_after_tap{0};
std::atomic<bool> g_tapped{false};
bool g_flush_in_tap = true;

TEST_F(OwedFrameLoopTest, AFlushFromOnTapIsPresentedOnceTheCapAllows) {
    using quib::test::PresentProbe;
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flushed" : "only marked");
        g_flush_in_tap = flush;
        g_tapped = false;
        static constexpr auto change_on_tap = [](int, int) {
            quib_ui_fill_rect(100, 300, 50, 50, 0xFF0000);
            if (g_flush_in_tap) quib_ui_flush();
            // Taken after the flush. A flush held back by the frame cap has not raised the count
            // yet, so a later increase is the owed frame.
            g_presents_after_tap = PresentProbe::presents();
            g_tapped = true;
        };
        const quib_ui_events events = {on_key,  change_on_tap, nullptr, nullptr,
                                       nullptr, nullptr,       nullptr};
        g_clock = &clock_;
        quib_input_inject(QUIB_EV_KEY, kAdvanceKey, 1); // past the cool-down
        quib_input_inject(QUIB_EV_TAP, 120, 320);
        // The loop occupies the main thread, so a second thread watches the presents, moves the
        // clock and finally sends the exit key. If the tap never arrives it just returns, and the
        // watchdog ends the loop.
        std::thread user([&] {
            if (!quib::test::wait_for([] { return g_tapped.load(); })) return;
            const uint64_t n = g_presents_after_tap;
            EXPECT_GE(n, 1u) << "the hint strip was presented first";
            if (flush) {
                PresentProbe::comes_once_the_cap_allows(n, "the flush from on_tap");
            } else {
                // Moves the clock on so that the frame cap cannot be what keeps the mark from
                // being presented.
                clock_.advance(100);
                EXPECT_TRUE(PresentProbe::stays_at(n, 100)) << "unflushed dirt was presented";
            }
            quib_input_inject(QUIB_EV_KEY, kExitKey, 1);
        });
        {
            Watchdog dog;
            quib_ui_run(&events);
            EXPECT_FALSE(dog.stop());
        }
        // The thread uses clock_ and the loop's variables, so it has to finish before they are
        // changed for the next case.
        user.join();
        g_clock = nullptr;
        // Takes the clock well past the frame cap, so the flush below is not held back.
        clock_.advance(1000);
        quib_ui_flush(); // a clean slate for the next case
    }
}

// On the real clock: how long twenty taps take from their release (the injection, as the
// reader pushes a tap on release) to their change being presented. Printed beside the frame
// interval; the bound only catches a frame that waits for the next gesture.
TEST(OwedFrameTiming, TapToScreenOnTheRealClock) {
    using quib::test::PresentProbe;
    ScratchDir root;
    quib::set_path_root(root.path().c_str());
    PresentProbe probe;
    quib::gfx::set_surface_for_test(480, 720, 16);
    ASSERT_EQ(quib_ui_init(nullptr), 0);
    g_tapped = false;
    static constexpr auto change_on_tap = [](int x, int) {
        // The colour follows x, which differs for each of the twenty taps, so every tap really
        // changes the picture: 100 gives 0x646464, 101 gives 0x656565.
        quib_ui_fill_rect(100, 300, 50, 50, static_cast<uint32_t>(x) * 0x010101);
        quib_ui_flush();
        g_presents_after_tap = PresentProbe::presents();
        g_tapped = true;
    };
    const quib_ui_events events = {nullptr, change_on_tap, nullptr, nullptr,
                                   nullptr, nullptr,       nullptr};
    std::vector<uint64_t> latency;
    std::thread user([&] {
        std::this_thread::sleep_for(600ms); // the cool-down
        for (int i = 0; i < 20; ++i) {
            // Must be cleared before the injection. Cleared afterwards, it could erase the answer
            // of a loop that was quick to handle the tap.
            g_tapped = false;
            const uint64_t released = quib_ui_time_ms();
            quib_input_inject(QUIB_EV_TAP, 100 + i, 320);
            // Either break leaves fewer than twenty measurements, which the size check after the
            // loop turns into a failure.
            if (!quib::test::wait_for([] { return g_tapped.load(); })) break;
            if (!PresentProbe::wait_past(g_presents_after_tap)) break;
            latency.push_back(PresentProbe::last_present_ms() - released);
            // Pauses of 37, 48 and 59 ms in turn spread the taps over different points of the
            // frame interval, instead of hitting the same one each time.
            std::this_thread::sleep_for(std::chrono::milliseconds(37 + 11 * (i % 3)));
        }
        quib_ui_request_exit();
    });
    {
        Watchdog dog;
        quib_ui_run(&events);
        dog.stop();
    }
    user.join();
    quib_ui_shutdown();
    quib::set_path_root(nullptr);
    ASSERT_EQ(latency.size(), 20u);
    // Sorting makes the first and last entries the extremes; of twenty values, index 10 is the
    // upper of the two in the middle.
    std::sort(latency.begin(), latency.end());
    std::printf("tap to screen through quib_ui_run in memory: median %llu ms, min %llu ms, max "
                "%llu ms; frame interval %d ms\n",
                static_cast<unsigned long long>(latency[10]),
                static_cast<unsigned long long>(latency[0]),
                static_cast<unsigned long long>(latency[19]), 1000 / quib_ui_effective_rate());
    EXPECT_LT(latency[10], 250u);
}

// The real clock, remembering its last reading: a callback then sees the loop's own "now".
std::atomic<uint64_t> g_last_read{0};
uint64_t recording_clock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 2 s and 345,678,901 ns give 2345.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000;
    g_last_read = ms;
    return ms;
}

// Real time: the tick paces an idle loop; without any table a late back swipe ends it.
class RealClockLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        quib::set_path_root(root_.path().c_str());
        g_log.clear();
        // Unlike in the other loop tests, the clock runs by itself here, so the loop has to pace
        // itself in real time.
        quib::gfx::set_clock_for_test(recording_clock);
    }
    void TearDown() override {
        quib::gfx::set_clock_for_test(nullptr);
        quib::set_path_root(nullptr);
    }
    ScratchDir root_;
};

std::vector<uint64_t> g_tick_times;

TEST_F(RealClockLoopTest, TicksAtMostEvery16ms) {
    static constexpr auto timed_tick = [] {
        // Uses the loop's reading rather than a new one. A later reading would include the delay
        // up to the callback, and two ticks the loop spaced correctly could then seem closer than
        // 16 ms.
        g_tick_times.push_back(g_last_read);
        if (g_tick_times.size() == 11) quib_ui_request_exit();
    };
    const quib_ui_events events = {nullptr, nullptr, nullptr, timed_tick,
                                   nullptr, nullptr, nullptr};
    const uint64_t start = quib_ui_time_ms();
    {
        Watchdog dog;
        quib_ui_run(&events);
        EXPECT_FALSE(dog.stop());
    }
    ASSERT_EQ(g_tick_times.size(), 11u);
    // The first tick is not due at once either; the loop counts from its start.
    EXPECT_GE(g_tick_times[0] - start, 16u);
    for (std::size_t i = 1; i < g_tick_times.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(g_tick_times[i] - g_tick_times[i - 1], 16u);
    }
    // Eleven ticks need at least 176 ms. The wide bound allows for a busy machine and still
    // catches a loop that sleeps far too long between ticks.
    EXPECT_LT(g_tick_times.back() - start, 1500u);
}

TEST_F(RealClockLoopTest, WithoutATableALateBackSwipeEnds) {
    std::thread late([] {
        std::this_thread::sleep_for(600ms); // after the cool-down
        // A tap without a table goes nowhere and must not end the loop; the back swipe behind it
        // does.
        quib_input_inject(QUIB_EV_TAP, 5, 5);
        quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_BACK, 100);
    });
    quib_input_inject(QUIB_EV_KEY, 30, 1);
    {
        Watchdog dog;
        quib_ui_run(nullptr);
        EXPECT_FALSE(dog.stop());
    }
    late.join();
    EXPECT_TRUE(g_log.empty());
}

// ---- Activity marker
// ------------------------------------------------------------------------------

class MarkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        quib::set_path_root(root_.path().c_str());
        marker_ = root_.file("/tmp/quib_app_activity");
        // Fixes the mask so that the expected file mode does not depend on the shell the test runs
        // from. The mask belongs to the whole process, so TearDown puts the old one back.
        old_mask_ = umask(022);
    }
    void TearDown() override {
        umask(old_mask_);
        quib::input::set_device_check_for_test(nullptr);
        quib::set_path_root(nullptr);
    }
    bool marker_exists() const {
        // lstat looks at the name itself, so a symlink pointing nowhere would count as existing
        // too.
        struct stat st;
        return lstat(marker_.c_str(), &st) == 0;
    }

    ScratchDir root_;
    FakeClock clock_;
    std::string marker_;
    mode_t old_mask_ = 0;
};

TEST_F(MarkerTest, NothingIsWrittenWithoutADevice) {
    quib_ui_activity_ping();
    EXPECT_FALSE(marker_exists());
}

TEST_F(MarkerTest, WrittenAtMostEvery500ms) {
    quib::input::set_device_check_for_test([] { return 1; });
    // Old content must be replaced, not appended to: the marker has to read exactly "1" after the
    // ping.
    root_.write("/tmp/quib_app_activity", "stale");
    quib_ui_activity_ping();
    EXPECT_EQ(read_text(marker_), "1");
    struct stat st;
    ASSERT_EQ(stat(marker_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // With the file gone, its reappearance shows whether a ping wrote or was held back.
    ASSERT_EQ(unlink(marker_.c_str()), 0);
    clock_.advance(100);
    quib_ui_activity_ping();
    // 499 ms after the write, one short. The pings skipped here must not restart the interval, or
    // the one at 500 ms would be skipped too.
    clock_.advance(399);
    quib_ui_activity_ping();
    EXPECT_FALSE(marker_exists());
    clock_.advance(1);
    quib_ui_activity_ping();
    EXPECT_EQ(read_text(marker_), "1");
}

TEST_F(MarkerTest, ASymlinkIsNotFollowed) {
    quib::input::set_device_check_for_test([] { return 1; });
    // A ping that followed the link would replace "keep" with the marker's content.
    const std::string target = root_.write("/victim", "keep");
    ASSERT_EQ(symlink(target.c_str(), marker_.c_str()), 0);
    quib_ui_activity_ping();
    EXPECT_EQ(read_text(target), "keep");
}

TEST_F(MarkerTest, AFifoInItsPlaceNeitherBlocksNorIsWritten) {
    quib::input::set_device_check_for_test([] { return 1; });
    ASSERT_EQ(mkfifo(marker_.c_str(), 0600), 0);
    quib_ui_activity_ping(); // no reader: the open fails at once
    // Opening the read end without blocking succeeds even though nobody writes.
    quib::unique_fd reader(::open(marker_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    // Moves past the 500 ms limit, so this ping cannot be skipped for coming too soon after the
    // first.
    clock_.advance(500);
    quib_ui_activity_ping(); // a reader: opened, but it is no regular file
    char byte;
    // 0 is end of file: nothing was written and no write end is open any more. A written marker
    // would give 1, and a descriptor left open would give -1.
    EXPECT_EQ(::read(reader.get(), &byte, 1), 0);
}

} // namespace

namespace {

// The touch reader reads the status bar's hot zone on its own thread while the main thread
// switches the bar: the word it reads must be one the main thread publishes whole.
TEST(InputHotZone, FollowsTheBarAcrossThreads) {
    ScratchDir root;
    quib::set_path_root(root.path().c_str()); // the bar's mode file lands here
    EXPECT_EQ(quib_ui_statusbar_hotzone(), 28);
    quib_ui_set_fullscreen(1);
    EXPECT_EQ(quib_ui_statusbar_hotzone(), 4);
    quib_ui_set_fullscreen(0);
    EXPECT_EQ(quib_ui_statusbar_hotzone(), 28);
    std::atomic<bool> stop{false};
    std::thread reader([&stop] {
        while (!stop.load()) {
            // Read once and then compared twice. Calling the function in both comparisons could
            // return a different value each time and fail without a fault.
            const int h = quib_ui_statusbar_hotzone();
            // A failed assertion returns from the lambda and so ends this thread; the main thread
            // can still join it.
            ASSERT_TRUE(h == 28 || h == 4);
        }
    });
    // Odd rounds switch to full screen and even ones back, so the height changes between 4 and 28
    // while the other thread keeps reading.
    for (int i = 0; i < 500; ++i) quib_ui_set_fullscreen(i & 1);
    stop = true;
    reader.join();
    quib::set_path_root(nullptr);
}

} // namespace
