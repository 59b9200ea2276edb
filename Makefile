# SPDX-License-Identifier: GPL-2.0-or-later
# The README's commands. Every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test bench sanitize tsan fuzz deps build clean format format-check tidy tidy-changed install package

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The window needs a display; without one (no DISPLAY, no WAYLAND_DISPLAY) say so and stop before building.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (DISPLAY and WAYLAND_DISPLAY are unset); try: xvfb-run -a make run" >&2; exit 1; fi
	@$(MAKE) --no-print-directory build
	$(BUILD)/app/korvana-converter

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the build: PREFIX (default /usr/local, the build's setting) and DESTDIR are honoured, as in
# `make install PREFIX=/usr DESTDIR=/tmp/stage`. Builds first unless the build is up to date.
PREFIX ?=
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian packages korvana and korvana-dev in $(BUILD), then lintian on them (errors fail the target).
package: build
	@scripts/install-deps --package
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/korvana_*.deb $(BUILD)/korvana-dev_*.deb

bench:
	@scripts/install-deps --bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANA_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	bench/compare-resample.sh build-bench
	bench/compare-reduce.sh build-bench
	bench/compare-gif.sh build-bench
	bench/compare-converter.sh build-bench
	bench/compare-decode.sh build-bench
	bench/compare-scale.sh build-bench
	bench/compare-batch.sh build-bench
	bench/compare-quality.sh build-bench

sanitize: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANA_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the libraries' tests (painter threads, dispatcher); no window, so no display needed.
tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_TSAN=ON -DKORVANA_APP=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target platform_tests gifimage_tests resample_tests converter_tests cli_tests
	export KORVANA_TEST_DATA=$(CURDIR)/tests/data TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"; \
	  build-tsan/tests/platform_tests && build-tsan/tests/gifimage_tests && build-tsan/tests/resample_tests && \
	  build-tsan/tests/converter_tests && build-tsan/tests/cli_tests

FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_FUZZ=ON -DKORVANA_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# One .clang-format for every C and C++ file git tracks; format-check changes nothing and fails on a difference,
# and on a source file without its licence line (scripts/spdx adds them).
FORMAT_FILES = git ls-files -z '*.c' '*.cpp' '*.h' '*.inc'
format: deps
	@$(FORMAT_FILES) | xargs -0 clang-format -i

format-check: deps
	@$(FORMAT_FILES) | xargs -0 clang-format --dry-run --Werror
	@scripts/spdx --check

# clang-tidy with the checks of .clang-tidy (tests/.clang-tidy for the tests) over every C++ source the build
# compiles (scripts/tidy); tidy-changed over those a change touches (against main, committed or not). Any finding
# fails the target.
tidy: build
	@scripts/tidy $(BUILD)
tidy-changed: build
	@scripts/tidy $(BUILD) $$({ git diff --name-only --diff-filter=d main... -- '*.cpp'; \
	  git diff --name-only --diff-filter=d HEAD -- '*.cpp'; } | sort -u)

clean:
	rm -rf build build-bench build-asan build-tsan build-fuzz
