// Golden frames: a frame of 8-bit RGB, its PPM form (the kit's dump's own), the first pixel in
// which two frames differ, and the comparison with a reference that writes the reference when
// QUIB_GOLDEN_UPDATE=1 (make golden) asks for it, and the frame drawn when they differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quib::test::golden {

struct Frame {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb; // packed 8-bit RGB, row after row
};

// The header the kit's dump writes, so a reference and a dump of the same frame are one file.
inline bool write_ppm(const std::string &path, const Frame &f) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << f.w << ' ' << f.h << "\n255\n";
    out.write(reinterpret_cast<const char *>(f.rgb.data()),
              static_cast<std::streamsize>(f.rgb.size()));
    return static_cast<bool>(out);
}

// A binary PPM of 8-bit channels; an empty frame when missing or of another form.
inline Frame read_ppm(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    if (!(in >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255 || w <= 0 || h <= 0 ||
        w > 4096 || h > 4096 || in.get() == EOF)
        return {};
    Frame f;
    f.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    in.read(reinterpret_cast<char *>(f.rgb.data()), static_cast<std::streamsize>(f.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(f.rgb.size()) || in.peek() != EOF) return {};
    f.w = w;
    f.h = h;
    return f;
}

inline bool update_requested() {
    const char *v = std::getenv("QUIB_GOLDEN_UPDATE");
    return v && std::strcmp(v, "1") == 0;
}

// "" when equal; else the size, or the count of differing pixels and the first of them.
inline std::string first_difference(const Frame &got, const Frame &want) {
    if (got.w != want.w || got.h != want.h) {
        std::ostringstream s;
        s << "size " << got.w << "x" << got.h << ", reference " << want.w << "x" << want.h;
        return s.str();
    }
    std::size_t differing = 0, first = got.rgb.size();
    for (std::size_t i = 0; i < got.rgb.size(); i += 3) {
        if (std::memcmp(&got.rgb[i], &want.rgb[i], 3) == 0) continue;
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return {};
    const std::size_t px = first / 3;
    const auto rgb = [](const Frame &f, std::size_t i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "rgb(%d, %d, %d)", f.rgb[i], f.rgb[i + 1], f.rgb[i + 2]);
        return std::string(buf);
    };
    std::ostringstream s;
    s << differing << " pixels differ; the first at (" << px % static_cast<std::size_t>(got.w)
      << ", " << px / static_cast<std::size_t>(got.w) << "): " << rgb(got, first) << ", reference "
      << rgb(want, first);
    return s.str();
}

using FrameReader = Frame (*)(const std::string &path);
using FrameWriter = bool (*)(const std::string &path, const Frame &f);

// Compares the frame with the reference file ref, or writes ref when asked to; a frame that
// differs is written as err_dir/<name>_err.ppm.
inline void expect_reference(const Frame &got, const std::string &ref, const std::string &name,
                             const std::string &err_dir, FrameReader read = read_ppm,
                             FrameWriter write = write_ppm) {
    ASSERT_GT(got.w, 0) << "no frame to compare";
    if (update_requested()) {
        ASSERT_TRUE(write(ref, got)) << "cannot write " << ref;
        std::printf("updated %s\n", ref.c_str());
        return;
    }
    ASSERT_TRUE(std::ifstream(ref).good())
        << "no reference " << ref << "; make golden (QUIB_GOLDEN_UPDATE=1) writes it";
    const Frame want = read(ref);
    ASSERT_GT(want.w, 0) << "unreadable reference " << ref;
    const std::string diff = first_difference(got, want);
    if (diff.empty()) return;
    const std::string err = err_dir + "/" + name + "_err.ppm";
    const bool wrote = write_ppm(err, got);
    ADD_FAILURE() << name << ": " << diff << "; the frame drawn is in "
                  << (wrote ? err : "(could not write " + err + ")");
}

} // namespace quib::test::golden
