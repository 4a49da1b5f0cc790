// The straightforward genealogy builders, kept as the reference that the
// optimised builders must reproduce node for node: the event rates rebuilt in
// full, normalised and scanned linearly at every event.
#ifndef TARNWICK_TESTS_REFERENCE_GENEALOGY_H
#define TARNWICK_TESTS_REFERENCE_GENEALOGY_H

#include <R_ext/Random.h>
#include <math.h>
#include <stdlib.h>

#include "common/records.h"

namespace reference {
// Cumulative event rates over the slots 2d (coalescence in deme d) and 2d+1
// (migration out of deme d), divided by their total, with the last entry
// forced to exactly 1 so that the scan always stops. Returns the total.
template <typename Deme, typename CoalescenceRate>
double fill_event_rates(const Deme *demes, int npop, const int *k, double *rates,
                        CoalescenceRate coalescence_rate) {
  double cumulative = 0;
  for (int d = 0; d < npop; ++d) {
    cumulative += coalescence_rate(demes[d], k[d]);
    rates[2 * d] = cumulative;
    cumulative += k[d] * demes[d].mig_rate;
    rates[2 * d + 1] = cumulative;
  }
  const double total = rates[2 * npop - 1];
  for (int s = 0; s < 2 * npop; ++s) rates[s] /= total;
  rates[2 * npop - 1] = 1.0;
  return total;
}

// The first slot whose cumulative rate reaches u: a value equal to an entry
// belongs to that entry's slot, the lower of the two it separates.
inline int choose_slot(const double *rates, double u) {
  int s = 0;
  while (u > rates[s]) ++s;
  return s;
}

inline int draw_index(int count) { return static_cast<int>(unif_rand() * count); }

// The migrant is appended after the destination's lineages; the source's
// last lineage fills the gap it leaves.
template <typename Deme>
void migrate(Deme *demes, int npop, int from, int *k) {
  int to;
  do to = draw_index(npop);
  while (to == from);
  const int migrant = draw_index(k[from]);
  auto **const source = demes[from].lineages;
  demes[to].lineages[k[to]++] = source[migrant];
  source[migrant] = source[--k[from]];
}

// The new node takes the first lineage's slot and the last lineage fills the
// second's; this decides which node is child[0] of later events.
template <typename Deme>
void coalesce(Deme *demes, int d, double time, int *k, int *next) {
  auto **const lineages = demes[d].lineages;
  const int count = k[d];
  const int a = draw_index(count);
  int b;
  do b = draw_index(count);
  while (b == a);
  auto *const node = &demes[d].nodes[next[d]++];
  node->time = time;
  lineages[a]->parent = node;
  lineages[b]->parent = node;
  node->child[0] = lineages[a];
  node->child[1] = lineages[b];
  lineages[a] = node;
  lineages[b] = lineages[count - 1];
  k[d] = count - 1;
}

// Runs the event loop on `demes` and returns the root, or null when npop < 1,
// the sample is empty or the working arrays cannot be allocated.
template <typename Node, typename Deme, typename CoalescenceRate>
Node *build_genealogy(Deme *demes, int npop, CoalescenceRate coalescence_rate) {
  if (npop < 1) return nullptr;

  for (int d = 0; d < npop; ++d) {
    for (int i = 0; i < demes[d].n_sampled; ++i) {
      demes[d].nodes[i].time = 0;
      demes[d].lineages[i] = &demes[d].nodes[i];
    }
  }

  int *const k = static_cast<int *>(malloc(sizeof(int) * npop));
  int *const next = static_cast<int *>(malloc(sizeof(int) * npop));
  double *const rates = static_cast<double *>(malloc(sizeof(double) * 2 * npop));
  Node *root = nullptr;
  if (k != nullptr && next != nullptr && rates != nullptr) {
    int lineages = 0;
    for (int d = 0; d < npop; ++d) {
      k[d] = next[d] = demes[d].n_sampled;
      lineages += k[d];
    }
    double t = 0;
    while (lineages >= 2) {
      const double total_rate = fill_event_rates(demes, npop, k, rates, coalescence_rate);
      t += -log(1 - unif_rand()) / total_rate;
      const int slot = choose_slot(rates, unif_rand());
      if (slot % 2 == 1) {
        migrate(demes, npop, slot / 2, k);
      } else {
        coalesce(demes, slot / 2, t, k, next);
        --lineages;
      }
    }
    for (int d = 0; d < npop; ++d) demes[d].n_left = k[d];
    if (lineages == 1) {
      int d = 0;
      while (k[d] == 0) ++d;
      root = &demes[d].nodes[next[d] - 1];
    }
  }
  free(k);
  free(next);
  free(rates);
  return root;
}

inline GeneNode *build_tree_Hudson(IslandParams params) {
  const auto coalescence_rate = [](const DemeRecord &, int k) {
    const double lineages = k;
    return (lineages - 1) * lineages;
  };
  return build_genealogy<GeneNode>(deme, params.npop, coalescence_rate);
}

inline TreeNode *BuildTreeHudson(TreeParams params) {
  const auto coalescence_rate = [](const PopRecord &pop, int k) {
    const double lineages = k;
    return ((lineages - 1) * lineages) * 0.5 / pop.deme_size;
  };
  return build_genealogy<TreeNode>(population, params.npop, coalescence_rate);
}

}  // namespace reference

#endif
