// The .Call glue of the table engine: R vectors in, R vectors out. Nothing
// here simulates; the engine (engine/engine.cpp) never sees an R object.
//
// This frame holds only plain values, so that R's jump on a failed allocation
// leaves no C++ object behind: the outputs are allocated before the engine
// starts, the status after it has returned; the engine itself reports
// everything through its outcome.
#include "glue/calls.h"

#include <R_ext/Random.h>

#include <stdio.h>
#include <string.h>

#include "engine/engine.h"
#include "glue/demography_glue.h"
#include "statistics/group_statistics.h"
#include "statistics/statistics.h"

namespace {

// The engine's settings and outputs are read by name: a list of named
// settings, a logical vector of named choices. The result is a named list.
const char *const SETTING_NAMES[] = {"model", "k_alleles", "npop", "nsampled", "nloci"};
enum { SETTING_MODEL, SETTING_K, SETTING_NPOP, SETTING_NSAMPLED, SETTING_NLOCI, SETTINGS };
const char BRANCH_RULE_SETTING[] = "branch_rule";
// The statistic groups may be left out (none).
const char GROUPS_SETTING[] = "groups";

const char *const WANTED_NAMES[] = {"loci", "genotypes", "size_stats"};
enum { WANT_LOCI, WANT_ALLELES, WANT_SIZE_STATS, WANTED };

const char *const RESULT_NAMES[] = {"stats", "loci", "alleles", "size_stats", "status", "row",
                                    "message", "group_stats"};
enum { RESULT_STATS, RESULT_LOCI, RESULT_ALLELES, RESULT_SIZE_STATS, RESULT_STATUS, RESULT_ROW,
       RESULT_MESSAGE, RESULT_GROUP_STATS, RESULTS };

// The position of `name` among the names of x, or -1.
R_xlen_t named_position(SEXP x, const char *name) {
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP) return -1;
  for (R_xlen_t i = 0; i < XLENGTH(names); ++i)
    if (strcmp(R_CHAR(STRING_ELT(names, i)), name) == 0) return i;
  return -1;
}

// A setting that is one whole number, or false.
bool integer_setting(SEXP settings, const char *name, int *value) {
  const R_xlen_t at = named_position(settings, name);
  if (at < 0) return false;
  SEXP x = VECTOR_ELT(settings, at);
  if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER) return false;
  *value = INTEGER(x)[0];
  return true;
}

// The branch-length rule by its word; BRANCH_UNKNOWN for any other value,
// which the engine's check of its settings refuses.
BranchRule rule_setting(SEXP settings) {
  const R_xlen_t at = named_position(settings, BRANCH_RULE_SETTING);
  if (at < 0) return BRANCH_UNKNOWN;
  SEXP x = VECTOR_ELT(settings, at);
  if (TYPEOF(x) != STRSXP || XLENGTH(x) != 1 || STRING_ELT(x, 0) == NA_STRING)
    return BRANCH_UNKNOWN;
  return branch_rule_of_name(R_CHAR(STRING_ELT(x, 0)));
}

// A per-row parameter: a double vector of one value per row, or of none for
// the default.
bool per_row(SEXP values, R_xlen_t rows) {
  return TYPEOF(values) == REALSXP && (XLENGTH(values) == rows || XLENGTH(values) == 0);
}

const double *per_row_values(SEXP values) {
  return XLENGTH(values) == 0 ? nullptr : REAL(values);
}

void set_status(SEXP result, Status status, const char *message) {
  SET_VECTOR_ELT(result, RESULT_STATUS, Rf_mkString(status_name(status)));
  SET_VECTOR_ELT(result, RESULT_MESSAGE,
                 message != nullptr ? Rf_mkString(message) : R_NilValue);
}

SEXP result_list(Status status, const char *message) {
  SEXP result = PROTECT(Rf_allocVector(VECSXP, RESULTS));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, RESULTS));
  for (int i = 0; i < RESULTS; ++i) SET_STRING_ELT(names, i, Rf_mkChar(RESULT_NAMES[i]));
  Rf_setAttrib(result, R_NamesSymbol, names);
  set_status(result, status, message);
  SET_VECTOR_ELT(result, RESULT_ROW, Rf_ScalarInteger(0));
  UNPROTECT(2);
  return result;
}

// The settings of the table, or the reason they cannot be read.
const char *read_settings(SEXP settings, EngineTable *table) {
  if (TYPEOF(settings) != VECSXP) return "the settings of the engine are not a list";
  int values[SETTINGS];
  for (int i = 0; i < SETTINGS; ++i)
    if (!integer_setting(settings, SETTING_NAMES[i], &values[i]))
      return "a setting of the engine is missing or not one whole number";
  table->model = values[SETTING_MODEL];
  table->k_alleles = values[SETTING_K];
  table->npop = values[SETTING_NPOP];
  table->nsampled = values[SETTING_NSAMPLED];
  table->nloci = values[SETTING_NLOCI];
  table->rule = rule_setting(settings);
  table->groups = 0;
  if (named_position(settings, GROUPS_SETTING) >= 0 &&
      !integer_setting(settings, GROUPS_SETTING, &table->groups))
    return "the statistic groups of the engine are not one whole number";
  return nullptr;
}

// The choices of what to return, by name; false when one is missing.
bool read_wanted(SEXP wanted, bool choices[WANTED]) {
  if (TYPEOF(wanted) != LGLSXP) return false;
  for (int i = 0; i < WANTED; ++i) {
    const R_xlen_t at = named_position(wanted, WANTED_NAMES[i]);
    if (at < 0) return false;
    choices[i] = LOGICAL(wanted)[at] == TRUE;
  }
  return true;
}

struct TableOutcome {
  EngineOutcome outcome;
  const char *problem;  // what went wrong, in words, when the status is not enough
};

// The engine over `table`, with the demographic model `model` when it is not
// NULL. The model's records live in this frame only, which makes no R
// allocation.
TableOutcome run_table(EngineTable table, SEXP model, const EngineOutputs &outputs) {
  DemographyArrays arrays;
  if (model != R_NilValue) {
    const char *const problem = demography_from_r(model, table.nsets, arrays);
    if (problem != nullptr) return {{STATUS_BAD_SETTINGS, 0}, problem};
    table.demography = &arrays.table;
    const char *const unusable = engine_settings_problem(&table);
    if (unusable != nullptr) return {{STATUS_BAD_SETTINGS, 0}, unusable};
  }
  GetRNGstate();
  TableOutcome result = {engine_simulate(&table, &outputs), nullptr};
  PutRNGstate();
  if (result.outcome.status == STATUS_BAD_ROW && table.demography != nullptr)
    result.problem = demography_row_problem_text(
        demography_row_problem(table.demography, result.outcome.row));
  return result;
}

}  // namespace

SEXP tarnwick_simulate_table(SEXP settings, SEXP sizes, SEXP mutation, SEXP migration,
                             SEXP gsm_p, SEXP rate_shape, SEXP gsm_shape, SEXP wanted,
                             SEXP model) {
  bool want[WANTED] = {false, false, false};
  if (TYPEOF(sizes) != INTSXP || TYPEOF(mutation) != REALSXP || TYPEOF(migration) != REALSXP ||
      XLENGTH(mutation) != XLENGTH(migration) || XLENGTH(mutation) > 2147483647 ||
      !per_row(gsm_p, XLENGTH(mutation)) || !per_row(rate_shape, XLENGTH(mutation)) ||
      !per_row(gsm_shape, XLENGTH(mutation)) || !read_wanted(wanted, want))
    return result_list(STATUS_BAD_SETTINGS,
                       "the arguments of the engine have the wrong types or lengths");
  EngineTable table = {};
  const char *const unread = read_settings(settings, &table);
  if (unread != nullptr) return result_list(STATUS_BAD_SETTINGS, unread);
  table.sizes = INTEGER(sizes);
  table.nsets = static_cast<int>(XLENGTH(mutation));
  table.mutation = REAL(mutation);
  table.migration = REAL(migration);
  table.gsm_p = per_row_values(gsm_p);
  table.rate_shape = per_row_values(rate_shape);
  table.gsm_shape = per_row_values(gsm_shape);
  if (table.nsampled < 1 || table.nloci < 1 ||
      XLENGTH(sizes) != static_cast<R_xlen_t>(table.nsampled) * table.nloci)
    return result_list(STATUS_BAD_SETTINGS, "the sample sizes do not match nsampled and nloci");
  const char *const problem = engine_settings_problem(&table);
  if (problem != nullptr) return result_list(STATUS_BAD_SETTINGS, problem);
  const double genes = engine_genes_per_set(&table);
  if (want[WANT_ALLELES] && genes * table.nsets > 4503599627370496.0)
    return result_list(STATUS_OUT_OF_MEMORY, "the genotypes of the table would not fit in memory");
  // A matrix counts its rows in an int.
  if (want[WANT_LOCI] && static_cast<double>(table.nsets) * table.nloci > 2147483647.0)
    return result_list(STATUS_OUT_OF_MEMORY,
                       "the per-locus statistics of the table would have too many rows");
  const size_t group_count = group_columns(table.groups, table.nsampled);
  if (static_cast<double>(group_count) > 2147483647.0)
    return result_list(STATUS_OUT_OF_MEMORY,
                       "the statistic groups of the table would have too many columns");

  SEXP result = PROTECT(result_list(STATUS_OK, nullptr));
  SEXP stats = Rf_allocMatrix(REALSXP, table.nsets, ENGINE_TABLE_COLUMNS);
  SET_VECTOR_ELT(result, RESULT_STATS, stats);
  EngineOutputs outputs = {REAL(stats), nullptr, nullptr, nullptr, nullptr};
  if (want[WANT_LOCI]) {
    SEXP loci = Rf_allocMatrix(REALSXP, table.nsets * table.nloci, ENGINE_LOCUS_COLUMNS);
    SET_VECTOR_ELT(result, RESULT_LOCI, loci);
    outputs.locus_stats = REAL(loci);
  }
  if (want[WANT_ALLELES]) {
    SEXP alleles = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(genes * table.nsets));
    SET_VECTOR_ELT(result, RESULT_ALLELES, alleles);
    outputs.alleles = INTEGER(alleles);
  }
  if (want[WANT_SIZE_STATS]) {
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
  const TableOutcome run = run_table(table, model, outputs);
  const EngineOutcome outcome = run.outcome;
  SET_VECTOR_ELT(result, RESULT_ROW, Rf_ScalarInteger(outcome.row));
  set_status(result, outcome.status,
             run.problem != nullptr        ? run.problem
             : outcome.status != STATUS_OK ? status_text(outcome.status)
                                           : nullptr);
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
