// The working arrays of the event loop, in two allocations: made for one
// genealogy, or kept by a policy from one genealogy to the next.
#ifndef TARNWICK_GENEALOGY_LOOP_SCRATCH_H
#define TARNWICK_GENEALOGY_LOOP_SCRATCH_H

#include <stdlib.h>

#include "genealogy/occupied_demes.h"

namespace genealogy {

// The working arrays of one genealogy, in two allocations (one of ints, one
// of doubles) handed out by name.
struct LoopScratch {
  int *k = nullptr;     // [places]: lineages of a place
  int *next = nullptr;  // [places]: the next free node of a place's pool
  OccupiedDemes occupied = {};  // its arrays: [places] each, cumulative [2 places + 2]
  double *rates = nullptr;      // [2 places]: the full rebuild's quotients
  double *coalescence_of_count = nullptr;  // [sample + 1]: a tabulated rate by count
  int *ints = nullptr;
  double *reals = nullptr;
  // What a kept scratch has room for, and the first `tabulated` counts whose
  // coalescence rates coalescence_of_count still holds for a policy whose
  // rates depend on the count alone and never change (0 for none), with
  // whether those are all finite and not negative.
  int places_room = 0;
  int sample_room = -1;
  int tabulated = 0;
  bool tabulated_in_range = false;

  // Null arrays (and false from ok()) when memory runs out.
  static LoopScratch allocate(int places, int sample) {
    LoopScratch s;
    const size_t p = static_cast<size_t>(places);
    s.ints = static_cast<int *>(malloc(sizeof(int) * 4 * p));
    s.reals = static_cast<double *>(
        malloc(sizeof(double) * (6 * p + 2 + static_cast<size_t>(sample) + 1)));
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
    s.occupied.cumulative = reals(2 * p + 2);  // two for the slot search's padding
    s.coalescence_of_count = reals(static_cast<size_t>(sample) + 1);
    return s;
  }
  bool ok() const { return ints != nullptr && reals != nullptr; }
  // A kept scratch with room for `places` and `sample`: allocated again only
  // when it has less (its table then forgotten). False, and no scratch
  // kept, when memory runs out.
  bool hold(int places, int sample) {
    if (ok() && places <= places_room && sample <= sample_room) return true;
    release();
    LoopScratch grown = allocate(places, sample);
    if (!grown.ok()) {
      grown.release();
      return false;
    }
    *this = grown;
    places_room = places;
    sample_room = sample;
    return true;
  }
  void release() {
    free(ints);
    free(reals);
    ints = nullptr;
    reals = nullptr;
  }
};

}  // namespace genealogy

#endif
