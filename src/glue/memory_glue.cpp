// The memory this process can still take, for R to check its own
// allocations against before it makes them, by the measure the runs use.
#include "glue/calls.h"

#include "common/memory.h"

SEXP tarnwick_memory_headroom(void) {
  SEXP bytes = Rf_allocVector(REALSXP, 1);
  REAL(bytes)[0] = memory_headroom("");
  return bytes;
}
