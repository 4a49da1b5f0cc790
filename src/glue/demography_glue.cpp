// The model's vectors, as R/demography_engine.R lays them out, read into the
// records of genealogy/demography.h. Only types and lengths are checked
// here; engine_settings_problem() checks that every index points inside the
// model.
#include "glue/demography_glue.h"

namespace {

// Positions in the R list, counted from 0, so the order must match that of R/demography_engine.R.
// MODEL_ENTRIES comes last and so equals the number of entries, 22: a new entry goes before it and
// at the same position on the R side.
enum {
  MODEL_NPOP, MODEL_SAMPLED, MODEL_SIZE_COEFFICIENT, MODEL_SIZE_PARAMETER,
  MODEL_PAIR_FROM, MODEL_PAIR_TO, MODEL_PAIR_COEFFICIENT, MODEL_PAIR_PARAMETER,
  MODEL_SET_KIND, MODEL_SET_COEFFICIENT, MODEL_SET_PARAMETER, MODEL_SET_FIRST, MODEL_SET_COUNT,
  MODEL_EVENT_TYPE, MODEL_EVENT_TIME_COEFFICIENT, MODEL_EVENT_TIME_PARAMETER, MODEL_EVENT_DEME,
  MODEL_EVENT_OTHER, MODEL_EVENT_VALUE_COEFFICIENT, MODEL_EVENT_VALUE_PARAMETER,
  MODEL_EVENT_MIGRATION, MODEL_PARAMETERS, MODEL_ENTRIES
};

// Needs a model already known to be a list that reaches `entry`, since VECTOR_ELT is called at
// once.
bool has_type(SEXP model, int entry, SEXPTYPE type) {
  return static_cast<SEXPTYPE>(TYPEOF(VECTOR_ELT(model, entry))) == type;
}

R_xlen_t length_of(SEXP model, int entry) { return XLENGTH(VECTOR_ELT(model, entry)); }

// These two give pointers into R's own memory, with no copy. Check the type first: REAL, for one,
// raises an R error on an integer vector.
const int *ints(SEXP model, int entry) { return INTEGER(VECTOR_ELT(model, entry)); }
const double *reals(SEXP model, int entry) { return REAL(VECTOR_ELT(model, entry)); }

// Entries first ... last all of `type` and of one length; that length or -1.
R_xlen_t group_length(SEXP model, const int *entries, const SEXPTYPE *types, int count) {
  // The first entry sets the length that the others must match: lengths 3 and 3 give 3, lengths 3
  // and 2 give -1. An empty group gives 0, which is not a failure.
  const R_xlen_t n = length_of(model, entries[0]);
  for (int i = 0; i < count; ++i)
    if (!has_type(model, entries[i], types[i]) || length_of(model, entries[i]) != n) return -1;
  return n;
}

}  // namespace

// Returns null on success, otherwise the message of the first check that fails. The table is
// written only after every check and allocation has succeeded, but a failed allocation can leave
// some buffers of `a` already resized.
const char *demography_from_r(SEXP model, int nsets, DemographyArrays &a) {
  if (TYPEOF(model) != VECSXP || XLENGTH(model) != MODEL_ENTRIES)
    return "the model is not a list of its vectors";
  if (!has_type(model, MODEL_NPOP, INTSXP) || length_of(model, MODEL_NPOP) != 1 ||
      !has_type(model, MODEL_SAMPLED, INTSXP))
    return "the model's demes have the wrong types";
  // Each list of entries runs parallel to its list of types, and the count passed to group_length
  // must be the length of both.
  const int demes_entries[] = {MODEL_SIZE_COEFFICIENT, MODEL_SIZE_PARAMETER};
  const SEXPTYPE demes_types[] = {REALSXP, INTSXP};
  const int pair_entries[] = {MODEL_PAIR_FROM, MODEL_PAIR_TO, MODEL_PAIR_COEFFICIENT,
                              MODEL_PAIR_PARAMETER};
  const SEXPTYPE pair_types[] = {INTSXP, INTSXP, REALSXP, INTSXP};
  const int set_entries[] = {MODEL_SET_KIND, MODEL_SET_COEFFICIENT, MODEL_SET_PARAMETER,
                             MODEL_SET_FIRST, MODEL_SET_COUNT};
  const SEXPTYPE set_types[] = {INTSXP, REALSXP, INTSXP, INTSXP, INTSXP};
  const int event_entries[] = {MODEL_EVENT_TYPE, MODEL_EVENT_TIME_COEFFICIENT,
                               MODEL_EVENT_TIME_PARAMETER, MODEL_EVENT_DEME, MODEL_EVENT_OTHER,
                               MODEL_EVENT_VALUE_COEFFICIENT, MODEL_EVENT_VALUE_PARAMETER,
                               MODEL_EVENT_MIGRATION};
  const SEXPTYPE event_types[] = {INTSXP, REALSXP, INTSXP, INTSXP,
                                  INTSXP, REALSXP, INTSXP, INTSXP};
  const R_xlen_t npop = group_length(model, demes_entries, demes_types, 2);
  const R_xlen_t npairs = group_length(model, pair_entries, pair_types, 4);
  const R_xlen_t nsets_of_migration = group_length(model, set_entries, set_types, 5);
  const R_xlen_t nevents = group_length(model, event_entries, event_types, 8);
  // A group's -1 is caught before the lengths are used. The stated number of demes must equal the
  // length of the size vectors, so a negative or NA count fails too. The limit is the largest int,
  // the type in which the table keeps its counts.
  if (npop < 0 || npairs < 0 || nsets_of_migration < 0 || nevents < 0 ||
      npop != ints(model, MODEL_NPOP)[0] || npairs > 2147483647 || nevents > 2147483647)
    return "the model's vectors have the wrong types or lengths";
  SEXP parameters = VECTOR_ELT(model, MODEL_PARAMETERS);
  // Rf_nrows gives the length of a plain vector, so without Rf_isMatrix a vector of `nsets` values
  // would pass.
  if (TYPEOF(parameters) != REALSXP || !Rf_isMatrix(parameters) || Rf_nrows(parameters) != nsets)
    return "the model's parameters are not a matrix of a row per row";
  if (!a.sizes.resize(static_cast<size_t>(npop)) || !a.pairs.resize(static_cast<size_t>(npairs)) ||
      !a.migrations.resize(static_cast<size_t>(nsets_of_migration)) ||
      !a.events.resize(static_cast<size_t>(nevents)))
    return "the model does not fit in memory";
  // Each coefficient is paired with the parameter index at the same position; the index is copied
  // as it stands.
  for (R_xlen_t d = 0; d < npop; ++d)
    a.sizes[static_cast<size_t>(d)] = {reals(model, MODEL_SIZE_COEFFICIENT)[d],
                                       ints(model, MODEL_SIZE_PARAMETER)[d]};
  for (R_xlen_t p = 0; p < npairs; ++p)
    a.pairs[static_cast<size_t>(p)] = {
        ints(model, MODEL_PAIR_FROM)[p], ints(model, MODEL_PAIR_TO)[p],
        {reals(model, MODEL_PAIR_COEFFICIENT)[p], ints(model, MODEL_PAIR_PARAMETER)[p]}};
  for (R_xlen_t s = 0; s < nsets_of_migration; ++s)
    a.migrations[static_cast<size_t>(s)] = {
        ints(model, MODEL_SET_KIND)[s],
        {reals(model, MODEL_SET_COEFFICIENT)[s], ints(model, MODEL_SET_PARAMETER)[s]},
        ints(model, MODEL_SET_FIRST)[s], ints(model, MODEL_SET_COUNT)[s]};
  for (R_xlen_t e = 0; e < nevents; ++e)
    a.events[static_cast<size_t>(e)] = {
        ints(model, MODEL_EVENT_TYPE)[e],
        {reals(model, MODEL_EVENT_TIME_COEFFICIENT)[e], ints(model, MODEL_EVENT_TIME_PARAMETER)[e]},
        ints(model, MODEL_EVENT_DEME)[e],
        ints(model, MODEL_EVENT_OTHER)[e],
        {reals(model, MODEL_EVENT_VALUE_COEFFICIENT)[e],
         ints(model, MODEL_EVENT_VALUE_PARAMETER)[e]},
        ints(model, MODEL_EVENT_MIGRATION)[e]};
  // The table owns nothing. Its records belong to the buffers of `a`, while `sampled` and
  // `parameters` point into the R model, so both must outlive its use and the buffers must not be
  // resized meanwhile.
  DemographyTable &t = a.table;
  t.npop = static_cast<int>(npop);
  t.nparameters = Rf_ncols(parameters);
  t.sizes = a.sizes.data;
  t.migrations = a.migrations.data;
  t.nmigrations = static_cast<int>(nsets_of_migration);
  t.pairs = a.pairs.data;
  t.npairs = static_cast<int>(npairs);
  t.events = a.events.data;
  t.nevents = static_cast<int>(nevents);
  t.sampled = ints(model, MODEL_SAMPLED);
  t.nsampled = static_cast<int>(length_of(model, MODEL_SAMPLED));
  // R stores matrices by column: counting from 0, row r of column c is at r + c * nsets.
  t.parameters = REAL(parameters);
  t.nsets = nsets;
  return nullptr;
}
