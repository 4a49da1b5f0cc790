// The table engine: the statistics of a whole prior under the island model,
// for samples that may differ per deme and per locus (a deme x locus matrix
// of gene counts, 0 for a deme not typed at a locus), with either
// branch-length rule and any K of the K-allele model. It returns full-
// precision statistics in memory, and on request the per-locus statistics
// and the genotypes; R objects stay in the glue that calls it
// (glue/engine_glue.cpp).
#ifndef TARNWICK_ENTRY_ENGINE_H
#define TARNWICK_ENTRY_ENGINE_H

#include "common/records.h"
#include "genealogy/demography.h"
#include "mutation/mutations.h"

#ifdef __cplusplus
extern "C" {
#endif

// Columns of the per-locus statistics: the nine of the table, in table
// order, then fst_num and fst_den, the four size-range statistics, and the
// locus's own mutation parameter and P (drawn when they vary over loci).
// The size-range statistics of the table: tot_range, avg_range,
// tot_m_ratio, avg_m_ratio.
enum { ENGINE_TABLE_COLUMNS = 9, ENGINE_SIZE_COLUMNS = 4, ENGINE_LOCUS_COLUMNS = 17 };

enum { ENGINE_GSM = 3 };

typedef struct EngineTable {
  int model;       // 0 infinite alleles, 1 K alleles, 2 stepwise, 3 generalized stepwise
  int k_alleles;   // K of the K-allele model, at least 2
  int npop;        // demes in the island
  int nsampled;    // rows of sizes: the first nsampled demes
  int nloci;       // columns of sizes
  const int *sizes;  // nsampled x nloci, column-major: genes of deme d at locus l
  BranchRule rule;
  int nsets;
  const double *mutation;   // [nsets]
  const double *migration;  // [nsets]
  // Each [nsets], or null: P of the generalized stepwise model (null: 0),
  // and the gamma shapes of the per-locus mutation parameter and P (null or
  // infinite: the same value at every locus).
  const double *gsm_p;
  const double *rate_shape;
  const double *gsm_shape;
  int groups = 0;  // the StatisticGroup bits of the deme, pair and spread groups wanted
  // Null for the island of npop demes at the rows' migration; else the
  // model whose genealogies the loci take (its sampled demes are the rows of
  // sizes, and the rows' migration is not read).
  const DemographyTable *demography = nullptr;
} EngineTable;

// Where the results go; the caller allocates them. (The groups' fields
// start at none, so that a record written field by field needs not name
// them.)
typedef struct EngineOutputs {
  double *stats;        // nsets x 9, column-major
  double *locus_stats;  // (nsets * nloci) x 11, column-major, row set * nloci + l; or null
  int *alleles;         // nsets x (all genes of a set), set after set, locus after locus,
                        // deme after deme; or null
  double *size_stats;   // nsets x 4, column-major; or null
  double *group_stats = nullptr;  // nsets x group_columns(groups, nsampled), column-major
} EngineOutputs;

typedef struct {
  Status status;
  // The row (from 0) that failed, or nsets: the engine stops at the first
  // failure, so it is also the number of rows whose statistics are complete.
  int row;
} EngineOutcome;

// Genes of the sample at all loci together (the alleles of one set).
double engine_genes_per_set(const EngineTable *table);

// A description of the first setting out of range, or null when all are in
// range.
const char *engine_settings_problem(const EngineTable *table);

// Simulates every row, stopping at the first failure; the rows before it are
// complete. Draws from R's generator, which the caller fetches and stores,
// in this order: row after row, locus after locus, the locus's mutation
// parameter (when rate_shape varies it), then its P (when gsm_shape varies
// it), then its genealogy, then its mutations.
EngineOutcome engine_simulate(const EngineTable *table, const EngineOutputs *outputs);

#ifdef __cplusplus
}
#endif

#endif
