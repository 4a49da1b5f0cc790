// compute_locus_specific_statistics: numbers of alleles, gene diversities,
// Shannon indices, variances of allele size and the Weir and Cockerham F_ST
// of one locus, from the alleles of the sampled genes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "statistics/statistics.h"
#include "statistics/statistics_scratch.h"
#include "support/fixtures.h"

namespace {

const double nan_value = std::nan("");
const double ln2 = std::log(2.0);
const double ln3 = std::log(3.0);

// In the order of the LocusStats fields.
struct Statistics {
  int allele_max;
  double tot_nb_all;
  double avg_nb_all;
  double tot_het;
  double avg_het;
  double tot_Shannon;
  double avg_Shannon;
  double tot_var_sze;
  double avg_var_sze;
  double F_ST;
  double fst_num;
  double fst_den;
};

struct StatisticsCase {
  std::string name;
  std::vector<std::vector<int>> alleles;     // sampled demes, genes in pool order
  std::vector<std::vector<int>> normalised;  // the same genes after the call
  Statistics expected;
};

const std::vector<StatisticsCase> &cases() {
  // clang-format off
  static const std::vector<StatisticsCase> table = {
    //                                                         K  tot_nb avg_nb tot_het   avg_het  tot_Shannon               avg_Shannon                   tot_var            avg_var          F_ST        fst_num    fst_den
    {"worked_example", {{5, 5, 7}, {7, 7, 7}}, {{0, 0, 2}, {2, 2, 2}},
                                                             {2, 2,     1.5,   8.0 / 15, 1.0 / 3, ln3 - 2 * ln2 / 3,       ln3 - 2 * ln2 / 3,            16.0 / 15,         2.0 / 3,         0.5,        1,         2}},
    {"demes_fixed_for_different_alleles", {{5, 5}, {7, 7}}, {{0, 0}, {2, 2}},
                                                             {2, 2,     1,     2.0 / 3,  0,       ln2,                     0,                            4.0 / 3,           0,               1,          2,         2}},
    {"negative_fst", {{3, 4, 4}, {4, 5, 6}}, {{0, 1, 1}, {1, 2, 3}},
                                                             {3, 4,     2.5,   0.8,      5.0 / 6, std::log(12.0) / 2,      2 * ln3 - 2 * ln2 / 3,        16.0 / 15,         2.0 / 3,         -1.0 / 14,  -1.0 / 6,  7.0 / 3}},
    {"negative_alleles_are_shifted_to_zero", {{-4, -3, -3}, {-3, -2, -1}}, {{0, 1, 1}, {1, 2, 3}},
                                                             {3, 4,     2.5,   0.8,      5.0 / 6, std::log(12.0) / 2,      2 * ln3 - 2 * ln2 / 3,        16.0 / 15,         2.0 / 3,         -1.0 / 14,  -1.0 / 6,  7.0 / 3}},
    // Values 1 ... 999 are carried by no gene: only the variances change.
    {"wide_gap_of_absent_values", {{5, 5, 1005}, {1005, 1005, 1005}}, {{0, 0, 1000}, {1000, 1000, 1000}},
                                                             {1000, 2,  1.5,   8.0 / 15, 1.0 / 3, ln3 - 2 * ln2 / 3,       ln3 - 2 * ln2 / 3,            16.0 / 15 * 250000, 2.0 / 3 * 250000, 0.5,      1,         2}},
    {"demes_of_unequal_size", {{10, 10}, {10, 11, 11, 11}}, {{0, 0}, {0, 1, 1, 1}},
                                                             {1, 2,     1.5,   0.6,      0.25,    ln2,                     2 * ln2 - 0.75 * ln3,         0.3,               0.125,           9.0 / 17,   9.0 / 8,   17.0 / 8}},
    // avg_Shannon sums the demes' indices, it does not average them.
    {"three_demes", {{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {0, 1}, {1, 1}},
                                                             {1, 2,     4.0 / 3, 0.6,    1.0 / 3, ln2,                     ln2,                          0.3,               1.0 / 6,         0.5,        2.0 / 3,   4.0 / 3}},
    {"monomorphic", {{4, 4, 4}, {4, 4}}, {{0, 0, 0}, {0, 0}},
                                                             {0, 1,     1,     0,        0,       0,                       0,                            0,                 0,               nan_value,  0,         0}},
    {"one_gene_per_deme", {{3}, {5}}, {{0}, {2}},
                                                             {2, 2,     1,     1,        nan_value, ln2,                   0,                            2,                 nan_value,       nan_value,  nan_value, nan_value}},
    {"single_sampled_deme", {{2, 2, 5}}, {{0, 0, 3}},
                                                             {3, 2,     2,     2.0 / 3,  2.0 / 3, ln3 - 2 * ln2 / 3,       ln3 - 2 * ln2 / 3,            3,                 3,               nan_value,  nan_value, nan_value}},
    {"single_gene", {{8}}, {{0}},
                                                             {0, 1,     1,     nan_value, nan_value, 0,                    0,                            nan_value,         nan_value,       nan_value,  nan_value, nan_value}},
  };
  // clang-format on
  return table;
}

void expect_statistic(const char *name, double actual, double expected) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << name << " is " << actual << ", expected NaN";
  } else {
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << name;
  }
}

class LocusStatistics : public testing::TestWithParam<StatisticsCase> {};

// Every sampled deme is followed by one more deme, outside the sampled ones,
// whose genes must be neither read nor shifted.
TEST_P(LocusStatistics, FillsEveryFieldFromTheSampledGenes) {
  const StatisticsCase &c = GetParam();
  const int sampled_demes = static_cast<int>(c.alleles.size());
  std::vector<int> sizes;
  for (const auto &genes : c.alleles) sizes.push_back(static_cast<int>(genes.size()));
  sizes.push_back(2);
  fixtures::IslandDemes demes(sizes, 0.0);
  std::vector<std::vector<int>> alleles = c.alleles;
  alleles.push_back({-1000, 1000});
  demes.set_sampled_alleles(alleles);
  IslandParams params = demes.params();
  params.nsampled = sampled_demes;
  // Left over from an earlier locus: nothing of it may reach the result.
  LocusStats stats = {7, 7, 1e5, 1e5, 1e5, 1e5, 1e5, 1e5, 1e5, 1e5, 1e5, 1e5, 1e5};

  ASSERT_EQ(locus_statistics(params, &stats), STATUS_OK);

  const Statistics &e = c.expected;
  EXPECT_EQ(stats.allele_min, 0);
  EXPECT_EQ(stats.allele_max, e.allele_max);
  expect_statistic("tot_nb_all", stats.tot_nb_all, e.tot_nb_all);
  expect_statistic("avg_nb_all", stats.avg_nb_all, e.avg_nb_all);
  expect_statistic("tot_het", stats.tot_het, e.tot_het);
  expect_statistic("avg_het", stats.avg_het, e.avg_het);
  expect_statistic("tot_Shannon", stats.tot_Shannon, e.tot_Shannon);
  expect_statistic("avg_Shannon", stats.avg_Shannon, e.avg_Shannon);
  expect_statistic("tot_var_sze", stats.tot_var_sze, e.tot_var_sze);
  expect_statistic("avg_var_sze", stats.avg_var_sze, e.avg_var_sze);
  expect_statistic("F_ST", stats.F_ST, e.F_ST);
  expect_statistic("fst_num", stats.fst_num, e.fst_num);
  expect_statistic("fst_den", stats.fst_den, e.fst_den);

  for (int j = 0; j < sampled_demes; ++j)
    for (size_t i = 0; i < c.normalised[j].size(); ++i)
      EXPECT_EQ(deme[j].nodes[i].allele, c.normalised[j][i]) << "deme " << j << " gene " << i;
  EXPECT_EQ(deme[sampled_demes].nodes[0].allele, -1000);
  EXPECT_EQ(deme[sampled_demes].nodes[1].allele, 1000);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocusStatistics, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<StatisticsCase> &case_info) {
                           return case_info.param.name;
                         });

// A run keeps one scratch record for all its loci, so a locus finds the
// blocks as the loci before it left them: larger or smaller than it needs,
// with their bits and counts. It must still get, bit for bit, the statistics
// of a computation in fresh memory.
struct ScratchReuseCase {
  std::string name;
  std::vector<std::vector<std::vector<int>>> loci;  // locus, sampled demes, genes in pool order
};

const std::vector<ScratchReuseCase> &scratch_reuse_cases() {
  static const std::vector<ScratchReuseCase> table = {
    {"wider_range_after_a_narrow_one", {{{0, 1}, {1, 2}}, {{0, 900}, {450, 900, 3}}}},
    {"narrower_range_after_a_wide_one", {{{0, 900}, {450, 900, 3}}, {{0, 1}, {1, 2}}}},
    {"more_demes_and_values_after_few", {{{4, 4}}, {{1, 2}, {3, 4}, {5, 5, 6}, {7, 8}}}},
    {"fewer_demes_and_genes_after_many", {{{1, 2}, {3, 4}, {5, 5, 6}, {7, 8}}, {{4, 9}}}},
    // 100000 values over 2 genes are ranked by sorting, 300 over 3 by a bitmap,
    // 8 over 9 (as in the cases above with at most 4 values per gene) by a
    // table over the range.
    {"sorted_ranks_between_bitmap_ones",
     {{{0, 300}, {7}}, {{-50000, 50000}}, {{0, 300}, {7}}, {{5, 6}, {6, 7}, {100000, 0}},
      {{0, 8, 3}, {1, 1, 2}, {8, 7, 7}}}},
    // An empty deme counts every value of the range.
    {"empty_deme_between_full_ones", {{{0, 3}, {2, 2}}, {{0, 40}, {}}, {{1, 1}, {1, 2}}}},
    {"one_gene_demes_after_larger_ones", {{{3, 3, 4}, {4, 5, 5}}, {{3}, {8}}, {{1, 2}, {2, 9}}}},
  };
  return table;
}

std::vector<uint64_t> bits_of(const LocusStats &stats) {
  const double fields[] = {stats.tot_nb_all,  stats.avg_nb_all,  stats.tot_het,
                           stats.avg_het,     stats.tot_Shannon, stats.avg_Shannon,
                           stats.tot_var_sze, stats.avg_var_sze, stats.F_ST,
                           stats.fst_num,     stats.fst_den};
  std::vector<uint64_t> bits = {static_cast<uint64_t>(stats.allele_min),
                                static_cast<uint64_t>(stats.allele_max)};
  for (const double field : fields) {
    uint64_t b;
    memcpy(&b, &field, sizeof b);
    bits.push_back(b);
  }
  return bits;
}

class ScratchReuse : public testing::TestWithParam<ScratchReuseCase> {};

TEST_P(ScratchReuse, EveryLocusGetsTheStatisticsOfFreshMemory) {
  StatisticsScratch scratch;
  for (size_t l = 0; l < GetParam().loci.size(); ++l) {
    SCOPED_TRACE("locus " + std::to_string(l));
    const std::vector<std::vector<int>> &alleles = GetParam().loci[l];
    std::vector<int> sizes;
    for (const auto &genes : alleles) sizes.push_back(static_cast<int>(genes.size()));
    fixtures::IslandDemes demes(sizes, 0.0);
    IslandParams params = demes.params();
    params.nsampled = static_cast<int>(alleles.size());
    LocusStats fresh, reused;
    memset(&fresh, 0x5a, sizeof fresh);
    memset(&reused, 0xa5, sizeof reused);

    demes.set_sampled_alleles(alleles);
    ASSERT_EQ(locus_statistics(params, &fresh), STATUS_OK);
    demes.set_sampled_alleles(alleles);
    ASSERT_EQ(locus_statistics(params, &reused, &scratch), STATUS_OK);

    EXPECT_EQ(bits_of(reused), bits_of(fresh));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScratchReuse, testing::ValuesIn(scratch_reuse_cases()),
                         [](const testing::TestParamInfo<ScratchReuseCase> &case_info) {
                           return case_info.param.name;
                         });

// The statistics of a sample handed over as a view (the genes of every deme
// in one pool, as the table engine and observed data hold them) are those of
// the same genes in the deme array, bit for bit, and read no global: the
// deme array is null while they run.
TEST(SampleStatistics, AViewOfOnePoolGivesTheStatisticsOfTheDemeArray) {
  for (const StatisticsCase &c : cases()) {
    SCOPED_TRACE(c.name);
    LocusStats through_globals;
    {
      std::vector<int> sizes;
      for (const auto &genes : c.alleles) sizes.push_back(static_cast<int>(genes.size()));
      fixtures::IslandDemes demes(sizes, 0.0);
      demes.set_sampled_alleles(c.alleles);
      IslandParams params = demes.params();
      params.nsampled = static_cast<int>(c.alleles.size());
      ASSERT_EQ(locus_statistics(params, &through_globals), STATUS_OK);
    }
    ASSERT_EQ(deme, nullptr);
    std::vector<GeneNode> pool;
    std::vector<int> counts;
    for (const auto &genes : c.alleles) {
      counts.push_back(static_cast<int>(genes.size()));
      for (const int allele : genes) pool.push_back(GeneNode{allele, 0, nullptr, {nullptr, nullptr}});
    }
    std::vector<GeneNode *> firsts;
    size_t first = 0;
    for (const int n : counts) {
      firsts.push_back(pool.data() + first);
      first += static_cast<size_t>(n);
    }
    const GeneSample sample = {static_cast<int>(counts.size()), counts.data(), firsts.data()};
    StatisticsScratch scratch;
    LocusStats through_view;

    ASSERT_EQ(sample_statistics(sample, &through_view, &scratch), STATUS_OK);

    EXPECT_EQ(bits_of(through_view), bits_of(through_globals));
    size_t gene = 0;
    for (const auto &genes : c.normalised)
      for (const int lowered : genes) EXPECT_EQ(pool[gene++].allele, lowered);
  }
}

// A deme of n >= 46341 genes has n * n past the range of int. With one gene
// of allele 1 among n - 1 of allele 0 in deme 0 and n genes of allele 1 in
// deme 1, fst_num = n - 2 and fst_den = n - 1.
TEST(LocusStatisticsLarge, DemesWhoseSquaredSizeExceedsIntStillGiveTheRightFst) {
  const int n = 46341;
  fixtures::IslandDemes demes({n, n}, 0.0);
  std::vector<std::vector<int>> alleles = {std::vector<int>(n, 0), std::vector<int>(n, 1)};
  alleles[0][n / 2] = 1;
  demes.set_sampled_alleles(alleles);
  IslandParams params = demes.params();
  params.nsampled = 2;
  LocusStats stats;

  ASSERT_EQ(locus_statistics(params, &stats), STATUS_OK);

  EXPECT_NEAR(stats.fst_num, n - 2.0, 1e-9 * n);
  EXPECT_NEAR(stats.fst_den, n - 1.0, 1e-9 * n);
  EXPECT_NEAR(stats.F_ST, (n - 2.0) / (n - 1.0), 1e-12);
}

TEST(LocusStatisticsLarge, AlleleRangeBeyondIntIsAnOverflow) {
  for (const std::vector<int> &pair :
       {std::vector<int>{INT_MIN, INT_MAX}, std::vector<int>{0, INT_MAX},
        std::vector<int>{-1, INT_MAX - 1}}) {
    SCOPED_TRACE(std::to_string(pair[0]) + " and " + std::to_string(pair[1]));
    fixtures::IslandDemes demes({1, 1}, 0.0);
    demes.set_sampled_alleles({{pair[0]}, {pair[1]}});
    IslandParams params = demes.params();
    params.nsampled = 2;
    LocusStats stats;
    EXPECT_EQ(locus_statistics(params, &stats), STATUS_OVERFLOW);
  }
}

}  // namespace
