// The statistics of one observed data set, by the same functions and in the
// same order as the engine's rows: the genes in the engine's layout (locus
// after locus, deme after deme, each deme's genes in their order) with the
// demes x loci matrix of their counts (0: a deme not typed at a locus).
#ifndef TARNWICK_STATISTICS_OBSERVED_STATISTICS_H
#define TARNWICK_STATISTICS_OBSERVED_STATISTICS_H

#include "common/records.h"
#include "common/status.h"
#include "statistics/statistics.h"

typedef struct {
  int demes;
  int nloci;
  const int *sizes;    // demes x nloci, column-major
  const int *alleles;  // every gene, in the layout above
  long long genes;     // length of alleles
  int groups;          // the statistic groups wanted (GROUP_* bits), 0 for none
} ObservedSample;

// Where the results go; the caller allocates them.
typedef struct {
  LocusStats *loci;             // [nloci]
  SizeRangeStats *size_loci;    // [nloci]
  LocusStats *summary;          // the row of the table
  SizeRangeStats *size_summary;  // the means over loci
  double *groups;               // group_columns(groups, demes) columns, or null for none
} ObservedOutputs;

// STATUS_BAD_SETTINGS for a layout that does not add up (a negative count, a
// locus without genes, counts that disagree with the alleles),
// STATUS_OVERFLOW for an allele range beyond int, STATUS_OUT_OF_MEMORY.
Status observed_statistics(const ObservedSample *sample, const ObservedOutputs *outputs);

#endif
