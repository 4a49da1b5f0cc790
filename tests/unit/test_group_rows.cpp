// The statistic groups in the engine's rows: the same, bit for bit, as the
// groups of observed genes computed from the genotypes the engine returns,
// on a sample with gaps and demes of unequal size (and, under the
// sanitizers, without a stray read or write on the way).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "statistics/group_statistics.h"
#include "statistics/observed_statistics.h"
#include "support/fake_r.h"

namespace {

TEST(GroupRows, TheEngineGivesTheGroupsOfTheGenotypesItReturns) {
  // 4 sampled demes x 3 loci: deme 1 untyped at locus 0, deme 3 at locus 2,
  // so the pair (1, 3) is typed together at locus 1 only.
  const std::vector<int> sizes = {5, 0, 3, 7, 2, 4, 6, 1, 8, 3, 4, 0};
  const int demes = 4;
  const int nloci = 3;
  const int genes = 5 + 3 + 7 + 2 + 4 + 6 + 1 + 8 + 3 + 4;
  const int groups = GROUP_DEME | GROUP_PAIR | GROUP_SPREAD;
  const size_t columns = group_columns(groups, demes);
  const int nsets = 3;
  const std::vector<double> mutation = {0.8, 3, 6};
  const std::vector<double> migration = {0.4, 2, 5};
  for (int model : {0, 2}) {
    SCOPED_TRACE("model " + std::to_string(model));
    EngineTable table = {};
    table.model = model;
    table.k_alleles = 10;
    table.npop = 7;
    table.nsampled = demes;
    table.nloci = nloci;
    table.sizes = sizes.data();
    table.rule = BRANCH_EXACT;
    table.nsets = nsets;
    table.mutation = mutation.data();
    table.migration = migration.data();
    table.groups = groups;
    std::vector<double> stats(nsets * ENGINE_TABLE_COLUMNS), group_values(nsets * columns);
    std::vector<int> alleles(nsets * genes);
    EngineOutputs outputs = {stats.data(), nullptr, alleles.data(), nullptr};
    outputs.group_stats = group_values.data();
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(17);
    fake_r::use_pseudo_random_poisson();
    ASSERT_EQ(engine_simulate(&table, &outputs).status, STATUS_OK);
    fake_r::reset();
    for (int set = 0; set < nsets; ++set) {
      SCOPED_TRACE("set " + std::to_string(set));
      const ObservedSample sample = {demes, nloci, sizes.data(), alleles.data() + set * genes,
                                     genes, groups};
      LocusStats loci[3];
      SizeRangeStats size_loci[3];
      LocusStats row;
      SizeRangeStats size_row;
      std::vector<double> observed(columns, -1);
      const ObservedOutputs out = {loci, size_loci, &row, &size_row, observed.data()};
      ASSERT_EQ(observed_statistics(&sample, &out), STATUS_OK);
      for (size_t c = 0; c < columns; ++c) {
        const double simulated = group_values[c * nsets + static_cast<size_t>(set)];
        EXPECT_EQ(std::memcmp(&simulated, &observed[c], sizeof(double)), 0)
            << "column " << c << ": " << simulated << " against " << observed[c];
      }
    }
  }
}

}  // namespace
