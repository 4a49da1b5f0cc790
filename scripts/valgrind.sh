#!/usr/bin/env bash
# Runs the installed package's two routines under valgrind's memcheck and
# fails on any memory error or definite leak.
#
#   bash scripts/valgrind.sh           the calls of scripts/valgrind-calls.R
#                                      (typical, refused and edge-case calls;
#                                      a few seconds; part of make test)
#   bash scripts/valgrind.sh --suite   the whole testthat suite (minutes)
#
# The package is taken from R's library path: run it with R_LIBS pointing at
# the library it was installed into (make valgrind does so).
#
# memcheck runs R itself, so a reported error is read in its stack: an error
# whose stack runs through Tarnwick.so is ours and fails the run, and so does
# any definite leak. R's own "possibly lost" and "still reachable" blocks are
# not errors with these options. scripts/valgrind-r.supp would hold
# suppressions for R's internals, each with the reason; it holds none today
# because R 4.2 runs these calls clean.
#
# Under --suite, valgrind computes long doubles in 64 bits, so the tests that
# read back numbers printed to 17 digits may fail under it; only memcheck's
# verdict counts there, not the tests' own.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=calls
if [ "${1:-}" = "--suite" ]; then mode=suite; fi

out=build/valgrind
mkdir -p "$out"
log=$out/memcheck-$mode.log
rm -f "$log"

options=(--leak-check=full --errors-for-leak-kinds=definite --error-exitcode=1
         --suppressions=scripts/valgrind-r.supp --log-file="$log")
if [ "$mode" = calls ]; then
  script=scripts/valgrind-calls.R
else
  script=scripts/run-r-tests.R
fi

echo "valgrind: running $script under memcheck"
status=0
# The suite runs in this one process: memcheck does not follow the children
# that the runner otherwise starts for each file.
script_arguments=()
if [ "$mode" = suite ]; then script_arguments=(--args --in-process); fi
R -d "valgrind ${options[*]}" --vanilla --no-echo -f "$script" "${script_arguments[@]}" \
  > "$out/$mode.out" 2>&1 || status=$?

summary=$(grep -h 'ERROR SUMMARY' "$log" | tail -n 1 | sed 's/^==[0-9]*== //')
definite=$(grep -h 'definitely lost:' "$log" | tail -n 1 | sed 's/^==[0-9]*== *//')
echo "valgrind: ${summary:-no summary}; ${definite:-definitely lost: 0 bytes in 0 blocks}"

# An error record runs from its first line to the blank line after its stack;
# it is ours when a frame lies in Tarnwick.so or in one of our source files.
sources=$(cd src && ls */*.cpp */*.h | xargs -n 1 basename | sed 's/\./\\./' | paste -sd '|')
ours=$(awk -v ours="Tarnwick\\.so|[( ](${sources}):" '
            /^==[0-9]+== [^ ]/ { record = $0; next }
            /^==[0-9]+== +(at|by) / { record = record "\n" $0; next }
            /^==[0-9]+== *$/ { if (record ~ ours) print record "\n"; record = "" }' "$log")
if [ -n "$ours" ]; then
  echo "valgrind: errors or leaks in Tarnwick.so:"
  echo "$ours" | head -n 80
  exit 1
fi

if [ "$mode" = calls ] && [ "$status" -ne 0 ]; then
  tail -n 30 "$out/$mode.out"
  echo "valgrind: failed (exit status $status); the log is $log" >&2
  exit "$status"
fi
if [ "$mode" = suite ]; then
  tail -n 1 "$out/$mode.out"
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    echo "valgrind: memcheck reported errors; the log is $log" >&2
    exit 1
  fi
fi
echo "valgrind: clean"
