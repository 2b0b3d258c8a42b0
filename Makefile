# Thin wrapper over CMake. On a fresh Debian machine `make demo` and
# `make test` first install what they need (tools/install-deps).

.PHONY: all build test demo install uninstall package sanitize fuzz bench clean \
  windows windows-test windows-package

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
DEB_DIR ?= build-deb
FUZZ_DIR ?= build-fuzz
WINDOWS_DIR ?= build-windows
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
# ON in CI: any compiler warning stops the build.
WERROR ?= OFF
PREFIX ?= /usr/local
DESTDIR ?=
DEMO_RECORDS ?= 3000
DEMO_SEED ?= 1994
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++
BENCH_RUNS ?= 5
DEPS := tools/install-deps
WINE_RUN := env WINEDEBUG=-all
WINDOWS_TOOLCHAIN := -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

# The options of each kind of build directory.
COMMON_OPTIONS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTAMRIX_WERROR=$(WERROR)
SANITIZE_OPTIONS = -DCMAKE_BUILD_TYPE=Debug -DTAMRIX_WERROR=$(WERROR) -DTAMRIX_SANITIZE=ON \
  -DTAMRIX_TESTS=ON
PACKAGE_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DTAMRIX_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=/usr

# $(call configure,DIR,OPTIONS[,NEW_OPTIONS[,SOURCE]]): configures the build
# directory DIR of the project in SOURCE (by default this one) with OPTIONS;
# a new directory also gets the generator and NEW_OPTIONS (the compiler,
# options a later call must not undo).
configure = cmake -S $(or $(4),.) -B $(1) \
  $(if $(wildcard $(1)/CMakeCache.txt),,-G "$(GENERATOR)" $(3)) $(2)

all: build

# The program, the demo generator and the benchmark's programs; no tests.
build:
	$(DEPS) build
	$(call configure,$(BUILD_DIR),$(COMMON_OPTIONS))
	cmake --build $(BUILD_DIR) -j $(JOBS)

test:
	$(DEPS) test
	$(call configure,$(BUILD_DIR),$(COMMON_OPTIONS) -DTAMRIX_TESTS=ON)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# A fresh demo BBS under the build directory: drive C: is $(BUILD_DIR)/demo,
# the home directory C:\WC\ and the file database C:\WC\FILEDB\ALLFILES.DAT.
demo:
	$(DEPS) build
	$(call configure,$(BUILD_DIR),,$(COMMON_OPTIONS))
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tamrix make_demo_bbs
	rm -rf $(BUILD_DIR)/demo
	$(BUILD_DIR)/make_demo_bbs $(BUILD_DIR)/demo $(DEMO_RECORDS) $(DEMO_SEED)
	TAMRIX_DRIVE_C="$(abspath $(BUILD_DIR)/demo)" WCHOME='C:\WC' $(BUILD_DIR)/tamrix

# PREFIX/bin/tamrix, PREFIX/share/man/man1/tamrix.1 and PREFIX/share/doc/tamrix/
# (README.md, the guides, LICENSE), under DESTDIR when it is set: the program as built
# (its build type unchanged), stripped of its debug information. No package
# is installed, so `sudo make install` touches nothing but these files;
# `make uninstall` removes what the last install from this build directory
# put in place.
install:
	$(call configure,$(BUILD_DIR),,$(COMMON_OPTIONS))
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tamrix
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD_DIR)/install_manifest.txt -P cmake/uninstall.cmake

# The Debian package $(DEB_DIR)/packages/tamrix_<version>-<revision>_<arch>.deb,
# built the Debian way (debian/rules: dh with its CMake build system, the
# tests included) from a copy of the sources in $(DEB_DIR)/, since
# dpkg-buildpackage writes its results beside the source directory; then
# lintian, which must find no error and no warning.
DEB_SOURCES := CMakeLists.txt LICENSE README.md CONTRIBUTING.md bench cmake debian doc fuzz src \
  tests tools
DEB_VERSION = $(shell dpkg-parsechangelog -S Version)
package:
	$(DEPS) package
	rm -rf $(DEB_DIR)
	mkdir -p $(DEB_DIR)/tamrix $(DEB_DIR)/packages
	tar -cf - $(DEB_SOURCES) | tar -xf - -C $(DEB_DIR)/tamrix
	cd $(DEB_DIR)/tamrix && DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" \
	  dpkg-buildpackage -us -uc -b
	mv $(DEB_DIR)/*.deb $(DEB_DIR)/*.changes $(DEB_DIR)/*.buildinfo $(DEB_DIR)/packages/
	lintian --fail-on error,warning $(DEB_DIR)/packages/tamrix_$(DEB_VERSION)_*.deb
	@ls $(DEB_DIR)/packages/tamrix_$(DEB_VERSION)_*.deb

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(DEPS) test
	$(call configure,$(SANITIZE_DIR),$(SANITIZE_OPTIONS))
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) -E '^e2e_'

# Each libFuzzer target (configuration, reject list, whole record path,
# change list) for FUZZ_SECONDS, all at once, under AddressSanitizer and
# UBSan; needs clang.
fuzz:
	$(DEPS) fuzz
	$(call configure,$(FUZZ_DIR),-DTAMRIX_FUZZ=ON,-DCMAKE_CXX_COMPILER=$(FUZZ_CXX),fuzz)
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	fuzz/run_fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(WINDOWS_DIR) $(DEB_DIR) build-ci-*

# The pass benchmark (bench/run_bench.py): bench/io_floor, Tamrix headless,
# a headless re-run with nothing left to change, Tamrix on a bare pty (read
# at full speed and at 8 KiB/s) and in tmux, alternating, BENCH_RUNS times
# each over 10,000 and 1,000,000 demo records; prints the table and checks
# every run against bench/reference.json. Needs python3 and tmux, and about
# 900 MB of disk under the build directory while it runs.
bench:
	$(DEPS) test
	$(call configure,$(BUILD_DIR),,$(COMMON_OPTIONS))
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tamrix make_demo_bbs io_floor run_measured
	python3 bench/run_bench.py $(BUILD_DIR) --runs $(BENCH_RUNS)

# The Windows console build, cross-compiled with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix, static: no DLL beside the exe):
# $(WINDOWS_DIR)/tamrix.exe and the unit test programs (*.exe).

windows:
	$(DEPS) windows
	$(call configure,$(WINDOWS_DIR),$(COMMON_OPTIONS) -DTAMRIX_TESTS=ON,$(WINDOWS_TOOLCHAIN))
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# Every Windows unit test under wine, then both builds on the same homes
# (tests/windows/compare.py): identical screen dumps and database bytes; then
# the SIGKILL test of the end-to-end suite once with the Windows build.
# tests/windows/start_wine readies wine for it (its prefix and one server).
windows-test:
	$(DEPS) windows-test build
	$(MAKE) windows build
	tests/windows/start_wine $(WINDOWS_DIR)/tamrix.exe
	$(WINE_RUN) ctest --test-dir $(WINDOWS_DIR) --output-on-failure -j $(JOBS)
	python3 tests/windows/compare.py $(BUILD_DIR)/tamrix $(WINDOWS_DIR)/tamrix.exe \
	  $(BUILD_DIR)/make_demo_bbs $(WINDOWS_DIR)/compare
	python3 tests/e2e/test_kills.py $(WINDOWS_DIR)/tamrix.exe $(BUILD_DIR) \
	  Kills.test_sigkill_at_random_moments

# The Windows zip $(WINDOWS_DIR)/packages/tamrix-<version>-win64.zip:
# tamrix.exe, README.txt, review-and-undo.txt, guarantees.txt and LICENSE.txt
# (CR LF line ends).
windows-package:
	$(DEPS) windows
	$(call configure,$(WINDOWS_DIR),,$(COMMON_OPTIONS) $(WINDOWS_TOOLCHAIN))
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target tamrix windows_texts
	cd $(WINDOWS_DIR) && cpack -G ZIP
	@ls $(WINDOWS_DIR)/packages/*.zip
