// The rule for the migration values at which the genealogies of a sample can
// be simulated, for the two .C runs and the table engine alike, and the
// words of its refusals. Inline, so that the prior-file reader builds on
// its own.
#ifndef TARNWICK_GENEALOGY_MIGRATION_RULE_H
#define TARNWICK_GENEALOGY_MIGRATION_RULE_H

#include <math.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the event rates of a sample of `lineages` genes stay finite at
// migration rate `mig_rate`. With every lineage in one deme their sum is below
// n(n - 1) + n * mig_rate; an infinite sum leaves the event loop no event it
// can choose.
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

#ifdef __cplusplus
}
#endif

#endif
