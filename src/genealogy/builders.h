// Structured-coalescent genealogy builders of the two runs.
#ifndef TARNWICK_GENEALOGY_BUILDERS_H
#define TARNWICK_GENEALOGY_BUILDERS_H

#include "common/interrupts.h"
#include "common/records.h"
#include "common/status.h"

#ifdef __cplusplus
extern "C" {
#endif

// Grows one genealogy of the sample held in the global deme array and returns
// its root; null when npop < 1, the sample is empty, or the working arrays
// cannot be allocated.
TARNWICK_EXPORT GeneNode *build_tree_Hudson(IslandParams params);

// The same for the binary-marker run, on the global population array, with a
// pairwise coalescence rate of 1/deme_size.
TARNWICK_EXPORT TreeNode *BuildTreeHudson(TreeParams params);

// build_tree_Hudson and BuildTreeHudson over the `params.npop` records of
// `demes`, asking `interrupts` every few thousand events: the root in *root,
// or why there is none (interrupted, out of memory, no event, no root, or
// bad settings for an island without demes).
Status build_island_genealogy(DemeRecord *demes, IslandParams params, InterruptCheck *interrupts,
                              GeneNode **root);
Status build_tree_genealogy(PopRecord *populations, TreeParams params,
                            InterruptCheck *interrupts, TreeNode **root);

// Working storage for the genealogies of samples of up to max_genes genes in
// an island of npop demes, kept from one genealogy to the next. Null when it
// cannot be allocated.
typedef struct SampleGenealogyStore SampleGenealogyStore;
SampleGenealogyStore *sample_genealogy_store_new(int npop, int max_genes);
// The same with a chosen way of keeping the demes' working state, which
// otherwise follows from npop and the sample: every deme in a place of its
// own (small islands), places handed out through an array over the island,
// or through a hash table (millions of demes). The genealogy is the same.
typedef enum {
  SAMPLE_MAP_CHOSEN,
  SAMPLE_MAP_EVERY_DEME,
  SAMPLE_MAP_DIRECT,
  SAMPLE_MAP_HASHED
} SampleDemeMap;
SampleGenealogyStore *sample_genealogy_store_new_with_map(int npop, int max_genes,
                                                         SampleDemeMap map);
void sample_genealogy_store_free(SampleGenealogyStore *store);

// One genealogy of counts[j] genes in deme demes[j] (j < present, demes in
// increasing index, every count at least 1), every lineage leaving its deme
// at rate mig_rate, with the draws of build_tree_Hudson for the same sample.
// The sampled genes are pool[0 ... n-1], deme after deme; the created nodes
// follow them, so `pool` needs 2n - 1 nodes with null links. The root in
// *root, or why there is none (bad settings for a sample empty or larger
// than the store's, and the reasons of build_island_genealogy).
Status build_sample_genealogy(SampleGenealogyStore *store, GeneNode *pool, const int *demes,
                              const int *counts, int present, double mig_rate,
                              InterruptCheck *interrupts, GeneNode **root);

#ifdef __cplusplus
}
#endif

#endif
