#!/usr/bin/env bash
# R CMD build, then R CMD check --as-cran --no-manual of the tarball, in
# build/check. Fails when the check reports an ERROR or a WARNING; NOTEs are
# printed with the summary.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(pwd)/build/check"
rm -rf "$work"

echo "R CMD build"
tarball=$(bash scripts/build-tarball.sh "$work")
cd "$work"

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
