// The SNP run under a demographic model, with scripted deviates: a plain
// island given as a model is the island run draw for draw, a split changes
// the table, and a model that does not fit the sample or a row it cannot
// simulate is refused.
#include <gtest/gtest.h>

#include <vector>

#include "engine/snp_run.h"
#include "genealogy/demography.h"
#include "mutation/snp_sites.h"
#include "statistics/snp_statistics.h"
#include "support/fake_r.h"

namespace {

constexpr ModelValue number(double x) { return ModelValue{x, -1}; }

// Three demes, the first two sampled; an island at rate 1.5, and the events
// given.
struct Model {
  std::vector<ModelValue> sizes = std::vector<ModelValue>(3, number(1));
  std::vector<MigrationSet> migrations = {{MIGRATION_SET_ISLAND, number(1.5), 0, 0}};
  std::vector<DemographyEvent> events;
  std::vector<int> sampled = {0, 1};
  std::vector<double> parameters;
  int nsets = 2;
  DemographyTable table() const {
    DemographyTable t = {};
    t.npop = static_cast<int>(sizes.size());
    t.sizes = sizes.data();
    t.migrations = migrations.data();
    t.nmigrations = static_cast<int>(migrations.size());
    t.events = events.data();
    t.nevents = static_cast<int>(events.size());
    t.sampled = sampled.data();
    t.nsampled = static_cast<int>(sampled.size());
    t.parameters = parameters.data();
    t.nsets = nsets;
    return t;
  }
};

// Two rows of four loci, with a gap (deme 1 not typed at locus 2).
struct Sample {
  std::vector<int> sizes = {4, 3, 2, 5, 6, 0, 3, 3};
  std::vector<double> mutation = {1, 2.5};
  std::vector<double> migration = {1.5, 1.5};
  SnpTable table(int sites, const DemographyTable *model) const {
    SnpTable t = {};
    t.npop = 3;
    t.nsampled = 2;
    t.nloci = 4;
    t.sizes = sizes.data();
    t.nsets = 2;
    t.mutation = mutation.data();
    t.migration = migration.data();
    t.sites = sites;
    t.groups = SNP_ALL_GROUPS;
    t.demography = model;
    return t;
  }
};

struct Outcome {
  EngineOutcome outcome;
  std::vector<double> stats;
  int uniforms;
};

Outcome simulate(const SnpTable &table, unsigned seed) {
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(seed);
  fake_r::use_pseudo_random_poisson();
  Outcome out{{STATUS_OK, 0},
              std::vector<double>(snp_columns(table.groups, table.nsampled) *
                                  static_cast<size_t>(table.nsets)),
              0};
  const SnpOutputs outputs = {out.stats.data(), nullptr};
  out.outcome = snp_simulate(&table, &outputs);
  out.uniforms = fake_r::uniforms_drawn();
  return out;
}

TEST(SnpDemography, APlainIslandAsAModelIsTheIslandRunDrawForDraw) {
  const Sample run;
  const Model model;
  const DemographyTable island = model.table();
  for (const int sites : {SNP_ALL_SITES, SNP_ONE_SITE})
    for (unsigned seed = 1; seed <= 10; ++seed) {
      const Outcome plain = simulate(run.table(sites, nullptr), seed);
      const Outcome modelled = simulate(run.table(sites, &island), seed);
      ASSERT_EQ(plain.outcome.status, STATUS_OK);
      ASSERT_EQ(modelled.outcome.status, STATUS_OK);
      EXPECT_EQ(modelled.uniforms, plain.uniforms) << "sites " << sites << " seed " << seed;
      EXPECT_EQ(modelled.stats, plain.stats) << "sites " << sites << " seed " << seed;
      EXPECT_GT(plain.stats[0] + plain.stats[1], 0) << "no site: a table that proves nothing";
    }
}

TEST(SnpDemography, AMergeReachesTheSnpRun) {
  const Sample run;
  Model split;
  split.migrations = {{MIGRATION_SET_PAIRS, number(0), 0, 0}};
  split.events = {DemographyEvent{DEMOGRAPHY_MERGE, number(0.2), 1, 0, number(0), -1},
                  DemographyEvent{DEMOGRAPHY_MERGE, number(0.4), 2, 0, number(0), -1}};
  const DemographyTable model = split.table();
  const Outcome island = simulate(run.table(SNP_ALL_SITES, nullptr), 3);
  const Outcome merged = simulate(run.table(SNP_ALL_SITES, &model), 3);
  ASSERT_EQ(merged.outcome.status, STATUS_OK);
  EXPECT_NE(merged.stats, island.stats);
}

TEST(SnpDemography, RefusesAModelThatDoesNotFitAndARowItCannotSimulate) {
  const Sample run;
  Model wrong;
  wrong.sampled = {0};
  const DemographyTable one_sampled = wrong.table();
  const SnpTable misfit = run.table(SNP_ALL_SITES, &one_sampled);
  EXPECT_STREQ(snp_settings_problem(&misfit),
               "the model's sampled demes do not match the sample sizes");
  EXPECT_EQ(simulate(misfit, 1).outcome.status, STATUS_BAD_SETTINGS);
  EXPECT_EQ(simulate(misfit, 1).uniforms, 0);

  // The second row's deme has size 0: the first row is complete, the second
  // refused before it draws.
  Model sized;
  sized.sizes[1] = ModelValue{1, 0};
  sized.parameters = {1, 0};
  const DemographyTable model = sized.table();
  DemographyTable with_parameter = model;
  with_parameter.nparameters = 1;
  const Outcome outcome = simulate(run.table(SNP_ALL_SITES, &with_parameter), 2);
  EXPECT_EQ(outcome.outcome.status, STATUS_BAD_ROW);
  EXPECT_EQ(outcome.outcome.row, 1);
  EXPECT_EQ(demography_row_problem(&with_parameter, 1), DEMOGRAPHY_ROW_BAD_SIZE);
}

}  // namespace
