// What the microsatellite and the SNP table engines share about the
// genealogies of their loci (whose samples engine/locus_layout.h reads): the
// checks of the sample sizes and of a demographic model against them, and
// where each genealogy comes from (the island of npop demes at the row's
// migration, or the row's demographic model). One place, so that a model
// reaches both engines the same way.
#ifndef TARNWICK_ENGINE_LOCUS_GENEALOGY_H
#define TARNWICK_ENGINE_LOCUS_GENEALOGY_H

#include <stddef.h>

#include "common/interrupts.h"
#include "common/records.h"
#include "common/status.h"
#include "engine/locus_layout.h"
#include "genealogy/builders.h"
#include "genealogy/demography.h"

// What is wrong with the sample sizes (a negative size, a locus without
// genes, a locus too large for its genealogy), or null.
const char *sample_sizes_problem(const int *sizes, int nsampled, int nloci);

// What is wrong with a model for a table of npop demes, nsampled sampled
// rows and nsets rows (an index pointing outside it), or null.
const char *demography_table_problem(const DemographyTable *model, int npop, int nsampled,
                                     int nsets);

// Where a table's genealogies come from: the island's store, or the
// model's.
struct GenealogySource {
  int npop = 0;
  const DemographyTable *model = nullptr;
  SampleGenealogyStore *island = nullptr;
  DemographyStore *demography = nullptr;
};

// The store for samples of up to max_genes genes; false when out of memory.
bool genealogy_source_open(GenealogySource &source, int npop, const DemographyTable *model,
                           int max_genes);
void genealogy_source_close(GenealogySource &source);

// Whether row `row` can be simulated for the largest sample of the layout
// (the island: its migration; a model: the row's values, which later
// genealogies then take).
bool genealogy_source_set_row(GenealogySource &source, int row, double migration,
                              const tarnwick::LocusLayout &layout);

// One genealogy of `locus`'s sample in pool (see build_sample_genealogy and
// build_demography_genealogy: the same draws as either).
Status genealogy_source_build(GenealogySource &source, GeneNode *pool, const tarnwick::LocusSample &locus,
                              double migration, InterruptCheck *interrupts, GeneNode **root);

#endif
