// quib_ui_theme: the readers of the device settings file, the four palettes (light and dark
// in styles 0 and 1), the light/dark mode with its daily schedule, the style, the background
// colours and the change listeners. The key=value scanning itself lives in quib_ui_vol.
//
// Sections: [SECTION] settings readers, [SECTION] palettes, [SECTION] state,
// [SECTION] loading, [SECTION] background, [SECTION] mode resolution, [SECTION] listeners,
// [SECTION] public API.
#include "quib_ui_theme.h"

#include "internal/quib_clock.h"
#include "internal/quib_path.h"
#include "internal/quib_settings.h"
#include "internal/quib_ui_theme_testing.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quib::theme {

// [SECTION] settings readers -------------------------------------------------------------------

namespace {
// Room for 31 characters and the terminator; a longer value is cut before it is converted.
constexpr int kIntValueBytes = 32;
} // namespace

// Returns 0 when the key is found, even with an empty value, and -1 otherwise. On -1 out is left
// untouched, so a caller must not read it without checking the result.
int get_setting_str(const char *key, char *out, int size) {
    if (!key || !out || size < 1) return -1;
    const FixedPath path = fixed_path(settings::kSettingsPath);
    settings::Value value;
    if (!path.ok || !settings::find(path.c_str(), key, value)) return -1;
    // One byte is kept back for the terminator: size 1 gives cap 0, and the result is an empty
    // string.
    const std::size_t cap = static_cast<std::size_t>(size) - 1;
    std::size_t n = 0;
    for (; n < cap && n < value.len; ++n) {
        const char c = value.text[n];
        // The value ends at the first line break, even when the text found runs on past it.
        if (c == '\n' || c == '\r') break;
        out[n] = c;
    }
    while (n > 0 && settings::is_blank(out[n - 1])) --n;
    out[n] = '\0';
    return 0;
}

// Writes *out only when the key is found, so callers store a default first and may ignore the
// result, as load_settings does with the dark period.
int get_setting_int(const char *key, int32_t *out) {
    char text[kIntValueBytes];
    if (!out || get_setting_str(key, text, sizeof text) != 0) return -1;
    *out = settings::to_int(text);
    return 0;
}

// [SECTION] palettes ---------------------------------------------------------------------------

namespace {

constexpr quib_theme kLight = {
    .bg = 0xE8EAF0,
    .fg = 0x1A1A2A,
    .accent = 0x2A5A8A,
    .fg_muted = 0x4A4F5A,
    .title_size = 28,
    .body_size = 20,
    .primary = 0x2A5A8A,
    .on_primary = 0xFFFFFF,
    .primary_container = 0xC9E2F5,
    .on_primary_container = 0x0A2B46,
    .secondary = 0x53626E,
    .on_secondary = 0xFFFFFF,
    .secondary_container = 0xD6E5F2,
    .on_secondary_container = 0x101E28,
    .tertiary = 0x635B78,
    .on_tertiary = 0xFFFFFF,
    .tertiary_container = 0xE9DEFB,
    .on_tertiary_container = 0x1E1734,
    .surface = 0xE8EAF0,
    .on_surface = 0x1A1A2A,
    .surface_variant = 0xDDE1EA,
    .on_surface_variant = 0x4A4F5A,
    .surface_container_lowest = 0xFFFFFF,
    .surface_container_low = 0xF2F3F7,
    .surface_container = 0xECEEF3,
    .surface_container_high = 0xE6E8EE,
    .surface_container_highest = 0xE1E3E9,
    .surface_dim = 0xD8DAE0,
    .surface_bright = 0xFFFFFF,
    .surface_tint = 0x2A5A8A,
    .outline = 0x74777F,
    .outline_variant = 0xC4C6D0,
    .scrim = 0x000000,
    .error = 0xBA1A1A,
    .on_error = 0xFFFFFF,
    .error_container = 0xFFDAD6,
    .on_error_container = 0x410002,
    .inverse_surface = 0x2F3036,
    .inverse_on_surface = 0xF0F0F5,
    .inverse_primary = 0xA6C8EE,
    .shadow = 0x000000,
    .radius = 12,
    .radius_large = 16,
    .radius_small = 8,
    .style = 0,
};

constexpr quib_theme kDark = {
    .bg = 0x141824,
    .fg = 0xFFFFFF,
    .accent = 0x4A6A9A,
    .fg_muted = 0x9AA4C8,
    .title_size = 28,
    .body_size = 20,
    .primary = 0x4A6A9A,
    .on_primary = 0xFFFFFF,
    .primary_container = 0x2A3A5C,
    .on_primary_container = 0xD5E4F5,
    .secondary = 0xB8C6D2,
    .on_secondary = 0x27323B,
    .secondary_container = 0x3A4650,
    .on_secondary_container = 0xD6E5F2,
    .tertiary = 0xCDC2E6,
    .on_tertiary = 0x372C52,
    .tertiary_container = 0x4E4269,
    .on_tertiary_container = 0xE9DEFB,
    .surface = 0x141824,
    .on_surface = 0xFFFFFF,
    .surface_variant = 0x2A2F3C,
    .on_surface_variant = 0x9AA4C8,
    .surface_container_lowest = 0x0F121C,
    .surface_container_low = 0x1C2030,
    .surface_container = 0x20253A,
    .surface_container_high = 0x262C44,
    .surface_container_highest = 0x2C334E,
    .surface_dim = 0x12151E,
    .surface_bright = 0x3A3E50,
    .surface_tint = 0x4A6A9A,
    .outline = 0x8B93A3,
    .outline_variant = 0x3E4450,
    .scrim = 0x000000,
    .error = 0xFFB4AB,
    .on_error = 0x690005,
    .error_container = 0x93000A,
    .on_error_container = 0xFFDAD6,
    .inverse_surface = 0xF0F0F5,
    .inverse_on_surface = 0x2F3036,
    .inverse_primary = 0xA6C8EE,
    .shadow = 0x000000,
    .radius = 12,
    .radius_large = 16,
    .radius_small = 8,
    .style = 0,
};

// Style 1 keeps the style-0 palette and changes only its primary hue and its rounder corners.
constexpr quib_theme style1_of(quib_theme t, uint32_t primary, uint32_t primary_container) {
    // t is a by-value copy, so the style-0 palette passed in is unchanged. These three fields hold
    // one and the same hue in the style-0 palettes too, and are kept equal here.
    t.accent = t.primary = t.surface_tint = primary;
    t.primary_container = primary_container;
    t.radius = 18;
    t.radius_large = 24;
    t.radius_small = 10;
    t.style = 1;
    return t;
}

// Style-major: [style][0 light, 1 dark].
constexpr quib_theme kPalettes[2][2] = {
    {kLight, kDark},
    {style1_of(kLight, 0x2A5AC8, 0xD6E1FA), style1_of(kDark, 0x4A7AE8, 0x2A3A6C)},
};

// The defaults of bg and surface, kept when the background names no known colour.
constexpr uint32_t kDefaultDarkBg = kDark.bg;
constexpr uint32_t kDefaultLightBg = kLight.bg;

// [SECTION] state ------------------------------------------------------------------------------

constexpr int kMaxListeners = 8;
constexpr int kSettingBytes = 64;

// The working copy of kPalettes, with the configured background applied. quib_theme_get hands out
// pointers into it, so a reload must rewrite it in place and never move it.
quib_theme g_theme[2][2];
// The stored mode, which may be QUIB_THEME_AUTO; resolve_mode turns it into light or dark.
int g_mode = QUIB_THEME_DARK;
// 1 dark, 0 light, the same numbers as QUIB_THEME_DARK and QUIB_THEME_LIGHT, so it can be stored
// in g_mode directly. In automatic mode it is the fallback when there is no dark period or no
// local time.
int g_manual = 1;
// Start and end of the dark period in minutes since midnight: 22:00 is 1320.
int g_dark_start = 0;
int g_dark_end = 0;
int g_loaded = 0;
int g_style = 0;
char g_background[kSettingBytes];
// The first g_nlisteners slots are in use without gaps; the slots after them are null.
quib_theme_listener g_listeners[kMaxListeners];
int g_nlisteners = 0;

int g_test_minutes = -1;    // >= 0 replaces the wall clock's time of day
time_t g_clock_second = -1; // the wall-clock second g_clock_minutes belongs to
int g_clock_minutes = -1;

// [SECTION] loading ----------------------------------------------------------------------------

using settings::skip_blanks;

// Whatever does not begin with "light" after leading blanks counts as dark, an empty value
// included. The comparison is case-sensitive.
int parse_manual(const char *value) {
    return skip_blanks(value).starts_with("light") ? 0 : 1;
}

void init_defaults() {
    std::memcpy(g_theme, kPalettes, sizeof g_theme);
}

void apply_background();

// Starts from the defaults, so a key missing from the file falls back to them and not to the value
// of an earlier load.
void load_settings() {
    g_manual = 1;
    g_mode = QUIB_THEME_DARK;
    g_dark_start = 0;
    g_dark_end = 0;

    char value[kSettingBytes];
    if (get_setting_str("display.theme", value, sizeof value) == 0) g_manual = parse_manual(value);
    // The whole value must be "auto"; a longer word that merely begins with it leaves the manual
    // choice in force.
    const bool is_auto = get_setting_str("display.theme_mode", value, sizeof value) == 0 &&
                         std::strcmp(value, "auto") == 0;
    g_mode = is_auto ? QUIB_THEME_AUTO : g_manual;
    get_setting_int("display.theme_dark_start", &g_dark_start);
    get_setting_int("display.theme_dark_end", &g_dark_end);

    g_style = 0;
    if (get_setting_str("ui.style", value, sizeof value) == 0 &&
        skip_blanks(value).starts_with("miui")) // "miuix" begins with it too
        g_style = 1;

    g_background[0] = '\0';
    if (get_setting_str("display.background", g_background, sizeof g_background) != 0)
        g_background[0] = '\0';

    // The palettes must be restored before the background is applied: the copy overwrites bg and
    // surface, and without it a background of an earlier load could not be told from a default.
    init_defaults();
    apply_background();
    g_loaded = 1;
}

void ensure_loaded() {
    if (!g_loaded) load_settings();
}

// [SECTION] background -------------------------------------------------------------------------

struct BgColours {
    // Dark comes first here, while g_theme has light at index 0.
    uint32_t dark, light;
};

struct BgName {
    const char *prefix;
    BgColours colours;
};

// Tried in this order; the first prefix that matches decides, whatever follows it.
// clang-format off
constexpr BgName kBgNames[] = {
    {"blue",       {0x0A1428, 0xE5EEFB}},
    {"green",      {0x0A2814, 0xE6F6E8}},
    {"white",      {0x141824, 0xFFFFFF}},
    {"lightblue",  {0x0A1428, 0xE5EEFB}},
    {"lightgreen", {0x0A2814, 0xE6F6E8}},
};
// clang-format on

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // Needed before the loop, which indexes b by the length of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, whatever the locale.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Matches by prefix and case: "blue2" gives the blue pair, "Blue" the defaults. "lightblue" is not
// caught by "blue", as the match is made at the start of the name.
BgColours bg_surfaces(const char *text) {
    const BgColours defaults{kDefaultDarkBg, kDefaultLightBg};
    // Asked before the colour names, so "blue.png" gives the defaults and not blue.
    if (bg_is_image(text)) return defaults; // the kit draws no background image itself
    const std::string_view name = skip_blanks(text);
    for (const BgName &known : kBgNames)
        if (name.starts_with(known.prefix)) return known.colours;
    return defaults;
}

void apply_background() {
    const BgColours c = bg_surfaces(g_background);
    // Both styles take the same background, and bg and surface are set together so that pages and
    // lists match.
    for (auto &style : g_theme) {
        style[0].bg = style[0].surface = c.light;
        style[1].bg = style[1].surface = c.dark;
    }
}

} // namespace

bool bg_is_image(const char *text) {
    if (!text) return false;
    const std::string_view name = skip_blanks(text);
    const std::size_t dot = name.rfind('.');
    // A name without a dot, or whose only dot is its first character, such as ".png", is no image.
    if (dot == std::string_view::npos || dot == 0) return false;
    // Runs from the last dot to the end, but only as many characters as the known extension has
    // are compared: "a.PNG" matches, and so does "a.png" with more text after it.
    const std::string_view ext = name.substr(dot);
    for (const std::string_view image : {".png", ".jpg", ".jpeg"})
        if (equal_ignoring_case(ext.substr(0, image.size()), image)) return true;
    return false;
}

// [SECTION] mode resolution --------------------------------------------------------------------

int now_min_of_day() {
    if (g_test_minutes >= 0) return g_test_minutes;
    // The theme is asked many times per frame; the local time is only worked out again when
    // the wall-clock second changes.
    const time_t now = wall_time();
    if (now != g_clock_second) {
        tm local{};
        // A failure leaves the cached second as it was, so the next call tries again; resolve_mode
        // takes -1 as a cue to use g_manual.
        if (!::localtime_r(&now, &local)) return -1;
        g_clock_second = now;
        // 0..1439: 21:30 gives 21 * 60 + 30 = 1290.
        g_clock_minutes = local.tm_hour * 60 + local.tm_min;
    }
    return g_clock_minutes;
}

// A negative value brings the wall clock back.
void set_time_of_day_for_test(int minutes) {
    g_test_minutes = minutes;
}

// g_theme is not touched here: with g_loaded at 0, the next call that needs the settings fills it
// again.
void reset_for_test() {
    g_mode = QUIB_THEME_DARK;
    g_manual = 1;
    g_dark_start = g_dark_end = 0;
    g_loaded = 0;
    g_style = 0;
    g_background[0] = '\0';
    std::fill_n(g_listeners, kMaxListeners, nullptr);
    g_nlisteners = 0;
    g_test_minutes = -1;
    g_clock_second = -1;
    g_clock_minutes = -1;
}

namespace {

int theme_should_dark(int now, int start, int end) {
    // Also the case when neither key is in the file, as both then stay 0.
    if (start == end) return g_manual; // no dark period
    // The start minute is dark, the end minute is light again: with 60 and 300, 60 and 299 are
    // dark, 300 is not.
    if (start < end) return start <= now && now < end;
    // With 1320 and 420 (22:00 to 7:00), 1380 passes the first test and 419 the second, while 420
    // and 720 fail both and are light.
    return now >= start || now < end; // the dark period wraps past midnight
}

int resolve_mode(int mode) {
    // Other values pass through unchecked; the callers compare the result with 1, so an unknown
    // mode ends up light.
    if (mode != QUIB_THEME_AUTO) return mode;
    const int now = now_min_of_day();
    if (now < 0) return g_manual;
    return theme_should_dark(now, g_dark_start, g_dark_end) ? 1 : 0;
}

// In automatic mode the address itself changes when the dark period begins or ends, so a caller
// that keeps the pointer stays on the old palette until it asks again.
const quib_theme *theme_current() {
    const int style = std::clamp(g_style, 0, 1);
    return &g_theme[style][resolve_mode(g_mode) == 1 ? 1 : 0];
}

// [SECTION] listeners --------------------------------------------------------------------------

// The count is read again before every call: a listener may remove itself or another one,
// and the entries visited follow the table as it is at that moment.
void broadcast() {
    for (int i = 0; i < g_nlisteners; ++i)
        if (g_listeners[i]) g_listeners[i](g_mode);
}

} // namespace

} // namespace quib::theme

using namespace quib::theme;

// [SECTION] public API -------------------------------------------------------------------------

extern "C" const quib_theme *quib_theme_get(void) {
    ensure_loaded();
    return theme_current();
}

extern "C" int quib_theme_get_mode(void) {
    ensure_loaded();
    return g_mode;
}

extern "C" void quib_theme_set_mode(int mode) {
    // Loading comes first, or the first later read of the settings would replace the mode set
    // here.
    ensure_loaded();
    // The cast turns a negative mode into a large number, so one comparison rejects both ends of
    // the range.
    if (static_cast<unsigned>(mode) > QUIB_THEME_AUTO || mode == g_mode) return;
    // Stored before the broadcast, so a listener that calls quib_theme_get already sees the new
    // palette.
    g_mode = mode;
    broadcast();
}

extern "C" void quib_theme_reload(void) {
    // Only marks the settings as stale; records handed out earlier keep their contents until a
    // later call runs ensure_loaded.
    g_loaded = 0;
}

extern "C" quib_theme quib_theme_defaults(int mode) {
    ensure_loaded();
    return g_theme[0][resolve_mode(mode) == 1 ? 1 : 0];
}

extern "C" int quib_ui_style(void) {
    ensure_loaded();
    return g_style;
}

extern "C" void quib_ui_set_style(int style) {
    style = std::clamp(style, 0, 1);
    // Compared after limiting, so asking for 5 while style 1 is current tells nobody.
    if (style == g_style) return;
    g_style = style;
    broadcast();
}

extern "C" void quib_theme_add_listener(quib_theme_listener fn) {
    if (!fn || g_nlisteners >= kMaxListeners) return;
    const auto end = g_listeners + g_nlisteners;
    // An fn is held at most once, so removing it once is enough.
    if (std::find(g_listeners, end, fn) != end) return;
    g_listeners[g_nlisteners++] = fn;
}

extern "C" void quib_theme_remove_listener(quib_theme_listener fn) {
    const auto end = g_listeners + g_nlisteners;
    // Null is never stored among the used slots, so a null fn is simply not found.
    const auto it = std::find(g_listeners, end, fn);
    if (it == end) return;
    *it = g_listeners[--g_nlisteners];
    // Clears the slot the last entry came from. Removing the first of three moves the third into
    // its place, so the order of registration is not kept.
    g_listeners[g_nlisteners] = nullptr;
}
