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
