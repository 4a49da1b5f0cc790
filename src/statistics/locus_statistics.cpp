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
//
// The genes are read three times: for their extremes and the sample sizes;
// to lower them to 0, summing their sizes and marking the values present on
// the way; and to count each gene's value into the tables. The tables are
// read twice: the pooled row, then the deme rows for F_ST and the demes'
// diversities together. Each sum sees its terms in the order of its own
// formula whichever loop carries it, so the passes share loops without
// changing a bit.
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>

#include "statistics/statistics.h"
#include "statistics/statistics_scratch.h"

namespace {

// The extremes of the sampled alleles and the sample sizes.
struct SampleSurvey {
  int smallest;
  long long range;  // largest - smallest
  int total;        // N
  double squares;   // sum of n_j * n_j
  bool every_deme_sampled;
};

SampleSurvey survey_sample(const GeneSample &sample) {
  SampleSurvey survey = {INT_MAX, 0, 0, 0.0, true};
  int largest = -INT_MAX;
  for (int j = 0; j < sample.demes; ++j) {
    const int n = sample.counts[j];
    const GeneNode *const genes = sample.genes[j];
    for (int i = 0; i < n; ++i) {
      const int allele = genes[i].allele;
      if (allele < survey.smallest) survey.smallest = allele;
      if (allele > largest) largest = allele;
    }
    survey.total += n;
    survey.squares += static_cast<double>(n) * n;  // n * n overflows an int past 46340
    if (n < 1) survey.every_deme_sampled = false;
  }
  survey.range = static_cast<long long>(largest) - survey.smallest;
  return survey;
}

// Variances of allele value (divisor n - 1): within each deme, averaged over
// demes, and over the pooled sample.
struct SizeVariances {
  double within_demes;
  double pooled;
};

// Lowers every sampled allele by `smallest`, so that values start at 0, and
// hands each lowered value to `mark`. The pooled sums of the variances run
// gene by gene.
template <typename Mark>
SizeVariances lower_alleles(const GeneSample &sample, int smallest, Mark mark) {
  const int demes = sample.demes;
  double deme_variances = 0;
  double pooled_sum = 0;
  double pooled_squares = 0;
  int total = 0;
  for (int j = 0; j < demes; ++j) {
    const int n = sample.counts[j];
    GeneNode *const genes = sample.genes[j];
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
      const int lowered = genes[i].allele - smallest;
      genes[i].allele = lowered;
      mark(lowered);
      const double x = lowered;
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
  const double size = total;
  const double mean = pooled_sum / size;
  return {deme_variances / demes, size * (pooled_squares / size - mean * mean) / (size - 1)};
}

// Bits set in x, without the library call that a build for the baseline
// x86-64 makes of __builtin_popcountll.
inline int bit_count(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The columns of the count tables. A value that no sampled gene carries adds
// exactly +0 to every sum of the statistics (its frequencies are 0 in every
// deme and in the pool), so the sums over the values present, taken in
// increasing order, are the sums over the whole range 0 ... K bit for bit;
// the tables' size and the time spent on them follow the number of distinct
// alleles, not the range. Each ranking says what it needs before the genes
// are lowered (prepare), sees every lowered value (mark), then gives the
// number of columns (columns) and each value's column (column_of).

// A range of at most 4 values per gene (a table no larger than the bitmap
// would be): the column of every value of the range in a table, so that a
// rank is one load instead of a population count.
class TabulatedRanking {
 public:
  TabulatedRanking(StatisticsScratch *scratch, int largest)
      : scratch_(scratch), range_values_(static_cast<size_t>(largest) + 1) {}
  bool prepare() {
    if (!scratch_->column_of_value.zero(range_values_)) return false;
    column_of_value_ = scratch_->column_of_value.data;
    return true;
  }
  void mark(int value) { column_of_value_[value] = 1; }
  // The marks become columns: each entry the number of values present below.
  int columns() {
    int distinct = 0;
    for (size_t x = 0; x < range_values_; ++x) {
      const int marked = column_of_value_[x];
      column_of_value_[x] = distinct;
      distinct += marked;
    }
    return distinct;
  }
  int column_of(int value) const { return column_of_value_[value]; }

 private:
  StatisticsScratch *scratch_;
  size_t range_values_;
  int *column_of_value_ = nullptr;
};

// A range of at most 256 values per gene: a bitmap of the values present,
// with the number of values below each 64-value word, so that a rank is a
// population count.
class BitmapRanking {
 public:
  BitmapRanking(StatisticsScratch *scratch, size_t words) : scratch_(scratch), words_(words) {}
  bool prepare() {
    if (!scratch_->present.zero(words_) || !scratch_->below.reserve(words_)) return false;
    present_ = scratch_->present.data;
    below_ = scratch_->below.data;
    return true;
  }
  void mark(int value) {
    const unsigned x = static_cast<unsigned>(value);
    present_[x / 64] |= uint64_t{1} << (x % 64);
  }
  int columns() {
    int distinct = 0;
    for (size_t w = 0; w < words_; ++w) {
      below_[w] = distinct;
      distinct += bit_count(present_[w]);
    }
    return distinct;
  }
  int column_of(int value) const {
    const unsigned x = static_cast<unsigned>(value);
    const uint64_t lower = present_[x / 64] & ((uint64_t{1} << (x % 64)) - 1);
    return below_[x / 64] + bit_count(lower);
  }

 private:
  StatisticsScratch *scratch_;
  size_t words_;
  uint64_t *present_ = nullptr;
  int *below_ = nullptr;
};

// A wider range: the values sorted, their duplicates dropped, a rank found
// by bisection.
class SortedRanking {
 public:
  SortedRanking(StatisticsScratch *scratch, int genes) : scratch_(scratch), genes_(genes) {}
  bool prepare() {
    if (!scratch_->sorted.reserve(static_cast<size_t>(genes_))) return false;
    values_ = scratch_->sorted.data;
    return true;
  }
  void mark(int value) { values_[kept_++] = value; }
  int columns() {
    std::sort(values_, values_ + genes_);
    distinct_ = static_cast<int>(std::unique(values_, values_ + genes_) - values_);
    return distinct_;
  }
  int column_of(int value) const {
    return static_cast<int>(std::lower_bound(values_, values_ + distinct_, value) - values_);
  }

 private:
  StatisticsScratch *scratch_;
  int genes_;
  int *values_ = nullptr;
  int kept_ = 0;
  int distinct_ = 0;
};

// With an empty deme or an empty sample (outside the contract), every value
// of the range is a column, so that the NaN of its 0/0 frequencies reach the
// sums exactly as they would over the whole range.
class EveryValue {
 public:
  explicit EveryValue(int largest) : largest_(largest) {}
  bool prepare() { return true; }
  void mark(int) {}
  int columns() { return largest_ + 1; }
  int column_of(int value) const { return value; }

 private:
  int largest_;
};

// Count tables over the columns: one row per sampled deme, then the pooled
// row.
struct AlleleCounts {
  int demes;
  int values;
  int *cells;      // (demes + 1) rows of `values` counters
  int total;       // N
  double squares;  // sum of n_j * n_j
  int *table(int j) const { return cells + static_cast<size_t>(j) * values; }
};

template <typename Ranking>
void count_alleles(const Ranking &ranking, const GeneSample &sample, const AlleleCounts &counts) {
  int *const pooled = counts.table(counts.demes);
  for (int j = 0; j < counts.demes; ++j) {
    int *const table = counts.table(j);
    const GeneNode *const genes = sample.genes[j];
    for (int i = 0; i < sample.counts[j]; ++i) {
      const int x = ranking.column_of(genes[i].allele);
      ++table[x];
      ++pooled[x];
    }
  }
}

// Number of allele values present, gene diversity with the n/(n-1)
// correction, and Shannon index (natural logarithm) of one count table.
struct Diversity {
  double alleles;
  double gene_diversity;
  double shannon;
};

struct DiversitySums {
  double present = 0;
  double homozygosity = 0;
  double entropy = 0;
  // One value of the table: its count and its frequency p.
  void add(int count, double p) {
    if (count > 0) {
      present += 1;
      entropy += p * log(p);  // never of a zero frequency
    }
    homozygosity += p * p;
  }
  Diversity of_sample(double size) const {
    return {present, (1 - homozygosity) * size / (size - 1), -entropy};
  }
};

// The pooled table's diversity; each value's pooled frequency is kept in
// `share`, as F_ST needs it once per deme.
void pooled_diversity(const AlleleCounts &c, double *share, LocusStats *stats) {
  const int *const table = c.table(c.demes);
  const double size = c.total;
  DiversitySums sums;
  for (int a = 0; a < c.values; ++a) {
    const double p = table[a] / size;
    share[a] = p;
    sums.add(table[a], p);
  }
  const Diversity d = sums.of_sample(size);
  stats->tot_nb_all = d.alleles;
  stats->tot_het = d.gene_diversity;
  stats->tot_Shannon = d.shannon;
}

// The mean squares' sums of Weir and Cockerham's F_ST over demes and values.
struct FstSums {
  double among = 0;
  double within = 0;
  // One value in a deme of n genes: its count there, its frequency p there
  // and its pooled frequency.
  void add(double count, double p, double share, double n) {
    const double deviation = p - share;
    among += deviation * deviation * n;
    within += count - count * count / n;
  }
};

void store_fst(const AlleleCounts &c, const FstSums &sums, LocusStats *stats) {
  const double r = c.demes;
  const double total = c.total;
  const double n_c = (total - c.squares / total) / (r - 1);
  const double msp = sums.among / (r - 1);
  const double msw = sums.within / static_cast<double>(c.total - c.demes);
  stats->fst_num = msp - msw;
  stats->fst_den = msp + (n_c - 1) * msw;
  stats->F_ST = stats->fst_num / stats->fst_den;
}

// F_ST and the demes' diversities from one pass over the deme tables: the
// mean of the per-deme numbers of alleles and gene diversities, and the SUM
// (not the mean) of the per-deme Shannon indices.
void deme_table_statistics(const AlleleCounts &c, const GeneSample &sample,
                           const double *pooled_share, LocusStats *stats) {
  FstSums fst;
  double alleles = 0;
  double gene_diversity = 0;
  double shannon = 0;
  for (int j = 0; j < c.demes; ++j) {
    const int *const table = c.table(j);
    const double n = sample.counts[j];
    DiversitySums diversity;
    for (int a = 0; a < c.values; ++a) {
      const double count = table[a];
      const double p = count / n;
      fst.add(count, p, pooled_share[a], n);
      diversity.add(table[a], p);
    }
    const Diversity d = diversity.of_sample(n);
    alleles += d.alleles;
    gene_diversity += d.gene_diversity;
    shannon += d.shannon;
  }
  store_fst(c, fst, stats);
  stats->avg_nb_all = alleles / c.demes;
  stats->avg_het = gene_diversity / c.demes;
  stats->avg_Shannon = shannon;
}

// Everything after the survey, with the columns that `ranking` gives.
template <typename Ranking>
Status statistics_ranked_by(Ranking ranking, const GeneSample &sample,
                                  const SampleSurvey &survey, StatisticsScratch *scratch,
                                  LocusStats *stats) {
  if (!ranking.prepare()) {
    (void)lower_alleles(sample, survey.smallest, [](int) {});
    return STATUS_OUT_OF_MEMORY;
  }
  const SizeVariances variances =
      lower_alleles(sample, survey.smallest, [&ranking](int x) { ranking.mark(x); });
  AlleleCounts counts = {sample.demes, ranking.columns(), nullptr, survey.total, survey.squares};
  const size_t cells =
      (static_cast<size_t>(sample.demes) + 1) * static_cast<size_t>(counts.values);
  if (!scratch->cells.zero(cells) ||
      !scratch->pooled_share.reserve(static_cast<size_t>(counts.values)))
    return STATUS_OUT_OF_MEMORY;
  counts.cells = scratch->cells.data;
  count_alleles(ranking, sample, counts);
  pooled_diversity(counts, scratch->pooled_share.data, stats);
  deme_table_statistics(counts, sample, scratch->pooled_share.data, stats);
  stats->avg_var_sze = variances.within_demes;
  stats->tot_var_sze = variances.pooled;
  return STATUS_OK;
}

size_t bitmap_words(int largest) { return static_cast<size_t>(largest) / 64 + 1; }

}  // namespace

Status sample_statistics(GeneSample sample, LocusStats *stats, StatisticsScratch *scratch) {
  const SampleSurvey survey = survey_sample(sample);
  if (survey.range >= INT_MAX) return STATUS_OVERFLOW;  // K + 1 counters must be countable
  stats->allele_min = 0;
  stats->allele_max = static_cast<int>(survey.range);
  const int largest = stats->allele_max;
  if (!survey.every_deme_sampled || survey.total < 1)
    return statistics_ranked_by(EveryValue(largest), sample, survey, scratch, stats);
  const size_t genes = static_cast<size_t>(survey.total);
  if (static_cast<size_t>(largest) < 4 * genes)
    return statistics_ranked_by(TabulatedRanking(scratch, largest), sample, survey, scratch,
                                stats);
  const size_t words = bitmap_words(largest);
  if (words <= 4 * genes)
    return statistics_ranked_by(BitmapRanking(scratch, words), sample, survey, scratch, stats);
  return statistics_ranked_by(SortedRanking(scratch, survey.total), sample, survey, scratch,
                              stats);
}

// The first params.nsampled demes of the global deme array, as the .C run and
// the exported function see their sample.
Status locus_statistics(IslandParams params, LocusStats *stats,
                              StatisticsScratch *scratch) {
  const int demes = params.nsampled > 0 ? params.nsampled : 0;
  if (!scratch->deme_counts.resize(static_cast<size_t>(demes)) ||
      !scratch->deme_genes.resize(static_cast<size_t>(demes)))
    return STATUS_OUT_OF_MEMORY;
  for (int j = 0; j < demes; ++j) {
    scratch->deme_counts[static_cast<size_t>(j)] = deme[j].n_sampled;
    scratch->deme_genes[static_cast<size_t>(j)] = deme[j].nodes;
  }
  return sample_statistics(
      GeneSample{params.nsampled, scratch->deme_counts.data, scratch->deme_genes.data}, stats,
      scratch);
}

Status locus_statistics(IslandParams params, LocusStats *stats) {
  StatisticsScratch scratch;
  return locus_statistics(params, stats, &scratch);
}

void compute_locus_specific_statistics(IslandParams params, LocusStats *stats) {
  (void)locus_statistics(params, stats);
}
