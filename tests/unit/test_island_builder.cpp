// build_tree_Hudson: the structured-coalescent genealogy of the island-model
// sample. Scripted genealogies are in test_event_loop.cpp, shared with the
// binary-marker builder; here are the samples that draw nothing, random
// genealogies, and the mean coalescence time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genealogy/builders.h"
#include "support/fake_r.h"
#include "support/fixtures.h"
#include "support/genealogy_checks.h"
#include "support/theory_checks.h"

namespace {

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
// the migration rate: pairs coalesce at rate 2 within a deme. Within the
// standard errors of support/theory_checks.h; on 80000 replicates a 10% error
// is 9.1 standard errors with three demes and migration 0.1 (the slowest
// mixing), 28 with one deme.
TEST(IslandBuilderRandom, MeanCoalescenceTimeOfTwoGenesInOneDemeIsHalfTheDemeCount) {
  struct Setting {
    int npop;
    double mig_rate;
  };
  const int replicates = 80000;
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
    EXPECT_TRUE(theory::near_theory(mean, standard_error, s.npop / 2.0))
        << "npop " << s.npop << ", mig_rate " << s.mig_rate;
  }
}

}  // namespace
