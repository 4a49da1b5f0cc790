// Per-locus statistics, their multilocus summary and the statistics table of
// the island run; the state-count table of the binary-marker run.
#ifndef TARNWICK_STATISTICS_STATISTICS_H
#define TARNWICK_STATISTICS_STATISTICS_H

#include <stdio.h>

#include "common/gene_sample.h"
#include "common/records.h"

#ifdef __cplusplus
extern "C" {
#endif

// The header line of "sim_stats.out", newline included.
extern const char STATS_TABLE_HEADER[];

// Fills *stats from the sampled genes of the first params.nsampled demes.
TARNWICK_EXPORT void compute_locus_specific_statistics(IslandParams params,
                                                       LocusStats *stats);

// compute_locus_specific_statistics that reports a failed allocation of its
// count tables, or an allele range too wide for int, instead of going on.
Status locus_statistics(IslandParams params, LocusStats *stats);

// Means over params.nloci loci; fst_num and fst_den summed, F_ST their ratio.
TARNWICK_EXPORT void compute_multilocus_statistics(IslandParams params,
                                                   LocusStats *summary,
                                                   const LocusStats *loci);

// The allele-size range and the M ratio (alleles / (range + 1)) of one
// locus: pooled, and the means over the demes.
typedef struct {
  double tot_range;
  double avg_range;
  double tot_m_ratio;
  double avg_m_ratio;
} SizeRangeStats;

// The size-range statistics of a sample whose every deme holds a gene, after
// the locus statistics have filled *locus from the same genes; `scratch`
// holds room for the genes of the largest deme.
void size_range_statistics(GeneSample sample, const LocusStats *locus, int *scratch,
                           SizeRangeStats *stats);

// The means over `nloci` loci, each summed locus after locus.
void size_range_means(const SizeRangeStats *loci, int nloci, SizeRangeStats *means);

// One line of the table, on `stream`.
void write_stats_line(FILE *stream, const LocusStats *summary);

// One line of the binary-marker run's table on `stream`: the state-0 count
// of each of the first `nsampled` populations.
void write_tree_line(FILE *stream, const PopRecord *populations, int nsampled);

// Appends one line of the table to outfile.
TARNWICK_EXPORT void write_outputs(LocusStats summary);

// Appends one line of the binary-marker run's table to outputfile: the
// state-0 count of each of the first params.nsampled demes.
TARNWICK_EXPORT void WriteOutputs(TreeParams params);

#ifdef __cplusplus
}
#endif

#endif
