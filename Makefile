# make test       install missing packages, configure, build, run the whole suite
# make run        the same set-up, then start the application
# make test-asan  the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
# make bench      build and run the benchmarks, interleaved at random and repeated
#                 (BENCH_REPETITIONS, 3 by default); fails when a benchmark fails
# make fuzz       build the libFuzzer targets with clang (installs clang)
# make fuzz-run SECONDS=N   run every fuzz target N seconds from its seeds; fails on any finding
#                 (not part of CI)
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
BENCH_REPETITIONS ?= 3
SECONDS ?= 60

.PHONY: deps configure build test run test-asan bench fuzz fuzz-run clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# On a built tree the application's first line is the first thing shown: the build's progress
# shows only once something is compiled; warnings and errors always (scripts/quiet-build).
run: configure
	@scripts/quiet-build cmake --build $(BUILD) -j $(JOBS)
	@$(BUILD)/app/smarthome

test-asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_FLAGS="-DSANITIZE=ON -DBUILD_BENCH=OFF"

bench: build
	@scripts/run-benches $(BUILD) $(BENCH_REPETITIONS)

fuzz:
	@scripts/install-deps --fuzz
	@cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

fuzz-run: fuzz
	@scripts/fuzz-run $(SECONDS) build-fuzz

clean:
	rm -rf build build-asan build-fuzz
