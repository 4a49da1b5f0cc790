// The structured-coalescent event loop shared by the two builders (Hudson's
// algorithm, going back in time one event at a time). Each event is either a
// coalescence of two lineages within a deme or the move of one lineage to
// another deme chosen uniformly; it stops when one lineage, the root, is left.
//
// The two runs keep their own record types, so the loop is written once over
// a deme record (DemeRecord or PopRecord) and its node type, with the
// coalescence rate of a deme supplied by the builder.
//
// The order of the random draws of an event is part of the interface: the
// waiting time, the choice of the event, then the indices (destination and
// migrant, or the two coalescing lineages), each index redrawn alone until it
// is admissible.
//
// So is every floating-point operation that decides an event: the cumulative
// rates in deme order, their total, and the comparison of the second deviate
// with each cumulative rate divided by the total. The loop keeps those sums
// for the demes that hold lineages only and sums again only from the first
// deme that an event changed, and it finds the slot by a search instead of a
// scan, with the same quotients; so an event costs time in proportion to the
// occupied demes, not to npop, and the genealogy is the same bit for bit.
#ifndef TARNWICK_GENEALOGY_EVENT_LOOP_H
#define TARNWICK_GENEALOGY_EVENT_LOOP_H

#include <R_ext/Random.h>

#include <float.h>
#include <math.h>
#include <stdlib.h>

#include "common/interrupts.h"

namespace genealogy {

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

// The event rates of the demes that hold lineages, kept from one event to the
// next. A deme without lineages adds exactly 0 to every cumulative sum and
// its slots have zero width, so leaving it out changes neither the sums nor
// the slot that a deviate picks; and the sums only change from the first
// occupied deme whose count changed, so only that tail is summed again, in
// the same order as the full rebuild. Each rate is cached per deme and
// recomputed only when the deme's count changes.
//
// Demes are held by their place in the builder's per-deme arrays; with every
// deme of the island in those arrays the place is the deme's index, while a
// builder that keeps only the occupied demes maps each to a place of its own
// and orders them by `IdOf`, which gives a place's deme index.
struct OccupiedDemes {
  int count;           // demes holding lineages
  int stale_from;      // first position whose cumulative entries are out of date
  int *deme_at;        // [count]: the places of the occupied demes, in increasing deme index
  int *position;       // [places]: position of a place in deme_at, or -1
  double *coalescence;  // [places]: coalescence rate of the deme's current count
  double *migration;    // [places]: migration rate of the deme's current count
  double *cumulative;   // [2 count]: cumulative rates, coalescence then migration
};

// Places are deme indices.
struct SameIndex {
  int operator()(int place) const { return place; }
};

inline void mark_stale(OccupiedDemes &o, int position) {
  if (position < o.stale_from) o.stale_from = position;
}

template <typename IdOf = SameIndex>
inline void insert_deme(OccupiedDemes &o, int d, IdOf id = IdOf()) {
  int p = o.count;
  const int key = id(d);
  while (p > 0 && id(o.deme_at[p - 1]) > key) {
    o.deme_at[p] = o.deme_at[p - 1];
    o.position[o.deme_at[p]] = p;
    --p;
  }
  o.deme_at[p] = d;
  o.position[d] = p;
  ++o.count;
  mark_stale(o, p);
}

inline void remove_deme(OccupiedDemes &o, int d) {
  const int p = o.position[d];
  for (int q = p + 1; q < o.count; ++q) {
    o.deme_at[q - 1] = o.deme_at[q];
    o.position[o.deme_at[q - 1]] = q - 1;
  }
  o.position[d] = -1;
  --o.count;
  mark_stale(o, p);
}

// A lone lineage that leaves deme `from` for the empty deme `to`: the one
// pass that removing `from` and inserting `to` would make, over the demes
// between the two positions only.
template <typename IdOf = SameIndex>
inline void move_deme(OccupiedDemes &o, int from, int to, IdOf id = IdOf()) {
  const int start = o.position[from];
  int p = start;
  o.position[from] = -1;
  const int to_id = id(to);
  if (to_id > id(from)) {
    for (; p + 1 < o.count && id(o.deme_at[p + 1]) < to_id; ++p) {
      o.deme_at[p] = o.deme_at[p + 1];
      o.position[o.deme_at[p]] = p;
    }
  } else {
    for (; p > 0 && id(o.deme_at[p - 1]) > to_id; --p) {
      o.deme_at[p] = o.deme_at[p - 1];
      o.position[o.deme_at[p]] = p;
    }
  }
  o.deme_at[p] = to;
  o.position[to] = p;
  mark_stale(o, p < start ? p : start);
}

// Sums the stale tail again; every entry before it is what the full rebuild
// would give, since the terms before it did not change.
inline double update_cumulative(OccupiedDemes &o) {
  double cumulative = o.stale_from > 0 ? o.cumulative[2 * o.stale_from - 1] : 0;
  for (int p = o.stale_from; p < o.count; ++p) {
    const int d = o.deme_at[p];
    cumulative += o.coalescence[d];
    o.cumulative[2 * p] = cumulative;
    cumulative += o.migration[d];
    o.cumulative[2 * p + 1] = cumulative;
  }
  o.stale_from = o.count;
  return o.cumulative[2 * o.count - 1];
}

// Whether u <= c / total, the comparison of the linear scan with the
// quotient that the full rebuild stores. Where u * total (`target`) lies
// clear of c by more than the rounding of either side can bridge, the
// product answers it; only the few cases near the boundary divide.
inline bool reaches(double c, double target, double total, double u) {
  if (target >= 0x1p-900) {  // normal numbers with room: relative bounds hold
    if (target < c * (1 - 0x1p-50)) return true;
    if (target > c * (1 + 0x1p-50)) return false;
  }
  return u <= c / total;
}

// The first slot s with u <= R[s] / total, where R[s] / total is exactly the
// quotient of the full rebuild (the last entry is total / total = 1, as the
// forced 1.0). The quotients are non-decreasing, so a search on u * total
// lands at or next to that slot, and the exact test moves it to the first
// slot that passes. A short array is searched by counting the entries below
// the target, which needs no branch that the deviate decides.
inline int choose_occupied_slot(const double *cumulative, int slots, double total, double u) {
  const int last = slots - 1;
  const double target = u * total;
  int s = 0;
  if (slots <= 32) {
    for (int j = 0; j < last; ++j) s += cumulative[j] < target;
  } else {
    int width = last;
    while (width > 0) {
      const int half = width / 2;
      if (cumulative[s + half] < target) {
        s += half + 1;
        width -= half + 1;
      } else {
        width = half;
      }
    }
  }
  while (s < last && !reaches(cumulative[s], target, total, u)) ++s;
  while (s > 0 && reaches(cumulative[s - 1], target, total, u)) --s;
  return s;
}

// How often the loop asks whether the user wants the run stopped: a check
// costs about as much as a few hundred events, and a few thousand events take
// well under a second even in the largest islands.
enum { EVENTS_BETWEEN_INTERRUPT_CHECKS = 4096 };

// The event loop over an island policy, which says where the lineages and
// nodes of a deme are kept:
//
//   Node                     the node type
//   has_full_rebuild         whether fill_event_rates() is offered (see below)
//   npop()                   demes of the island, over which destinations are drawn
//   places()                 length of the per-place working arrays
//   id(place)                the deme index of a place
//   initial_count(place)     sampled genes of the place's deme; the places of the
//                            sampled demes come in increasing deme index
//   sample()                 the whole sample
//   place_sample()           lineages of every place set to its sampled genes
//   coalescence(place, k)    coalescence rate of k lineages; tabulate() says
//                            whether it depends on k alone
//   mig_rate(place)          migration rate of one lineage
//   place_of(deme)           the place of a destination deme (a new place for an
//                            empty one)
//   lineages(place, room)    the place's lineage array, with room for `room`
//                            (null if it cannot grow: the loop gives up)
//   new_node(place, next)    the node of a coalescence in the place's deme
//   release(place)           the place's deme has no lineage left
//   keep_going()             false when the user asked for the run to stop
//   finish(k, next)          the root, once the loop is over (null if none)
//
// The draws and every floating-point operation that decides an event are
// those of the full rebuild and linear scan (fill_event_rates, choose_slot);
// the occupied-deme bookkeeping only skips work whose result is known. When a
// rate is negative or not finite, or the total is not a positive finite
// number, the search over the quotients would not be valid, and the loop
// goes on with the full rebuild for the rest of the genealogy, which needs
// every deme in a place of its own; a policy without it gives up (null).
//
// Returns the root, or null when the sample is empty, the working arrays
// cannot be allocated, the user stopped the run or no event can be chosen.
template <typename Island>
typename Island::Node *run_event_loop(Island &island) {
  using Node = typename Island::Node;
  const int places = island.places();
  if (places < 1) return nullptr;
  island.place_sample();
  const int sample = island.sample();
  int *const counts = static_cast<int *>(malloc(sizeof(int) * 4 * static_cast<size_t>(places)));
  double *const reals = static_cast<double *>(
      malloc(sizeof(double) * (6 * static_cast<size_t>(places) + sample + 1)));
  bool complete = counts != nullptr && reals != nullptr;
  int *const k = counts;
  int *const next = complete ? counts + places : nullptr;
  if (complete) {
    const bool tabulate = island.tabulate();
    double *const coalescence_of_count = reals + 6 * static_cast<size_t>(places);  // [sample + 1]
    if (tabulate)
      for (int count = 0; count <= sample; ++count)
        coalescence_of_count[count] = island.coalescence(0, count);
    double *const rates = reals;
    OccupiedDemes o = {0, 0, counts + 2 * places, counts + 3 * places, reals + 2 * places,
                       reals + 3 * places, reals + 4 * places};
    const auto id = [&island](int place) { return island.id(place); };
    bool fast = true;
    const auto refresh = [&](int d) {
      const double c = tabulate && k[d] >= 0 && k[d] <= sample ? coalescence_of_count[k[d]]
                                                               : island.coalescence(d, k[d]);
      const double m = k[d] * island.mig_rate(d);
      o.coalescence[d] = c;
      o.migration[d] = m;
      if (!(c >= 0 && c <= DBL_MAX && m >= 0 && m <= DBL_MAX)) fast = false;
    };
    int lineages = 0;
    for (int d = 0; d < places; ++d) {
      k[d] = next[d] = island.initial_count(d);
      lineages += k[d];
      o.position[d] = -1;
      if (k[d] < 0) fast = false;
      if (k[d] > 0) {
        o.deme_at[o.count] = d;
        o.position[d] = o.count++;
        refresh(d);
      }
    }
    const int npop = island.npop();
    double t = 0;
    int until_check = EVENTS_BETWEEN_INTERRUPT_CHECKS;
    while (lineages >= 2) {
      if (--until_check == 0) {
        until_check = EVENTS_BETWEEN_INTERRUPT_CHECKS;
        if (!island.keep_going()) {
          complete = false;
          break;
        }
      }
      double total_rate = 0;
      if (fast) {
        total_rate = update_cumulative(o);
        if (!(total_rate > 0 && total_rate <= DBL_MAX)) fast = false;
      }
      int d;
      bool migration;
      if (fast) {
        t += -log(1 - unif_rand()) / total_rate;
        const int s = choose_occupied_slot(o.cumulative, 2 * o.count, total_rate, unif_rand());
        d = o.deme_at[s / 2];
        migration = s % 2 == 1;
      } else if constexpr (Island::has_full_rebuild) {
        total_rate = island.fill_event_rates(k, rates);
        t += -log(1 - unif_rand()) / total_rate;
        const int slot = choose_slot(rates, unif_rand());
        d = slot / 2;
        migration = slot % 2 == 1;
      } else {
        complete = false;
        break;
      }
      if (migration) {
        // The destination first, uniform over the other demes, then the
        // migrant; it is appended after the destination's lineages and the
        // source's last lineage fills the gap it leaves.
        const int from_id = island.id(d);
        int to_id;
        do to_id = draw_index(npop);
        while (to_id == from_id);
        const int to = island.place_of(to_id);
        const int migrant = draw_index(k[d]);
        Node **const destination = island.lineages(to, k[to] + 1);
        if (destination == nullptr) {  // no room to grow
          complete = false;
          break;
        }
        Node **const source = island.lineages(d, k[d]);
        destination[k[to]++] = source[migrant];
        source[migrant] = source[--k[d]];
        if (fast) {
          refresh(d);
          refresh(to);
          if (k[d] == 0 && k[to] == 1) {
            move_deme(o, d, to, id);
          } else {
            if (k[d] == 0) remove_deme(o, d);
            else mark_stale(o, o.position[d]);
            if (k[to] == 1) insert_deme(o, to, id);
            else mark_stale(o, o.position[to]);
          }
        }
        if (k[d] == 0) island.release(d);
      } else {
        // The new node takes the first lineage's slot and the last lineage
        // fills the second's; this decides which node is child[0] of later
        // events.
        Node **const in_deme = island.lineages(d, k[d]);
        const int count = k[d];
        const int a = draw_index(count);
        int b;
        do b = draw_index(count);
        while (b == a);
        Node *const node = island.new_node(d, next);
        node->time = t;
        in_deme[a]->parent = node;
        in_deme[b]->parent = node;
        node->child[0] = in_deme[a];
        node->child[1] = in_deme[b];
        in_deme[a] = node;
        in_deme[b] = in_deme[count - 1];
        k[d] = count - 1;
        --lineages;
        if (fast) {
          refresh(d);
          mark_stale(o, o.position[d]);
        }
      }
    }
  }
  Node *const root = complete ? island.finish(k, next) : nullptr;
  free(counts);
  free(reals);
  return root;
}

// The island of the two .C runs: every deme of the array in a place of its
// own, with a node pool and a lineage array of the whole sample's capacity.
template <typename NodeType, typename Deme, typename CoalescenceRate>
struct EveryDeme {
  using Node = NodeType;
  static constexpr bool has_full_rebuild = true;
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

// Runs the event loop on `demes` and returns the root, or null when npop < 1,
// the sample is empty or the working arrays cannot be allocated.
//
// With `tabulate`, which a builder may set when every deme has the
// coalescence rates of the first one, those rates are computed once per
// count of lineages, by the same function, and looked up afterwards.
template <typename Node, typename Deme, typename CoalescenceRate>
Node *build_genealogy(Deme *demes, int npop, CoalescenceRate coalescence_rate, bool tabulate,
                      InterruptCheck *interrupts = nullptr) {
  if (npop < 1) return nullptr;
  EveryDeme<Node, Deme, CoalescenceRate> island{demes, npop, coalescence_rate, tabulate,
                                                interrupts};
  return run_event_loop(island);
}

}  // namespace genealogy

#endif
