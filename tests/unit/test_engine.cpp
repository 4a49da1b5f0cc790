// The table engine: its genealogy builder for samples of any shape against
// the island run's builder, the run stopped by Ctrl-C inside one genealogy,
// and the .Call glue on the fake R's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "entry/engine.h"
#include "entry/engine_glue.h"
#include "genealogy/builders.h"
#include "statistics/statistics.h"
#include "support/fake_r.h"
#include "support/fixtures.h"

namespace {

// The shape of a genealogy, children in order, times to the bit, and every
// tip by its place in the sample (demes in order, genes in pool order).
template <typename TipIndex>
std::string shape(const GeneNode *node, const TipIndex &tip_index) {
  if (node->child[0] == nullptr) return "g" + std::to_string(tip_index(node));
  char time[40];
  snprintf(time, sizeof time, "%a", node->time);
  return "(" + shape(node->child[0], tip_index) + "," + shape(node->child[1], tip_index) +
         ")@" + time;
}

struct Sample {
  int npop;
  std::vector<int> counts;  // genes per deme, 0 for most
  double migration;
};

Sample random_sample(std::mt19937 &random) {
  Sample s;
  s.npop = 1 + static_cast<int>(random() % 25);
  s.counts.assign(static_cast<size_t>(s.npop), 0);
  int genes = 0;
  int demes = 0;
  for (int d = 0; d < s.npop; ++d) {
    if (random() % 3 != 0) continue;
    s.counts[static_cast<size_t>(d)] = static_cast<int>(random() % 7);
    genes += s.counts[static_cast<size_t>(d)];
    demes += s.counts[static_cast<size_t>(d)] > 0;
  }
  if (genes == 0) {
    s.counts[random() % static_cast<unsigned>(s.npop)] = 2;
    demes = 1;
  }
  const double rates[] = {0.05, 0.5, 1, 3, 40};
  s.migration = s.npop == 1 ? 0 : rates[random() % 5];
  if (s.npop > 1 && demes == 1 && random() % 4 == 0) s.migration = 0;
  return s;
}

// The engine's builder, for the demes of `s` that hold genes.
std::string sample_shape(const Sample &s, SampleGenealogyStore *store, int *drawn) {
  std::vector<int> demes, counts;
  int genes = 0;
  for (int d = 0; d < s.npop; ++d) {
    if (s.counts[static_cast<size_t>(d)] == 0) continue;
    demes.push_back(d);
    counts.push_back(s.counts[static_cast<size_t>(d)]);
    genes += s.counts[static_cast<size_t>(d)];
  }
  std::vector<GeneNode> pool(static_cast<size_t>(2 * genes - 1), GeneNode{});
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(77);
  WorkerStatus status = WORKER_OK;
  const GeneNode *const root =
      build_sample_genealogy(store, pool.data(), demes.data(), counts.data(),
                             static_cast<int>(demes.size()), s.migration, nullptr, &status);
  EXPECT_EQ(status, WORKER_OK);
  *drawn = fake_r::uniforms_drawn();
  if (root == nullptr) return "no root";
  return shape(root, [&pool](const GeneNode *tip) { return static_cast<int>(tip - pool.data()); });
}

TEST(SampleBuilder, GrowsTheGenealogyOfTheIslandBuilderForAnySample) {
  std::mt19937 random(4242);
  for (int trial = 0; trial < 300; ++trial) {
    const Sample s = random_sample(random);
    std::string expected;
    int expected_draws = 0;
    {
      fixtures::IslandDemes island(s.counts, s.migration);
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(77);
      const GeneNode *const root = build_tree_Hudson(island.params());
      expected_draws = fake_r::uniforms_drawn();
      ASSERT_NE(root, nullptr);
      expected = shape(root, [&s](const GeneNode *tip) {
        int first = 0;
        for (int d = 0; d < s.npop; ++d) {
          const GeneNode *const genes = deme[d].nodes;
          if (tip >= genes && tip < genes + s.counts[static_cast<size_t>(d)])
            return first + static_cast<int>(tip - genes);
          first += s.counts[static_cast<size_t>(d)];
        }
        return -1;
      });
    }
    int genes = 0;
    for (const int n : s.counts) genes += n;
    for (const SampleDemeMap map :
         {SAMPLE_MAP_CHOSEN, SAMPLE_MAP_EVERY_DEME, SAMPLE_MAP_DIRECT, SAMPLE_MAP_HASHED}) {
      SampleGenealogyStore *const store = sample_genealogy_store_new_with_map(s.npop, genes, map);
      ASSERT_NE(store, nullptr);
      int drawn = 0;
      // Twice on one store: what a genealogy leaves in it changes nothing.
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(sample_shape(s, store, &drawn), expected) << "trial " << trial << ", map " << map;
        EXPECT_EQ(drawn, expected_draws) << "trial " << trial;
      }
      sample_genealogy_store_free(store);
    }
  }
}

EngineTable two_genes_far_apart(const std::vector<int> &sizes, const std::vector<double> &rates) {
  EngineTable t = {};
  t.model = 0;
  t.k_alleles = 10;
  t.npop = 1000000000;
  t.nsampled = 2;
  t.nloci = 1;
  t.sizes = sizes.data();
  t.rule = BRANCH_EXACT;
  t.nsets = static_cast<int>(rates.size());
  t.mutation = rates.data();
  t.migration = rates.data();
  return t;
}

// Two genes in different demes of a billion take about a billion events:
// the engine must ask R within the genealogy and unwind when told to stop.
TEST(Engine, StopsInsideOneGenealogyWhenInterrupted) {
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(5);
  fake_r::interrupt_at_question(3);
  const std::vector<int> sizes = {1, 1};
  const std::vector<double> rates = {1, 1};
  const EngineTable table = two_genes_far_apart(sizes, rates);
  std::vector<double> stats(2 * ENGINE_TABLE_COLUMNS, -1);
  const EngineOutputs outputs = {stats.data(), nullptr, nullptr, nullptr};
  const EngineOutcome outcome = engine_simulate(&table, &outputs);
  EXPECT_EQ(outcome.status, ENGINE_INTERRUPTED);
  EXPECT_EQ(outcome.row, 0);
  EXPECT_EQ(fake_r::interrupt_questions(), 3);
  EXPECT_LT(fake_r::uniforms_drawn(), 3 * 2 * 4096 * 3);
  EXPECT_EQ(deme, nullptr);
  EXPECT_EQ(stats[0], -1);  // no row was stored
}

// The engine keeps its whole state in its run: another routine that sets the
// library's globals while the engine is drawing (here, at every Poisson
// deviate) changes nothing in its table or genotypes, and the engine leaves
// those globals as it found them.
TEST(Engine, IsUntouchedByTheGlobalsOfTheCRoutines) {
  const std::vector<int> sizes = {3, 2, 4, 1};  // 2 demes x 2 loci
  const std::vector<double> mutation = {2, 3};
  const std::vector<double> migration = {1, 0.5};
  EngineTable table = {};
  table.model = 0;  // infinite alleles: every label comes from the run's counter
  table.k_alleles = 10;
  table.npop = 3;
  table.nsampled = 2;
  table.nloci = 2;
  table.sizes = sizes.data();
  table.rule = BRANCH_EXACT;
  table.nsets = 2;
  table.mutation = mutation.data();
  table.migration = migration.data();
  DemeRecord stranger[3] = {};
  const auto run = [&](bool disturbed) {
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(21);
    fake_r::use_pseudo_random_poisson();
    if (disturbed)
      fake_r::on_poisson([&stranger] {
        k_iam = 123456;
        deme = stranger;
      });
    std::vector<double> stats(2 * ENGINE_TABLE_COLUMNS);
    std::vector<int> alleles(2 * 10);
    const EngineOutputs outputs = {stats.data(), nullptr, alleles.data(), nullptr};
    EXPECT_EQ(engine_simulate(&table, &outputs).status, ENGINE_OK);
    fake_r::reset();
    std::vector<double> values(stats);
    for (const int allele : alleles) values.push_back(allele);
    return values;
  };
  const std::vector<double> alone = run(false);
  k_iam = 0;
  deme = nullptr;
  const std::vector<double> disturbed = run(true);
  EXPECT_EQ(k_iam, 123456);
  EXPECT_EQ(deme, stranger);
  k_iam = 0;
  deme = nullptr;
  ASSERT_EQ(disturbed.size(), alone.size());
  EXPECT_EQ(memcmp(disturbed.data(), alone.data(), alone.size() * sizeof(double)), 0);
  EXPECT_GT(*std::max_element(alone.begin() + 2 * ENGINE_TABLE_COLUMNS, alone.end()), 1);
}

TEST(Engine, RefusesSettingsOutOfRangeBeforeDrawing) {
  fake_r::reset();
  const std::vector<int> sizes = {1, 1};
  const std::vector<double> rates = {1};
  std::vector<double> stats(ENGINE_TABLE_COLUMNS);
  const EngineOutputs outputs = {stats.data(), nullptr, nullptr, nullptr};
  const std::vector<int> empty_locus = {0, 0};
  const std::vector<int> negative = {3, -1};
  struct Case {
    const char *name;
    EngineTable table;
  };
  std::vector<Case> cases;
  EngineTable t = two_genes_far_apart(sizes, rates);
  t.k_alleles = 1;
  cases.push_back({"K below 2", t});
  t = two_genes_far_apart(sizes, rates);
  t.model = 4;
  cases.push_back({"no such model", t});
  t = two_genes_far_apart(empty_locus, rates);
  cases.push_back({"a locus without genes", t});
  t = two_genes_far_apart(negative, rates);
  cases.push_back({"a negative size", t});
  t = two_genes_far_apart(sizes, rates);
  t.nsampled = 3;
  t.npop = 2;
  cases.push_back({"more sampled demes than demes", t});
  for (const Case &c : cases) {
    EXPECT_NE(engine_settings_problem(&c.table), nullptr) << c.name;
    EXPECT_EQ(engine_simulate(&c.table, &outputs).status, ENGINE_BAD_SETTINGS) << c.name;
  }
  // A row whose migration parameter the sample cannot have.
  const std::vector<double> zero = {0};
  t = two_genes_far_apart(sizes, rates);
  t.migration = zero.data();
  t.npop = 5;
  const EngineOutcome outcome = engine_simulate(&t, &outputs);
  EXPECT_EQ(outcome.status, ENGINE_BAD_ROW);
  EXPECT_EQ(outcome.row, 0);
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

SEXP glue_settings(int model, int npop, int nsampled, int nloci, int rule) {
  return fake_r::integers({model, 10, npop, nsampled, nloci, rule});
}

TEST(EngineGlue, ReturnsTheTableTheLociAndTheAlleles) {
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(11);
  SEXP sizes = fake_r::integers({3, 0, 2, 4});  // 2 demes x 2 loci
  SEXP result = tarnwick_simulate_table(glue_settings(2, 3, 2, 2, BRANCH_EXACT), sizes,
                                        fake_r::doubles({1, 2}), fake_r::doubles({0.5, 1}),
                                        fake_r::doubles({}), fake_r::doubles({}),
                                        fake_r::doubles({}), fake_r::logicals({1, 1, 0}));
  EXPECT_EQ(INTEGER(fake_r::element(result, "status"))[0], ENGINE_OK);
  EXPECT_EQ(XLENGTH(fake_r::element(result, "stats")), 2 * ENGINE_TABLE_COLUMNS);
  EXPECT_EQ(XLENGTH(fake_r::element(result, "loci")), 2 * 2 * ENGINE_LOCUS_COLUMNS);
  EXPECT_EQ(XLENGTH(fake_r::element(result, "alleles")), 2 * 9);
  EXPECT_EQ(fake_r::get_rng_state_calls(), 1);
  EXPECT_EQ(fake_r::put_rng_state_calls(), 1);
  // The first row's tot_nb_all is the mean of its two loci's.
  const double *const stats = REAL(fake_r::element(result, "stats"));
  const double *const loci = REAL(fake_r::element(result, "loci"));
  EXPECT_EQ(stats[0], (loci[0] + loci[1]) / 2);
}

TEST(EngineGlue, ReportsInterruptsAndBadArgumentsAsStatus) {
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(12);
  fake_r::interrupt_at_question(2);
  SEXP result = tarnwick_simulate_table(glue_settings(0, 1000000000, 2, 1, BRANCH_EXACT),
                                        fake_r::integers({1, 1}), fake_r::doubles({1}),
                                        fake_r::doubles({1}), fake_r::doubles({}),
                                        fake_r::doubles({}), fake_r::doubles({}),
                                        fake_r::logicals({0, 0, 0}));
  EXPECT_EQ(INTEGER(fake_r::element(result, "status"))[0], ENGINE_INTERRUPTED);
  EXPECT_EQ(fake_r::chars(fake_r::element(result, "message"), 0), "interrupted by the user");
  EXPECT_EQ(fake_r::put_rng_state_calls(), 1);

  fake_r::reset();
  result = tarnwick_simulate_table(fake_r::doubles({1}), fake_r::integers({1, 1}),
                                   fake_r::doubles({1}), fake_r::doubles({1}),
                                   fake_r::doubles({}), fake_r::doubles({}), fake_r::doubles({}),
                                   fake_r::logicals({0, 0, 0}));
  EXPECT_EQ(INTEGER(fake_r::element(result, "status"))[0], ENGINE_BAD_SETTINGS);
  EXPECT_EQ(fake_r::get_rng_state_calls(), 0);
}

TEST(EngineGlue, FormatsTheTableAsTheCLibraryPrintsIt) {
  fake_r::reset();
  SEXP stats = Rf_allocMatrix(REALSXP, 1, ENGINE_TABLE_COLUMNS);
  const double values[ENGINE_TABLE_COLUMNS] = {1.5, NAN, -NAN, INFINITY, -1.0 / 14,
                                               1234.5678, 0, -0.0, 2e-7};
  for (int c = 0; c < ENGINE_TABLE_COLUMNS; ++c) REAL(stats)[c] = values[c];
  SEXP lines = tarnwick_format_table(stats);
  ASSERT_EQ(XLENGTH(lines), 2);
  EXPECT_EQ(fake_r::chars(lines, 0) + "\n", std::string(STATS_TABLE_HEADER));
  std::string expected;
  char field[64];
  for (int c = 0; c < ENGINE_TABLE_COLUMNS; ++c) {
    snprintf(field, sizeof field, c + 1 < ENGINE_TABLE_COLUMNS ? "%10.6f\t" : "%10.6f", values[c]);
    expected += field;
  }
  EXPECT_EQ(fake_r::chars(lines, 1), expected);
}

}  // namespace
