# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
BUILD := build/cmake
UI_DIST := build/ui-dist
# `make bench-NAME` runs bench/NAME.sh; run-ts.sh is the drivers' runner, not a bench.
BENCHES := $(patsubst bench/%.sh,bench-%,$(filter-out bench/run-ts.sh,$(wildcard bench/*.sh)))

.PHONY: setup deps npm ui native build run test test-native test-unit test-e2e sanitize-build-start test-sanitize test-tsan \
        test-bench $(BENCHES) clean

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
test: build sanitize-build-start test-native test-unit test-e2e test-sanitize test-bench

test-native:
	cd $(BUILD) && ctest --output-on-failure -j4

test-unit:
	npm run typecheck
	npx vitest run --config vitest.config.ts

# The suites that end the host at random moments run once, against the sanitized build.
SHUTDOWN_E2E := tests/e2e/shutdown-window.e2e.ts tests/e2e/shutdown.e2e.ts

test-e2e:
	TAVRIN_BUILD=$(abspath $(BUILD)) bash tools/with-display.sh npx vitest run --config vitest.e2e.config.ts \
	  $(foreach f,$(SHUTDOWN_E2E),--exclude $(f))

# A second tree built with AddressSanitizer and UBSan (every target; TAVRIN_SANITIZE in
# CMakeLists.txt): the core's tests with leak checks on, then the window suites that start
# the probe, against its probe. The window runs without leak checks: WebKit's and Mesa's
# own allocations are still held at exit. The e2e support fails a test whose probe printed
# a sanitizer report (tests/e2e/support/sanitizer.ts).
ASAN_BUILD := build/cmake-asan
SANITIZE_E2E := tests/e2e/window-smoke.e2e.ts tests/e2e/spawn-window.e2e.ts tests/e2e/shell-window.e2e.ts \
                tests/e2e/projects-window.e2e.ts tests/e2e/titlebar-window.e2e.ts \
                tests/e2e/webprocess-window.e2e.ts $(SHUTDOWN_E2E)
ASAN_STATUS := build/asan-build.status

# The sanitized tree compiles in the background, at a lower priority, while the plain
# suites run; test-sanitize waits for it and shows its log when it failed.
sanitize-build-start:
	@mkdir -p build && rm -f $(ASAN_STATUS)
	@( cmake -S . -B $(ASAN_BUILD) -G Ninja -DTAVRIN_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
	      -DTAVRIN_WITH_PHONE_SIM=OFF -DTAVRIN_WITH_BENCH=OFF \
	      -DTAVRIN_UI_DIST=$(abspath $(UI_DIST)) && nice -n 10 cmake --build $(ASAN_BUILD); \
	  echo $$? > $(ASAN_STATUS) ) > build/asan-build.log 2>&1 &
	@echo "the sanitized build runs in the background: build/asan-build.log"

test-sanitize: sanitize-build-start
	@while [ ! -f $(ASAN_STATUS) ]; do sleep 2; done; \
	 if [ "$$(cat $(ASAN_STATUS))" != 0 ]; then echo "the sanitized build failed:"; tail -n 60 build/asan-build.log; exit 1; fi
	cd $(ASAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j4
	TAVRIN_BUILD=$(abspath $(ASAN_BUILD)) ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  bash tools/with-display.sh npx vitest run --config vitest.e2e.config.ts $(SANITIZE_E2E)

# ThreadSanitizer over the core's tests only: the bridge, the child starter, the services
# and the host's start-up and shutdown. Not part of `make test`.
TSAN_BUILD := build/cmake-tsan
TSAN_TARGETS := tavrin_bridge_test tavrin_process_test services_core_tests services_tests tavrin_app_test
TSAN_TEST_DIRS := host/bridge host/process host/services host/app
# ThreadSanitizer runs vfork as fork, so a child's failed exec no longer reaches the
# starter: these cases see "started" where they expect the system's error text. That is
# its fork handling, not a race; the plain and the asan trees run them.
TSAN_EXCLUDE := ^(LaunchChild\.StartFailuresAnswerTheSystemsText|StartDetached\.AMissingProgramAnswersTheSystemsText|ShellRunTest\.ExecuteCollectsOutputAndHonoursOptions)$$

test-tsan:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DTAVRIN_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DTAVRIN_UI_DIST=$(abspath $(UI_DIST))
	cmake --build $(TSAN_BUILD) --target $(TSAN_TARGETS)
	for dir in $(TSAN_TEST_DIRS); do \
	  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD)/$$dir --output-on-failure -j4 \
	    -E '$(TSAN_EXCLUDE)' || exit 1; \
	done

# Every benchmark once in quick mode on the build just made: each must run to its end
# and print a numeric last `ratio:` line (BENCH_ONLY=NAME,... picks some).
test-bench:
	bash tools/bench-quick.sh $(BENCHES)

$(BENCHES): bench-%: build
	bash bench/$*.sh

clean:
	rm -rf build
