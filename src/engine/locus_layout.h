// The sample of every locus of a table, read once from its demes x loci
// matrix of sizes, for the microsatellite engine and the SNP run alike; and
// the gamma-shape rule of their rows.
#ifndef TARNWICK_ENGINE_LOCUS_LAYOUT_H
#define TARNWICK_ENGINE_LOCUS_LAYOUT_H

#include <stddef.h>

#include "common/buffer.h"

namespace tarnwick {

// The sample of one locus: the demes typed there, their genes, and where
// their genes start among the alleles of a set.
struct LocusSample {
  int *demes;   // into LocusLayout::typed_demes
  int *counts;  // into LocusLayout::typed_counts
  int present;
  int genes;
  size_t first_allele;
};

struct LocusLayout {
  Buffer<LocusSample> loci;
  Buffer<int> typed_demes;   // the typed demes of every locus, locus after locus
  Buffer<int> typed_counts;  // their genes
  int max_genes = 0;         // the largest sample of a locus
  int max_demes = 0;         // the most demes typed at one locus
  size_t genes_per_set = 0;
};

// The layout of `sizes` (nsampled x nloci, locus after locus; a size of 0
// or less is an untyped deme). False when memory runs out.
bool describe_loci(LocusLayout &layout, const int *sizes, int nsampled, int nloci);

// A gamma shape (of `shapes`, row `row`; none when null) is above 0, or
// infinite for none; mean / shape must be a finite scale.
bool shape_usable(const double *shapes, int row, double mean);

}  // namespace tarnwick

#endif
