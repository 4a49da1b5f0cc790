// The working memory of the per-locus statistics. A run keeps one for all its
// loci, so that a locus allocates only when it needs more room than every
// locus before it; each block holds a few words per gene of the largest
// sample (the ranking keeps it so, whatever the allele range).
#ifndef TARNWICK_STATISTICS_STATISTICS_SCRATCH_H
#define TARNWICK_STATISTICS_STATISTICS_SCRATCH_H

#include <stdint.h>

#include "common/buffer.h"
#include "common/gene_sample.h"
#include "common/records.h"

struct StatisticsScratch {
  tarnwick::Buffer<int> column_of_value;  // per value of a range of at most 4 values per gene
  tarnwick::Buffer<uint64_t> present;     // bitmap of the allele values in the sample
  tarnwick::Buffer<int> below;            // distinct values below each word of the bitmap
  tarnwick::Buffer<int> sorted;           // the distinct values, when too wide for a bitmap
  tarnwick::Buffer<int> cells;            // the count tables, deme rows then the pooled row
  tarnwick::Buffer<double> pooled_share;  // pooled frequency of each distinct value
  tarnwick::Buffer<int> deme_counts;      // the view of the global deme array
  tarnwick::Buffer<GeneNode *> deme_genes;
};

// The statistics of one locus from its sample. Lowers every allele in place
// by the smallest, so that the values start at 0.
Status sample_statistics(GeneSample sample, LocusStats *stats, StatisticsScratch *scratch);

// locus_statistics working in `scratch`, which keeps its blocks for the next
// locus; the caller frees them with the record.
Status locus_statistics(IslandParams params, LocusStats *stats,
                              StatisticsScratch *scratch);

#endif
