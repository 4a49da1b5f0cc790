// The .Call glue of the binary-marker run: SimulateCoalescentTree's run, with
// its messages and "tmp.dat", that also says why it stopped, so that R never
// reads it from the console.
#include "glue/calls.h"

#include <R_ext/Random.h>

#include "routines/routines.h"

namespace {

bool first_integer(SEXP x, int *value) {
  if (TYPEOF(x) != INTSXP || XLENGTH(x) < 1) return false;
  *value = INTEGER(x)[0];
  return true;
}

bool first_double(SEXP x, double *value) {
  if (TYPEOF(x) != REALSXP || XLENGTH(x) < 1) return false;
  *value = REAL(x)[0];
  return true;
}

SEXP status_list(Status status) {
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 1));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(names, 0, Rf_mkChar("status"));
  Rf_setAttrib(result, R_NamesSymbol, names);
  SET_VECTOR_ELT(result, 0, Rf_mkString(status_name(status)));
  UNPROTECT(2);
  return result;
}

}  // namespace

SEXP tarnwick_run_tree(SEXP npop, SEXP deme_size, SEXP mig_rate, SEXP mut_rate, SEXP nsampled,
                       SEXP sample_size, SEXP nrep) {
  TreeParams params = {};
  int size = 0;
  if (!first_integer(npop, &params.npop) || !first_integer(deme_size, &size) ||
      !first_double(mig_rate, &params.mig_rate) || !first_double(mut_rate, &params.mut_rate) ||
      !first_integer(nsampled, &params.nsampled) ||
      !first_integer(sample_size, &params.sample_size) || !first_integer(nrep, &params.nrep))
    return status_list(STATUS_BAD_SETTINGS);
  params.deme_size = size;
  GetRNGstate();
  const Status status = run_coalescent_tree(params);
  PutRNGstate();
  return status_list(status);
}

