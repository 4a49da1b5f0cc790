// The message of a .C run that stopped part-way (see run_core.h).
#include "entry/run_core.h"

#include <R_ext/Print.h>

void report_status(const char *routine, Status status, const char *file_name) {
  if (status == STATUS_OK) return;
  if (status == STATUS_INTERRUPTED) {
    Rprintf("%s: %s... the run was interrupted; %s keeps the lines written before\n", routine,
            status_text(status), file_name);
    return;
  }
  Rprintf("%s: %s... the run was stopped\n", routine, status_text(status));
}
