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
// deme whose rates an event changed (not at all when a lone lineage moves
// among demes of equal rates), and it finds the slot by a search instead of
// a scan, with the same quotients; so an event costs time in proportion to
// the occupied demes, not to npop, and the genealogy is the same bit for bit.
#ifndef TARNWICK_GENEALOGY_EVENT_LOOP_H
#define TARNWICK_GENEALOGY_EVENT_LOOP_H

#include <R_ext/Random.h>

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "common/interrupts.h"
#include "common/status.h"

namespace genealogy {

// A hint that memory is wanted soon (for writing with `write`); nothing where
// the compiler offers no such hint.
#if defined(__GNUC__) || defined(__clang__)
#define TARNWICK_PREFETCH(address, write) __builtin_prefetch((address), (write))
#else
#define TARNWICK_PREFETCH(address, write) ((void)(address))
#endif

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
// between the two positions only. `left` is the pair of rates that `from`
// had at its position before the move and `arrived` the pair that `to` has
// now. Only the positions whose pair of rates differs from the one they held
// before are marked stale; when every deme passed over holds the arriving
// pair and it is the pair that left (lone lineages of equal migration rates,
// as in a large island), the cumulative sums stay as they are, bit for bit.
struct RatePair {
  double coalescence;
  double migration;
};

inline bool same_rates(const RatePair &a, const RatePair &b) {
  // NaN compares unequal, so a pair holding one is always summed again.
  return a.coalescence == b.coalescence && a.migration == b.migration;
}

template <typename IdOf = SameIndex>
inline void move_deme(OccupiedDemes &o, int from, int to, RatePair left, RatePair arrived,
                      IdOf id = IdOf()) {
  const int start = o.position[from];
  int p = start;
  o.position[from] = -1;
  const int to_id = id(to);
  // Each position q passed over takes the rates its neighbour held; it is
  // unchanged when those equal the rates it held itself.
  int first_changed = o.count;
  if (to_id > id(from)) {
    RatePair held = left;  // what position p held before the move
    for (; p + 1 < o.count && id(o.deme_at[p + 1]) < to_id; ++p) {
      const int d = o.deme_at[p + 1];
      const RatePair moving = {o.coalescence[d], o.migration[d]};
      if (first_changed == o.count && !same_rates(moving, held)) first_changed = p;
      held = moving;
      o.deme_at[p] = d;
      o.position[d] = p;
    }
    if (first_changed == o.count && !same_rates(arrived, held)) first_changed = p;
  } else {
    // Positions p ... start - 1 each take the pair of the position below; the
    // lowest changed one is found from below, after the shift.
    for (; p > 0 && id(o.deme_at[p - 1]) > to_id; --p) {
      o.deme_at[p] = o.deme_at[p - 1];
      o.position[o.deme_at[p]] = p;
    }
    RatePair below = arrived;
    for (int q = p + 1; q <= start && first_changed == o.count; ++q) {
      const int d = o.deme_at[q];
      const RatePair now = {o.coalescence[d], o.migration[d]};
      // Position q - 1 held before what q holds now.
      if (!same_rates(below, now)) first_changed = q - 1;
      below = now;
    }
    if (first_changed == o.count && !same_rates(below, left)) first_changed = start;
  }
  o.deme_at[p] = to;
  o.position[to] = p;
  mark_stale(o, first_changed);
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

// Vectors of two doubles, where the compiler offers them with the conversion
// of a compare's lanes (GCC 9 and later, Clang).
#if defined(__has_builtin)
#if __has_builtin(__builtin_convertvector)
#define TARNWICK_PAIRED_COMPARES 1
#endif
#endif

// How many of the first n values lie below `target`, two at a time where the
// compiler offers vectors (a compare gives -1 in a true lane).
inline int count_below(const double *values, int n, double target) {
  int j = 0;
  int below = 0;
#ifdef TARNWICK_PAIRED_COMPARES
  typedef double Pair __attribute__((vector_size(16)));
  typedef long long Lanes __attribute__((vector_size(16)));
  const Pair bound = {target, target};
  Lanes first = {0, 0};
  Lanes second = {0, 0};
  for (; j + 4 <= n; j += 4) {
    Pair a;
    Pair b;
    memcpy(&a, values + j, sizeof a);
    memcpy(&b, values + j + 2, sizeof b);
    first -= __builtin_convertvector(a < bound, Lanes);
    second -= __builtin_convertvector(b < bound, Lanes);
  }
  const Lanes both = first + second;
  below = static_cast<int>(both[0] + both[1]);
#endif
  for (; j < n; ++j) below += values[j] < target;
  return below;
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
    s = count_below(cumulative, last, target);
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

// The working arrays of one genealogy, in two allocations (one of ints, one
// of doubles) handed out by name.
struct LoopScratch {
  int *k = nullptr;     // [places]: lineages of a place
  int *next = nullptr;  // [places]: the next free node of a place's pool
  OccupiedDemes occupied = {};  // its arrays: [places] each, cumulative [2 places]
  double *rates = nullptr;      // [2 places]: the full rebuild's quotients
  double *coalescence_of_count = nullptr;  // [sample + 1]: a tabulated rate by count
  int *ints = nullptr;
  double *reals = nullptr;

  // Null arrays (and false from ok()) when memory runs out.
  static LoopScratch allocate(int places, int sample) {
    LoopScratch s;
    const size_t p = static_cast<size_t>(places);
    s.ints = static_cast<int *>(malloc(sizeof(int) * 4 * p));
    s.reals = static_cast<double *>(
        malloc(sizeof(double) * (6 * p + static_cast<size_t>(sample) + 1)));
    if (!s.ok()) return s;
    int *i = s.ints;
    const auto ints = [&i](size_t count) {
      int *const taken = i;
      i += count;
      return taken;
    };
    double *r = s.reals;
    const auto reals = [&r](size_t count) {
      double *const taken = r;
      r += count;
      return taken;
    };
    s.k = ints(p);
    s.next = ints(p);
    s.occupied.deme_at = ints(p);
    s.occupied.position = ints(p);
    s.rates = reals(2 * p);
    s.occupied.coalescence = reals(p);
    s.occupied.migration = reals(p);
    s.occupied.cumulative = reals(2 * p);
    s.coalescence_of_count = reals(static_cast<size_t>(sample) + 1);
    return s;
  }
  bool ok() const { return ints != nullptr && reals != nullptr; }
  void release() {
    free(ints);
    free(reals);
    ints = nullptr;
    reals = nullptr;
  }
};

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
//   lineages_of(place)       the place's lineage array as it is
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
// every deme in a place of its own; a policy without it gives up.
template <typename Island>
class EventLoop {
 public:
  using Node = typename Island::Node;

  // `sample` is island.sample(), which the caller has already counted to
  // size the scratch (a pass over every deme in the .C runs).
  EventLoop(Island &island, LoopScratch &scratch, int sample)
      : island_(island),
        k_(scratch.k),
        next_(scratch.next),
        o_(scratch.occupied),
        rates_(scratch.rates),
        by_count_(scratch.coalescence_of_count),
        sample_(sample),
        tabulate_(island.tabulate()) {}

  // The root in *root, or why there is none: the user stopped the run, a
  // lineage array could not grow, no event can be chosen, or the loop ended
  // without a single ancestor.
  Status run(Node **root) {
    *root = nullptr;
    start();
    int until_check = EVENTS_BETWEEN_INTERRUPT_CHECKS;
    while (lineages_ >= 2) {
      if (--until_check == 0) {
        until_check = EVENTS_BETWEEN_INTERRUPT_CHECKS;
        if (!island_.keep_going()) return STATUS_INTERRUPTED;
      }
      Event event;
      if (!choose(event)) return STATUS_NO_EVENT;
      // The deme's lineages are wanted after the next draw; in a large
      // island they have left the cache since the deme's last event.
      Node **const in_deme = island_.lineages_of(event.place);
      TARNWICK_PREFETCH(in_deme, 0);
      if (event.migration) {
        if (!migrate(event.place, in_deme)) return STATUS_OUT_OF_MEMORY;
      } else {
        coalesce(event.place, in_deme);
      }
    }
    *root = island_.finish(k_, next_);
    return *root != nullptr ? STATUS_OK : STATUS_NO_ROOT;
  }

 private:
  struct Event {
    int place;
    bool migration;
  };

  // Counts, places and rates of the sample. The rates are checked here once
  // when they are known for every count already (tabulated, with one
  // migration rate that no count can carry past the largest double); then
  // refresh() need not check them again.
  void start() {
    const int places = island_.places();
    if (tabulate_)
      for (int count = 0; count <= sample_; ++count)
        by_count_[count] = island_.coalescence(0, count);
    checked_ = tabulate_ && rates_bounded(places);
    for (int d = 0; d < places; ++d) {
      k_[d] = next_[d] = island_.initial_count(d);
      lineages_ += k_[d];
      o_.position[d] = -1;
      if (k_[d] < 0) fast_ = false;
      if (k_[d] > 0) {
        o_.deme_at[o_.count] = d;
        o_.position[d] = o_.count++;
        refresh(d);
      }
    }
  }

  // Every tabulated coalescence rate finite and not negative, and every
  // place's migration rate such that the whole sample's k * m is too; k * m
  // rounds upward with k, so the largest count bounds them all.
  bool rates_bounded(int places) const {
    for (int count = 0; count <= sample_; ++count)
      if (!(by_count_[count] >= 0 && by_count_[count] <= DBL_MAX)) return false;
    const double most = sample_;
    for (int d = 0; d < places; ++d) {
      const double m = island_.mig_rate(d);
      if (!(m >= 0 && most * m <= DBL_MAX)) return false;
    }
    return true;
  }

  // The rates of a place's current count.
  void refresh(int d) {
    const int count = k_[d];
    const double c = tabulate_ && count >= 0 && count <= sample_ ? by_count_[count]
                                                                 : island_.coalescence(d, count);
    const double m = count * island_.mig_rate(d);
    o_.coalescence[d] = c;
    o_.migration[d] = m;
    if (!checked_ && !(c >= 0 && c <= DBL_MAX && m >= 0 && m <= DBL_MAX)) fast_ = false;
  }

  // Draws the waiting time and the event: from the occupied demes' sums
  // while they are valid, else from the full rebuild. False when neither can
  // choose one.
  bool choose(Event &event) {
    if (fast_ && choose_from_occupied(event)) return true;
    if constexpr (Island::has_full_rebuild) {
      choose_by_rebuild(event);
      return true;
    } else {
      return false;
    }
  }

  // The fast path: the cumulative sums of the occupied demes, brought up to
  // date, and the slot search over them. False (and the fast path given up
  // for the rest of the genealogy, before anything is drawn) when their total
  // is not a positive finite number.
  bool choose_from_occupied(Event &event) {
    const double total = update_cumulative(o_);
    if (!(total > 0 && total <= DBL_MAX)) {
      fast_ = false;
      return false;
    }
    time_ += -log(1 - unif_rand()) / total;
    const int s = choose_occupied_slot(o_.cumulative, 2 * o_.count, total, unif_rand());
    event = {o_.deme_at[s / 2], s % 2 == 1};
    return true;
  }

  // Every deme's rates rebuilt, normalised and scanned from the first slot.
  void choose_by_rebuild(Event &event) {
    const double total = island_.fill_event_rates(k_, rates_);
    time_ += -log(1 - unif_rand()) / total;
    const int slot = choose_slot(rates_, unif_rand());
    event = {slot / 2, slot % 2 == 1};
  }

  // The destination first, uniform over the other demes, then the migrant;
  // it is appended after the destination's lineages and the source's last
  // lineage fills the gap it leaves. False when the destination cannot grow.
  bool migrate(int d, Node **source) {
    const int from_id = island_.id(d);
    int to_id;
    do to_id = draw_index(island_.npop());
    while (to_id == from_id);
    const int to = island_.place_of(to_id);
    Node **const destination = island_.lineages(to, k_[to] + 1);
    if (destination != nullptr) TARNWICK_PREFETCH(destination + k_[to], 1);
    const int migrant = draw_index(k_[d]);
    if (destination == nullptr) return false;
    destination[k_[to]++] = source[migrant];
    source[migrant] = source[--k_[d]];
    if (fast_) {
      const RatePair left = {o_.coalescence[d], o_.migration[d]};
      refresh(d);
      refresh(to);
      const auto id = [this](int place) { return island_.id(place); };
      if (k_[d] == 0 && k_[to] == 1) {
        move_deme(o_, d, to, left, RatePair{o_.coalescence[to], o_.migration[to]}, id);
      } else {
        if (k_[d] == 0) remove_deme(o_, d);
        else mark_stale(o_, o_.position[d]);
        if (k_[to] == 1) insert_deme(o_, to, id);
        else mark_stale(o_, o_.position[to]);
      }
    }
    if (k_[d] == 0) island_.release(d);
    return true;
  }

  // The new node takes the first lineage's slot and the last lineage fills
  // the second's; this decides which node is child[0] of later events.
  void coalesce(int d, Node **in_deme) {
    const int count = k_[d];
    const int a = draw_index(count);
    int b;
    do b = draw_index(count);
    while (b == a);
    Node *const node = island_.new_node(d, next_);
    node->time = time_;
    in_deme[a]->parent = node;
    in_deme[b]->parent = node;
    node->child[0] = in_deme[a];
    node->child[1] = in_deme[b];
    in_deme[a] = node;
    in_deme[b] = in_deme[count - 1];
    k_[d] = count - 1;
    --lineages_;
    if (fast_) {
      refresh(d);
      mark_stale(o_, o_.position[d]);
    }
  }

  Island &island_;
  int *const k_;
  int *const next_;
  OccupiedDemes &o_;
  double *const rates_;
  double *const by_count_;
  const int sample_;
  const bool tabulate_;
  bool checked_ = false;  // every rate known finite and not negative
  bool fast_ = true;      // the occupied demes' sums decide the events
  int lineages_ = 0;
  double time_ = 0;
};

// Runs the event loop over `island`: the root in *root, or why there is
// none (an island without places, working arrays that cannot be allocated,
// and the loop's own reasons).
template <typename Island>
Status run_event_loop(Island &island, typename Island::Node **root) {
  *root = nullptr;
  const int places = island.places();
  if (places < 1) return STATUS_BAD_SETTINGS;
  island.place_sample();
  const int sample = island.sample();
  LoopScratch scratch = LoopScratch::allocate(places, sample);
  const Status status =
      scratch.ok() ? EventLoop<Island>(island, scratch, sample).run(root) : STATUS_OUT_OF_MEMORY;
  scratch.release();
  return status;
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
