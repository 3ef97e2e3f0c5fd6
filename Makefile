# Pelkan: `make run` builds and starts the program, `make test` builds and
# runs every test. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CI_FLAGS := $(if $(CI),-DPELKAN_WERROR=ON,)

PREFIX ?= /usr/local

.PHONY: all deps deps-test configure build run install package test check-includes check-format test-native test-sanitize test-thread test-ui test-e2e fuzz clean

all: build

deps:
	@bash tools/install-deps.sh

deps-test:
	@bash tools/install-deps.sh --test

configure:
	@cmake -S . -B $(BUILD) -G Ninja $(CI_FLAGS) $(CMAKE_FLAGS) >/dev/null

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/pelkan

# Into PREFIX (/usr/local unless given), or DESTDIR for a staged install.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package (and its -dbgsym) in $(BUILD)/packages.
package: build
	@bash tools/install-deps.sh --package
	@cd $(BUILD) && cpack -G DEB

# Everything: native tests (plain, then AddressSanitizer + UBSan, then
# ThreadSanitizer for the concurrency suites), the interface's unit tests,
# and the end-to-end journeys in Chromium.
test: deps-test
	@$(MAKE) --no-print-directory check-includes check-format
	@$(MAKE) --no-print-directory configure build-only BUILD=$(BUILD)
	@$(MAKE) --no-print-directory test-native test-sanitize test-thread test-ui test-e2e

# The native layers include one way only (the table is in the script).
check-includes:
	@bash tools/check-includes.sh

# C++ formatting against .clang-format (clang-format 14).
check-format:
	@bash tools/check-format.sh

build-only:
	@cmake --build $(BUILD) -j $(JOBS)

test-native:
	@cd $(BUILD) && xvfb-run -a -s "-screen 0 1600x1000x24" ../tools/test-session.sh ctest --output-on-failure -j $(JOBS) --timeout 600

test-sanitize:
	@cmake -S . -B build-asan -G Ninja $(CI_FLAGS) -DPELKAN_SANITIZE=address,undefined -DPELKAN_BUILD_UI=OFF -DPELKAN_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ../tools/test-session.sh ctest --output-on-failure -j $(JOBS) --timeout 600 -LE 'gui|wine|slow'

test-thread:
	@cmake -S . -B build-tsan -G Ninja $(CI_FLAGS) -DPELKAN_SANITIZE=thread -DPELKAN_BUILD_UI=OFF -DPELKAN_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ../tools/test-session.sh ctest --output-on-failure -j $(JOBS) --timeout 600 -L concurrency

test-ui:
	@cd ui && npm run --silent typecheck && npm run --silent lint && npm run --silent format:check && npm run --silent test

test-e2e:
	@if [ -d ui/e2e ] && ls ui/e2e/*.test.ts >/dev/null 2>&1; then cd ui && PELKAN_BUILD=$(abspath $(BUILD)) npm run --silent e2e; fi

# The libFuzzer targets, each run for FUZZ_SECONDS (600 unless given); not
# part of make test.
fuzz:
	@bash tools/install-deps.sh --fuzz
	@FUZZ_SECONDS=$(or $(FUZZ_SECONDS),600) JOBS=$(JOBS) bash fuzz/run.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz ui/dist
