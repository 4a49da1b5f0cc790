// The mutation parameters of one locus of a data set, drawn around the data
// set's own: a gamma distribution with the data set's value as its mean and a
// given shape, so that loci evolve at different rates (and, under the
// generalized stepwise model, with different P). R's rgamma(shape, scale)
// draws them, with scale = mean / shape.
#include <Rmath.h>

#include <math.h>

#include "mutation/mutations.h"

namespace {

bool varies(double shape) { return shape > 0 && isfinite(shape); }

}  // namespace

double locus_mutation_rate(double mean, double shape) {
  if (!varies(shape) || !(mean > 0)) return mean;
  return Rf_rgamma(shape, mean / shape);
}

double locus_gsm_p(double mean, double shape) {
  if (!varies(shape) || !(mean > 0)) return mean;
  // The gamma law truncated to [0, 1): drawn again until below 1. A gamma
  // law's median lies below its mean, so with a mean below 1 more than half
  // the draws qualify; the callers refuse a scale that is not finite.
  double p;
  do p = Rf_rgamma(shape, mean / shape);
  while (!(p < 1));
  return p;
}
