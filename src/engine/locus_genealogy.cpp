/*
 * Validates a table's sample sizes and demographic model, and supplies genealogies from one of two
 * stores. Each check returns the text of the first problem it meets, or null. Opening a source
 * fills at most one of the two store pointers, and the later calls choose their branch by testing
 * the demography pointer. A row has to be set before its genealogies are built, because a model's
 * store keeps the values of the row last set.
 */
#include "engine/locus_genealogy.h"

#include "genealogy/migration_rule.h"

namespace {

// Column-major lookup: with nsampled 3, deme 1 at locus 2 is element 2 * 3 + 1 = 7. The index is
// formed in size_t because the product could pass the int range.
int sample_size_at(const int *sizes, int nsampled, int d, int l) {
  return sizes[static_cast<size_t>(l) * static_cast<size_t>(nsampled) + static_cast<size_t>(d)];
}

}  // namespace

const char *sample_sizes_problem(const int *sizes, int nsampled, int nloci) {
  for (int l = 0; l < nloci; ++l) {
    // Summed in 64 bits, since counts that each fit an int can together exceed it.
    long long genes = 0;
    for (int d = 0; d < nsampled; ++d) {
      const int n = sample_size_at(sizes, nsampled, d, l);
      if (n < 0) return "sample sizes must not be negative";
      genes += n;
    }
    if (genes < 1) return "every locus needs at least one gene";
    // A binary genealogy of n genes has 2n - 1 nodes, a count that must fit an int: 1073741824
    // genes give exactly 2147483647 and pass, one more is refused.
    if (2 * genes - 1 > 2147483647LL) return "the sample of a locus is too large";
  }
  return nullptr;
}

// A model whose indices all point inside it.
const char *demography_table_problem(const DemographyTable *model, int npop, int nsampled,
                                     int nsets) {
  const DemographyTable &m = *model;
  const auto deme_ok = [&m](int d) { return d >= 0 && d < m.npop; };
  const auto value_ok = [&m](ModelValue v) { return v.parameter < m.nparameters; };
  if (m.npop != npop) return "the model's demes do not match npop";
  if (m.nsampled != nsampled) return "the model's sampled demes do not match the sample sizes";
  if (m.nsets != nsets) return "the model's parameters do not have a row per row";
  for (int j = 0; j < m.nsampled; ++j)
    if (!deme_ok(m.sampled[j])) return "a sampled deme is outside the model";
  for (int d = 0; d < m.npop; ++d)
    if (!value_ok(m.sizes[d])) return "a value of the model names no parameter";
  for (int p = 0; p < m.npairs; ++p)
    if (!deme_ok(m.pairs[p].from) || !deme_ok(m.pairs[p].to) || m.pairs[p].from == m.pairs[p].to ||
        !value_ok(m.pairs[p].rate))
      return "a migration pair of the model is not between two of its demes";
  if (m.nmigrations < 1) return "the model has no migration";
  for (int s = 0; s < m.nmigrations; ++s) {
    const MigrationSet &set = m.migrations[s];
    // An empty set is accepted, even with first equal to npairs.
    if (set.first < 0 || set.count < 0 || set.first + set.count > m.npairs ||
        !value_ok(set.island))
      return "a migration of the model holds pairs outside it";
    // Compares each pair with the one before it inside the set. Equal origins may follow each
    // other: origins 0, 0, 2 pass, while 0, 2, 1 fail.
    for (int p = set.first + 1; p < set.first + set.count; ++p)
      if (m.pairs[p].from < m.pairs[p - 1].from)
        return "the pairs of a migration are not ordered by deme of origin";
  }
  for (int e = 0; e < m.nevents; ++e) {
    const DemographyEvent &event = m.events[e];
    if (event.type < DEMOGRAPHY_SIZE_CHANGE || event.type > DEMOGRAPHY_LINEAR_GROWTH)
      return "an event of the model is of no known type";
    if (!value_ok(event.time) || !value_ok(event.value))
      return "a value of the model names no parameter";
    // A migration change acts on no single deme, so its deme field is left unchecked; its
    // migration index is checked below instead.
    if (event.type != DEMOGRAPHY_MIGRATION_CHANGE && !deme_ok(event.deme))
      return "an event of the model names a deme outside it";
    if ((event.type == DEMOGRAPHY_MERGE || event.type == DEMOGRAPHY_ADMIXTURE) &&
        (!deme_ok(event.other) || event.other == event.deme))
      return "an event of the model moves lineages to no other deme";
    if (event.type == DEMOGRAPHY_MIGRATION_CHANGE &&
        (event.migration < 0 || event.migration >= m.nmigrations))
      return "an event of the model names a migration outside it";
  }
  return nullptr;
}

bool genealogy_source_open(GenealogySource &source, int npop, const DemographyTable *model,
                           int max_genes) {
  source.npop = npop;
  source.model = model;
  if (model != nullptr)
    return (source.demography = demography_store_new(model, max_genes)) != nullptr;
  return (source.island = sample_genealogy_store_new(npop, max_genes)) != nullptr;
}

void genealogy_source_close(GenealogySource &source) {
  // Both pointers are handed over though at most one is set, so this also serves a source whose
  // opening failed or never happened.
  sample_genealogy_store_free(source.island);
  demography_store_free(source.demography);
  source.island = nullptr;
  source.demography = nullptr;
}

bool genealogy_source_set_row(GenealogySource &source, int row, double migration,
                              const tarnwick::LocusLayout &layout) {
  if (source.demography != nullptr)
    return demography_store_set_row(source.demography, row) == DEMOGRAPHY_ROW_OK;
  // Tested against the layout's maxima, which may come from different loci, so that one test per
  // row covers every locus.
  return migration_problem(migration, source.npop, layout.max_demes, layout.max_genes) ==
         MIGRATION_OK;
}

Status genealogy_source_build(GenealogySource &source, GeneNode *pool, const tarnwick::LocusSample &locus,
                              double migration, InterruptCheck *interrupts, GeneNode **root) {
  if (source.demography != nullptr)
    return build_demography_genealogy(source.demography, pool, locus.demes, locus.counts,
                                      locus.present, interrupts, root);
  return build_sample_genealogy(source.island, pool, locus.demes, locus.counts, locus.present,
                                migration, interrupts, root);
}
