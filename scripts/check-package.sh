#!/usr/bin/env bash
# R CMD build, then R CMD check --as-cran --no-manual of the tarball, in
# build/check. Fails when the check reports an ERROR or a WARNING; NOTEs are
# printed with the summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work="$root/build/check"
rm -rf "$work"
mkdir -p "$work"

# Build from a clean copy, so that objects left in src/ by in-place builds
# never reach the tarball.
mkdir -p "$work/source"
tar -C "$root" --exclude=./.git --exclude=./build --exclude=./Tarnwick.Rcheck \
  --exclude='*.o' --exclude='*.so' --exclude='*.tar.gz' -cf - . | tar -C "$work/source" -xf -

cd "$work"
echo "R CMD build"
R CMD build source > build.log 2>&1 || { cat build.log; exit 1; }
tarball=$(ls Tarnwick_*.tar.gz)

# There is no network access to CRAN's incoming checks or to a time server.
export _R_CHECK_CRAN_INCOMING_=false
export _R_CHECK_CRAN_INCOMING_REMOTE_=false
export _R_CHECK_SYSTEM_CLOCK_=false
echo "R CMD check --as-cran --no-manual $tarball"
status=0
R CMD check --as-cran --no-manual "$tarball" > check.log 2>&1 || status=$?

log="$work/Tarnwick.Rcheck/00check.log"
if [ ! -f "$log" ]; then
  cat check.log
  exit 1
fi
echo "Summary ($log):"
grep -E '\.\.\. (NOTE|WARNING|ERROR)' "$log" || true
grep -A 12 -E '\.\.\. (NOTE|WARNING|ERROR)' "$log" | grep -vE '^\* ' | sed 's/^/  /' || true
grep -E '^Status:' "$log" || true
if [ "$status" -ne 0 ] || grep -qE '\.\.\. (WARNING|ERROR)|^Status: .*(WARNING|ERROR)' "$log"; then
  echo "R CMD check failed"
  tail -n 40 check.log
  exit 1
fi
echo "R CMD check passed"
