# Two entry points: `make demo` and `make test`. Both set up, configure and build first; the
# test also runs the suite under the sanitizers (`make sanitize`) and each fuzz target for a
# few seconds (`make fuzz`). Warnings are errors (DUOSCOPE_WERROR, on by default); packagers
# may configure with -DDUOSCOPE_WERROR=OFF, and -DBUILD_TESTING=OFF builds the plug-in alone.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Release flags with line tables only (-g1): a third quicker to compile than full debug
# information, and backtraces still name their lines. Configure a build folder of your own for
# full debug information.
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

# Ninja for a new build folder: each build step costs a little less than under make. A folder
# configured before keeps its generator (CMake refuses to change it).
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

.PHONY: all setup configure build demo test sanitize-build sanitize fuzz bench clean lint

all: build

setup:
	@bash tools/setup.sh

# The benchmarks are built by `make bench` alone.
configure: setup
	@cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(CMAKE_FLAGS) -DDUOSCOPE_BENCH=OFF >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@$(BUILD)/bin/duoscope demo

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory sanitize
	@$(MAKE) --no-print-directory fuzz

# The whole suite under the address and undefined-behaviour sanitizers, then the concurrency
# tests (the programs whose threads run against each other, ctest label "concurrency") under
# the thread sanitizer, each in a build folder of its own, both built with clang (several times
# faster to compile with the sanitizers than GCC). Any report fails. The address build also
# holds the libFuzzer targets. The thread sanitizer's build compiles each file on its own (the
# others compile theirs in batches), so that a file missing an include of its own fails there.
CLANG ?= clang-14
CLANGXX ?= clang++-14
# -O1 with line tables, as the sanitizers advise: a third less to compile than the release
# flags, and reports still name their lines.
SANITIZE_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
	-DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DDUOSCOPE_HEADER_CHECKS=OFF \
	-DDUOSCOPE_BENCH=OFF

sanitize-build: setup
	@CC=$(CLANG) CXX=$(CLANGXX) cmake -S . -B $(BUILD)-asan $(call generator,$(BUILD)-asan) $(SANITIZE_FLAGS) -DDUOSCOPE_FUZZ=ON \
		>/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)

sanitize: sanitize-build
	@ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)
	@CC=$(CLANG) CXX=$(CLANGXX) cmake -S . -B $(BUILD)-tsan $(call generator,$(BUILD)-tsan) $(SANITIZE_FLAGS) \
		-DDUOSCOPE_SANITIZE_THREAD=ON -DDUOSCOPE_UNITY_BUILD=OFF >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target concurrency_tests
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS) -L concurrency

# The libFuzzer targets of the address build, each run for FUZZ_SECONDS from its seed corpus
# (tools/fuzz.sh runs them longer).
FUZZ_SECONDS ?= 10
fuzz: sanitize-build
	@DUOSCOPE_RESOURCES=$(CURDIR)/$(BUILD)-asan/resources bash tools/fuzz.sh $(FUZZ_SECONDS) \
		$(BUILD)-asan

# The engine's ratio, the editor's drawing, the whole effect, which ends with its summary table,
# the LV2 plug-in against its peer in a host, then the windows against the peer's in jalv.gtk3.
bench: setup
	@bash tools/setup.sh bench
	@cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(CMAKE_FLAGS) -DDUOSCOPE_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@$(BUILD)/bin/EngineBench && $(BUILD)/bin/EditorRenderBench && $(BUILD)/bin/EffectRenderBench && $(BUILD)/bin/Lv2HostBench
	@bash bench/window_bench.sh $(BUILD)/bin/WindowProbe $(BUILD)/bin/duoscope $(BUILD)/lib/lv2

# clang-format in check mode over the C++ sources and headers, then clang-tidy over each .cpp
# file with the flags of a folder configured to compile each file on its own (a batch's unit
# would hide the files from clang-tidy). Not part of the test.
lint: setup
	@bash tools/setup.sh lint
	@cmake -S . -B $(BUILD)-lint $(call generator,$(BUILD)-lint) $(CMAKE_FLAGS) -DDUOSCOPE_BENCH=OFF \
		-DDUOSCOPE_UNITY_BUILD=OFF >/dev/null
	@bash tools/lint.sh $(BUILD)-lint $(JOBS)

clean:
	@rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-lint
