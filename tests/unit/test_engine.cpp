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
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "glue/calls.h"
#include "genealogy/builders.h"
#include "statistics/statistics.h"
#include "support/fake_r.h"
#include "support/fixtures.h"

namespace {

// The shape of a genealogy, children in order, times to the bit, and every
// tip by its place in the sample (demes in order, genes in pool order).
template <typename TipIndex>
std::string shape(const GeneNode *node, const TipIndex &tip_index) {
  // A null first child marks a tip. Only child[0] is tested, so a node with one set must have
  // both, because the next lines follow child[1] unchecked.
  if (node->child[0] == nullptr) return "g" + std::to_string(tip_index(node));
  char time[40];
  // %a writes the double in hexadecimal without rounding, so two times that differ in their last
  // bit give different strings. %g or %f could hide such a difference.
  snprintf(time, sizeof time, "%a", node->time);
  return "(" + shape(node->child[0], tip_index) + "," + shape(node->child[1], tip_index) +
         ")@" + time;
}

// `counts` has npop entries, empty demes included. The island fixture takes it whole, while
// sample_shape() passes on only the demes that hold genes.
struct Sample {
  int npop;
  std::vector<int> counts;  // genes per deme, 0 for most
  double migration;
};

// Draws a sample that holds at least one gene and whose lineages can all meet. It takes remainders
// of the raw mt19937 output, whose sequence the C++ standard fixes, so a seed gives the same
// samples with every standard library.
Sample random_sample(std::mt19937 &random) {
  Sample s;
  s.npop = 1 + static_cast<int>(random() % 25);
  s.counts.assign(static_cast<size_t>(s.npop), 0);
  int genes = 0;
  int demes = 0;
  for (int d = 0; d < s.npop; ++d) {
    if (random() % 3 != 0) continue;
    // The remainder can be 0, so a deme that was picked may still be empty. That is why `demes`
    // grows by the comparison below and not by one each time.
    s.counts[static_cast<size_t>(d)] = static_cast<int>(random() % 7);
    genes += s.counts[static_cast<size_t>(d)];
    demes += s.counts[static_cast<size_t>(d)] > 0;
  }
  // A sample without genes has no genealogy, and sample_shape() would compute a pool of 2 * 0 - 1
  // nodes. Two genes in one random deme replace it.
  if (genes == 0) {
    s.counts[random() % static_cast<unsigned>(s.npop)] = 2;
    demes = 1;
  }
  const double rates[] = {0.05, 0.5, 1, 3, 40};
  s.migration = s.npop == 1 ? 0 : rates[random() % 5];
  // Without migration only lineages of the same deme can meet, so rate 0 among several demes is
  // tried only when a single deme holds all the genes, and then in about one case of four.
  if (s.npop > 1 && demes == 1 && random() % 4 == 0) s.migration = 0;
  return s;
}

// The engine's builder, for the demes of `s` that hold genes.
std::string sample_shape(const Sample &s, SampleGenealogyStore *store, int *drawn) {
  // Parallel lists: counts[j] genes lie in deme demes[j], with the demes in increasing order.
  // Counts of {3, 0, 2} become demes {0, 2} and counts {3, 2}.
  std::vector<int> demes, counts;
  int genes = 0;
  for (int d = 0; d < s.npop; ++d) {
    if (s.counts[static_cast<size_t>(d)] == 0) continue;
    demes.push_back(d);
    counts.push_back(s.counts[static_cast<size_t>(d)]);
    genes += s.counts[static_cast<size_t>(d)];
  }
  // A binary genealogy of n genes has n tips and n - 1 ancestors: 5 genes need 9 nodes. `genes`
  // must be at least 1 here, which random_sample() ensures.
  std::vector<GeneNode> pool(static_cast<size_t>(2 * genes - 1), GeneNode{});
  fake_r::reset();
  // This must be the seed the island run uses, since trees and numbers of draws are compared one
  // to one.
  fake_r::use_pseudo_random_uniforms(77);
  GeneNode *root = nullptr;
  // ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded here and
  // the function goes on. The check of `root` below keeps it from following a null pointer.
  EXPECT_EQ(build_sample_genealogy(store, pool.data(), demes.data(), counts.data(),
                                   static_cast<int>(demes.size()), s.migration, nullptr, &root),
            STATUS_OK);
  *drawn = fake_r::uniforms_drawn();
  if (root == nullptr) return "no root";
  // A tip's number is its index in the pool. It agrees with the island side only if the builder
  // puts the tips in the first slots, deme by deme in the order of `demes`.
  return shape(root, [&pool](const GeneNode *tip) { return static_cast<int>(tip - pool.data()); });
}

TEST(SampleBuilder, GrowsTheGenealogyOfTheIslandBuilderForAnySample) {
  std::mt19937 random(4242);
  for (int trial = 0; trial < 300; ++trial) {
    const Sample s = random_sample(random);
    std::string expected;
    int expected_draws = 0;
    {
      // The island run has a block of its own, so the fixture is gone before the engine's builder
      // starts. `expected` is a string and needs nothing of the tree afterwards.
      fixtures::IslandDemes island(s.counts, s.migration);
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(77);
      const GeneNode *const root = build_tree_Hudson(island.params());
      // Read at once, because sample_shape() resets the fake R and draws again.
      expected_draws = fake_r::uniforms_drawn();
      ASSERT_NE(root, nullptr);
      // Here each deme has its own array of genes, so the tip's deme is found by address and the
      // genes of the demes before it are added. With counts {3, 0, 2} the second gene of deme 2 is
      // 3 + 0 + 1 = 4, as it is in the pool of sample_shape().
      expected = shape(root, [&s](const GeneNode *tip) {
        int first = 0;
        for (int d = 0; d < s.npop; ++d) {
          const GeneNode *const genes = deme[d].nodes;
          if (tip >= genes && tip < genes + s.counts[static_cast<size_t>(d)])
            return first + static_cast<int>(tip - genes);
          first += s.counts[static_cast<size_t>(d)];
        }
        // A tip that lies in no deme is printed as g-1, which no index into the pool can match, so
        // the comparison fails.
        return -1;
      });
    }
    int genes = 0;
    for (const int n : s.counts) genes += n;
    // How the store maps demes must affect neither the tree nor the draws, so each choice is held
    // to the same expected string.
    for (const SampleDemeMap map :
         {SAMPLE_MAP_CHOSEN, SAMPLE_MAP_EVERY_DEME, SAMPLE_MAP_DIRECT, SAMPLE_MAP_HASHED}) {
      SampleGenealogyStore *const store = sample_genealogy_store_new_with_map(s.npop, genes, map);
      ASSERT_NE(store, nullptr);
      int drawn = 0;
      // Twice on one store: what a genealogy leaves in it changes nothing.
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(sample_shape(s, store, &drawn), expected) << "trial " << trial << ", map " << map;
        // Equal trees do not prove equal draws: a deviate taken after the last coalescence would
        // leave the shape alone but shift everything drawn later.
        EXPECT_EQ(drawn, expected_draws) << "trial " << trial;
      }
      sample_genealogy_store_free(store);
    }
  }
}

// The table only points into `sizes` and `rates`, so both vectors must outlive it and must not be
// temporaries. `rates` serves as mutation and migration alike, one row of the table per entry.
EngineTable two_genes_far_apart(const std::vector<int> &sizes, const std::vector<double> &rates) {
  EngineTable t = {};
  t.model = 0;
  // Needed even though model 0 is chosen: RefusesSettingsOutOfRangeBeforeDrawing sets it to 1
  // under this model and expects a refusal.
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
  // The first two questions are answered with no interrupt, so the test also shows that the run
  // continues after a question and asks again.
  fake_r::interrupt_at_question(3);
  const std::vector<int> sizes = {1, 1};
  const std::vector<double> rates = {1, 1};
  const EngineTable table = two_genes_far_apart(sizes, rates);
  // The fill of -1 is a marker: if it is still there at the end, the interrupted row wrote nothing
  // to its first column.
  std::vector<double> stats(2 * ENGINE_TABLE_COLUMNS, -1);
  const EngineOutputs outputs = {stats.data(), nullptr, nullptr, nullptr};
  const EngineOutcome outcome = engine_simulate(&table, &outputs);
  EXPECT_EQ(outcome.status, STATUS_INTERRUPTED);
  EXPECT_EQ(outcome.row, 0);
  EXPECT_EQ(fake_r::interrupt_questions(), 3);
  // The bound is 73728 deviates, tiny beside the billion or so events of the whole genealogy, so
  // the stop must have come from inside it.
  EXPECT_LT(fake_r::uniforms_drawn(), 3 * 2 * 4096 * 3);
  EXPECT_EQ(deme, nullptr);
  EXPECT_EQ(stats[0], -1);  // no row was stored
}

// A genealogy that cannot be built says why, whatever the interrupt flag
// holds: rates from which no event can be chosen are not a lack of memory,
// and a sample too large for the store is a bad setting.
TEST(SampleBuilder, SaysWhyThereIsNoGenealogy) {
  struct Case {
    const char *what;
    double migration;
    std::vector<int> counts;
    Status status;
  };
  const std::vector<Case> cases = {
      {"a migration rate that is not a number", NAN, {2, 3}, STATUS_NO_EVENT},
      {"an infinite migration rate", INFINITY, {2, 3}, STATUS_NO_EVENT},
      {"more genes than the store holds", 1, {4, 4}, STATUS_BAD_SETTINGS},
      {"no genes", 1, {0, 0}, STATUS_BAD_SETTINGS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(8);
    // Room for 5 genes: {2, 3} fills the store exactly, so the cases with a bad rate are not
    // refused for their size, while {4, 4} asks for 8.
    SampleGenealogyStore *const store = sample_genealogy_store_new(4, 5);
    ASSERT_NE(store, nullptr);
    // Even 8 genes need only 2 * 8 - 1 = 15 nodes, so the pool is large enough for every case and
    // the refusal has to come from the store's limit.
    std::vector<GeneNode> pool(16, GeneNode{});
    const int demes[] = {0, 2};
    InterruptCheck interrupts = {1, 0};  // an earlier interrupt must not be taken for the reason
    // Starts non-null, so that the null expected below shows that the builder itself clears the
    // root when it fails.
    GeneNode *root = &pool[0];
    EXPECT_EQ(build_sample_genealogy(store, pool.data(), demes, c.counts.data(), 2, c.migration,
                                     &interrupts, &root),
              c.status);
    EXPECT_EQ(root, nullptr);
    sample_genealogy_store_free(store);
  }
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
  // Runs the same table from the same seed and returns the statistics followed by the allele
  // labels in one vector. The labels are ints, which a double holds exactly.
  const auto run = [&](bool disturbed) {
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(21);
    fake_r::use_pseudo_random_poisson();
    if (disturbed)
      fake_r::on_poisson([&stranger] {
        // If the engine numbered its alleles from this global, the labels after the first
        // disturbed deviate would jump and the final comparison would fail.
        k_iam = 123456;
        deme = stranger;
      });
    std::vector<double> stats(2 * ENGINE_TABLE_COLUMNS);
    // Two rows of 3 + 2 + 4 + 1 = 10 genes.
    std::vector<int> alleles(2 * 10);
    const EngineOutputs outputs = {stats.data(), nullptr, alleles.data(), nullptr};
    EXPECT_EQ(engine_simulate(&table, &outputs).status, STATUS_OK);
    fake_r::reset();
    std::vector<double> values(stats);
    for (const int allele : alleles) values.push_back(allele);
    return values;
  };
  const std::vector<double> alone = run(false);
  k_iam = 0;
  deme = nullptr;
  const std::vector<double> disturbed = run(true);
  // These two checks show that the callback did run, since both globals were cleared before the
  // second run, and that the engine did not write to them afterwards.
  EXPECT_EQ(k_iam, 123456);
  EXPECT_EQ(deme, stranger);
  k_iam = 0;
  // `stranger` is local to this test, so the global must not keep pointing at it.
  // StopsInsideOneGenealogyWhenInterrupted also expects a null `deme`.
  deme = nullptr;
  ASSERT_EQ(disturbed.size(), alone.size());
  // Bytes are compared because a NaN statistic is unequal to itself under ==. The size check above
  // keeps memcmp within both vectors.
  EXPECT_EQ(memcmp(disturbed.data(), alone.data(), alone.size() * sizeof(double)), 0);
  // The labels start after the two rows of statistics. One above 1 shows that the run's counter
  // advanced, without which equal genotypes would prove little.
  EXPECT_GT(*std::max_element(alone.begin() + 2 * ENGINE_TABLE_COLUMNS, alone.end()), 1);
}

TEST(Engine, RefusesSettingsOutOfRangeBeforeDrawing) {
  fake_r::reset();
  const std::vector<int> sizes = {1, 1};
  const std::vector<double> rates = {1};
  std::vector<double> stats(ENGINE_TABLE_COLUMNS);
  const EngineOutputs outputs = {stats.data(), nullptr, nullptr, nullptr};
  const std::vector<int> empty_locus = {0, 0};
  // The sizes add up to 2, so a check of the locus total alone would let this table through; each
  // size has to be looked at.
  const std::vector<int> negative = {3, -1};
  struct Case {
    const char *name;
    EngineTable table;
  };
  std::vector<Case> cases;
  // Each case starts again from a valid table and changes only what its name says, so a refusal
  // can be put down to that change.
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
    EXPECT_EQ(engine_simulate(&c.table, &outputs).status, STATUS_BAD_SETTINGS) << c.name;
  }
  // A row whose migration parameter the sample cannot have.
  const std::vector<double> zero = {0};
  t = two_genes_far_apart(sizes, rates);
  // The settings as a whole are valid, but at rate 0 two genes in different demes never meet. The
  // refusal therefore names the row and has a status of its own.
  t.migration = zero.data();
  t.npop = 5;
  const EngineOutcome outcome = engine_simulate(&t, &outputs);
  EXPECT_EQ(outcome.status, STATUS_BAD_ROW);
  EXPECT_EQ(outcome.row, 0);
  // The count runs from the reset at the top, so it covers the refused settings and the refused
  // row together.
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

// The numbers are made as R integers because the glue refuses a double such as K = 10.0, as
// ReadsItsSettingsByName checks.
SEXP glue_settings(int model, int npop, int nsampled, int nloci, const char *rule) {
  return fake_r::list({{"model", fake_r::integers({model})},
                       {"k_alleles", fake_r::integers({10})},
                       {"npop", fake_r::integers({npop})},
                       {"nsampled", fake_r::integers({nsampled})},
                       {"nloci", fake_r::integers({nloci})},
                       {"branch_rule", fake_r::strings({rule})}});
}

SEXP wanted(bool loci, bool genotypes, bool size_stats) {
  return fake_r::named(fake_r::logicals({loci, genotypes, size_stats}),
                       {"loci", "genotypes", "size_stats"});
}

std::string status_of(SEXP result) { return fake_r::chars(fake_r::element(result, "status"), 0); }

TEST(EngineGlue, ReturnsTheTableTheLociAndTheAlleles) {
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(11);
  SEXP sizes = fake_r::integers({3, 0, 2, 4});  // 2 demes x 2 loci
  SEXP result = tarnwick_simulate_table(glue_settings(2, 3, 2, 2, "exact"), sizes,
                                        fake_r::doubles({1, 2}), fake_r::doubles({0.5, 1}),
                                        fake_r::doubles({}), fake_r::doubles({}),
                                        fake_r::doubles({}), wanted(true, true, false), R_NilValue);
  EXPECT_EQ(status_of(result), "ok");
  EXPECT_EQ(XLENGTH(fake_r::element(result, "stats")), 2 * ENGINE_TABLE_COLUMNS);
  EXPECT_EQ(XLENGTH(fake_r::element(result, "loci")), 2 * 2 * ENGINE_LOCUS_COLUMNS);
  // Two rows of 3 + 0 + 2 + 4 = 9 genes; the empty deme adds no entries.
  EXPECT_EQ(XLENGTH(fake_r::element(result, "alleles")), 2 * 9);
  // R's generator state is loaded before the first deviate and stored after the last, once for the
  // whole table and not once per row or locus.
  EXPECT_EQ(fake_r::get_rng_state_calls(), 1);
  EXPECT_EQ(fake_r::put_rng_state_calls(), 1);
  // The first row's tot_nb_all is the mean of its two loci's.
  const double *const stats = REAL(fake_r::element(result, "stats"));
  const double *const loci = REAL(fake_r::element(result, "loci"));
  // The first two entries of `loci` are the same column for the two loci of row one, so the locus
  // varies fastest in that matrix.
  EXPECT_EQ(stats[0], (loci[0] + loci[1]) / 2);
}

TEST(EngineGlue, ReportsInterruptsAndBadArgumentsAsStatus) {
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(12);
  fake_r::interrupt_at_question(2);
  SEXP result = tarnwick_simulate_table(glue_settings(0, 1000000000, 2, 1, "exact"),
                                        fake_r::integers({1, 1}), fake_r::doubles({1}),
                                        fake_r::doubles({1}), fake_r::doubles({}),
                                        fake_r::doubles({}), fake_r::doubles({}),
                                        wanted(false, false, false), R_NilValue);
  EXPECT_EQ(status_of(result), "interrupted");
  EXPECT_EQ(fake_r::chars(fake_r::element(result, "message"), 0), "interrupted by the user");
  // The state is written back after an interrupt too; otherwise R would hand out again the
  // deviates this run had used.
  EXPECT_EQ(fake_r::put_rng_state_calls(), 1);

  fake_r::reset();
  result = tarnwick_simulate_table(fake_r::doubles({1}), fake_r::integers({1, 1}),
                                   fake_r::doubles({1}), fake_r::doubles({1}),
                                   fake_r::doubles({}), fake_r::doubles({}), fake_r::doubles({}),
                                   wanted(false, false, false), R_NilValue);
  EXPECT_EQ(status_of(result), "bad settings");
  // The settings here are a bare number and not a list, and they are refused before the generator
  // state is even loaded.
  EXPECT_EQ(fake_r::get_rng_state_calls(), 0);
}

// Settings are read by name, in any order; one that is missing, of the wrong
// type, or a branch-length rule other than the two words is refused by name
// before anything is drawn (a rule once fell back to truncated).
TEST(EngineGlue, ReadsItsSettingsByName) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, SEXP>> settings;
    const char *status;
    const char *message;
  };
  fake_r::reset();
  // Builds the full list with one setting replaced by `value`, or left out when `value` is null.
  // The name "" matches no entry, so ("", nullptr) leaves all six in place.
  const auto settings_with = [](const std::string &changed, SEXP value) {
    std::vector<std::pair<std::string, SEXP>> s = {
        {"branch_rule", fake_r::strings({"truncated"})}, {"nloci", fake_r::integers({1})},
        {"nsampled", fake_r::integers({2})},            {"npop", fake_r::integers({3})},
        {"k_alleles", fake_r::integers({10})},          {"model", fake_r::integers({1})}};
    for (auto &entry : s)
      if (entry.first == changed) entry.second = value;
    if (value == nullptr)
      s.erase(std::remove_if(s.begin(), s.end(), [&](const auto &e) { return e.first == changed; }),
              s.end());
    return s;
  };
  const std::vector<Case> cases = {
      {"every setting, in another order", settings_with("", nullptr), "ok", nullptr},
      {"a rule of another word", settings_with("branch_rule", fake_r::strings({"rounded"})),
       "bad settings", "the branch-length rule must be exact or truncated"},
      {"a rule given as its old code", settings_with("branch_rule", fake_r::integers({1})),
       "bad settings", "the branch-length rule must be exact or truncated"},
      {"no rule", settings_with("branch_rule", nullptr), "bad settings",
       "the branch-length rule must be exact or truncated"},
      {"no npop", settings_with("npop", nullptr), "bad settings",
       "a setting of the engine is missing or not one whole number"},
      {"K as a double", settings_with("k_alleles", fake_r::doubles({10})), "bad settings",
       "a setting of the engine is missing or not one whole number"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake_r::use_pseudo_random_uniforms(3);
    // The fake R is not reset between cases, so the draws of a case are counted from here.
    const int drawn_before = fake_r::uniforms_drawn();
    SEXP result = tarnwick_simulate_table(fake_r::list(c.settings), fake_r::integers({2, 1}),
                                          fake_r::doubles({1}), fake_r::doubles({1}),
                                          fake_r::doubles({}), fake_r::doubles({}),
                                          fake_r::doubles({}), wanted(false, false, false), R_NilValue);
    EXPECT_EQ(status_of(result), c.status);
    if (c.message != nullptr) {
      EXPECT_EQ(fake_r::chars(fake_r::element(result, "message"), 0), c.message);
      EXPECT_EQ(fake_r::uniforms_drawn(), drawn_before);
    }
  }
  // The choices of what to return are named too.
  SEXP result = tarnwick_simulate_table(
      fake_r::list(settings_with("", nullptr)), fake_r::integers({2, 1}), fake_r::doubles({1}),
      fake_r::doubles({1}), fake_r::doubles({}), fake_r::doubles({}), fake_r::doubles({}),
      fake_r::named(fake_r::logicals({0, 0}), {"loci", "size_stats"}), R_NilValue);
  // "genotypes" is absent from the names, and a missing choice is refused instead of being read as
  // false.
  EXPECT_EQ(status_of(result), "bad settings");
}

TEST(EngineGlue, FormatsTheTableAsTheCLibraryPrintsIt) {
  fake_r::reset();
  SEXP stats = Rf_allocMatrix(REALSXP, 1, ENGINE_TABLE_COLUMNS);
  // Values where a formatter could differ from printf: NaN of either sign, infinity, a negative
  // zero that keeps its sign, 1234.5678 that overflows the width of 10, and 2e-7 that rounds to
  // 0.000000.
  const double values[ENGINE_TABLE_COLUMNS] = {1.5, NAN, -NAN, INFINITY, -1.0 / 14,
                                               1234.5678, 0, -0.0, 2e-7};
  for (int c = 0; c < ENGINE_TABLE_COLUMNS; ++c) REAL(stats)[c] = values[c];
  SEXP lines = tarnwick_format_table(stats);
  ASSERT_EQ(XLENGTH(lines), 2);
  // The header constant ends in a newline and the returned lines do not, so one is added before
  // comparing.
  EXPECT_EQ(fake_r::chars(lines, 0) + "\n", std::string(STATS_TABLE_HEADER));
  std::string expected;
  char field[64];
  for (int c = 0; c < ENGINE_TABLE_COLUMNS; ++c) {
    // A tab follows each column but the last. The expected text comes from snprintf itself, so the
    // spelling of NaN and infinity is that of the platform's C library.
    snprintf(field, sizeof field, c + 1 < ENGINE_TABLE_COLUMNS ? "%10.6f\t" : "%10.6f", values[c]);
    expected += field;
  }
  EXPECT_EQ(fake_r::chars(lines, 1), expected);
}

}  // namespace
