// Why a native path stopped: one vocabulary for the workers, the two .C
// runs, the table engine and the glue, with one name (which R reads) and one
// text (which messages print) for each.
#ifndef TARNWICK_COMMON_STATUS_H
#define TARNWICK_COMMON_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  STATUS_OK = 0,
  STATUS_OUT_OF_MEMORY,  // a working array could not be allocated
  STATUS_OVERFLOW,       // a count, label or allele left the range of int
  STATUS_INTERRUPTED,    // the user asked for the run to stop
  STATUS_BAD_SETTINGS,   // a setting or argument outside its range
  STATUS_BAD_ROW,        // the parameters of a row cannot be simulated with the sample
  STATUS_NO_EVENT,       // the event loop met rates from which no event can be chosen
  STATUS_NO_ROOT,        // the event loop ended without a single ancestor
  STATUS_FILE_ERROR,     // a file could not be opened, read or written
  STATUS_COUNT
} Status;

// The status's name, as R reads it: "ok", "out of memory", "overflow",
// "interrupted", "bad settings", "bad row", "no event", "no root",
// "file error".
const char *status_name(Status status);

// Why a run stopped, in the words of its messages ("" for STATUS_OK).
const char *status_text(Status status);

#ifdef __cplusplus
}
#endif

#endif
