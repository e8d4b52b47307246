# Thin wrapper over CMake: make run | make test | make bench | make gallery | make golden
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
# Optimised, with line tables only (-g1): enough for the sanitizers' and a debugger's
# backtraces, at a third less compile time than full debug information, which make test pays
# in five builds.
OPT_FLAGS = -O2 -g1 -DNDEBUG
CONFIGURE = $(CMAKE) -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(OPT_FLAGS)" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(OPT_FLAGS)"
# Each run also leaves its results in the build directory's ctest-junit.xml, from which make
# test sums up every suite.
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS) --output-junit ctest-junit.xml

# Tests whose threads also run under ThreadSanitizer: the touch reader's and the injecting
# threads that drive the keyboard's edits, press buttons and answer dialogs and sheets,
# threads logging at once, the notification client's threads against peer threads, the status
# bar's pull sender, a backend's pipe and exit request from another thread, the behaviour layer
# beside the touch reader, and the test harness's runs (the same script, the same frames). CMake
# takes the list with semicolons.
TSAN_TESTS ?= input_test ime_test widget_hit_test dialog_test log_test notify_test backend_test \
  misuse_log_test sys_bar_test gfx_bar_test behave_test testing_harness_test
space := $() $()

.PHONY: all run test test-plain test-asan test-tsan test-clang test-arm bench gallery golden clean

all: build/.configured
	$(CMAKE) --build build -j $(JOBS)

build/.configured: CMakeLists.txt Makefile
	@./tools/ensure-deps
	$(CONFIGURE) -B build -DQUIB_WERROR=ON
	@touch $@

run: all
	./build/test_sdk_fixes

# Every suite runs, one after another, even when one before it fails (a suite whose build
# fails counts as a failed test under its name); then one summary across them: the counts of
# each, the failed tests, the skipped ones with their reasons, and last the line
# "N passed, N failed, N skipped" that CI reads.
SUITES = plain=build asan=build-asan tsan=build-tsan clang=build-clang arm=build-arm
test:
	@./tools/ensure-deps
	@./tools/test-suites --make '$(MAKE) --no-print-directory' $(SUITES)

test-plain: all
	cd build && $(CTEST)

# The plain build's device_guest case boots Debian's kernel in QEMU: it needs them installed.
.PHONY: guest-deps
test-plain: guest-deps
guest-deps: | build/.configured
	@./tools/ensure-deps guest

# The plain build's sim_xvfb case shows the gallery in the SDL2 simulator under Xvfb. The
# simulator is built only where configuring found SDL2: installed later, it takes one more
# configure and build.
.PHONY: sim-deps
test-plain: sim-deps
sim-deps: all
	@./tools/ensure-deps sim
	@if grep -q '^SDL2_DIR:PATH=.*NOTFOUND' build/CMakeCache.txt; then \
	  $(CMAKE) build && $(CMAKE) --build build -j $(JOBS); fi

test-asan:
	@./tools/ensure-deps
	$(CONFIGURE) -B build-asan -DQUIB_SANITIZE=address
	$(CMAKE) --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(CTEST)

test-tsan:
	@./tools/ensure-deps
	$(CONFIGURE) -B build-tsan -DQUIB_SANITIZE=thread "-DQUIB_TESTS_ONLY=$(subst $(space),;,$(strip $(TSAN_TESTS)))"
	$(CMAKE) --build build-tsan -j $(JOBS) --target $(TSAN_TESTS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./../tools/no-aslr $(CTEST)

# The second compiler, warnings as errors. The benchmarks are built (not run) so that they
# stay warning-free too; the system tests (guest, install, simulator) run once, in the plain
# build.
test-clang:
	@./tools/ensure-deps bench
	CC=clang CXX=clang++ $(CONFIGURE) -B build-clang -DQUIB_WERROR=ON -DQUIB_BENCH=ON \
	  -DQUIB_SYSTEM_TESTS=OFF
	$(CMAKE) --build build-clang -j $(JOBS)
	cd build-clang && $(CTEST)

# The kit and the plain tests for the handhelds' aarch64, built with Debian's cross compiler
# and run under qemu-user, through which ctest starts every program: the pixels, the vector
# code in its NEON form, the font library and every reference comparison on the device's
# architecture. The target's libpng and zlib come from Debian's arm64 packages, unpacked into
# build-arm/sysroot (tools/arm-sysroot; never installed on the host); where they cannot be
# fetched, the build goes on without the font library and the PNG comparisons skip. qemu
# gives no timings, so no benchmark is built. No debug information: the build is the long part.
ARM_FLAGS = -O2 -DNDEBUG
# The cross build cannot run the baker: it takes the CJK class font the host build bakes.
test-arm: build/.configured
	@./tools/ensure-deps arm
	@./tools/arm-sysroot build-arm/sysroot
	-$(CMAKE) --build build -j $(JOBS) --target quib_cjk_font
	$(CONFIGURE) -B build-arm -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-aarch64.cmake \
	  -DQUIB_ARM_SYSROOT=$(CURDIR)/build-arm/sysroot \
	  -DQUIB_CJK_FONT_BAKED=$(CURDIR)/build/share/quib/fonts/cjk \
	  -DQUIB_WERROR=ON "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(ARM_FLAGS)" \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(ARM_FLAGS)"
	$(CMAKE) --build build-arm -j $(JOBS)
	cd build-arm && $(CTEST)

bench:
	@./tools/ensure-deps bench
	$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUIB_BENCH=ON
	$(CMAKE) --build build-bench -j $(JOBS) --target quib_bench
	./build-bench/bench/quib_bench

# The same drawing operations counted under callgrind: instructions per pixel of the kit, its
# limit and pixman, steady on a busy machine.
.PHONY: bench-ir
bench-ir:
	@./tools/ensure-deps bench
	$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUIB_BENCH=ON
	$(CMAKE) --build build-bench -j $(JOBS) --target quib_bench_ir
	./build-bench/bench/quib_bench_ir

# The gallery page and every example's main screen in the four palettes, as the README's
# pictures in docs/.
gallery: build/.configured
	$(CMAKE) --build build -j $(JOBS) --target quib_pictures
	./build/examples/gallery/quib_pictures docs

# Bakes the shipped font (font/default/) again from Debian's DejaVu Sans and the kit's list of
# characters. Its frames in tests/golden/ and the pictures in docs/ follow it: make golden.
.PHONY: font
font: build/.configured
	$(CMAKE) --build build -j $(JOBS) --target quib-fontbake
	./build/tools/fontbake/quib-fontbake --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
	  --chars tools/fontbake/kit_default.chars --out-png font/default/font.png \
	  --out-idx font/default/font.idx

# Rewrites every reference frame from the current drawing: tests/golden/*.ppm (widget kinds,
# the shipped font's text and labels, and the examples' screens) and the pictures in docs/.
# Only this asks for it; a plain test run fails on a missing reference.
golden: build/.configured
	$(CMAKE) --build build -j $(JOBS) --target golden_test font_golden_test
	cd build && QUIB_GOLDEN_UPDATE=1 $(CTEST) -R '^[A-Za-z]+/Golden(Kind|Gallery|Screen|ScreenDocs|Font|FontMixed|Label)\.'

# The kit under PREFIX: headers in include/quib, libquib.a, libquib.so.1, libquib_host_stub.a,
# the CMake package, the pkg-config files, quib-notifyd and the check program. DESTDIR stages.
PREFIX ?= /usr/local
.PHONY: install
install: all
	$(CMAKE) --install build --prefix $(PREFIX)

clean:
	rm -rf build build-asan build-tsan build-clang build-arm build-bench
