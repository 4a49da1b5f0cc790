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

// The migrant is appended after the destination's lineages; the source's
// last lineage fills the gap it leaves.
template <typename Deme>
int migrate(Deme *demes, int npop, int from, int *k) {
  int to;
  do to = draw_index(npop);
  while (to == from);
  const int migrant = draw_index(k[from]);
  auto **const source = demes[from].lineages;
  demes[to].lineages[k[to]++] = source[migrant];
  source[migrant] = source[--k[from]];
  return to;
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

// The event rates of the demes that hold lineages, kept from one event to the
// next. A deme without lineages adds exactly 0 to every cumulative sum and
// its slots have zero width, so leaving it out changes neither the sums nor
// the slot that a deviate picks; and the sums only change from the first
// occupied deme whose count changed, so only that tail is summed again, in
// the same order as the full rebuild. Each rate is cached per deme and
// recomputed only when the deme's count changes.
struct OccupiedDemes {
  int count;           // demes holding lineages
  int stale_from;      // first position whose cumulative entries are out of date
  int *deme_at;        // [count]: the occupied demes in increasing index
  int *position;       // [npop]: position of a deme in deme_at, or -1
  double *coalescence;  // [npop]: coalescence rate of the deme's current count
  double *migration;    // [npop]: migration rate of the deme's current count
  double *cumulative;   // [2 count]: cumulative rates, coalescence then migration
};

inline void mark_stale(OccupiedDemes &o, int position) {
  if (position < o.stale_from) o.stale_from = position;
}

inline void insert_deme(OccupiedDemes &o, int d) {
  int p = o.count;
  while (p > 0 && o.deme_at[p - 1] > d) {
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
inline void move_deme(OccupiedDemes &o, int from, int to) {
  const int start = o.position[from];
  int p = start;
  o.position[from] = -1;
  if (to > from) {
    for (; p + 1 < o.count && o.deme_at[p + 1] < to; ++p) {
      o.deme_at[p] = o.deme_at[p + 1];
      o.position[o.deme_at[p]] = p;
    }
  } else {
    for (; p > 0 && o.deme_at[p - 1] > to; --p) {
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

// Runs the event loop on `demes` and returns the root, or null when npop < 1,
// the sample is empty or the working arrays cannot be allocated.
//
// The draws and every floating-point operation that decides an event are
// those of the full rebuild and linear scan (fill_event_rates, choose_slot);
// the occupied-deme bookkeeping only skips work whose result is known. When a
// rate is negative or not finite, or the total is not a positive finite
// number, the search over the quotients would not be valid, and the loop
// goes on with the full rebuild for the rest of the genealogy.
//
// With `tabulate`, which a builder may set when every deme has the
// coalescence rates of the first one, those rates are computed once per
// count of lineages, by the same function, and looked up afterwards.
template <typename Node, typename Deme, typename CoalescenceRate>
Node *build_genealogy(Deme *demes, int npop, CoalescenceRate coalescence_rate, bool tabulate) {
  if (npop < 1) return nullptr;

  for (int d = 0; d < npop; ++d) {
    for (int i = 0; i < demes[d].n_sampled; ++i) {
      demes[d].nodes[i].time = 0;
      demes[d].lineages[i] = &demes[d].nodes[i];
    }
  }

  int sample = 0;
  for (int d = 0; d < npop; ++d)
    if (demes[d].n_sampled > 0) sample += demes[d].n_sampled;
  int *const counts = static_cast<int *>(malloc(sizeof(int) * 4 * npop));
  double *const reals = static_cast<double *>(malloc(sizeof(double) * (6 * npop + sample + 1)));
  Node *root = nullptr;
  if (counts != nullptr && reals != nullptr) {
    double *const coalescence_of_count = reals + 6 * npop;  // [sample + 1]
    if (tabulate)
      for (int count = 0; count <= sample; ++count)
        coalescence_of_count[count] = coalescence_rate(demes[0], count);
    int *const k = counts;
    int *const next = counts + npop;
    double *const rates = reals;
    OccupiedDemes o = {0, 0, counts + 2 * npop, counts + 3 * npop, reals + 2 * npop,
                       reals + 3 * npop, reals + 4 * npop};
    bool fast = true;
    const auto refresh = [&](int d) {
      const double c = tabulate && k[d] >= 0 && k[d] <= sample
                           ? coalescence_of_count[k[d]]
                           : coalescence_rate(demes[d], k[d]);
      const double m = k[d] * demes[d].mig_rate;
      o.coalescence[d] = c;
      o.migration[d] = m;
      if (!(c >= 0 && c <= DBL_MAX && m >= 0 && m <= DBL_MAX)) fast = false;
    };
    int lineages = 0;
    for (int d = 0; d < npop; ++d) {
      k[d] = next[d] = demes[d].n_sampled;
      lineages += k[d];
      o.position[d] = -1;
      if (k[d] < 0) fast = false;
      if (k[d] > 0) {
        o.deme_at[o.count] = d;
        o.position[d] = o.count++;
        refresh(d);
      }
    }
    double t = 0;
    while (lineages >= 2) {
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
      } else {
        total_rate = fill_event_rates(demes, npop, k, rates, coalescence_rate);
        t += -log(1 - unif_rand()) / total_rate;
        const int slot = choose_slot(rates, unif_rand());
        d = slot / 2;
        migration = slot % 2 == 1;
      }
      if (migration) {
        const int to = migrate(demes, npop, d, k);
        if (fast) {
          refresh(d);
          refresh(to);
          if (k[d] == 0 && k[to] == 1) {
            move_deme(o, d, to);
          } else {
            if (k[d] == 0) remove_deme(o, d);
            else mark_stale(o, o.position[d]);
            if (k[to] == 1) insert_deme(o, to);
            else mark_stale(o, o.position[to]);
          }
        }
      } else {
        coalesce(demes, d, t, k, next);
        --lineages;
        if (fast) {
          refresh(d);
          mark_stale(o, o.position[d]);
        }
      }
    }
    for (int d = 0; d < npop; ++d) demes[d].n_left = k[d];
    if (lineages == 1) {
      int d = 0;
      while (k[d] == 0) ++d;
      root = &demes[d].nodes[next[d] - 1];
    }
  }
  free(counts);
  free(reals);
  return root;
}

}  // namespace genealogy

#endif
