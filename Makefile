# Thin wrapper over CMake + Ninja. Every target first installs missing system packages.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
TSAN_DIR ?= build-tsan
# The tests that ThreadSanitizer checks: those of state several threads share.
TSAN_TESTS ?= ^platform\.MediaLibraries\.
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench tsan clean

all: build

deps:
	@scripts/install-deps

# Line tables only (-g1): full debug info makes the test build markedly slower.
$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DKESTRUNE_SANITIZE=ON

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The test build, sanitizers included: one build serves both, run with the tests' sanitizer options.
run: build
	env $$(cat $(BUILD_DIR)/sanitizer-environment) $(BUILD_DIR)/src/app/kestrune

test: build
	mkdir -p $(BUILD_DIR)/screens
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -LE bench

bench:
	@scripts/install-deps bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF -DKESTRUNE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	ctest --test-dir $(BENCH_DIR) -L bench -V

# A ThreadSanitizer build of the platform tests, apart from the usual build; runs TSAN_TESTS.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DKESTRUNE_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tests_platform
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(TSAN_DIR)
