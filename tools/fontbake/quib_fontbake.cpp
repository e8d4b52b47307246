// quib-fontbake: bakes a TrueType or OpenType font into the kit's font files, an index of
// strikes, glyphs and kerning pairs (quib_font_format.h) and a PNG of 8-bit grey coverage.
// This file reads the command line, decides which strikes to bake and refuses fonts that would
// not fit the kit's rows; rendering, packing and writing are the other quib_fontbake_*.cpp.
#include "quib_fontbake.h"

#include "../../font/quib_font_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

namespace {

using fontbake::Strike;
using fontbake::StrikeSize;

// Goes to stdout for a help request and to stderr after a bad command line. Its sizes, the pixel
// table and the limit of 27 are written out by hand, so they have to change together with the
// constants and the formula below.
constexpr const char kUsage[] =
    "usage: quib-fontbake --font FILE [--chars LIST] [--freq LIST --top N]\n"
    "                     --out-png FILE.png --out-idx FILE.idx [--sizes N[:P0/P1/P2][,...]]\n"
    "\n"
    "Renders the characters of LIST from the font FILE (FreeType, 8-bit coverage, hinted) at\n"
    "one pixel size per tier (0..2) and nominal size, and writes the index and the image.\n"
    "\n"
    "Nominal sizes are the kit's text sizes: 20 (body, status bar, keyboard) and 28 (title)\n"
    "are always baked. Tier t draws nominal size N at round(N * (8 + t) / 10) pixels:\n"
    "    nominal 20:  tier 0 16 px   tier 1 18 px   tier 2 20 px\n"
    "    nominal 28:  tier 0 22 px   tier 1 25 px   tier 2 28 px\n"
    "--sizes adds nominal sizes (N) or sets their pixel sizes per tier (N:P0/P1/P2), e.g.\n"
    "--sizes 14,28:22/24/26. At nominal 20 a line (ascent + descent, each rounded up) must be\n"
    "at most 27 pixels at every tier: the status bar has 28 rows and a two-line list row of 56\n"
    "holds two lines and 2 pixels. A font that breaks it is refused.\n"
    "\n"
    "LIST is UTF-8 text: words separated by blanks; U+XXXX is one code point, U+XXXX-U+YYYY a\n"
    "range, any other word adds its characters as they are; a line starting with a lone '#' is\n"
    "a comment.\n"
    "--freq LIST names characters most frequent first, in the same grammar (one or more a\n"
    "line; a character's first occurrence is its rank): the first N of them that the font has\n"
    "are baked, those it lacks are skipped and counted. With --chars too, both sets are baked.\n"
    "One of --chars and --freq is needed. The space and U+FFFD are added when the font has\n"
    "them. The glyph the font draws for what it lacks (its glyph 0, or a box when that is\n"
    "empty) has code point 0.\n"
    "Kerning comes from GPOS through HarfBuzz, or from the kern table when the font has no GPOS\n"
    "lookups.\n";

// [SECTION] sizes -------------------------------------------------------------------------------

// Each tier adds a tenth of the nominal size, and tier 2 draws at the nominal size itself: the
// theme's sizes keep their ratio at every tier. The body size's 27-row line then admits fonts
// whose ascent and descent together are up to about 1.3 em (DejaVu Sans: 1.16 em, a 24-pixel
// line at tier 2, 19 at tier 0).
constexpr int tier_pixel_size(int nominal, int tier) {
    // Adding 5 before dividing by 10 rounds halves up in integers: 28 at tier 1 is (252 + 5) / 10
    // = 25. A nominal size of 1 still gives (8 + 5) / 10 = 1, so no valid size comes out as 0
    // pixels.
    return (nominal * (8 + tier) + 5) / 10;
}
// Ties the formula to values in the usage table, so that changing one without the other stops the
// build.
static_assert(tier_pixel_size(20, 0) == 16 && tier_pixel_size(20, 2) == 20);
static_assert(tier_pixel_size(28, 0) == 22 && tier_pixel_size(28, 1) == 25);

constexpr int kDefaultNominals[] = {20, 28};
// The nominal size of body, status-bar and keyboard text, and the tallest line it may have.
constexpr int kBodyNominal = 20;
// One row less than the 28 of the status bar; two such lines take 54 of a list row's 56.
constexpr int kBodyMaxLine = 27;
constexpr int kMaxNominal = 1000;
// Limits pixel sizes given explicitly. Sizes from the formula stay within it as well, because tier
// 2 draws at the nominal size and the lower tiers are smaller.
constexpr int kMaxPixel = 1000;

struct NominalSize {
    int nominal = 0;
    // Indexed by tier.
    int pixel[QUIB_FONT_TIERS] = {};
};

// Accepts plain digits only, so a sign, a blank or an empty string gives no value. Six characters
// make at most 999999, which keeps the sum from overflowing an int; a larger upper bound would
// need a longer limit too.
std::optional<int> parse_int(std::string_view s, int lo, int hi) {
    if (s.empty() || s.size() > 6) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// "N" or "N:P0/P1/P2".
std::optional<NominalSize> parse_size(std::string_view item) {
    const std::size_t colon = item.find(':');
    // Without a colon the position is npos, and substr then takes the whole item.
    const auto nominal = parse_int(item.substr(0, colon), 1, kMaxNominal);
    if (!nominal) return std::nullopt;
    NominalSize n{*nominal, {}};
    // The computed sizes are filled in first and stay when the item has no colon; otherwise the
    // loop below replaces them all.
    for (int t = 0; t < QUIB_FONT_TIERS; ++t) n.pixel[t] = tier_pixel_size(*nominal, t);
    if (colon == std::string_view::npos) return n;
    std::string_view rest = item.substr(colon + 1);
    for (int t = 0; t < QUIB_FONT_TIERS; ++t) {
        const std::size_t slash = rest.find('/');
        // A slash must follow each size except the last. "28:22/24" fails at tier 1, where none is
        // left, and "28:22/24/26/28" at tier 2, where one too many is found.
        if ((slash == std::string_view::npos) != (t == QUIB_FONT_TIERS - 1)) return std::nullopt;
        const auto px = parse_int(rest.substr(0, slash), 1, kMaxPixel);
        if (!px) return std::nullopt;
        n.pixel[t] = *px;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return n;
}

// Keeps each nominal size unique, with the later entry winning: 28:22/24/26 replaces the computed
// 22, 25 and 28 instead of adding strikes.
void put_size(std::vector<NominalSize> &sizes, const NominalSize &n) {
    for (NominalSize &s : sizes)
        if (s.nominal == n.nominal) {
            s = n;
            return;
        }
    sizes.push_back(n);
}

// The strikes to bake: tier by tier, nominal sizes ascending within each.
std::optional<std::vector<StrikeSize>> strike_sizes(std::string_view arg, std::string &error) {
    std::vector<NominalSize> sizes;
    // The defaults go in first so that the argument can override them. They always parse, hence
    // the dereference without a check.
    for (int nominal : kDefaultNominals) put_size(sizes, *parse_size(std::to_string(nominal)));
    while (!arg.empty()) {
        const std::size_t comma = arg.find(',');
        const auto n = parse_size(arg.substr(0, comma));
        if (!n) {
            error = "bad --sizes item '" + std::string(arg.substr(0, comma)) +
                    "': N or N:P0/P1/P2, sizes 1.." + std::to_string(kMaxPixel);
            return std::nullopt;
        }
        put_size(sizes, *n);
        // After the last item the rest is empty and the loop ends, so a trailing comma is
        // accepted, whereas an empty item before a comma is refused by parse_size.
        arg = comma == std::string_view::npos ? std::string_view{} : arg.substr(comma + 1);
    }
    // Checked after equal sizes were merged, so repeating a size does not count against the limit.
    if (sizes.size() * QUIB_FONT_TIERS > QUIB_FONT_MAX_STRIKES) {
        error = "too many sizes: at most " + std::to_string(QUIB_FONT_MAX_STRIKES) + " strikes";
        return std::nullopt;
    }
    std::sort(sizes.begin(), sizes.end(),
              [](const NominalSize &a, const NominalSize &b) { return a.nominal < b.nominal; });
    std::vector<StrikeSize> out;
    // For --sizes 14 the result is 11, 16 and 22 pixels for tier 0, then the same three nominal
    // sizes for tiers 1 and 2, nine strikes in all.
    for (int t = 0; t < QUIB_FONT_TIERS; ++t)
        for (const NominalSize &n : sizes) out.push_back({t, n.nominal, n.pixel[t]});
    return out;
}

bool lines_fit_rows(const std::vector<Strike> &strikes, std::string &error) {
    // Only the body size is bounded, whatever its pixel sizes came from; other nominal sizes may
    // have taller lines. The first tier that breaks the limit is the one reported.
    for (const Strike &s : strikes)
        if (s.nominal == kBodyNominal && s.line_height > kBodyMaxLine) {
            error = "at tier " + std::to_string(s.tier) + " nominal size 20 (" +
                    std::to_string(s.pixel) + " px) has a line of " +
                    std::to_string(s.line_height) + " pixels, more than the " +
                    std::to_string(kBodyMaxLine) + " the status bar and list rows hold";
            return false;
        }
    return true;
}

// The reader refuses tables past these bounds, so the baker does too rather than write them.
bool tables_fit_format(const std::vector<Strike> &strikes, std::string &error) {
    // The limits apply to the sums over all strikes, since a single index holds them all.
    std::size_t glyphs = 0, kerns = 0;
    for (const Strike &s : strikes) {
        glyphs += s.glyphs.size();
        kerns += s.kerns.size();
    }
    if (glyphs <= QUIB_FONT_MAX_GLYPHS && kerns <= QUIB_FONT_MAX_KERNS) return true;
    error = std::to_string(glyphs) + " glyphs and " + std::to_string(kerns) +
            " kerning pairs: more than an index may hold (" + std::to_string(QUIB_FONT_MAX_GLYPHS) +
            " and " + std::to_string(QUIB_FONT_MAX_KERNS) + ")";
    return false;
}

// [SECTION] command line ------------------------------------------------------------------------

struct Options {
    // An empty string means that the option was not given, so passing an empty value counts as
    // leaving it out.
    std::string font, chars, freq, top, out_png, out_idx, sizes;
};

// A frequency list longer than this is longer than any font.
constexpr int kMaxTop = 999999;

std::optional<Options> parse_options(int argc, char **argv, std::string &error) {
    Options o;
    struct Flag {
        const char *name;
        // A pointer to the member lets one loop fill whichever field the matching name belongs to.
        std::string Options::*field;
    };
    const Flag flags[] = {{"--font", &Options::font},       {"--chars", &Options::chars},
                          {"--freq", &Options::freq},       {"--top", &Options::top},
                          {"--out-png", &Options::out_png}, {"--out-idx", &Options::out_idx},
                          {"--sizes", &Options::sizes}};
    for (int i = 1; i < argc; ++i) {
        const Flag *flag = nullptr;
        for (const Flag &f : flags)
            if (std::strcmp(argv[i], f.name) == 0) flag = &f;
        if (!flag || i + 1 >= argc) {
            error = flag ? std::string(argv[i]) + " needs a value"
                         : "unknown argument '" + std::string(argv[i]) + "'";
            return std::nullopt;
        }
        // Takes the next argument as the value whatever it looks like, even if it starts with
        // dashes. An option given twice keeps its last value.
        o.*(flag->field) = argv[++i];
    }
    if (o.font.empty() || o.out_png.empty() || o.out_idx.empty()) {
        error = "--font, --out-png and --out-idx are all needed";
        return std::nullopt;
    }
    if (o.chars.empty() && o.freq.empty()) {
        error = "--chars or --freq is needed";
        return std::nullopt;
    }
    // Either both are given or neither.
    if (o.freq.empty() != o.top.empty()) {
        error = "--freq and --top go together";
        return std::nullopt;
    }
    // Only checks the number; bake() parses the same text again with the same bounds and relies on
    // this having passed.
    if (!o.top.empty() && !parse_int(o.top, 1, kMaxTop)) {
        error = "bad --top '" + o.top + "': 1.." + std::to_string(kMaxTop);
        return std::nullopt;
    }
    // The image and the index would end up under one name, and the index, renamed second, would
    // replace the image.
    if (o.out_png == o.out_idx) {
        error = "--out-png and --out-idx name the same file";
        return std::nullopt;
    }
    return o;
}

// [SECTION] output ------------------------------------------------------------------------------

// A name beside path that no other run uses, created empty; removed again unless kept.
class TempFile {
  public:
    // The name lies in the destination's directory, so the later rename stays within one file
    // system and can replace the old file in one step.
    explicit TempFile(const std::string &path) : path_(path + ".XXXXXX") {
        // mkstemp writes the chosen name over the X characters, so it needs the string's own
        // buffer. On failure the path becomes empty, which is how callers detect it.
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            path_.clear();
            return;
        }
        // mkstemp makes the file private; the font is for every user, as the umask allows.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
    }
    ~TempFile() {
        // An empty path means there is nothing to remove: the file was never created or has been
        // renamed.
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // A copy would remove the same file a second time, or remove it while the other object still
    // uses it.
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }
    bool rename_to(const std::string &dest) {
        // If the rename fails, the path is kept and the destructor still removes the temporary
        // file.
        if (std::rename(path_.c_str(), dest.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

  private:
    std::string path_;
};

// The index names the image's size, so the two go into place only once both are whole.
bool write_outputs(const Options &o, std::vector<Strike> &strikes, std::string &error) {
    int width = 0, height = 0;
    // Packing comes first because it sets the width and height that both the image and the index
    // are built from, and a failure here leaves no files behind.
    if (!fontbake::pack_glyphs(strikes, width, height, error)) return false;
    TempFile png(o.out_png), idx(o.out_idx);
    if (png.path().empty() || idx.path().empty()) {
        error = "cannot create files beside " + o.out_png + " and " + o.out_idx + ": " +
                std::strerror(errno);
        return false;
    }
    const auto pixels = fontbake::image_pixels(strikes, width, height);
    // Each step runs only if the one before it succeeded, and any return from here on lets both
    // destructors clean up.
    if (!fontbake::write_png(png.path(), pixels, width, height, error) ||
        !fontbake::write_bytes(idx.path(), fontbake::index_bytes(strikes, width, height), error))
        return false;
    if (!png.rename_to(o.out_png) || !idx.rename_to(o.out_idx)) {
        error = "cannot put the files in place: " + std::string(std::strerror(errno));
        return false;
    }
    std::printf("%s: %dx%d pixels\n", o.out_png.c_str(), width, height);
    return true;
}

void print_summary(const std::vector<Strike> &strikes) {
    for (const Strike &s : strikes)
        std::printf("tier %d nominal %d: %d px, line %d (ascent %d, descent %d), %zu glyphs, "
                    "%zu kerning pairs\n",
                    s.tier, s.nominal, s.pixel, s.line_height, s.ascent, s.descent, s.glyphs.size(),
                    s.kerns.size());
}

int bake(int argc, char **argv) {
    std::string error, notes;
    const auto options = parse_options(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "quib-fontbake: %s\n\n%s", error.c_str(), kUsage);
        // 2 stands for a command line that could not be understood; failures after that return 1.
        return 2;
    }
    // A failure here is not reported at once: the chain below tests the result first and stops,
    // leaving the message in error.
    const auto sizes = strike_sizes(options->sizes, error);
    fontbake::CharRequest chars;
    std::vector<Strike> strikes;
    if (!options->top.empty())
        chars.top = static_cast<std::size_t>(*parse_int(options->top, 1, kMaxTop));
    // The order matters: every step uses what the earlier ones filled in, and the first failure
    // stops the chain, so error holds its message alone. Writing comes last, so a font refused for
    // its lines or tables produces no files.
    const bool ok =
        sizes &&
        (options->chars.empty() || fontbake::read_char_list(options->chars, chars.listed, error)) &&
        (options->freq.empty() || fontbake::read_freq_list(options->freq, chars.frequent, error)) &&
        fontbake::bake_strikes(options->font, chars, *sizes, strikes, notes, error) &&
        lines_fit_rows(strikes, error) && tables_fit_format(strikes, error) &&
        write_outputs(*options, strikes, error);
    // Printed on success and on failure alike, ahead of any error message.
    std::fputs(notes.c_str(), stderr);
    if (!ok) {
        std::fprintf(stderr, "quib-fontbake: %s\n", error.c_str());
        return 1;
    }
    print_summary(strikes);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Looks through all arguments before any parsing, so a help request wins even next to an
    // invalid option.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // Catching here guarantees that the stack is unwound, so temporary files are removed by their
    // destructors also when something throws while writing.
    try {
        return bake(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quib-fontbake: %s\n", e.what());
        return 1;
    }
}
