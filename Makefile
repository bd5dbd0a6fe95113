# Thin wrappers over cmake and ctest. `make run` and `make test` do all set-up.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench fuzz sanitize clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/corvalinpryx $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole road on the shared photos (library import, crop, cells, search,
# full-size render and JPEG, with peak memory and the quality figure), then
# the hot loops briefly. The other programs in $(BUILD)/bench run by hand;
# bench/compare-peer.sh compares with an open-source peer.
bench: build
	./$(BUILD)/bench/mosaic_bench
	./$(BUILD)/bench/bench_hotloops --benchmark_min_time=0.05
	./$(BUILD)/bench/bench_sampling --benchmark_min_time=0.05

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own (some three times slower than `make test`).
SANITIZE_BUILD ?= build-sanitize
sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALIN_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Builds the libFuzzer harnesses of fuzz/ with clang in build-fuzz and runs
# each for FUZZ_SECONDS (default 60), all at once; see fuzz/run-fuzzers.sh.
fuzz: deps
	@./fuzz/run-fuzzers.sh

clean:
	rm -rf $(BUILD)
