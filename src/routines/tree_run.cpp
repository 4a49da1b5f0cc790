// SimulateCoalescentTree: replicate genealogies of a sample from an island of
// demes of size N exchanging migrants at rate m, a two-state marker thrown
// along each, and one line of "tmp.dat" per replicate with the number of
// state-0 genes (the ancestor's state) in each sampled deme.
#include <R_ext/Print.h>
#include <R_ext/Random.h>

#include <math.h>
#include <stdlib.h>

#include "common/records.h"
#include "routines/routines.h"
#include "genealogy/migration_rule.h"
#include "routines/arguments.h"
#include "routines/deme_pools.h"
#include "routines/messages.h"
#include "genealogy/builders.h"
#include "mutation/mutations.h"
#include "statistics/statistics.h"

namespace {

const char ROUTINE[] = "SimulateCoalescentTree";
const char OUTPUT_FILE_NAME[] = "tmp.dat";

bool rate_valid(const char *name, double rate) {
  if (isfinite(rate) && rate >= 0) return true;
  Rprintf("%s: %s must be finite and not negative... Please check the arguments\n", ROUTINE,
          name);
  return false;
}

// Settings under which the event loop could never end are refused: event
// rates that overflow leave no event to choose, waiting times that overflow
// leave branches without a length, no migration between several
// sampled demes leaves lineages that can never meet, and migration out of a
// single deme has nowhere to go.
bool tree_arguments_valid(const TreeParams &params) {
  if (!sample_arguments_valid(ROUTINE, params.npop, params.nsampled, params.sample_size))
    return false;
  if (params.nrep < 0) {
    Rprintf("%s: nrep is %d but must be at least 0... Please check the arguments\n", ROUTINE,
            params.nrep);
    return false;
  }
  if (params.deme_size < 1) {
    Rprintf("%s: deme_size is %.0f but must be at least 1... Please check the arguments\n",
            ROUTINE, params.deme_size);
    return false;
  }
  if (!rate_valid("mig_rate", params.mig_rate) || !rate_valid("mut_rate", params.mut_rate))
    return false;
  // The rule of every run (migration_problem), the rates' half first.
  const double lineages = static_cast<double>(params.nsampled) * params.sample_size;
  MigrationProblem problem = migration_rates_problem(params.mig_rate, lineages);
  if (problem == MIGRATION_OK)
    problem = migration_demes_problem(params.mig_rate, params.npop, params.nsampled);
  // A value that is not finite or negative was refused above.
  if (problem == MIGRATION_OK || problem == MIGRATION_INVALID) return true;
  Rprintf("%s: mig_rate %s... Please check the arguments\n", ROUTINE,
          migration_problem_words(problem));
  return false;
}

// The mutation walk clears the links of the genealogy as it leaves its
// nodes, so the pools are as fresh ones for the next replicate.
Status simulate_replicate(const TreeParams &params, InterruptCheck *interrupts) {
  TreeNode *root = nullptr;
  const Status built = build_tree_genealogy(population, params, interrupts, &root);
  if (built != STATUS_OK) return built;
  root->state = 0;
  const Status placed = place_binary_mutations_clearing_links(params, root);
  if (placed == STATUS_OK) write_tree_line(outputfile, population, params.nsampled);
  return placed;
}

// Memory is taken before "tmp.dat" is opened, so that a run that cannot get
// it leaves the output of an earlier run as it was. The pools are allocated
// once per call, not per replicate: allocation draws nothing, and clearing
// the links of the last genealogy gives the next replicate pools in the same
// state as fresh ones, as far as the builder can see.
Status run_tree(const TreeParams &params) {
  const int capacity = pool_capacity(params.nsampled, params.sample_size);
  population = deme_pools::allocate_demes<PopRecord>(params.npop, params.nsampled,
                                                   params.sample_size, capacity, 0);
  Status status = STATUS_OK;
  if (population == nullptr) {
    status = STATUS_OUT_OF_MEMORY;
    report_status(ROUTINE, status, OUTPUT_FILE_NAME);
  } else if ((outputfile = fopen(OUTPUT_FILE_NAME, "w")) == nullptr) {
    status = STATUS_FILE_ERROR;
    Rprintf("Can't open %s for output!\n", OUTPUT_FILE_NAME);
  } else {
    for (int d = 0; d < params.npop; ++d) {
      population[d].deme_size = params.deme_size;
      population[d].mig_rate = params.mig_rate;
    }
    InterruptCheck interrupts = {0, 0};
    const long genes = static_cast<long>(params.nsampled) * params.sample_size;
    for (int rep = 0; rep < params.nrep && status == STATUS_OK; ++rep) {
      status = interrupt_requested_after(&interrupts, genes) ? STATUS_INTERRUPTED
                                                             : simulate_replicate(params, &interrupts);
      report_status(ROUTINE, status, OUTPUT_FILE_NAME);
      if (status == STATUS_OK && ferror(outputfile)) status = STATUS_FILE_ERROR;
    }
    const Status closed = close_output(outputfile, OUTPUT_FILE_NAME);
    if (status == STATUS_OK) status = closed;
    outputfile = nullptr;
  }
  deme_pools::free_demes(population, params.npop);
  population = nullptr;
  return status;
}

}  // namespace

// The arguments are checked, and the memory taken, before "tmp.dat" is
// opened: a refused call leaves the output of an earlier run as it was.
Status run_coalescent_tree(TreeParams params) {
  if (!tree_arguments_valid(params)) return STATUS_BAD_SETTINGS;
  return run_tree(params);
}

void SimulateCoalescentTree(const int *npop, const int *deme_size, const double *mig_rate,
                            const double *mut_rate, const int *nsampled,
                            const int *sample_size, const int *nrep) {
  GetRNGstate();
  TreeParams params = {};
  params.npop = *npop;
  params.deme_size = *deme_size;
  params.mig_rate = *mig_rate;
  params.mut_rate = *mut_rate;
  params.nsampled = *nsampled;
  params.sample_size = *sample_size;
  params.nrep = *nrep;
  (void)run_coalescent_tree(params);
  PutRNGstate();
}
