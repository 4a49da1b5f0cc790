#!/usr/bin/env bash
# Installs what a make target needs, only where it is missing: Debian
# packages through apt-get (as root), R packages through the repository R is
# set up with.
#
#   install-deps.sh build   what building and running the package needs: R,
#                           a C++17 compiler and the packages it imports
#   install-deps.sh install that, and what building the vignettes needs
#   install-deps.sh test    everything the tests, the checks, the benchmarks
#                           and the vignettes use as well
#   install-deps.sh validate  the peer simulator scrm, for make validate
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-test}

missing_debian() {
  local package
  for package in "$@"; do
    dpkg -s "$package" > /dev/null 2>&1 || printf '%s\n' "$package"
  done
}

# Packages are installed only as root; a user who is not root is told what is
# missing, and for R packages install-r-packages.R builds them from sources.
apt_install() {
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: install these Debian packages yourself if a step fails: $*" >&2
    return 0
  fi
  echo "Installing Debian packages: $*"
  if [ -z "${TARNWICK_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export TARNWICK_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" > /dev/null
}

command -v Rscript > /dev/null || { echo "R is needed: install r-base-dev" >&2; exit 1; }

# R packages that the package imports, built by Debian where it can.
build_r_debian=(r-cran-filelock)
build_r=(filelock)

# The vignettes: their engine, and abc, abcrf, adegenet and vcfR (with the
# packages they build on; Debian has no package of vcfR), whose results they
# show.
vignette_r_debian=(r-cran-knitr r-cran-markdown r-cran-quantreg r-cran-locfit r-cran-adegenet
                   r-cran-ranger)
vignette_r=(knitr markdown abc abcrf adegenet vcfR)

# The test tooling: unit tests, sanitizers, fuzzing, valgrind, R CMD check,
# the cluster backends and a local Slurm for their test; hierfstat for its
# data sets, on which the readers are tested (Debian has no package of it);
# vcfR (among the vignettes' packages) for the SNP readers.
test_debian=(cmake libgtest-dev clang libclang-rt-14-dev valgrind pandoc qpdf
             slurmd slurmctld slurm-client munge python3)
test_r_debian=("${vignette_r_debian[@]}" r-cran-future r-cran-future.apply r-cran-batchtools
               r-cran-progressr r-cran-yaml)
test_r=(testthat "${vignette_r[@]}" future future.apply batchtools future.batchtools progressr
        ranger hierfstat yaml)

case "$target" in
  build)
    mapfile -t missing < <(missing_debian "${build_r_debian[@]}")
    apt_install "${missing[@]}"
    Rscript scripts/install-r-packages.R "${build_r[@]}"
    ;;
  install)
    mapfile -t missing < <(missing_debian "${build_r_debian[@]}" "${vignette_r_debian[@]}")
    apt_install "${missing[@]}"
    Rscript scripts/install-r-packages.R "${build_r[@]}" "${vignette_r[@]}"
    ;;
  test)
    mapfile -t missing < <(missing_debian "${build_r_debian[@]}" "${test_debian[@]}" \
                                          "${test_r_debian[@]}")
    apt_install "${missing[@]}"
    Rscript scripts/install-r-packages.R "${build_r[@]}" "${test_r[@]}"
    ;;
  validate)
    mapfile -t missing < <(missing_debian scrm)
    apt_install "${missing[@]}"
    ;;
  *)
    echo "usage: install-deps.sh build|install|test|validate" >&2
    exit 2
    ;;
esac
