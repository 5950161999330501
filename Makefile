# The front door.  `make run P=<program>` builds and starts a program,
# `make test` builds and runs every test.  Both install missing Debian
# packages first.
PRESET ?= $(if $(CI),ci,default)
# Where each preset builds (CMakePresets.json).
BINARY_DIR = $(if $(filter default,$(PRESET)),build,build-$(PRESET))
PROGRAMS := rootplot extremaswap arrayflip signsplit
P ?= rootplot
JOBS ?= $(shell nproc)
# Builds with a preset; the build tool's own make is told not to announce
# every directory it enters, as it would below this make.
BUILD = cmake --build --preset $(PRESET) -j $(JOBS)
QUIET = -- --no-print-directory

.PHONY: all deps build run known-program test bench package format tidy clean

all: build

deps:
	@scripts/deps.sh build

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@$(BUILD) $(QUIET)

# Builds just the program and what it needs (for rootplot: the driver file
# and the display modules), then starts it.
run: known-program deps
	@cmake --preset $(PRESET) >/dev/null
	@$(BUILD) --target $(P) $(QUIET)
	@$(BINARY_DIR)/bin/$(P)

known-program:
	@$(if $(filter-out 1,$(words $(filter $(P),$(PROGRAMS))) $(words $(P))),echo "make run: P=$(P) is not one of the programs: $(PROGRAMS)" >&2; exit 2,:)

test:
	@scripts/deps.sh test
	@cmake --preset $(PRESET) >/dev/null
	@$(BUILD) $(QUIET)
	@ctest --preset $(PRESET) -j $(JOBS)

bench:
	@scripts/deps.sh bench
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) $(QUIET)
	@build/bin/layers_bench
	@bench/run.sh build

# The Debian packages, built with debhelper from debian/ and checked with
# lintian; prints where they are.
package:
	@scripts/deps.sh package
	@scripts/package.sh

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

tidy: build
	@scripts/tidy.sh $(BINARY_DIR)

clean:
	rm -rf build build-ci build-sanitize build-fuzz build-package
