// Why the last interrupted run stopped, for R/native.R: an interrupt, or an
// R error raised where the run asked for one (a time limit).
#include "glue/calls.h"

#include "common/interrupts.h"

SEXP tarnwick_interrupt_error(void) {
  const char *message = interrupt_error_message();
  if (message == nullptr) return R_NilValue;
  return Rf_mkString(message);
}
