// Mutations of the binary-marker run: a two-state marker whose every mutation
// flips the state. Placement walks the genealogy pre-order from the root,
// child[0] before child[1]; each branch draws one Poisson count whose mean is
// the branch length cut to a whole number, times mut_rate, and only the
// parity of the count matters.
#include "mutation/branch_count.h"
#include "mutation/mutations.h"

int Mutation(int state) { return 1 - state; }

WorkerStatus place_binary_mutations(TreeParams params, TreeNode *node) {
  for (TreeNode *const child : node->child) {
    if (child == nullptr) continue;
    child->state = node->state;
    const int count =
        mutations::branch_mutation_count(node->time, child->time, params.mut_rate);
    if (count < 0) return WORKER_OVERFLOW;
    // Every mutation flips the state, so only the parity of the count matters.
    if (count % 2 == 1) child->state = Mutation(child->state);
    const WorkerStatus below = place_binary_mutations(params, child);
    if (below != WORKER_OK) return below;
  }
  return WORKER_OK;
}

void AddMutations(TreeParams params, TreeNode *node) {
  (void)place_binary_mutations(params, node);
}
