# Tarnwick developer commands. Every target installs what it needs first, so
# each one works on a fresh machine.
#
#   make install  the package as users get it, vignettes included, into
#               build/rlib (make demo and the tests install it faster, without)
#   make demo   install the package and run the island model on the embedded
#               default example
#   make test   unit tests (plain and under ASan/UBSan), the R test suite
#               against the installed package, the prior-file fuzzer for a
#               minute and the R API fuzzer for 45 s, both routines under
#               valgrind, R CMD check --as-cran, the Slurm test and the check
#               of the install script's failure reports
#   make slurm-test  a table through future.batchtools on a single-node Slurm
#               started for the test (needs root)
#   make bench  the speed benchmarks (bench/)
#   make validate  demographic models and SNP loci against scrm (validate/; not part of make test)
#   make fuzz   the prior-file fuzzer for FUZZ_SECONDS (default 600), then the
#               R API fuzzer for FUZZ_R_SECONDS (default 600; FUZZ_R_SEED
#               repeats a run)
#   make valgrind  both routines under memcheck (typical, refused, edge cases)
#   make mutants  plants each of a handful of plausible faults in a scratch
#               copy and reports those that no test catches (before a release;
#               half an hour or so; MUTANTS="name ..." for some of them)

SHELL := /bin/bash
BUILD := build
RLIB := $(BUILD)/rlib
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 600
FUZZ_SHORT_SECONDS ?= 60
FUZZ_R_SECONDS ?= 600
FUZZ_R_SHORT_SECONDS ?= 45
FUZZ_R_SEED ?=

.PHONY: deps deps-build deps-install install install-sources demo test unit unit-sanitize rtest slurm-test check fuzz fuzz-short fuzz-r-api install-check valgrind bench validate mutants clean

# The demo needs only R, a compiler and the package's imports; the test
# tooling is installed by the targets that use it.
deps-build:
	@bash scripts/install-deps.sh build

deps-install:
	@bash scripts/install-deps.sh install

deps:
	@bash scripts/install-deps.sh test

# R CMD INSTALL of the sources skips the vignettes; R CMD build builds them
# into the tarball, and installing the tarball installs them. A minute or
# more, so the demo and the tests install the sources instead.
install: deps-install
	@mkdir -p $(RLIB)
	@echo "R CMD build, then R CMD INSTALL of the tarball into $(RLIB)"
	@tarball=$$(bash scripts/build-tarball.sh $(BUILD)/dist) || exit 1; \
	  R CMD INSTALL --no-test-load --library=$(RLIB) "$$tarball" > $(BUILD)/install.log 2>&1 || \
	  { cat $(BUILD)/install.log; exit 1; }

# The package straight from the sources, without the vignettes, in seconds.
# --preclean: R does not track header dependencies, so stale objects would
# survive a change to a header such as the builders' event loop.
install-sources: deps-build
	@mkdir -p $(RLIB)
	R CMD INSTALL --preclean --no-test-load --library=$(RLIB) . > $(BUILD)/install.log 2>&1 || \
	  { cat $(BUILD)/install.log; exit 1; }

demo: install-sources
	R_LIBS=$(abspath $(RLIB)) Rscript scripts/demo.R

unit: deps
	cmake -S tests/unit -B $(BUILD)/unit -DCMAKE_BUILD_TYPE=Debug > /dev/null
	cmake --build $(BUILD)/unit -j $(JOBS) > $(BUILD)/unit-build.log 2>&1 || \
	  { cat $(BUILD)/unit-build.log; exit 1; }
	cd $(BUILD)/unit && ctest --output-on-failure -j $(JOBS)

# A request for more memory than the machine has returns null, as malloc's
# does, and the library handles that; by default ASan would abort instead.
unit-sanitize: deps
	cmake -S tests/unit -B $(BUILD)/unit-sanitize -DCMAKE_BUILD_TYPE=Debug \
	  -DTARNWICK_SANITIZE=ON > /dev/null
	cmake --build $(BUILD)/unit-sanitize -j $(JOBS) > $(BUILD)/unit-sanitize-build.log 2>&1 || \
	  { cat $(BUILD)/unit-sanitize-build.log; exit 1; }
	cd $(BUILD)/unit-sanitize && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# deps has installed every package the tests use, so a skip would only hide
# a fault; TARNWICK_SKIPS_FAIL=0 make rtest lets skips pass.
TARNWICK_SKIPS_FAIL ?= 1
rtest: deps install-sources
	R_LIBS=$(abspath $(RLIB)) TARNWICK_SKIPS_FAIL=$(TARNWICK_SKIPS_FAIL) Rscript scripts/run-r-tests.R

slurm-test: deps install-sources
	R_LIBS=$(abspath $(RLIB)) bash scripts/slurm-test.sh

check: deps
	@bash scripts/check-package.sh

# The prior-file reader under libFuzzer, then random calls of the R API in
# child processes (scripts/fuzz-r-api.R).
fuzz-short: deps install-sources
	@bash scripts/fuzz.sh $(FUZZ_SHORT_SECONDS)
	R_LIBS=$(abspath $(RLIB)) Rscript scripts/fuzz-r-api.R $(FUZZ_R_SHORT_SECONDS) $(FUZZ_R_SEED)

fuzz: deps install-sources
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)
	R_LIBS=$(abspath $(RLIB)) Rscript scripts/fuzz-r-api.R $(FUZZ_R_SECONDS) $(FUZZ_R_SEED)

fuzz-r-api: deps install-sources
	R_LIBS=$(abspath $(RLIB)) Rscript scripts/fuzz-r-api.R $(FUZZ_R_SECONDS) $(FUZZ_R_SEED)

# That a failed package install is reported with its log and, for a stale
# lock directory, the cure (a local repository, nothing downloaded).
install-check:
	Rscript scripts/check-install-r-packages.R

valgrind: deps install-sources
	R_LIBS=$(abspath $(RLIB)) bash scripts/valgrind.sh

bench: deps install-sources
	@bash bench/run.sh

# The peer simulator scrm is installed for this target only.
validate: deps install-sources
	bash scripts/install-deps.sh validate
	R_LIBS=$(abspath $(RLIB)) Rscript --vanilla validate/demography.R
	R_LIBS=$(abspath $(RLIB)) Rscript --vanilla validate/snp.R

mutants: deps
	JOBS=$(JOBS) Rscript scripts/mutants.R $(MUTANTS)

test: unit unit-sanitize fuzz-short valgrind check rtest slurm-test install-check

clean:
	rm -rf $(BUILD) src/*/*.o src/*.so Tarnwick_*.tar.gz Tarnwick.Rcheck
