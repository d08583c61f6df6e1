# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
BUILD := build/cmake
UI_DIST := build/ui-dist
# `make bench-NAME` runs bench/NAME.sh; run-ts.sh is the drivers' runner, not a bench.
BENCHES := $(patsubst bench/%.sh,bench-%,$(filter-out bench/run-ts.sh,$(wildcard bench/*.sh)))

.PHONY: setup deps npm ui native build run test test-native test-unit test-e2e test-bench \
        $(BENCHES) clean

setup: deps npm

deps:
	@bash tools/install-deps.sh

# npm ci only when the lock file is newer than the installed tree.
npm: node_modules/.package-lock.json
node_modules/.package-lock.json: package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

ui: npm
	npm run build

native: ui
	cmake -S . -B $(BUILD) -G Ninja -DTAVRIN_UI_DIST=$(abspath $(UI_DIST))
	cmake --build $(BUILD)

build: setup native

run: build
	@if [ -x $(BUILD)/host/tavrindesk ]; then exec $(BUILD)/host/tavrindesk; \
	 else echo "tavrindesk: the host executable is not built yet ($(BUILD)/host/tavrindesk)"; exit 1; fi

# The UI that tests embed sends its update check and its package registry queries to
# closed loopback ports, so no test looks up an outside name.
test: export VITE_TAVRIN_DOCS_BASE = http://127.0.0.1:9
test: export VITE_TAVRIN_REGISTRY_URL = http://127.0.0.31:48731/tavrin/ts/-/packages/
test: build test-native test-unit test-e2e test-bench

test-native:
	cd $(BUILD) && ctest --output-on-failure -j4

test-unit:
	npm run typecheck
	npx vitest run --config vitest.config.ts

test-e2e:
	TAVRIN_BUILD=$(abspath $(BUILD)) bash tools/with-display.sh npx vitest run --config vitest.e2e.config.ts

# Every benchmark once in quick mode on the build just made: each must run to its end
# and print a numeric last `ratio:` line (BENCH_ONLY=NAME,... picks some).
test-bench:
	bash tools/bench-quick.sh $(BENCHES)

$(BENCHES): bench-%: build
	bash bench/$*.sh

clean:
	rm -rf build
