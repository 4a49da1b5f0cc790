// Mutations of the island-model run: the infinite-alleles, K-allele and
// stepwise (single-step) models, the generalized stepwise model of the table
// engine, and their placement along a genealogy.
//
// Placement walks the genealogy pre-order from the root, child[0] before
// child[1]. Each child first inherits its parent's allele, then its branch
// receives a Poisson number of mutations whose mean is the branch length cut
// to a whole number, times mut_rate (or, under the exact rule, the branch
// length itself times mut_rate). The walk fixes the order of the random
// draws and the order in which infinite-alleles labels are issued.
#include <R_ext/Random.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include "mutation/branch_count.h"
#include "mutation/mutations.h"
#include "mutation/preorder_walk.h"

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
bool mutation_would_overflow(const IslandParams &params, int allele, int last_label) {
  if (params.model == INFINITE_ALLELES) return last_label == INT_MAX;
  if (params.model == STEPWISE) return allele == INT_MAX || allele == INT_MIN;
  return false;
}

// True when no mutation can change `allele`: a model code outside 0 to 2
// always yields 0, and so does trunc(U * K) for K between -1 and 1. Asking
// again would never end; leaving the allele is what any number of such
// mutations amounts to.
bool mutation_cannot_change(const IslandParams &params, int allele) {
  if (allele != 0) return false;
  if (params.model == K_ALLELES) return params.k_alleles >= -1 && params.k_alleles <= 1;
  return params.model != INFINITE_ALLELES && params.model != STEPWISE;
}

}  // namespace

int mutate_allele(IslandParams params, int allele, int *last_label) {
  switch (params.model) {
    case INFINITE_ALLELES:
      return ++*last_label;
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

int mutation(IslandParams params, int allele) { return mutate_allele(params, allele, &k_iam); }

namespace {

// gsm_step with log P computed once per locus rather than per mutation
// (log_p < 0 for 0 < P < 1; 0 for P = 0, where nothing more is drawn).
long long gsm_step_from_log(double log_p) {
  // Direction first, by the stepwise model's own rule, so that P = 0 draws
  // exactly what "smm" draws.
  const double u = unif_rand();
  const long long direction = 2 * static_cast<int>(u + u) - 1;
  if (!(log_p < 0)) return direction;
  // G = floor(log V / log P) has P(G >= g) = P(V <= P^g) = P^g: the
  // geometric law, from one uniform V in (0, 1).
  const double extra = floor(log(unif_rand()) / log_p);
  if (!(extra < static_cast<double>(INT_MAX))) return 0;  // no step of int size
  return direction * (1 + static_cast<long long>(extra));
}

}  // namespace

long long gsm_step(double p) { return gsm_step_from_log(p > 0 ? log(p) : 0); }

namespace {

// What travels down the walk: the settings by reference rather than copied
// at every node, the branch-length rule, the interrupt check that a run
// of millions of mutations on one branch asks now and then, P of the
// generalized stepwise model (0: single steps) and the run's label counter.
struct Walk {
  const IslandParams &params;
  bool exact;
  InterruptCheck *interrupts;
  int *last_label;
  double step_p = 0;
  double log_step_p = 0;  // log of step_p, when above 0
};

enum { MUTATIONS_BETWEEN_INTERRUPT_CHECKS = 1 << 20 };

bool stop_requested(const Walk &walk, int placed) {
  return walk.interrupts != nullptr && placed % MUTATIONS_BETWEEN_INTERRUPT_CHECKS == 0 &&
         placed > 0 && interrupt_requested(walk.interrupts);
}

// The placement loop of one branch as the models define it: ask for one
// mutation after the other, drop a result equal to the current allele, stop
// at `count` mutations that changed it.
Status mutate_one_by_one(const Walk &walk, GeneNode *child, int count) {
  const IslandParams &params = walk.params;
  for (int placed = 0; placed < count;) {
    if (mutation_cannot_change(params, child->allele)) return STATUS_OK;
    if (mutation_would_overflow(params, child->allele, *walk.last_label)) return STATUS_OVERFLOW;
    const int allele = mutate_allele(params, child->allele, walk.last_label);
    if (allele == child->allele) continue;  // no change is no mutation
    child->allele = allele;
    ++placed;
    if (stop_requested(walk, placed)) return STATUS_INTERRUPTED;
  }
  return STATUS_OK;
}

// `count` generalized stepwise mutations (0 < P < 1) on the branch above
// `child`, each drawn as gsm_step draws it; stops before an allele would leave the
// range of int.
Status mutate_generalized(const Walk &walk, GeneNode *child, int count) {
  int allele = child->allele;
  for (int placed = 0; placed < count; ++placed) {
    const long long step = gsm_step_from_log(walk.log_step_p);
    const long long next = static_cast<long long>(allele) + step;
    if (step == 0 || next < INT_MIN || next > INT_MAX) {
      child->allele = allele;
      return STATUS_OVERFLOW;
    }
    allele = static_cast<int>(next);
    if (stop_requested(walk, placed + 1)) {
      child->allele = allele;
      return STATUS_INTERRUPTED;
    }
  }
  child->allele = allele;
  return STATUS_OK;
}

// `count` mutations on the branch above `child`, with the outcome of the
// loop above but without it where the result is known:
// - infinite alleles: the labels last + 1, last + 2, ... are issued in
//   turn; only the first can equal the current allele (every later label is
//   above the one just taken), and a dropped label is used up;
// - two alleles: every mutation flips, so only the parity counts;
// - stepwise: each mutation draws its step, and a step never leaves the
//   allele unchanged; the range checks are needed only near the limits.
Status mutate_branch(const Walk &walk, GeneNode *child, int count) {
  const IslandParams &params = walk.params;
  switch (params.model) {
    case INFINITE_ALLELES: {
      int &last = *walk.last_label;
      const int dropped = last != INT_MAX && last + 1 == child->allele ? 1 : 0;
      if (last > INT_MAX - count - dropped) return mutate_one_by_one(walk, child, count);
      last += count + dropped;
      child->allele = last;
      return STATUS_OK;
    }
    case K_ALLELES:
      if (params.k_alleles == 2 && child->allele > INT_MIN) {
        if (count % 2 == 1) child->allele = 1 - child->allele;
        return STATUS_OK;
      }
      return mutate_one_by_one(walk, child, count);
    case STEPWISE: {
      if (walk.step_p > 0) return mutate_generalized(walk, child, count);
      int allele = child->allele;
      if (allele <= INT_MIN + count || allele >= INT_MAX - count)
        return mutate_one_by_one(walk, child, count);
      for (int placed = 0; placed < count; ++placed) {
        const double u = unif_rand();
        allele += 2 * static_cast<int>(u + u) - 1;
        if (stop_requested(walk, placed + 1)) return STATUS_INTERRUPTED;
      }
      child->allele = allele;
      return STATUS_OK;
    }
    default:
      return mutate_one_by_one(walk, child, count);
  }
}

// Every branch below `top`, in the walk's order.
template <bool clear>
Status place_below(const Walk &walk, GeneNode *top) {
  // A branch inherits its parent's allele, then takes its Poisson number of
  // mutations.
  const auto enter = [&walk](const GeneNode *parent, GeneNode *child) {
    child->allele = parent->allele;
    const int count = mutations::branch_mutation_count(parent->time, child->time,
                                                       walk.params.mut_rate, walk.exact);
    if (count < 0) return STATUS_OVERFLOW;
    if (count == 0) return STATUS_OK;
    return mutate_branch(walk, child, count);
  };
  return mutations::walk_pre_order<clear>(top, enter);
}

}  // namespace

namespace {

const char *const BRANCH_RULE_NAMES[] = {"truncated", "exact"};

}  // namespace

const char *branch_rule_name(BranchRule rule) {
  return rule == BRANCH_TRUNCATED || rule == BRANCH_EXACT ? BRANCH_RULE_NAMES[rule] : nullptr;
}

BranchRule branch_rule_of_name(const char *name) {
  if (strcmp(name, BRANCH_RULE_NAMES[BRANCH_TRUNCATED]) == 0) return BRANCH_TRUNCATED;
  if (strcmp(name, BRANCH_RULE_NAMES[BRANCH_EXACT]) == 0) return BRANCH_EXACT;
  return BRANCH_UNKNOWN;
}

Status place_mutations(IslandParams params, GeneNode *root,
                             const MutationPlacement *placement) {
  Walk walk{params, placement->rule == BRANCH_EXACT, placement->interrupts,
            placement->last_label};
  if (params.model == STEPWISE && placement->step_p > 0) {
    walk.step_p = placement->step_p;
    walk.log_step_p = log(placement->step_p);
  }
  return placement->clear_links ? place_below<true>(walk, root) : place_below<false>(walk, root);
}

// The old entries, over the global label counter.
Status place_island_mutations(IslandParams params, GeneNode *node) {
  const MutationPlacement placement = {BRANCH_TRUNCATED, 0, 0, nullptr, &k_iam};
  return place_mutations(params, node, &placement);
}

Status place_island_mutations_clearing_links(IslandParams params, GeneNode *root) {
  const MutationPlacement placement = {BRANCH_TRUNCATED, 0, 1, nullptr, &k_iam};
  return place_mutations(params, root, &placement);
}

Status place_island_mutations_by_rule(IslandParams params, GeneNode *root,
                                            BranchRule rule, InterruptCheck *interrupts) {
  const MutationPlacement placement = {rule, 0, 1, interrupts, &k_iam};
  return place_mutations(params, root, &placement);
}

Status place_locus_mutations(IslandParams params, GeneNode *root, BranchRule rule,
                                   double step_p, InterruptCheck *interrupts) {
  const MutationPlacement placement = {rule, step_p, 1, interrupts, &k_iam};
  return place_mutations(params, root, &placement);
}

void add_mutations(IslandParams params, GeneNode *node) {
  (void)place_island_mutations(params, node);
}
