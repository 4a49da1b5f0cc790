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

mkdir -p "$build/corpus" "$build/artifacts" "$build/obj"
r_include=$(Rscript -e "cat(R.home('include'))")
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all -Wall -Wextra
       -Isrc -I"$r_include")
# The library's sources, from the object list of src/Makevars, go into an
# archive; the linker takes from it only the reader and what the reader uses,
# so the Rprintf of the target is the whole of R it needs.
archive=$build/libtarnwick.a
rm -f "$archive"
sources=$(bash scripts/library-sources.sh)
objects=()
while IFS= read -r source; do
  object=$build/obj/${source//\//_}.o
  "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,address,undefined -c "src/$source" \
    -o "$object"
  objects+=("$object")
done <<< "$sources"
ar rcs "$archive" "${objects[@]}"
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined tests/fuzz/prior_file_fuzzer.cpp \
  "$archive" -o "$target"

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
