// engine_simulate: the statistics table of a prior, row after row: for every
// locus the genealogy of that locus's sample, mutations from the root down
// under the chosen branch-length rule, and the locus statistics over the
// demes typed at the locus; then the multilocus summary of the row.
//
// With equal sizes, the truncated rule and K = 10 the draws and every
// floating-point operation are those of SimulateIslandModel, so the rows are
// its table's lines before they are printed.
#include "engine/engine.h"

#include <math.h>

#include "common/buffer.h"
#include "common/interrupts.h"
#include "common/memory.h"
#include "engine/locus_layout.h"
#include "engine/locus_genealogy.h"
#include "statistics/group_statistics.h"
#include "statistics/statistics.h"
#include "statistics/statistics_scratch.h"

using tarnwick::Buffer;
using tarnwick::LocusLayout;
using tarnwick::LocusSample;
using tarnwick::shape_usable;

namespace {

// A table being simulated: its loci (LocusLayout) and its working state.
struct Run : LocusLayout {
  Run(const EngineTable &t, const EngineOutputs &o) : table(t), outputs(o) {}
  const EngineTable &table;
  const EngineOutputs &outputs;
  Buffer<GeneNode> pool;
  Buffer<GeneNode *> typed_genes;  // the first gene of each typed deme of a locus
  Buffer<LocusStats> locus_stats;
  Buffer<SizeRangeStats> size_stats;   // per locus, when asked for
  Buffer<int> size_scratch;
  StatisticsScratch statistics_scratch;  // grown by the loci as they need it
  Buffer<double> locus_mutation;       // the loci's own parameters of the row
  Buffer<double> locus_p;
  GroupStatistics groups;  // the deme, pair and spread groups, when asked for
  GenealogySource genealogies;  // the island's or the model's
  InterruptCheck interrupts = {0, 0};
  int last_label = 0;  // the infinite-alleles labels of the current locus
};

int size_at(const EngineTable &t, int d, int l) {
  return t.sizes[static_cast<size_t>(l) * static_cast<size_t>(t.nsampled) + d];
}

double row_p(const EngineTable &t, int row) { return t.gsm_p == nullptr ? 0 : t.gsm_p[row]; }

bool row_can_be_simulated(Run &run, int row) {
  const EngineTable &t = run.table;
  const double mutation = t.mutation[row];
  if (!isfinite(mutation) || mutation < 0) return false;
  if (!shape_usable(t.rate_shape, row, mutation)) return false;
  if (t.model == ENGINE_GSM) {
    const double p = row_p(t, row);
    if (!(p >= 0 && p < 1) || !shape_usable(t.gsm_shape, row, p)) return false;
  }
  return genealogy_source_set_row(run.genealogies, row, t.migration[row], run);
}

bool size_stats_wanted(const Run &run) {
  return run.outputs.size_stats != nullptr || run.outputs.locus_stats != nullptr;
}

Status simulate_locus(Run &run, IslandParams params, int set, int l, LocusStats *stats) {
  const LocusSample &locus = run.loci.data[l];
  const EngineTable &t = run.table;
  params.mut_rate = locus_mutation_rate(t.mutation[set],
                                        t.rate_shape == nullptr ? INFINITY : t.rate_shape[set]);
  const double step_p =
      t.model != ENGINE_GSM
          ? 0
          : locus_gsm_p(row_p(t, set), t.gsm_shape == nullptr ? INFINITY : t.gsm_shape[set]);
  run.locus_mutation[static_cast<size_t>(l)] = params.mut_rate;
  run.locus_p[static_cast<size_t>(l)] = step_p;
  GeneNode *root = nullptr;
  Status status = genealogy_source_build(run.genealogies, run.pool.data, locus, params.mig_rate,
                                         &run.interrupts, &root);
  if (status != STATUS_OK) return status;
  run.last_label = 0;
  root->allele = 0;
  const MutationPlacement placement = {run.table.rule, step_p, 1, &run.interrupts,
                                       &run.last_label};
  status = place_mutations(params, root, &placement);
  if (status != STATUS_OK) return status;
  if (run.outputs.alleles != nullptr) {
    int *const out = run.outputs.alleles + static_cast<size_t>(set) * run.genes_per_set +
                     locus.first_allele;
    for (int g = 0; g < locus.genes; ++g) out[g] = run.pool.data[g].allele;
  }
  // The typed demes' genes lie deme after deme in the pool.
  GeneNode *first = run.pool.data;
  for (int j = 0; j < locus.present; ++j) {
    run.typed_genes[static_cast<size_t>(j)] = first;
    first += locus.counts[j];
  }
  const GeneSample sample = {locus.present, locus.counts, run.typed_genes.data};
  status = sample_statistics(sample, stats, &run.statistics_scratch);
  if (status == STATUS_OK && size_stats_wanted(run))
    size_range_statistics(sample, stats, run.size_scratch.data,
                          &run.size_stats[static_cast<size_t>(l)]);
  if (status == STATUS_OK && run.outputs.group_stats != nullptr)
    status = run.groups.add_locus(sample, locus.demes);
  return status;
}

void store_row(const Run &run, int set, const LocusStats &summary) {
  const EngineTable &t = run.table;
  const double values[ENGINE_TABLE_COLUMNS] = {
      summary.tot_nb_all, summary.avg_nb_all,  summary.tot_het,
      summary.avg_het,    summary.F_ST,        summary.tot_var_sze,
      summary.avg_var_sze, summary.tot_Shannon, summary.avg_Shannon};
  for (int c = 0; c < ENGINE_TABLE_COLUMNS; ++c)
    run.outputs.stats[static_cast<size_t>(c) * t.nsets + set] = values[c];
  if (run.outputs.size_stats != nullptr) {
    SizeRangeStats means;
    size_range_means(run.size_stats.data, t.nloci, &means);
    const double size_values[ENGINE_SIZE_COLUMNS] = {means.tot_range, means.avg_range,
                                                means.tot_m_ratio, means.avg_m_ratio};
    for (int c = 0; c < ENGINE_SIZE_COLUMNS; ++c)
      run.outputs.size_stats[static_cast<size_t>(c) * t.nsets + set] = size_values[c];
  }
  if (run.outputs.locus_stats == nullptr) return;
  const size_t rows = static_cast<size_t>(t.nsets) * t.nloci;
  for (int l = 0; l < t.nloci; ++l) {
    const LocusStats &s = run.locus_stats.data[l];
    const SizeRangeStats &r = run.size_stats.data[l];
    const double locus_values[ENGINE_LOCUS_COLUMNS] = {
        s.tot_nb_all,  s.avg_nb_all,  s.tot_het,       s.avg_het,       s.F_ST,
        s.tot_var_sze, s.avg_var_sze, s.tot_Shannon,   s.avg_Shannon,   s.fst_num,
        s.fst_den,     r.tot_range,   r.avg_range,     r.tot_m_ratio,   r.avg_m_ratio,
        run.locus_mutation.data[l],   run.locus_p.data[l]};
    const size_t row = static_cast<size_t>(set) * t.nloci + l;
    for (int c = 0; c < ENGINE_LOCUS_COLUMNS; ++c)
      run.outputs.locus_stats[static_cast<size_t>(c) * rows + row] = locus_values[c];
  }
}

EngineOutcome simulate_rows(Run &run) {
  const EngineTable &t = run.table;
  IslandParams params = {};
  // The generalized stepwise model is the stepwise walk with a P.
  params.model = t.model == ENGINE_GSM ? 2 : t.model;
  params.k_alleles = t.k_alleles;
  params.npop = t.npop;
  params.nloci = t.nloci;
  params.nsampled = t.nsampled;
  params.nsets = t.nsets;
  LocusStats summary = {};
  for (int set = 0; set < t.nsets; ++set) {
    if (!row_can_be_simulated(run, set)) return {STATUS_BAD_ROW, set};
    run.groups.begin_row();
    params.mut_rate = t.mutation[set];  // each locus draws its own from it
    params.mig_rate = t.migration[set];
    for (int l = 0; l < t.nloci; ++l) {
      if (interrupt_requested_after(&run.interrupts, run.loci.data[l].genes))
        return {STATUS_INTERRUPTED, set};
      const Status status =
          simulate_locus(run, params, set, l, &run.locus_stats.data[l]);
      if (status != STATUS_OK) return {status, set};
    }
    compute_multilocus_statistics(params, &summary, run.locus_stats.data);
    store_row(run, set, summary);
    if (run.outputs.group_stats != nullptr)
      run.groups.finish_row(run.locus_stats.data, t.nloci, run.outputs.group_stats + set,
                            static_cast<size_t>(t.nsets));
  }
  return {STATUS_OK, t.nsets};
}

}  // namespace

double engine_genes_per_set(const EngineTable *table) {
  double genes = 0;
  for (int l = 0; l < table->nloci; ++l)
    for (int d = 0; d < table->nsampled; ++d) {
      const int n = size_at(*table, d, l);
      if (n > 0) genes += n;
    }
  return genes;
}

const char *engine_settings_problem(const EngineTable *t) {
  if (t->model < 0 || t->model > ENGINE_GSM) return "the mutation model must be 0, 1, 2 or 3";
  if (t->k_alleles < 2) return "K of the K-allele model must be at least 2";
  if (t->npop < 1) return "npop must be at least 1";
  if (t->nsampled < 1 || t->nsampled > t->npop) return "nsampled must lie between 1 and npop";
  if (t->nloci < 1) return "nloci must be at least 1";
  if (t->nsets < 0) return "the number of rows must not be negative";
  if (t->rule != BRANCH_EXACT && t->rule != BRANCH_TRUNCATED)
    return "the branch-length rule must be exact or truncated";
  if (t->groups < 0 || t->groups > (GROUP_DEME | GROUP_PAIR | GROUP_SPREAD))
    return "the statistic groups must be a combination of deme, pair and spread";
  const char *const sizes = sample_sizes_problem(t->sizes, t->nsampled, t->nloci);
  if (sizes != nullptr) return sizes;
  return t->demography == nullptr
             ? nullptr
             : demography_table_problem(t->demography, t->npop, t->nsampled, t->nsets);
}

namespace {

// The node pool and the genealogy store, which grow with the largest sample
// of a locus, checked against the memory this process can still take before
// they are allocated: they are written through at once, which would end the
// process under a container's limit or on an overcommitting kernel. A lower
// bound: two nodes and a few words per gene.
bool working_memory_within_reach(const Run &run) {
  const double genes = run.max_genes;
  const double bytes = (2 * genes - 1) * sizeof(GeneNode) + (genes + 1) * 3 * sizeof(void *) +
                       static_cast<double>(run.table.nloci) * sizeof(LocusStats);
  return memory_within_reach(bytes) != 0;
}

}  // namespace

EngineOutcome engine_simulate(const EngineTable *table, const EngineOutputs *outputs) {
  if (engine_settings_problem(table) != nullptr) return {STATUS_BAD_SETTINGS, 0};
  EngineOutcome outcome = {STATUS_OUT_OF_MEMORY, 0};
  Run run(*table, *outputs);
  // The pool's nodes start with null links, as the builder needs them.
  if (describe_loci(run, table->sizes, table->nsampled, table->nloci) &&
      working_memory_within_reach(run) &&
      run.pool.resize(2 * static_cast<size_t>(run.max_genes) - 1) &&
      run.typed_genes.resize(static_cast<size_t>(run.max_demes)) &&
      run.locus_stats.resize(static_cast<size_t>(table->nloci)) &&
      run.size_stats.resize(static_cast<size_t>(table->nloci)) &&
      run.size_scratch.resize(static_cast<size_t>(run.max_genes)) &&
      run.locus_mutation.resize(static_cast<size_t>(table->nloci)) &&
      run.locus_p.resize(static_cast<size_t>(table->nloci)) &&
      (outputs->group_stats == nullptr ||
       run.groups.setup(table->groups, table->nsampled, run.max_genes)) &&
      genealogy_source_open(run.genealogies, table->npop, table->demography, run.max_genes))
    outcome = simulate_rows(run);
  genealogy_source_close(run.genealogies);
  return outcome;
}
