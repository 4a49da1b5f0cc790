// Whether the user has asked (Ctrl-C) for the running simulation to stop.
//
// R notices an interrupt only where it is asked to; a long run asks every few
// thousand events and between data sets. The question is put inside R's
// top-level context, so that R's jump on an interrupt ends there and never
// crosses the library's frames; the run then unwinds through its normal
// exits and says that it was interrupted.
#ifndef TARNWICK_COMMON_INTERRUPTS_H
#define TARNWICK_COMMON_INTERRUPTS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int requested;      // once set, stays set for the rest of the run
  long pending_work;  // work done since R was last asked (see interrupt_requested_after)
} InterruptCheck;

// Asks R; true once the user has interrupted. R's own record of the
// interrupt is used up by the question, so the answer is kept in *check.
int interrupt_requested(InterruptCheck *check);

// How much work (genes of the genealogies built, roughly their events) may
// pass between two questions outside the event loop's own: a question costs
// about as much as a few hundred events.
enum { WORK_BETWEEN_INTERRUPT_CHECKS = 4096 };

// Counts `work` done and asks R once WORK_BETWEEN_INTERRUPT_CHECKS have
// passed since the last question; true once the user has interrupted.
int interrupt_requested_after(InterruptCheck *check, long work);

// The message of the R error that answered the last question, or null when
// it was answered by an interrupt (or not stopped): R checks the limits of
// setTimeLimit() where it checks for Ctrl-C, and the error of a limit
// reached ends the question's top-level context as an interrupt does. Told
// once, then forgotten, so that R can raise that error, which the caller's
// handlers expect, in place of an interrupt. The text stays valid until the
// next question.
const char *interrupt_error_message(void);

#ifdef __cplusplus
}
#endif

#endif
