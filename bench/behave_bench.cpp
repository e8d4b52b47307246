// Standard behaviour on an opted-in page, through the main loop: a touch move on the gallery
// page's slider and on its list view, from the evdev records decoded as the touch reader
// decodes them to the frame presented, beside the region repaint of that widget's box alone
// (the least a move that changes the widget can cost) and beside a full page paint; and a
// list view's fling, a frame of it beside the same region repaint, and how many frames a
// second it brings under the frame cap.
//
// The loop runs on a fake clock that each pass moves past the frame cap, so no timed pass
// waits for a frame slot or sleeps; every timed pass is checked to have presented a frame
// (a benchmark whose passes did not fails instead of reporting).
#include "bench_harness.h"

#include "../examples/gallery/gallery_page.h"
#include "internal/quib_ui_gfx_testing.h"
#include "internal/quib_ui_input_testing.h"
#include "quib_ui_activity.h"
#include "quib_ui_behave.h"
#include "quib_ui_draw.h"
#include "quib_ui_gfx.h"
#include "quib_ui_input.h"
#include "quib_ui_widget.h"

#include <linux/input.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace quib::bench {
namespace {

// [SECTION] the loop under a fake clock ------------------------------------------------------

// One past the frame cap's 16 ms, and past the loop's 15 ms tick gap: every pass ticks and
// every flush presents at once.
constexpr uint64_t kPassMs = 17;
constexpr uint64_t kCooldownSkipMs = 600; // past the gestures the loop drops as it starts
constexpr int kAdvanceKey = 9001;         // leaves the cool-down
constexpr int kOnePassKey = 9002;         // ends the loop after the pass that pops it
constexpr int kFlingActivity = 72;

std::atomic<uint64_t> g_now{0};
uint64_t fake_now() {
    return g_now.load(std::memory_order_relaxed);
}
void advance(uint64_t ms) {
    g_now.fetch_add(ms, std::memory_order_relaxed);
}

// The kit's clock is the fake one while this lives; it starts where the real one is, so the
// frame cap and the loop's timers see no jump back.
struct PinnedClock {
    PinnedClock() {
        g_now = quib_ui_time_ms() + 1000;
        gfx::set_clock_for_test(fake_now);
    }
    ~PinnedClock() { gfx::set_clock_for_test(nullptr); }
    PinnedClock(const PinnedClock &) = delete;
    PinnedClock &operator=(const PinnedClock &) = delete;
};

struct Record {
    uint16_t type, code;
    int32_t value;
};
using Records = std::vector<Record>;

Records press(int x, int y) {
    return {
        {EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}, {EV_SYN, SYN_REPORT, 0}};
}
// A move along one axis: one touch move event.
Records move_x(int x) {
    return {{EV_ABS, ABS_X, x}, {EV_SYN, SYN_REPORT, 0}};
}
Records move_y(int y) {
    return {{EV_ABS, ABS_Y, y}, {EV_SYN, SYN_REPORT, 0}};
}
Records lift() {
    return {{EV_KEY, BTN_TOUCH, 0}, {EV_SYN, SYN_REPORT, 0}};
}

input::DeviceAxes g_axes;
void feed(const Records &records) {
    for (const Record &r : records) input::decode_record(r.type, r.code, r.value, g_axes);
}

std::function<void()> g_tick; // the script of a ticked run; empty ends the run

void on_key(int code, int pressed) {
    if (!pressed) return;
    if (code == kAdvanceKey) advance(kCooldownSkipMs);
    if (code == kOnePassKey) quib_ui_request_exit();
}
void on_tick() {
    if (g_tick)
        g_tick();
    else
        quib_ui_request_exit();
}
constexpr quib_ui_events kApp = {on_key, nullptr, nullptr, on_tick, nullptr, nullptr, nullptr};

// The main loop until the script ends it; the script runs from the first pass on, past the
// start-up cool-down, and moves the clock itself.
void run_ticked(std::function<void()> script) {
    g_tick = std::move(script);
    quib_input_inject(QUIB_EV_KEY, kAdvanceKey, 1);
    quib_ui_run(&kApp);
    g_tick = nullptr;
}

// Exactly one pass of the main loop: it pops the key and ends when the pass does.
void run_one_pass() {
    quib_input_inject(QUIB_EV_KEY, kOnePassKey, 1);
    quib_ui_run(&kApp);
}

// A surface of the depth with the frame cap in force and the kit on the fake clock; the
// other benchmarks' uncapped flushes come back with it.
struct CappedSurface {
    explicit CappedSurface(int bpp) {
        ensure_surface(bpp);
        quib_ui_set_refresh_always_max(0);
    }
    ~CappedSurface() { quib_ui_set_refresh_always_max(1); }
    CappedSurface(const CappedSurface &) = delete;
    CappedSurface &operator=(const CappedSurface &) = delete;
    PinnedClock clock;
};

// The page's activity opted in while this lives.
struct OptIn {
    explicit OptIn(bool opt_in) : activity(quib_ui_activity_active()), on(opt_in) {
        if (on) quib_ui_behave_activity(activity, 1);
    }
    ~OptIn() {
        if (on) quib_ui_behave_activity(activity, 0);
    }
    OptIn(const OptIn &) = delete;
    OptIn &operator=(const OptIn &) = delete;
    int activity;
    bool on;
};

// [SECTION] touch moves on the gallery page --------------------------------------------------

enum class Target { Slider, ListView };

quib_widget *find_kind(const gallery_page &page, int kind) {
    for (int i = 0; i < page.count; ++i)
        if (page.widgets[i] && page.widgets[i]->kind == kind) return page.widgets[i];
    return nullptr;
}

// Where the finger goes down on the widget and the two positions a drag alternates between:
// each move changes what the widget shows (the slider's value by a third of its range, the
// list's scroll by 30 pixels, inside its 112 of travel).
struct Gesture {
    quib_widget *w = nullptr;
    int down_x = 0, down_y = 0;
    int pos[2] = {0, 0}; // along the widget's axis
    Records move(int i) const {
        return w->kind == QUIB_W_SLIDER ? move_x(pos[i & 1]) : move_y(pos[i & 1]);
    }
    // The widget as the drag at pos[i & 1] leaves it (the slider to within a step), set directly.
    void show(int i) const {
        if (w->kind == QUIB_W_SLIDER) {
            quib_slider_set(w, (pos[i & 1] - w->x) * (w->max - w->min) / w->w + w->min);
        } else {
            quib_listview_set_scroll(w, start_scroll - (pos[i & 1] - down_y));
        }
    }
    int start_scroll = 0;
};

Gesture gesture_on(const gallery_page &page, Target t) {
    Gesture g;
    if (t == Target::Slider) {
        g.w = find_kind(page, QUIB_W_SLIDER);
        if (!g.w) return g;
        g.down_x = g.w->x + g.w->w / 2;
        g.down_y = g.w->y + g.w->h / 2;
        g.pos[0] = g.w->x + g.w->w / 3;
        g.pos[1] = g.w->x + 2 * g.w->w / 3;
    } else {
        g.w = find_kind(page, QUIB_W_LISTVIEW);
        if (!g.w) return g;
        g.down_x = g.w->x + g.w->w / 2;
        g.down_y = g.w->y + g.w->h / 2;
        g.start_scroll = g.w->scroll;
        g.pos[0] = g.down_y - 20;
        g.pos[1] = g.down_y - 50;
    }
    return g;
}

// One touch move per pass: the move decoded in one pass's tick is popped by the next pass,
// offered to the slider or the list, which changes; that pass's end repaints the widget's box
// and presents it. The timer runs from tick to tick, over whole passes.
void touch_move_kit(benchmark::State &st, int bpp, Target t) {
    const CappedSurface surface(bpp);
    const GalleryPage page;
    const OptIn opted(true);
    const Gesture g = gesture_on(page.page(), t);
    if (!page.ok() || !g.w) {
        st.SkipWithError("the gallery page must build with a slider and a list view");
        return;
    }
    quib_ui_paint_full();
    enum { Down, FirstMove, Timed, Lifted } phase = Down;
    int i = 0;
    uint64_t frames_before = 0, frames_after = 0;
    int value_changes = 0, last_value = 0;
    bool started = false;
    run_ticked([&] {
        switch (phase) {
        case Down:
            feed(press(g.down_x, g.down_y));
            phase = FirstMove;
            break;
        case FirstMove: // beyond the slop: the contact is a drag from here on
            feed(g.move(i++));
            phase = Timed;
            break;
        case Timed: {
            // This pass popped the move the last tick decoded; its end presents the change.
            const int v = t == Target::Slider ? g.w->value : g.w->scroll;
            if (!started) {
                frames_before = quib_ui_frames_presented();
                started = true;
            } else if (v != last_value) {
                ++value_changes;
            }
            last_value = v;
            if (!st.KeepRunning()) {
                frames_after = quib_ui_frames_presented();
                feed(lift());
                phase = Lifted;
                break;
            }
            feed(g.move(i++));
            break;
        }
        case Lifted:
            quib_ui_request_exit();
            return;
        }
        advance(kPassMs);
    });
    const auto passes = static_cast<uint64_t>(st.iterations());
    // From the first timed tick to the last, each pass presented the move it popped, and each
    // move changed the widget.
    if (frames_after - frames_before != passes || static_cast<uint64_t>(value_changes) != passes) {
        char why[128];
        std::snprintf(why, sizeof why, "%llu passes presented %llu frames and changed %d times",
                      static_cast<unsigned long long>(passes),
                      static_cast<unsigned long long>(frames_after - frames_before), value_changes);
        st.SkipWithError(why);
        return;
    }
}

// The widget's box alone, repainted and presented, the widget alternating between the same
// two looks as under the drag: what the page painter does for one changed rectangle.
void region_repaint(benchmark::State &st, int bpp, Target t) {
    const CappedSurface surface(bpp);
    const GalleryPage page;
    const Gesture g = gesture_on(page.page(), t);
    if (!page.ok() || !g.w) {
        st.SkipWithError("the gallery page must build with a slider and a list view");
        return;
    }
    quib_ui_paint_full();
    int r[4];
    quib_widget_rect(g.w, r);
    const uint64_t before = quib_ui_frames_presented();
    int i = 0;
    for (auto _ : st) {
        advance(kPassMs);
        g.show(i++);
        quib_ui_invalidate(r[0], r[1], r[2], r[3]);
        benchmark::ClobberMemory();
    }
    if (quib_ui_frames_presented() - before != static_cast<uint64_t>(st.iterations()))
        st.SkipWithError("a region repaint did not present");
}

void full_paint(benchmark::State &st, int bpp) {
    const CappedSurface surface(bpp);
    const GalleryPage page;
    if (!page.ok()) st.SkipWithError("the gallery page must build");
    for (auto _ : st) {
        advance(kPassMs);
        quib_ui_paint_full();
        benchmark::ClobberMemory();
    }
}

// [SECTION] fling ----------------------------------------------------------------------------

constexpr int kFlingRows = 200;
constexpr int kFlingStepPx = 30; // per 16 ms move: a quick flick
constexpr int kFlingMoves = 4;
constexpr uint64_t kMoveMs = 16;
constexpr int kFramesPerFling = 32; // timed frames of one fling, well before it slows to a stop

int fling_row(int i, quib_listview_item *out, void *) {
    static const char *const titles[] = {"Inbox",  "Photos", "Music",  "Settings",
                                         "Travel", "Notes",  "Recent", "Downloads"};
    out->icon_type = i % 3 == 0 ? QUIB_LV_ICON_FOLDER : QUIB_LV_ICON_FILE;
    out->title = titles[i % 8];
    out->subtitle = i % 2 ? "Updated today" : nullptr;
    out->trailing = i % 4 == 1 ? QUIB_LV_TRAIL_SWITCH : QUIB_LV_TRAIL_CHEVRON;
    out->trailing_on = i % 8 == 1;
    out->enabled = 1;
    return 1;
}

// A page of its own under a top app bar: the gallery's list view has too little to scroll for
// a fling to run its course.
class FlingPage {
  public:
    FlingPage() {
        quib_ui_activity_push(kFlingActivity);
        bar_ = quib_topappbar_create(0, 0, 480, 56, "Files");
        renew_list();
    }
    // A list of its own again, at the top: a fling still running on the old one goes with it.
    void renew_list() {
        quib_widget_free(list_);
        list_ =
            quib_listview_create(0, 56, 480, 664, kFlingRows, fling_row, nullptr, QUIB_SEL_SINGLE);
    }
    ~FlingPage() {
        quib_widget_free(list_);
        quib_widget_free(bar_);
        quib_ui_activity_pop();
    }
    FlingPage(const FlingPage &) = delete;
    FlingPage &operator=(const FlingPage &) = delete;
    bool ok() const { return bar_ && list_; }
    quib_widget *list() const { return list_; }

  private:
    quib_widget *bar_ = nullptr, *list_ = nullptr;
};

// From the top of a new list, a flick up released at speed: the loop's release starts the
// fling at the pass it pops the lift in. The clock of that pass.
uint64_t flick(FlingPage &page) {
    page.renew_list();
    const quib_widget *list = page.list();
    if (!list) return 0;
    const int x = list->x + list->w / 2, y = list->y + list->h - 60;
    int step = 0;
    uint64_t released = 0;
    run_ticked([&] {
        if (step == 0)
            feed(press(x, y));
        else if (step <= kFlingMoves)
            feed(move_y(y - kFlingStepPx * step));
        else if (step == kFlingMoves + 1)
            feed(lift());
        else {
            released = fake_now();
            quib_ui_request_exit();
            return;
        }
        ++step;
        advance(kMoveMs);
    });
    return released;
}

// The CPU time of one fling frame: a pass a frame's length after the last, in which the
// fling moves the list and its box is repainted and presented.
void fling_frame_kit(benchmark::State &st, int bpp) {
    const CappedSurface surface(bpp);
    FlingPage page;
    const OptIn opted(true);
    if (!page.ok()) {
        st.SkipWithError("the fling page must build");
        return;
    }
    quib_ui_paint_full();
    int frames = kFramesPerFling, still = 0, unpresented = 0;
    for (auto _ : st) {
        if (frames == kFramesPerFling) {
            st.PauseTiming();
            flick(page);
            frames = 0;
            st.ResumeTiming();
        }
        const quib_widget *list = page.list();
        const int scroll = list ? list->scroll : -1;
        const uint64_t presented = quib_ui_frames_presented();
        advance(kMoveMs);
        run_one_pass();
        still += !list || list->scroll == scroll;
        unpresented += quib_ui_frames_presented() != presented + 1;
        ++frames;
    }
    if (still || unpresented) {
        char why[128];
        std::snprintf(why, sizeof why,
                      "of %lld fling passes %d did not move the list, %d did not present once",
                      static_cast<long long>(st.iterations()), still, unpresented);
        st.SkipWithError(why);
    }
}

// The fling page's list view box, repainted at two scroll positions in turn.
void fling_region_repaint(benchmark::State &st, int bpp) {
    const CappedSurface surface(bpp);
    const FlingPage page;
    if (!page.ok()) {
        st.SkipWithError("the fling page must build");
        return;
    }
    quib_widget *list = page.list();
    quib_ui_paint_full();
    int r[4];
    quib_widget_rect(list, r);
    int i = 0;
    for (auto _ : st) {
        advance(kMoveMs);
        quib_listview_set_scroll(list, (i++ & 1) ? 200 : 215);
        quib_ui_invalidate(r[0], r[1], r[2], r[3]);
        benchmark::ClobberMemory();
    }
}

// A fling run to its end with the clock moving a millisecond a pass: the frames it brings
// (presents that show a new scroll position), over how long, and the shortest gap between two
// (the cap's interval at the least).
std::string fling_rate_note() {
    const CappedSurface surface(16);
    FlingPage page;
    const OptIn opted(true);
    if (!page.ok()) return "fling: the fling page did not build";
    quib_ui_paint_full();
    const uint64_t released = flick(page);
    const quib_widget *list = page.list();
    if (!list) return "fling: the fling page did not build";
    int shown = list->scroll, frames = 0, first_second = 0, presents = 0;
    uint64_t last_frame = released, min_gap = UINT64_MAX, max_gap = 0, still_for = 0;
    uint64_t presented = quib_ui_frames_presented();
    // Stopped: no frame for the length of ten.
    while (still_for < 10 * kMoveMs) {
        advance(1);
        run_one_pass();
        const uint64_t now = fake_now();
        const uint64_t p = quib_ui_frames_presented();
        presents += static_cast<int>(p - presented);
        const bool new_frame = p != presented && list->scroll != shown;
        presented = p;
        if (!new_frame) {
            ++still_for;
            continue;
        }
        still_for = 0;
        if (frames > 0) {
            min_gap = std::min(min_gap, now - last_frame);
            max_gap = std::max(max_gap, now - last_frame);
        }
        ++frames;
        if (now - released <= 1000) ++first_second;
        last_frame = now;
        shown = list->scroll;
    }
    const double seconds = static_cast<double>(last_frame - released) / 1000.0;
    char s[400];
    std::snprintf(s, sizeof s,
                  "fling on a list view under the 60 fps frame cap, one main-loop pass per "
                  "simulated ms: %d frames in %.0f ms, %.1f fps (%d in its first second), "
                  "gaps %llu to %llu ms (the slow end moves less than a pixel a frame), %d "
                  "presents in all, scrolled %d px",
                  frames, seconds * 1000.0, seconds > 0 ? frames / seconds : 0.0, first_second,
                  static_cast<unsigned long long>(frames > 1 ? min_gap : 0),
                  static_cast<unsigned long long>(max_gap), presents, list->scroll);
    return s;
}

void fling_rate(benchmark::State &st) {
    static bool noted = false;
    if (!noted) {
        add_note(fling_rate_note());
        noted = true;
    }
    // The row is the note: the fling is measured once, on the simulated clock.
    for (auto _ : st) benchmark::DoNotOptimize(noted);
}

void register_behave() {
    for (int bpp : {16, 32}) {
        std::string d = " ";
        d += std::to_string(bpp);
        d += "bpp";
        const double target = 1.25;
        for (const Target t : {Target::Slider, Target::ListView}) {
            std::string name = "touch move to frame, ";
            name += t == Target::Slider ? "slider" : "list view";
            name += ", gallery";
            name += d;
            add_pair(
                name, "region repaint of its box", target,
                [bpp, t](benchmark::State &s) { touch_move_kit(s, bpp, t); },
                [bpp, t](benchmark::State &s) { region_repaint(s, bpp, t); });
            add_reference(name, "full page paint",
                          [bpp](benchmark::State &s) { full_paint(s, bpp); });
        }
        std::string fling = "fling frame, list view 480x664";
        fling += d;
        add_pair(
            fling, "region repaint of its box", target,
            [bpp](benchmark::State &s) { fling_frame_kit(s, bpp); },
            [bpp](benchmark::State &s) { fling_region_repaint(s, bpp); });
    }
    benchmark::RegisterBenchmark("fling rate (note)", fling_rate)->Iterations(1);
    add_note("touch move and fling rows: whole main-loop passes on a clock moved past the "
             "frame cap each pass, each checked to present one frame of the widget's change; "
             "they include the loop's once-a-second status refresh (one pass in 59 of the "
             "moves'); the full page paint is a reference without target");
}

[[maybe_unused]] const bool kRegistered = (register_behave(), true);

} // namespace
} // namespace quib::bench
