#!/usr/bin/env bash
# Fuzzes the prior-file reader: builds the libFuzzer target of tests/fuzz into
# build/fuzz, replays every input that once failed (tests/fuzz/regressions),
# then fuzzes for the given number of seconds from the seed corpus and prints
# how many inputs were executed.
#
#   bash scripts/fuzz.sh SECONDS
#
# A new failing input is left in build/fuzz/artifacts; copy it into
# tests/fuzz/regressions once the fault is fixed, so it is replayed for good.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:?usage: fuzz.sh SECONDS}
# The target works in a directory of its own, so it is given absolute paths.
build=$root/build/fuzz
target=$build/prior_file_fuzzer
cxx=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$cxx" ]; then
  echo "fuzz.sh: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

mkdir -p "$build/corpus" "$build/artifacts"
r_include=$(Rscript -e "cat(R.home('include'))")
"$cxx" -std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -Wall -Wextra -Isrc -I"$r_include" \
  tests/fuzz/prior_file_fuzzer.cpp src/entry/prior_file.cpp src/entry/globals.cpp \
  -o "$target"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

regressions=("$root"/tests/fuzz/regressions/*)
if [ -e "${regressions[0]}" ]; then
  echo "fuzz: replaying ${#regressions[@]} regression inputs"
  "$target" -runs=1 "${regressions[@]}" > "$build/regressions.log" 2>&1 || {
    cat "$build/regressions.log"
    echo "fuzz: a regression input fails again" >&2
    exit 1
  }
fi

echo "fuzz: fuzzing the prior-file reader for ${seconds}s"
log=$build/fuzz.log
status=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$root/tests/fuzz/corpus" > "$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "fuzz: ${executions:-0} executions in ${seconds}s, corpus of $(ls "$build/corpus" | wc -l) inputs"
if [ "$status" -ne 0 ]; then
  grep -v '^#' "$log" | tail -n 40
  echo "fuzz: failure; the input is in build/fuzz/artifacts" >&2
  exit "$status"
fi
