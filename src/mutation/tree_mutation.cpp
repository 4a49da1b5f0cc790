// Mutations of the binary-marker run: a two-state marker whose every mutation
// flips the state. Placement walks the genealogy pre-order from the root,
// child[0] before child[1]; each branch draws one Poisson count whose mean is
// the branch length cut to a whole number, times mut_rate, and only the
// parity of the count matters.
#include "mutation/branch_count.h"
#include "mutation/mutations.h"
#include "mutation/preorder_walk.h"

int Mutation(int state) { return 1 - state; }

namespace {

// Every branch below `top` in the walk's order; only the mutation rate
// travels down. Every mutation flips the state, so only the parity of the
// count matters.
template <bool clear>
Status place_below(double mut_rate, TreeNode *top) {
  const auto enter = [mut_rate](const TreeNode *parent, TreeNode *child) {
    child->state = parent->state;
    const int count = mutations::branch_mutation_count(parent->time, child->time, mut_rate);
    if (count < 0) return STATUS_OVERFLOW;
    if (count % 2 == 1) child->state = Mutation(child->state);
    return STATUS_OK;
  };
  return mutations::walk_pre_order<clear>(top, enter);
}

}  // namespace

Status place_binary_mutations(TreeParams params, TreeNode *node) {
  return place_below<false>(params.mut_rate, node);
}

Status place_binary_mutations_clearing_links(TreeParams params, TreeNode *root) {
  return place_below<true>(params.mut_rate, root);
}

void AddMutations(TreeParams params, TreeNode *node) {
  (void)place_binary_mutations(params, node);
}
