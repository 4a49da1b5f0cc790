// build_tree_Hudson: one genealogy of the island-model sample under the
// structured coalescent, in the time unit in which every pair of lineages in
// a deme coalesces at rate 2 and every lineage leaves its deme at rate
// mig_rate (Hudson's algorithm; the loop is in event_loop.h).
#include "genealogy/builders.h"
#include "genealogy/every_deme.h"

Status build_island_genealogy(DemeRecord *demes, IslandParams params, InterruptCheck *interrupts,
                              GeneNode **root) {
  // Not halved: k(k-1) is the rate of all k(k-1)/2 pairs at 2 each.
  const auto coalescence_rate = [](const DemeRecord &, int k) {
    const double lineages = k;
    return (lineages - 1) * lineages;
  };
  // The rate depends on the count alone: tabulated once per genealogy, so
  // that the loop can check every rate once instead of at every event.
  return genealogy::build_genealogy<GeneNode>(demes, params.npop, coalescence_rate, true,
                                              interrupts, root);
}

GeneNode *build_tree_Hudson(IslandParams params) {
  GeneNode *root = nullptr;
  (void)build_island_genealogy(deme, params, nullptr, &root);
  return root;
}
