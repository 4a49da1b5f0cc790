// compute_multilocus_statistics and write_outputs: the summary of a data
// set's loci and its line of the statistics table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "statistics/statistics.h"
#include "support/fixtures.h"

namespace {

// The line write_outputs appends for `summary`, read back from a real file
// through the global outfile.
std::string written_line(const LocusStats &summary) {
  fixtures::TemporaryDirectory directory;
  outfile = fopen("sim_stats.out", "w");
  EXPECT_NE(outfile, nullptr);
  if (outfile == nullptr) return "";
  write_outputs(summary);
  fclose(outfile);
  outfile = nullptr;
  return fixtures::read_file("sim_stats.out");
}

LocusStats filled_summary(double value) {
  return LocusStats{7,     7,     value, value, value, value, value,
                    value, value, value, value, value, value};
}

// Locus statistics of two sampled demes of three genes each.
LocusStats locus_of(const std::vector<std::vector<int>> &alleles) {
  fixtures::IslandDemes demes({3, 3}, 0.0);
  demes.set_sampled_alleles(alleles);
  IslandParams params = demes.params();
  params.nsampled = 2;
  LocusStats stats;
  compute_locus_specific_statistics(params, &stats);
  return stats;
}

TEST(StatisticsTable, HeaderIsTheFixedSpaceAlignedLine) {
  const std::string header = STATS_TABLE_HEADER;
  EXPECT_EQ(header,
            "tot_nb_all  avg_nb_all     tot_het     avg_het        F_ST tot_var_sze avg_var_sze "
            "tot_Shannon avg_Shannon\n");
  EXPECT_EQ(header.size(), 107u);
  EXPECT_EQ(header.find('\t'), std::string::npos);
}

TEST(MultilocusSummary, ThreeLociGiveMeansAndTheRatioOfSummedFstTerms) {
  const std::vector<LocusStats> loci = {
      locus_of({{5, 5, 7}, {7, 7, 7}}), locus_of({{5, 5, 5}, {7, 7, 7}}),
      locus_of({{4, 4, 4}, {4, 4, 4}}),  // F_ST 0/0, which must not spoil the ratio
  };
  IslandParams params = {};
  params.nloci = 3;
  LocusStats summary = filled_summary(1e5);

  compute_multilocus_statistics(params, &summary, loci.data());

  EXPECT_DOUBLE_EQ(summary.fst_num, 4);
  EXPECT_DOUBLE_EQ(summary.fst_den, 5);
  EXPECT_DOUBLE_EQ(summary.F_ST, 0.8);
  EXPECT_DOUBLE_EQ(summary.tot_nb_all, 5.0 / 3);
  EXPECT_DOUBLE_EQ(summary.avg_Shannon, (std::log(3.0) - 2 * std::log(2.0) / 3) / 3);
  EXPECT_EQ(written_line(summary),
            "  1.666667\t  1.166667\t  0.377778\t  0.111111\t  0.800000\t  0.755556\t"
            "  0.222222\t  0.443220\t  0.212171\n");
}

TEST(MultilocusSummary, NoLociGiveNineNotANumbers) {
  IslandParams params = {};
  params.nloci = 0;
  LocusStats summary = filled_summary(1e5);
  const LocusStats unused = filled_summary(3);

  compute_multilocus_statistics(params, &summary, &unused);

  std::istringstream line(written_line(summary));
  std::string field;
  int fields = 0;
  while (std::getline(line, field, fields < 8 ? '\t' : '\n')) {
    ++fields;
    EXPECT_EQ(field.size(), 10u) << "field " << fields << ": '" << field << "'";
    const std::string word = field.substr(field.find_first_not_of(' '));
    EXPECT_TRUE(word == "nan" || word == "-nan") << "field " << fields << ": '" << field << "'";
  }
  EXPECT_EQ(fields, 9);
}

// Each column gets its own value, so that the order shows; a value of 1000
// or more takes more than ten characters, and a minus sign fits in the ten.
TEST(StatisticsTable, LineHoldsTheNineColumnsInTableOrder) {
  LocusStats summary = filled_summary(99);
  summary.tot_nb_all = 1;
  summary.avg_nb_all = 2;
  summary.tot_het = 3;
  summary.avg_het = 4;
  summary.F_ST = -1.0 / 14;
  summary.tot_var_sze = 1234.5;
  summary.avg_var_sze = 6;
  summary.tot_Shannon = 7;
  summary.avg_Shannon = 8;
  EXPECT_EQ(written_line(summary),
            "  1.000000\t  2.000000\t  3.000000\t  4.000000\t -0.071429\t1234.500000\t"
            "  6.000000\t  7.000000\t  8.000000\n");
}

}  // namespace
