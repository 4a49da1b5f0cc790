// The sample of one locus as the statistics read it: the genes of each
// sampled deme, deme after deme. The .C run fills it from its deme array, the
// table engine from its node pool, and observed data from the alleles of a
// table; the statistics never look further.
#ifndef TARNWICK_COMMON_GENE_SAMPLE_H
#define TARNWICK_COMMON_GENE_SAMPLE_H

#include "common/records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int demes;               // sampled demes
  const int *counts;       // [demes]: genes of each
  GeneNode *const *genes;  // [demes]: the first gene of each, its genes in a row
} GeneSample;

#ifdef __cplusplus
}
#endif

#endif
