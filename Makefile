# make run   installs what running needs, builds and starts the program
# make test  installs what testing needs too, builds and runs every test, plain and
#            under AddressSanitizer and UndefinedBehaviorSanitizer
# make fuzz  builds the fuzz targets with Clang and runs each for FUZZ_SECONDS
# make package  makes the Debian package (cpack -G DEB) in the build folder
BUILD ?= build
BUILD_SANITIZE ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: run test deps-run deps-test build build-sanitize build-fuzz fuzz bench package clean

# Running needs fewer packages than testing: make run installs only its own.
deps-run:
	@bash scripts/install-deps.sh run

deps-test:
	@bash scripts/install-deps.sh test

# The same settings as the CMake presets plain, sanitize and fuzz (CMakePresets.json).
build: deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps-test
	cmake -S . -B $(BUILD_SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DZIVENTA_SANITIZE=ON
	cmake --build $(BUILD_SANITIZE) -j $(JOBS)

# Without a display the program says so itself, in one line.
run: build
	$(BUILD)/app/ziventa

test: deps-test build build-sanitize
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD_SANITIZE) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

build-fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIVENTA_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	bash fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(JOBS)

bench: deps-test build
	bash bench/run.sh $(BUILD)

# The Debian package, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(BUILD_SANITIZE) $(BUILD_FUZZ)
