// build_tree_Hudson: the structured-coalescent genealogy of the island-model
// sample, driven by scripted uniform deviates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genealogy/builders.h"
#include "support/fake_r.h"
#include "support/fixtures.h"
#include "support/genealogy_checks.h"

namespace {

using genealogy_checks::ExpectedGenealogy;
using genealogy_checks::wait;

struct ScriptedCase {
  std::string name;
  std::vector<int> sampled;
  double mig_rate;
  std::vector<double> uniforms;  // every deviate of the genealogy, in order
  ExpectedGenealogy expected;
};

// Demes 0 and 1 hold genes g0 g1 g2 and h0. With mig_rate 0.5 the first event
// has the cumulative rates 6, 7.5, 7.5, 8 (total 8), normalised to 0.75,
// 0.9375, 0.9375, 1; U2 picks the event, and the rest of each script plays
// the genealogy out so that the first event shows in its shape.
ScriptedCase coalescence_first() {
  const double t1 = wait(0.2, 8);
  const double t2 = t1 + wait(0.4, 3.5);  // deme 0: 2 lineages; deme 1: 1
  const double t3 = t2 + wait(0.6, 1);    // one lineage in each deme
  const double t4 = t3 + wait(0.5, 3);    // both in deme 0
  return {"U2_0_5_coalesces_in_deme_0",
          {3, 1},
          0.5,
          {0.2, 0.5, 0.1, 0.5,        // g0 and g1 coalesce
           0.4, 0.3, 0.7, 0.2,        // g2 (moved into slot 1) and the new node
           0.6, 0.9, 0.6, 0.2, 0.5,   // h0 leaves deme 1; destination 1 redrawn
           0.5, 0.6, 0.9, 0.9, 0.3},  // second index redrawn alone
          {{
               {{0, 3}, {0, 0}, {0, 1}, t1},
               {{0, 4}, {0, 2}, {0, 3}, t2},
               {{0, 5}, {1, 0}, {0, 4}, t4},
           },
           {0, 5},
           {1, 0}}};
}

ScriptedCase migration_out_of_deme_0_first(const std::string &name, double u2) {
  const double t1 = wait(0.2, 8);
  const double t2 = t1 + wait(0.4, 6);    // two lineages in each deme
  const double t3 = t2 + wait(0.6, 3.5);  // deme 0: 2; deme 1: 1
  const double t4 = t3 + wait(0.3, 1);
  const double t5 = t4 + wait(0.5, 3);
  return {name,
          {3, 1},
          0.5,
          {0.2, u2,  0.3, 0.75, 0.1,  // g0 to deme 1 after one redraw of the destination
           0.4, 0.7, 0.9, 0.1,        // g0 (slot 1 of deme 1) with h0
           0.6, 0.2, 0.1, 0.9,        // g2 (moved into g0's slot) with g1
           0.3, 0.5, 0.5, 0.5,        // U2 equal to an entry: migration out of deme 0
           0.5, 0.1, 0.2, 0.7},
          {{
               {{1, 1}, {0, 0}, {1, 0}, t2},
               {{0, 3}, {0, 2}, {0, 1}, t3},
               {{1, 2}, {1, 1}, {0, 3}, t5},
           },
           {1, 2},
           {0, 1}}};
}

ScriptedCase migration_out_of_deme_1_first() {
  const double t1 = wait(0.2, 8);
  const double t2 = t1 + wait(0.4, 14);  // four lineages in deme 0
  const double t3 = t2 + wait(0.6, 7.5);
  const double t4 = t3 + wait(0.3, 3);
  return {"U2_0_95_migrates_out_of_deme_1",
          {3, 1},
          0.5,
          {0.2, 0.95, 0.5, 0.4, 0.99,  // h0 to deme 0, appended in slot 3
           0.4, 0.5, 0.8, 0.1,         // h0 with g0; the new node fills both slots
           0.6, 0.5, 0.5, 0.9, 0.3, 0.5, 0.2, 0.6},
          {{
               {{0, 3}, {1, 0}, {0, 0}, t2},
               {{0, 4}, {0, 1}, {0, 2}, t3},
               {{0, 5}, {0, 3}, {0, 4}, t4},
           },
           {0, 5},
           {1, 0}}};
}

// Demes 1 and 2 sample nothing; both genes of deme 0 migrate into deme 2 and
// coalesce there, so the node is the first of deme 2's own pool.
ScriptedCase coalescence_in_unsampled_deme() {
  const double t1 = wait(0.2, 3);
  const double t2 = t1 + wait(0.4, 1);
  const double t3 = t2 + wait(0.6, 3);
  return {"coalescence_in_an_unsampled_deme_uses_its_own_pool",
          {2, 0, 0},
          0.5,
          {0.2, 0.8, 0.1, 0.9, 0.3,  // g0 to deme 2 after a redraw of the destination
           0.4, 0.3, 0.7, 0.5,       // g1 to deme 2
           0.6, 0.5, 0.6, 0.4},
          {{{{2, 0}, {0, 1}, {0, 0}, t3}}, {2, 0}, {0, 0, 1}}};
}

std::vector<ScriptedCase> scripted_cases() {
  return {
      {"two_genes_one_event",
       {2},
       0.0,
       {0.3, 0.5, 0.7, 0.2},
       {{{{0, 2}, {0, 1}, {0, 0}, wait(0.3, 2)}}, {0, 2}, {1}}},
      {"second_index_equal_to_first_is_redrawn_alone",
       {2},
       0.0,
       {0.3, 0.5, 0.7, 0.6, 0.2},
       {{{{0, 2}, {0, 1}, {0, 0}, wait(0.3, 2)}}, {0, 2}, {1}}},
      coalescence_first(),
      migration_out_of_deme_0_first("U2_0_8_migrates_out_of_deme_0", 0.8),
      migration_out_of_deme_0_first("U2_0_9375_on_a_boundary_takes_the_lower_slot", 0.9375),
      migration_out_of_deme_1_first(),
      coalescence_in_unsampled_deme(),
  };
}

class IslandBuilderScripted : public testing::TestWithParam<ScriptedCase> {};

TEST_P(IslandBuilderScripted, BuildsTheGenealogyTheDeviatesDictate) {
  const ScriptedCase &c = GetParam();
  fake_r::reset();
  fixtures::IslandDemes demes(c.sampled, c.mig_rate);
  genealogy_checks::mark_times(deme, demes.npop(), demes.capacity());
  fake_r::script_uniforms(c.uniforms);

  const GeneNode *const root = build_tree_Hudson(demes.params());

  EXPECT_EQ(fake_r::uniforms_drawn(), static_cast<int>(c.uniforms.size()));
  genealogy_checks::expect_genealogy(deme, demes.npop(), demes.capacity(), root, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IslandBuilderScripted, testing::ValuesIn(scripted_cases()),
                         [](const testing::TestParamInfo<ScriptedCase> &case_info) {
                           return case_info.param.name;
                         });

struct TrivialCase {
  std::string name;
  std::vector<int> sampled;
  int npop;                 // handed to the builder; may differ from the fixture
  int root_deme;            // -1: no genealogy
  std::vector<int> n_left;  // -1: left as the fixture set it
};

class IslandBuilderTrivial : public testing::TestWithParam<TrivialCase> {};

TEST_P(IslandBuilderTrivial, DrawsNothing) {
  const TrivialCase &c = GetParam();
  fake_r::reset();
  fixtures::IslandDemes demes(c.sampled, 0.5);
  genealogy_checks::mark_times(deme, demes.npop(), demes.capacity());
  IslandParams params = demes.params();
  params.npop = c.npop;

  const GeneNode *const root = build_tree_Hudson(params);

  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  if (c.root_deme < 0) {
    EXPECT_EQ(root, nullptr);
  } else {
    ASSERT_EQ(root, &deme[c.root_deme].nodes[0]);
    EXPECT_EQ(root->time, 0.0);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->child[0], nullptr);
    EXPECT_EQ(root->child[1], nullptr);
  }
  for (int d = 0; d < demes.npop(); ++d) EXPECT_EQ(deme[d].n_left, c.n_left[d]) << "deme " << d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IslandBuilderTrivial,
    testing::Values(TrivialCase{"no_demes", {2, 1}, 0, -1, {-1, -1}},
                    TrivialCase{"negative_npop", {2, 1}, -1, -1, {-1, -1}},
                    TrivialCase{"empty_sample", {0, 0}, 2, -1, {0, 0}},
                    TrivialCase{"one_gene_is_its_own_root", {0, 1, 0}, 3, 1, {0, 1, 0}}),
    [](const testing::TestParamInfo<TrivialCase> &case_info) { return case_info.param.name; });

struct RandomCase {
  std::vector<int> sampled;
  double mig_rate;
};

TEST(IslandBuilderRandom, EveryGenealogyIsCompleteAndOrderedInTime) {
  const std::vector<RandomCase> cases = {
      {{5}, 0.0}, {{4, 3}, 0.7}, {{2, 2, 2, 0, 0}, 1.5}, {{1, 1, 1, 1}, 0.3}, {{10, 0}, 5.0}};
  for (const RandomCase &c : cases) {
    fixtures::IslandDemes demes(c.sampled, c.mig_rate);
    for (unsigned seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE("demes " + std::to_string(c.sampled.size()) + ", mig_rate " +
                   std::to_string(c.mig_rate) + ", seed " + std::to_string(seed));
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(seed);
      demes.clear_links();
      const GeneNode *const root = build_tree_Hudson(demes.params());
      genealogy_checks::expect_complete_genealogy(deme, demes.npop(), demes.capacity(), root);
    }
  }
}

// Two genes sampled in one deme coalesce after npop/2 on average, whatever
// the migration rate: pairs coalesce at rate 2 within a deme.
TEST(IslandBuilderRandom, MeanCoalescenceTimeOfTwoGenesInOneDemeIsHalfTheDemeCount) {
  struct Setting {
    int npop;
    double mig_rate;
  };
  const int replicates = 20000;
  for (const Setting s : {Setting{1, 0.0}, Setting{2, 0.5}, Setting{4, 1.0}, Setting{3, 0.1}}) {
    std::vector<int> sampled(s.npop, 0);
    sampled[0] = 2;
    fixtures::IslandDemes demes(sampled, s.mig_rate);
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(12345);
    double sum = 0;
    double squares = 0;
    for (int r = 0; r < replicates; ++r) {
      demes.clear_links();
      const double t = build_tree_Hudson(demes.params())->time;
      sum += t;
      squares += t * t;
    }
    const double mean = sum / replicates;
    const double variance = (squares - replicates * mean * mean) / (replicates - 1);
    const double standard_error = std::sqrt(variance / replicates);
    EXPECT_NEAR(mean, s.npop / 2.0, 5 * standard_error)
        << "npop " << s.npop << ", mig_rate " << s.mig_rate;
  }
}

}  // namespace
