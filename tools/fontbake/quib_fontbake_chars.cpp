// The character list: which code points a baked font holds.
//
// The file is UTF-8. Blanks (space, tab, line breaks) separate words. A word U+XXXX names one
// code point, a word U+XXXX-U+YYYY an inclusive range (hexadecimal, 1 to 6 digits); every other
// word adds each of its characters as it is. A line whose first word is a lone '#' is a
// comment. Blanks themselves are named with U+ (the baker adds the space by itself). A
// frequency list has the same grammar, read in order.
#include "quib_fontbake.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace fontbake {
namespace {

constexpr uint32_t kLastCodePoint = 0x10FFFF;
// More than any font holds; a list past it is a typo in a range.
constexpr uint32_t kMaxListed = 1u << 20;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_valid_code_point(uint32_t cp) {
    return cp != kMissingCodePoint && cp <= kLastCodePoint && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Decodes one UTF-8 sequence at s[i], refusing overlong forms, surrogates and values past
// U+10FFFF; advances i past it.
std::optional<uint32_t> decode_utf8(std::string_view s, std::size_t &i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    uint32_t cp = 0, min = 0;
    if (b0 < 0x80) return s[i++] == '\0' ? std::nullopt : std::optional<uint32_t>(b0);
    if ((b0 & 0xE0) == 0xC0)
        extra = 1, cp = b0 & 0x1Fu, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        extra = 2, cp = b0 & 0x0Fu, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        extra = 3, cp = b0 & 0x07u, min = 0x10000;
    else
        return std::nullopt;
    if (s.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = cp << 6 | (b & 0x3Fu);
    }
    if (cp < min || !is_valid_code_point(cp)) return std::nullopt;
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// "U+" and 1 to 6 hexadecimal digits, the whole of text.
std::optional<uint32_t> parse_u_plus(std::string_view text) {
    if (text.size() < 3 || text.size() > 8 || text.substr(0, 2) != "U+") return std::nullopt;
    uint32_t v = 0;
    for (char c : text.substr(2)) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

struct ListReader {
    std::vector<uint32_t> &out;
    std::string &error;
    // Set for a frequency list: a character's rank is where it first appears, and later
    // repeats (a list of words, say) are dropped as they come, so they count toward no limit.
    std::unordered_set<uint32_t> *seen = nullptr;
    int line = 1;

    bool fail(const std::string &what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    bool add(uint32_t cp) {
        if (!is_valid_code_point(cp)) return fail("not a code point a font can hold");
        if (seen && !seen->insert(cp).second) return true;
        if (out.size() >= kMaxListed) return fail("too many characters");
        out.push_back(cp);
        return true;
    }
    bool add_range(std::string_view word, std::size_t dash) {
        const auto lo = parse_u_plus(word.substr(0, dash));
        const auto hi = parse_u_plus(word.substr(dash + 1));
        if (!lo || !hi || *lo > *hi || *hi > kLastCodePoint)
            return fail("bad range '" + std::string(word) + "'");
        for (uint32_t cp = *lo; cp <= *hi; ++cp)
            if (!(cp >= 0xD800 && cp <= 0xDFFF) && cp != kMissingCodePoint && !add(cp))
                return false;
        return true;
    }
    bool add_literal(std::string_view word) {
        for (std::size_t i = 0; i < word.size();) {
            const auto cp = decode_utf8(word, i);
            if (!cp) return fail("not UTF-8 text");
            if (!add(*cp)) return false;
        }
        return true;
    }
    bool add_word(std::string_view word) {
        if (word.size() > 2 && word.substr(0, 2) == "U+") {
            const std::size_t dash = word.find('-');
            if (dash != std::string_view::npos) return add_range(word, dash);
            const auto cp = parse_u_plus(word);
            if (!cp) return fail("bad code point '" + std::string(word) + "'");
            return add(*cp);
        }
        return add_literal(word);
    }
    bool read_line(std::string_view text) {
        bool first = true;
        for (std::size_t i = 0; i < text.size();) {
            while (i < text.size() && is_blank(text[i])) ++i;
            std::size_t end = i;
            while (end < text.size() && !is_blank(text[end])) ++end;
            if (end == i) break;
            const std::string_view word = text.substr(i, end - i);
            if (first && word == "#") return true;
            first = false;
            if (!add_word(word)) return false;
            i = end;
        }
        return true;
    }
};

// The code points of the file in its order; repeats too unless seen is given.
bool read_list(const std::string &path, const char *what, std::unordered_set<uint32_t> *seen,
               std::vector<uint32_t> &out, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot read the ") + what + " " + path;
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) {
        error = std::string("cannot read the ") + what + " " + path;
        return false;
    }
    out.clear();
    ListReader reader{out, error, seen};
    for (std::size_t start = 0; start <= text.size(); ++reader.line) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        if (!reader.read_line(std::string_view(text).substr(start, nl - start))) {
            error = path + ", " + error;
            return false;
        }
        start = nl + 1;
    }
    if (out.empty()) {
        error = std::string("the ") + what + " " + path + " names no character";
        return false;
    }
    return true;
}

} // namespace

bool read_char_list(const std::string &path, std::vector<uint32_t> &out, std::string &error) {
    if (!read_list(path, "character list", nullptr, out, error)) return false;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

bool read_freq_list(const std::string &path, std::vector<uint32_t> &out, std::string &error) {
    std::unordered_set<uint32_t> seen;
    return read_list(path, "frequency list", &seen, out, error);
}

} // namespace fontbake
