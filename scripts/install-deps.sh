#!/usr/bin/env bash
# Installs what the build, the tests and the checks need, only where it is
# missing: Debian packages through apt-get (as root), R packages from CRAN.
set -euo pipefail

debian_packages=(cmake libgtest-dev clang libclang-rt-14-dev valgrind pandoc qpdf)
missing=()
for package in "${debian_packages[@]}"; do
  dpkg -s "$package" > /dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root, or install these packages yourself: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" > /dev/null
fi

# R packages of the vignette that Debian builds: much faster than building
# them from CRAN sources (abc itself is not packaged; quantreg and locfit are
# its compiled dependencies). Without their long chains of recommended
# packages. Skipped when not root: install-r-packages.R then builds them.
r_debian_packages=(r-cran-knitr r-cran-markdown r-cran-quantreg r-cran-locfit)
r_missing=()
for package in "${r_debian_packages[@]}"; do
  dpkg -s "$package" > /dev/null 2>&1 || r_missing+=("$package")
done
if [ ${#r_missing[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
  echo "Installing Debian packages: ${r_missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${r_missing[@]}" > /dev/null
fi

Rscript --vanilla scripts/install-r-packages.R
