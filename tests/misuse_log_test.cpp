// What the kit tells at the DEBUG level: each refusal once, with its values, and the start-up
// line naming the surface and the input; at the default level nothing at all. Lines are read
// from a log directory under the scratch root; every case sets the level before the kit's
// first log call, since the environment is read once per process.
#include "internal/quib_capture.h"
#include "internal/quib_ui_log_internal.h"
#include "quib_ui_dialog.h"
#include "quib_ui_ime.h"
#include "quib_ui_input.h"
#include "quib_ui_log.h"
#include "quib_ui_view.h"
#include "quib_ui_widget.h"
#include "test_process.h"
#include "test_support.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using quib::test::WidgetPtr;

// [SECTION] helpers --------------------------------------------------------------------------

// A surface in a scratch root, whose log directory receives every line of the process.
class MisuseLog : public quib::test::SurfaceTest {
  protected:
    // A null level removes QUIB_LOG_LEVEL rather than leaving it alone, so that a value inherited
    // from the caller's environment cannot stand in for the kit's default. The log directory is
    // only named here, not created; DefaultLevelWritesNothing depends on that.
    void use_level(const char *level) {
        const std::string dir = root_.path() + "/log";
        setenv("QUIB_LOG_DIR", dir.c_str(), 1);
        if (level)
            setenv("QUIB_LOG_LEVEL", level, 1);
        else
            unsetenv("QUIB_LOG_LEVEL");
    }

    // Every line written so far, from whichever files the directory holds.
    std::vector<std::string> lines() const {
        const std::string dir = root_.path() + "/log";
        std::vector<std::string> out;
        DIR *d = opendir(dir.c_str());
        // A directory that was never made reads as no lines, so a silent kit gives an empty result
        // instead of an error.
        if (!d) return out;
        // readdir promises no order, so lines from different files may come in any sequence. The
        // tests therefore count and search lines and do not compare their order.
        while (const dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(dir + "/" + e->d_name);
            for (std::string line; std::getline(in, line);) out.push_back(line);
        }
        closedir(d);
        return out;
    }

    // The DEBUG lines of one function ("quib_view_add_widget: ...").
    std::vector<std::string> lines_of(const std::string &fn) const {
        std::vector<std::string> out;
        // The name is matched with the colon that follows it, which keeps functions sharing a
        // prefix apart: a search for quib_ui_text_input does not pick up the lines of
        // quib_ui_text_input_async.
        for (const std::string &l : lines())
            if (l.find("] DEBUG " + fn + ": ") != std::string::npos) out.push_back(l);
        return out;
    }
};

quib_view *view(int id) {
    return quib_view_create(id, 0, nullptr, nullptr);
}

// Answers the modal about to open with a back swipe as soon as it takes input.
void answer_modal_with_back_swipe(const std::function<void()> &open) {
    // The backstop for a lost answer: if the modal still holds the caller when the watchdog's time
    // is up, the same swipe is injected from there, and the check of dog.stop() reports a failure
    // instead of the test hanging.
    quib::test::Watchdog dog([] { quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_BACK, 200); });
    // The opening call blocks this thread until the modal is answered, so the swipe has to come
    // from another one. If the modal never becomes active within the wait, nothing is injected
    // here.
    std::thread answer([] {
        if (quib::test::wait_for([] { return quib_dialog_active() == 1; }))
            quib_input_inject(QUIB_EV_SWIPE, QUIB_SWIPE_BACK, 200);
    });
    open();
    // Joined before returning, so that a late swipe cannot land in whatever the test opens next.
    answer.join();
    EXPECT_FALSE(dog.stop());
}

// [SECTION] refusals -------------------------------------------------------------------------

// One refusal: what provokes it (the same each time it runs), the function it names and what
// its line must say.
struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there, such as letters and digits.
    const char *name;
    // Run twice by the parameterized test and once more in the loop of DefaultLevelWritesNothing,
    // so it has to release what it creates and close what it opens.
    std::function<void()> provoke;
    const char *fn;
    // Fragments searched for one by one anywhere in the line; their order here is not checked.
    std::vector<std::string> says;
};

// Names the case in test listings instead of dumping the record's bytes.
void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

const std::vector<Refusal> &refusals() {
    static const std::vector<Refusal> table = {
        {"WidgetMadeBeforeItsPage",
         [] {
             // The button goes into child 40, yet the line must name page 3: what counts is the
             // root reached through the parents, not the view that receives the widget. The button
             // is created with no page pushed, hence activity 0 in the text.
             quib_view *page = view(3), *child = view(40);
             quib_view_add_child(page, child);
             quib_view_add_widget(child, quib_btn_create(0, 0, 10, 10, "b"));
             quib_view_free(page);
         },
         "quib_view_add_widget",
         {"belongs to activity 0", "root is page 3", "belong to the activity active when",
          "push the page first"}},
        {"ThirtyThirdWidget",
         [] {
             quib_view *v = view(-1);
             // These 32 must be accepted without a word, because the test allows exactly one line
             // from quib_view_add_widget.
             for (int i = 0; i < QUIB_VIEW_MAX_WIDGETS; ++i)
                 quib_view_add_widget(v, quib_card_create(0, 0, 1, 1));
             // A refused widget stays with the caller, so this one is held by its own pointer
             // while the accepted ones are left to the view.
             WidgetPtr extra(quib_card_create(0, 0, 1, 1));
             EXPECT_EQ(quib_view_add_widget(v, extra.get()), -1);
             quib_view_free(v);
         },
         "quib_view_add_widget",
         {"(id -1) holds 32 widgets, its capacity", "refused"}},
        {"SeventeenthChild",
         [] {
             quib_view *v = view(-1);
             for (int i = 0; i < QUIB_VIEW_MAX_CHILDREN; ++i) quib_view_add_child(v, view(-1));
             // The id 77 is used for this view alone, so finding it in the line proves that the
             // refused child is named and not the parent, whose id is -1.
             quib_view *extra = view(77);
             EXPECT_EQ(quib_view_add_child(v, extra), -1);
             quib_view_free(extra);
             quib_view_free(v);
         },
         "quib_view_add_child",
         {"holds 16 child views, its capacity", "(id 77) refused"}},
        {"PageIdOutOfRange",
         [] { quib_view_page_push(40); },
         "quib_view_page_push",
         {"page id 40 is outside 0..31"}},
        {"PageWithoutView",
         [] { quib_view_page_push(5); },
         "quib_view_page_push",
         {"no view is page 5", "0..31"}},
        {"ReplaceOutOfRange",
         [] { quib_view_page_replace(-2); },
         "quib_view_page_replace",
         {"page id -2 is outside 0..31"}},
        {"ButtonVariant",
         [] { WidgetPtr(quib_btn_create_variant(0, 0, 9, 9, "b", 7)); },
         "quib_btn_create_variant",
         {"variant 7 is outside 0..4; 0 (filled) used"}},
        {"SliderRange",
         [] { WidgetPtr(quib_slider_create(0, 0, 100, 10, 5, 10)); },
         "quib_slider_create",
         {"max 5 is not above min 10; max 11 used"}},
        {"SliderValue",
         [] { WidgetPtr(quib_slider_create(0, 0, 100, 0, 10, 50)); },
         "quib_slider_create",
         {"value 50 is outside 0..10; 10 used"}},
        {"TextFieldCap",
         [] {
             // Sized for the capacity the field falls back to, 256, and not for the 1000 passed
             // in: the field may use that many bytes of the buffer.
             char buf[QUIB_TEXTFIELD_MAX_CAP] = "";
             WidgetPtr(quib_textfield_create(0, 0, 9, 9, "", buf, 1000, 0));
         },
         "quib_textfield_create",
         {"cap 1000 is outside 1..256; 256 used, so the buffer must hold that many bytes"}},
        {"RowSpacing",
         [] { WidgetPtr(quib_row_create(0, 0, 9, 9, -3)); },
         "quib_row_create",
         {"spacing -3 is below 0; 0 used"}},
        {"SpacerSize",
         [] { WidgetPtr(quib_layout_spacer(-2, 5)); },
         "quib_layout_spacer",
         {"size -2x5", "0x5 used"}},
        {"DividerLength",
         [] { WidgetPtr(quib_divider_create(0, 0, 0, 1)); },
         "quib_divider_create",
         {"length 0 is not above 0; 1 used"}},
        {"ProgressValue",
         [] { WidgetPtr(quib_progress_create(0, 0, 9, 4, 150)); },
         "quib_progress_create",
         {"value 150 is outside -1..100; 100 used"}},
        {"ListViewSelectionMode",
         [] { WidgetPtr(quib_listview_create(0, 0, 9, 9, 3, nullptr, nullptr, 3)); },
         "quib_listview_create",
         {"selection mode 3 is outside 0..2; 0 (none) used"}},
        {"ListViewCount",
         [] { WidgetPtr(quib_listview_create(0, 0, 9, 9, -4, nullptr, nullptr, 0)); },
         "quib_listview_create",
         {"count -4 is below 0; 0 used"}},
        {"LayoutFull",
         [] {
             WidgetPtr row(quib_row_create(0, 0, 9, 9, 0));
             std::vector<WidgetPtr> kids;
             // The bound is inclusive on purpose: i runs from 0 to 32, which makes 33 additions,
             // and the last one meets a full row.
             for (int i = 0; i <= QUIB_WIDGET_MAX_CHILDREN; ++i) {
                 // The spacers remain owned by kids even when the row has taken them, and they go
                 // before the row does, since locals are destroyed in reverse order.
                 kids.emplace_back(quib_layout_spacer(1, 1));
                 quib_layout_add(row.get(), kids.back().get());
             }
         },
         "quib_layout_add",
         {"holds 32 children, its capacity"}},
        {"NinthTab",
         [] {
             WidgetPtr bar(quib_tabbar_create(0, 0, 9, 9));
             // Inclusive again: with room for 8 labels this adds nine, and the ninth is refused.
             for (int i = 0; i <= QUIB_WIDGET_MAX_LABELS; ++i) quib_tabbar_add_tab(bar.get(), "t");
         },
         "quib_tabbar_add_tab",
         {"holds 8 labels, its capacity", "\"t\" refused"}},
        {"NullDialog",
         [] { quib_dialog_show(nullptr); },
         "quib_dialog_show",
         {"null dialog: nothing shown"}},
        {"DialogWithoutMemoryForTheScreen",
         [] {
             quib_dialog *d = quib_dialog_create(QUIB_DLG_MESSAGE, "t");
             // Armed directly before the dialog opens, so that the failure hits the screen copy.
             // The expected 720 rows of 960 bytes are the default surface: 480 pixels at 2 bytes
             // each make 960.
             quib::fail_next_capture_allocation_for_test();
             answer_modal_with_back_swipe([d] { quib_dialog_show(d); });
             quib_dialog_free(d);
         },
         "quib_dialog_show",
         {"no memory for the screen copy (720 rows of 960 bytes)"}},
        {"ConfirmOfAList",
         [] {
             quib_dialog *d = quib_dialog_create(QUIB_DLG_LIST, "t");
             // Returns 0 at once without opening anything, so no swipe is needed to release it.
             EXPECT_EQ(quib_dialog_confirm(d), 0);
             quib_dialog_free(d);
         },
         "quib_dialog_confirm",
         {"has kind 1, not a message dialog (0): nothing shown"}},
        {"NullSheet",
         [] { EXPECT_EQ(quib_sheet_open(nullptr), -1); },
         "quib_sheet_open",
         {"null sheet"}},
        {"SheetWithoutMemoryForTheScreen",
         [] {
             quib_sheet *s = quib_sheet_create("t", 0);
             quib::fail_next_capture_allocation_for_test();
             answer_modal_with_back_swipe([s] { quib_sheet_open(s); });
             quib_sheet_free(s);
         },
         "quib_sheet_open",
         {"no memory for the screen copy"}},
        {"NullTextRequest",
         [] { EXPECT_EQ(quib_ui_text_input(nullptr), 0); },
         "quib_ui_text_input",
         {"null request: no keyboard opened"}},
        {"KeyboardWithoutMemoryForItsRows",
         [] {
             quib_text_input req{};
             quib::fail_next_capture_allocation_for_test();
             quib_ui_text_input_async(&req);
             // The asynchronous call returns with the keyboard still up; without this close the
             // second run would start against an open keyboard.
             quib_ime_close(0);
         },
         "quib_ui_text_input_async",
         {"no memory for the copy of the 300 rows under the keyboard"}},
        {"KeyboardWithoutSurface",
         [] {
             // This takes the surface away from whatever runs afterwards in the same process. The
             // entry stands last in the table, so in the loop of DefaultLevelWritesNothing the
             // other refusals still have their surface.
             quib_ui_shutdown();
             quib_text_input req{};
             quib_ui_text_input_async(&req);
             quib_ime_close(0);
         },
         "quib_ui_text_input_async",
         {"no surface (quib_ui_init has not succeeded)", "not drawn"}},
    };
    return table;
}

class Refusals : public MisuseLog, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, OneLineWithTheValuesThenNone) {
    use_level("DEBUG");
    init_surface();
    const Refusal &r = GetParam();
    r.provoke();
    const std::vector<std::string> first = lines_of(r.fn);
    // Fatal rather than a plain expectation, because first[0] is read next and an empty result
    // would make that invalid.
    ASSERT_EQ(first.size(), 1u) << testing::PrintToString(lines());
    for (const std::string &s : r.says) EXPECT_NE(first[0].find(s), std::string::npos) << s;
    r.provoke();
    // The whole directory is read again, so the count still includes the line of the first run; 1
    // means that the repeat added nothing.
    EXPECT_EQ(lines_of(r.fn).size(), 1u) << testing::PrintToString(lines());
}

INSTANTIATE_TEST_SUITE_P(Misuse, Refusals, ::testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal> &param) {
                             // Gives readable names such as
                             // Misuse/Refusals.OneLineWithTheValuesThenNone/SliderRange in place
                             // of an index.
                             return std::string(param.param.name);
                         });

// The kit's own silence: every refusal above, and a start-up, write not one line.
TEST_F(MisuseLog, DefaultLevelWritesNothing) {
    use_level(nullptr);
    init_surface();
    // With both surface and reader started, the start-up line would have everything it waits for,
    // so its absence is due to the level alone.
    quib_input_start();
    for (const Refusal &r : refusals()) r.provoke();
    EXPECT_TRUE(lines().empty()) << testing::PrintToString(lines());
    struct stat st {};
    EXPECT_NE(stat((root_.path() + "/log").c_str(), &st), 0) << "no log file is even opened";
}

// A refusal dropped at a higher level is told once the level comes down to DEBUG.
TEST_F(MisuseLog, RefusalAtInfoIsToldAfterTheLevelGoesDown) {
    use_level("INFO");
    quib_view_page_push(40);
    // Changed through the call, since a new value in the environment would no longer be read at
    // this point.
    quib_log_set_level(QUIB_LOG_DEBUG);
    quib_view_page_push(40);
    // One line tells both errors apart: 0 would mean that the dropped refusal had used up its
    // single telling, 2 that the INFO level had let it through.
    EXPECT_EQ(lines_of("quib_view_page_push").size(), 1u);
}

TEST_F(MisuseLog, RefusalsFromManyThreadsMakeOneLine) {
    use_level("DEBUG");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            // Eight threads with 200 calls each make 1600 reports of one refusal. Which call wins
            // is open, so only the number of lines is checked, not the value printed.
            for (int i = 0; i < 200; ++i)
                quib::log::misuse(quib::log::Misuse::sheet_open_null, "call %d", i);
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(lines_of("quib_sheet_open").size(), 1u);
}

// [SECTION] start-up line --------------------------------------------------------------------

std::vector<std::string> startup_lines(const std::vector<std::string> &all) {
    std::vector<std::string> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const std::string &l) {
        return l.find("] DEBUG start-up: ") != std::string::npos;
    });
    return out;
}

// The pattern selects by name, so a further test of the start-up line needs the StartUpLine prefix
// to be covered.
const quib::test::FreshProcessOnly kStartUpCases{
    "MisuseLog.StartUpLine*",
    "the touch reader starts once per process, and only its start tells the input half"};

TEST_F(MisuseLog, StartUpLineOfAMemorySurfaceWithoutInput) {
    use_level("DEBUG");
    init_surface();
    quib_input_start();
    const auto found = startup_lines(lines());
    ASSERT_EQ(found.size(), 1u) << testing::PrintToString(lines());
    // The frame buffer is looked for under the scratch root, where none exists, so the surface
    // falls back to memory whatever hardware the machine has. 480x720 at 16 bpp is what
    // init_surface gives without arguments.
    const std::string expected =
        "start-up: surface memory 480x720 at 16 bpp, because no frame buffer could be opened (" +
        root_.path() + "/dev/fb0: cannot be opened: No such file or directory); input none: no " +
        "input devices: nothing will arrive; inject events or run in the simulator";
    EXPECT_NE(found[0].find(expected), std::string::npos) << found[0];
}

// The reader may start before the surface: the line waits for both, and names the devices.
TEST_F(MisuseLog, StartUpLineNamesTheDevicesOpened) {
    use_level("DEBUG");
    const std::string dev = root_.file("dev/input/event2");
    // A named pipe takes the place of the input device, so the reader finds something to open
    // without real hardware.
    ASSERT_EQ(mkfifo(dev.c_str(), 0600), 0);
    quib_input_start();
    EXPECT_TRUE(startup_lines(lines()).empty());
    // A size unlike the default, so the checks below can tell which of the two surfaces the line
    // describes.
    init_surface(320, 480, 32);
    quib_ui_shutdown();
    // A second start with another surface must not add a line: the count stays 1 and the text
    // keeps 320x480 at 32 bpp.
    init_surface();
    const auto found = startup_lines(lines());
    ASSERT_EQ(found.size(), 1u) << testing::PrintToString(lines());
    EXPECT_NE(found[0].find("surface memory 320x480 at 32 bpp"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("; input " + dev), std::string::npos) << found[0];
}

} // namespace
