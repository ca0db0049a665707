# make test       install missing packages, configure, build, run the whole suite
# make run        the same set-up, then start the application
# make test-asan  the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
# make test-tsan  the suites of the libraries that run threads (platform, camera-sdk, core,
#                 camera-client, and testkit's simulators) under ThreadSanitizer, in build-tsan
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

# The test binaries of make test-tsan.
TSAN_SUITES = fnd_tests net_tests ui_tests media_tests services_tests \
              sep2p_tests se_audiocodec_tests se_media_tests pppp_tests \
              core_tests camera_client_tests testkit_host_tests testkit_camera_tests
empty :=
space := $(empty) $(empty)

.PHONY: deps configure build test run test-asan test-tsan bench fuzz fuzz-run clean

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

test-tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE_THREAD=ON -DBUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target $(TSAN_SUITES)
	@cd build-tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp second_deadlock_stack=1 $(TSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(JOBS) -R '^($(subst $(space),|,$(strip $(TSAN_SUITES))))\.'

bench: build
	@scripts/run-benches $(BUILD) $(BENCH_REPETITIONS)

fuzz:
	@scripts/install-deps --fuzz
	@cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

fuzz-run: fuzz
	@scripts/fuzz-run $(SECONDS) build-fuzz

clean:
	rm -rf build build-asan build-tsan build-fuzz
