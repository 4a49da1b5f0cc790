// compute_locus_specific_statistics: the summary statistics of one locus from
// the alleles of the sampled genes: numbers of alleles, gene diversity (Nei's
// unbiased form), Shannon index and variance of allele size, each for the
// pooled sample and over the sampled demes, and F_ST by the analysis-of-
// variance estimator of Weir and Cockerham (1984) for haploid samples, with
// numerator and denominator summed over alleles.
//
// The order of every sum is fixed (demes upward, genes in pool order, allele
// values upward from 0) so that the table is the same bit for bit. Divisions
// by sample sizes are not guarded: a deme of one gene gives NaN, as does a
// single sampled deme for F_ST.
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>

#include "statistics/statistics.h"

namespace {

// Count tables over the allele values that occur in the sample, in
// increasing order: one row per sampled deme, then the pooled row. A value
// that no sampled gene carries adds exactly +0 to every sum of the
// statistics (its frequencies are 0 in every deme and in the pool), so the
// sums over the values present, taken in increasing order, are the sums over
// the whole range 0 ... K bit for bit; the tables' size and the time spent on
// them follow the number of distinct alleles, not the range.
struct AlleleCounts {
  int demes;
  int values;         // distinct values (or K + 1 when every value is kept)
  int *cells;         // (demes + 1) rows of `values` counters
  int *sample_sizes;  // n_j
  int total;          // N
  double squares;     // sum of n_j * n_j
  const int *table(int j) const { return cells + static_cast<size_t>(j) * values; }
};

// Lowers every sampled allele by the smallest one, so that values start at 0.
// Fails when the range would not fit an int.
bool normalise_alleles(int demes, LocusStats *stats) {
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

void free_counts(AlleleCounts *counts) {
  free(counts->cells);
  free(counts->sample_sizes);
}

// Bits set in x, without the library call that a build for the baseline
// x86-64 makes of __builtin_popcountll.
inline int bit_count(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The rank of every sampled gene's allele among the distinct values of the
// sample, into `ranks` (gene by gene, demes in order); returns the number of
// distinct values, or -1 when scratch memory runs out. A range of at most 256
// values per gene is ranked through a bitmap of the values present (with the
// number of values below each 64-value word, a rank is a population count);
// a wider one by sorting. Either way the scratch memory is bounded by a few
// words per gene, not by the range.
int rank_alleles(int demes, int genes, int largest, int *ranks) {
  const size_t words = static_cast<size_t>(largest) / 64 + 1;
  if (words <= 4 * static_cast<size_t>(genes)) {
    uint64_t *const present = static_cast<uint64_t *>(calloc(words, sizeof(uint64_t)));
    int *const below = static_cast<int *>(malloc(sizeof(int) * words));
    if (present == nullptr || below == nullptr) {
      free(present);
      free(below);
      return -1;
    }
    for (int j = 0; j < demes; ++j)
      for (int i = 0; i < deme[j].n_sampled; ++i) {
        const unsigned x = static_cast<unsigned>(deme[j].nodes[i].allele);
        present[x / 64] |= uint64_t{1} << (x % 64);
      }
    int distinct = 0;
    for (size_t w = 0; w < words; ++w) {
      below[w] = distinct;
      distinct += bit_count(present[w]);
    }
    int g = 0;
    for (int j = 0; j < demes; ++j)
      for (int i = 0; i < deme[j].n_sampled; ++i) {
        const unsigned x = static_cast<unsigned>(deme[j].nodes[i].allele);
        const uint64_t lower = present[x / 64] & ((uint64_t{1} << (x % 64)) - 1);
        ranks[g++] = below[x / 64] + bit_count(lower);
      }
    free(present);
    free(below);
    return distinct;
  }
  int *const sorted = static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(genes)));
  if (sorted == nullptr) return -1;
  int g = 0;
  for (int j = 0; j < demes; ++j)
    for (int i = 0; i < deme[j].n_sampled; ++i) sorted[g++] = deme[j].nodes[i].allele;
  std::sort(sorted, sorted + genes);
  const int distinct = static_cast<int>(std::unique(sorted, sorted + genes) - sorted);
  g = 0;
  for (int j = 0; j < demes; ++j)
    for (int i = 0; i < deme[j].n_sampled; ++i)
      ranks[g++] = static_cast<int>(
          std::lower_bound(sorted, sorted + distinct, deme[j].nodes[i].allele) - sorted);
  free(sorted);
  return distinct;
}

// The ranks of the sampled genes' alleles in `ranks` (allocated here, for
// the caller to free) and the number of distinct values; or, with an empty
// deme or an empty sample (outside the contract), no ranks and every value
// of the range, so that the NaN of its 0/0 frequencies reach the sums exactly
// as they would over the whole range. -1 when memory runs out.
int value_ranks(int demes, int genes, bool every_deme_sampled, int largest, int **ranks) {
  *ranks = nullptr;
  if (!every_deme_sampled || genes < 1) return largest + 1;
  *ranks = static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(genes)));
  if (*ranks == nullptr) return -1;
  return rank_alleles(demes, genes, largest, *ranks);
}

// The count tables of the sample. One way out: whatever was allocated for
// the ranks is freed there; the tables themselves are the caller's to free
// (free_counts), also after a failure.
bool count_alleles(int demes, int largest, AlleleCounts *counts) {
  *counts = AlleleCounts{demes, 0, nullptr, nullptr, 0, 0.0};
  counts->sample_sizes = static_cast<int *>(malloc(sizeof(int) * (demes > 0 ? demes : 1)));
  int *ranks = nullptr;
  bool counted = counts->sample_sizes != nullptr;
  if (counted) {
    bool every_deme_sampled = true;
    for (int j = 0; j < demes; ++j) {
      const int n = deme[j].n_sampled;
      counts->sample_sizes[j] = n;
      counts->total += n;
      counts->squares += static_cast<double>(n) * n;  // n * n overflows an int past 46340
      if (n < 1) every_deme_sampled = false;
    }
    counts->values = value_ranks(demes, counts->total, every_deme_sampled, largest, &ranks);
    counted = counts->values >= 0;
  }
  if (counted) {
    counts->cells = static_cast<int *>(calloc(
        (static_cast<size_t>(demes) + 1) * static_cast<size_t>(counts->values), sizeof(int)));
    counted = counts->cells != nullptr;
  }
  if (counted) {
    int *const pooled = counts->cells + static_cast<size_t>(demes) * counts->values;
    int g = 0;
    for (int j = 0; j < demes; ++j) {
      int *const table = counts->cells + static_cast<size_t>(j) * counts->values;
      for (int i = 0; i < deme[j].n_sampled; ++i) {
        const int x = ranks != nullptr ? ranks[g++] : deme[j].nodes[i].allele;
        ++table[x];
        ++pooled[x];
      }
    }
  }
  free(ranks);
  return counted;
}

void weir_cockerham_fst(const AlleleCounts &c, LocusStats *stats) {
  const double r = c.demes;
  const double total = c.total;
  const int *const pooled = c.table(c.demes);
  const double n_c = (total - c.squares / total) / (r - 1);
  double among = 0;
  double within = 0;
  for (int j = 0; j < c.demes; ++j) {
    const double n = c.sample_sizes[j];
    for (int a = 0; a < c.values; ++a) {
      const double count = c.table(j)[a];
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

Diversity table_diversity(const int *table, int values, int n) {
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
void per_deme_diversity(const AlleleCounts &c, LocusStats *stats) {
  stats->avg_nb_all = 0;
  stats->avg_het = 0;
  stats->avg_Shannon = 0;
  for (int j = 0; j < c.demes; ++j) {
    const Diversity d = table_diversity(c.table(j), c.values, c.sample_sizes[j]);
    stats->avg_nb_all += d.alleles;
    stats->avg_het += d.gene_diversity;
    stats->avg_Shannon += d.shannon;
  }
  stats->avg_nb_all /= c.demes;
  stats->avg_het /= c.demes;
}

void pooled_diversity(const AlleleCounts &c, LocusStats *stats) {
  const Diversity d = table_diversity(c.table(c.demes), c.values, c.total);
  stats->tot_nb_all = d.alleles;
  stats->tot_het = d.gene_diversity;
  stats->tot_Shannon = d.shannon;
}

// Variance of allele value (divisor n - 1) within each deme, averaged over
// demes, and over the pooled sample; the pooled sums run gene by gene.
void allele_size_variances(int demes, LocusStats *stats) {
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

}  // namespace

WorkerStatus locus_statistics(IslandParams params, LocusStats *stats) {
  const int demes = params.nsampled;
  if (!normalise_alleles(demes, stats)) return WORKER_OVERFLOW;
  AlleleCounts counts;
  const bool counted = count_alleles(demes, stats->allele_max, &counts);
  if (counted) {
    weir_cockerham_fst(counts, stats);
    per_deme_diversity(counts, stats);
    allele_size_variances(demes, stats);
    pooled_diversity(counts, stats);
  }
  free_counts(&counts);
  return counted ? WORKER_OK : WORKER_OUT_OF_MEMORY;
}

void compute_locus_specific_statistics(IslandParams params, LocusStats *stats) {
  (void)locus_statistics(params, stats);
}
