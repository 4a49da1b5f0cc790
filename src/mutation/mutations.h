// Mutation models and the placement of mutations along a genealogy.
#ifndef TARNWICK_MUTATION_MUTATIONS_H
#define TARNWICK_MUTATION_MUTATIONS_H

#include "common/interrupts.h"
#include "common/records.h"

#ifdef __cplusplus
extern "C" {
#endif

// The allele that one mutation makes of `allele` under params.model.
TARNWICK_EXPORT int mutation(IslandParams params, int allele);

// Gives every node below `node` its allele, walking the genealogy pre-order.
TARNWICK_EXPORT void add_mutations(IslandParams params, GeneNode *node);

// How the Poisson mean of a branch is formed from its length: cut to a whole
// number first (the rule of the .C runs), or the length itself (the
// coalescent's).
typedef enum { BRANCH_UNKNOWN = -1, BRANCH_TRUNCATED = 0, BRANCH_EXACT = 1 } BranchRule;

// The rule's word, "truncated" or "exact" (null for no rule), and the rule
// of a word (BRANCH_UNKNOWN for any other).
const char *branch_rule_name(BranchRule rule);
BranchRule branch_rule_of_name(const char *name);

// How mutations are placed along one genealogy, and the state of the run they
// belong to.
typedef struct {
  BranchRule rule;
  // P of the generalized stepwise model under the stepwise model (code 2):
  // above 0, every mutation is a generalized stepwise one (gsm_step); 0 draws
  // exactly what the stepwise model draws.
  double step_p;
  // Clear the parent and child links of every node (the root's included)
  // once the walk has left it, so that the pools are ready for the next
  // genealogy without a second pass over them.
  int clear_links;
  InterruptCheck *interrupts;  // asked during very long runs on one branch; or null
  int *last_label;             // the run's last infinite-alleles label issued
} MutationPlacement;

// Gives every node below `root` its allele, walking the genealogy pre-order;
// stops and says so when a Poisson count, an infinite-alleles label or an
// allele would leave the range of int, or the user interrupts.
Status place_mutations(IslandParams params, GeneNode *root,
                             const MutationPlacement *placement);

// The allele that one mutation makes of `allele`, infinite-alleles labels
// counted in *last_label.
int mutate_allele(IslandParams params, int allele, int *last_label);

// place_mutations with the labels counted in the global k_iam: truncated
// branches, links kept.
Status place_island_mutations(IslandParams params, GeneNode *node);

// The same, links cleared.
Status place_island_mutations_clearing_links(IslandParams params, GeneNode *root);

// The same under either rule, asking `interrupts` (when not null).
Status place_island_mutations_by_rule(IslandParams params, GeneNode *root,
                                            BranchRule rule, InterruptCheck *interrupts);

// The signed step of one generalized stepwise mutation with parameter p
// (0 <= p < 1): a uniform U picks the direction as the stepwise model does
// (down for U < 0.5, up otherwise); then, when p > 0, a second uniform V
// gives G = floor(log V / log p), geometric with P(G = g) = (1 - p) p^g, and
// the step is 1 + G. With p = 0 nothing beyond U is drawn. Returns 0 when G
// would not fit an int (only for p within about 1e-9 of 1).
long long gsm_step(double p);

// The same with a P of the generalized stepwise model.
Status place_locus_mutations(IslandParams params, GeneNode *root, BranchRule rule,
                                   double step_p, InterruptCheck *interrupts);

// The mutation parameter of one locus: with a finite shape above 0 and a
// mean above 0, one gamma deviate of mean `mean` and that shape
// (Rf_rgamma(shape, mean / shape)); otherwise `mean` itself, and nothing is
// drawn.
double locus_mutation_rate(double mean, double shape);

// P of one locus under the generalized stepwise model: with a finite shape
// above 0 and a mean above 0, gamma deviates of mean `mean` and that shape,
// drawn one after the other until one falls below 1 (the gamma law
// truncated to [0, 1)); otherwise `mean` itself, and nothing is drawn.
double locus_gsm_p(double mean, double shape);

// One flip of the binary marker: 1 - state.
TARNWICK_EXPORT int Mutation(int state);

// Gives every node below `node` its binary state.
TARNWICK_EXPORT void AddMutations(TreeParams params, TreeNode *node);

// AddMutations that stops and says so when a Poisson count is not finite or
// exceeds the range of int.
Status place_binary_mutations(TreeParams params, TreeNode *node);

// place_binary_mutations that also clears every link of the genealogy, as
// place_island_mutations_clearing_links does.
Status place_binary_mutations_clearing_links(TreeParams params, TreeNode *root);

#ifdef __cplusplus
}
#endif

#endif
