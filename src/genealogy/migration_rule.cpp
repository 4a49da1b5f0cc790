// The words of the migration rule's refusals (migration_rule.h).
#include "genealogy/migration_rule.h"

// Each case returns a string literal, so the pointer stays valid for the whole run and the caller
// must not free it.
const char *migration_problem_words(MigrationProblem problem) {
  switch (problem) {
    case MIGRATION_OK:
      return "";
    case MIGRATION_INVALID:
      return "is negative or not finite";
    case MIGRATION_NONE_BETWEEN_DEMES:
      return "is 0 while several demes are sampled";
    case MIGRATION_NOWHERE_TO_GO:
      return "is positive while the island has a single deme";
    case MIGRATION_TOO_LARGE:
      return "is too large for the sample";
    case MIGRATION_TOO_SMALL:
      return "is too small for the times to stay finite";
  }
  // Reached only by a value that is none of the enumerators, since every case above returns; the
  // result is therefore never null.
  return "";
}
