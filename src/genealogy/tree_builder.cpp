// BuildTreeHudson: one genealogy of the binary-marker sample under the
// structured coalescent in demes of explicit size N: every pair of lineages
// in a deme coalesces at rate 1/N and every lineage leaves its deme at rate
// mig_rate (Hudson's algorithm; the loop is in event_loop.h).
#include "genealogy/builders.h"
#include "genealogy/every_deme.h"

Status build_tree_genealogy(PopRecord *populations, TreeParams params,
                            InterruptCheck *interrupts, TreeNode **root) {
  // Product, then halving, then division by N: this order fixes the bits.
  const auto coalescence_rate = [](const PopRecord &pop, int k) {
    const double lineages = k;
    return ((lineages - 1) * lineages) * 0.5 / pop.deme_size;
  };
  // The run gives every deme the same size; then the rate, with its
  // division, depends on the count alone and is tabulated once per genealogy.
  bool same_sizes = true;
  for (int d = 1; d < params.npop; ++d)
    if (!(populations[d].deme_size == populations[0].deme_size)) same_sizes = false;
  return genealogy::build_genealogy<TreeNode>(populations, params.npop, coalescence_rate,
                                              same_sizes, interrupts, root);
}

TreeNode *BuildTreeHudson(TreeParams params) {
  TreeNode *root = nullptr;
  (void)build_tree_genealogy(population, params, nullptr, &root);
  return root;
}
