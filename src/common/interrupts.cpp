// interrupt_requested: R's check for a pending user interrupt, run inside a
// top-level context of its own (see interrupts.h).
#include "common/interrupts.h"

#define R_NO_REMAP
#include <Rinternals.h>

namespace {

void check_user_interrupt(void *) { R_CheckUserInterrupt(); }

}  // namespace

int interrupt_requested(InterruptCheck *check) {
  if (!check->requested && !R_ToplevelExec(check_user_interrupt, nullptr)) check->requested = 1;
  return check->requested;
}

int interrupt_requested_after(InterruptCheck *check, long work) {
  check->pending_work += work;
  if (check->pending_work < WORK_BETWEEN_INTERRUPT_CHECKS) return check->requested;
  check->pending_work = 0;
  return interrupt_requested(check);
}
