// Argument checks shared by the two routines, and the messages of a run that
// has to stop part-way.
#include "entry/run_support.h"

#include <R_ext/Print.h>

#include <limits.h>
#include <unistd.h>

// Refuses unusable sample sizes, sizes the node pools, weighs a run's memory against the
// machine's, and reports how a run or its output failed. The checks stop at the first failure,
// print one message and return 0, so the later ones can count on positive arguments. pool_capacity
// relies on them having passed.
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
  // The leading 2LL makes the whole product 64-bit: 2^30 genes give 2^31 - 1, exactly INT_MAX, and
  // pass; one more is refused.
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
  // The inner product is still an int, which holds only because accepted samples have at most 2^30
  // genes.
  return static_cast<int>(2LL * (sample_size * nsampled) - 1);
}

int memory_within_reach(double bytes) {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return bytes <= static_cast<double>(pages) * static_cast<double>(page_size);
#endif
  (void)bytes;
  // With the memory size unknown, nothing is refused here.
  return 1;
}

void report_out_of_memory(const char *routine) {
  Rprintf("%s: not enough memory... the run was stopped\n", routine);
}

void report_overflow(const char *routine) {
  Rprintf("%s: a mutation count or an allele left the range of a 32-bit integer... the run "
          "was stopped\n",
          routine);
}

void close_output(FILE *stream, const char *file_name) {
  // Read before fclose, after which the stream may not be touched.
  const bool write_failed = ferror(stream) != 0;
  // fclose stands first so that it runs even after a failed write; its flush can fail too.
  if (fclose(stream) != 0 || write_failed)
    Rprintf("%s: write error, the file is incomplete... Please check the disk\n", file_name);
}
