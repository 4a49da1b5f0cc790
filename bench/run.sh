#!/usr/bin/env bash
# make bench: installs the peer (scrm, a Debian package) if it is missing,
# builds the counting library of the floor loop from the package's sources,
# and runs bench.R against the package installed in build/rlib. Prints one
# table and rewrites the top of bench/RESULTS.md; then the parallel table
# (bench/parallel.R), appended to bench/PARALLEL.md; then the cost of the
# mutation models against the stepwise model (bench/models.R), appended to
# bench/MODELS.md; then the cost of the statistic groups (bench/groups.R),
# appended to bench/GROUPS.md; then the demographic models against scrm
# (bench/demography.R), appended to bench/DEMOGRAPHY.md; then SNP loci against
# scrm (bench/snp.R), appended to bench/SNP.md.
#   BENCH_REPS   timed repetitions per figure (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
if ! command -v scrm > /dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing scrm (the peer simulator) ..."
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq scrm \
      > /dev/null
  else
    echo "scrm is not installed and this is not root: the peer column stays empty" >&2
  fi
fi
work="$root/build/bench"
bash bench/build-counting.sh "$work"
R_LIBS="$root/build/rlib" Rscript --vanilla bench/bench.R "$work/tarnwick_counting.so" \
  "$root/bench/RESULTS.md" "${BENCH_REPS:-7}"
# The parallel table: in process and on 1, 4, 8 and 14 local workers (those
# the machine has), appended to bench/PARALLEL.md.
R_LIBS="$root/build/rlib" Rscript --vanilla bench/parallel.R
# The mutation models per genealogy against "smm", appended to bench/MODELS.md.
R_LIBS="$root/build/rlib" Rscript --vanilla bench/models.R --reps="${BENCH_REPS:-7}"
# The statistic groups on the nancycats design (17 demes, 136 pairs) against
# the row they are added to, appended to bench/GROUPS.md.
R_LIBS="$root/build/rlib" Rscript --vanilla bench/groups.R --reps="${BENCH_REPS:-7}"
echo
echo "Peak resident memory of the engine on islands whose .C pools would take gigabytes:"
R_LIBS="$root/build/rlib" Rscript --vanilla bench/memory.R
# Demographic models against scrm per genealogy, and the memory of a 100 x
# 100 torus, appended to bench/DEMOGRAPHY.md.
echo
R_LIBS="$root/build/rlib" Rscript --vanilla bench/demography.R --reps="${BENCH_REPS:-5}"
# SNP loci per genealogy against scrm, the 10^5-row projection, a run on up to
# 14 workers and memory as the sample grows, appended to bench/SNP.md.
echo
R_LIBS="$root/build/rlib" Rscript --vanilla bench/snp.R --reps="${BENCH_REPS:-5}"
