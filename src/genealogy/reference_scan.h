// The reference rule of the event loop: every deme's cumulative event rates
// rebuilt in deme order, divided by their total, and scanned from the first
// slot. Every faster path of the loop must choose what this chooses, bit for
// bit; the loop itself falls back on it when a rate is not finite.
#ifndef TARNWICK_GENEALOGY_REFERENCE_SCAN_H
#define TARNWICK_GENEALOGY_REFERENCE_SCAN_H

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

}  // namespace genealogy

#endif
