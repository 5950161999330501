# The front door.  `make run P=<program>` builds and starts a program,
# `make test` builds and runs every test.  Both install missing Debian
# packages first.
PRESET ?= $(if $(CI),ci,default)
P ?= $(if $(wildcard rootplot/rootplot.cpp),rootplot,extremaswap)
JOBS ?= $(shell nproc)

.PHONY: all deps build run test clean

all: build

deps:
	@scripts/deps.sh build

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@build/bin/$(P)

test:
	@scripts/deps.sh test
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)
	@ctest --preset $(PRESET) -j $(JOBS)

clean:
	rm -rf build build-sanitize build-fuzz
