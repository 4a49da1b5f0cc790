// GroupStatistics: the deme, pair and spread groups of one row from a view of
// the typed demes' genes, with the columns in design order.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "statistics/group_statistics.h"

namespace {

// One locus: the design index and the alleles of each typed deme.
struct TypedDeme {
  int design;
  std::vector<int> alleles;
};
using Locus = std::vector<TypedDeme>;

// Runs one row over `loci` and returns its columns.
std::vector<double> row_of(int groups, int demes, const std::vector<Locus> &loci,
                           const std::vector<LocusStats> &locus_stats = {},
                           Status *status = nullptr) {
  int max_genes = 1;
  for (const Locus &locus : loci) {
    int genes = 0;
    for (const TypedDeme &d : locus) genes += static_cast<int>(d.alleles.size());
    max_genes = std::max(max_genes, genes);
  }
  GroupStatistics statistics;
  EXPECT_TRUE(statistics.setup(groups, demes, max_genes));
  statistics.begin_row();
  for (const Locus &locus : loci) {
    std::vector<GeneNode> genes;
    std::vector<int> counts, design;
    for (const TypedDeme &d : locus) {
      for (int a : d.alleles) genes.push_back(GeneNode{a, 0, nullptr, {nullptr, nullptr}});
      counts.push_back(static_cast<int>(d.alleles.size()));
      design.push_back(d.design);
    }
    std::vector<GeneNode *> first;
    size_t at = 0;
    for (int n : counts) {
      first.push_back(genes.data() + at);
      at += static_cast<size_t>(n);
    }
    const GeneSample sample = {static_cast<int>(counts.size()), counts.data(), first.data()};
    const Status s = statistics.add_locus(sample, design.data());
    if (status != nullptr) *status = s;
    if (s != STATUS_OK) return {};
  }
  std::vector<double> out(group_columns(groups, demes), -1);
  statistics.finish_row(locus_stats.data(), static_cast<int>(locus_stats.size()), out.data(),
                        1);
  return out;
}

void expect_columns(const std::vector<double> &got, const std::vector<double> &expected,
                    const std::string &label) {
  ASSERT_EQ(got.size(), expected.size()) << label;
  for (size_t c = 0; c < got.size(); ++c) {
    if (std::isnan(expected[c]))
      EXPECT_TRUE(std::isnan(got[c])) << label << ", column " << c;
    else
      EXPECT_NEAR(got[c], expected[c], 1e-14) << label << ", column " << c;
  }
}

const double nan_value = std::nan("");

TEST(GroupStatistics, ColumnCountsFollowTheGroupsAndDemes) {
  EXPECT_EQ(group_columns(0, 17), 0u);
  EXPECT_EQ(group_columns(GROUP_DEME, 17), 68u);
  EXPECT_EQ(group_columns(GROUP_PAIR, 17), 680u);
  EXPECT_EQ(group_columns(GROUP_SPREAD, 17), 6u);
  EXPECT_EQ(group_columns(GROUP_DEME | GROUP_PAIR | GROUP_SPREAD, 1), 10u);
}

TEST(GroupStatistics, WorkedValuesOfTwoDemes) {
  // deme 0: 5, 5, 7; deme 1: 7, 7, 7
  const std::vector<Locus> loci = {{{0, {5, 5, 7}}, {1, {7, 7, 7}}}};
  // nb_all, het, var_sze, m_ratio per deme; F_ST, DAS, dmu2, nb_all, het of the pair
  expect_columns(row_of(GROUP_DEME | GROUP_PAIR, 2, loci),
                 {2, 1, 2.0 / 3, 0, 4.0 / 3, 0, 2.0 / 3, 1,
                  0.5, 2.0 / 3, 16.0 / 9, 2, 8.0 / 15},
                 "worked example");
}

TEST(GroupStatistics, PairsInDesignOrderAndUntypedDemesLeftOut) {
  // four sampled demes; deme 1 untyped at the first locus, deme 3 at the
  // second: the pair (1, 3) is never typed together
  const std::vector<Locus> loci = {
      {{0, {1, 1}}, {2, {2, 2}}, {3, {1, 2}}},
      {{0, {4, 4}}, {1, {4, 4}}, {2, {4, 6}}},
  };
  const std::vector<double> row = row_of(GROUP_PAIR, 4, loci);
  // DAS of the six pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3): 1 - mean of sum p_a p_b
  const std::vector<double> das = {0, 1 - 0.5 / 2, 0.5, 0.5, nan_value, 0.5};
  expect_columns(std::vector<double>(row.begin() + 6, row.begin() + 12), das, "DAS");
  // dmu2: (1 - 2)^2 and (4 - 5)^2 for (0, 2); pairs typed at one locus only
  const std::vector<double> dmu2 = {0, 1, 0.25, 1, nan_value, 0.25};
  expect_columns(std::vector<double>(row.begin() + 12, row.begin() + 18), dmu2, "dmu2");
  EXPECT_TRUE(std::isnan(row[4])) << "F_ST of a pair never typed together";
}

TEST(GroupStatistics, SpreadIsTheStandardDeviationOverLoci) {
  std::vector<LocusStats> loci(3);
  const double het[3] = {0.2, 0.4, 0.9};
  for (int l = 0; l < 3; ++l) {
    loci[l] = LocusStats{};
    loci[l].tot_nb_all = 3;  // no spread
    loci[l].tot_het = het[l];
  }
  const std::vector<double> row = row_of(GROUP_SPREAD, 2, {}, loci);
  const double mean = 0.5;
  const double sd = std::sqrt(((0.2 - mean) * (0.2 - mean) + (0.4 - mean) * (0.4 - mean) +
                               (0.9 - mean) * (0.9 - mean)) / 2);
  expect_columns(row, {0, 0, sd, 0, 0, 0}, "three loci");
  loci.resize(1);
  for (double value : row_of(GROUP_SPREAD, 2, {}, loci))
    EXPECT_TRUE(std::isnan(value)) << "one locus has no spread";
}

TEST(GroupStatistics, EachRowStartsFromZero) {
  GeneNode genes[4] = {};
  genes[0].allele = 1;
  genes[1].allele = 2;
  genes[2].allele = 2;
  genes[3].allele = 2;
  GeneNode *first[2] = {genes, genes + 2};
  const int counts[2] = {2, 2};
  const int design[2] = {0, 1};
  const GeneSample sample = {2, counts, first};
  GroupStatistics statistics;
  ASSERT_TRUE(statistics.setup(GROUP_DEME | GROUP_PAIR, 2, 4));
  double rows[2][13];
  for (auto &row : rows) {
    statistics.begin_row();
    ASSERT_EQ(statistics.add_locus(sample, design), STATUS_OK);
    statistics.finish_row(nullptr, 1, row, 1);
  }
  for (int c = 0; c < 13; ++c) EXPECT_EQ(rows[0][c], rows[1][c]) << "column " << c;
}

TEST(GroupStatistics, OnlyTheGroupsAskedForTakeMemory) {
  // Four million demes have 8e12 pairs, whose sums would exceed the address
  // space; without the pair group they take nothing.
  const int demes = 4000000;
  GroupStatistics statistics;
  EXPECT_TRUE(statistics.setup(GROUP_SPREAD, demes, 2));
  EXPECT_TRUE(statistics.setup(GROUP_DEME | GROUP_SPREAD, demes, 2));
  EXPECT_FALSE(statistics.setup(GROUP_PAIR, demes, 2));
}

TEST(GroupStatistics, AnAlleleRangeBeyondIntIsRefused) {
  Status status = STATUS_OK;
  row_of(GROUP_PAIR, 2, {{{0, {-INT_MAX}}, {1, {INT_MAX}}}}, {}, &status);
  EXPECT_EQ(status, STATUS_OVERFLOW);
}

}  // namespace
