#!/usr/bin/env python3
"""Draws the status-bar icon artwork and prints ui/quib_ui_gfx_icons.cpp.

Each icon is a union (and difference) of simple shapes in pixel coordinates (x right, y down,
pixel (i, j) covering [i, i+1) x [j, j+1)), rendered with 6x6 supersampling into 16 coverage
levels. A small fit stretches every design by a fraction of a pixel until its content box (the
pixels above level 1, i.e. bytes above 31) is exactly the box the icon must have.

Usage: tools/gen_icons.py > ui/quib_ui_gfx_icons.cpp
"""
import math
import sys

SIDE = 32
SS = 6  # supersamples per axis
LEVELS = " 123456789abcde#"  # coverage level 0..15; the byte is level * 17


# ---- shapes: predicates on a point ------------------------------------------------------------

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def seg_dist(x, y, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)
    t = max(0.0, min(1.0, t))
    return math.hypot(x - ax - t * vx, y - ay - t * vy)


def stroke(points, hw):
    """A polyline of round-capped strokes of half-width hw."""
    segs = list(zip(points, points[1:]))
    return lambda x, y: any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= hw for a, b in segs)


def arc(cx, cy, r, a0, a1, hw):
    """A round-capped stroke along a circle, angles in degrees counter-clockwise from +x."""
    e0 = (cx + r * math.cos(math.radians(a0)), cy - r * math.sin(math.radians(a0)))
    e1 = (cx + r * math.cos(math.radians(a1)), cy - r * math.sin(math.radians(a1)))

    def inside(x, y):
        ang = math.degrees(math.atan2(cy - y, x - cx)) % 360
        lo, hi = a0 % 360, (a0 % 360) + (a1 - a0)
        if lo <= ang <= hi or lo <= ang + 360 <= hi:
            return abs(math.hypot(x - cx, y - cy) - r) <= hw
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) <= hw
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        qx = min(max(x, x0 + r), x1 - r)
        qy = min(max(y, y0 + r), y1 - r)
        return (x - qx) ** 2 + (y - qy) ** 2 <= r * r
    return inside


def polygon(pts):
    def inside(x, y):
        odd = False
        for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                odd = not odd
        return odd
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


# ---- the pictures ---------------------------------------------------------------------------

def wifi_fan(cx, cy, radii, dot_r, hw, half_angle):
    parts = [disc(cx, cy, dot_r)]
    parts += [arc(cx, cy, r, 90 - half_angle, 90 + half_angle, hw) for r in radii]
    return union(*parts)


WIFI = wifi_fan(16, 22.5, [7.5, 13, 18.5], 2.5, 1.4, 45)
WIFI_MEDIUM = wifi_fan(16, 18.8, [6, 10.5], 2.2, 1.3, 45)
WIFI_WEAK = disc(15.5, 14.5, 3.5)
SLASH_WIFI = [(3.5, 3.2), (28.5, 25.6)]
WIFI_OFF = union(minus(WIFI, stroke(SLASH_WIFI, 3.0)), stroke(SLASH_WIFI, 1.4))


def rune(cx, top, bottom, half_w, hw):
    """The Bluetooth rune: a stem, and two arrow heads whose tails cross it."""
    mid = (top + bottom) / 2
    q = (bottom - top) / 4
    right, left = cx + half_w, cx - half_w
    return union(stroke([(left, mid - q), (right, mid + q), (cx, bottom), (cx, top),
                         (right, mid - q), (left, mid + q)], hw))


BT = rune(15, 3, 26, 6.2, 1.3)
BT_CONN = union(rune(15.5, 3, 26, 5.2, 1.3), disc(6.8, 14.5, 1.8), disc(24.2, 14.5, 1.8))
SLASH_BT = [(4.6, 4.4), (25.4, 26.6)]
BT_DIS = union(minus(BT, stroke(SLASH_BT, 2.9)), stroke(SLASH_BT, 1.3))
BT_SEARCH = union(rune(11.5, 3, 26, 5.2, 1.3), arc(17, 14.5, 4.5, -50, 50, 1.2),
                  arc(17, 14.5, 9, -50, 50, 1.2))

BATT = union(rect(13, 2, 19, 5),
             minus(round_rect(9, 4, 23, 28, 2.2), round_rect(10.7, 5.7, 21.3, 26.3, 1.0)),
             rect(12.2, 7.2, 19.8, 24.8))

VOL = union(rect(4, 10.5, 8.8, 17.5), polygon([(8, 10.5), (14, 5.5), (14, 22.5), (8, 17.5)]),
            arc(13.5, 14, 7.5, -45, 45, 1.3), arc(13.5, 14, 13, -45, 45, 1.3))

SUN_RAYS = [stroke([(16 + 8.6 * math.cos(math.radians(a)), 15 - 8.6 * math.sin(math.radians(a))),
                    (16 + 12.6 * math.cos(math.radians(a)), 15 - 12.6 * math.sin(math.radians(a)))],
                   1.3) for a in range(0, 360, 45)]
BRIGHT = union(disc(16, 15, 5.5), *SUN_RAYS)

# name, shape, content box (min x, min y, max x, max y), inclusive
ICONS = [
    ("kWifi", WIFI, (1, 3, 30, 24)),
    ("kBluetooth", BT, (7, 2, 22, 26)),
    ("kBattery", BATT, (9, 2, 22, 27)),
    ("kVolume", VOL, (4, 3, 27, 24)),
    ("kBrightness", BRIGHT, (2, 1, 29, 28)),
    ("kWifiMedium", WIFI_MEDIUM, (7, 7, 24, 20)),
    ("kWifiWeak", WIFI_WEAK, (12, 11, 18, 17)),
    ("kWifiOff", WIFI_OFF, (1, 2, 30, 26)),
    ("kBluetoothConnected", BT_CONN, (5, 2, 26, 26)),
    ("kBluetoothDisabled", BT_DIS, (3, 2, 26, 27)),
    ("kBluetoothSearching", BT_SEARCH, (5, 2, 27, 26)),
]

# The table order of the kit: index -> art name.
TABLE = ["kWifi", "kBluetooth", "kBattery", "kVolume", "kBrightness", "kWifi", "kWifiMedium",
         "kWifiWeak", "kWifi", "kWifiOff", "kBluetooth", "kBluetoothConnected",
         "kBluetoothDisabled", "kBluetoothSearching"]
TABLE_NAMES = ["SB_ICON_WIFI", "SB_ICON_BT", "SB_ICON_BATT", "SB_ICON_VOL", "SB_ICON_BRIGHT",
               "SB_ICON_WIFI_STRONG", "SB_ICON_WIFI_MEDIUM", "SB_ICON_WIFI_WEAK",
               "SB_ICON_WIFI_NO", "SB_ICON_WIFI_OFF", "SB_ICON_BT_NO", "SB_ICON_BT_CONN",
               "SB_ICON_BT_DIS", "SB_ICON_BT_SEARCH"]


# ---- rendering and fitting ------------------------------------------------------------------

def render(shape, sx, ox, sy, oy):
    """Levels of the shape seen through x' = sx * x + ox, y' = sy * y + oy."""
    levels = []
    for j in range(SIDE):
        row = []
        for i in range(SIDE):
            hits = 0
            for a in range(SS):
                for b in range(SS):
                    x = (i + (a + 0.5) / SS - ox) / sx
                    y = (j + (b + 0.5) / SS - oy) / sy
                    hits += shape(x, y)
            row.append(round(15 * hits / (SS * SS)))
        levels.append(row)
    return levels


def content_box(levels):
    cols = [i for j in range(SIDE) for i in range(SIDE) if levels[j][i] >= 2]
    rows = [j for j in range(SIDE) for i in range(SIDE) if levels[j][i] >= 2]
    return (min(cols), min(rows), max(cols), max(rows))


def fit(shape, want):
    """Moves each edge of the picture by up to half a pixel until the content box is right."""
    edges = [0.0, 0.0, 0.0, 0.0]  # outward shift of left, top, right, bottom
    box = content_box(render(shape, 1, 0, 1, 0))
    lo_x, lo_y, hi_x, hi_y = box[0], box[1], box[2] + 1, box[3] + 1
    for _ in range(60):
        l, t, r, b = lo_x - edges[0], lo_y - edges[1], hi_x + edges[2], hi_y + edges[3]
        want_l, want_t, want_r, want_b = want[0], want[1], want[2] + 1, want[3] + 1
        # map the picture's own box onto the wanted one, moved by the edge shifts
        sx = (want_r - want_l + edges[0] + edges[2]) / (hi_x - lo_x)
        sy = (want_b - want_t + edges[1] + edges[3]) / (hi_y - lo_y)
        ox = want_l - edges[0] - sx * lo_x
        oy = want_t - edges[1] - sy * lo_y
        levels = render(shape, sx, ox, sy, oy)
        got = content_box(levels)
        if got == want:
            return levels
        step = 0.04
        for k, (g, w) in enumerate(zip(got, want)):
            outward = (w < g) if k < 2 else (w > g)
            inward = (w > g) if k < 2 else (w < g)
            if outward:
                edges[k] += step
            elif inward:
                edges[k] -= step
        del l, t, r, b
    sys.exit("cannot fit %r into %r (got %r)" % (shape, want, got))


def table_rows(w, entries):
    """One entry per icon with its index name, the comments aligned as clang-format does."""
    width = max(len(e) for e in entries) + 1
    for entry, label in zip(entries, TABLE_NAMES):
        w("    %s// %s" % (entry.ljust(width), label))


def main():
    out = []
    w = out.append
    w("// Status-bar icon artwork: 32x32 coverage maps, drawn by tools/gen_icons.py (regenerate")
    w("// with `tools/gen_icons.py > ui/quib_ui_gfx_icons.cpp`). Each row is one string, one")
    w("// character per pixel giving the coverage level: ' ' is 0 (transparent), '1'..'9' and")
    w("// 'a'..'e' are 1..14, '#' is 15 (fully covered); the byte is level * 17, so the blend's")
    w("// sixteenths (byte >> 4) are the levels themselves. Content boxes are computed from the")
    w("// maps at compile time.")
    w('#include "internal/quib_ui_gfx_internal.h"')
    w("")
    w("#include <array>")
    w("")
    w("namespace quib::gfx {")
    w("namespace {")
    w("")
    w("using Art = const char[kIconSide][kIconSide + 1];")
    w("using Map = std::array<uint8_t, kIconBytes>;")
    w("")
    w("// Not constexpr: reaching it while a map is decoded at compile time is a compile error.")
    w("inline uint8_t bad_art() {")
    w("    return 0;")
    w("}")
    w("")
    w("constexpr uint8_t level_byte(char c) {")
    w("    if (c == ' ') return 0;")
    w("    if (c == '#') return 255;")
    w("    if (c >= '1' && c <= '9') return static_cast<uint8_t>((c - '0') * 17);")
    w("    if (c >= 'a' && c <= 'e') return static_cast<uint8_t>((c - 'a' + 10) * 17);")
    w("    return bad_art(); // not a coverage level")
    w("}")
    w("")
    w("constexpr Map decode(Art &art) {")
    w("    Map m{};")
    w("    for (int y = 0; y < kIconSide; ++y) {")
    w("        if (art[y][kIconSide] != '\\0') bad_art(); // a row of another length")
    w("        for (int x = 0; x < kIconSide; ++x) m[y * kIconSide + x] = level_byte(art[y][x]);")
    w("    }")
    w("    return m;")
    w("}")
    w("")
    w("// The smallest box holding every byte above kIconContentMin; the whole cell when none.")
    w("constexpr IconBox content_box(const Map &m) {")
    w("    IconBox b{kIconSide, kIconSide, -1, -1};")
    w("    for (int y = 0; y < kIconSide; ++y)")
    w("        for (int x = 0; x < kIconSide; ++x)")
    w("            if (m[y * kIconSide + x] > kIconContentMin) {")
    w("                b.minx = x < b.minx ? x : b.minx;")
    w("                b.miny = y < b.miny ? y : b.miny;")
    w("                b.maxx = x > b.maxx ? x : b.maxx;")
    w("                b.maxy = y > b.maxy ? y : b.maxy;")
    w("            }")
    w("    return b.maxx < 0 ? IconBox{0, 0, kIconSide - 1, kIconSide - 1} : b;")
    w("}")
    w("")
    w("// clang-format off")
    for name, shape, want in ICONS:
        levels = fit(shape, want)
        w("constexpr Art %sArt = {" % name)
        for row in levels:
            w('    "%s",' % "".join(LEVELS[v] for v in row))
        w("};")
        w("constexpr Map %s = decode(%sArt);" % (name, name))
        w("")
    w("// clang-format on")
    w("")
    w("} // namespace")
    w("")
    w("const uint8_t *const sb_icons[kIconCount] = {")
    table_rows(w, ["%s.data()," % n for n in TABLE])
    w("};")
    w("")
    w("constexpr IconBox sb_icon_box[kIconCount] = {")
    table_rows(w, ["content_box(%s)," % n for n in TABLE])
    w("};")
    w("")
    w("} // namespace quib::gfx")
    print("\n".join(out))


if __name__ == "__main__":
    main()
