// snp_simulate: the statistics table of a prior for SNP loci, row after row:
// for every locus the genealogy of its sample, infinite-sites mutations
// under the exact rule, and the sites kept; then the SNP statistics of the
// row's sites (the same function that observed data go through).
#include "engine/snp_run.h"

#include <math.h>

#include "common/buffer.h"
#include "common/interrupts.h"
#include "common/memory.h"
#include "engine/locus_layout.h"
#include "engine/locus_genealogy.h"
#include "mutation/mutations.h"
#include "mutation/snp_sites.h"
#include "statistics/snp_statistics.h"

using tarnwick::Buffer;
using tarnwick::LocusLayout;
using tarnwick::LocusSample;
using tarnwick::shape_usable;

namespace {

// A table being simulated: its loci (LocusLayout) and its working state.
struct Run : LocusLayout {
  // Holds references only, so the table and outputs must outlive the run.
  Run(const SnpTable &t, const SnpOutputs &o) : table(t), outputs(o) {}
  const SnpTable &table;
  const SnpOutputs &outputs;
  Buffer<GeneNode> pool;
  SnpSites sites;
  GenealogySource genealogies;  // the island's or the model's
  InterruptCheck interrupts = {0, 0};
};

bool row_can_be_simulated(Run &run, int row) {
  const SnpTable &t = run.table;
  const double theta = t.mutation[row];
  // NaN and infinity are refused along with negative values.
  if (!isfinite(theta) || theta < 0) return false;
  // With theta 0 no mutation arises, so no locus could keep a site and the redraws would use up
  // every try.
  if (t.drop_monomorphic && !(theta > 0)) return false;
  if (!shape_usable(t.rate_shape, row, theta)) return false;
  return genealogy_source_set_row(run.genealogies, row, t.migration[row], run);
}

// One locus, drawn again while it holds no site passing the filter and such
// loci are dropped; *exhausted when the tries ran out.
Status simulate_locus(Run &run, int set, int l, bool *exhausted) {
  const SnpTable &t = run.table;
  const LocusSample &locus = run.loci[static_cast<size_t>(l)];
  const SnpLocus view = {run.pool.data, locus.genes, locus.present,
                         locus.counts, locus.demes,
                         t.nsampled};
  const double shape = t.rate_shape == nullptr ? INFINITY : t.rate_shape[set];
  // The sites of all loci of a row share one list; this marks where the locus begins, so that a
  // rejected attempt can be rolled back.
  const int first_site = run.sites.count;
  for (int attempt = 0; attempt < SNP_LOCUS_TRIES; ++attempt) {
    const double theta = locus_mutation_rate(t.mutation[set], shape);
    GeneNode *root = nullptr;
    Status status = genealogy_source_build(run.genealogies, run.pool.data, locus,
                                           t.migration[set], &run.interrupts, &root);
    if (status != STATUS_OK) return status;
    int kept = 0;
    status = place_snp_sites(view, theta, static_cast<SnpSiteMode>(t.sites), t.maf, l,
                             &run.sites, &kept);
    // Alleles are copied out before the genealogy is cleared, since both work on the same pool.
    // With 50 genes per set, set 2 and first_allele 20, writing starts at 2 * 50 + 20 = 120; a
    // redrawn locus overwrites the same stretch.
    if (status == STATUS_OK && run.outputs.alleles != nullptr) {
      int *const out = run.outputs.alleles + static_cast<size_t>(set) * run.genes_per_set +
                       locus.first_allele;
      for (int g = 0; g < locus.genes; ++g) out[g] = run.pool.data[g].allele;
    }
    // Runs before the status is tested, so the pool is cleared after a failed placement too.
    clear_snp_genealogy(view);
    if (status != STATUS_OK) return status;
    if (kept > 0 || !t.drop_monomorphic) return STATUS_OK;
    run.sites.count = first_site;  // the locus is drawn again from its theta
    // Asked on each redraw as well, because one locus may take up to SNP_LOCUS_TRIES attempts.
    if (interrupt_requested_after(&run.interrupts, locus.genes)) return STATUS_INTERRUPTED;
  }
  *exhausted = true;
  return STATUS_OK;
}

// Rows run in order and the first failure ends the table. The returned row is the failing one, or
// nsets when all are complete.
EngineOutcome simulate_rows(Run &run) {
  const SnpTable &t = run.table;
  for (int set = 0; set < t.nsets; ++set) {
    if (!row_can_be_simulated(run, set)) return {STATUS_BAD_ROW, set};
    // Only the count is reset, so each row reuses the site storage of the one before.
    run.sites.count = 0;
    for (int l = 0; l < t.nloci; ++l) {
      if (interrupt_requested_after(&run.interrupts, run.loci[static_cast<size_t>(l)].genes))
        return {STATUS_INTERRUPTED, set};
      bool exhausted = false;
      const Status status = simulate_locus(run, set, l, &exhausted);
      if (status != STATUS_OK) return {status, set};
      // Running out of tries is reported as a bad row, like parameters that cannot be simulated.
      if (exhausted) return {STATUS_BAD_ROW, set};
    }
    const SnpData data = {t.nsampled,         t.nloci,         t.sizes, run.sites.count,
                          run.sites.locus.data, run.sites.carriers.data, t.maf};
    // The row's first cell and a stride of nsets address a column-major matrix: for row 2 of 10,
    // elements 2, 12, 22 and so on.
    if (!snp_statistics(&data, t.groups, run.outputs.stats + set, static_cast<size_t>(t.nsets)))
      return {STATUS_OUT_OF_MEMORY, set};
  }
  return {STATUS_OK, t.nsets};
}

}  // namespace

// The counts are checked before the sizes, because the walk over the matrix relies on nsampled and
// nloci.
const char *snp_settings_problem(const SnpTable *t) {
  if (t->npop < 1) return "npop must be at least 1";
  if (t->nsampled < 1 || t->nsampled > t->npop) return "nsampled must lie between 1 and npop";
  if (t->nloci < 1) return "nloci must be at least 1";
  if (t->nsets < 0) return "the number of rows must not be negative";
  if (t->sites != SNP_ALL_SITES && t->sites != SNP_ONE_SITE)
    return "the sites of a locus must be all or one";
  // Written as a negated range so that NaN is refused.
  if (!(t->maf >= 0 && t->maf <= 0.5)) return "the minor-allele-frequency filter must lie in [0, 0.5]";
  if (t->groups < 1 || t->groups > SNP_ALL_GROUPS) return "the SNP statistic groups are not known";
  const char *const sizes = sample_sizes_problem(t->sizes, t->nsampled, t->nloci);
  if (sizes != nullptr) return sizes;
  return t->demography == nullptr
             ? nullptr
             : demography_table_problem(t->demography, t->npop, t->nsampled, t->nsets);
}

EngineOutcome snp_simulate(const SnpTable *table, const SnpOutputs *outputs) {
  if (snp_settings_problem(table) != nullptr) return {STATUS_BAD_SETTINGS, 0};
  // Stands unless the whole chain below succeeds, so a failure at any step of the setup reports
  // lack of memory.
  EngineOutcome outcome = {STATUS_OUT_OF_MEMORY, 0};
  Run run(*table, *outputs);
  // The order matters: describe_loci sets max_genes, from which the rest is sized. The estimate is
  // made in double before anything large is requested. The settings check guarantees a gene at
  // every locus, so with at least one locus 2n - 1 cannot wrap below zero; 100 genes need 199
  // nodes.
  if (describe_loci(run, table->sizes, table->nsampled, table->nloci) &&
      memory_within_reach((2.0 * run.max_genes - 1) * sizeof(GeneNode) +
                          (run.max_genes + 1.0) * 3 * sizeof(void *)) &&
      run.pool.resize(2 * static_cast<size_t>(run.max_genes) - 1) &&
      genealogy_source_open(run.genealogies, table->npop, table->demography, run.max_genes))
    outcome = simulate_rows(run);
  // Reached on every path after the run is created, including those where the source was never
  // opened and its pointers are still null.
  genealogy_source_close(run.genealogies);
  return outcome;
}
