# make run: install what is missing, build optimised, run the screen saver on data/.
# make test: install what is missing, build with sanitizers, run every test.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all deps bench-deps run build test test-build bench clean

all: build

deps:
	@scripts/install-deps.sh

bench-deps:
	@scripts/install-deps.sh bench

build: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

run: build
	scripts/run.sh build/release/source/VelmorantScreensaver

test-build: deps
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKX2_SANITIZE=ON
	cmake --build build/test -j $(JOBS)

test: test-build
	scripts/with-display.sh ctest --test-dir build/test --output-on-failure -j $(JOBS)

bench: bench-deps build
	@for b in build/release/bench/kx2_*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
