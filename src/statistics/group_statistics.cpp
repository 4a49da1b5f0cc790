// The deme, pair and spread groups of statistics of one row.
//
// Per sampled deme, means over the loci where it is typed: the number of
// alleles, the gene diversity (1 - sum p^2) n / (n - 1), the variance of
// allele value (divisor n - 1) and the M ratio of Garza and Williamson
// (2001), alleles / (range + 1).
//
// Per pair of sampled demes A and B, over the loci where both are typed: the
// F_ST of Weir and Cockerham (1984) of the two demes alone, as the ratio of
// the summed numerators to the summed denominators; the shared-allele
// distance of gene copies, 1 - mean of sum_a p_A,a p_B,a (after Chakraborty
// and Jin 1993, with copies instead of individuals: the chance that a copy
// of A and one of B carry different alleles); (delta mu)^2 of Goldstein et
// al. (1995), the squared difference of the demes' mean allele values; and
// the number of alleles and gene diversity of the two demes pooled.
//
// Every term is formed with the operations, in the order, of the locus
// statistics of a sample made of that deme (or that pair) alone: values
// upward, demes in design order, genes in their order. A value that the
// deme or pair does not carry adds an exact +0 to each of those sums, so
// the sums run over the values carried only (a deme's list of its values,
// two lists merged for a pair, never a table over every value of the locus),
// and a deme's gene diversity is the avg_het, and a pair's F_ST the F_ST,
// of the data restricted to it, bit for bit. Nothing is guarded: a deme of one gene gives NaN for its
// diversity and variance, a pair never typed together NaN throughout.
//
// The spread: the standard deviation over loci (divisor L - 1; NaN for one
// locus) of tot_nb_all, avg_nb_all, tot_het, avg_het, tot_var_sze and
// avg_var_sze, about their mean, from the per-locus statistics.
#include "statistics/group_statistics.h"

#include <limits.h>
#include <math.h>

#include <algorithm>

namespace {

enum { DEME_NB_ALL, DEME_HET, DEME_VAR, DEME_M_RATIO, DEME_LOCI, DEME_SUMS };
enum { PAIR_FST_NUM, PAIR_FST_DEN, PAIR_SHARED, PAIR_DMU2, PAIR_NB_ALL, PAIR_HET, PAIR_LOCI,
       PAIR_SUMS };

size_t pair_count(int demes) {
  return static_cast<size_t>(demes) * static_cast<size_t>(demes - 1) / 2;
}

// The column of pair (a, b), a < b, among the pairs in design order.
size_t pair_index(int a, int b, int demes) {
  const size_t first = static_cast<size_t>(a);
  return first * (2 * static_cast<size_t>(demes) - first - 1) / 2 +
         static_cast<size_t>(b - a - 1);
}

// The values carried by a or b, increasing, with the count, frequency and
// within-deme term of each deme (0 where the deme does not carry it, as the
// count table would give: 0 / n and 0 - 0 * 0 / n are +0).
int merge_carried(const DemeValues &a, const DemeValues &b, CarriedValue *left,
                  CarriedValue *right) {
  int i = 0, j = 0, k = 0;
  const CarriedValue none = {0, 0, 0, 0};
  while (i < a.distinct || j < b.distinct) {
    const int x = i < a.distinct ? a.carried[i].value : INT_MAX;
    const int y = j < b.distinct ? b.carried[j].value : INT_MAX;
    const int next = x < y ? x : y;
    left[k] = x == next ? a.carried[i++] : none;
    right[k] = y == next ? b.carried[j++] : none;
    ++k;
  }
  return k;
}

// F_ST of two demes alone, their pooled diversity and the sum shared with
// the distance.
void add_pair(const DemeValues &a, const DemeValues &b, CarriedValue *left,
              CarriedValue *right, double *share, double *sums) {
  const int carried = merge_carried(a, b, left, right);
  const int total = a.genes + b.genes;
  const double size = total;
  double squares = 0;
  squares += a.n * a.n;
  squares += b.n * b.n;
  double present = 0;
  double homozygosity = 0;
  double shared = 0;
  for (int v = 0; v < carried; ++v) {
    const double p = (left[v].count + right[v].count) / size;
    share[v] = p;
    present += 1;
    homozygosity += p * p;
    shared += left[v].frequency * right[v].frequency;
  }
  double among = 0;
  double within = 0;
  for (const CarriedValue *side : {left, right}) {
    const double n = side == left ? a.n : b.n;
    for (int v = 0; v < carried; ++v) {
      const double deviation = side[v].frequency - share[v];
      among += deviation * deviation * n;
      within += side[v].within;
    }
  }
  const double r = 2;
  const double n_c = (size - squares / size) / (r - 1);
  const double msp = among / (r - 1);
  const double msw = within / static_cast<double>(total - 2);
  const double difference = a.mean - b.mean;
  sums[PAIR_FST_NUM] += msp - msw;
  sums[PAIR_FST_DEN] += msp + (n_c - 1) * msw;
  sums[PAIR_SHARED] += shared;
  sums[PAIR_DMU2] += difference * difference;
  sums[PAIR_NB_ALL] += present;
  sums[PAIR_HET] += (1 - homozygosity) * size / (size - 1);
  sums[PAIR_LOCI] += 1;
}

// A deme's number of alleles, gene diversity, variance and M ratio.
void add_deme(const DemeValues &deme_values, double variance, double *sums) {
  double homozygosity = 0;
  for (int v = 0; v < deme_values.distinct; ++v) {
    const double p = deme_values.carried[v].frequency;
    homozygosity += p * p;
  }
  const double present = deme_values.distinct;
  const double range = static_cast<double>(
      static_cast<long long>(deme_values.carried[deme_values.distinct - 1].value) -
      deme_values.carried[0].value);
  sums[DEME_NB_ALL] += present;
  sums[DEME_HET] += (1 - homozygosity) * deme_values.n / (deme_values.n - 1);
  sums[DEME_VAR] += variance;
  sums[DEME_M_RATIO] += present / (range + 1);
  sums[DEME_LOCI] += 1;
}

// The values of n sorted genes, run by run, into `out`; returns how many.
int carried_values(const int *sorted, int n, CarriedValue *out) {
  const double size = n;
  int distinct = 0;
  for (int i = 0; i < n;) {
    int end = i + 1;
    while (end < n && sorted[end] == sorted[i]) ++end;
    const double count = end - i;
    out[distinct++] = {sorted[i], end - i, count / size, count - count * count / size};
    i = end;
  }
  return distinct;
}

// The standard deviation over loci of one per-locus statistic.
double spread_over_loci(const LocusStats *loci, int nloci, double LocusStats::*field) {
  double sum = 0;
  for (int l = 0; l < nloci; ++l) sum += loci[l].*field;
  const double mean = sum / nloci;
  double squares = 0;
  for (int l = 0; l < nloci; ++l) {
    const double deviation = loci[l].*field - mean;
    squares += deviation * deviation;
  }
  return sqrt(squares / (nloci - 1));
}

}  // namespace

size_t group_columns(int groups, int demes) {
  size_t columns = 0;
  if (groups & GROUP_DEME) columns += DEME_STATISTICS * static_cast<size_t>(demes);
  if (groups & GROUP_PAIR) columns += PAIR_STATISTICS * pair_count(demes);
  if (groups & GROUP_SPREAD) columns += SPREAD_STATISTICS;
  return columns;
}

bool GroupStatistics::setup(int groups, int demes, int max_genes) {
  groups_ = groups;
  demes_ = demes;
  const size_t genes = static_cast<size_t>(max_genes);
  const size_t sampled = static_cast<size_t>(demes);
  // The sums of a group are kept only when it is asked for: those of the
  // pairs grow as the square of the demes, beyond any memory for an island
  // of many sampled demes whose table has no pair columns.
  const size_t deme_sums = (groups & GROUP_DEME) ? DEME_SUMS * sampled : 0;
  const size_t pair_sums = (groups & GROUP_PAIR) ? PAIR_SUMS * pair_count(demes) : 0;
  return sorted_.resize(genes) && carried_.resize(genes) && left_.resize(genes) &&
         right_.resize(genes) && share_.resize(genes) && typed_.resize(sampled) &&
         deme_sums_.resize(deme_sums) && pair_sums_.resize(pair_sums);
}

void GroupStatistics::begin_row() {
  for (size_t i = 0; i < deme_sums_.size; ++i) deme_sums_[i] = 0;
  for (size_t i = 0; i < pair_sums_.size; ++i) pair_sums_[i] = 0;
}

Status GroupStatistics::add_locus(const GeneSample &sample, const int *design_demes) {
  if ((groups_ & (GROUP_DEME | GROUP_PAIR)) == 0) return STATUS_OK;
  int smallest = INT_MAX;
  int largest = -INT_MAX;
  for (int j = 0; j < sample.demes; ++j)
    for (int i = 0; i < sample.counts[j]; ++i) {
      const int allele = sample.genes[j][i].allele;
      if (allele < smallest) smallest = allele;
      if (allele > largest) largest = allele;
    }
  if (static_cast<long long>(largest) - smallest >= INT_MAX) return STATUS_OVERFLOW;

  // Each deme's lowered alleles, summed in gene order for the variance and
  // the mean, then sorted into the list of the values it carries.
  CarriedValue *carried = carried_.data;
  for (int j = 0; j < sample.demes; ++j) {
    const int n = sample.counts[j];
    const GeneNode *const genes = sample.genes[j];
    int *const lowered = sorted_.data;
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
      lowered[i] = genes[i].allele - smallest;
      const double x = lowered[i];
      sum += x;
      squares += x * x;
    }
    std::sort(lowered, lowered + n);
    const double size = n;
    const double mean = sum / size;
    DemeValues &typed = typed_[static_cast<size_t>(j)];
    typed = {size, n, carried, carried_values(lowered, n, carried), mean};
    carried += typed.distinct;
    if (groups_ & GROUP_DEME) {
      const double variance = (squares / size - mean * mean) * size / (size - 1);
      add_deme(typed, variance, deme_sums_.data + DEME_SUMS * static_cast<size_t>(design_demes[j]));
    }
  }
  if (groups_ & GROUP_PAIR) {
    for (int j = 0; j < sample.demes; ++j)
      for (int k = j + 1; k < sample.demes; ++k) {
        const size_t pair = pair_index(design_demes[j], design_demes[k], demes_);
        add_pair(typed_[static_cast<size_t>(j)], typed_[static_cast<size_t>(k)], left_.data,
                 right_.data, share_.data, pair_sums_.data + PAIR_SUMS * pair);
      }
  }
  return STATUS_OK;
}

void GroupStatistics::finish_row(const LocusStats *loci, int nloci, double *out,
                                 size_t stride) const {
  size_t column = 0;
  auto put = [&](double value) { out[column++ * stride] = value; };
  if (groups_ & GROUP_DEME) {
    for (int s = 0; s < DEME_STATISTICS; ++s)
      for (int d = 0; d < demes_; ++d) {
        const double *const sums = deme_sums_.data + DEME_SUMS * static_cast<size_t>(d);
        put(sums[s] / sums[DEME_LOCI]);
      }
  }
  if (groups_ & GROUP_PAIR) {
    const size_t pairs = pair_count(demes_);
    const double *const all = pair_sums_.data;
    for (size_t p = 0; p < pairs; ++p)
      put(all[PAIR_SUMS * p + PAIR_FST_NUM] / all[PAIR_SUMS * p + PAIR_FST_DEN]);
    for (size_t p = 0; p < pairs; ++p)
      put(1 - all[PAIR_SUMS * p + PAIR_SHARED] / all[PAIR_SUMS * p + PAIR_LOCI]);
    for (int s : {PAIR_DMU2, PAIR_NB_ALL, PAIR_HET})
      for (size_t p = 0; p < pairs; ++p)
        put(all[PAIR_SUMS * p + s] / all[PAIR_SUMS * p + PAIR_LOCI]);
  }
  if (groups_ & GROUP_SPREAD) {
    for (double LocusStats::*field :
         {&LocusStats::tot_nb_all, &LocusStats::avg_nb_all, &LocusStats::tot_het,
          &LocusStats::avg_het, &LocusStats::tot_var_sze, &LocusStats::avg_var_sze})
      put(spread_over_loci(loci, nloci, field));
  }
}
