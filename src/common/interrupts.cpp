// interrupt_requested: R's check for a pending user interrupt, run inside a
// top-level context of its own (see interrupts.h).
#include "common/interrupts.h"

#include <cstddef>

#define R_NO_REMAP
#include <Rinternals.h>
#include <Rversion.h>

namespace {

// The message of an R error raised during a question (the error still
// ends the question's top-level context), whether the question now asked
// raised one, and whether the last question that stopped a run did.
// A fixed buffer: the handler runs inside R's error handling, where nothing
// may throw.
constexpr std::size_t kMessageBytes = 512;
char error_message[kMessageBytes] = "";
int question_error = 0;
int error_raised = 0;

#if R_VERSION >= R_Version(4, 1, 0)
SEXP ask(void *) {
  R_CheckUserInterrupt();
  return R_NilValue;
}

SEXP keep_error(SEXP condition, void *) {
  question_error = 1;
  std::size_t length = 0;
  if (TYPEOF(condition) == VECSXP && XLENGTH(condition) > 0) {
    SEXP message = VECTOR_ELT(condition, 0);
    if (TYPEOF(message) == STRSXP && XLENGTH(message) > 0 &&
        STRING_ELT(message, 0) != NA_STRING) {
      const char *text = CHAR(STRING_ELT(message, 0));
      while (length < kMessageBytes - 1 && text[length] != '\0') {
        error_message[length] = text[length];
        ++length;
      }
    }
  }
  error_message[length] = '\0';
  return R_NilValue;
}

// A calling handler sees the error before R jumps, at little cost (no R
// code runs unless there is an error).
void check_user_interrupt(void *) { R_withCallingErrorHandler(ask, nullptr, keep_error, nullptr); }
#else
void check_user_interrupt(void *) { R_CheckUserInterrupt(); }
#endif

}  // namespace

int interrupt_requested(InterruptCheck *check) {
  if (check->requested) return 1;
  question_error = 0;
  if (!R_ToplevelExec(check_user_interrupt, nullptr)) {
    check->requested = 1;
    error_raised = question_error;
  }
  return check->requested;
}

const char *interrupt_error_message(void) {
  if (!error_raised) return nullptr;
  error_raised = 0;
  return error_message;
}

int interrupt_requested_after(InterruptCheck *check, long work) {
  check->pending_work += work;
  if (check->pending_work < WORK_BETWEEN_INTERRUPT_CHECKS) return check->requested;
  check->pending_work = 0;
  return interrupt_requested(check);
}
