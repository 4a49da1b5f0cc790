// The table engine for SNP loci: the statistics of a whole prior under the
// island model or a demographic model, with infinite-sites mutations, for
// the samples of a design (a deme x locus matrix of gene counts, 0 for a
// deme not typed at a locus).
#ifndef TARNWICK_ENGINE_SNP_RUN_H
#define TARNWICK_ENGINE_SNP_RUN_H

#include "engine/engine.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SnpTable {
  int npop;
  int nsampled;
  int nloci;
  const int *sizes;  // nsampled x nloci, column-major
  int nsets;
  const double *mutation;    // [nsets]: theta of a locus
  const double *migration;   // [nsets]
  const double *rate_shape;  // [nsets] or null: gamma shape of theta over loci
  int sites;                 // SnpSiteMode
  double maf;                // minor-allele-frequency filter
  int drop_monomorphic;      // 1: a locus without a site passing the filter is drawn again
  int groups;                // SnpGroup bits
  // Null for the island of npop demes at the rows' migration; else the
  // model whose genealogies the loci take (its sampled demes are the rows
  // of sizes, and the rows' migration is not read).
  const DemographyTable *demography = nullptr;
} SnpTable;

typedef struct SnpOutputs {
  double *stats;  // nsets x snp_columns(groups, nsampled), column-major
  int *alleles;   // one site per locus only: nsets x (all genes of a set), or null
} SnpOutputs;

// Tries of one locus before a row is given up when monomorphic loci are
// dropped.
enum { SNP_LOCUS_TRIES = 1000000 };

// A description of the first setting out of range, or null.
const char *snp_settings_problem(const SnpTable *table);

// Simulates every row, stopping at the first failure. Draws, row after row
// and locus after locus: the locus's theta (when rate_shape varies it), its
// genealogy, its mutations (see place_snp_sites); a locus drawn again starts
// again from its theta.
EngineOutcome snp_simulate(const SnpTable *table, const SnpOutputs *outputs);

#ifdef __cplusplus
}
#endif

#endif
