#!/bin/sh
# The kit as an application developer gets it. Installs the build into a scratch prefix, checks
# what landed there, builds the minimal example from it with CMake's find_package (static kit,
# shared kit, and the build tree's own export; a C-only project too) and with pkg-config
# (shared, static, the simulator linked in), builds every example as a project of its own, and
# runs the programs in memory with no LD_LIBRARY_PATH (the prefix is outside the loader's
# paths), but where an application must set it (pkg-config's shared kit without a run path).
# Where the kit was built with SDL2, QUIB_SIM=1 must find the simulator from an example of the
# build tree and from programs built against the prefix, and open its window (on SDL's dummy
# driver, so no display is needed).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR CMAKE CC CXX static|shared
# (the last: which of the two kits quib::quib is, as BUILD_SHARED_LIBS chose)
set -eu
build=$1 src=$2 scratch=$3 cmake=$4 cc=$5 cxx=$6 kit=$7
prefix=$scratch/prefix
jobs=$(nproc 2>/dev/null || echo 4)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() {
    echo "-- $*"
}

rm -rf "$scratch"
mkdir -p "$scratch"
# The programs below must draw into memory: no simulator, no frame dump from the caller.
unset QUIB_SIM QUIB_UI_DUMP DESTDIR LD_LIBRARY_PATH || true
sim=no
[ -f "$build/sim/libquib_sim.so.1" ] && sim=yes

step "install into $prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install (see $scratch/install.log)"

step "installed files"
for f in lib/libquib.a lib/libquib.so.1.0.0 lib/libquib_host_stub.a \
    lib/cmake/quib/quibConfig.cmake lib/cmake/quib/quibConfigVersion.cmake \
    lib/cmake/quib/quibTargets.cmake lib/pkgconfig/quib.pc lib/pkgconfig/quib-static.pc \
    lib/pkgconfig/quib-host-stub.pc; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in bin/quib-notifyd bin/test_sdk_fixes; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
if [ $sim = yes ]; then
    for f in lib/libquib_sim.so.1 lib/libquib_sim_auto.a lib/pkgconfig/quib-sim.pc; do
        [ -f "$prefix/$f" ] || fail "$f is not installed (the build has the simulator)"
    done
fi
font=no
[ -f "$build/font/libquib_font.a" ] && font=yes
if [ $font = yes ]; then
    for f in lib/libquib_font.a lib/pkgconfig/quib-font.pc share/quib/fonts/default/font.png \
        share/quib/fonts/default/font.idx share/quib/fonts/default/LICENSE; do
        [ -f "$prefix/$f" ] || fail "$f is not installed (the build has the font library)"
    done
fi
if [ -f "$build/image/libquib_image.a" ]; then
    for f in lib/libquib_image.a lib/pkgconfig/quib-image.pc include/quib/quib_image.h; do
        [ -f "$prefix/$f" ] || fail "$f is not installed (the build has the image library)"
    done
fi
testing=no
if [ -f "$build/testing/libquib_testing.a" ]; then
    testing=yes
    for f in lib/libquib_testing.a lib/pkgconfig/quib-testing.pc include/quib/quib_testing.h; do
        [ -f "$prefix/$f" ] || fail "$f is not installed (the build has the test harness)"
    done
fi
[ "$(readlink "$prefix/lib/libquib.so.1")" = libquib.so.1.0.0 ] || fail "libquib.so.1 link"
[ "$(readlink "$prefix/lib/libquib.so")" = libquib.so.1 ] || fail "libquib.so link"
readelf -d "$prefix/lib/libquib.so.1.0.0" | grep -q 'SONAME.*\[libquib\.so\.1\]' ||
    fail "libquib.so.1.0.0 has no SONAME libquib.so.1"
# Every public header, flat, and none of the kit's internal ones (the simulator may add its
# own header beside them).
[ -z "$(find "$prefix/include/quib" -mindepth 1 -not -name '*.h')" ] ||
    fail "include/quib holds more than headers"
for h in "$src"/ui/*.h "$src"/notify/*.h; do
    [ -f "$prefix/include/quib/${h##*/}" ] || fail "${h##*/} is not installed"
done
for h in "$prefix"/include/quib/*.h; do
    name=${h##*/}
    [ -f "$src/ui/$name" ] || [ -f "$src/notify/$name" ] || [ -f "$src/sim/$name" ] ||
        [ -f "$src/font/$name" ] || [ -f "$src/image/$name" ] || [ -f "$src/testing/$name" ] ||
        fail "$name is installed but is no public header"
done

step "every installed header compiles alone as C"
for h in "$prefix"/include/quib/*.h; do
    printf '#include "%s"\n' "${h##*/}" >"$scratch/header.c"
    "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$prefix/include/quib" \
        "$scratch/header.c" || fail "${h##*/} does not compile on its own"
done

step "pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs quib | sed "s/ *$//")
[ "$flags" = "-I$prefix/include/quib -L$prefix/lib -lquib -pthread" ] ||
    fail "pkg-config --cflags --libs quib gives '$flags'"
minimal_src="$src/examples/minimal/minimal_main.c $src/examples/minimal/minimal_app.c"
# In a directory of their own, as the others are: the kit looks for the simulator in sim/ one
# and two levels above a program (the build tree's layout), and two levels above the scratch
# directory is this build's.
mkdir -p "$scratch/pc"
# shellcheck disable=SC2046,SC2086 # the flags are meant to split
"$cc" -std=c11 -Wall -Wextra -pedantic -Werror -o "$scratch/pc/minimal_pc_shared" $minimal_src \
    $(pkg-config --cflags --libs quib quib-host-stub) || fail "cc with quib, quib-host-stub"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -Wall -Wextra -pedantic -Werror -o "$scratch/pc/minimal_pc_static" $minimal_src \
    $(pkg-config --cflags --libs quib-static quib-host-stub) ||
    fail "cc with quib-static, quib-host-stub"
# The shared kit from a prefix outside the loader's paths: the application's own run path.
# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -Wall -Wextra -pedantic -Werror -o "$scratch/pc/minimal_pc_rpath" $minimal_src \
    $(pkg-config --cflags --libs quib quib-host-stub) \
    "-Wl,-rpath,$(pkg-config --variable=libdir quib)" || fail "cc with quib and a run path"

# A program that says whether the kit opened a backend (the simulator's window).
cat >"$scratch/probe.c" <<'C'
#include "quib_ui_gfx.h"

#include <stdio.h>

int main(void) {
    if (quib_ui_init(NULL) != 0) return 1;
    printf("backend %d\n", quib_ui_backend_active());
    quib_ui_shutdown();
    return 0;
}
C
if [ $sim = yes ]; then
    # shellcheck disable=SC2046,SC2086
    "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -o "$scratch/pc/probe_pc_sim" \
        "$scratch/probe.c" $(pkg-config --cflags --libs quib-sim quib-static quib-host-stub) ||
        fail "cc with quib-sim, quib-static, quib-host-stub"
fi

step "CMake: a C-only project links the static kit"
mkdir -p "$scratch/c-app"
cat >"$scratch/c-app/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(app C)
find_package(quib 1 CONFIG REQUIRED)
add_executable(minimal $minimal_src)
target_include_directories(minimal PRIVATE $src/examples/minimal)
target_link_libraries(minimal PRIVATE quib::quib quib::host_stub)
add_executable(probe $scratch/probe.c)
target_link_libraries(probe PRIVATE quib::quib_static quib::host_stub)
CMAKE
"$cmake" -S "$scratch/c-app" -B "$scratch/c-app/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" >"$scratch/c-app.log" 2>&1 ||
    fail "configure the C-only project (see $scratch/c-app.log)"
"$cmake" --build "$scratch/c-app/build" >>"$scratch/c-app.log" 2>&1 ||
    fail "build the C-only project (see $scratch/c-app.log)"

step "CMake: every example as a project of its own"
"$cmake" -S "$src/examples" -B "$scratch/examples" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DQUIB_WERROR=ON \
    >"$scratch/examples.log" 2>&1 || fail "configure examples/ (see $scratch/examples.log)"
"$cmake" --build "$scratch/examples" -j "$jobs" >>"$scratch/examples.log" 2>&1 ||
    fail "build examples/ (see $scratch/examples.log)"

step "CMake: examples/minimal alone"
"$cmake" -S "$src/examples/minimal" -B "$scratch/minimal" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$scratch/minimal.log" 2>&1 ||
    fail "configure examples/minimal (see $scratch/minimal.log)"
"$cmake" --build "$scratch/minimal" -j "$jobs" >>"$scratch/minimal.log" 2>&1 ||
    fail "build examples/minimal (see $scratch/minimal.log)"

# Each kit through the package, from the installed one and from the build tree's export of
# the same targets; the simulator too where the kit was built with it.
mkdir -p "$scratch/app"
cat >"$scratch/app/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(kits C CXX)
find_package(quib 1.0 CONFIG REQUIRED OPTIONAL_COMPONENTS sim)
add_executable(minimal_shared $minimal_src)
target_include_directories(minimal_shared PRIVATE $src/examples/minimal)
target_link_libraries(minimal_shared PRIVATE quib::quib_shared quib::host_stub)
add_executable(minimal_static $minimal_src)
target_include_directories(minimal_static PRIVATE $src/examples/minimal)
target_link_libraries(minimal_static PRIVATE quib::quib_static quib::host_stub)
if(quib_sim_FOUND)
  add_executable(minimal_sim $minimal_src)
  target_include_directories(minimal_sim PRIVATE $src/examples/minimal)
  target_link_libraries(minimal_sim PRIVATE quib::quib quib::sim quib::host_stub)
endif()
CMAKE
for tree in installed:"$prefix/lib/cmake/quib" build:"$build"; do
    name=${tree%%:*}
    step "CMake: quib::quib_shared, quib::quib_static from the $name package"
    "$cmake" -S "$scratch/app" -B "$scratch/app-$name" -Dquib_DIR="${tree#*:}" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$scratch/app-$name.log" 2>&1 ||
        fail "configure against the $name package (see $scratch/app-$name.log)"
    "$cmake" --build "$scratch/app-$name" >>"$scratch/app-$name.log" 2>&1 ||
        fail "build against the $name package (see $scratch/app-$name.log)"
done

step "which kit each program links"
needs() {
    readelf -d "$1" | grep -q "NEEDED.*\\[$2\\]"
}
check_kit() {
    [ -x "$scratch/$1" ] || fail "$1 was not built"
    if [ "$2" = shared ]; then
        needs "$scratch/$1" libquib.so.1 || fail "$1 does not load libquib.so.1"
    else
        ! needs "$scratch/$1" libquib.so.1 || fail "$1 loads libquib.so.1, not the static kit"
    fi
}
for p in pc/minimal_pc_shared pc/minimal_pc_rpath app-installed/minimal_shared \
    app-build/minimal_shared; do
    check_kit "$p" shared
done
for p in pc/minimal_pc_static app-installed/minimal_static app-build/minimal_static \
    c-app/build/probe; do
    check_kit "$p" static
done
for p in examples/minimal/minimal minimal/minimal c-app/build/minimal; do
    check_kit "$p" "$kit"
done
if [ -f "$prefix/lib/libquib_sim.so.1" ]; then
    for p in app-installed/minimal_sim app-build/minimal_sim; do
        [ -x "$scratch/$p" ] || fail "$p was not built: the package has no sim component"
        check_kit "$p" "$kit"
        needs "$scratch/$p" libquib_sim.so.1 || fail "$p does not load libquib_sim.so.1"
    done
fi

# The installed kit has no way to point its fixed paths elsewhere: where a frame buffer
# exists, the programs would draw on it, so they are left unrun there.
if [ -e /dev/fb0 ]; then
    echo "installed kit OK (programs not run: /dev/fb0 exists)"
    exit 0
fi

step "the minimal programs draw the same first frame in memory, with no LD_LIBRARY_PATH"
# Only the shared kit linked by pkg-config without a run path needs it.
frame=$scratch/pc/minimal_pc_shared.ppm
LD_LIBRARY_PATH="$prefix/lib" QUIB_UI_DUMP="$frame" timeout 20 "$scratch/pc/minimal_pc_shared" \
    --once || fail "pc/minimal_pc_shared --once"
[ "$(head -c 15 "$frame")" = "$(printf 'P6\n480 720\n255\n')" ] ||
    fail "pc/minimal_pc_shared wrote no frame"
# The examples link the font library where the kit has one: they draw with the shipped font.
builtin_font="pc/minimal_pc_rpath pc/minimal_pc_static app-installed/minimal_shared
    app-installed/minimal_static c-app/build/minimal"
[ $font = yes ] || builtin_font="$builtin_font examples/minimal/minimal minimal/minimal"
for p in $builtin_font; do
    frame=$scratch/$(echo "$p" | tr / _).ppm
    QUIB_UI_DUMP="$frame" timeout 20 "$scratch/$p" --once || fail "$p --once"
    cmp -s "$frame" "$scratch/pc/minimal_pc_shared.ppm" || fail "$p drew another frame"
done

if [ $font = yes ]; then
    step "the shipped font: found from the build tree, the prefix, and the package's hint"
    # pkg-config gives no hint: a program finds the font from its own place, in the prefix's bin/.
    # shellcheck disable=SC2046,SC2086
    "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -o "$prefix/bin/minimal_pc_font" $minimal_src \
        $(pkg-config --cflags --libs quib-static quib-font quib-host-stub) ||
        fail "cc with quib-static, quib-font, quib-host-stub"
    reference=$scratch/font_reference.ppm
    QUIB_UI_DUMP="$reference" timeout 20 "$build/examples/minimal/minimal" --once ||
        fail "the build tree's minimal --once"
    ! cmp -s "$reference" "$scratch/pc/minimal_pc_shared.ppm" ||
        fail "the build tree's minimal draws with the built-in font"
    for p in "$prefix/bin/minimal_pc_font" "$scratch/examples/minimal/minimal" \
        "$scratch/minimal/minimal"; do
        frame=$scratch/font_$(echo "${p#"$scratch"}" | tr / _).ppm
        out=$(QUIB_UI_DUMP="$frame" timeout 20 "$p" --once 2>&1) || fail "$p --once: $out"
        ! printf '%s\n' "$out" | grep -q WARN || fail "$p warned: $out"
        cmp -s "$frame" "$reference" || fail "$p drew another frame than the build tree's"
    done
    rm -f "$prefix/bin/minimal_pc_font"
fi

if [ $testing = yes ]; then
    step "a plain C test on the installed harness"
    cat >"$scratch/harness_test.c" <<'EOF_C'
#include "quib_testing.h"
#include "quib_ui_gfx.h"
static int taps;
static void on_tap(int x, int y) { taps += x == 40 && y == 50; }
int main(void) {
    quib_ui_events app = {0};
    app.on_tap = on_tap;
    if (qt_start(64, 96, 32) != 0) return 1;
    qt_tap(40, 50);
    qt_run(&app, 1000);
    qt_stop();
    return taps == 1 ? 0 : 2;
}
EOF_C
    # shellcheck disable=SC2046
    "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -o "$scratch/harness_test" \
        "$scratch/harness_test.c" $(pkg-config --cflags --libs quib-testing quib-static quib-host-stub) ||
        fail "cc with quib-testing, quib-static, quib-host-stub"
    timeout 20 "$scratch/harness_test" || fail "the C harness test failed"
fi

step "the installed check program"
out=$(timeout 60 "$prefix/bin/test_sdk_fixes") || fail "test_sdk_fixes failed:
$out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "ALL PASS" ] || fail "test_sdk_fixes: $out"

if [ $sim = no ]; then
    echo "installed kit OK (no simulator: the kit was built without SDL2)"
    exit 0
fi

# QUIB_SIM=1 PROGRAM: the program must load the simulator from DIR and open its window, with
# no warning; on SDL's dummy driver, which the simulator takes when it is asked for by name.
sim_run() {
    dir=$1
    shift
    out=$(QUIB_SIM=1 SDL_VIDEODRIVER=dummy timeout 20 "$@" 2>&1) ||
        fail "QUIB_SIM=1 $*: $out"
    printf '%s\n' "$out" | grep -q "INFO QUIB_SIM: simulator $dir/libquib_sim\.so\.1" ||
        fail "QUIB_SIM=1 $* did not load the simulator from $dir: $out"
    ! printf '%s\n' "$out" | grep -q WARN || fail "QUIB_SIM=1 $* warned: $out"
}
step "QUIB_SIM=1: the build tree's example finds the build's simulator"
sim_run "$build/sim" "$build/examples/minimal/minimal" --once
step "QUIB_SIM=1: programs built against the prefix find its simulator"
for p in minimal/minimal app-installed/minimal_shared app-installed/minimal_static \
    pc/minimal_pc_static pc/minimal_pc_rpath c-app/build/minimal; do
    sim_run "$prefix/lib" "$scratch/$p" --once
done
out=$(QUIB_SIM=1 SDL_VIDEODRIVER=dummy timeout 20 "$scratch/c-app/build/probe" 2>&1) ||
    fail "QUIB_SIM=1 probe: $out"
printf '%s\n' "$out" | grep -qx "backend 1" || fail "QUIB_SIM=1 opened no window: $out"
step "quib-sim: the simulator linked in opens without QUIB_SIM"
out=$(SDL_VIDEODRIVER=dummy timeout 20 "$scratch/pc/probe_pc_sim" 2>&1) ||
    fail "pc/probe_pc_sim: $out"
printf '%s\n' "$out" | grep -qx "backend 1" || fail "pc/probe_pc_sim opened no window: $out"
out=$(QUIB_SIM=0 SDL_VIDEODRIVER=dummy timeout 20 "$scratch/pc/probe_pc_sim" 2>&1) ||
    fail "QUIB_SIM=0 pc/probe_pc_sim: $out"
printf '%s\n' "$out" | grep -qx "backend 0" || fail "QUIB_SIM=0 left the window on: $out"

echo "installed kit OK"
