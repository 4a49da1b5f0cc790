// The migration rule of every run (genealogy/migration_rule.h) for R, which
// checks a prior's migration values with it before any row runs.
#include "glue/calls.h"

#include "genealogy/migration_rule.h"

namespace {

// The problem's name, for R to add what it knows of the call.
const char *migration_problem_name(MigrationProblem problem) {
  switch (problem) {
    case MIGRATION_OK:
      return "";
    case MIGRATION_INVALID:
      return "invalid";
    case MIGRATION_NONE_BETWEEN_DEMES:
      return "none between demes";
    case MIGRATION_NOWHERE_TO_GO:
      return "nowhere to go";
    case MIGRATION_TOO_LARGE:
      return "too large";
    case MIGRATION_TOO_SMALL:
      return "too small";
  }
  // Reached only by a value outside the cases above; the switch has no default.
  return "";
}

}  // namespace

// Judges each value of `migration` with the same npop, deme count and lineages, and returns a list
// of two character vectors parallel to it. An argument of the wrong type or length gives NULL
// instead, before anything is allocated.
SEXP tarnwick_migration_problems(SEXP migration, SEXP npop, SEXP demes, SEXP lineages) {
  if (TYPEOF(migration) != REALSXP || TYPEOF(npop) != INTSXP || XLENGTH(npop) != 1 ||
      TYPEOF(demes) != INTSXP || XLENGTH(demes) != 1 || TYPEOF(lineages) != REALSXP ||
      XLENGTH(lineages) != 1)
    return R_NilValue;
  const R_xlen_t n = XLENGTH(migration);
  SEXP problems = PROTECT(Rf_allocVector(STRSXP, n));
  SEXP words = PROTECT(Rf_allocVector(STRSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) {
    const MigrationProblem problem = migration_problem(REAL(migration)[i], INTEGER(npop)[0],
                                                       INTEGER(demes)[0], REAL(lineages)[0]);
    if (problem == MIGRATION_OK) {
      // A usable value is NA in both vectors rather than the empty name, so the list keeps one
      // entry per value and is.na() finds the good ones.
      SET_STRING_ELT(problems, i, R_NaString);
      SET_STRING_ELT(words, i, R_NaString);
    } else {
      // Rf_mkChar can trigger a garbage collection, so both vectors stay protected throughout the
      // loop.
      SET_STRING_ELT(problems, i, Rf_mkChar(migration_problem_name(problem)));
      SET_STRING_ELT(words, i, Rf_mkChar(migration_problem_words(problem)));
    }
  }
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(names, 0, Rf_mkChar("problem"));
  SET_STRING_ELT(names, 1, Rf_mkChar("words"));
  SET_VECTOR_ELT(result, 0, problems);
  SET_VECTOR_ELT(result, 1, words);
  Rf_setAttrib(result, R_NamesSymbol, names);
  UNPROTECT(4);
  return result;
}
