# make run: install what is missing, build optimised, run the screen saver on data/.
# make test: install what is missing, build with sanitizers, run every test.
# make tsan: the threaded tests under ThreadSanitizer, in a build folder of their own.
# make fuzz: every parser under libFuzzer, in a build folder of its own.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all deps test-deps bench-deps fuzz-deps configure run build test test-build tsan bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

test-deps:
	@scripts/install-deps.sh test

bench-deps:
	@scripts/install-deps.sh bench

fuzz-deps:
	@scripts/install-deps.sh fuzz

configure: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build build/release -j $(JOBS)

# The program, its layers and the tools; the tests and benchmarks wait for
# make test and make bench.
run: configure
	cmake --build build/release -j $(JOBS) --target VelmorantScreensaver tools
	scripts/run.sh build/release/source/VelmorantScreensaver

# The benchmarks are built by make bench, optimised: sanitized here they would
# only cost CI's time.
test-build: test-deps
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKX2_SANITIZE=ON -DKX2_BUILD_BENCH=OFF
	cmake --build build/test -j $(JOBS)

test: test-build
	scripts/with-display.sh ctest --test-dir build/test --output-on-failure -j $(JOBS)

# Threads and locks: mutexes and threads, the log, the resource manager, the
# registry store, the Direct3D 9 device beside a loader thread, its
# rasterizer's pool, and the sound layer's audio device, streaming thread and
# loading while mixing.
TSAN_TARGETS := kx2_core_tests kx2_io_tests platform_d3d9_tests platform_registry_tests platform_fmod3_tests
TSAN_TESTS := '^(Mutex|KXThread|LogTest|ResourceManagerTest|ResourceObjectTest|DeviceTest|RasterPathsTest|RegistryTest|ScrambleBufferTest|StreamTest)\.|^FileArchiveTest\.ZipLoadsFromTwoThreads|^PropertyStoreTest\.TwoThreads|^MixerTest\.LoadsAndFreesWhileMixing'

tsan: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKX2_TSAN=ON -DKX2_BUILD_BENCH=OFF
	cmake --build build/tsan -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" scripts/with-display.sh \
		ctest --test-dir build/tsan --output-on-failure -j $(JOBS) -R $(TSAN_TESTS)

# Builds the fuzz drivers with clang and fuzzes every parser with libFuzzer
# for FUZZ_SECONDS each; see fuzz/run-fuzzers.sh.
FUZZ_SECONDS ?= 60
fuzz: fuzz-deps
	JOBS=$(JOBS) fuzz/run-fuzzers.sh $(FUZZ_SECONDS)

# Builds only the benchmarks, the program and saver-watch; ends with the
# screen saver beside glslideshow, a minute each on Xvfb, three times.
bench: bench-deps configure
	cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in build/release/bench/kx2_*_bench; do echo "== $$b"; $$b; done
	@echo "== bench/saver-cpu.sh"; bench/saver-cpu.sh build/release/source/VelmorantScreensaver

clean:
	rm -rf build
