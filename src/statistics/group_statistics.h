// The statistic groups beyond the nine of the table, for one row (one data
// set) of simulated or observed genes: per sampled deme, per pair of sampled
// demes, and the spread over loci of the diversity statistics. They read the
// sample through a view of plain arrays and keep their sums in their own
// record, so the engine and the observed-data path call them alike on the
// view the locus statistics read and any
// number of them may run at once.
#ifndef TARNWICK_STATISTICS_GROUP_STATISTICS_H
#define TARNWICK_STATISTICS_GROUP_STATISTICS_H

#include <stddef.h>

#include "common/buffer.h"
#include "common/gene_sample.h"
#include "common/records.h"

// The groups, as bits of one request.
enum StatisticGroup { GROUP_DEME = 1, GROUP_PAIR = 2, GROUP_SPREAD = 4 };

// Columns: DEME_STATISTICS per sampled deme, PAIR_STATISTICS per pair,
// SPREAD_STATISTICS in all. Within a group, statistic after statistic, and
// for each statistic the demes (or pairs) in design order; pairs (a, b) with
// a < b, a the slower index: (0,1), (0,2), ..., (1,2), ...
enum { DEME_STATISTICS = 4, PAIR_STATISTICS = 5, SPREAD_STATISTICS = 6 };

// Number of columns of the requested groups for `demes` sampled demes.
size_t group_columns(int groups, int demes);

// A value a deme carries at a locus: the lowered allele, its count, its
// frequency count / n and its term count - count * count / n of F_ST's
// within-deme mean square.
struct CarriedValue {
  int value;
  int count;
  double frequency;
  double within;
};

// A deme of the locus: its genes, the values it carries (increasing) and
// its mean lowered allele.
struct DemeValues {
  double n;
  int genes;
  const CarriedValue *carried;
  int distinct;
  double mean;
};

// The sums of one row, locus after locus.
class GroupStatistics {
 public:
  // Room for `demes` sampled demes and loci of up to `max_genes` genes;
  // false when memory runs out.
  bool setup(int groups, int demes, int max_genes);
  void begin_row();
  // The deme and pair terms of one locus: the sample of the demes typed
  // there (each holding a gene), design_demes[j] the index among the
  // sampled demes of its deme j, increasing. STATUS_OVERFLOW when its allele
  // range leaves int (as the locus statistics refuse it).
  Status add_locus(const GeneSample &sample, const int *design_demes);
  // The row's columns, column c at out[c * stride]; the spread reads the
  // per-locus statistics of the row's `nloci` loci.
  void finish_row(const LocusStats *loci, int nloci, double *out, size_t stride) const;

 private:
  int groups_ = 0;
  int demes_ = 0;
  tarnwick::Buffer<int> sorted_;              // one deme's lowered alleles
  tarnwick::Buffer<CarriedValue> carried_;    // the values of every deme, deme after deme
  tarnwick::Buffer<DemeValues> typed_;        // the typed demes of the locus
  tarnwick::Buffer<CarriedValue> left_;       // a pair's values carried by either,
  tarnwick::Buffer<CarriedValue> right_;      // with each deme's counts
  tarnwick::Buffer<double> share_;            // and their pooled frequencies
  tarnwick::Buffer<double> deme_sums_;        // per sampled deme
  tarnwick::Buffer<double> pair_sums_;        // per pair
};

#endif
