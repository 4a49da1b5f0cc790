// Reader of the prior file "prior_val.in": one data set per line, a mutation
// parameter and a migration parameter.
#ifndef TARNWICK_ENTRY_PRIOR_FILE_H
#define TARNWICK_ENTRY_PRIOR_FILE_H

#include "common/records.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char PRIOR_FILE_NAME[];

// Opens the prior file into priorfile and reads it once. Accepts it
// (STATUS_OK, priorfile left open at its start for read_prior_values) when it
// holds exactly params.nsets lines of two numbers that the island run can
// simulate with params.npop and params.nsampled; otherwise prints one
// message, closes the file and says why: STATUS_FILE_ERROR for a file that
// cannot be opened, STATUS_BAD_SETTINGS for its contents.
Status check_prior_file(IslandParams params);

// Reads the next data set's two values into params->mut_rate and
// params->mig_rate. After printing a message: STATUS_FILE_ERROR when either
// read fails, STATUS_BAD_SETTINGS when the values cannot be simulated.
Status read_prior_values(IslandParams *params);

// Closes priorfile, if open, and sets it to null.
void close_prior_file(void);

#ifdef __cplusplus
}
#endif

#endif
