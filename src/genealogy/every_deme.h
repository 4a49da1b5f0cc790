// The island policy of the two .C runs (every deme of the array in a place of
// its own), and build_genealogy, which runs the event loop over it.
#ifndef TARNWICK_GENEALOGY_EVERY_DEME_H
#define TARNWICK_GENEALOGY_EVERY_DEME_H

#include "genealogy/event_loop.h"
#include "genealogy/reference_scan.h"

namespace genealogy {

// The island of the two .C runs: every deme of the array in a place of its
// own, with a node pool and a lineage array of the whole sample's capacity.
template <typename NodeType, typename Deme, typename CoalescenceRate>
struct EveryDeme {
  using Node = NodeType;
  static constexpr bool has_full_rebuild = true;
  static constexpr bool hands_over_arrays = false;
  static constexpr bool keeps_scratch = false;
  static constexpr bool places_are_demes = true;
  static constexpr bool fixed_coalescence = false;
  Deme *demes;
  int demes_count;
  CoalescenceRate coalescence_rate;
  bool same_rates;
  InterruptCheck *interrupts;  // null: the user is never asked

  int npop() const { return demes_count; }
  int places() const { return demes_count; }
  int id(int place) const { return place; }
  int initial_count(int place) const { return demes[place].n_sampled; }
  int sample() const {
    int genes = 0;
    for (int d = 0; d < demes_count; ++d)
      if (demes[d].n_sampled > 0) genes += demes[d].n_sampled;
    return genes;
  }
  void place_sample() {
    for (int d = 0; d < demes_count; ++d) {
      for (int i = 0; i < demes[d].n_sampled; ++i) {
        demes[d].nodes[i].time = 0;
        demes[d].lineages[i] = &demes[d].nodes[i];
      }
    }
  }
  bool tabulate() const { return same_rates; }
  double coalescence(int place, int count) const {
    return coalescence_rate(demes[place], count);
  }
  double mig_rate(int place) const { return demes[place].mig_rate; }
  int place_of(int deme_index) const { return deme_index; }
  Node **lineages(int place, int) const { return demes[place].lineages; }
  Node **lineages_of(int place) const { return demes[place].lineages; }
  Node *new_node(int place, int *next) const { return &demes[place].nodes[next[place]++]; }
  void release(int) const {}
  bool keep_going() const { return interrupts == nullptr || !interrupt_requested(interrupts); }
  double fill_event_rates(const int *k, double *rates) const {
    return genealogy::fill_event_rates(demes, demes_count, k, rates, coalescence_rate);
  }
  Node *finish(const int *k, const int *next) const {
    int lineages = 0;
    for (int d = 0; d < demes_count; ++d) {
      demes[d].n_left = k[d];
      lineages += k[d];
    }
    if (lineages != 1) return nullptr;
    int d = 0;
    while (k[d] == 0) ++d;
    return &demes[d].nodes[next[d] - 1];
  }
};

// Runs the event loop on `demes`: the root in *root, or why there is none
// (see run_event_loop).
//
// With `tabulate`, which a builder may set when every deme has the
// coalescence rates of the first one, those rates are computed once per
// count of lineages, by the same function, and looked up afterwards.
template <typename Node, typename Deme, typename CoalescenceRate>
Status build_genealogy(Deme *demes, int npop, CoalescenceRate coalescence_rate, bool tabulate,
                       InterruptCheck *interrupts, Node **root) {
  EveryDeme<Node, Deme, CoalescenceRate> island{demes, npop, coalescence_rate, tabulate,
                                                interrupts};
  return run_event_loop(island, root);
}

}  // namespace genealogy

#endif
