#!/usr/bin/env bash
# The working tree's library against that of an earlier commit, in one R
# process and in turns (bench/compare.R): same seed, same files and
# .Random.seed checked at every turn, then the new time over the old.
#   bench/compare.sh <commit> [repetitions] [workloads ...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: bench/compare.sh <commit> [repetitions] [workloads ...]" >&2; exit 2; }
commit="$1"
shift
work="build/compare"
rm -rf "$work"
mkdir -p "$work/old-tree"
git archive "$commit" | tar -x -C "$work/old-tree"
bash bench/build-plain.sh "$work/old-tree" "$work/old/tarnwick_old.so"
bash bench/build-plain.sh . "$work/new/tarnwick_new.so"
Rscript --vanilla bench/compare.R "$work/old/tarnwick_old.so" "$work/new/tarnwick_new.so" "$@"
