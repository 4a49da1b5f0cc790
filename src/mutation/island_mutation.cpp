// Mutations of the island-model run: the infinite-alleles, K-allele and
// stepwise (single-step) models, and their placement along a genealogy.
//
// Placement walks the genealogy pre-order from the root, child[0] before
// child[1]. Each child first inherits its parent's allele, then its branch
// receives a Poisson number of mutations whose mean is the branch length cut
// to a whole number, times mut_rate. The walk fixes the order of the random
// draws and the order in which infinite-alleles labels are issued.
#include <R_ext/Random.h>

#include <limits.h>

#include "mutation/branch_count.h"
#include "mutation/mutations.h"

static_assert(DEFAULT_K_ALLELES >= 2,
              "the K-allele model needs two states or more to move away from an allele");

namespace {

enum { INFINITE_ALLELES = 0, K_ALLELES = 1, STEPWISE = 2 };

int k_allele_mutation(int k_alleles, int allele) {
  if (k_alleles == 2) return 1 - allele;  // the only other state; nothing drawn
  int next;
  do next = static_cast<int>(unif_rand() * static_cast<double>(k_alleles));
  while (next == allele);
  return next;
}

// True when one more mutation of `allele` could leave the range of int.
bool mutation_would_overflow(const IslandParams &params, int allele) {
  if (params.model == INFINITE_ALLELES) return k_iam == INT_MAX;
  if (params.model == STEPWISE) return allele == INT_MAX || allele == INT_MIN;
  return false;
}

}  // namespace

int mutation(IslandParams params, int allele) {
  switch (params.model) {
    case INFINITE_ALLELES:
      return ++k_iam;
    case K_ALLELES:
      return k_allele_mutation(params.k_alleles, allele);
    case STEPWISE: {
      // One step down for U < 0.5, up for U >= 0.5. The step is formed
      // before it is added, so that no intermediate sum passes INT_MAX.
      const double u = unif_rand();
      return allele + (2 * static_cast<int>(u + u) - 1);
    }
    default:
      return 0;
  }
}

WorkerStatus place_island_mutations(IslandParams params, GeneNode *node) {
  for (GeneNode *const child : node->child) {
    if (child == nullptr) continue;
    child->allele = node->allele;
    const int count = mutations::branch_mutation_count(node->time, child->time, params.mut_rate);
    if (count < 0) return WORKER_OVERFLOW;
    for (int placed = 0; placed < count;) {
      if (mutation_would_overflow(params, child->allele)) return WORKER_OVERFLOW;
      const int allele = mutation(params, child->allele);
      if (allele == child->allele) continue;  // no change is no mutation
      child->allele = allele;
      ++placed;
    }
    const WorkerStatus below = place_island_mutations(params, child);
    if (below != WORKER_OK) return below;
  }
  return WORKER_OK;
}

void add_mutations(IslandParams params, GeneNode *node) {
  (void)place_island_mutations(params, node);
}
