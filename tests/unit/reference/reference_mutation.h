// The straightforward mutation placers, kept as the reference that the
// optimised placers must reproduce allele for allele and draw for draw: a
// recursive pre-order walk that asks the model for every mutation in turn.
#ifndef TARNWICK_TESTS_REFERENCE_MUTATION_H
#define TARNWICK_TESTS_REFERENCE_MUTATION_H

#include <R_ext/Random.h>
#include <Rmath.h>
#include <limits.h>
#include <math.h>

#include "common/records.h"

namespace reference {

inline int branch_mutation_count(double parent_time, double child_time, double mut_rate) {
  const double count = Rf_rpois(trunc(parent_time - child_time) * mut_rate);
  if (!isfinite(count) || count > INT_MAX) return -1;
  if (count < 1) return 0;
  return static_cast<int>(count);
}

enum { INFINITE_ALLELES = 0, K_ALLELES = 1, STEPWISE = 2 };

inline int k_allele_mutation(int k_alleles, int allele) {
  if (k_alleles == 2) return 1 - allele;
  int next;
  do next = static_cast<int>(unif_rand() * static_cast<double>(k_alleles));
  while (next == allele);
  return next;
}

inline bool mutation_would_overflow(const IslandParams &params, int allele) {
  if (params.model == INFINITE_ALLELES) return k_iam == INT_MAX;
  if (params.model == STEPWISE) return allele == INT_MAX || allele == INT_MIN;
  return false;
}

inline int mutation(IslandParams params, int allele) {
  switch (params.model) {
    case INFINITE_ALLELES:
      return ++k_iam;
    case K_ALLELES:
      return k_allele_mutation(params.k_alleles, allele);
    case STEPWISE: {
      const double u = unif_rand();
      return allele + (2 * static_cast<int>(u + u) - 1);
    }
    default:
      return 0;
  }
}

inline WorkerStatus place_island_mutations(IslandParams params, GeneNode *node) {
  for (GeneNode *const child : node->child) {
    if (child == nullptr) continue;
    child->allele = node->allele;
    const int count = branch_mutation_count(node->time, child->time, params.mut_rate);
    if (count < 0) return WORKER_OVERFLOW;
    for (int placed = 0; placed < count;) {
      if (mutation_would_overflow(params, child->allele)) return WORKER_OVERFLOW;
      const int allele = reference::mutation(params, child->allele);
      if (allele == child->allele) continue;
      child->allele = allele;
      ++placed;
    }
    const WorkerStatus below = reference::place_island_mutations(params, child);
    if (below != WORKER_OK) return below;
  }
  return WORKER_OK;
}

inline WorkerStatus place_binary_mutations(TreeParams params, TreeNode *node) {
  for (TreeNode *const child : node->child) {
    if (child == nullptr) continue;
    child->state = node->state;
    const int count = branch_mutation_count(node->time, child->time, params.mut_rate);
    if (count < 0) return WORKER_OVERFLOW;
    if (count % 2 == 1) child->state = 1 - child->state;
    const WorkerStatus below = reference::place_binary_mutations(params, child);
    if (below != WORKER_OK) return below;
  }
  return WORKER_OK;
}

}  // namespace reference

#endif
