// Structured-coalescent genealogy builders of the two runs.
#ifndef TARNWICK_GENEALOGY_BUILDERS_H
#define TARNWICK_GENEALOGY_BUILDERS_H

#include "common/records.h"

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

#ifdef __cplusplus
}
#endif

#endif
