// The .Call glue of the statistics of observed genes: R vectors in, the
// per-locus statistics, the row of the table and the statistic groups out,
// computed by observed_statistics as the engine computes a simulated row.
#include "glue/calls.h"

#include "engine/engine.h"
#include "statistics/group_statistics.h"
#include "statistics/observed_statistics.h"

namespace {

// The names and the enum below run in the same order; an entry added to one needs its place in the
// other.
const char *const OBSERVED_NAMES[] = {"loci", "row", "groups", "status", "message"};
enum { OBSERVED_LOCI, OBSERVED_ROW, OBSERVED_GROUPS, OBSERVED_STATUS, OBSERVED_MESSAGE,
       OBSERVED_RESULTS };

// Columns of the per-locus matrix: the nine of the table, fst_num and
// fst_den, the four size-range statistics; the row has the nine and the four.
enum { OBSERVED_LOCUS_COLUMNS = ENGINE_TABLE_COLUMNS + 2 + ENGINE_SIZE_COLUMNS,
       OBSERVED_ROW_COLUMNS = ENGINE_TABLE_COLUMNS + ENGINE_SIZE_COLUMNS };

// A new R list starts with NULL in each element, so an early refusal returns NULL for loci, row
// and groups, and the success path fills them in later. The result comes back unprotected.
SEXP observed_result(Status status, const char *message) {
  SEXP result = PROTECT(Rf_allocVector(VECSXP, OBSERVED_RESULTS));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, OBSERVED_RESULTS));
  for (int i = 0; i < OBSERVED_RESULTS; ++i) SET_STRING_ELT(names, i, Rf_mkChar(OBSERVED_NAMES[i]));
  Rf_setAttrib(result, R_NamesSymbol, names);
  SET_VECTOR_ELT(result, OBSERVED_STATUS, Rf_mkString(status_name(status)));
  if (message != nullptr) SET_VECTOR_ELT(result, OBSERVED_MESSAGE, Rf_mkString(message));
  UNPROTECT(2);
  return result;
}

// Writes the values of one record `stride` doubles apart. R stores matrices by column, so a stride
// of nloci fills one row of the per-locus matrix: with 3 loci, the second locus starts at element
// 1 and goes on to 4, 7 and so on. A stride of 1 fills a plain vector.
void table_values(const LocusStats &s, const SizeRangeStats &r, bool with_fst_parts,
                  double *out, size_t stride) {
  const double table[ENGINE_TABLE_COLUMNS] = {s.tot_nb_all, s.avg_nb_all,  s.tot_het,
                                              s.avg_het,    s.F_ST,        s.tot_var_sze,
                                              s.avg_var_sze, s.tot_Shannon, s.avg_Shannon};
  size_t c = 0;
  for (const double value : table) out[stride * c++] = value;
  // Leaving these two out moves the size-range values up by two places, which is why the locus
  // matrix and the row have different column counts.
  if (with_fst_parts) {
    out[stride * c++] = s.fst_num;
    out[stride * c++] = s.fst_den;
  }
  const double size_range[ENGINE_SIZE_COLUMNS] = {r.tot_range, r.avg_range, r.tot_m_ratio,
                                                 r.avg_m_ratio};
  for (const double value : size_range) out[stride * c++] = value;
}

}  // namespace

SEXP tarnwick_island_stats(SEXP sizes, SEXP alleles, SEXP groups) {
  // `groups` is a bit mask, so the largest value accepted is the one with all three group bits
  // set. NA_INTEGER is negative and is refused by the lower bound.
  if (TYPEOF(sizes) != INTSXP || !Rf_isMatrix(sizes) || TYPEOF(alleles) != INTSXP ||
      TYPEOF(groups) != INTSXP || XLENGTH(groups) != 1 || INTEGER(groups)[0] < 0 ||
      INTEGER(groups)[0] > (GROUP_DEME | GROUP_PAIR | GROUP_SPREAD))
    return observed_result(STATUS_BAD_SETTINGS,
                           "the arguments of the statistics have the wrong types or lengths");
  // `sizes` has one row per deme and one column per locus.
  const ObservedSample sample = {Rf_nrows(sizes), Rf_ncols(sizes), INTEGER(sizes),
                                 INTEGER(alleles), static_cast<long long>(XLENGTH(alleles)),
                                 INTEGER(groups)[0]};
  if (sample.demes < 1 || sample.nloci < 1)
    return observed_result(STATUS_BAD_SETTINGS, "there are no demes or no loci");
  const size_t nloci = static_cast<size_t>(sample.nloci);
  // Each vector allocated below is stored in this protected list at once, which keeps it from the
  // garbage collector without a PROTECT of its own.
  SEXP result = PROTECT(observed_result(STATUS_OK, nullptr));
  SEXP loci = Rf_allocMatrix(REALSXP, sample.nloci, OBSERVED_LOCUS_COLUMNS);
  SET_VECTOR_ELT(result, OBSERVED_LOCI, loci);
  SEXP row = Rf_allocVector(REALSXP, OBSERVED_ROW_COLUMNS);
  SET_VECTOR_ELT(result, OBSERVED_ROW, row);
  SEXP group_values = Rf_allocVector(
      REALSXP, static_cast<R_xlen_t>(group_columns(sample.groups, sample.demes)));
  SET_VECTOR_ELT(result, OBSERVED_GROUPS, group_values);
  // The records of the loci in R memory: a raw vector holds them.
  SEXP records = PROTECT(
      Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(nloci * (sizeof(LocusStats) + sizeof(SizeRangeStats)))));
  // The one block holds nloci LocusStats followed by nloci SizeRangeStats. It belongs to R, so
  // there is nothing to free on the way out.
  LocusStats *const locus_stats = reinterpret_cast<LocusStats *>(RAW(records));
  SizeRangeStats *const size_stats = reinterpret_cast<SizeRangeStats *>(locus_stats + nloci);
  LocusStats summary;
  SizeRangeStats size_summary;
  const ObservedOutputs outputs = {locus_stats, size_stats, &summary, &size_summary,
                                   XLENGTH(group_values) > 0 ? REAL(group_values) : nullptr};
  const Status status = observed_statistics(&sample, &outputs);
  // Loci and row are filled only on success; their contents mean nothing under another status.
  if (status == STATUS_OK) {
    for (size_t l = 0; l < nloci; ++l)
      table_values(locus_stats[l], size_stats[l], true, REAL(loci) + l, nloci);
    table_values(summary, size_summary, false, REAL(row), 1);
  }
  // Replaces the STATUS_OK that was set when the list was created.
  SET_VECTOR_ELT(result, OBSERVED_STATUS, Rf_mkString(status_name(status)));
  if (status != STATUS_OK) SET_VECTOR_ELT(result, OBSERVED_MESSAGE, Rf_mkString(status_text(status)));
  UNPROTECT(2);
  return result;
}
