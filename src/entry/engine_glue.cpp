// The .Call glue of the table engine: R vectors in, R vectors out. Nothing
// here simulates; engine_run.cpp never sees an R object.
//
// Every R allocation is made before the engine starts, while this frame holds
// only plain values, so that R's jump on a failed allocation leaves no C++
// object behind; the engine itself reports everything through its outcome.
#include "entry/engine_glue.h"

#include <R_ext/Random.h>

#include <stdio.h>
#include <string.h>

#include "entry/engine.h"
#include "statistics/group_statistics.h"
#include "statistics/statistics.h"

namespace {

// The statistic groups come last and may be left out (none).
enum { SETTING_MODEL, SETTING_K, SETTING_NPOP, SETTING_NSAMPLED, SETTING_NLOCI, SETTING_RULE,
       SETTING_GROUPS, SETTINGS };

const char *const RESULT_NAMES[] = {"stats", "loci", "alleles", "size_stats", "status", "row",
                                    "message", "group_stats"};
enum { RESULT_STATS, RESULT_LOCI, RESULT_ALLELES, RESULT_SIZE_STATS, RESULT_STATUS, RESULT_ROW,
       RESULT_MESSAGE, RESULT_GROUP_STATS, RESULTS };

enum { WANT_LOCI, WANT_ALLELES, WANT_SIZE_STATS, WANTED };

// A per-row parameter: a double vector of one value per row, or of none for
// the default.
bool per_row(SEXP values, R_xlen_t rows) {
  return TYPEOF(values) == REALSXP && (XLENGTH(values) == rows || XLENGTH(values) == 0);
}

const double *per_row_values(SEXP values) {
  return XLENGTH(values) == 0 ? nullptr : REAL(values);
}

SEXP result_list(const char *message, EngineStatus status) {
  SEXP result = PROTECT(Rf_allocVector(VECSXP, RESULTS));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, RESULTS));
  for (int i = 0; i < RESULTS; ++i) SET_STRING_ELT(names, i, Rf_mkChar(RESULT_NAMES[i]));
  Rf_setAttrib(result, R_NamesSymbol, names);
  SET_VECTOR_ELT(result, RESULT_STATUS, Rf_ScalarInteger(status));
  SET_VECTOR_ELT(result, RESULT_ROW, Rf_ScalarInteger(0));
  if (message != nullptr) SET_VECTOR_ELT(result, RESULT_MESSAGE, Rf_mkString(message));
  UNPROTECT(2);
  return result;
}

}  // namespace

SEXP tarnwick_simulate_table(SEXP settings, SEXP sizes, SEXP mutation, SEXP migration,
                             SEXP gsm_p, SEXP rate_shape, SEXP gsm_shape, SEXP wanted) {
  if (TYPEOF(settings) != INTSXP ||
      (XLENGTH(settings) != SETTINGS && XLENGTH(settings) != SETTING_GROUPS) ||
      TYPEOF(sizes) != INTSXP ||
      TYPEOF(mutation) != REALSXP || TYPEOF(migration) != REALSXP ||
      XLENGTH(mutation) != XLENGTH(migration) || XLENGTH(mutation) > 2147483647 ||
      !per_row(gsm_p, XLENGTH(mutation)) || !per_row(rate_shape, XLENGTH(mutation)) ||
      !per_row(gsm_shape, XLENGTH(mutation)) || TYPEOF(wanted) != LGLSXP ||
      XLENGTH(wanted) != WANTED)
    return result_list("the arguments of the engine have the wrong types or lengths",
                       ENGINE_BAD_SETTINGS);
  const int *const s = INTEGER(settings);
  EngineTable table = {};
  table.model = s[SETTING_MODEL];
  table.k_alleles = s[SETTING_K];
  table.npop = s[SETTING_NPOP];
  table.nsampled = s[SETTING_NSAMPLED];
  table.nloci = s[SETTING_NLOCI];
  table.rule = s[SETTING_RULE] == BRANCH_EXACT ? BRANCH_EXACT : BRANCH_TRUNCATED;
  table.sizes = INTEGER(sizes);
  table.nsets = static_cast<int>(XLENGTH(mutation));
  table.mutation = REAL(mutation);
  table.migration = REAL(migration);
  table.gsm_p = per_row_values(gsm_p);
  table.rate_shape = per_row_values(rate_shape);
  table.gsm_shape = per_row_values(gsm_shape);
  table.groups = XLENGTH(settings) == SETTINGS ? s[SETTING_GROUPS] : 0;
  if (table.nsampled < 1 || table.nloci < 1 ||
      XLENGTH(sizes) != static_cast<R_xlen_t>(table.nsampled) * table.nloci)
    return result_list("the sample sizes do not match nsampled and nloci", ENGINE_BAD_SETTINGS);
  const char *const problem = engine_settings_problem(&table);
  if (problem != nullptr) return result_list(problem, ENGINE_BAD_SETTINGS);
  const double genes = engine_genes_per_set(&table);
  const bool want_loci = LOGICAL(wanted)[WANT_LOCI] == TRUE;
  const bool want_alleles = LOGICAL(wanted)[WANT_ALLELES] == TRUE;
  const bool want_size_stats = LOGICAL(wanted)[WANT_SIZE_STATS] == TRUE;
  if (want_alleles && genes * table.nsets > 4503599627370496.0)
    return result_list("the genotypes of the table would not fit in memory", ENGINE_OUT_OF_MEMORY);
  // A matrix counts its rows in an int.
  if (want_loci && static_cast<double>(table.nsets) * table.nloci > 2147483647.0)
    return result_list("the per-locus statistics of the table would have too many rows",
                       ENGINE_OUT_OF_MEMORY);
  const size_t group_count = group_columns(table.groups, table.nsampled);
  if (static_cast<double>(group_count) > 2147483647.0)
    return result_list("the statistic groups of the table would have too many columns",
                       ENGINE_OUT_OF_MEMORY);

  SEXP result = PROTECT(result_list(nullptr, ENGINE_OK));
  SEXP stats = Rf_allocMatrix(REALSXP, table.nsets, ENGINE_TABLE_COLUMNS);
  SET_VECTOR_ELT(result, RESULT_STATS, stats);
  EngineOutputs outputs = {REAL(stats), nullptr, nullptr, nullptr, nullptr};
  if (want_loci) {
    SEXP loci = Rf_allocMatrix(REALSXP, table.nsets * table.nloci, ENGINE_LOCUS_COLUMNS);
    SET_VECTOR_ELT(result, RESULT_LOCI, loci);
    outputs.locus_stats = REAL(loci);
  }
  if (want_alleles) {
    SEXP alleles = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(genes * table.nsets));
    SET_VECTOR_ELT(result, RESULT_ALLELES, alleles);
    outputs.alleles = INTEGER(alleles);
  }
  if (want_size_stats) {
    SEXP size_stats = Rf_allocMatrix(REALSXP, table.nsets, ENGINE_SIZE_COLUMNS);
    SET_VECTOR_ELT(result, RESULT_SIZE_STATS, size_stats);
    outputs.size_stats = REAL(size_stats);
  }
  if (group_count > 0) {
    SEXP group_stats =
        Rf_allocMatrix(REALSXP, table.nsets, static_cast<int>(group_count));
    SET_VECTOR_ELT(result, RESULT_GROUP_STATS, group_stats);
    outputs.group_stats = REAL(group_stats);
  }
  GetRNGstate();
  const EngineOutcome outcome = engine_simulate(&table, &outputs);
  PutRNGstate();
  SET_VECTOR_ELT(result, RESULT_STATUS, Rf_ScalarInteger(outcome.status));
  SET_VECTOR_ELT(result, RESULT_ROW, Rf_ScalarInteger(outcome.row));
  const char *const why = engine_status_text(outcome.status);
  if (why != nullptr) SET_VECTOR_ELT(result, RESULT_MESSAGE, Rf_mkString(why));
  UNPROTECT(1);
  return result;
}

// The rows of a statistics matrix as the lines of "sim_stats.out", header
// first, without their newlines: the numbers printed by the C library, so
// that NaN and infinities are spelt as in the table of the .C run.
SEXP tarnwick_format_table(SEXP stats) {
  if (TYPEOF(stats) != REALSXP || !Rf_isMatrix(stats) || Rf_ncols(stats) != ENGINE_TABLE_COLUMNS)
    return R_NilValue;
  const int rows = Rf_nrows(stats);
  const double *const x = REAL(stats);
  SEXP lines = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(rows) + 1));
  const size_t header_length = strlen(STATS_TABLE_HEADER) - 1;  // without the newline
  SET_STRING_ELT(lines, 0, Rf_mkCharLen(STATS_TABLE_HEADER, static_cast<int>(header_length)));
  char line[ENGINE_TABLE_COLUMNS * 340];  // "%10.6f" of DBL_MAX takes 316 characters
  for (int i = 0; i < rows; ++i) {
    size_t used = 0;
    for (int c = 0; c < ENGINE_TABLE_COLUMNS; ++c)
      used += static_cast<size_t>(
          snprintf(line + used, sizeof line - used, c + 1 < ENGINE_TABLE_COLUMNS ? "%10.6f\t" : "%10.6f",
                   x[static_cast<size_t>(c) * rows + i]));
    SET_STRING_ELT(lines, i + 1, Rf_mkChar(line));
  }
  UNPROTECT(1);
  return lines;
}
