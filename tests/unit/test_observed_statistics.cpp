// The statistics of observed genes: the engine's per-locus statistics and
// row from the genotypes it returned, bit for bit, and the layouts refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "statistics/observed_statistics.h"
#include "support/fake_r.h"

namespace {

// The genotypes that engine_simulate returns go back through observed_statistics one set at a
// time, and the results must equal the engine's own columns. The zero counts make the agreement
// cover loci where a deme has no genes.
TEST(ObservedStatistics, GiveTheEngineRowsFromItsGenotypes) {
  // 3 sampled demes x 3 loci, one deme untyped at locus 2 and one at locus 3.
  const std::vector<int> sizes = {4, 3, 5, 0, 6, 2, 3, 3, 0};
  const std::vector<double> mutation = {1.5, 4};
  const std::vector<double> migration = {0.7, 2};
  EngineTable table = {};
  table.model = 2;
  table.k_alleles = 10;
  table.npop = 6;
  table.nsampled = 3;
  table.nloci = 3;
  table.sizes = sizes.data();
  table.rule = BRANCH_EXACT;
  table.nsets = 2;
  table.mutation = mutation.data();
  table.migration = migration.data();
  // The counts sum to 26, the two zeros left out, so the alleles of set 0 start at 0 and those of
  // set 1 at 26.
  const int genes = 4 + 3 + 5 + 6 + 2 + 3 + 3;
  std::vector<double> stats(2 * ENGINE_TABLE_COLUMNS), loci(2 * 3 * ENGINE_LOCUS_COLUMNS),
      size_stats(2 * ENGINE_SIZE_COLUMNS);
  std::vector<int> alleles(2 * genes);
  const EngineOutputs outputs = {stats.data(), loci.data(), alleles.data(), size_stats.data(),
                                 nullptr};
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(31);
  fake_r::use_pseudo_random_poisson();
  ASSERT_EQ(engine_simulate(&table, &outputs).status, STATUS_OK);

  for (int set = 0; set < 2; ++set) {
    SCOPED_TRACE("set " + std::to_string(set));
    const ObservedSample sample = {3, 3, sizes.data(), alleles.data() + set * genes, genes, 0};
    LocusStats observed_loci[3];
    SizeRangeStats observed_sizes[3];
    LocusStats row;
    SizeRangeStats size_row;
    const ObservedOutputs out = {observed_loci, observed_sizes, &row, &size_row, nullptr};
    ASSERT_EQ(observed_statistics(&sample, &out), STATUS_OK);
    const double table_row[ENGINE_TABLE_COLUMNS] = {
        row.tot_nb_all, row.avg_nb_all,  row.tot_het,     row.avg_het,    row.F_ST,
        row.tot_var_sze, row.avg_var_sze, row.tot_Shannon, row.avg_Shannon};
    // The table is stored column by column with one row per set, so F_ST (column 4) of set 1 is at
    // 4 * 2 + 1 = 9. Comparing bytes also tells 0 from -0, and lets two identical NaNs match,
    // which == would not.
    for (int c = 0; c < ENGINE_TABLE_COLUMNS; ++c)
      EXPECT_EQ(std::memcmp(&table_row[c], &stats[static_cast<size_t>(c) * 2 + set],
                            sizeof(double)), 0) << "column " << c;
    const double size_values[ENGINE_SIZE_COLUMNS] = {size_row.tot_range, size_row.avg_range,
                                                     size_row.tot_m_ratio, size_row.avg_m_ratio};
    for (int c = 0; c < ENGINE_SIZE_COLUMNS; ++c)
      EXPECT_EQ(size_values[c], size_stats[static_cast<size_t>(c) * 2 + set]) << "size " << c;
    for (int l = 0; l < 3; ++l) {
      // The locus table has 2 * 3 = 6 rows, with the loci of a set together. Locus 2 of set 1 is
      // row 5, so its fst_num, in column 9, is at 9 * 6 + 5 = 59.
      const size_t at = static_cast<size_t>(set) * 3 + l;
      EXPECT_EQ(observed_loci[l].fst_num, loci[9 * 6 + at]) << "locus " << l;
      EXPECT_EQ(observed_loci[l].fst_den, loci[10 * 6 + at]) << "locus " << l;
      EXPECT_EQ(observed_sizes[l].avg_m_ratio, loci[14 * 6 + at]) << "locus " << l;
    }
  }
}

TEST(ObservedStatistics, RefuseALayoutThatDoesNotAddUp) {
  struct Case {
    const char *what;
    std::vector<int> sizes;  // 2 demes x 2 loci
    long long genes;
  };
  // Each case breaks one rule. The negative count still sums to the 5 genes given, and the empty
  // first locus to its 4, so a check of the total alone would accept both. The last two sum to 7
  // against 6 and 8.
  const std::vector<Case> cases = {
      {"a negative count", {2, -1, 2, 2}, 5},
      {"a locus without genes", {0, 0, 2, 2}, 4},
      {"fewer alleles than counts", {2, 1, 2, 2}, 6},
      {"more alleles than counts", {2, 1, 2, 2}, 8},
  };
  // Eight entries cover the largest gene count claimed below, so every case points at real memory.
  const std::vector<int> alleles(8, 3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const ObservedSample sample = {2, 2, c.sizes.data(), alleles.data(), c.genes, 0};
    LocusStats loci[2];
    SizeRangeStats sizes[2];
    LocusStats row;
    SizeRangeStats size_row;
    const ObservedOutputs out = {loci, sizes, &row, &size_row, nullptr};
    EXPECT_EQ(observed_statistics(&sample, &out), STATUS_BAD_SETTINGS);
  }
}

}  // namespace
