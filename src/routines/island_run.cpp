// SimulateIslandModel: the statistics table "sim_stats.out" simulated under
// the island model for the parameter values of the prior file. For every data
// set it builds nloci structured-coalescent genealogies, throws mutations
// along them, computes each locus's statistics and writes one line of their
// multilocus summary.
#include <R_ext/Print.h>
#include <R_ext/Random.h>

#include <stdlib.h>

#include "common/buffer.h"
#include "common/gene_sample.h"
#include "common/records.h"
#include "genealogy/migration_rule.h"
#include "routines/arguments.h"
#include "routines/deme_pools.h"
#include "routines/messages.h"
#include "routines/prior_file.h"
#include "routines/routines.h"
#include "genealogy/builders.h"
#include "mutation/mutations.h"
#include "statistics/statistics.h"
#include "statistics/statistics_scratch.h"

using tarnwick::Buffer;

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

// What a run works on. The deme array, the label counter and the two files
// are the library's globals, which this routine owns for the length of the
// call; the workers are handed them.
struct IslandRun {
  DemeRecord *demes = nullptr;
  LocusStats *loci = nullptr;
  Buffer<int> counts;         // the sample of every locus: the first nsampled demes
  Buffer<GeneNode *> genes;
  StatisticsScratch scratch;  // grown by the loci as they need it
  InterruptCheck interrupts = {0, 0};
};

// The statistics' view of the sampled genes, the first n_sampled nodes of
// each sampled deme's pool.
bool describe_sample(IslandRun &run, const IslandParams &params) {
  const size_t demes = static_cast<size_t>(params.nsampled);
  if (!run.counts.resize(demes) || !run.genes.resize(demes)) return false;
  for (size_t j = 0; j < demes; ++j) {
    run.counts[j] = run.demes[j].n_sampled;
    run.genes[j] = run.demes[j].nodes;
  }
  return true;
}

// One locus: genealogy, mutations from the root down, statistics. Every pool
// node has null links once the pools are allocated, and a genealogy sets
// links only on its own nodes, which the mutation walk clears as it leaves
// them: the pools are as the builder needs them for the next locus at the
// cost of the sample, not of npop full pools.
Status simulate_locus(IslandRun &run, const IslandParams &params, LocusStats *stats) {
  GeneNode *root = nullptr;
  const Status built = build_island_genealogy(run.demes, params, &run.interrupts, &root);
  if (built != STATUS_OK) return built;
  k_iam = 0;
  root->allele = 0;
  const MutationPlacement placement = {BRANCH_TRUNCATED, 0, 1, &run.interrupts, &k_iam};
  const Status placed = place_mutations(params, root, &placement);
  if (placed != STATUS_OK) return placed;
  return sample_statistics(GeneSample{params.nsampled, run.counts.data, run.genes.data}, stats,
                           &run.scratch);
}

// The data-set loop. A failed read, a failed locus or Ctrl-C ends it; the
// lines already written stay.
Status simulate_data_sets(IslandRun &run, IslandParams params) {
  const long genes = static_cast<long>(params.nsampled) * params.sample_size;
  LocusStats summary;
  for (int set = 0; set < params.nsets; ++set) {
    const Status read = read_prior_values(&params);
    if (read != STATUS_OK) return read;
    for (int d = 0; d < params.npop; ++d) run.demes[d].mig_rate = params.mig_rate;
    for (int l = 0; l < params.nloci; ++l) {
      const Status status = interrupt_requested_after(&run.interrupts, genes)
                                ? STATUS_INTERRUPTED
                                : simulate_locus(run, params, &run.loci[l]);
      if (status != STATUS_OK) {
        report_status(ROUTINE, status, TABLE_FILE_NAME);
        return status;
      }
    }
    compute_multilocus_statistics(params, &summary, run.loci);
    write_stats_line(outfile, &summary);
    if (ferror(outfile)) return STATUS_FILE_ERROR;  // reported when the table is closed
  }
  return STATUS_OK;
}

// Everything that can fail is tried before the table is opened, so a refused
// call leaves an existing table as it was.
Status simulate_island_table(const IslandParams &params) {
  const int capacity = pool_capacity(params.nsampled, params.sample_size);
  IslandRun run;
  // The demes come first: their check of the memory within reach also covers
  // the locus array.
  deme = deme_pools::allocate_demes<DemeRecord>(params.npop, params.nsampled, params.sample_size,
                                              capacity, params.nloci * sizeof(LocusStats));
  run.demes = deme;
  run.loci = deme != nullptr && describe_sample(run, params)
                 ? static_cast<LocusStats *>(malloc(sizeof(LocusStats) * params.nloci))
                 : nullptr;
  Status status = STATUS_OK;
  if (run.loci == nullptr) {
    status = STATUS_OUT_OF_MEMORY;
    report_status(ROUTINE, status, TABLE_FILE_NAME);
  } else if ((outfile = fopen(TABLE_FILE_NAME, "w")) == nullptr) {
    status = STATUS_FILE_ERROR;
    Rprintf("Can't open %s for output!\n", TABLE_FILE_NAME);
  } else {
    fputs(STATS_TABLE_HEADER, outfile);
    status = simulate_data_sets(run, params);
    const Status closed = close_output(outfile, TABLE_FILE_NAME);
    if (status == STATUS_OK) status = closed;
    outfile = nullptr;
  }
  deme_pools::free_demes(deme, params.npop);
  deme = nullptr;
  free(run.loci);
  return status;
}

}  // namespace

Status run_island_model(IslandParams params) {
  if (!island_arguments_valid(params)) return STATUS_BAD_SETTINGS;
  Status status = check_prior_file(params);
  if (status == STATUS_OK) status = simulate_island_table(params);
  close_prior_file();
  return status;
}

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
  (void)run_island_model(params);
  PutRNGstate();
}
