# Entry points: `make run` starts the client, `make test` builds and runs every suite and the
# sanitizer runs. Each build has its own folder so that they never share object files.
JOBS ?= $(shell nproc)
RUN_SECONDS ?= 2
FUZZ_SECONDS ?= 20
CMAKE_COMMON = -G Ninja -DGAME_WERROR=ON
# With a display the client opens its window and runs until it is closed; without one it runs
# headless for a few seconds.
ifeq ($(strip $(DISPLAY)$(WAYLAND_DISPLAY)),)
RUN_ARGS ?= --headless --seconds $(RUN_SECONDS)
else
RUN_ARGS ?=
endif

.PHONY: deps build test unit-tests asan-tests tsan-tests fuzz run bench screenshots clean format

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS)

unit-tests: build
	ctest --test-dir build --output-on-failure -j $(JOBS) --timeout 600

# AddressSanitizer and UndefinedBehaviorSanitizer over every suite.
asan-tests: deps
	@cmake -S . -B build-asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DGAME_BUILD_BENCH=OFF \
		-DGAME_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 900

# ThreadSanitizer over the transport and secure-layer suites, where the network thread meets the others,
# over the match's remote-player samples, which the receive thread writes while the frame reads them, and
# over voice: the capture device's thread fills the ring the frame drains, and the network thread fills
# the pooled voice buffers the frame hands back.
TSAN_VOICE_CASES = ^(VoiceEndToEndTest|VoiceTrafficTest|OrvaneVoiceClient|OrvaneVoicePeer|VoicePacketWriter)\.
tsan-tests: deps
	@cmake -S . -B build-tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAME_BUILD_BENCH=OFF \
		-DGAME_SANITIZE=thread "-DGAME_ONLY_TESTS=transport;secure_transport;match;voice;server_client" >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target all
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L "transport|secure_transport" --timeout 900
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R "^RemotePlayersConcurrencyTest\." --timeout 900
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L voice --timeout 900
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R "$(TSAN_VOICE_CASES)" --timeout 900

# Each parser of outside input runs briefly under libFuzzer (needs clang).
fuzz: deps
	@bash scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(JOBS)

test: unit-tests asan-tests tsan-tests fuzz

run: build
	@bash scripts/run-client.sh $(RUN_ARGS)

# Standard output carries only the figure lines; the build's output goes to standard error.
bench:
	@$(MAKE) --no-print-directory build JOBS=$(JOBS) >&2
	@bash scripts/run-bench.sh build

# The menu pictures in docs/, drawn under a private Xvfb.
screenshots: build
	@bash scripts/make-screenshots.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz
