// The settings-file readers and the theme: string and integer lookups, the four palettes,
// the manual and timed modes, style, background colours, setters and listeners.
#include "quib_ui_theme.h"

#include "internal/quib_path.h"
#include "internal/quib_ui_theme_testing.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using quib::test::ScratchDir;
using namespace quib::theme;

// These asserts pin fields to their word positions, counted in four-byte words: surface is word
// 18, so it must sit at byte 72. A field inserted, removed or widened ahead of a pinned one stops
// the build instead of silently shifting the layout.
static_assert(offsetof(quib_theme, bg) == 0 * 4);
static_assert(offsetof(quib_theme, title_size) == 4 * 4);
static_assert(offsetof(quib_theme, surface) == 18 * 4);
static_assert(offsetof(quib_theme, outline) == 30 * 4);
static_assert(offsetof(quib_theme, error) == 33 * 4);
static_assert(offsetof(quib_theme, radius) == 41 * 4);
static_assert(offsetof(quib_theme, style) == 44 * 4);

// The path is written as on a device; the fixture's scratch root goes in front of it, both when a
// test writes the file and when the reader looks for it.
constexpr const char *kSettings = "/usr/data/quib/settings.conf";
// The backgrounds of the dark and light palettes while no background colour is chosen. Both styles
// share them, so a test can tell the brightness from bg alone.
constexpr uint32_t kDarkBg = 0x141824, kLightBg = 0xE8EAF0;

// Several tests write settings and then read the theme without a reload, or count calls from their
// own listeners alone. They therefore need to begin with a theme that is not loaded yet and an
// empty listener table.
class ThemeTest : public ::testing::Test {
  protected:
    // The root has to be in place before the first theme call, because that call may load the
    // settings file.
    void SetUp() override { quib::set_path_root(root_.path().c_str()); }
    // Minus one ends the fixed time of day, so the clock test, which uses no fixture, gets the
    // real time. The path root is dropped here while root_ still exists, since members are
    // destroyed after TearDown.
    void TearDown() override {
        set_time_of_day_for_test(-1);
        quib::set_path_root(nullptr);
    }
    // Replaces the settings file; the theme reads it at its next load.
    void settings(const std::string &text) { root_.write(kSettings, text); }
    // Needed wherever one test goes through several files: once the theme is loaded, writing the
    // file alone changes nothing.
    void reload_with(const std::string &text) {
        settings(text);
        quib_theme_reload();
    }

    // googletest builds a new fixture object for each test, so no settings file carries over from
    // one test to the next.
    ScratchDir root_;
};

// The palette the theme currently hands out, named by its style and brightness.
std::pair<uint32_t, bool> current_palette() {
    // White text marks a dark palette; the light ones use 0x1A1A2A in both styles. Judging by fg
    // rather than bg keeps the answer right when a background colour is set, as that recolours bg
    // but not fg.
    const quib_theme *t = quib_theme_get();
    return {t->style, t->fg == 0xFFFFFF};
}

// [SECTION] settings readers -------------------------------------------------------------------

struct StrCase {
    const char *name;
    // A std::string rather than a C string, so that a case can hold a NUL byte in the middle of a
    // line.
    std::string file; // empty: no settings file at all
    const char *key;
    // Handed to the reader as it stands, so zero and negative sizes reach it. No case may go above
    // the 256 bytes of the buffer in the loop below.
    int size;
    int rc;
    std::string value; // expected out; "<untouched>" when the reader must not write it
};

// A return of 0 means the key was found, even with an empty value; -1 must leave the output as it
// was. The cut comes before the trim: size 9 keeps eight characters, "abcdef" and two blanks, and
// trimming then leaves "abcdef".
TEST_F(ThemeTest, StringReaderLineRules) {
    // A long line is read in pieces of up to 159 characters, and each piece is treated as a line
    // of its own. With 159 characters of padding, the key that follows starts the second piece and
    // is found there.
    const std::string pad159(159, 'x');
    // In the last case the 19 characters of "display.background=" and 140 of b fill the first
    // piece exactly, so ZZZ falls into the next one and is lost. The NUL case gives its length,
    // 15, because a string built from the literal alone would stop at the NUL.
    const StrCase cases[] = {
        {"blanks everywhere", "  display.theme_mode =  auto  \n", "display.theme_mode", 64, 0,
         "auto"},
        {"tabs are blanks", "\tui.style\t=\tmiui \t\n", "ui.style", 64, 0, "miui"},
        {"other white space is not", "\vui.style=miui\n", "ui.style", 64, -1, "<untouched>"},
        {"exact length, shorter key first", "display.theme=light\ndisplay.theme_mode=auto\n",
         "display.theme", 64, 0, "light"},
        {"exact length, longer key first", "display.theme_mode=auto\ndisplay.theme=light\n",
         "display.theme", 64, 0, "light"},
        {"longer key only", "display.theme_mode=auto\n", "display.theme", 64, -1, "<untouched>"},
        {"shorter key only", "display.theme=light\n", "display.theme_mode", 64, -1, "<untouched>"},
        {"case matters", "Display.Theme=light\n", "display.theme", 64, -1, "<untouched>"},
        {"no comment syntax", "#display.theme=light\n", "display.theme", 64, -1, "<untouched>"},
        {"a blank inside the key", "display. theme=light\n", "display.theme", 64, -1,
         "<untouched>"},
        {"first match wins", "ui.style=a\nui.style=b\n", "ui.style", 64, 0, "a"},
        {"first = splits", "display.background=a=b\n", "display.background", 64, 0, "a=b"},
        {"quotes are part of the value", "display.background=\"blue\"\n", "display.background", 64,
         0, "\"blue\""},
        {"empty value is found", "ui.style=\n", "ui.style", 64, 0, ""},
        {"blank value is found empty", "ui.style= \t \n", "ui.style", 64, 0, ""},
        {"carriage return ends the value", "ui.style=mi\rui\n", "ui.style", 64, 0, "mi"},
        {"CRLF", "ui.style=miui \r\n", "ui.style", 64, 0, "miui"},
        {"no final line feed", "ui.style=miui", "ui.style", 64, 0, "miui"},
        {"NUL byte ends the line", std::string("ui.style=mi\0ui\n", 15), "ui.style", 64, 0, "mi"},
        {"cut to size - 1, then trimmed", "display.background=abcdef  gh\n", "display.background",
         9, 0, "abcdef"},
        {"size 1 gives the empty string", "ui.style=miui\n", "ui.style", 1, 0, ""},
        {"size 0 is refused", "ui.style=miui\n", "ui.style", 0, -1, "<untouched>"},
        {"negative size is refused", "ui.style=miui\n", "ui.style", -1, -1, "<untouched>"},
        {"missing file", "", "ui.style", 64, -1, "<untouched>"},
        {"key in the tail piece of a 200-character line",
         pad159 + "ui.style=miui" + std::string(200 - 159 - 13, ' ') + "\n", "ui.style", 64, 0,
         "miui"},
        {"value cut at the end of the first piece",
         "display.background=" + std::string(140, 'b') + "ZZZ\n", "display.background", 200, 0,
         std::string(140, 'b')},
    };
    for (const StrCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root_.file(kSettings);
        // The file of the case before is removed first, so that a case with an empty file text
        // really runs without a settings file.
        std::remove(path.c_str());
        if (!c.file.empty()) settings(c.file);
        char out[256];
        // The marker shows whether the reader wrote to the buffer at all, which an empty buffer
        // could not tell apart from an empty value.
        std::strcpy(out, "<untouched>");
        EXPECT_EQ(get_setting_str(c.key, out, c.size), c.rc);
        EXPECT_EQ(out, c.value);
    }
}

TEST_F(ThemeTest, IntegerReaderConvertsLikeAtoi) {
    // A key that is present counts as found whatever its value: "abc", "- 5" and the empty value
    // all give 0 with return code 0. Numbers too large for 32 bits stop at the limit instead of
    // wrapping, so 99999999999 gives INT32_MAX.
    struct {
        const char *value;
        int rc;
        int32_t expected;
    } const cases[] = {
        {"1200", 0, 1200},
        {"  -5", 0, -5},
        {"+7", 0, 7},
        {"12abc", 0, 12},
        {"abc", 0, 0},
        {"", 0, 0},
        {"- 5", 0, 0},
        {"2147483647", 0, INT32_MAX},
        {"-2147483648", 0, INT32_MIN},
        {"99999999999", 0, INT32_MAX},
        {"-99999999999", 0, INT32_MIN},
        {"0000000000000000000000000000000"
         "7",
         0, 0}, // only 31 characters are considered
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        settings(std::string("display.theme_dark_start=") + c.value + "\n");
        // A value no case expects, so an output that was never written fails the comparison
        // instead of passing as 0.
        int32_t out = -77;
        EXPECT_EQ(get_setting_int("display.theme_dark_start", &out), c.rc);
        EXPECT_EQ(out, c.expected);
    }
    // The file left by the last case holds only the start key, so the end key is absent: the
    // reader must return -1 and leave the caller's value alone.
    int32_t out = -77;
    EXPECT_EQ(get_setting_int("display.theme_dark_end", &out), -1);
    EXPECT_EQ(out, -77);
}

// The reader against a plain fgets loop over random files whose lines straddle the piece
// size and the read chunks, with blanks, extra "=" and repeated keys.
std::string reference_lookup(const std::string &path, const std::string &key, bool &found) {
    found = false;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return {};
    // The buffer size sets the piece size: fgets stores at most 159 characters and a NUL, and the
    // rest of a longer line comes back from the next call as if it were a new line.
    char line[160];
    std::string result;
    while (std::fgets(line, sizeof line, f)) {
        char *eq = std::strchr(line, '=');
        // A piece without "=" cannot hold a key, so the tail of a long value is usually passed
        // over here. A tail that does contain "=" is tried as a line like the others.
        if (!eq) continue;
        std::string k(line, eq);
        k.erase(0, k.find_first_not_of(" \t"));
        // For a key made of blanks alone the search gives npos, and npos + 1 wraps to 0, so the
        // erase starts at 0 and leaves the key empty.
        k.erase(k.find_last_not_of(" \t") + 1);
        if (k != key) continue;
        std::string v(eq + 1);
        // Leading blanks go before the cut below, so they do not count towards its 63 characters.
        v.erase(0, std::min(v.size(), v.find_first_not_of(" \t")));
        // 63 is the 64-byte buffer of the test that uses this, less its NUL. A carriage return or
        // line feed ends the value earlier. The two sizes must be changed together.
        v = v.substr(0, std::min(v.find_first_of("\r\n"), std::size_t{63}));
        // Trailing blanks go last, because the cut can itself leave blanks at the end. A value of
        // blanks alone is erased from 0 and stays found, but empty.
        v.erase(v.find_last_not_of(" \t") == std::string::npos ? 0 : v.find_last_not_of(" \t") + 1);
        result = v;
        found = true;
        // Stopping here makes the first of several equal keys win.
        break;
    }
    std::fclose(f);
    return result;
}

TEST_F(ThemeTest, StringReaderMatchesAnFgetsReference) {
    // The fixed seed makes a failure repeat: the round number in the trace leads to the same file
    // on the next run.
    std::mt19937 rng(12345);
    // Some keys are the beginning of others, so a reader that compared only a prefix would return
    // the wrong line. "a" and "ab" can also arise by chance from the alphabet below, as keys
    // inside the tail of a long line.
    const char *keys[] = {"a", "ab", "ui.style", "display.theme", "display.theme_mode"};
    const char alphabet[] = "ab =\t\r.xyz";
    // Gives 0 to n - 1, so n must be above zero: pick(3) yields no, one or two leading blanks.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 300; ++round) {
        std::string file;
        for (int lines = 0, n = pick(12); lines < n; ++lines) {
            std::string line =
                std::string(pick(3), ' ') + keys[pick(5)] + std::string(pick(2), '\t');
            line += '=';
            // Half the values are short, 10 to 49 characters, and half are 140 to 179. With the
            // key in front, the long ones fall on either side of the 159-character piece. The -1
            // keeps the alphabet's closing NUL out of the file.
            for (int len = 140 + pick(40) - (pick(2) ? 130 : 0); len > 0; --len)
                line += alphabet[pick(sizeof alphabet - 1)];
            file += line + "\n";
        }
        settings(file);
        // Keys that the file does not contain are looked up as well, so both sides must also agree
        // on what is missing.
        for (const char *key : keys) {
            SCOPED_TRACE(testing::Message() << "round " << round << " key " << key);
            bool found = false;
            const std::string expected = reference_lookup(root_.file(kSettings), key, found);
            char out[64] = "<untouched>";
            // ASSERT ends the test at the first disagreement; the remaining lookups of 300 rounds
            // would only bury it.
            ASSERT_EQ(get_setting_str(key, out, sizeof out), found ? 0 : -1);
            ASSERT_EQ(std::string(out), found ? expected : "<untouched>");
        }
    }
}

// [SECTION] loading and palettes ---------------------------------------------------------------

TEST_F(ThemeTest, NoSettingsFileGivesDarkStyleZero) {
    // This first access loads the theme. With no file to read it falls back to the dark palette in
    // style 0, which the checks below take from the same load.
    EXPECT_EQ(quib_theme_get()->bg, kDarkBg);
    EXPECT_EQ(quib_theme_get_mode(), QUIB_THEME_DARK);
    EXPECT_EQ(quib_ui_style(), 0);
    EXPECT_EQ(quib_theme_get()->primary, 0x4A6A9Au);
}

TEST_F(ThemeTest, ModeAndStyleFromSettings) {
    // Theme and style go by how the value begins, in lower case: lightblue is light and miuix is
    // style 1, but Light, ligh and xmiui are not. The mode has to be exactly auto once its blanks
    // are trimmed, so autox leaves the choice to display.theme.
    struct {
        const char *file;
        int mode;
        int style;
    } const cases[] = {
        {"", QUIB_THEME_DARK, 0},
        {"display.theme=light\n", QUIB_THEME_LIGHT, 0},
        {"display.theme=  light mode\n", QUIB_THEME_LIGHT, 0},
        {"display.theme=lightblue\n", QUIB_THEME_LIGHT, 0},
        {"display.theme=Light\n", QUIB_THEME_DARK, 0},
        {"display.theme=\n", QUIB_THEME_DARK, 0},
        {"display.theme=ligh\n", QUIB_THEME_DARK, 0},
        {"display.theme=light\ndisplay.theme_mode=manual\n", QUIB_THEME_LIGHT, 0},
        {"display.theme=light\ndisplay.theme_mode=  auto \n", QUIB_THEME_AUTO, 0},
        {"display.theme_mode=Auto\n", QUIB_THEME_DARK, 0},
        {"display.theme=light\ndisplay.theme_mode=autox\n", QUIB_THEME_LIGHT, 0},
        {"ui.style=miuix\n", QUIB_THEME_DARK, 1},
        {"ui.style=  miui\n", QUIB_THEME_DARK, 1},
        {"ui.style=miui-lite\n", QUIB_THEME_DARK, 1},
        {"ui.style=MIUI\n", QUIB_THEME_DARK, 0},
        {"ui.style=mi\n", QUIB_THEME_DARK, 0},
        {"ui.style=xmiui\n", QUIB_THEME_DARK, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        reload_with(c.file);
        EXPECT_EQ(quib_theme_get_mode(), c.mode);
        EXPECT_EQ(quib_ui_style(), c.style);
        // The style is kept as a setting and also as a word inside the palette handed out; the two
        // must agree after a reload.
        EXPECT_EQ(quib_theme_get()->style, static_cast<uint32_t>(c.style));
    }
}

// The reference leads into the theme's own storage, which later calls can rewrite, so callers copy
// the struct before they ask for the next palette.
const quib_theme &palette(int style, int mode) {
    quib_ui_set_style(style);
    quib_theme_set_mode(mode);
    return *quib_theme_get();
}

TEST_F(ThemeTest, FourPalettes) {
    // The first call asks for style 0, which a load without settings gives too. Starting with
    // style 1 would not do here, because a style set before the first load is replaced by it.
    const quib_theme light0 = palette(0, QUIB_THEME_LIGHT);
    const quib_theme dark0 = palette(0, QUIB_THEME_DARK);
    const quib_theme light1 = palette(1, QUIB_THEME_LIGHT);
    const quib_theme dark1 = palette(1, QUIB_THEME_DARK);

    struct Word {
        // A pointer to member lets one loop check any field, and lets the style 1 table below
        // write its values into a copy of the palette.
        uint32_t quib_theme::*field;
        uint32_t light, dark;
    };
    const Word style0[] = {
        {&quib_theme::bg, 0xE8EAF0, 0x141824},
        {&quib_theme::fg, 0x1A1A2A, 0xFFFFFF},
        {&quib_theme::fg_muted, 0x4A4F5A, 0x9AA4C8},
        {&quib_theme::title_size, 28, 28},
        {&quib_theme::body_size, 20, 20},
        {&quib_theme::primary, 0x2A5A8A, 0x4A6A9A},
        {&quib_theme::primary_container, 0xC9E2F5, 0x2A3A5C},
        {&quib_theme::on_secondary, 0xFFFFFF, 0x27323B},
        {&quib_theme::on_tertiary_container, 0x1E1734, 0xE9DEFB},
        {&quib_theme::on_surface, 0x1A1A2A, 0xFFFFFF},
        {&quib_theme::surface_container_lowest, 0xFFFFFF, 0x0F121C},
        {&quib_theme::surface_container_highest, 0xE1E3E9, 0x2C334E},
        {&quib_theme::surface_tint, 0x2A5A8A, 0x4A6A9A},
        {&quib_theme::outline, 0x74777F, 0x8B93A3},
        {&quib_theme::outline_variant, 0xC4C6D0, 0x3E4450},
        {&quib_theme::error, 0xBA1A1A, 0xFFB4AB},
        {&quib_theme::on_error_container, 0x410002, 0xFFDAD6},
        {&quib_theme::inverse_primary, 0xA6C8EE, 0xA6C8EE},
        {&quib_theme::radius, 12, 12},
        {&quib_theme::radius_large, 16, 16},
        {&quib_theme::radius_small, 8, 8},
        {&quib_theme::style, 0, 0},
    };
    for (const Word &w : style0) {
        EXPECT_EQ(light0.*w.field, w.light);
        EXPECT_EQ(dark0.*w.field, w.dark);
    }

    // Style 1 differs from style 0 in these words only.
    const Word style1[] = {
        {&quib_theme::accent, 0x2A5AC8, 0x4A7AE8},
        {&quib_theme::primary, 0x2A5AC8, 0x4A7AE8},
        {&quib_theme::surface_tint, 0x2A5AC8, 0x4A7AE8},
        {&quib_theme::primary_container, 0xD6E1FA, 0x2A3A6C},
        {&quib_theme::radius, 18, 18},
        {&quib_theme::radius_large, 24, 24},
        {&quib_theme::radius_small, 10, 10},
        {&quib_theme::style, 1, 1},
    };
    // The expected palettes start as copies of the style 0 ones and take over just the words in
    // the table. A word that style 1 changes without being listed therefore shows up as a
    // difference.
    quib_theme expect_light1 = light0, expect_dark1 = dark0;
    for (const Word &w : style1) {
        expect_light1.*w.field = w.light;
        expect_dark1.*w.field = w.dark;
    }
    // Comparing the bytes covers the fields that neither table names. It relies on the struct
    // having no padding, as a plain run of 32-bit words has none.
    EXPECT_EQ(std::memcmp(&light1, &expect_light1, sizeof light1), 0);
    EXPECT_EQ(std::memcmp(&dark1, &expect_dark1, sizeof dark1), 0);
}

TEST_F(ThemeTest, StyleOneDoesNotReachTheDefaults) {
    // With style 1 active, the defaults must still be those of style 0: radius_large is 24 in the
    // current theme and 16 in the defaults.
    settings("ui.style=miuix\ndisplay.theme=light\n");
    EXPECT_EQ(quib_theme_get()->radius_large, 24u);
    EXPECT_EQ(quib_theme_get()->primary, 0x2A5AC8u);
    const quib_theme light = quib_theme_defaults(QUIB_THEME_LIGHT);
    EXPECT_EQ(light.radius_large, 16u);
    EXPECT_EQ(light.primary, 0x2A5A8Au);
    EXPECT_EQ(quib_theme_defaults(QUIB_THEME_DARK).primary, 0x4A6A9Au);
    EXPECT_EQ(quib_theme_defaults(7).fg, 0x1A1A2Au);  // not a mode: light
    EXPECT_EQ(quib_theme_defaults(-1).fg, 0x1A1A2Au); // not a mode: light
    // The schedule is dark from minute 1200 (20:00) to 420 (07:00). 23:00 lies inside it and 12:00
    // outside, and the defaults for the auto mode follow the clock between the two checks without
    // a reload.
    set_time_of_day_for_test(23 * 60);
    reload_with("display.theme_mode=auto\ndisplay.theme_dark_start=1200\n"
                "display.theme_dark_end=420\n");
    EXPECT_EQ(quib_theme_defaults(QUIB_THEME_AUTO).fg, 0xFFFFFFu);
    set_time_of_day_for_test(12 * 60);
    EXPECT_EQ(quib_theme_defaults(QUIB_THEME_AUTO).fg, 0x1A1A2Au);
}

TEST_F(ThemeTest, SettingsAreReadOnlyWhenLoading) {
    settings("display.theme=light\nui.style=miui\n");
    const quib_theme *light = quib_theme_get();
    EXPECT_EQ(light->bg, kLightBg);
    settings("display.theme=dark\ndisplay.background=green\n");
    EXPECT_EQ(quib_theme_get(), light); // no reload: the file is not read again
    EXPECT_EQ(quib_theme_get()->bg, kLightBg);
    // The reload makes dark current, but the pointer taken earlier stays on the light palette. A
    // caller that keeps it sees new colours, not the change of mode, and has to call
    // quib_theme_get again for that.
    quib_theme_reload();
    EXPECT_EQ(quib_theme_get_mode(), QUIB_THEME_DARK);
    EXPECT_EQ(quib_ui_style(), 0);
    EXPECT_EQ(quib_theme_get()->bg, 0x0A2814u);
    EXPECT_EQ(light->bg, 0xE6F6E8u); // the same storage, recoloured by the reload
}

TEST_F(ThemeTest, ReloadReplacesRuntimeChanges) {
    settings("display.theme=dark\n");
    quib_theme_set_mode(QUIB_THEME_LIGHT);
    quib_ui_set_style(1);
    EXPECT_EQ(quib_theme_get_mode(), QUIB_THEME_LIGHT);
    // The file still says dark and names no style, so the reload undoes both setters: runtime
    // changes are not written back to it.
    quib_theme_reload();
    EXPECT_EQ(quib_theme_get_mode(), QUIB_THEME_DARK);
    EXPECT_EQ(quib_ui_style(), 0);
}

TEST_F(ThemeTest, StyleSetBeforeTheFirstLoadIsReplaced) {
    settings("ui.style=classic\n");
    // Nothing is loaded at this point. The read below brings in the file, and "classic" does not
    // begin with miui, so the style ends as 0.
    quib_ui_set_style(1);
    EXPECT_EQ(quib_ui_style(), 0);
}

// [SECTION] schedule ---------------------------------------------------------------------------

TEST_F(ThemeTest, AutoScheduleFollowsTheTimeOfDay) {
    // Times are minutes since midnight; the start belongs to the dark period and the end does not.
    // With 1200 and 420, minute 419 is dark and 420 light, 1199 light and 1200 dark. A start after
    // the end means the period runs over midnight.
    struct {
        const char *schedule;
        int minute;
        bool dark;
    } const cases[] = {
        // Dark from 20:00 to 07:00, wrapping past midnight.
        {"display.theme_dark_start=1200\ndisplay.theme_dark_end=420\n", 23 * 60, true},
        {"display.theme_dark_start=1200\ndisplay.theme_dark_end=420\n", 0, true},
        {"display.theme_dark_start=1200\ndisplay.theme_dark_end=420\n", 6 * 60 + 59, true},
        {"display.theme_dark_start=1200\ndisplay.theme_dark_end=420\n", 7 * 60, false},
        {"display.theme_dark_start=1200\ndisplay.theme_dark_end=420\n", 12 * 60, false},
        {"display.theme_dark_start=1200\ndisplay.theme_dark_end=420\n", 19 * 60 + 59, false},
        {"display.theme_dark_start=1200\ndisplay.theme_dark_end=420\n", 20 * 60, true},
        // Dark from 08:00 to 18:00.
        {"display.theme_dark_start=480\ndisplay.theme_dark_end=1080\n", 7 * 60 + 59, false},
        {"display.theme_dark_start=480\ndisplay.theme_dark_end=1080\n", 8 * 60, true},
        {"display.theme_dark_start=480\ndisplay.theme_dark_end=1080\n", 17 * 60 + 59, true},
        {"display.theme_dark_start=480\ndisplay.theme_dark_end=1080\n", 18 * 60, false},
        {"display.theme_dark_start=480\ndisplay.theme_dark_end=1080\n", 0, false},
        // No dark period: the manual choice decides.
        {"display.theme_dark_start=600\ndisplay.theme_dark_end=600\ndisplay.theme=light\n", 10 * 60,
         false},
        {"display.theme_dark_start=600\ndisplay.theme_dark_end=600\n", 3 * 60, true},
        {"display.theme=light\n", 10 * 60, false}, // both absent: 0 and 0
        {"", 10 * 60, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.schedule << "at minute " << c.minute);
        set_time_of_day_for_test(c.minute);
        reload_with(std::string("display.theme_mode=auto\n") + c.schedule);
        // The mode stays auto even where the schedule is empty and the manual choice picks the
        // palette.
        EXPECT_EQ(quib_theme_get_mode(), QUIB_THEME_AUTO);
        EXPECT_EQ(quib_theme_get()->bg, c.dark ? kDarkBg : kLightBg);
    }
}

TEST_F(ThemeTest, AutoSwitchesAtTheBoundaryWithoutReload) {
    // Style 1 is set as well, to show that the change at the boundary swaps the brightness and
    // keeps the style.
    settings("display.theme_mode=auto\ndisplay.theme_dark_start=1200\n"
             "display.theme_dark_end=420\nui.style=miui\n");
    set_time_of_day_for_test(6 * 60 + 59);
    EXPECT_EQ(current_palette(), std::make_pair(1u, true));
    set_time_of_day_for_test(7 * 60);
    EXPECT_EQ(current_palette(), std::make_pair(1u, false));
}

TEST(ThemeClock, TimeOfDayComesFromTheLocalWallClock) {
    // The minute can turn between the two readings of the clock. Such an attempt proves nothing
    // and is repeated, up to three in all.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const time_t before = time(nullptr);
        const int minutes = now_min_of_day();
        tm local{};
        localtime_r(&before, &local);
        if (time(nullptr) / 60 != before / 60) continue; // a minute passed meanwhile
        EXPECT_EQ(minutes, local.tm_hour * 60 + local.tm_min);
        return;
    }
}

// [SECTION] background -------------------------------------------------------------------------

TEST_F(ThemeTest, BackgroundRecoloursBgAndSurfaceInBothStyles) {
    // Colours go by how the value begins, so bluebird and blue.txt are blue; capitals and quotes
    // do not match. White keeps the usual dark background, 0x141824, and changes just the light
    // one, from 0xE8EAF0 to 0xFFFFFF.
    struct {
        const char *value;
        uint32_t dark, light;
    } const cases[] = {
        {"blue", 0x0A1428, 0xE5EEFB},
        {"bluebird", 0x0A1428, 0xE5EEFB},
        {"  green", 0x0A2814, 0xE6F6E8},
        {"white", 0x141824, 0xFFFFFF},
        {"lightblue", 0x0A1428, 0xE5EEFB},
        {"lightgreen", 0x0A2814, 0xE6F6E8},
        {"Blue", kDarkBg, kLightBg},
        {"\"blue\"", kDarkBg, kLightBg},
        {"red", kDarkBg, kLightBg},
        {"", kDarkBg, kLightBg},
        {"/data/wall.JPG", kDarkBg, kLightBg},
        {"blue.png", kDarkBg, kLightBg}, // an image, whatever its name begins with
        {"blue.txt", 0x0A1428, 0xE5EEFB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        reload_with(std::string("display.background=") + c.value + "\n");
        // One pair of expected colours serves both rounds, since the background does not depend on
        // the style.
        for (int style = 0; style < 2; ++style) {
            const quib_theme light = palette(style, QUIB_THEME_LIGHT);
            const quib_theme dark = palette(style, QUIB_THEME_DARK);
            EXPECT_EQ(light.bg, c.light);
            EXPECT_EQ(light.surface, c.light);
            EXPECT_EQ(dark.bg, c.dark);
            EXPECT_EQ(dark.surface, c.dark);
            EXPECT_EQ(light.surface_container, 0xECEEF3u); // nothing else changes
        }
        // The defaults take on the background colour too, although they ignore the chosen style.
        EXPECT_EQ(quib_theme_defaults(QUIB_THEME_LIGHT).bg, c.light);
        EXPECT_EQ(quib_theme_defaults(QUIB_THEME_DARK).surface, c.dark);
    }
}

TEST(ThemeBackground, ImageNames) {
    // The ending after the last dot decides, in either case: a.b.png is an image and a.png.txt is
    // not. A longer ending such as jpegx still passes. There must be a name before the dot, and
    // leading blanks do not count as one.
    struct {
        const char *text;
        bool image;
    } const cases[] = {
        {"wall.png", true},   {"wall.PNG", true},   {"/data/wall.JPG", true}, {"a.Jpeg", true},
        {"wall.jpegx", true}, {"  x.jpg", true},    {"a.b.png", true},        {"wall.jp", false},
        {"wall.gif", false},  {".png", false},      {"  .png", false},        {"wall", false},
        {"", false},          {"a.png.txt", false}, {"wall.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bg_is_image(c.text), c.image);
    }
}

// [SECTION] setters and listeners --------------------------------------------------------------

std::vector<std::pair<int, int>> g_calls; // (listener number, mode)

// Listeners are told apart by function address, and their one argument is the mode. Each N makes a
// separate function that records its own number.
template <int N> void listener(int mode) {
    g_calls.emplace_back(N, mode);
}

// Taking the record also empties it, so a check sees just the calls since the one before. The
// record is global and the fixture does not clear it, so a test has to take its last calls before
// it ends.
std::vector<std::pair<int, int>> take_calls() {
    return std::exchange(g_calls, {});
}

using Calls = std::vector<std::pair<int, int>>;

TEST_F(ThemeTest, SetModeTellsListenersOfRealChangesOnly) {
    settings("display.theme=light\n");
    quib_theme_add_listener(listener<1>);
    quib_theme_add_listener(listener<2>);
    // Values outside the three modes are ignored, not clamped as styles are. The theme is also
    // loaded during these calls, after the listeners were added, and that load must not notify
    // them.
    quib_theme_set_mode(3);
    quib_theme_set_mode(-1);
    quib_theme_set_mode(QUIB_THEME_LIGHT); // the current mode
    EXPECT_EQ(take_calls(), Calls{});
    EXPECT_EQ(quib_theme_get_mode(), QUIB_THEME_LIGHT);

    quib_theme_set_mode(QUIB_THEME_DARK);
    EXPECT_EQ(take_calls(), (Calls{{1, 1}, {2, 1}}));
    EXPECT_EQ(quib_theme_get()->bg, kDarkBg);
    quib_theme_set_mode(QUIB_THEME_AUTO); // listeners get the stored mode, not the resolved one
    EXPECT_EQ(take_calls(), (Calls{{1, 2}, {2, 2}}));
}

TEST_F(ThemeTest, SetStyleClampsAndTellsListeners) {
    quib_theme_add_listener(listener<1>);
    // This read also loads the theme. Without it the style set next would be replaced by the first
    // load.
    EXPECT_EQ(quib_ui_style(), 0);
    // 5 becomes 1 and -2 becomes 0. Listeners are told of a style change with the current mode as
    // argument, not the style, which is why both notices carry dark.
    quib_ui_set_style(5);
    EXPECT_EQ(quib_ui_style(), 1);
    EXPECT_EQ(take_calls(), (Calls{{1, QUIB_THEME_DARK}}));
    quib_ui_set_style(1);
    EXPECT_EQ(take_calls(), Calls{});
    quib_ui_set_style(-2);
    EXPECT_EQ(quib_ui_style(), 0);
    EXPECT_EQ(take_calls(), (Calls{{1, QUIB_THEME_DARK}}));
}

TEST_F(ThemeTest, ListenerTable) {
    quib_theme_add_listener(listener<1>);
    quib_theme_add_listener(listener<2>);
    quib_theme_add_listener(listener<3>);
    quib_theme_add_listener(listener<2>); // already there
    quib_theme_add_listener(nullptr);
    // The table goes from 1, 2, 3 to 3, 2, so after a removal the listeners are no longer called
    // in the order they were added.
    quib_theme_remove_listener(listener<1>); // the last entry takes its place
    quib_theme_remove_listener(listener<9>); // absent
    quib_theme_set_mode(QUIB_THEME_LIGHT);
    EXPECT_EQ(take_calls(), (Calls{{3, 0}, {2, 0}}));

    // Two entries remain, and listeners 4 to 9 bring the table to its limit of eight. The next one
    // is dropped without disturbing those already there.
    quib_theme_add_listener(listener<4>);
    quib_theme_add_listener(listener<5>);
    quib_theme_add_listener(listener<6>);
    quib_theme_add_listener(listener<7>);
    quib_theme_add_listener(listener<8>);
    quib_theme_add_listener(listener<9>);
    quib_theme_add_listener(listener<10>); // a ninth: the table is full
    quib_theme_set_mode(QUIB_THEME_DARK);
    EXPECT_EQ(take_calls(),
              (Calls{{3, 1}, {2, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}));
}

void removes_itself(int mode) {
    // Recorded under 0, a number no listener in these tests uses, and before the table is altered.
    g_calls.emplace_back(0, mode);
    quib_theme_remove_listener(removes_itself);
    quib_theme_add_listener(listener<5>);
}

TEST_F(ThemeTest, BroadcastFollowsTheTableAsItChanges) {
    quib_theme_add_listener(removes_itself);
    quib_theme_add_listener(listener<1>);
    quib_theme_add_listener(listener<2>);
    // The last entry moves into the remover's slot, which the broadcast has passed; the
    // listener added meanwhile is visited because the count is read again.
    quib_theme_set_mode(QUIB_THEME_LIGHT);
    // The table starts as remover, 1, 2. The removal makes it 2, 1 and the addition 2, 1, 5, while
    // the walk goes on at the second slot and calls 1 and 5. Listener 2 now sits in the first slot
    // and misses this round.
    EXPECT_EQ(take_calls(), (Calls{{0, 0}, {1, 0}, {5, 0}}));
    // The table is no longer altered during this broadcast, so it shows the order the first one
    // left behind, and listener 2 is called again.
    quib_theme_set_mode(QUIB_THEME_DARK);
    EXPECT_EQ(take_calls(), (Calls{{2, 1}, {1, 1}, {5, 1}}));
}

} // namespace
