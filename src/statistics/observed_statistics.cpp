// observed_statistics: the locus statistics, the size-range statistics, their
// means over loci and the statistic groups of an observed data set, each
// locus's genes handed to them as the engine hands a simulated locus's.
#include "statistics/observed_statistics.h"

#include "common/buffer.h"
#include "common/gene_sample.h"
#include "statistics/group_statistics.h"
#include "statistics/statistics_scratch.h"

using tarnwick::Buffer;

namespace {

// Checks the sample layout, then takes the loci one at a time through a single set of reusable
// buffers. Each locus's alleles are copied into gene nodes, grouped by the demes typed there, and
// passed to the locus, size-range and optional group statistics. The means over loci and the group
// columns are computed only after every locus has succeeded, so an error return leaves them
// unwritten.
int size_at(const ObservedSample &s, int d, int l) {
  return s.sizes[static_cast<size_t>(l) * static_cast<size_t>(s.demes) + d];
}

// The largest sample of a locus; 0 when the layout does not add up.
int layout_max_genes(const ObservedSample &s) {
  if (s.demes < 1 || s.nloci < 1) return 0;
  long long genes = 0;
  int max_genes = 0;
  for (int l = 0; l < s.nloci; ++l) {
    long long locus_genes = 0;
    for (int d = 0; d < s.demes; ++d) {
      const int n = size_at(s, d, l);
      if (n < 0) return 0;
      locus_genes += n;
    }
    // The upper bound keeps the cast to int below lossless; even twice the count still fits in
    // int.
    if (locus_genes < 1 || locus_genes > 1073741823LL) return 0;
    if (locus_genes > max_genes) max_genes = static_cast<int>(locus_genes);
    genes += locus_genes;
  }
  // The copy loop in observed_statistics reads alleles with no bounds check of its own, so it
  // relies on this equality.
  return genes == s.genes ? max_genes : 0;
}

struct Scratch {
  Buffer<GeneNode> genes;  // the genes of one locus, deme after deme
  Buffer<GeneNode *> first_genes;
  Buffer<int> typed_demes;
  Buffer<int> typed_counts;
  Buffer<int> size_scratch;
  StatisticsScratch statistics;
  GroupStatistics groups;
};

}  // namespace

Status observed_statistics(const ObservedSample *sample, const ObservedOutputs *outputs) {
  const ObservedSample &s = *sample;
  const int max_genes = layout_max_genes(s);
  if (max_genes == 0) return STATUS_BAD_SETTINGS;
  const size_t demes = static_cast<size_t>(s.demes);
  Scratch scratch;
  if (!scratch.genes.resize(static_cast<size_t>(max_genes)) ||
      !scratch.first_genes.resize(demes) || !scratch.typed_demes.resize(demes) ||
      !scratch.typed_counts.resize(demes) ||
      !scratch.size_scratch.resize(static_cast<size_t>(max_genes)) ||
      (s.groups != 0 && !scratch.groups.setup(s.groups, s.demes, max_genes)))
    return STATUS_OUT_OF_MEMORY;
  scratch.groups.begin_row();
  // Runs on across loci, whereas `at` restarts at 0 for each locus.
  size_t next_allele = 0;
  for (int l = 0; l < s.nloci; ++l) {
    int present = 0;
    int at = 0;
    for (int d = 0; d < s.demes; ++d) {
      const int n = size_at(s, d, l);
      // Untyped demes are left out, since the size-range code reads the last gene of every deme it
      // is given. Counts 3, 0, 2 give typed_demes 0, 2, typed_counts 3, 2 and first genes at
      // offsets 0 and 3.
      if (n == 0) continue;
      scratch.typed_demes[static_cast<size_t>(present)] = d;
      scratch.typed_counts[static_cast<size_t>(present)] = n;
      scratch.first_genes[static_cast<size_t>(present)] = scratch.genes.data + at;
      for (int i = 0; i < n; ++i)
        scratch.genes[static_cast<size_t>(at + i)] =
            GeneNode{s.alleles[next_allele++], 0, nullptr, {nullptr, nullptr}};
      ++present;
      at += n;
    }
    const GeneSample genes = {present, scratch.typed_counts.data, scratch.first_genes.data};
    LocusStats *const locus = &outputs->loci[l];
    Status status = sample_statistics(genes, locus, &scratch.statistics);
    if (status != STATUS_OK) return status;
    // Must follow sample_statistics, whose allele_max and tot_nb_all in *locus it reads.
    size_range_statistics(genes, locus, scratch.size_scratch.data, &outputs->size_loci[l]);
    if (s.groups != 0) status = scratch.groups.add_locus(genes, scratch.typed_demes.data);
    if (status != STATUS_OK) return status;
  }
  IslandParams params = {};
  params.nloci = s.nloci;
  compute_multilocus_statistics(params, outputs->summary, outputs->loci);
  size_range_means(outputs->size_loci, s.nloci, outputs->size_summary);
  // With groups requested but no output array, the loci are still accumulated and nothing is
  // written.
  if (s.groups != 0 && outputs->groups != nullptr)
    scratch.groups.finish_row(outputs->loci, s.nloci, outputs->groups, 1);
  return STATUS_OK;
}
