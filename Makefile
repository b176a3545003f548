# Front door for the usual tasks; the real build is CMake (see CMakePresets.json).
#   make run    build the program alone (preset default: warnings shown, not errors) and start
#               the Halvex Calculator; it saves info.dat in the folder make runs in
#   make test   build warning-free (-Werror) and hardened (preset ci), and under the
#               sanitizers (asan); build with clang++ too (-Werror); run every test
#               and the fuzzers (fuzz). CI runs this.
#               After each ctest run, a line says what was skipped and why.
#   make bench  build the default preset and print the benchmark table (a few minutes)
#   make same-pixels REV=main   compare both windows, pixel for pixel, with those of REV
#   make screenshot   write docs/screenshot.png and docs/screenshot-2x.png (see PICTURES)
#   make package      build the Debian package build/package/halvex-calculator_*.deb (hardened)
#   make test-debian RELEASE=forky   the test command in a fresh Debian root (as root);
#                     WINDOWS=1 runs make test-windows there too and keeps what it tested in build/RELEASE/
#   make windows      build the zip for Windows users build/halvex-calculator-*-windows-x64.zip
#                     and its installer build/halvex-calculator-*-windows-x64-setup.exe,
#                     cross-compiled against Qt for Windows built from this Debian's Qt source
#                     (tools/build-qt-windows.sh, the first time); the release's is Debian 13's Qt 6.8
#   make test-windows build them and run the Windows suites, the zip's program and the
#                     installer under Wine
.PHONY: all deps build program run test test-ci test-asan build-clang fuzz bench same-pixels clean screenshot package \
	test-debian deps-windows windows test-windows

APP := build/default/ui/halvex-calculator
FUZZ_SECONDS ?= 30
# One job per core, at most 8, for the build and for ctest: the X11 suites wait
# on a window manager that a crowded machine answers slowly.
JOBS ?= $(shell n=$$(nproc); echo $$((n < 8 ? n : 8)))

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# Only what make run starts: the tests and benchmarks wait for make build or make test.
program: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target halvex-calculator

run: program
	$(APP)

test-ci: deps
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	ctest --preset ci -j $(JOBS)
	@tools/skipped-cases.sh build/ci

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	@tools/skipped-cases.sh build/asan

# The same sources with clang++ and -Werror: a warning of either compiler stops.
build-clang: deps
	cmake --preset clang
	cmake --build --preset clang -j $(JOBS)

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

test: test-ci test-asan build-clang fuzz

SHOT := build/default/tools/make_screenshot
# A Qt version that draws some pixels differently keeps pictures of its own,
# which tst_pictures compares with: start them with
# make screenshot PICTURES=tests/pictures/qt6.11 and look at them before committing.
QT_MINOR = $(shell pkg-config --modversion Qt6Core | cut -d. -f1,2)
PICTURES ?= $(if $(wildcard tests/pictures/qt$(QT_MINOR)),tests/pictures/qt$(QT_MINOR),docs)

screenshot: build
	mkdir -p $(PICTURES)
	$(SHOT) $(PICTURES)/screenshot.png
	QT_SCALE_FACTOR=2 $(SHOT) $(PICTURES)/screenshot-2x.png

package: deps
	cmake --preset package
	cmake --build --preset package -j $(JOBS) --target package

deps-windows:
	@tools/install-deps.sh --windows

# The Qt for Windows comes from a cache outside the clone, built when missing,
# from this Debian's Qt source. The zip released is the one with Debian 13's Qt:
# elsewhere, a zip for trying things, and a word saying so.
WINDOWS_RELEASE_QT := 6.8
windows: deps-windows
	JOBS=$(JOBS) tools/build-qt-windows.sh >/dev/null
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	cp build/windows/packaging/windows/halvex-calculator-*-windows-x64.zip \
		build/windows/packaging/windows/halvex-calculator-*-windows-x64-setup.exe build/
	@[ "$(QT_MINOR)" = $(WINDOWS_RELEASE_QT) ] || echo "make windows: this zip carries Qt $(QT_MINOR), this Debian's;" \
		"the release carries Debian 13's Qt $(WINDOWS_RELEASE_QT): make windows there, or" \
		"sudo make test-debian RELEASE=trixie WINDOWS=1 (leaves what it tested in build/trixie/)"

test-windows: windows
	ctest --preset windows -j $(JOBS)
	@tools/skipped-cases.sh build/windows

# The committed tree, not this checkout's files, in a root made with debootstrap.
RELEASE ?= trixie
test-debian:
	tools/test-in-debian.sh $(if $(WINDOWS),--windows) $(RELEASE)

# On a private Xvfb, so that start-up and clicks go through the X11 platform of a desktop;
# its display is the first free one from HALVEX_FIRST_DISPLAY up, as the tests' are.
HALVEX_FIRST_DISPLAY ?= 99
bench: build
	@test -x build/default/bench/halvex-bench || \
		{ echo "make bench: the benchmarks are off (see cmake's 'Benchmarks off' message)"; exit 1; }
	xvfb-run -a -n $(HALVEX_FIRST_DISPLAY) -s "-screen 0 1280x1024x24" build/default/bench/halvex-bench

REV ?= main
same-pixels: build
	bench/same_pixels.sh $(REV)

clean:
	rm -rf build
