# The front door.  `make run P=<program>` builds and starts a program,
# `make test` builds and runs every test, `make web` builds the programs for
# the browser as a static site and `make serve` serves it, `make windows`
# builds the programs for Windows and their zip.  Each installs missing
# Debian packages first.
PRESET ?= $(if $(CI),ci,default)
# Where each preset builds (CMakePresets.json).
BINARY_DIR = $(if $(filter default,$(PRESET)),build,build-$(PRESET))
PROGRAMS := $(shell scripts/programs.sh)
P ?= rootplot
JOBS ?= $(shell nproc)
# Builds with a preset, on one line that counts up (scripts/build.sh).  The
# benchmarks' builds tell the build tool's own make not to announce every
# directory it enters, as it would below this make.
STEPS = scripts/build.sh $(PRESET)
QUIET = -- --no-print-directory
# The browser build: its own configure and build folder, its site in
# $(BINARY_DIR)/web, where the browser suite of $(PRESET) looks for it.
WEB_PRESET = $(if $(filter ci,$(PRESET)),web-ci,web)
PORT ?= 8000
# The Windows build: its own configure and build folder, the programs and
# the zip in $(BINARY_DIR)/windows, where the Windows suite of $(PRESET)
# looks for them.
WINDOWS_PRESET = $(if $(filter ci,$(PRESET)),windows-ci,windows)

.PHONY: all deps build run known-program site web serve windows test bench package format tidy clean

all: build

deps:
	@scripts/deps.sh build

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@$(STEPS) "the tree" -j $(JOBS)

# Builds just the program and what it needs (for rootplot: the driver file
# and the display modules), then starts it.  The program's own exit status
# is not make's failure: a status other than 0 is said in one line, saying
# whose it is, and make ends well.
run: known-program deps
	@cmake --preset $(PRESET) >/dev/null
	@$(STEPS) $(P) -j $(JOBS) --target $(P)
	@$(BINARY_DIR)/bin/$(P); status=$$?; \
	[ $$status -eq 0 ] || echo "make run: $(P) ended with status $$status, the program's own (its reason is above), not a failure of the build" >&2

known-program:
	@$(if $(filter-out 1,$(words $(filter $(P),$(PROGRAMS))) $(words $(P))),echo "make run: P=$(P) is not one of the programs: $(PROGRAMS)" >&2; exit 2,:)

# The site alone, for web and serve; serve then prints only what the
# server says.
site:
	@scripts/deps.sh web
	@cmake --preset $(WEB_PRESET) >/dev/null
	@scripts/build.sh $(WEB_PRESET) "the programs for the browser" -j $(JOBS)

web: site
	@echo "crt16: the site is in $(BINARY_DIR)/web/; make serve serves it"

serve: site
	@scripts/serve.sh $(BINARY_DIR)/web $(PORT)

windows:
	@scripts/deps.sh windows
	@cmake --preset $(WINDOWS_PRESET) >/dev/null
	@scripts/build.sh $(WINDOWS_PRESET) "the programs for Windows" -j $(JOBS)
	@echo "crt16: the Windows programs and their zip are in $(BINARY_DIR)/windows/"

# Every build the suites test (Linux, browser, Windows), then every suite;
# the tests that were skipped, and why, are listed once at the end.
test:
	@scripts/deps.sh test
	@cmake --preset $(PRESET) >/dev/null
	@$(STEPS) "the tree" -j $(JOBS)
	@cmake --preset $(WEB_PRESET) >/dev/null
	@scripts/build.sh $(WEB_PRESET) "the programs for the browser" -j $(JOBS)
	@cmake --preset $(WINDOWS_PRESET) >/dev/null
	@scripts/build.sh $(WINDOWS_PRESET) "the programs for Windows" -j $(JOBS)
	@status=0; ctest --preset $(PRESET) -j $(JOBS) || status=$$?; \
	  scripts/skipped.sh $(BINARY_DIR); exit $$status

bench:
	@scripts/deps.sh bench
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) $(QUIET)
	@cmake --preset web >/dev/null
	@cmake --build --preset web -j $(JOBS) $(QUIET)
	@build/bin/layers_bench
	@bench/run.sh build
	@node bench/web_bench.mjs --site build/web

# The Debian packages, the web page's included, built with debhelper from
# debian/ (offline) and checked with lintian; prints where they are.
package:
	@scripts/deps.sh package
	@scripts/package.sh

# The source as last committed, the same bytes from any folder at any time:
# build/dist/crt16-VERSION.tar.gz.
.PHONY: dist release
dist:
	@scripts/dist.sh

# What a release hands out, in build/release/ with a SHA256SUMS that
# `sha256sum -c` accepts: the source tarball, the Debian packages, the
# Windows zip and a zip of the web site, all of the committed version.
release:
	@$(MAKE) --no-print-directory dist windows web package
	@scripts/release.sh $(BINARY_DIR)

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

tidy: build web
	@scripts/tidy.sh $(BINARY_DIR)

clean:
	rm -rf build build-ci build-sanitize build-fuzz build-package build-web build-web-ci build-windows \
	  build-windows-ci
