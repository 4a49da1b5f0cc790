// SimulateIslandModel: the statistics table "sim_stats.out" simulated under
// the island model for the parameter values of the prior file. For every data
// set it builds nloci structured-coalescent genealogies, throws mutations
// along them, computes each locus's statistics and writes one line of their
// multilocus summary.
#include <R_ext/Print.h>
#include <R_ext/Random.h>

#include <stdlib.h>

#include "common/records.h"
#include "entry/run_support.h"
#include "entry/prior_file.h"
#include "entry/routines.h"
#include "genealogy/builders.h"
#include "mutation/mutations.h"
#include "statistics/statistics.h"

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

void free_demes(int npop) {
  if (deme == nullptr) return;
  for (int d = 0; d < npop; ++d) {
    free(deme[d].lineages);
    free(deme[d].nodes);
  }
  free(deme);
  deme = nullptr;
}

// Every deme, sampled or not, gets pools of the full capacity: migrants and
// the nodes of coalescences after migration can land anywhere.
bool allocate_demes(const IslandParams &params, int capacity) {
  const double pool_bytes = capacity * static_cast<double>(sizeof(GeneNode *) + sizeof(GeneNode));
  const double bytes =
      params.npop * (sizeof(DemeRecord) + pool_bytes) + params.nloci * sizeof(LocusStats);
  if (!memory_within_reach(bytes)) return false;
  deme = static_cast<DemeRecord *>(malloc(sizeof(DemeRecord) * params.npop));
  if (deme == nullptr) return false;
  for (int d = 0; d < params.npop; ++d) {
    deme[d].n_sampled = d < params.nsampled ? params.sample_size : 0;
    deme[d].lineages = nullptr;
    deme[d].nodes = nullptr;
  }
  for (int d = 0; d < params.npop; ++d) {
    deme[d].lineages = static_cast<GeneNode **>(malloc(sizeof(GeneNode *) * capacity));
    deme[d].nodes = static_cast<GeneNode *>(malloc(sizeof(GeneNode) * capacity));
    if (deme[d].lineages == nullptr || deme[d].nodes == nullptr) return false;
  }
  return true;
}

void clear_links(int npop, int capacity) {
  for (int d = 0; d < npop; ++d) {
    GeneNode *const pool = deme[d].nodes;
    for (int i = 0; i < capacity; ++i) {
      pool[i].parent = nullptr;
      pool[i].child[0] = nullptr;
      pool[i].child[1] = nullptr;
    }
  }
}

// One locus: genealogy, mutations from the root down, statistics. Every pool
// node has null links once the pools are cleared after allocation, and a
// genealogy sets links only on its own nodes, which the mutation walk clears
// as it leaves them: the pools are as the builder needs them for the next
// locus at the cost of the sample, not of npop full pools.
WorkerStatus simulate_locus(const IslandParams &params, LocusStats *stats) {
  GeneNode *const root = build_tree_Hudson(params);
  if (root == nullptr) return WORKER_OUT_OF_MEMORY;  // the sample is never empty here
  k_iam = 0;
  root->allele = 0;
  const WorkerStatus placed = place_island_mutations_clearing_links(params, root);
  if (placed != WORKER_OK) return placed;
  return locus_statistics(params, stats);
}

void report(WorkerStatus status) {
  if (status == WORKER_OUT_OF_MEMORY) report_out_of_memory(ROUTINE);
  if (status == WORKER_OVERFLOW) report_overflow(ROUTINE);
}

// The data-set loop. A failed read or a failed locus ends it; the lines
// already written stay.
void simulate_data_sets(IslandParams params, int capacity, LocusStats *loci) {
  clear_links(params.npop, capacity);  // once: every locus leaves them cleared
  LocusStats summary;
  for (int set = 0; set < params.nsets; ++set) {
    if (!read_prior_values(&params)) return;
    for (int d = 0; d < params.npop; ++d) deme[d].mig_rate = params.mig_rate;
    for (int l = 0; l < params.nloci; ++l) {
      const WorkerStatus status = simulate_locus(params, &loci[l]);
      if (status != WORKER_OK) {
        report(status);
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
  const bool demes_allocated = allocate_demes(params, capacity);
  LocusStats *const loci =
      demes_allocated ? static_cast<LocusStats *>(malloc(sizeof(LocusStats) * params.nloci))
                      : nullptr;
  if (!demes_allocated || loci == nullptr) {
    report_out_of_memory(ROUTINE);
  } else if ((outfile = fopen(TABLE_FILE_NAME, "w")) == nullptr) {
    Rprintf("Can't open %s for output!\n", TABLE_FILE_NAME);
  } else {
    fputs(STATS_TABLE_HEADER, outfile);
    simulate_data_sets(params, capacity, loci);
    close_output(outfile, TABLE_FILE_NAME);
    outfile = nullptr;
  }
  free_demes(params.npop);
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
