# The one entry point: `make demo`, `make test`, `make bench`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CONFORMANCE_DIR ?= $(abspath ../shared/conformance)

DEB_PACKAGES := cmake g++ make pkg-config nlohmann-json3-dev libyaml-dev libxxhash-dev \
                libgtest-dev libbenchmark-dev

CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORLANE_WERROR=$(WERROR)

.PHONY: deps configure build test demo bench clean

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

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORLANE_WERROR=$(WERROR)
	cmake --build build-bench -j $(JOBS) --target quorlane_bench
	build-bench/bench/quorlane_bench

clean:
	rm -rf $(BUILD_DIR) build-bench
