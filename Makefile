# The front door.  `make run P=<program>` builds and starts a program,
# `make test` builds and runs every test.  Both install missing Debian
# packages first.
PRESET ?= $(if $(CI),ci,default)
P ?= $(if $(wildcard rootplot/rootplot.cpp),rootplot,extremaswap)
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench package format tidy clean

all: build

deps:
	@scripts/deps.sh build

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Builds just the program and what it needs (for rootplot: the driver file
# and the display modules), then starts it.
run: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS) --target $(P)
	@build/bin/$(P)

test:
	@scripts/deps.sh test
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)
	@ctest --preset $(PRESET) -j $(JOBS)

bench:
	@scripts/deps.sh bench
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@build/bin/layers_bench
	@bench/run.sh build

package:
	@scripts/deps.sh package
	@cmake --preset package >/dev/null
	@cmake --build --preset package -j $(JOBS)
	@cpack --preset package

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

tidy: build
	@scripts/tidy.sh build

clean:
	rm -rf build build-sanitize build-fuzz build-package
