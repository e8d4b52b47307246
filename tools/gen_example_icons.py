#!/usr/bin/env python3
"""Draws the examples' icons and writes them as RGBA PNG files into examples/icons/.

Each icon is a stack of layers, painted bottom to top: a shape (a predicate on a point, in
pixel coordinates: x right, y down, pixel (i, j) covering [i, i+1) x [j, j+1)) and a colour,
plain or a function of the point for gradients. Every pixel is 8x8 supersampled; the samples
are composed in premultiplied alpha and averaged, so edges are anti-aliased and whatever no
layer covers stays transparent.

The settings icons are 48x48: a coloured rounded tile with a white symbol, bold enough to stay
legible at the list view's 24x24 icon box, and drawn the same on light and dark palettes. The
photo is 64x64: a landscape with rounded corners.

Usage: tools/gen_example_icons.py [output directory, default examples/icons]
"""
import math
import os
import struct
import sys
import zlib

# The shapes the status-bar icons are drawn from, shared with their generator beside this one.
from gen_icons import disc, minus, polygon, round_rect, seg_dist, union

SS = 8  # supersamples per axis


# ---- shapes: predicates on a point ------------------------------------------------------------

def stroke(points, hw):
    """A polyline of round-capped, round-joined strokes of half-width hw."""
    segs = list(zip(points, points[1:]))
    return lambda x, y: any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= hw for a, b in segs)


def arc(cx, cy, r, a0, a1, hw):
    """A round-capped stroke along a circle, angles in degrees counter-clockwise from +x."""
    ends = [(cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a)))
            for a in (a0, a1)]

    def inside(x, y):
        ang = math.degrees(math.atan2(cy - y, x - cx)) % 360
        lo = a0 % 360
        if lo <= ang <= lo + (a1 - a0) or lo <= ang + 360 <= lo + (a1 - a0):
            return abs(math.hypot(x - cx, y - cy) - r) <= hw
        return any(math.hypot(x - ex, y - ey) <= hw for ex, ey in ends)
    return inside


def intersect(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def below(curve):
    """Everything under the curve y = curve(x)."""
    return lambda x, y: y >= curve(x)


# ---- colours ----------------------------------------------------------------------------------

def rgb(hex_colour, alpha=1.0):
    return ((hex_colour >> 16 & 255) / 255, (hex_colour >> 8 & 255) / 255,
            (hex_colour & 255) / 255, alpha)


def vertical_gradient(top, bottom, y0, y1):
    a, b = rgb(top), rgb(bottom)

    def colour(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))
    return colour


WHITE = rgb(0xFFFFFF)


# ---- icons ------------------------------------------------------------------------------------

TILE = round_rect(3, 3, 45, 45, 10)


def tile(top, bottom):
    """The settings icons' background: a rounded square, lighter at the top."""
    return (TILE, vertical_gradient(top, bottom, 3, 45))


def wifi():
    cx, cy = 24, 35
    fan = union(disc(cx, cy, 3.6), arc(cx, cy, 10.5, 45, 135, 2.7), arc(cx, cy, 19, 45, 135, 2.7))
    return [tile(0x4A9BF5, 0x1F6FD6), (fan, WHITE)]


def bluetooth():
    top, bottom, cx, half = 11, 37, 23, 7.5
    upper, lower = top + (bottom - top) * 0.27, top + (bottom - top) * 0.73
    rune = stroke([(cx - half, upper), (cx + half, lower), (cx, bottom), (cx, top),
                   (cx + half, upper), (cx - half, lower)], 2.3)
    return [tile(0x5A7BEF, 0x2F4BC4), (rune, WHITE)]


def dark_mode():
    moon = minus(disc(23, 25, 12.5), disc(30.5, 19, 10.5))
    stars = union(disc(33.5, 31, 2.0), disc(36.5, 23.5, 1.3))
    return [tile(0x7B61E6, 0x4A2FAE), (moon, rgb(0xFFD54A)), (stars, rgb(0xFFF3C4))]


def palette():
    body = minus(union(disc(24, 24, 14.5)), union(disc(29.5, 31.5, 3.6), disc(38, 38, 6.5)))
    return [tile(0xFFA94D, 0xE8590C), (body, WHITE),
            (disc(17.5, 21, 3.3), rgb(0xE03131)), (disc(24.5, 15.5, 3.3), rgb(0x2F9E44)),
            (disc(31.5, 20.5, 3.3), rgb(0x1971C2)), (disc(18.5, 29.5, 3.3), rgb(0xF59F00))]


def pencil():
    # Along the diagonal from the tip (bottom left) to the end (top right), 7 wide.
    ux, uy = math.sqrt(0.5), -math.sqrt(0.5)
    nx, ny = -uy, ux

    def at(t, s):
        return (12.5 + ux * t + nx * s, 35.5 + uy * t + ny * s)
    half = 4.2
    tip = polygon([at(0, 0), at(8, -half), at(8, half)])
    lead = polygon([at(0, 0), at(3.2, -half * 0.4), at(3.2, half * 0.4)])
    body = polygon([at(9.5, -half), at(25, -half), at(25, half), at(9.5, half)])
    cap = polygon([at(26.5, -half), at(30, -half), at(30, half), at(26.5, half)])
    return [tile(0x38C9A0, 0x0C8F6E), (union(tip, body, cap), WHITE), (lead, rgb(0x0C6B53))]


def photo():
    frame = round_rect(0, 0, 64, 64, 7)
    sky = vertical_gradient(0x2F7ED8, 0xBFE3FF, 0, 44)
    sun = disc(44, 19, 7.5)
    glow = disc(44, 19, 11)
    far = below(lambda x: 36 - 7 * math.exp(-((x - 18) / 13) ** 2)
                - 4 * math.exp(-((x - 50) / 9) ** 2))
    near = below(lambda x: 50 - 11 * math.exp(-((x - 44) / 17) ** 2) + 3 * math.sin(x / 9))
    return [(frame, sky),
            (intersect(frame, glow), rgb(0xFFF4C2, 0.45)),
            (intersect(frame, sun), rgb(0xFFD43B)),
            (intersect(frame, far), vertical_gradient(0x5C8F6A, 0x3D6E4E, 26, 44)),
            (intersect(frame, near), vertical_gradient(0x69B34C, 0x2F7A2A, 38, 64))]


ICONS = [("wifi", 48, wifi), ("bluetooth", 48, bluetooth), ("dark_mode", 48, dark_mode),
         ("palette", 48, palette), ("pencil", 48, pencil), ("photo", 64, photo)]


# ---- rendering and PNG ------------------------------------------------------------------------

def render(layers, side):
    """Straight-alpha RGBA8 rows of the layers, composed per sample and averaged."""
    rows = []
    n = SS * SS
    for j in range(side):
        row = bytearray()
        for i in range(side):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                y = j + (sy + 0.5) / SS
                for sx in range(SS):
                    x = i + (sx + 0.5) / SS
                    r = g = b = a = 0.0
                    for shape, colour in layers:
                        if not shape(x, y):
                            continue
                        cr, cg, cb, ca = colour(x, y) if callable(colour) else colour
                        r, g, b = (cr * ca + r * (1 - ca), cg * ca + g * (1 - ca),
                                   cb * ca + b * (1 - ca))
                        a = ca + a * (1 - ca)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            alpha = acc[3] / n
            if alpha <= 0:
                row += bytes(4)
                continue
            row += bytes(min(255, round(c / acc[3] * 255)) for c in acc[:3])
            row.append(min(255, round(alpha * 255)))
        rows.append(bytes(row))
    return rows


def png(rows, side):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples", "icons")
    out = os.path.normpath(out)
    os.makedirs(out, exist_ok=True)
    for name, side, layers in ICONS:
        path = os.path.join(out, name + ".png")
        with open(path, "wb") as f:
            f.write(png(render(layers(), side), side))
        print(path)


if __name__ == "__main__":
    main()
