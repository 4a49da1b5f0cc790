// The straightforward per-locus statistics, kept as the reference that the
// optimised statistics must reproduce field for field, bit for bit: dense
// count tables over the whole range of allele values, every sum visiting
// every value from 0 upward.
#ifndef TARNWICK_TESTS_REFERENCE_STATISTICS_H
#define TARNWICK_TESTS_REFERENCE_STATISTICS_H

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "common/records.h"

namespace reference {
// Dense count tables indexed by allele value 0 ... K: one per sampled deme,
// then the pooled table.
struct AlleleCounts {
  int demes;
  int values;         // K + 1
  int **tables;       // demes + 1 tables
  int *sample_sizes;  // n_j
  int total;          // N
  double squares;     // sum of n_j * n_j
};

// Lowers every sampled allele by the smallest one, so that values start at 0.
// Fails when the range would not fit an int.
inline bool normalise_alleles(int demes, LocusStats *stats) {
  int smallest = INT_MAX;
  int largest = -INT_MAX;
  for (int j = 0; j < demes; ++j) {
    for (int i = 0; i < deme[j].n_sampled; ++i) {
      const int allele = deme[j].nodes[i].allele;
      if (allele < smallest) smallest = allele;
      if (allele > largest) largest = allele;
    }
  }
  const long long range = static_cast<long long>(largest) - smallest;
  if (range >= INT_MAX) return false;  // K + 1 counters must be countable
  for (int j = 0; j < demes; ++j)
    for (int i = 0; i < deme[j].n_sampled; ++i) deme[j].nodes[i].allele -= smallest;
  stats->allele_min = 0;
  stats->allele_max = static_cast<int>(range);
  return true;
}

inline void free_counts(AlleleCounts *counts) {
  if (counts->tables != nullptr)
    for (int j = 0; j <= counts->demes; ++j) free(counts->tables[j]);
  free(counts->tables);
  free(counts->sample_sizes);
}

inline bool count_alleles(int demes, int values, AlleleCounts *counts) {
  *counts = AlleleCounts{demes, values, nullptr, nullptr, 0, 0.0};
  counts->tables = static_cast<int **>(calloc(demes + 1, sizeof(int *)));
  counts->sample_sizes = static_cast<int *>(malloc(sizeof(int) * demes));
  if (counts->tables == nullptr || counts->sample_sizes == nullptr) return false;
  for (int j = 0; j <= demes; ++j) {
    counts->tables[j] = static_cast<int *>(calloc(values, sizeof(int)));
    if (counts->tables[j] == nullptr) return false;
  }
  int *const pooled = counts->tables[demes];
  for (int j = 0; j < demes; ++j) {
    const int n = deme[j].n_sampled;
    counts->sample_sizes[j] = n;
    for (int i = 0; i < n; ++i) {
      const int x = deme[j].nodes[i].allele;
      ++counts->tables[j][x];
      ++pooled[x];
    }
    counts->total += n;
    counts->squares += static_cast<double>(n) * n;
  }
  return true;
}

inline void weir_cockerham_fst(const AlleleCounts &c, LocusStats *stats) {
  const double r = c.demes;
  const double total = c.total;
  const int *const pooled = c.tables[c.demes];
  const double n_c = (total - c.squares / total) / (r - 1);
  double among = 0;
  double within = 0;
  for (int j = 0; j < c.demes; ++j) {
    const double n = c.sample_sizes[j];
    for (int a = 0; a < c.values; ++a) {
      const double count = c.tables[j][a];
      const double deviation = count / n - pooled[a] / total;
      among += deviation * deviation * n;
      within += count - count * count / n;
    }
  }
  const double msp = among / (r - 1);
  const double msw = within / static_cast<double>(c.total - c.demes);
  stats->fst_num = msp - msw;
  stats->fst_den = msp + (n_c - 1) * msw;
  stats->F_ST = stats->fst_num / stats->fst_den;
}

// Number of allele values present, gene diversity with the n/(n-1)
// correction, and Shannon index (natural logarithm) of one count table.
struct Diversity {
  double alleles;
  double gene_diversity;
  double shannon;
};

inline Diversity table_diversity(const int *table, int values, int n) {
  const double size = n;
  double present = 0;
  double homozygosity = 0;
  double entropy = 0;
  for (int a = 0; a < values; ++a) {
    const double p = table[a] / size;
    if (table[a] > 0) {
      present += 1;
      entropy += p * log(p);  // never of a zero frequency
    }
    homozygosity += p * p;
  }
  return {present, (1 - homozygosity) * size / (size - 1), -entropy};
}

// The mean of the per-deme numbers of alleles and gene diversities, and the
// SUM (not the mean) of the per-deme Shannon indices.
inline void per_deme_diversity(const AlleleCounts &c, LocusStats *stats) {
  stats->avg_nb_all = 0;
  stats->avg_het = 0;
  stats->avg_Shannon = 0;
  for (int j = 0; j < c.demes; ++j) {
    const Diversity d = table_diversity(c.tables[j], c.values, c.sample_sizes[j]);
    stats->avg_nb_all += d.alleles;
    stats->avg_het += d.gene_diversity;
    stats->avg_Shannon += d.shannon;
  }
  stats->avg_nb_all /= c.demes;
  stats->avg_het /= c.demes;
}

inline void pooled_diversity(const AlleleCounts &c, LocusStats *stats) {
  const Diversity d = table_diversity(c.tables[c.demes], c.values, c.total);
  stats->tot_nb_all = d.alleles;
  stats->tot_het = d.gene_diversity;
  stats->tot_Shannon = d.shannon;
}

// Variance of allele value (divisor n - 1) within each deme, averaged over
// demes, and over the pooled sample; the pooled sums run gene by gene.
inline void allele_size_variances(int demes, LocusStats *stats) {
  double deme_variances = 0;
  double pooled_sum = 0;
  double pooled_squares = 0;
  int total = 0;
  for (int j = 0; j < demes; ++j) {
    const int n = deme[j].n_sampled;
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
      const double x = deme[j].nodes[i].allele;
      sum += x;
      squares += x * x;
      pooled_sum += x;
      pooled_squares += x * x;
    }
    const double size = n;
    const double mean = sum / size;
    deme_variances += (squares / size - mean * mean) * size / (size - 1);
    total += n;
  }
  stats->avg_var_sze = deme_variances / demes;
  const double size = total;
  const double mean = pooled_sum / size;
  stats->tot_var_sze = size * (pooled_squares / size - mean * mean) / (size - 1);
}

inline WorkerStatus locus_statistics(IslandParams params, LocusStats *stats) {
  const int demes = params.nsampled;
  if (!normalise_alleles(demes, stats)) return WORKER_OVERFLOW;
  AlleleCounts counts;
  const bool counted = count_alleles(demes, stats->allele_max + 1, &counts);
  if (counted) {
    weir_cockerham_fst(counts, stats);
    per_deme_diversity(counts, stats);
    allele_size_variances(demes, stats);
    pooled_diversity(counts, stats);
  }
  free_counts(&counts);
  return counted ? WORKER_OK : WORKER_OUT_OF_MEMORY;
}

}  // namespace reference

#endif
