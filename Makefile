# Thin wrapper around CMake; everything builds in build/.
BUILD := build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD88_WERROR=ON
JOBS ?= 2

.PHONY: all configure build test test-windows install package run bench clean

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

clean:
	rm -rf $(BUILD) build-windows
