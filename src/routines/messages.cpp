// The messages of a .C run that stops part-way (messages.h).
#include "routines/messages.h"

#include <R_ext/Print.h>

void report_status(const char *routine, Status status, const char *file_name) {
  // The tree run calls this after every replicate, successful ones included.
  if (status == STATUS_OK) return;
  if (status == STATUS_INTERRUPTED) {
    Rprintf("%s: %s... the run was interrupted; %s keeps the lines written before\n", routine,
            status_text(status), file_name);
    return;
  }
  Rprintf("%s: %s... the run was stopped\n", routine, status_text(status));
}

Status close_output(FILE *stream, const char *file_name) {
  // Read before fclose, after which the stream may no longer be touched.
  const bool write_failed = ferror(stream) != 0;
  // fclose stands first so that an earlier write error cannot skip it; its flush of buffered
  // output can itself fail.
  if (fclose(stream) == 0 && !write_failed) return STATUS_OK;
  Rprintf("%s: write error, the file is incomplete... Please check the disk\n", file_name);
  return STATUS_FILE_ERROR;
}
