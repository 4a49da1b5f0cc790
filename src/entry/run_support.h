// What the run drivers share before anything is simulated: the checks of the
// sample arguments, the rule for the migration values a sample can be
// simulated at (the two .C runs and the table engine alike), the pool
// capacity, the memory within reach, and the closing of an output. Every
// message names the routine or the file and ends with a newline; the
// messages of a run that stops part-way are in run_core.h.
#ifndef TARNWICK_ENTRY_RUN_SUPPORT_H
#define TARNWICK_ENTRY_RUN_SUPPORT_H

#include <math.h>
#include <stdio.h>

#include "common/status.h"

#ifdef __cplusplus
extern "C" {
#endif

// Whether the event rates of a sample of `lineages` genes stay finite at
// migration rate `mig_rate`. With every lineage in one deme their sum is below
// n(n - 1) + n * mig_rate; an infinite sum leaves the event loop no event it
// can choose. Inline, so that the prior-file reader builds on its own.
static inline int migration_rate_representable(double mig_rate, double lineages) {
  return isfinite(2.0 * lineages * mig_rate);
}

// Whether every waiting time of the event loop stays finite at migration rate
// `mig_rate` (positive) for a sample of two genes or more. The slowest state
// is two lineages alone in two demes: the total rate is then mig_rate +
// mig_rate, and the largest exponential deviate the loop can draw is
// -log(1 - U) for the largest U below 1, that is -log(2^-53). An infinite time
// would leave every branch above it without a length.
static inline int migration_times_representable(double mig_rate, double lineages) {
  if (!(mig_rate > 0) || lineages < 2) return 1;
  return isfinite(-log(0x1p-53) / (mig_rate + mig_rate));
}

// Why the genealogies of a sample cannot be simulated at a migration
// parameter: not a finite number of at least 0; 0 while genes sit in several
// demes at one locus (their lineages could never meet); positive in an island
// of one deme (a migrant has nowhere to go); so large that the event rates
// overflow; or so small that a waiting time overflows. `demes` is the largest
// number of demes holding genes at one locus, `lineages` the largest sample
// of a locus.
typedef enum {
  MIGRATION_OK = 0,
  MIGRATION_INVALID,
  MIGRATION_NONE_BETWEEN_DEMES,
  MIGRATION_NOWHERE_TO_GO,
  MIGRATION_TOO_LARGE,
  MIGRATION_TOO_SMALL
} MigrationProblem;

// The two halves of the rule: what the sample's demes allow, and what the
// event rates and waiting times allow.
static inline MigrationProblem migration_demes_problem(double migration, int npop, int demes) {
  if (migration == 0 && demes >= 2) return MIGRATION_NONE_BETWEEN_DEMES;
  if (migration > 0 && npop == 1) return MIGRATION_NOWHERE_TO_GO;
  return MIGRATION_OK;
}

static inline MigrationProblem migration_rates_problem(double migration, double lineages) {
  if (!migration_rate_representable(migration, lineages)) return MIGRATION_TOO_LARGE;
  if (!migration_times_representable(migration, lineages)) return MIGRATION_TOO_SMALL;
  return MIGRATION_OK;
}

static inline MigrationProblem migration_problem(double migration, int npop, int demes,
                                                 double lineages) {
  if (!isfinite(migration) || migration < 0) return MIGRATION_INVALID;
  const MigrationProblem problem = migration_demes_problem(migration, npop, demes);
  return problem != MIGRATION_OK ? problem : migration_rates_problem(migration, lineages);
}

// What is wrong with the migration value, as the predicate of a message
// about it ("is too large for the sample"); "" for MIGRATION_OK.
const char *migration_problem_words(MigrationProblem problem);

// npop >= 1, 1 <= nsampled <= npop, sample_size >= 1, and a node pool of
// 2 * sample_size * nsampled - 1 entries that an int can count.
int sample_arguments_valid(const char *routine, int npop, int nsampled, int sample_size);

// Capacity of every node pool and lineage array: 2n - 1 for a sample of n.
int pool_capacity(int nsampled, int sample_size);

// Whether a run's pools, `bytes` in all, fit in the memory this process can
// still take. A kernel that overcommits grants far larger requests and then
// ends the whole R process once the pools are touched (the out-of-memory
// killer, or a container's limit), so larger runs are refused before anything
// is allocated, like a failed allocation.
int memory_within_reach(double bytes);

// The bytes this process can still take: the least of the system's available
// memory (MemAvailable), the room left under the memory limits of its control
// groups (cgroup v2 memory.max, v1 memory.limit_in_bytes, each level up to the
// root), under RLIMIT_AS and RLIMIT_DATA given what the process maps already,
// and the machine's physical memory. Infinity when none of them is known. The
// files are read below `root` ("" for the real ones), so that tests can lay
// out their own.
double memory_headroom(const char *root);


// Closes an output stream and reports a failed write or close (a full disk)
// with a message naming the file: STATUS_FILE_ERROR then, else STATUS_OK.
Status close_output(FILE *stream, const char *file_name);

#ifdef __cplusplus
}
#endif

#endif
