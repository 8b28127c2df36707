# Thin wrapper around CMake; everything builds in build/ (the sanitizer,
# fuzz and lint builds in build-san/, build-fuzz/ and build-lint/).
BUILD := build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD88_WERROR=ON
JOBS ?= 2

# Clang 14 for the sanitizer, fuzz and lint runs (its sanitizer and libFuzzer
# runtimes come from Debian's libclang-rt-14-dev).
CLANGXX ?= $(shell command -v clang++-14 || command -v clang++)
CLANG_TIDY ?= $(shell command -v clang-tidy-14 || command -v clang-tidy)
SANITIZERS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# A sanitizer report ends the process at once (abort_on_error: a signal, so no
# exit status of the tool's own can be mistaken for it) and fails the test.
SAN_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
           UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

SAN_BUILD := build-san
FUZZ_BUILD := build-fuzz
LINT_BUILD := build-lint
FUZZ_SECONDS ?= 60
# Inputs up to 64 KiB: a few tracks of 512-byte sectors, several images, and
# all the damage the seeds show. A run that takes longer than FUZZ_TIMEOUT
# seconds counts as a finding.
FUZZ_MAX_LEN ?= 65536
FUZZ_TIMEOUT ?= 1
FUZZ_TARGETS := reader tool
# The targets write their input and the tool's files to a temporary
# directory on every run: in memory where the host has /dev/shm.
FUZZ_TMPDIR ?= $(if $(wildcard /dev/shm/.),/dev/shm,/tmp)

.PHONY: all configure build test test-windows install package run bench clean sanitize fuzz \
        fuzz-build lint

all: build

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Installs into PREFIX (default /usr/local): bin/d88extract and its man page.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Builds the Debian package build/d88extract_VERSION_ARCH.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# Cross-builds for Windows with MinGW-w64 and runs every test under Wine, in
# build-windows/; installs the compilers and Wine when they are missing.
test-windows:
	JOBS=$(JOBS) bash scripts/test-windows.sh

# Writes the sample disk and extracts it in build/run, away from the sources.
run: build
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run
	$(BUILD)/tests/make_sample_disk $(BUILD)/run/sample.d88
	cd $(BUILD)/run && ../d88extract sample.d88
	@cd $(BUILD)/run && echo && echo "$(BUILD)/run/FILE:" && ls -l FILE

# Times the tool against tar and mcopy and prints the ratios (takes minutes).
bench: build
	bash bench/run.sh $(BUILD)

# The whole test suite, tool included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DD88_WERROR=ON \
	  -DCMAKE_CXX_COMPILER=$(CLANGXX) -DCMAKE_CXX_FLAGS="-O1 $(SANITIZERS)"
	cmake --build $(SAN_BUILD) -j $(JOBS)
	$(SAN_ENV) ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD88_WERROR=ON -DD88_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=$(CLANGXX) -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $(SANITIZERS)"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target make_fuzz_seeds $(addprefix fuzz_,$(FUZZ_TARGETS))

# Each target for FUZZ_SECONDS, one after the other, from the seeds, the
# regression corpus and what earlier runs kept in build-fuzz/corpus/. A crash,
# a failed check, a sanitizer report, a leak or a timeout stops it with a
# non-zero status and leaves the input in build-fuzz/artifacts/.
fuzz: fuzz-build
	$(FUZZ_BUILD)/fuzz/make_fuzz_seeds $(FUZZ_BUILD)/seeds
	@mkdir -p $(FUZZ_BUILD)/artifacts
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  TMPDIR=$(FUZZ_TMPDIR) $(SAN_ENV) $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=$(FUZZ_MAX_LEN) -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/seeds fuzz/regressions \
	  || { echo "fuzz_$$t found a problem; the input is in $(FUZZ_BUILD)/artifacts/"; exit 1; }; \
	done

# clang-tidy (.clang-tidy, tests/.clang-tidy) over every source file of the
# compile database, headers included through them, then cppcheck over the
# same files. Any finding of either fails it.
lint:
	cmake -S . -B $(LINT_BUILD) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	sed -n 's/^ *"file": "\(.*\)",\{0,1\}$$/\1/p' $(LINT_BUILD)/compile_commands.json | sort -u \
	  > $(LINT_BUILD)/lint-files.txt
	@echo "== clang-tidy: $$(wc -l < $(LINT_BUILD)/lint-files.txt) files"
	xargs -P $(JOBS) -n 1 $(CLANG_TIDY) -p $(LINT_BUILD) --quiet < $(LINT_BUILD)/lint-files.txt
	@echo "== cppcheck"
	cppcheck --project=$(LINT_BUILD)/compile_commands.json --std=c++20 --language=c++ \
	  --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 \
	  --library=googletest --suppressions-list=.cppcheck-suppressions \
	  --cppcheck-build-dir=$(LINT_BUILD) -j $(JOBS) -q

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(LINT_BUILD) build-windows
