# Two entry points: `make demo` and `make test`. Both set up, configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build demo test bench clean

all: build

setup:
	@bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@$(BUILD)/bin/duoscope demo

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The engine's ratio, the editor's drawing, the whole effect, which ends with its summary table,
# then the LV2 plug-in against its peer in a host.
bench: build
	@bash tools/setup.sh bench
	@$(BUILD)/bin/EngineBench && $(BUILD)/bin/EditorRenderBench && $(BUILD)/bin/EffectRenderBench && $(BUILD)/bin/Lv2HostBench

clean:
	@rm -rf $(BUILD)
