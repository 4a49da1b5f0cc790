// Mutations of the binary-marker run: a two-state marker whose every mutation
// flips the state. Placement walks the genealogy pre-order from the root,
// child[0] before child[1]; each branch draws one Poisson count whose mean is
// the branch length cut to a whole number, times mut_rate, and only the
// parity of the count matters.
#include "mutation/branch_count.h"
#include "mutation/mutations.h"

int Mutation(int state) { return 1 - state; }

namespace {

// The pre-order walk, child[0]'s subtree before child[1]'s branch; only the
// mutation rate travels down. With `clear`, every node's links are cleared
// once its subtree is done.
template <bool clear>
WorkerStatus place_below(double mut_rate, TreeNode *node) {
  for (TreeNode *const child : node->child) {
    if (child == nullptr) continue;
    child->state = node->state;
    const int count = mutations::branch_mutation_count(node->time, child->time, mut_rate);
    if (count < 0) return WORKER_OVERFLOW;
    // Every mutation flips the state, so only the parity of the count matters.
    if (count % 2 == 1) child->state = Mutation(child->state);
    const WorkerStatus below = place_below<clear>(mut_rate, child);
    if (below != WORKER_OK) return below;
  }
  if (clear) {
    node->parent = nullptr;
    node->child[0] = nullptr;
    node->child[1] = nullptr;
  }
  return WORKER_OK;
}

}  // namespace

WorkerStatus place_binary_mutations(TreeParams params, TreeNode *node) {
  return place_below<false>(params.mut_rate, node);
}

WorkerStatus place_binary_mutations_clearing_links(TreeParams params, TreeNode *root) {
  return place_below<true>(params.mut_rate, root);
}

void AddMutations(TreeParams params, TreeNode *node) {
  (void)place_binary_mutations(params, node);
}
