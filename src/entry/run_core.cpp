// Why a run stopped, and the message that says so (see run_core.h).
#include "entry/run_core.h"

#include <R_ext/Print.h>

const char *worker_status_text(WorkerStatus status) {
  switch (status) {
    case WORKER_OK:
      return "";
    case WORKER_OUT_OF_MEMORY:
      return "not enough memory";
    case WORKER_OVERFLOW:
      return "a mutation count or an allele left the range of a 32-bit integer";
    case WORKER_INTERRUPTED:
      return "interrupted by the user";
  }
  return "";
}

void report_worker_status(const char *routine, WorkerStatus status, const char *file_name) {
  if (status == WORKER_OK) return;
  if (status == WORKER_INTERRUPTED) {
    Rprintf("%s: %s... the run was interrupted; %s keeps the lines written before\n", routine,
            worker_status_text(status), file_name);
    return;
  }
  Rprintf("%s: %s... the run was stopped\n", routine, worker_status_text(status));
}
