// The .Call glue of the statistic groups for observed genes: R vectors in,
// the row's columns out, computed by the same GroupStatistics as the engine's
// rows. The genes come in the engine's layout: locus after locus, deme after
// deme, with the demes x loci matrix of their counts.
#include "entry/engine_glue.h"

#include "statistics/group_statistics.h"

namespace {

// The per-locus statistics that the spread reads, from a loci x 9 matrix in
// the column order of the table.
void fill_locus_stats(const double *x, int nloci, LocusStats *loci) {
  for (int l = 0; l < nloci; ++l) {
    auto at = [&](int column) { return x[static_cast<size_t>(column) * nloci + l]; };
    loci[l] = LocusStats{};
    loci[l].tot_nb_all = at(0);
    loci[l].avg_nb_all = at(1);
    loci[l].tot_het = at(2);
    loci[l].avg_het = at(3);
    loci[l].tot_var_sze = at(5);
    loci[l].avg_var_sze = at(6);
  }
}

// Gene counts of a locus and where its genes start; false when a count is
// negative, a locus holds no gene or the alleles do not add up.
bool check_layout(const int *sizes, int demes, int nloci, R_xlen_t alleles, int *max_genes) {
  double genes = 0;
  *max_genes = 0;
  for (int l = 0; l < nloci; ++l) {
    long long locus_genes = 0;
    for (int d = 0; d < demes; ++d) {
      const int n = sizes[static_cast<size_t>(l) * demes + d];
      if (n < 0) return false;
      locus_genes += n;
    }
    if (locus_genes < 1 || locus_genes > 1073741823LL) return false;
    if (locus_genes > *max_genes) *max_genes = static_cast<int>(locus_genes);
    genes += static_cast<double>(locus_genes);
  }
  return genes == static_cast<double>(alleles);
}

struct Scratch {
  GroupStatistics groups;
  tarnwick::Buffer<GeneNode> genes;  // the genes of one locus
  tarnwick::Buffer<GeneNode *> first_genes;
  tarnwick::Buffer<int> typed_demes;
  tarnwick::Buffer<int> typed_counts;
  tarnwick::Buffer<LocusStats> loci;
};

// The row into `out`; a Status other than STATUS_OK when it fails.
Status group_row(const int *sizes, int demes, int nloci, const int *alleles, int groups,
                       const double *locus_stats, int max_genes, double *out) {
  Scratch scratch;
  if (!scratch.groups.setup(groups, demes, max_genes) ||
      !scratch.genes.resize(static_cast<size_t>(max_genes)) ||
      !scratch.first_genes.resize(static_cast<size_t>(demes)) ||
      !scratch.typed_demes.resize(static_cast<size_t>(demes)) ||
      !scratch.typed_counts.resize(static_cast<size_t>(demes)) ||
      !scratch.loci.resize(static_cast<size_t>(nloci)))
    return STATUS_OUT_OF_MEMORY;
  if (locus_stats != nullptr) fill_locus_stats(locus_stats, nloci, scratch.loci.data);
  scratch.groups.begin_row();
  size_t first = 0;
  for (int l = 0; l < nloci; ++l) {
    int present = 0;
    int at = 0;
    for (int d = 0; d < demes; ++d) {
      const int n = sizes[static_cast<size_t>(l) * demes + d];
      if (n == 0) continue;
      scratch.typed_demes[static_cast<size_t>(present)] = d;
      scratch.typed_counts[static_cast<size_t>(present)] = n;
      scratch.first_genes[static_cast<size_t>(present)] = scratch.genes.data + at;
      for (int i = 0; i < n; ++i) scratch.genes[static_cast<size_t>(at + i)].allele = alleles[first + i];
      ++present;
      at += n;
      first += static_cast<size_t>(n);
    }
    const GeneSample sample = {present, scratch.typed_counts.data, scratch.first_genes.data};
    const Status status = scratch.groups.add_locus(sample, scratch.typed_demes.data);
    if (status != STATUS_OK) return status;
  }
  scratch.groups.finish_row(scratch.loci.data, nloci, out, 1);
  return STATUS_OK;
}

}  // namespace

SEXP tarnwick_group_statistics(SEXP sizes, SEXP alleles, SEXP groups, SEXP locus_stats) {
  if (TYPEOF(sizes) != INTSXP || !Rf_isMatrix(sizes) || TYPEOF(alleles) != INTSXP ||
      TYPEOF(groups) != INTSXP || XLENGTH(groups) != 1)
    return R_NilValue;
  const int demes = Rf_nrows(sizes);
  const int nloci = Rf_ncols(sizes);
  const int wanted = INTEGER(groups)[0];
  int max_genes = 0;
  if (demes < 1 || nloci < 1 || wanted < 0 ||
      wanted > (GROUP_DEME | GROUP_PAIR | GROUP_SPREAD) ||
      !check_layout(INTEGER(sizes), demes, nloci, XLENGTH(alleles), &max_genes))
    return R_NilValue;
  const bool spread = (wanted & GROUP_SPREAD) != 0;
  if (spread && (TYPEOF(locus_stats) != REALSXP || !Rf_isMatrix(locus_stats) ||
                 Rf_nrows(locus_stats) != nloci || Rf_ncols(locus_stats) != 9))
    return R_NilValue;
  SEXP out = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(group_columns(wanted, demes))));
  const Status status =
      group_row(INTEGER(sizes), demes, nloci, INTEGER(alleles), wanted,
                spread ? REAL(locus_stats) : nullptr, max_genes, REAL(out));
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(names, 0, Rf_mkChar("columns"));
  SET_STRING_ELT(names, 1, Rf_mkChar("status"));
  Rf_setAttrib(result, R_NamesSymbol, names);
  SET_VECTOR_ELT(result, 0, out);
  SET_VECTOR_ELT(result, 1, Rf_mkString(status_name(status)));
  UNPROTECT(3);
  return result;
}
