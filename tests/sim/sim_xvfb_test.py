#!/usr/bin/env python3
"""The simulator under a virtual X server.

Prints what a full frame costs through the simulator, then runs the gallery as the README says,
QUIB_SIM=1 and nothing else (the kit must find libquib_sim.so.1 in --sim-dir by itself, and say
so), finds its window by the program's name, drives it with xdotool as a person with a mouse
would, and checks the event lines the gallery prints: a tap on the Filled button where it was
clicked, a long press, a key, a mouse wheel that reaches it as nothing at all, and a back swipe
from the left edge that ends the program with status 0. Between them, a picture of the window
taken with xwd must equal the kit's frame dump pixel for pixel. Then once more at QUIB_SIM=2: a
click lands at half its window coordinates, and every surface pixel shows as a 2x2 block. On a
second screen too small for that, QUIB_SIM=2 opens the window at 1:1 with a warning naming the
scale. Then the top bar's back arrow and closing the window (as a window manager asks) each end
the gallery with status 0. Last, the settings example: its window shows the device's status bar
over the application's top rows (the frame dump keeps the application's pixels there), and
twenty taps on a switch say how long a tap takes from its release to the frame that shows it."""

import argparse
import os
import queue
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

WIDTH, HEIGHT = 480, 720
TAP = (84, 132)  # the Filled button's centre
HOLD = (240, 132)  # the Tonal button's centre
BACK_START_X, BACK_Y, BACK_END_X = 5, 400, 300
BACK_ARROW = (20, 28)  # the gallery's top bar's back arrow
BAR_ROWS = 28  # the device's status bar above an application
WIFI_ROW = (240, 110)  # the settings example's Wi-Fi row
SWITCH_BOX = (430, 96, 478, 124)  # its switch (left, top, right, bottom)
SCREEN = (1024, 1536)  # room for the window at 2:1
SMALL_SCREEN = (800, 1000)  # room for the surface at 1:1 only


class Failure(Exception):
    pass


def start_xvfb(screen):
    """Xvfb with one screen of this size on a display it picks itself (-displayfd), so
    parallel runs never collide."""
    if not shutil.which("Xvfb"):
        raise Failure("Xvfb is not installed (tools/ensure-deps sim installs it)")
    rfd, wfd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % screen, "-nolisten", "tcp"],
        pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wfd)
    with os.fdopen(rfd) as r:
        number = r.readline().strip()
    if not number:
        proc.kill()
        raise Failure("Xvfb did not start")
    return proc, ":" + number


def run(cmd, env, timeout=10):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout)


def xdotool(env, *args):
    r = run(["xdotool", *map(str, args)], env)
    if r.returncode != 0:
        raise Failure(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
    return r.stdout


def find_window(env, deadline, name):
    """The simulator's window, titled with the program's name."""
    while time.monotonic() < deadline:
        r = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name], env)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    titles = run(["xdotool", "search", "--onlyvisible", "--name", ".", "getwindowname", "%@"],
                 env).stdout.split("\n")
    raise Failure(f"no window titled '{name}' appeared; titles: {titles}")


def window_size(env, win):
    geometry = dict(line.split("=", 1) for line in
                    xdotool(env, "getwindowgeometry", "--shell", win).split())
    return int(geometry["WIDTH"]), int(geometry["HEIGHT"])


def gallery_window(args, genv):
    return find_window(genv, time.monotonic() + 10, os.path.basename(args.gallery))


def expect_loaded(args, stderr):
    """The kit found the build's simulator by itself and said where."""
    want = "INFO QUIB_SIM: simulator " + os.path.realpath(args.sim_dir) + "/libquib_sim.so.1"
    if want not in stderr:
        raise Failure(f"no '{want}' line; the gallery's standard error: {stderr}")


class Lines:
    """The gallery's event lines, read as they arrive."""

    def __init__(self, stream):
        self.q = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.q.put(line.strip())
        self.q.put(None)

    def wait_for(self, prefix, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.q.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
            if line.startswith(prefix):
                return line.split()
        raise Failure(f"no '{prefix}' line; lines so far: {self.seen}")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    head = data.split(b"\n", 3)
    if len(head) < 4 or head[0] != b"P6" or head[2] != b"255":
        raise ValueError("not a whole P6 file")
    w, h = map(int, head[1].split())
    pixels = head[3]
    if len(pixels) != w * h * 3:
        raise ValueError("cut short")
    return w, h, pixels


def read_xwd(data):
    """A ZPixmap window dump of 24 or 32 bits per pixel as packed RGB bytes."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version, fmt, depth, w, h = fields[:6]
    byte_order, bpp, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if version != 7 or fmt != 2 or bpp not in (24, 32):
        raise Failure(f"unexpected xwd format (version {version}, format {fmt}, {bpp} bpp)")
    start = header_size + ncolors * 12
    order = "little" if byte_order == 0 else "big"
    step = bpp // 8
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    out = bytearray(w * h * 3)
    for y in range(h):
        row = data[start + y * bytes_per_line: start + y * bytes_per_line + w * step]
        for x in range(w):
            v = int.from_bytes(row[x * step:(x + 1) * step], order)
            o = (y * w + x) * 3
            out[o] = (v & masks[0]) >> shifts[0]
            out[o + 1] = (v & masks[1]) >> shifts[1]
            out[o + 2] = (v & masks[2]) >> shifts[2]
    return w, h, bytes(out)


def window_picture(env, win):
    """The window as xwd sees it, as packed RGB bytes with its size."""
    shot = subprocess.run(["xwd", "-silent", "-id", win], env=env, capture_output=True,
                          timeout=10)
    if shot.returncode != 0:
        raise Failure(f"xwd: {shot.stderr.decode().strip()}")
    return read_xwd(shot.stdout)


def write_ppm(path, w, h, pixels):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)


def first_difference(a, b, w):
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            return (i // 3) % w, (i // 3) // w, tuple(a[i:i + 3]), tuple(b[i:i + 3])
    return None


def downscale(w, h, pixels, scale):
    """The window at scale 2 as the surface, or None when a 2x2 block is not one colour."""
    if scale == 1:
        return pixels
    sw = w // scale
    out = bytearray(sw * (h // scale) * 3)
    for y in range(0, h, scale):
        for x in range(0, w, scale):
            px = pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]
            for dy in range(scale):
                for dx in range(scale):
                    o = ((y + dy) * w + x + dx) * 3
                    if pixels[o:o + 3] != px:
                        return None
            o = ((y // scale) * sw + x // scale) * 3
            out[o:o + 3] = px
    return bytes(out)


def read_dump(path):
    try:
        return read_ppm(path)
    except (OSError, ValueError):  # missing, or being rewritten
        return None


def compare_window(env, win, dump, tmp, scale=1, timeout=5.0):
    """The window shows a frame the kit presented, once the simulator has caught up: the
    picture must equal the dump read just before or just after it (a frame presented in
    between changes the dump), retried until it does or the time is up. At scale 2 each
    pixel is a 2x2 block."""
    deadline = time.monotonic() + timeout
    last = "no comparison made"
    while time.monotonic() < deadline:
        before = read_dump(dump)
        ww, wh, shown = window_picture(env, win)
        after = read_dump(dump)
        frames = [f for f in (before, after) if f]
        if not frames:
            last = "dump unreadable"
            time.sleep(0.1)
            continue
        fw, fh, _ = frames[0]
        if (ww, wh) != (fw * scale, fh * scale) or (fw, fh) != (WIDTH, HEIGHT):
            raise Failure(f"window {ww}x{wh}, dump {fw}x{fh}, surface {WIDTH}x{HEIGHT}")
        window = downscale(ww, wh, shown, scale)
        if window is None:
            write_ppm(os.path.join(tmp, "window_err.ppm"), ww, wh, shown)
            raise Failure(f"a pixel at scale {scale} is not a block of one colour")
        if any(f[2] == window for f in frames):
            return
        last = "first difference at (%d, %d): window %s, dump %s" % first_difference(
            window, frames[-1][2], fw)
        write_ppm(os.path.join(tmp, "window_err.ppm"), ww, wh, shown)
        time.sleep(0.1)
    raise Failure("window and dump differ; " + last)


def frame_cost(path, env):
    r = run([path], env, timeout=30)
    print(r.stdout, end="")
    if r.returncode != 0:
        raise Failure(f"frame cost program failed: {r.stderr.strip()}")


def start_gallery(args, env, tmp, scale):
    """The gallery as the README runs it: QUIB_SIM alone tells the kit to find the simulator."""
    dump = os.path.join(tmp, "frame.ppm")
    genv = dict(env, QUIB_SIM=str(scale), QUIB_UI_DUMP=dump)
    proc = subprocess.Popen([args.gallery, "--run", "--events"], env=genv, cwd=tmp,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return proc, genv, dump


def expect_at(line, point, what):
    if line[1:] != list(map(str, point)):
        raise Failure(f"{what} at {point}, got '{' '.join(line)}'")


def back_swipe_ends(proc, lines, genv, win, scale):
    """Drags from the left edge rightwards; the gallery prints the swipe and exits 0."""
    def at(x, y):
        return x * scale, y * scale

    xdotool(genv, "mousemove", "--window", win, *at(BACK_START_X, BACK_Y), "mousedown", "1")
    for x in range(BACK_START_X + 20, BACK_END_X + 1, 20):
        xdotool(genv, "mousemove", "--window", win, *at(x, BACK_Y))
    xdotool(genv, "mousemove", "--window", win, *at(BACK_END_X, BACK_Y), "mouseup", "1")
    swipe = lines.wait_for("swipe")
    if swipe[1] != "0" or int(swipe[2]) != BACK_END_X - BACK_START_X:
        raise Failure(f"back swipe of {BACK_END_X - BACK_START_X}, got '{' '.join(swipe)}'")
    rc = proc.wait(timeout=5)
    stderr = proc.stderr.read()
    if rc != 0:
        raise Failure(f"gallery exited {rc}: {stderr.strip()}")
    return stderr


def drive_gallery(args, env, tmp):
    """At scale 1: a tap, a long press, the picture, the back swipe."""
    proc, genv, dump = start_gallery(args, env, tmp, 1)
    try:
        lines = Lines(proc.stdout)
        win = gallery_window(args, genv)
        time.sleep(0.7)  # the kit drops the gestures of its first 500 ms

        xdotool(genv, "mousemove", "--window", win, *TAP, "click", "1")
        expect_at(lines.wait_for("tap"), TAP, "clicked")

        xdotool(genv, "mousemove", "--window", win, *HOLD, "mousedown", "1")
        time.sleep(0.8)
        xdotool(genv, "mouseup", "1")
        expect_at(lines.wait_for("long_press"), HOLD, "held")

        # Keys go to the window under the pointer: Xvfb has no window manager to focus one.
        xdotool(genv, "key", "a")
        for pressed in ("1", "0"):
            key = lines.wait_for("key")
            if key[1:] != ["30", pressed]:  # KEY_A
                raise Failure(f"key a, got '{' '.join(key)}'")

        # The wheel is no touch: the gallery did not ask for standard behaviour, so it hears
        # nothing of the wheel, and the click after it is the only contact reported.
        before = len(lines.seen)
        xdotool(genv, "mousemove", "--window", win, *HOLD, "click", "4", "click", "5")
        time.sleep(0.3)
        xdotool(genv, "mousemove", "--window", win, *TAP, "click", "1")
        expect_at(lines.wait_for("tap"), TAP, "clicked after the wheel")
        after = lines.seen[before:]
        if after != ["touch_down %d %d" % TAP, "tap %d %d" % TAP]:
            raise Failure(f"the wheel reached the gallery: {after}")

        compare_window(genv, win, dump, tmp)
        expect_loaded(args, back_swipe_ends(proc, lines, genv, win, 1))
        print("scale 1 lines:", "; ".join(lines.seen))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def drive_gallery_doubled(args, env, tmp):
    """At scale 2: window pixels are 2x2 blocks, and a click lands at half its coordinates."""
    proc, genv, dump = start_gallery(args, env, tmp, 2)
    try:
        lines = Lines(proc.stdout)
        win = gallery_window(args, genv)
        time.sleep(0.7)
        xdotool(genv, "mousemove", "--window", win, TAP[0] * 2 + 1, TAP[1] * 2 + 1, "click", "1")
        expect_at(lines.wait_for("tap"), TAP, "clicked at twice")
        compare_window(genv, win, dump, tmp, scale=2)
        stderr = back_swipe_ends(proc, lines, genv, win, 2)
        if "does not fit" in stderr:
            raise Failure(f"the window was made smaller on a screen it fits: {stderr}")
        print("scale 2 lines:", "; ".join(lines.seen))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def drive_gallery_fitted(args, env, tmp):
    """QUIB_SIM=2 on a screen with room for 1:1 only: the window is 1:1 and says why."""
    xvfb, display = start_xvfb(SMALL_SCREEN)
    proc, genv, dump = start_gallery(args, dict(env, DISPLAY=display), tmp, 2)
    try:
        lines = Lines(proc.stdout)
        win = gallery_window(args, genv)
        if window_size(genv, win) != (WIDTH, HEIGHT):
            raise Failure(f"window {window_size(genv, win)} on a {SMALL_SCREEN} screen")
        time.sleep(0.7)
        xdotool(genv, "mousemove", "--window", win, *TAP, "click", "1")
        expect_at(lines.wait_for("tap"), TAP, "clicked at 1:1")
        compare_window(genv, win, dump, tmp)
        stderr = back_swipe_ends(proc, lines, genv, win, 1)
        want = "WARN QUIB_SIM=2: a %dx%d window does not fit the %dx%d screen; scale 1" % (
            WIDTH * 2, HEIGHT * 2, *SMALL_SCREEN)
        if want not in stderr:
            raise Failure(f"no '{want}' line; the gallery's standard error: {stderr}")
        print("fitted:", want)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        xvfb.terminate()
        xvfb.wait()


def back_arrow_ends(args, env, tmp):
    """The top bar's back arrow leaves the gallery, as the back swipe does."""
    proc, genv, _ = start_gallery(args, env, tmp, 1)
    try:
        lines = Lines(proc.stdout)
        win = gallery_window(args, genv)
        time.sleep(0.7)
        xdotool(genv, "mousemove", "--window", win, *BACK_ARROW, "click", "1")
        expect_at(lines.wait_for("tap"), BACK_ARROW, "clicked")
        rc = proc.wait(timeout=5)
        if rc != 0:
            raise Failure(f"gallery exited {rc} after its back arrow: {proc.stderr.read()}")
        print("back arrow: exit 0")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def status_bar_shown(env, win, dump, tmp):
    """The settings window shows the device's status bar over the application's top rows:
    below it the window equals the frame dump, in it the window does not (the dump keeps the
    application's pixels) and its bottom row is the bar's one-colour separator."""
    deadline = time.monotonic() + 5.0
    last = "no comparison made"
    while time.monotonic() < deadline:
        frame = read_dump(dump)
        ww, wh, shown = window_picture(env, win)
        if frame and (ww, wh) == (WIDTH, HEIGHT):
            band = BAR_ROWS * WIDTH * 3
            separator = shown[(BAR_ROWS - 1) * WIDTH * 3:band]
            if shown[band:] == frame[2][band:] and shown[:band] != frame[2][:band] and \
                    separator == separator[:3] * WIDTH:
                return
            last = "rows below the bar %s, the bar's rows %s" % (
                "equal" if shown[band:] == frame[2][band:] else "differ",
                "differ" if shown[:band] != frame[2][:band] else "equal the dump")
        write_ppm(os.path.join(tmp, "settings_err.ppm"), ww, wh, shown)
        time.sleep(0.1)
    raise Failure("the settings window does not show the status bar over the page: " + last)


def switch_pixels(dump):
    frame = read_dump(dump)
    if not frame:
        return None
    x0, y0, x1, y1 = SWITCH_BOX
    return b"".join(frame[2][(y * WIDTH + x0) * 3:(y * WIDTH + x1) * 3] for y in range(y0, y1))


def tap_to_screen(genv, win, dump, taps=20):
    """Releases the finger on the Wi-Fi row and waits for the frame whose switch changed: its
    dump is written as it is presented. Milliseconds from the release (taken before xdotool
    starts, so an upper bound) to that frame."""
    times = []
    for _ in range(taps):
        before = switch_pixels(dump)
        xdotool(genv, "mousemove", "--window", win, *WIFI_ROW, "mousedown", "1")
        time.sleep(0.03)
        released = time.time_ns()
        xdotool(genv, "mouseup", "1")
        deadline = time.monotonic() + 2.0
        while time.monotonic() < deadline:
            now = switch_pixels(dump)
            if now is not None and now != before:
                times.append((os.stat(dump).st_mtime_ns - released) / 1e6)
                break
            time.sleep(0.001)
        else:
            raise Failure("a tap on the Wi-Fi row never reached the screen")
        time.sleep(0.1)
    times.sort()
    return times


def drive_settings(args, env, tmp):
    """The settings example in the simulator: the status bar over its top rows, and how long a
    tap on a switch takes to reach the screen."""
    dump = os.path.join(tmp, "settings.ppm")
    genv = dict(env, QUIB_SIM="1", QUIB_UI_DUMP=dump)
    proc = subprocess.Popen([args.settings], env=genv, cwd=tmp, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        win = find_window(genv, time.monotonic() + 10, os.path.basename(args.settings))
        time.sleep(0.7)
        status_bar_shown(genv, win, dump, tmp)
        times = tap_to_screen(genv, win, dump)
        print("tap to screen in the simulator (20 taps on a switch): median %.1f ms, min %.1f "
              "ms, max %.1f ms; frame interval 16 ms" % (times[len(times) // 2], times[0],
                                                         times[-1]))
        if times[len(times) // 2] > 250:
            raise Failure(f"taps take {times} ms to reach the screen")
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(timeout=5)


def close_ends(args, env, tmp):
    """Closing the window ends the main loop: the gallery shuts down and exits 0."""
    proc, genv, _ = start_gallery(args, env, tmp, 1)
    try:
        win = gallery_window(args, genv)
        r = run([args.close, win], genv)
        if r.returncode != 0:
            raise Failure(f"cannot close the window: {r.stderr.strip()}")
        rc = proc.wait(timeout=5)
        if rc != 0:
            raise Failure(f"gallery exited {rc} after its window closed: {proc.stderr.read()}")
        print("window closed: exit 0")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--gallery", required=True)
    p.add_argument("--settings", required=True)
    p.add_argument("--frame-cost", required=True)
    p.add_argument("--sim-dir", required=True)
    p.add_argument("--close", required=True, help="program sending WM_DELETE_WINDOW")
    args = p.parse_args()
    xvfb = None
    tmp = tempfile.mkdtemp(prefix="quib_sim_")
    try:
        xvfb, display = start_xvfb(SCREEN)
        # The kit's own files stay out of the way: no settings, logs to standard error.
        # No LD_LIBRARY_PATH either: the kit must find the simulator by itself.
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("QUIB_") and k != "LD_LIBRARY_PATH"}
        env.update(DISPLAY=display, SDL_VIDEODRIVER="x11", HOME=tmp, XDG_RUNTIME_DIR=tmp)
        frame_cost(args.frame_cost, env)
        drive_gallery(args, env, tmp)
        drive_gallery_doubled(args, env, tmp)
        drive_gallery_fitted(args, env, tmp)
        back_arrow_ends(args, env, tmp)
        close_ends(args, env, tmp)
        drive_settings(args, env, tmp)
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAIL:", e, file=sys.stderr)
        print("pictures left in", tmp, file=sys.stderr)
        return 1
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    shutil.rmtree(tmp, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
