// The reference that the genealogy builders must reproduce node for node: the
// event loop of the structured coalescent written the plain way, one event at
// a time, with every rate of every deme computed afresh, the cumulative array
// normalised in full and scanned from the first slot. It keeps its own lists
// of lineages (one vector per deme) and shares no code with the builders; only
// the nodes come from the records' pools, where the genealogy must end up.
#ifndef TARNWICK_TESTS_REFERENCE_GENEALOGY_H
#define TARNWICK_TESTS_REFERENCE_GENEALOGY_H

#include <R_ext/Random.h>
#include <math.h>

#include <vector>

#include "common/records.h"

namespace reference {

// Per event, slot 2d is a coalescence in deme d and slot 2d+1 a migration
// out of it. `rate_of_slot` holds the slots' own rates; the cumulative
// array is their running sum, then divided by its last entry, which is then
// set to exactly 1.
struct SlotTable {
  std::vector<double> rate_of_slot;
  std::vector<double> cumulative;
  double total = 0;

  void build() {
    cumulative.assign(rate_of_slot.size(), 0.0);
    double running = 0;
    for (size_t slot = 0; slot < rate_of_slot.size(); ++slot) {
      running = running + rate_of_slot[slot];
      cumulative[slot] = running;
    }
    total = cumulative.back();
    for (double &entry : cumulative) entry = entry / total;
    cumulative.back() = 1.0;
  }

  // The first slot whose entry is at least u.
  int pick(double u) const {
    for (size_t slot = 0; slot + 1 < cumulative.size(); ++slot)
      if (u <= cumulative[slot]) return static_cast<int>(slot);
    return static_cast<int>(cumulative.size()) - 1;
  }
};

// The normalised cumulative array and the total for counts `k` (for the
// slot-search test).
template <typename Deme, typename CoalescenceRate>
double fill_event_rates(const Deme *demes, int npop, const int *k, double *normalised,
                        CoalescenceRate coalescence_rate) {
  SlotTable table;
  for (int d = 0; d < npop; ++d) {
    table.rate_of_slot.push_back(coalescence_rate(demes[d], k[d]));
    table.rate_of_slot.push_back(k[d] * demes[d].mig_rate);
  }
  table.build();
  for (size_t slot = 0; slot < table.cumulative.size(); ++slot)
    normalised[slot] = table.cumulative[slot];
  return table.total;
}

inline int choose_slot(const double *normalised, double u) {
  int slot = 0;
  for (;;) {
    if (u <= normalised[slot]) return slot;
    slot = slot + 1;
  }
}

// trunc(U * count), as an index into `count` things.
inline int uniform_index(int count) {
  const double u = unif_rand();
  return static_cast<int>(u * count);
}

template <typename Node, typename Deme, typename CoalescenceRate>
Node *build_genealogy(Deme *demes, int npop, CoalescenceRate coalescence_rate) {
  if (npop < 1) return nullptr;
  std::vector<std::vector<Node *>> lines(static_cast<size_t>(npop));
  std::vector<int> created(static_cast<size_t>(npop));
  int lineages_left = 0;
  for (int d = 0; d < npop; ++d) {
    for (int i = 0; i < demes[d].n_sampled; ++i) {
      Node *const gene = &demes[d].nodes[i];
      gene->time = 0;
      lines[d].push_back(gene);
    }
    created[d] = demes[d].n_sampled;
    lineages_left += demes[d].n_sampled;
  }

  double now = 0;
  while (lineages_left > 1) {
    SlotTable table;
    for (int d = 0; d < npop; ++d) {
      const int count = static_cast<int>(lines[d].size());
      table.rate_of_slot.push_back(coalescence_rate(demes[d], count));
      table.rate_of_slot.push_back(count * demes[d].mig_rate);
    }
    table.build();
    const double u1 = unif_rand();
    now = now + -log(1 - u1) / table.total;
    const int slot = table.pick(unif_rand());
    const int d = slot / 2;
    std::vector<Node *> &here = lines[d];

    if (slot % 2 == 1) {  // a lineage of deme d leaves for another deme
      int destination = uniform_index(npop);
      while (destination == d) destination = uniform_index(npop);
      const int migrant = uniform_index(static_cast<int>(here.size()));
      lines[destination].push_back(here[migrant]);
      here[migrant] = here.back();
      here.pop_back();
      continue;
    }

    // Two lineages of deme d merge into a new node of its pool, which takes
    // the first one's place; the last lineage takes the second one's.
    const int count = static_cast<int>(here.size());
    const int first = uniform_index(count);
    int second = uniform_index(count);
    while (second == first) second = uniform_index(count);
    Node *const parent = &demes[d].nodes[created[d]];
    created[d] = created[d] + 1;
    parent->time = now;
    parent->child[0] = here[first];
    parent->child[1] = here[second];
    here[first]->parent = parent;
    here[second]->parent = parent;
    here[first] = parent;
    here[second] = here.back();
    here.pop_back();
    lineages_left = lineages_left - 1;
  }

  // What the builders leave in the records: the active lineages of every deme.
  Node *root = nullptr;
  for (int d = 0; d < npop; ++d) {
    demes[d].n_left = static_cast<int>(lines[d].size());
    for (size_t i = 0; i < lines[d].size(); ++i) demes[d].lineages[i] = lines[d][i];
    if (lineages_left == 1 && !lines[d].empty()) root = lines[d][0];
  }
  return root;
}

inline GeneNode *build_tree_Hudson(IslandParams params) {
  // Every pair of the k lineages at rate 2: k (k - 1) in all.
  const auto pair_rate = [](const DemeRecord &, int k) {
    const double lineages = k;
    return (lineages - 1) * lineages;
  };
  return build_genealogy<GeneNode>(deme, params.npop, pair_rate);
}

inline TreeNode *BuildTreeHudson(TreeParams params) {
  // Every pair at rate 1 / N: k (k - 1) / 2 / N.
  const auto pair_rate = [](const PopRecord &pop, int k) {
    const double lineages = k;
    return ((lineages - 1) * lineages) * 0.5 / pop.deme_size;
  };
  return build_genealogy<TreeNode>(population, params.npop, pair_rate);
}

}  // namespace reference

#endif
