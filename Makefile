# The one entry point: `make demo`, `make test`, `make bench`, `make package`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CONFORMANCE_DIR ?= $(abspath ../shared/conformance)

DEB_PACKAGES := cmake g++ make pkg-config nlohmann-json3-dev libsimdjson-dev libyaml-dev libxxhash-dev \
                libgtest-dev libbenchmark-dev clang libclang-rt-14-dev llvm \
                man-db groff-base dpkg-dev file

CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORLANE_WERROR=$(WERROR)

# Hardening: the whole suite under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer; the thread test under ThreadSanitizer; every fuzzer for FUZZ_SECONDS each.
SANITIZE_DIR ?= build-hardening-asan
TSAN_DIR ?= build-hardening-tsan
FUZZ_DIR ?= build-hardening-fuzz
FUZZ_SECONDS ?= 30
# ThreadSanitizer and libFuzzer builds use clang (libclang-rt-14-dev has their runtimes).
CLANG_CXX ?= clang++
# Any report ends the program with a failure, so the test (or fuzzer) that caused it fails.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
HARDENING_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLANE_WERROR=$(WERROR) \
                   -DQUORLANE_BENCHMARKS=OFF -DQUORLANE_EXAMPLES=OFF

.PHONY: deps configure build test demo bench bench-batch package clean sanitize tsan fuzz-build fuzz

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QUORLANE_CONFORMANCE_DIR=$(CONFORMANCE_DIR) ctest --output-on-failure -j $(JOBS)

demo: build
	$(BUILD_DIR)/cli/quorlanec -t examples/page/page.tmpl -l header=examples/page/header.tmpl \
	  -l task=examples/page/task.tmpl -l footer=examples/page/footer.tmpl -d examples/page/data.json

# The .deb and the .tar.gz, in $(BUILD_DIR).
package: build
	cmake --build $(BUILD_DIR) --target package

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORLANE_WERROR=$(WERROR)
	cmake --build build-bench -j $(JOBS) --target quorlane_bench quorlane_program
	build-bench/bench/quorlane_bench
	bench/batch_bench.sh build-bench/cli/quorlane/quorlane

# quorlane's batch mode alone: one thread against every core, as whole processes.
bench-batch: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORLANE_WERROR=$(WERROR)
	cmake --build build-bench -j $(JOBS) --target quorlane_program
	bench/batch_bench.sh build-bench/cli/quorlane/quorlane

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) $(HARDENING_FLAGS) -DQUORLANE_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) QUORLANE_CONFORMANCE_DIR=$(CONFORMANCE_DIR) \
	  ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B $(TSAN_DIR) $(HARDENING_FLAGS) -DCMAKE_CXX_COMPILER=$(CLANG_CXX) -DQUORLANE_TSAN=ON \
	  -DQUORLANE_CLI=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target quorlane_concurrency_test
	$(SANITIZER_ENV) $(TSAN_DIR)/tests/hardening/quorlane_concurrency_test

fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) $(HARDENING_FLAGS) -DCMAKE_CXX_COMPILER=$(CLANG_CXX) -DQUORLANE_SANITIZE=ON \
	  -DQUORLANE_FUZZ=ON -DQUORLANE_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Each fuzzer starts from its committed seeds and from what earlier runs here found (kept
# in the build folder, so the committed corpus only changes by hand); a crash, a leak, a
# harness finding or a single input slower than 30 s fails the target, and leaves the
# input in $(FUZZ_DIR)/artifacts/.
fuzz: fuzz-build
	@mkdir -p $(FUZZ_DIR)/artifacts; failed=""; \
	for program in $(FUZZ_DIR)/fuzz/*_fuzzer; do \
	  name=$$(basename $$program _fuzzer); \
	  mkdir -p $(FUZZ_DIR)/corpus/$$name; \
	  echo "== fuzzing $$name for $(FUZZ_SECONDS) s"; \
	  if $(SANITIZER_ENV) $$program -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=4096 \
	       -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- \
	       $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$$name >$(FUZZ_DIR)/$$name.log 2>&1; then \
	    grep -E '^stat::number_of_executed_units|^Done' $(FUZZ_DIR)/$$name.log; \
	  else \
	    tail -n 60 $(FUZZ_DIR)/$$name.log; failed="$$failed $$name"; \
	  fi; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzzing found problems in:$$failed"; exit 1; fi

clean:
	rm -rf $(BUILD_DIR) build-bench $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR)
