// The .Call glue of SNP loci: the table engine of infinite-sites loci, and
// the SNP statistics of observed data, through the one implementation of
// snp_statistics. R vectors in, R vectors out; every R allocation is made
// before the engine starts.
#include <R_ext/Random.h>

#include "common/status.h"
#include "glue/calls.h"
#include "glue/demography_glue.h"
#include "engine/snp_run.h"
#include "mutation/snp_sites.h"
#include "statistics/snp_statistics.h"

namespace {

// The settings arrive as an integer vector read by position, not by name, so this order is a
// contract with the R caller; SNP_SETTINGS is the exact length required.
enum { SNP_SETTING_NPOP, SNP_SETTING_NSAMPLED, SNP_SETTING_NLOCI, SNP_SETTING_SITES,
       SNP_SETTING_DROP, SNP_SETTING_GROUPS, SNP_SETTINGS };

const char *const RESULT_NAMES[] = {"stats", "alleles", "status", "row", "message"};
enum { RESULT_STATS, RESULT_ALLELES, RESULT_STATUS, RESULT_ROW, RESULT_MESSAGE, RESULTS };

// `result` must already be protected, because both calls to Rf_mkString allocate. A null message
// is stored as NULL.
void set_status(SEXP result, Status status, const char *message) {
  SET_VECTOR_ELT(result, RESULT_STATUS, Rf_mkString(status_name(status)));
  SET_VECTOR_ELT(result, RESULT_MESSAGE,
                 message != nullptr ? Rf_mkString(message) : R_NilValue);
}

// The list for refusals and the starting point for a run: stats and alleles stay NULL until set,
// and row is 0. It is returned unprotected, so a caller that allocates again must protect it.
SEXP result_list(const char *message, Status status) {
  SEXP result = PROTECT(Rf_allocVector(VECSXP, RESULTS));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, RESULTS));
  for (int i = 0; i < RESULTS; ++i) SET_STRING_ELT(names, i, Rf_mkChar(RESULT_NAMES[i]));
  Rf_setAttrib(result, R_NamesSymbol, names);
  set_status(result, status, message);
  SET_VECTOR_ELT(result, RESULT_ROW, Rf_ScalarInteger(0));
  UNPROTECT(2);
  return result;
}

// Sums in double, so a large total cannot overflow an int. Sizes of zero or less add nothing: 20,
// 0 and 30 give 50. The length of `sizes` must have been checked against nsampled and nloci first.
double genes_per_set(const SnpTable &t) {
  double genes = 0;
  for (R_xlen_t i = 0; i < static_cast<R_xlen_t>(t.nsampled) * t.nloci; ++i)
    if (t.sizes[i] > 0) genes += t.sizes[i];
  return genes;
}

}  // namespace

SEXP tarnwick_simulate_snp_table(SEXP settings, SEXP sizes, SEXP mutation, SEXP migration,
                                 SEXP rate_shape, SEXP maf, SEXP want_alleles, SEXP model) {
  if (TYPEOF(settings) != INTSXP || XLENGTH(settings) != SNP_SETTINGS ||
      TYPEOF(sizes) != INTSXP || TYPEOF(mutation) != REALSXP ||
      TYPEOF(migration) != REALSXP || XLENGTH(mutation) != XLENGTH(migration) ||
      XLENGTH(mutation) > 2147483647 || TYPEOF(rate_shape) != REALSXP ||
      (XLENGTH(rate_shape) != 0 && XLENGTH(rate_shape) != XLENGTH(mutation)) ||
      TYPEOF(maf) != REALSXP || XLENGTH(maf) != 1 || TYPEOF(want_alleles) != LGLSXP ||
      XLENGTH(want_alleles) != 1)
    return result_list("the arguments of the engine have the wrong types or lengths",
                       STATUS_BAD_SETTINGS);
  const int *const s = INTEGER(settings);
  SnpTable table = {};
  table.npop = s[SNP_SETTING_NPOP];
  table.nsampled = s[SNP_SETTING_NSAMPLED];
  table.nloci = s[SNP_SETTING_NLOCI];
  table.sites = s[SNP_SETTING_SITES];
  table.drop_monomorphic = s[SNP_SETTING_DROP] != 0;
  table.groups = s[SNP_SETTING_GROUPS];
  table.sizes = INTEGER(sizes);
  // The cast cannot overflow, as the length was limited to 2147483647 above.
  table.nsets = static_cast<int>(XLENGTH(mutation));
  table.mutation = REAL(mutation);
  table.migration = REAL(migration);
  // An empty vector becomes a null pointer, the mark for no per-row shapes.
  table.rate_shape = XLENGTH(rate_shape) == 0 ? nullptr : REAL(rate_shape);
  table.maf = REAL(maf)[0];
  // The product is taken in R_xlen_t so that two large ints do not overflow. The later loop over
  // the sizes relies on this match.
  if (table.nsampled < 1 || table.nloci < 1 ||
      XLENGTH(sizes) != static_cast<R_xlen_t>(table.nsampled) * table.nloci)
    return result_list("the sample sizes do not match nsampled and nloci", STATUS_BAD_SETTINGS);
  // The model's records live in this frame, which makes no R allocation
  // once the engine runs.
  DemographyArrays arrays;
  // The model is read once nsets is known and before the settings are checked, so that the check
  // sees it. `table.demography` points into `arrays`, which therefore has to outlive the run.
  if (model != R_NilValue) {
    const char *const unread = demography_from_r(model, table.nsets, arrays);
    if (unread != nullptr) return result_list(unread, STATUS_BAD_SETTINGS);
    table.demography = &arrays.table;
  }
  const char *const problem = snp_settings_problem(&table);
  if (problem != nullptr) return result_list(problem, STATUS_BAD_SETTINGS);
  const bool alleles_wanted = LOGICAL(want_alleles)[0] == TRUE;
  if (alleles_wanted && table.sites != SNP_ONE_SITE)
    return result_list("genotypes are given for one site per locus only", STATUS_BAD_SETTINGS);
  const double genes = genes_per_set(table);
  // The limit is 2 to the power 52; up to there a double holds whole numbers exactly, so the cast
  // to R_xlen_t below loses nothing. For example, 200 genes in 1000 rows ask for 200000 integers.
  if (alleles_wanted && genes * table.nsets > 4503599627370496.0)
    return result_list("the genotypes of the table would not fit in memory", STATUS_OUT_OF_MEMORY);
  const size_t columns = snp_columns(table.groups, table.nsampled);
  // R counts matrix columns in an int.
  if (static_cast<double>(columns) > 2147483647.0)
    return result_list("the SNP statistics of the table would have too many columns",
                       STATUS_OUT_OF_MEMORY);

  SEXP result = PROTECT(result_list(nullptr, STATUS_OK));
  SEXP stats = Rf_allocMatrix(REALSXP, table.nsets, static_cast<int>(columns));
  SET_VECTOR_ELT(result, RESULT_STATS, stats);
  SnpOutputs outputs = {REAL(stats), nullptr};
  if (alleles_wanted) {
    SEXP alleles = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(genes * table.nsets));
    SET_VECTOR_ELT(result, RESULT_ALLELES, alleles);
    outputs.alleles = INTEGER(alleles);
  }
  // The engine's draws from R's generator must lie between these two calls, which load the
  // generator's state and store it back.
  GetRNGstate();
  const EngineOutcome outcome = snp_simulate(&table, &outputs);
  PutRNGstate();
  SET_VECTOR_ELT(result, RESULT_ROW, Rf_ScalarInteger(outcome.row));
  const char *why = outcome.status == STATUS_OK ? nullptr : status_text(outcome.status);
  // The most specific reason wins: first a fault of the demographic model in that row, then the
  // monomorphic filter, else the general text of the status. A row whose model is in order falls
  // through to the filter's message.
  if (outcome.status == STATUS_BAD_ROW && table.demography != nullptr &&
      demography_row_problem(table.demography, outcome.row) != DEMOGRAPHY_ROW_OK)
    why = demography_row_problem_text(demography_row_problem(table.demography, outcome.row));
  else if (outcome.status == STATUS_BAD_ROW && table.drop_monomorphic)
    why = "its parameters cannot be simulated with this sample, or no locus passed the "
          "filter in 1000000 genealogies";
  set_status(result, outcome.status, why);
  UNPROTECT(1);
  return result;
}

// Checks all its input before allocating, and answers NULL for whatever it refuses.
SEXP tarnwick_snp_statistics(SEXP sizes, SEXP site_locus, SEXP carriers, SEXP groups, SEXP maf) {
  if (TYPEOF(sizes) != INTSXP || !Rf_isMatrix(sizes) || TYPEOF(site_locus) != INTSXP ||
      TYPEOF(carriers) != INTSXP || TYPEOF(groups) != INTSXP || XLENGTH(groups) != 1 ||
      TYPEOF(maf) != REALSXP || XLENGTH(maf) != 1)
    return R_NilValue;
  const int demes = Rf_nrows(sizes);
  const int nloci = Rf_ncols(sizes);
  const R_xlen_t nsites = XLENGTH(site_locus);
  const int wanted = INTEGER(groups)[0];
  const double filter = REAL(maf)[0];
  // Written as a negated range so that a NaN filter is refused too, since comparisons with NaN are
  // false.
  if (demes < 1 || nloci < 1 || nsites > 2147483647 || wanted < 1 || wanted > SNP_ALL_GROUPS ||
      !(filter >= 0 && filter <= 0.5) || XLENGTH(carriers) != nsites * demes)
    return R_NilValue;
  const int *const n = INTEGER(sizes);
  const int *const locus = INTEGER(site_locus);
  const int *const x = INTEGER(carriers);
  // NA_INTEGER is the smallest int, so missing sizes are refused here as well.
  for (R_xlen_t i = 0; i < static_cast<R_xlen_t>(demes) * nloci; ++i)
    if (n[i] < 0) return R_NilValue;
  for (R_xlen_t i = 0; i < nsites; ++i) {
    // Locus indices count from 0 and may not decrease, which keeps the sites of a locus together:
    // 0, 0, 2 passes, with no site at locus 1, but 0, 2, 1 does not.
    if (locus[i] < 0 || locus[i] >= nloci || (i > 0 && locus[i] < locus[i - 1])) return R_NilValue;
    for (int d = 0; d < demes; ++d) {
      // Both tables hold the demes of one site or locus side by side. With 3 demes, deme 1 of site
      // 2 is x[7], and if that site lies on locus 4 its gene count is n[13].
      const int count = x[i * demes + d];
      const int genes = n[static_cast<R_xlen_t>(locus[i]) * demes + d];
      if (count < 0 || count > genes) return R_NilValue;
    }
  }
  SEXP out = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(snp_columns(wanted, demes))));
  const SnpData data = {demes, nloci, n, static_cast<int>(nsites), locus, x, filter};
  const int done = snp_statistics(&data, wanted, REAL(out), 1);
  UNPROTECT(1);
  // Nothing allocates after the UNPROTECT, so `out` is still intact when it is returned.
  return done ? out : R_NilValue;
}
