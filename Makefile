# Thin wrapper around CMake; everything builds in build/ (the sanitizer,
# fuzz, lint and Windows package builds in build-san/, build-fuzz/,
# build-lint/ and build-win64/, the cross builds in build-ARCH/ and
# build-test-ARCH/). Each target first has
# scripts/install-deps.sh install what it needs and the machine lacks.
BUILD := build
DEPS := bash scripts/install-deps.sh
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD88_WERROR=ON
JOBS ?= 2

# Clang 14 for the sanitizer, fuzz and lint runs (its sanitizer and libFuzzer
# runtimes come from Debian's libclang-rt-14-dev).
CLANGXX ?= $(shell command -v clang++-14 || command -v clang++)
CLANG_TIDY ?= $(shell command -v clang-tidy-14 || command -v clang-tidy)
CLANG_FORMAT ?= $(shell command -v clang-format-14 || command -v clang-format)
# The sources whose layout .clang-format describes; make lint checks them.
FORMAT_DIRS := disk tool host tests fuzz
SANITIZERS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# A sanitizer report ends the process at once (abort_on_error: a signal, so no
# exit status of the tool's own can be mistaken for it) and fails the test.
SAN_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
           UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

SAN_BUILD := build-san
WIN_PKG_BUILD := build-win64
FUZZ_BUILD := build-fuzz
LINT_BUILD := build-lint
FUZZ_SECONDS ?= 60
# Inputs up to 64 KiB: a few tracks of 512-byte sectors, several images, and
# all the damage the seeds show. A run that takes longer than FUZZ_TIMEOUT
# seconds counts as a finding.
FUZZ_MAX_LEN ?= 65536
FUZZ_TIMEOUT ?= 1
FUZZ_TARGETS := reader tool page
# The targets write their input and the tool's files to a temporary
# directory on every run: in memory where the host has /dev/shm.
FUZZ_TMPDIR ?= $(if $(wildcard /dev/shm/.),/dev/shm,/tmp)

# The Debian architectures cross-built with Debian's cross compilers and
# tested under qemu: 64-bit ARM, and s390x for a big-endian machine.
CROSS_ARCHS := arm64 s390x
CROSS_TOOLCHAIN_arm64 := cmake/aarch64-linux-gnu.cmake
CROSS_TOOLCHAIN_s390x := cmake/s390x-linux-gnu.cmake
# make package builds for this machine's architecture, or with ARCH=arm64
# cross-builds for that one.
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
ARCH ?= $(HOST_ARCH)
# The Debian package's maintainer, "Name <address>": whoever builds it. Once
# given, the build directory's CMake cache keeps it.
MAINTAINER ?=
MAINTAINER_FLAG = $(if $(MAINTAINER),-DD88_PACKAGE_MAINTAINER='$(MAINTAINER)')

DEPS_TARGETS := deps-run deps-test deps-package deps-sanitize deps-lint deps-windows-package \
                deps-web deps-mutate $(addprefix deps-cross-,$(CROSS_ARCHS))

.PHONY: all configure configure-tests build test test-windows install package package-windows \
        run bench clean sanitize fuzz fuzz-build lint mutate web serve-web test-web $(DEPS_TARGETS) \
        $(addprefix test-,$(CROSS_ARCHS))

all: build

# deps-PROFILE installs the packages of that profile of scripts/install-deps.sh
# that are missing. A prerequisite, so that the recipes that follow find the
# compilers it installs.
$(DEPS_TARGETS): deps-%:
	@$(DEPS) $*

# The tool and the sample-disk writer, and the test programs only where an
# earlier configure-tests asked for them.
configure: deps-run
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The test programs, which need GoogleTest, as well.
configure-tests: deps-test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DD88_BUILD_TESTS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: configure-tests
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Installs into PREFIX (default /usr/local): bin/d88extract, its man page and
# the license (share/doc/d88extract/copyright).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Builds the Debian package build/d88extract_VERSION_ARCH.deb, signed by
# MAINTAINER="Name <address>". With ARCH=arm64 it cross-builds the program
# alone (no tests) in build-arm64 and writes build-arm64/d88extract_VERSION_arm64.deb.
# CPack writes the .deb's members with the modes the umask gives: 022 keeps
# them the same for everyone.
ifeq ($(ARCH),$(HOST_ARCH))
package: deps-package build web
	$(if $(MAINTAINER),cmake -S . -B $(BUILD) $(MAINTAINER_FLAG) >/dev/null)
	cd $(BUILD) && umask 022 && cpack -G DEB
else
package: deps-package $(if $(CROSS_TOOLCHAIN_$(ARCH)),deps-cross-$(ARCH)) web
	@test -n "$(CROSS_TOOLCHAIN_$(ARCH))" || \
	  { echo "make package: ARCH=$(ARCH) is neither this machine's ($(HOST_ARCH)) nor one of: $(CROSS_ARCHS)" >&2; exit 1; }
	cmake -S . -B build-$(ARCH) -DCMAKE_TOOLCHAIN_FILE=$(CROSS_TOOLCHAIN_$(ARCH)) $(CMAKE_FLAGS) \
	  -DD88_BUILD_TESTS=OFF $(MAINTAINER_FLAG)
	cmake --build build-$(ARCH) -j $(JOBS)
	cd build-$(ARCH) && umask 022 && cpack -G DEB
endif

# Cross-builds the tool for Windows with MinGW-w64, without tests, and writes
# build-win64/d88extract-VERSION-win64.zip: the .exe, the README in English
# and in Japanese, the changelog, the license and the browser edition's page.
package-windows: deps-windows-package web
	cmake -S . -B $(WIN_PKG_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DD88_WERROR=ON -DD88_BUILD_TESTS=OFF
	cmake --build $(WIN_PKG_BUILD) -j $(JOBS)
	cd $(WIN_PKG_BUILD) && umask 022 && cpack -G ZIP

# Cross-builds for Windows with MinGW-w64 and runs every test under Wine, in
# build-windows/; installs the compilers and Wine when they are missing.
test-windows:
	JOBS=$(JOBS) bash scripts/test-windows.sh

# Cross-builds every test for arm64 or s390x (big-endian) in build-test-ARCH
# and runs them under qemu's user-mode emulator.
$(addprefix test-,$(CROSS_ARCHS)): test-%: deps-cross-%
	cmake -S . -B build-test-$* -DCMAKE_TOOLCHAIN_FILE=$(CROSS_TOOLCHAIN_$*) $(CMAKE_FLAGS) \
	  -DD88_BUILD_TESTS=ON
	cmake --build build-test-$* -j $(JOBS)
	ctest --test-dir build-test-$* --output-on-failure -j $(JOBS)

# Writes the sample disk and extracts it in build/run, away from the sources;
# builds only the tool and the sample-disk writer.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target d88extract make_sample_disk
	rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run
	$(BUILD)/tests/make_sample_disk $(BUILD)/run/sample.d88
	cd $(BUILD)/run && ../d88extract sample.d88
	@cd $(BUILD)/run && echo && echo "$(BUILD)/run/FILE:" && ls -l FILE

# Times the tool against tar and mcopy and prints the ratios (takes minutes),
# then the browser edition (ONLY=web: that part alone).
bench: configure-tests web
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

# The whole test suite, tool included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
sanitize: deps-sanitize
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DD88_WERROR=ON -DD88_BUILD_TESTS=ON \
	  -DCMAKE_CXX_COMPILER=$(CLANGXX) -DCMAKE_CXX_FLAGS="-O1 $(SANITIZERS)"
	cmake --build $(SAN_BUILD) -j $(JOBS)
	$(SAN_ENV) ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

fuzz-build: deps-sanitize
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD88_WERROR=ON \
	  -DD88_BUILD_TESTS=ON -DD88_FUZZ=ON \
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
# same files, then clang-format (.clang-format) over the sources of
# FORMAT_DIRS. Any finding, or any line clang-format would change, fails it;
# `clang-format-14 -i FILE` fixes the layout.
lint: deps-lint
	cmake -S . -B $(LINT_BUILD) -DCMAKE_CXX_COMPILER=$(CLANGXX) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
	  -DD88_BUILD_TESTS=ON >/dev/null
	sed -n 's/^ *"file": "\(.*\)",\{0,1\}$$/\1/p' $(LINT_BUILD)/compile_commands.json | sort -u \
	  > $(LINT_BUILD)/lint-files.txt
	@echo "== clang-tidy: $$(wc -l < $(LINT_BUILD)/lint-files.txt) files"
	xargs -P $(JOBS) -n 1 $(CLANG_TIDY) -p $(LINT_BUILD) --quiet < $(LINT_BUILD)/lint-files.txt
	@echo "== cppcheck"
	cppcheck --project=$(LINT_BUILD)/compile_commands.json --std=c++20 --language=c++ \
	  --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 \
	  --library=googletest --suppressions-list=.cppcheck-suppressions \
	  --cppcheck-build-dir=$(LINT_BUILD) -j $(JOBS) -q
	@echo "== clang-format"
	find $(FORMAT_DIRS) -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort \
	  | xargs $(CLANG_FORMAT) --dry-run --Werror

# Mutation testing with universalmutator (pip install universalmutator; its
# commands on PATH or in MUTATE_BIN), in a scratch copy in build-mutate/, of
# the C++ sources and the page's scripts, each judged by the native suite,
# then the Windows one under Wine, then the browser test in Chromium, as far
# as they build the file: FILES= picks the sources, CHANGED=1 only the lines
# that differ from BASE= (default HEAD) and the conditions that guard them,
# MUTANTS= the mutants per file. Ends with every survivor that
# tests/mutation_triage.txt does not judge equivalent, and fails if there is
# one. Too long for CI.
mutate: deps-mutate
	FILES='$(FILES)' CHANGED='$(CHANGED)' BASE='$(BASE)' MUTANTS='$(MUTANTS)' \
	  MUTATE_BIN='$(MUTATE_BIN)' JOBS='$(JOBS)' python3 scripts/mutate.py

# ---------------------------------------------------------------- browser
# The browser edition: the tool's libraries compiled to WebAssembly with
# Debian's Emscripten in build-emscripten/, and the static page in
# build-web/. Debian's Emscripten finds its acorn through NODE_PATH.
WEB_BUILD := build-emscripten
WEB_OUT := build-web
WEB_PORT ?= 8088
# npm keeps its cache in the build directory: the build needs no home
# directory, so any user can make it (scripts/check-reproducible.sh).
WEB_ENV := NODE_PATH=/usr/share/nodejs PUPPETEER_SKIP_DOWNLOAD=1 npm_config_cache=$(CURDIR)/$(WEB_BUILD)/npm-cache
# The zip library and the browser driver, as web/package-lock.json pins them;
# installed again when the lock file changes.
WEB_NPM_STAMP := web/node_modules/.installed
$(WEB_NPM_STAMP): web/package-lock.json | deps-web
	cd web && $(WEB_ENV) npm ci --no-audit --no-fund
	touch $@

web: $(WEB_NPM_STAMP)
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel -DD88_WERROR=ON \
	  -DD88_WEB_OUT=$(CURDIR)/$(WEB_OUT) >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target d88web_page

# Serves build-web/ on this machine only (the page also works opened from
# the folder: build-web/index.html).
serve-web: web
	@echo "Serving $(WEB_OUT)/ at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_OUT)

# The page in Chromium, Firefox ESR and WebKit, served and opened as a file,
# in Japanese and English, against the native tool: needs the tool and the
# test-disk writer of the native build as well. WEB_ENGINES=chromium (or a
# comma-separated list) runs fewer engines. Leaves the screenshots of both
# languages in doc/.
WEB_ENGINES ?= chromium,firefox,webkit
test-web: web configure
	cmake --build $(BUILD) -j $(JOBS) --target d88extract make_web_test_disks
	$(WEB_ENV) node web/test/browser_test.mjs --page $(WEB_OUT) --tool $(BUILD)/d88extract \
	  --disks $(BUILD)/tests/make_web_test_disks --work $(BUILD)/web-test --screenshots doc \
	  --engines $(WEB_ENGINES)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(LINT_BUILD) $(WIN_PKG_BUILD) build-windows \
	  build-mutate $(addprefix build-,$(CROSS_ARCHS)) $(addprefix build-test-,$(CROSS_ARCHS)) \
	  $(WEB_BUILD) $(WEB_OUT)
