// SimulateIslandModel: the statistics table "sim_stats.out" simulated under
// the island model for the parameter values of the prior file. For every data
// set it builds nloci structured-coalescent genealogies, throws mutations
// along them, computes each locus's statistics and writes one line of their
// multilocus summary.
#include <R_ext/Print.h>
#include <R_ext/Random.h>

#include <stdlib.h>

#include "common/records.h"
#include "entry/run_core.h"
#include "entry/run_support.h"
#include "entry/prior_file.h"
#include "entry/routines.h"
#include "genealogy/builders.h"
#include "mutation/mutations.h"
#include "statistics/statistics.h"
#include "statistics/statistics_scratch.h"

namespace {

const char ROUTINE[] = "SimulateIslandModel";
const char TABLE_FILE_NAME[] = "sim_stats.out";

// A negative count of data sets would only be found by the prior file's line
// count, and loci below 1 leave every statistic 0/0: both are refused by
// name before the prior file is looked at.
bool island_arguments_valid(const IslandParams &params) {
  if (params.nsets < 0) {
    Rprintf("%s: nsets is %d but must be at least 0... Please check the arguments\n", ROUTINE,
            params.nsets);
    return false;
  }
  if (!sample_arguments_valid(ROUTINE, params.npop, params.nsampled, params.sample_size))
    return false;
  if (params.nloci < 1) {
    Rprintf("%s: nloci is %d but must be at least 1... Please check the arguments\n", ROUTINE,
            params.nloci);
    return false;
  }
  if (params.model < 0 || params.model > 2) {
    Rprintf("%s: model is %d but must be 0 (infinite alleles), 1 (K alleles) or 2 "
            "(stepwise)... Please check the arguments\n",
            ROUTINE, params.model);
    return false;
  }
  return true;
}

// One locus: genealogy, mutations from the root down, statistics. Every pool
// node has null links once the pools are allocated, and a genealogy sets
// links only on its own nodes, which the mutation walk clears as it leaves
// them: the pools are as the builder needs them for the next locus at the
// cost of the sample, not of npop full pools.
WorkerStatus simulate_locus(const IslandParams &params, LocusStats *stats,
                            StatisticsScratch *scratch, InterruptCheck *interrupts) {
  GeneNode *const root = build_island_genealogy(params, interrupts);
  // The sample is never empty here: no root is a failed allocation or Ctrl-C.
  if (root == nullptr) return interrupts->requested ? WORKER_INTERRUPTED : WORKER_OUT_OF_MEMORY;
  k_iam = 0;
  root->allele = 0;
  const WorkerStatus placed =
      place_island_mutations_by_rule(params, root, BRANCH_TRUNCATED, interrupts);
  if (placed != WORKER_OK) return placed;
  return locus_statistics(params, stats, scratch);
}

// The data-set loop. A failed read, a failed locus or Ctrl-C ends it; the
// lines already written stay.
void simulate_data_sets(IslandParams params, LocusStats *loci, StatisticsScratch *scratch) {
  InterruptCheck interrupts = {0, 0};
  const long genes = static_cast<long>(params.nsampled) * params.sample_size;
  LocusStats summary;
  for (int set = 0; set < params.nsets; ++set) {
    if (!read_prior_values(&params)) return;
    for (int d = 0; d < params.npop; ++d) deme[d].mig_rate = params.mig_rate;
    for (int l = 0; l < params.nloci; ++l) {
      WorkerStatus status = interrupt_requested_after(&interrupts, genes) ? WORKER_INTERRUPTED
                                                                          : WORKER_OK;
      if (status == WORKER_OK) status = simulate_locus(params, &loci[l], scratch, &interrupts);
      if (status != WORKER_OK) {
        report_worker_status(ROUTINE, status, TABLE_FILE_NAME);
        return;
      }
    }
    compute_multilocus_statistics(params, &summary, loci);
    write_outputs(summary);
    if (ferror(outfile)) return;  // reported when the table is closed
  }
}

// Everything that can fail is tried before the table is opened, so a refused
// call leaves an existing table as it was.
void run_island_model(IslandParams params) {
  if (!island_arguments_valid(params)) return;
  if (!check_prior_file(params)) return;
  const int capacity = pool_capacity(params.nsampled, params.sample_size);
  // The demes come first: their check of the memory within reach also covers
  // the locus array.
  deme = run_core::allocate_demes<DemeRecord>(params.npop, params.nsampled, params.sample_size,
                                              capacity, params.nloci * sizeof(LocusStats));
  LocusStats *const loci =
      deme != nullptr ? static_cast<LocusStats *>(malloc(sizeof(LocusStats) * params.nloci))
                      : nullptr;
  if (loci == nullptr) {
    report_worker_status(ROUTINE, WORKER_OUT_OF_MEMORY, TABLE_FILE_NAME);
  } else if ((outfile = fopen(TABLE_FILE_NAME, "w")) == nullptr) {
    Rprintf("Can't open %s for output!\n", TABLE_FILE_NAME);
  } else {
    fputs(STATS_TABLE_HEADER, outfile);
    // Grown by the loci as they need it, freed on every way out.
    StatisticsScratch scratch;
    simulate_data_sets(params, loci, &scratch);
    close_output(outfile, TABLE_FILE_NAME);
    outfile = nullptr;
  }
  run_core::free_demes(deme, params.npop);
  deme = nullptr;
  free(loci);
  close_prior_file();
}

}  // namespace

void SimulateIslandModel(const int *nsets, const int *model, const int *npop,
                         const int *nloci, const int *nsampled, const int *sample_size) {
  GetRNGstate();
  IslandParams params = {};
  params.nsets = *nsets;
  params.model = *model;
  params.k_alleles = DEFAULT_K_ALLELES;
  params.npop = *npop;
  params.nloci = *nloci;
  params.nsampled = *nsampled;
  params.sample_size = *sample_size;
  run_island_model(params);
  PutRNGstate();
}
