#!/usr/bin/env bash
# Builds the library of a source tree (a checkout of the repository) with the
# package's compiler and flags, as one shared object that can be loaded next
# to the package and to another such build: -Bsymbolic binds its globals and
# functions to its own copies. Usage: build-plain.sh <tree> <output .so>.
set -euo pipefail
tree="$(cd "$1" && pwd)"
mkdir -p "$(dirname "$2")"
library="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
out="$(dirname "$library")"
mkdir -p "$out/obj"
cxx="$(R CMD config CXX17) $(R CMD config CXX17STD)"
flags="$(R CMD config CXX17FLAGS) $(R CMD config CXXPICFLAGS) $(R CMD config --cppflags)"
objects=()
# The sources that tree builds, from the object list of its src/Makevars.
sources=$(bash "$tree/scripts/library-sources.sh")
while IFS= read -r rel; do
  object="$out/obj/${rel//\//_}.o"
  $cxx $flags -I"$tree/src" -c "$tree/src/$rel" -o "$object"
  objects+=("$object")
done <<< "$sources"
(cd "$out" && PKG_LIBS="-Wl,-Bsymbolic" R CMD SHLIB -o "$(basename "$library")" "${objects[@]}" \
  > shlib.log 2>&1) || { cat "$out/shlib.log"; exit 1; }
