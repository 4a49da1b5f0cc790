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
// In an island of a few demes and many lineages every deme is kept in the
// sums, empty or not, which costs less than keeping the index.
//
// Its parts have files of their own: the reference scan (reference_scan.h),
// the occupied-deme index (occupied_demes.h), the slot search
// (slot_search.h) and the working arrays (loop_scratch.h). The island
// policy of the .C runs is in every_deme.h, the engine's in
// sample_builder.cpp.
#ifndef TARNWICK_GENEALOGY_EVENT_LOOP_H
#define TARNWICK_GENEALOGY_EVENT_LOOP_H

#include <R_ext/Random.h>

#include <float.h>
#include <math.h>

#include "common/interrupts.h"
#include "common/status.h"
#include "genealogy/loop_scratch.h"
#include "genealogy/occupied_demes.h"
#include "genealogy/reference_scan.h"
#include "genealogy/slot_search.h"

namespace genealogy {

// A hint that memory is wanted soon (for writing with `write`); nothing where
// the compiler offers no such hint.
#if defined(__GNUC__) || defined(__clang__)
#define TARNWICK_PREFETCH(address, write) __builtin_prefetch((address), (write))
#else
#define TARNWICK_PREFETCH(address, write) ((void)(address))
#endif

// An index drawn uniformly below `count`.
inline int draw_index(int count) { return static_cast<int>(unif_rand() * count); }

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
//   lineages_of(place)       the place's lineage array as it is
//   places_are_demes         whether every place is the deme of its index
//                            (id(place) == place)
//   keeps_scratch            whether kept_scratch() is offered: the loop's
//                            working arrays, kept from one genealogy to the
//                            next (else they are allocated for each)
//   fixed_coalescence        whether coalescence(place, k) depends on k
//                            alone and is the same for every genealogy, so
//                            that a kept scratch's table of rates holds
//   hands_over_arrays        whether hand_over(from, to) is offered: the
//                            array of `from`, holding one lineage, becomes
//                            that of the empty `to`, and `to`'s that of `from`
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
        scratch_(scratch),
        sample_(sample),
        tabulate_(island.tabulate()) {}

  // The root in *root, or why there is none: the user stopped the run, a
  // lineage array could not grow, no event can be chosen, or the loop ended
  // without a single ancestor.
  Status run(Node **root) {
    *root = nullptr;
    start();
    const Status events = every_place_ ? run_events<true>() : run_events<false>();
    if (events != STATUS_OK) return events;
    settle_waits();
    *root = island_.finish(k_, next_);
    return *root != nullptr ? STATUS_OK : STATUS_NO_ROOT;
  }

 private:
  // The events until one lineage is left; the loop is made for each form of
  // the index, so that the other's tests stay out of it.
  template <bool EveryPlace>
  Status run_events() {
    int until_check = EVENTS_BETWEEN_INTERRUPT_CHECKS;
    while (lineages_ >= 2) {
      if (--until_check == 0) {
        until_check = EVENTS_BETWEEN_INTERRUPT_CHECKS;
        if (!island_.keep_going()) return STATUS_INTERRUPTED;
      }
      Event event;
      if (!choose(event)) return STATUS_NO_EVENT;
      if (event.migration) {
        if (!migrate<EveryPlace>(event.place, event.position)) return STATUS_OUT_OF_MEMORY;
      } else {
        coalesce(event.place, event.position, prefetched(island_.lineages_of(event.place)));
      }
    }
    return STATUS_OK;
  }

  struct Event {
    int place;
    int position;  // the place's position among the occupied demes (the fast path's)
    bool migration;
  };

  // Counts, places and rates of the sample. The rates are checked here once
  // when they are known for every count already (tabulated, with one
  // migration rate that no count can carry past the largest double); then
  // refresh() need not check them again.
  void start() {
    const int places = island_.places();
    bool table_in_range = false;
    if (tabulate_) {
      if (Island::fixed_coalescence && scratch_.tabulated > sample_) {
        table_in_range = scratch_.tabulated_in_range || counts_in_range();
      } else {
        for (int count = 0; count <= sample_; ++count)
          by_count_[count] = island_.coalescence(0, count);
        table_in_range = counts_in_range();
        if (Island::fixed_coalescence) {
          scratch_.tabulated = sample_ + 1;
          scratch_.tabulated_in_range = table_in_range;
        }
      }
    }
    checked_ = table_in_range && migrations_in_range(places);
    every_place_ = Island::places_are_demes && checked_ && places <= EVERY_PLACE_LIMIT &&
                   places <= sample_ && by_count_[0] == 0;
    o_.count = 0;  // a kept scratch holds the last genealogy's
    o_.stale_from = 0;
    // With every place in the index there is no lone slot search.
    lone_alike_ = !every_place_ && checked_ && one_migration_rate(places);
    for (int d = 0; d < places; ++d) {
      k_[d] = next_[d] = island_.initial_count(d);
      lineages_ += k_[d];
      o_.position[d] = -1;
      if (k_[d] < 0) fast_ = false;
      if (k_[d] >= 2) ++crowded_;
      if (every_place_ || k_[d] > 0) {
        o_.deme_at[o_.count] = d;
        o_.position[d] = o_.count++;
        refresh(d);
      }
    }
  }

  // Every tabulated coalescence rate finite and not negative (a table kept
  // from an earlier genealogy is checked once), and every place's migration
  // rate such that the whole sample's k * m is too; k * m rounds upward with
  // k, so the largest count bounds them all.
  bool counts_in_range() const {
    for (int count = 0; count <= sample_; ++count)
      if (!(by_count_[count] >= 0 && by_count_[count] <= DBL_MAX)) return false;
    return true;
  }
  bool migrations_in_range(int places) const {
    const double most = sample_;
    for (int d = 0; d < places; ++d) {
      const double m = island_.mig_rate(d);
      if (!(m >= 0 && most * m <= DBL_MAX)) return false;
    }
    return true;
  }

  // Whether every place has the migration rate of the first (bit for bit):
  // then, with tabulated coalescence rates, every deme of one lineage has
  // the same pair of rates.
  bool one_migration_rate(int places) const {
    const double m = island_.mig_rate(0);
    for (int d = 1; d < places; ++d)
      if (!(island_.mig_rate(d) == m)) return false;
    return true;
  }

  // The rates of a place's current count.
  void refresh(int d) {
    const int count = k_[d];
    // A count is never above the sample; the unsigned test also keeps a
    // negative one (the full rebuild's case) from the table.
    const double c = tabulate_ && static_cast<unsigned>(count) <= static_cast<unsigned>(sample_)
                         ? by_count_[count]
                         : island_.coalescence(d, count);
    const double m = count * island_.mig_rate(d);
    o_.coalescence[d] = c;
    o_.migration[d] = m;
    if (!checked_ && !(c >= 0 && c <= DBL_MAX && m >= 0 && m <= DBL_MAX)) fast_ = false;
  }

  // The waiting time of an event, -log(1 - u) / total, is added to the time
  // later, in the order of the events, when the buffer of pending waits is
  // full or the loop is over, and each coalescence's node takes its time
  // then: the same operations on the same values, so the same times bit for
  // bit (nothing in the loop reads a node's time). Left in the event itself,
  // the chain of the log, the division and the sum held up the instructions
  // of the event behind it; gathered, the logs of many events overlap. A wait
  // without a node writes its time to a spare cell, so that settling them
  // takes no branch.
  void add_wait(double u, double total) {
    if (pending_ == PENDING_WAITS) settle_waits();
    pending_u_[pending_] = u;
    pending_total_[pending_] = total;
    time_of_[pending_] = &spare_time_;
    ++pending_;
  }
  void settle_waits() {
    const int pending = pending_;  // the stores through time_of_ may alias it, as far as the compiler knows
    double time = time_;
    for (int i = 0; i < pending; ++i) {
      time += -log(1 - pending_u_[i]) / pending_total_[i];
      *time_of_[i] = time;
    }
    time_ = time;
    pending_ = 0;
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
    add_wait(unif_rand(), total);
    o_.cumulative[2 * o_.count] = o_.cumulative[2 * o_.count + 1] = HUGE_VAL;
    const double u = unif_rand();
    const int s = lone_alike_ && crowded_ == 0
                      ? choose_lone_slot(o_.cumulative, o_.count, total, u)
                      : choose_padded_slot(o_.cumulative, 2 * o_.count, total, u);
    const unsigned slot = static_cast<unsigned>(s);  // never negative: a shift, not a division
    event = {o_.deme_at[slot >> 1], static_cast<int>(slot >> 1), (slot & 1u) != 0};
    return true;
  }

  // Every deme's rates rebuilt, normalised and scanned from the first slot.
  void choose_by_rebuild(Event &event) {
    const double total = island_.fill_event_rates(k_, rates_);
    add_wait(unif_rand(), total);
    const int slot = choose_slot(rates_, unif_rand());
    event = {slot / 2, -1, slot % 2 == 1};
  }

  // A deme's lineages are wanted after the next draw; in a large island they
  // have left the cache since the deme's last event.
  static Node **prefetched(Node **lineages) {
    TARNWICK_PREFETCH(lineages, 0);
    return lineages;
  }

  // The destination first, uniform over the other demes, then the migrant;
  // it is appended after the destination's lineages and the source's last
  // lineage fills the gap it leaves. False when the destination cannot grow.
  // `at` is the source's position among the occupied demes.
  template <bool EveryPlace>
  bool migrate(int d, int at) {
    // A lone lineage's array is seldom read (see hand_over below).
    Node **source = Island::hands_over_arrays && !EveryPlace && k_[d] == 1
                        ? nullptr
                        : prefetched(island_.lineages_of(d));
    const int from_id = island_.id(d);
    int to_id;
    do to_id = draw_index(island_.npop());
    while (to_id == from_id);
    const int to = island_.place_of(to_id);
    // A lone lineage that moves to an empty deme takes its array along when
    // the policy can hand arrays over: neither array is read or written (the
    // destination's, in a large island, is seldom in the cache); in a small
    // one with every place in the index, every array is at hand, and the
    // test would only be one more branch that the counts decide.
    const bool hand_over =
        Island::hands_over_arrays && !EveryPlace && k_[d] == 1 && k_[to] == 0;
    Node **destination = nullptr;
    if (!hand_over) {
      destination = island_.lineages(to, k_[to] + 1);
      if (destination != nullptr) TARNWICK_PREFETCH(destination + k_[to], 1);
    }
    const int migrant = draw_index(k_[d]);  // drawn even when it can only be 0
    if (hand_over) {
      if constexpr (Island::hands_over_arrays) island_.hand_over(d, to);
      k_[d] = 0;
      k_[to] = 1;
    } else {
      if (destination == nullptr) return false;
      if (source == nullptr) source = island_.lineages_of(d);
      crowded_ += (k_[to] == 1) - (k_[d] == 2);  // the destination reaches two, the source leaves two
      destination[k_[to]++] = source[migrant];
      source[migrant] = source[--k_[d]];
    }
    if (EveryPlace && fast_) {
      refresh(d);
      refresh(to);
      mark_stale(o_, d < to ? d : to);
    } else if (fast_) {
      const auto id = [this](int place) { return island_.id(place); };
      const bool lone_move = k_[d] == 0 && k_[to] == 1;
      if (lone_move && lone_alike_ && crowded_ == 0) {
        // Without a deme of two or more lineages, every occupied deme holds
        // one lineage, so the same pair of rates as those that left and
        // arrived: the sums stay as they are. The pair goes with the
        // lineage (the rates of an empty deme are not read before it has
        // lineages again, and then refreshed). A run of such slides, the
        // most common move in a large island, leaves the positions of the
        // demes passed to be set once after it.
        o_.coalescence[to] = o_.coalescence[d];
        o_.migration[to] = o_.migration[d];
        slide_deme_from(o_, d, at, to, id);
        positions_stale_ = true;
        island_.release(d);
        return true;
      }
      const RatePair left = {o_.coalescence[d], o_.migration[d]};
      refresh(d);
      refresh(to);
      fresh_positions();
      if (lone_move) {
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
  void coalesce(int d, int at, Node **in_deme) {
    const int count = k_[d];
    const int a = draw_index(count);
    int b;
    do b = draw_index(count);
    while (b == a);
    Node *const node = island_.new_node(d, next_);
    time_of_[pending_ - 1] = &node->time;  // this event's wait, the last drawn
    in_deme[a]->parent = node;
    in_deme[b]->parent = node;
    node->child[0] = in_deme[a];
    node->child[1] = in_deme[b];
    in_deme[a] = node;
    in_deme[b] = in_deme[count - 1];
    k_[d] = count - 1;
    crowded_ -= count == 2;
    --lineages_;
    if (fast_) {
      refresh(d);
      mark_stale(o_, at);  // its position, up to date or not in o_.position
    }
  }

  // The positions of the occupied demes brought up to date after slides.
  void fresh_positions() {
    if (positions_stale_) {
      restore_positions(o_);
      positions_stale_ = false;
    }
  }

  Island &island_;
  int *const k_;
  int *const next_;
  OccupiedDemes &o_;
  double *const rates_;
  double *const by_count_;
  LoopScratch &scratch_;
  const int sample_;
  const bool tabulate_;
  bool checked_ = false;  // every rate known finite and not negative
  bool fast_ = true;      // the occupied demes' sums decide the events
  bool lone_alike_ = false;  // every deme of one lineage has the same rates
  // Every place in the index at its own position, empty or not, in an island
  // of a few demes crowded with lineages: an empty deme adds its rates of no
  // lineage (0 or -0, which leave every sum as it is, bit for bit) and its
  // slots have no width, so the same slot is chosen; and no event shifts the
  // index, inserts or removes a deme, or asks whether it must (branches that
  // the counts decide, and the processor cannot foresee).
  bool every_place_ = false;
  enum { EVERY_PLACE_LIMIT = 8 };
  int crowded_ = 0;          // places holding two lineages or more
  bool positions_stale_ = false;  // slides left o_.position out of date
  int lineages_ = 0;
  double time_ = 0;  // the time up to the pending waits
  enum { PENDING_WAITS = 256 };
  int pending_ = 0;  // waits drawn, not yet added to time_
  double pending_u_[PENDING_WAITS];
  double pending_total_[PENDING_WAITS];
  double *time_of_[PENDING_WAITS];  // where each wait's time goes
  double spare_time_;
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
  if constexpr (Island::keeps_scratch) {
    LoopScratch &kept = island.kept_scratch();
    return kept.hold(places, sample) ? EventLoop<Island>(island, kept, sample).run(root)
                                     : STATUS_OUT_OF_MEMORY;
  }
  LoopScratch scratch = LoopScratch::allocate(places, sample);
  const Status status =
      scratch.ok() ? EventLoop<Island>(island, scratch, sample).run(root) : STATUS_OUT_OF_MEMORY;
  scratch.release();
  return status;
}

}  // namespace genealogy

#endif
