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
  int requested;  // once set, stays set for the rest of the run
} InterruptCheck;

// Asks R; true once the user has interrupted. R's own record of the
// interrupt is used up by the question, so the answer is kept in *check.
int interrupt_requested(InterruptCheck *check);

#ifdef __cplusplus
}
#endif

#endif
