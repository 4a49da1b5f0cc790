// The checks of the sample arguments that both .C routines make, and the
// capacity of their node pools.
#include "routines/arguments.h"

#include <R_ext/Print.h>

#include <limits.h>

int sample_arguments_valid(const char *routine, int npop, int nsampled, int sample_size) {
  if (npop < 1) {
    Rprintf("%s: npop is %d but must be at least 1... Please check the arguments\n", routine,
            npop);
    return 0;
  }
  if (nsampled < 1 || nsampled > npop) {
    Rprintf("%s: nsampled is %d but must lie between 1 and npop (%d)... Please check the "
            "arguments\n",
            routine, nsampled, npop);
    return 0;
  }
  if (sample_size < 1) {
    Rprintf("%s: sample_size is %d but must be at least 1... Please check the arguments\n",
            routine, sample_size);
    return 0;
  }
  const long long capacity = 2LL * sample_size * nsampled - 1;
  if (capacity > INT_MAX) {
    Rprintf("%s: a sample of %d demes of %d genes is too large... Please check the "
            "arguments\n",
            routine, nsampled, sample_size);
    return 0;
  }
  return 1;
}

// Doubled in 64 bits: 2n - 1 may be INT_MAX itself, where 2n is not an int.
int pool_capacity(int nsampled, int sample_size) {
  return static_cast<int>(2LL * (sample_size * nsampled) - 1);
}
