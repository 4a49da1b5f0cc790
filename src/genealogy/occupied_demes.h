// The incremental index of the demes that hold lineages: their places in
// increasing deme index, their cached rates and the cumulative sums of those
// rates, summed again only from the first position an event made stale.
#ifndef TARNWICK_GENEALOGY_OCCUPIED_DEMES_H
#define TARNWICK_GENEALOGY_OCCUPIED_DEMES_H


namespace genealogy {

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
    // Positions p + 1 ... start each take the deme of the position below;
    // going down, the last change seen is the lowest, and the lowest position
    // of all, which `to` takes, is checked last.
    RatePair held = left;  // what position p held before the move
    for (; p > 0 && id(o.deme_at[p - 1]) > to_id; --p) {
      const int d = o.deme_at[p - 1];
      const RatePair moving = {o.coalescence[d], o.migration[d]};
      if (!same_rates(moving, held)) first_changed = p;
      held = moving;
      o.deme_at[p] = d;
      o.position[d] = p;
    }
    if (!same_rates(arrived, held)) first_changed = p;
  }
  o.deme_at[p] = to;
  o.position[to] = p;
  mark_stale(o, first_changed);
}

// The move of move_deme when every deme passed over, the one that left and
// the one that arrived hold one and the same pair of rates: only the order
// changes, and nothing needs summing again. It starts from the position `p`
// that the leaving deme `from` holds and updates the order alone: the
// positions of the demes it passes are left out of date (the leaving deme's
// -1 and the new deme's own are set) until restore_positions() sets them
// again, which a run of slides needs once. So a slide stores one int per
// deme passed instead of two.
template <typename IdOf = SameIndex>
inline void slide_deme_from(OccupiedDemes &o, int from, int p, int to, IdOf id = IdOf()) {
  int *const deme_at = o.deme_at;  // a local: the stores could alias the record, as far as the compiler knows
  const int count = o.count;
  const int to_id = id(to);
  if (to_id > id(from)) {
    for (; p + 1 < count && id(deme_at[p + 1]) < to_id; ++p) deme_at[p] = deme_at[p + 1];
  } else {
    for (; p > 0 && id(deme_at[p - 1]) > to_id; --p) deme_at[p] = deme_at[p - 1];
  }
  deme_at[p] = to;
  o.position[from] = -1;
  o.position[to] = p;
}

// Every occupied deme's position from the order.
inline void restore_positions(OccupiedDemes &o) {
  for (int p = 0; p < o.count; ++p) o.position[o.deme_at[p]] = p;
}

// Sums the stale tail again; every entry before it is what the full rebuild
// would give, since the terms before it did not change. Returns the total,
// the last sum (0 without an occupied deme).
// The arrays are read into locals first: the compiler cannot tell that the
// stores of the sums leave the record's own fields alone.
inline double update_cumulative(OccupiedDemes &o) {
  const int count = o.count;
  const int *const deme_at = o.deme_at;
  const double *const coalescence = o.coalescence;
  const double *const migration = o.migration;
  double *const sums = o.cumulative;
  const int from = o.stale_from;
  double cumulative = from > 0 ? sums[2 * from - 1] : 0;
  for (int p = from; p < count; ++p) {
    const int d = deme_at[p];
    cumulative += coalescence[d];
    sums[2 * p] = cumulative;
    cumulative += migration[d];
    sums[2 * p + 1] = cumulative;
  }
  o.stale_from = count;
  // The last sum, summed or loaded above, straight from the register: its
  // reload from the store would stand between the sums and the search.
  return cumulative;
}

}  // namespace genealogy

#endif
