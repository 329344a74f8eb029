# Thin wrapper over the CMake presets: `make run` and `make test` are the two commands that matter.
CMAKE ?= cmake
CTEST ?= ctest
JOBS  ?= $(shell nproc)

.PHONY: all build run test asan tsan bench fuzz format clean

all: build

build/build.ninja:
	$(CMAKE) --preset default

build: build/build.ninja
	$(CMAKE) --build build -j $(JOBS)

run: build
	./build/vorn-elf-check

test: build
	$(CTEST) --test-dir build --output-on-failure -j $(JOBS)

build-asan/build.ninja:
	$(CMAKE) --preset asan

asan: build-asan/build.ninja
	$(CMAKE) --build build-asan -j $(JOBS)
	$(CTEST) --preset asan -j $(JOBS)

build-tsan/build.ninja:
	$(CMAKE) --preset tsan

tsan: build-tsan/build.ninja
	$(CMAKE) --build build-tsan -j $(JOBS)
	$(CTEST) --preset tsan -j $(JOBS)

FUZZ_SECONDS ?= 60

fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD_DIR=$(CURDIR)/build-fuzz fuzz/run_all.sh

# Builds build-bench (Release), runs every benchmark and renders docs/performance.md.
bench:
	bash bench/run.sh

format:
	find crates tests bench fuzz examples -name '*.cpp' -o -name '*.hpp' 2>/dev/null | xargs -r clang-format -i

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
