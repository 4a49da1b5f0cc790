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

// add_mutations that stops and says so when a Poisson count, an
// infinite-alleles label or an allele would leave the range of int.
WorkerStatus place_island_mutations(IslandParams params, GeneNode *node);

// place_island_mutations that also clears the parent and child links of
// every node of the genealogy (the root's included) once the walk has left
// it, so that the pools are ready for the next genealogy without a second
// pass over them.
WorkerStatus place_island_mutations_clearing_links(IslandParams params, GeneNode *root);

// How the Poisson mean of a branch is formed from its length: cut to a whole
// number first (the rule of the .C runs), or the length itself (the
// coalescent's).
typedef enum { BRANCH_TRUNCATED = 0, BRANCH_EXACT = 1 } BranchRule;

// place_island_mutations_clearing_links under either rule; asks `interrupts`
// (when not null) during very long runs of mutations on one branch.
WorkerStatus place_island_mutations_by_rule(IslandParams params, GeneNode *root,
                                            BranchRule rule, InterruptCheck *interrupts);

// One flip of the binary marker: 1 - state.
TARNWICK_EXPORT int Mutation(int state);

// Gives every node below `node` its binary state.
TARNWICK_EXPORT void AddMutations(TreeParams params, TreeNode *node);

// AddMutations that stops and says so when a Poisson count is not finite or
// exceeds the range of int.
WorkerStatus place_binary_mutations(TreeParams params, TreeNode *node);

// place_binary_mutations that also clears every link of the genealogy, as
// place_island_mutations_clearing_links does.
WorkerStatus place_binary_mutations_clearing_links(TreeParams params, TreeNode *root);

#ifdef __cplusplus
}
#endif

#endif
