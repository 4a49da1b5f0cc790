#!/usr/bin/env bash
# Builds the benchmark-only counting library: the package's own sources,
# compiled with the package's compiler and flags, but with every unif_rand and
# Rf_rpois call (and the builders' logarithm) routed through the recording
# wrappers of draw_trace.cpp. Usage: build-counting.sh <output directory>.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../src"
mkdir -p "$1/obj"
# Absolute, since R CMD SHLIB runs in it and is handed the objects' paths.
out="$(cd "$1" && pwd)"
cxx="$(R CMD config CXX17) $(R CMD config CXX17STD)"
flags="$(R CMD config CXX17FLAGS) $(R CMD config CXXPICFLAGS) $(R CMD config --cppflags)"
objects=()
# The sources the package builds, from the object list of src/Makevars.
sources=$(bash "$here/../scripts/library-sources.sh")
while IFS= read -r rel; do
  source="$src/$rel"
  object="$out/obj/${rel//\//_}.o"
  extra=()
  case "$rel" in genealogy/*) extra=(-DTARNWICK_BENCH_COUNT_LOG) ;; esac
  $cxx $flags -I"$src" -include "$here/counting_macros.h" "${extra[@]}" -c "$source" -o "$object"
  objects+=("$object")
done <<< "$sources"
$cxx $flags -c "$here/draw_trace.cpp" -o "$out/obj/draw_trace.o"
objects+=("$out/obj/draw_trace.o")
# -Bsymbolic: the library's globals and functions bind to this object's own
# copies even when the package's Tarnwick.so is loaded in the same process.
(cd "$out" && PKG_LIBS="-Wl,-Bsymbolic" R CMD SHLIB -o tarnwick_counting.so "${objects[@]}" > shlib.log 2>&1) ||
  { cat "$out/shlib.log"; exit 1; }
