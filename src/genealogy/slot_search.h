// The vectorised search for the slot of an event among the cumulative rates
// of the occupied demes, which answers as the reference scan's quotients do.
#ifndef TARNWICK_GENEALOGY_SLOT_SEARCH_H
#define TARNWICK_GENEALOGY_SLOT_SEARCH_H

#include <string.h>

namespace genealogy {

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

// The first slot that passes the exact test, found from a guess `s` that
// lies at or next to it (any guess gives the right slot, a far one slowly;
// the quotients are non-decreasing). The guess is the answer when its entry
// lies clear above the target and the entry before it clear below, by more
// than the roundings of the product, of the bounds and of the quotient can
// bridge (a relative 2^-48 against three roundings of 2^-53 each): almost
// always, with one compare each. Otherwise the exact tests move it.
inline int settle_slot(const double *cumulative, int slots, double total, double u, int s) {
  const int last = slots - 1;
  const double target = u * total;
  if (target >= 0x1p-900) {
    const bool above = s == last || cumulative[s] > target * (1 + 0x1p-48);
    const bool below = s == 0 || cumulative[s - 1] < target * (1 - 0x1p-48);
    if (above && below) return s;
  }
  while (s < last && !reaches(cumulative[s], target, total, u)) ++s;
  while (s > 0 && reaches(cumulative[s - 1], target, total, u)) --s;
  return s;
}

// The event loop's search for the first slot s with u <= R[s] / total, where
// R[s] / total is exactly the quotient of the full rebuild (the last entry is
// total / total = 1, as the forced 1.0). The quotients are non-decreasing, so
// a search on u * total lands at or next to that slot, and the exact test
// moves it to the first slot that passes. The cumulative array is padded past
// its `slots` entries with at least two +inf (so up to a multiple of four): a
// short array is counted below the target with no scalar tail, a longer one
// halved without a branch that the deviate decides. The last entry, the
// total, is never below u * total (u < 1), so it may be counted with the
// others. Counting is
// longer but has no chain of dependent loads: up to 64 slots (20 demes
// of 200 genes, W1's 40 slots) it takes less time than halving.
inline int choose_padded_slot(const double *cumulative, int slots, double total, double u) {
  const double target = u * total;
  int s;
  if (slots <= 64) {
    s = count_below(cumulative, (slots + 3) & ~3, target);
  } else {
    const double *base = cumulative;
    int width = slots;
    while (width > 1) {
      const int half = width / 2;
      base = base[half] < target ? base + half : base;
      width -= half;
    }
    s = static_cast<int>(base - cumulative) + (*base < target);
  }
  return settle_slot(cumulative, slots, total, u, s);
}

// The search when every one of the `demes` occupied demes holds a single
// lineage of one migration rate: each coalescence slot has zero width and
// the cumulative rates grow by one rate per deme, so the deviate's share of
// the demes points at the migration slot, up to the sums' rounding.
inline int choose_lone_slot(const double *cumulative, int demes, double total, double u) {
  int deme = static_cast<int>(u * demes);
  if (deme >= demes) deme = demes - 1;
  return settle_slot(cumulative, 2 * demes, total, u, 2 * deme + 1);
}

}  // namespace genealogy

#endif
