# Thin wrapper over the CMake presets: `make run` and `make test` are the two commands that matter.
# Each target first installs the Debian packages it needs and lacks (scripts/install-deps).
CMAKE ?= cmake
CTEST ?= ctest
JOBS  ?= $(shell nproc)
DEPS  ?= scripts/install-deps

.PHONY: all build deps-test run test asan tsan bench fuzz format format-check clean

all: build

# The self-check alone: a configure that needs none of the test packages, and
# only the executable's target. A tree already configured for tests is reused.
run:
	$(DEPS) run
	@test -f build/build.ninja || $(CMAKE) --preset default -DVORN_BUILD_TESTS=OFF
	$(CMAKE) --build build --target vorn-elf-check -j $(JOBS)
	./build/vorn-elf-check

deps-test:
	$(DEPS) test

# Turns the tests on in a tree that `make run` configured without them.
build: deps-test
	@grep -qs '^VORN_BUILD_TESTS:BOOL=ON$$' build/CMakeCache.txt || $(CMAKE) --preset default -DVORN_BUILD_TESTS=ON
	$(CMAKE) --build build -j $(JOBS)

test: build
	$(CTEST) --test-dir build --output-on-failure -j $(JOBS)

asan: deps-test
	@test -f build-asan/build.ninja || $(CMAKE) --preset asan
	$(CMAKE) --build build-asan -j $(JOBS)
	$(CTEST) --preset asan -j $(JOBS)

tsan: deps-test
	@test -f build-tsan/build.ninja || $(CMAKE) --preset tsan
	$(CMAKE) --build build-tsan -j $(JOBS)
	$(CTEST) --preset tsan -j $(JOBS)

FUZZ_SECONDS ?= 60

fuzz:
	$(DEPS) fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD_DIR=$(CURDIR)/build-fuzz fuzz/run_all.sh

# Builds build-bench (Release), runs every benchmark and renders docs/performance.md.
bench:
	bash bench/run.sh

CLANG_FORMAT ?= clang-format
FORMATTED_SOURCES = find crates tests bench fuzz examples -name '*.cpp' -o -name '*.hpp'

format:
	$(DEPS) format
	$(FORMATTED_SOURCES) | xargs -r $(CLANG_FORMAT) -i

# Fails, naming each place, when a source differs from what `make format` writes.
format-check:
	$(DEPS) format
	$(FORMATTED_SOURCES) | xargs -r $(CLANG_FORMAT) --dry-run --Werror

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
