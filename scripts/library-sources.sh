#!/usr/bin/env bash
# Prints the library's C++ sources, one per line, relative to src/. They are
# read from the OBJECTS of src/Makevars, the one list that the package build,
# the unit tests, the benchmarks and the fuzzer all compile; a source file in
# src/ that the list misses is an error, since the package would silently
# build without it.
set -euo pipefail
src="$(cd "$(dirname "$0")/../src" && pwd)"
# make itself reads the list, continuation lines and all; the flags of a make
# that runs this script are not meant for this one.
listed=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
  make --no-print-directory -s -C "$src" -f Makevars -f - print-sources <<'MAKE'
print-sources:
	@for object in $(OBJECTS); do echo "$${object%.o}.cpp"; done
MAKE
)
[ -n "$listed" ] || { echo "library-sources.sh: no OBJECTS in src/Makevars" >&2; exit 1; }
status=0
while IFS= read -r source; do
  [ -f "$src/$source" ] || { echo "library-sources.sh: src/Makevars lists $source, which does not exist" >&2; status=1; }
done <<< "$listed"
while IFS= read -r source; do
  grep -qxF "$source" <<< "$listed" ||
    { echo "library-sources.sh: src/$source is not in the OBJECTS of src/Makevars" >&2; status=1; }
done < <(cd "$src" && find . -name '*.cpp' | sed 's|^\./||' | sort)
[ "$status" -eq 0 ] || exit 1
printf '%s\n' "$listed"
