// The Poisson number of mutations on one branch, shared by both placers.
#ifndef TARNWICK_MUTATION_BRANCH_COUNT_H
#define TARNWICK_MUTATION_BRANCH_COUNT_H

#include <Rmath.h>

#include <limits.h>
#include <math.h>

namespace mutations {

// Rf_rpois(mu). A mean of exactly 0 (most branches under the truncated rule)
// gives 0 without touching the generator, so the call is left out there: the
// deviate and R's random state afterwards are those of the call. A negative
// or NaN mean still goes to R, which says what it makes of it. The
// benchmarks' counting build defines TARNWICK_COUNT_EVERY_POISSON, so that
// their floor still makes every call of the run.
inline double poisson_deviate(double mu) {
#ifndef TARNWICK_COUNT_EVERY_POISSON
  if (mu == 0) return 0;
#endif
  return Rf_rpois(mu);
}

// The mean is the branch length cut to a whole number toward zero, and only
// then times the rate (the rule of the .C runs), or with `exact` the branch
// length itself times the rate (the coalescent's). One deviate is asked for
// every branch, whatever its mean (see poisson_deviate). Returns -1 when the deviate is not finite
// or exceeds the range of an int; a deviate below 1 is no mutation.
inline int branch_mutation_count(double parent_time, double child_time, double mut_rate,
                                 bool exact = false) {
  const double length = parent_time - child_time;
  const double count = poisson_deviate((exact ? length : trunc(length)) * mut_rate);
  if (!isfinite(count) || count > INT_MAX) return -1;
  if (count < 1) return 0;  // also keeps a negative deviate from the int conversion
  return static_cast<int>(count);
}

}  // namespace mutations

#endif
