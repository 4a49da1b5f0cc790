// SimulateCoalescentTree: replicate genealogies of a sample from an island of
// demes of size N exchanging migrants at rate m, a two-state marker thrown
// along each, and one line of "tmp.dat" per replicate with the number of
// state-0 genes (the ancestor's state) in each sampled deme.
#include <R_ext/Print.h>
#include <R_ext/Random.h>

#include <math.h>
#include <stdlib.h>

#include "common/records.h"
#include "entry/routines.h"
#include "entry/run_support.h"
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
  const double lineages = static_cast<double>(params.nsampled) * params.sample_size;
  if (!migration_rate_representable(params.mig_rate, lineages)) {
    Rprintf("%s: mig_rate is too large for the sample... Please check the arguments\n",
            ROUTINE);
    return false;
  }
  if (!migration_times_representable(params.mig_rate, lineages)) {
    Rprintf("%s: mig_rate is too small for the times to stay finite... Please check the "
            "arguments\n",
            ROUTINE);
    return false;
  }
  if (params.mig_rate == 0 && params.nsampled >= 2) {
    Rprintf("%s: mig_rate is 0 while several demes are sampled... Please check the "
            "arguments\n",
            ROUTINE);
    return false;
  }
  if (params.mig_rate > 0 && params.npop == 1) {
    Rprintf("%s: mig_rate is positive while the island has a single deme... Please check "
            "the arguments\n",
            ROUTINE);
    return false;
  }
  return true;
}

bool allocate_population(const TreeParams &params, int capacity) {
  const double pool_bytes = capacity * static_cast<double>(sizeof(TreeNode *) + sizeof(TreeNode));
  if (!memory_within_reach(params.npop * (sizeof(PopRecord) + pool_bytes))) return false;
  population = static_cast<PopRecord *>(malloc(sizeof(PopRecord) * params.npop));
  if (population == nullptr) return false;
  for (int i = 0; i < params.npop; ++i) {
    population[i].deme_size = params.deme_size;
    population[i].mig_rate = params.mig_rate;
    population[i].n_sampled = i < params.nsampled ? params.sample_size : 0;
    population[i].nodes = nullptr;
    population[i].lineages = nullptr;
  }
  return true;
}

void free_pools(int npop) {
  for (int i = 0; i < npop; ++i) {
    free(population[i].lineages);
    free(population[i].nodes);
    population[i].lineages = nullptr;
    population[i].nodes = nullptr;
  }
}

// Pools for every deme at full capacity, since lineages migrate into
// unsampled demes too, with every link cleared. They are allocated once per
// call, not per replicate: allocation draws nothing, and clearing the links
// of the last genealogy gives the next replicate pools in the same state as
// fresh ones, as far as the builder can see.
bool allocate_pools(int npop, int capacity) {
  for (int i = 0; i < npop; ++i) {
    population[i].lineages = static_cast<TreeNode **>(malloc(sizeof(TreeNode *) * capacity));
    population[i].nodes = static_cast<TreeNode *>(malloc(sizeof(TreeNode) * capacity));
    if (population[i].lineages == nullptr || population[i].nodes == nullptr) return false;
    for (int j = 0; j < capacity; ++j) {
      population[i].nodes[j].parent = nullptr;
      population[i].nodes[j].child[0] = nullptr;
      population[i].nodes[j].child[1] = nullptr;
    }
  }
  return true;
}

// The mutation walk clears the links of the genealogy as it leaves its
// nodes, so the pools are as fresh ones for the next replicate.
WorkerStatus simulate_replicate(const TreeParams &params) {
  TreeNode *const root = BuildTreeHudson(params);
  if (root == nullptr) return WORKER_OUT_OF_MEMORY;  // the sample is never empty here
  root->state = 0;
  const WorkerStatus placed = place_binary_mutations_clearing_links(params, root);
  if (placed == WORKER_OK) WriteOutputs(params);
  return placed;
}

// Memory is taken before "tmp.dat" is opened, so that a run that cannot get
// it leaves the output of an earlier run as it was.
void run_tree(const TreeParams &params) {
  const int capacity = pool_capacity(params.nsampled, params.sample_size);
  const bool allocated = allocate_population(params, capacity) &&
                         (params.nrep == 0 || allocate_pools(params.npop, capacity));
  if (!allocated) {
    report_out_of_memory(ROUTINE);
  } else if ((outputfile = fopen(OUTPUT_FILE_NAME, "w")) == nullptr) {
    Rprintf("Can't open %s for output!\n", OUTPUT_FILE_NAME);
  } else {
    for (int rep = 0; rep < params.nrep; ++rep) {
      const WorkerStatus status = simulate_replicate(params);
      if (status == WORKER_OUT_OF_MEMORY) report_out_of_memory(ROUTINE);
      if (status == WORKER_OVERFLOW) report_overflow(ROUTINE);
      if (status != WORKER_OK || ferror(outputfile)) break;
    }
    close_output(outputfile, OUTPUT_FILE_NAME);
    outputfile = nullptr;
  }
  if (population != nullptr) {
    free_pools(params.npop);
    free(population);
    population = nullptr;
  }
}

}  // namespace

// The arguments are checked, and the memory taken, before "tmp.dat" is
// opened: a refused call leaves the output of an earlier run as it was.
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
  if (tree_arguments_valid(params)) run_tree(params);
  PutRNGstate();
}
