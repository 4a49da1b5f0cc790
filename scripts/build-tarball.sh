#!/usr/bin/env bash
# R CMD build of a clean copy of the checkout, in the directory given: the
# source tarball, with its vignettes built, as users and R CMD check get it.
# Prints the tarball's path.
#
#   bash scripts/build-tarball.sh DIRECTORY [R CMD build options]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work=${1:?usage: build-tarball.sh DIRECTORY [options]}
shift
mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/source" "$work"/Tarnwick_*.tar.gz

# A copy, so that objects left in src/ by in-place builds never reach the
# tarball, and R CMD build's cleaning of src/ leaves the checkout alone.
mkdir -p "$work/source"
tar -C "$root" --exclude=./.git --exclude=./build --exclude=./Tarnwick.Rcheck \
  --exclude='*.o' --exclude='*.so' --exclude='*.tar.gz' -cf - . | tar -C "$work/source" -xf -

cd "$work"
R CMD build "$@" source > build.log 2>&1 || { cat build.log >&2; exit 1; }
ls "$work"/Tarnwick_*.tar.gz
