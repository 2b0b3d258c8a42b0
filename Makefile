# Thin wrapper over CMake: `make test` and `make demo` are all a fresh
# machine needs.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
DEMO_RECORDS ?= 3000
DEMO_SEED ?= 1994
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++

.PHONY: all build test demo sanitize fuzz clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# A fresh demo BBS under the build directory: drive C: is $(BUILD_DIR)/demo,
# the home directory C:\WC\ and the file database C:\WC\FILEDB\ALLFILES.DAT.
demo: build
	rm -rf $(BUILD_DIR)/demo
	$(BUILD_DIR)/make_demo_bbs $(BUILD_DIR)/demo $(DEMO_RECORDS) $(DEMO_SEED)
	TAMRIX_DRIVE_C="$(abspath $(BUILD_DIR)/demo)" WCHOME='C:\WC' $(BUILD_DIR)/tamrix

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B $(SANITIZE_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DTAMRIX_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) -E '^e2e_'

# Each libFuzzer target (configuration, reject list, whole record path) for
# FUZZ_SECONDS, all at once, under AddressSanitizer and UBSan; needs clang.
fuzz:
	cmake -S fuzz -B $(FUZZ_DIR) -G "$(GENERATOR)" -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DTAMRIX_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	fuzz/run_fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(WINDOWS_DIR)

# The pass benchmark (bench/run_bench.py): bench/io_floor, Tamrix headless
# and Tamrix in tmux, alternating, BENCH_RUNS times each over 10,000 and
# 1,000,000 demo records; prints the table and checks every run against
# bench/reference.json. Needs python3 and tmux, and about 600 MB of disk
# under the build directory while it runs.
BENCH_RUNS ?= 5
.PHONY: bench
bench: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tamrix make_demo_bbs io_floor run_measured
	python3 bench/run_bench.py $(BUILD_DIR) --runs $(BENCH_RUNS)

# The Windows console build, cross-compiled with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix, static: no DLL beside the exe):
# $(WINDOWS_DIR)/tamrix.exe and the unit test programs (*.exe).
WINDOWS_DIR ?= build-windows
WINE_RUN := env WINEDEBUG=-all
.PHONY: windows windows-test

$(WINDOWS_DIR)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

windows: $(WINDOWS_DIR)/CMakeCache.txt
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# Every Windows unit test under wine, then both builds on the same homes
# (tests/windows/compare.py): identical screen dumps and database bytes.
# tests/windows/start_wine readies wine for it (its prefix and one server).
windows-test: windows build
	tests/windows/start_wine $(WINDOWS_DIR)/tamrix.exe
	$(WINE_RUN) ctest --test-dir $(WINDOWS_DIR) --output-on-failure -j $(JOBS)
	python3 tests/windows/compare.py $(BUILD_DIR)/tamrix $(WINDOWS_DIR)/tamrix.exe \
	  $(BUILD_DIR)/make_demo_bbs $(WINDOWS_DIR)/compare
