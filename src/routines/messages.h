// The messages of a .C run that stops part-way: why it stopped, and a
// failed write of its output. Each names the routine or the file and ends
// with a newline.
#ifndef TARNWICK_ROUTINES_MESSAGES_H
#define TARNWICK_ROUTINES_MESSAGES_H

#include <stdio.h>

#include "common/status.h"

#ifdef __cplusplus
extern "C" {
#endif

// One message on R's console for a run that stopped part-way, in the words
// of status_text; `file_name` is the output that keeps the lines already
// written. Nothing for STATUS_OK.
void report_status(const char *routine, Status status, const char *file_name);

// Closes an output stream and reports a failed write or close (a full disk)
// with a message naming the file: STATUS_FILE_ERROR then, else STATUS_OK.
Status close_output(FILE *stream, const char *file_name);

#ifdef __cplusplus
}
#endif

#endif
