// The reference that the mutation placers must reproduce allele for allele
// and draw for draw: a recursive pre-order walk that draws one Poisson count
// per branch (whatever its mean) and then asks for one mutation after the
// other, each by the model's definition, dropping a result equal to the
// current allele. Written from the definitions, sharing no code with the
// placers (which skip the loop where its outcome is known).
#ifndef TARNWICK_TESTS_REFERENCE_MUTATION_H
#define TARNWICK_TESTS_REFERENCE_MUTATION_H

#include <R_ext/Random.h>
#include <Rmath.h>
#include <limits.h>
#include <math.h>

#include "common/records.h"

namespace reference {

// The Poisson count of a branch, its mean the length cut to a whole number
// times the rate; -1 when it is not a finite int.
inline int poisson_count(double parent_time, double child_time, double mut_rate) {
  const double whole_length = trunc(parent_time - child_time);
  const double drawn = Rf_rpois(whole_length * mut_rate);
  if (isnan(drawn) || isinf(drawn) || drawn > INT_MAX) return -1;
  return drawn >= 1 ? static_cast<int>(drawn) : 0;
}

// One mutation of `allele`, by the definitions of the models: model 0 issues
// the next label; model 1 with K = 2 takes the other state, with another K
// draws trunc(U K) until it differs from the allele; model 2 steps down for
// U < 0.5 and up otherwise, as a + 2 trunc(2U) - 1; any other code gives 0.
inline int one_mutation(int model, int k_alleles, int allele) {
  if (model == 0) {
    k_iam = k_iam + 1;
    return k_iam;
  }
  if (model == 1) {
    if (k_alleles == 2) return 1 - allele;
    for (;;) {
      const int state = static_cast<int>(unif_rand() * static_cast<double>(k_alleles));
      if (state != allele) return state;
    }
  }
  if (model == 2) {
    const double u = unif_rand();
    const int step = 2 * static_cast<int>(u + u) - 1;
    return allele + step;
  }
  return 0;
}

// Whether the next mutation could leave the range of int: a label past the
// largest, or a step from either end of the range.
inline bool next_mutation_overflows(int model, int allele) {
  switch (model) {
    case 0:
      return k_iam == INT_MAX;
    case 2:
      return allele == INT_MIN || allele == INT_MAX;
    default:
      return false;
  }
}

inline Status place_island_mutations(IslandParams params, GeneNode *node) {
  for (int slot = 0; slot < 2; ++slot) {
    GeneNode *const below = node->child[slot];
    if (below == nullptr) continue;
    below->allele = node->allele;
    const int wanted = poisson_count(node->time, below->time, params.mut_rate);
    if (wanted < 0) return STATUS_OVERFLOW;
    int changes = 0;
    while (changes < wanted) {
      if (next_mutation_overflows(params.model, below->allele)) return STATUS_OVERFLOW;
      const int mutated = one_mutation(params.model, params.k_alleles, below->allele);
      if (mutated != below->allele) {
        below->allele = mutated;
        changes = changes + 1;
      }
    }
    const Status subtree = reference::place_island_mutations(params, below);
    if (subtree != STATUS_OK) return subtree;
  }
  return STATUS_OK;
}

inline Status place_binary_mutations(TreeParams params, TreeNode *node) {
  for (int slot = 0; slot < 2; ++slot) {
    TreeNode *const below = node->child[slot];
    if (below == nullptr) continue;
    below->state = node->state;
    const int flips = poisson_count(node->time, below->time, params.mut_rate);
    if (flips < 0) return STATUS_OVERFLOW;
    // Each flip is 1 - state, so an even number of them leaves the state.
    const bool odd = flips % 2 != 0;
    if (odd) below->state = 1 - below->state;
    const Status subtree = reference::place_binary_mutations(params, below);
    if (subtree != STATUS_OK) return subtree;
  }
  return STATUS_OK;
}

}  // namespace reference

#endif
