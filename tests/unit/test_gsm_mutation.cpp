// The generalized stepwise model and the per-locus mutation parameters of the
// table engine: the step of one mutation from scripted uniforms, its place in
// the walk, P = 0 against the stepwise model, the gamma draws of a locus's
// parameters and their order in the engine; and, with the pseudo-random
// deviates of the fake R, the step sizes against the geometric law and the
// mutation count of a fixed branch with gamma rates against the negative
// binomial.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "mutation/mutations.h"
#include "support/fake_r.h"
#include "support/hand_trees.h"
#include "support/theory_checks.h"

namespace {

using Tree = hand_trees::HandTree<GeneNode>;

IslandParams stepwise(double mut_rate = 1.0) {
  IslandParams params = {};
  params.model = 2;
  params.k_alleles = DEFAULT_K_ALLELES;
  params.mut_rate = mut_rate;
  return params;
}

std::vector<int> alleles(Tree &tree) {
  std::vector<int> result;
  for (int i = 0; i < tree.size(); ++i) result.push_back(tree[i].allele);
  return result;
}

struct StepCase {
  std::string name;
  double p;
  std::vector<double> uniforms;  // all of them are drawn
  long long step;
};

class GeneralizedStep : public testing::TestWithParam<StepCase> {};

// The expected steps are worked out by hand: G = floor(log V / log P).
TEST_P(GeneralizedStep, TakesDirectionThenSizeFromTheScriptedUniforms) {
  const StepCase &c = GetParam();
  fake_r::reset();
  fake_r::script_uniforms(c.uniforms);
  EXPECT_EQ(gsm_step(c.p), c.step);
  EXPECT_EQ(fake_r::uniforms_drawn(), static_cast<int>(c.uniforms.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralizedStep,
    testing::Values(
        // log 0.3 / log 0.5 = 1.74
        StepCase{"up_by_two", 0.5, {0.7, 0.3}, 2},
        // log 0.6 / log 0.5 = 0.74
        StepCase{"down_by_one", 0.5, {0.2, 0.6}, -1},
        // log 0.25 / log 0.5 = 2 exactly: P(G >= 2) = P(V <= 1/4)
        StepCase{"quarter_at_one_half_is_three_steps", 0.5, {0.9, 0.25}, 3},
        // log 0.01 / log 0.9 = 43.7
        StepCase{"long_step_at_p_0_9", 0.9, {0.5, 0.01}, 44},
        StepCase{"half_is_up_as_in_the_stepwise_model", 0.3, {0.5, 0.99}, 1},
        StepCase{"p_0_draws_the_direction_only", 0.0, {0.3}, -1},
        StepCase{"p_0_up", 0.0, {0.8}, 1},
        // log 1e-300 / log(1 - 1e-15) is about 7e17: no step of int size
        StepCase{"step_beyond_int_is_refused", 1 - 1e-15, {0.8, 1e-300}, 0}),
    [](const testing::TestParamInfo<StepCase> &case_info) { return case_info.param.name; });

// The walk of the stepwise tests, with two uniforms per mutation.
TEST(GeneralizedPlacement, EveryMutationStepsFromTheInheritedAllele) {
  fake_r::reset();
  Tree tree = hand_trees::walk_order_tree<GeneNode>();
  tree[0].allele = 0;
  fake_r::script_poisson({2, 0, 1, 0, 0, 1});
  fake_r::script_uniforms({0.7, 0.3, 0.1, 0.9,  // node 1: 0 +2 -1
                           0.6, 0.2,            // node 3: from 1, +3
                           0.4, 0.5});          // node 6: from 0, -2
  EXPECT_EQ(place_locus_mutations(stepwise(0.5), tree.root(), BRANCH_TRUNCATED, 0.5, nullptr),
            STATUS_OK);
  EXPECT_EQ(alleles(tree), (std::vector<int>{0, 1, 1, 4, 0, 0, -2}));
  EXPECT_EQ(fake_r::uniforms_left(), 0);
}

// P = 0 is the stepwise model draw for draw: the same Poisson means, the
// same uniforms used up, the same alleles, under either branch rule.
TEST(GeneralizedPlacement, PZeroDrawsWhatTheStepwiseModelDraws) {
  const std::vector<double> counts = {3, 0, 1, 2, 0, 1};
  const std::vector<double> uniforms = {0.7, 0.2, 0.4, 0.5, 0.3, 0.1, 0.9};
  for (const BranchRule rule : {BRANCH_TRUNCATED, BRANCH_EXACT}) {
    SCOPED_TRACE(rule == BRANCH_EXACT ? "exact" : "truncated");
    fake_r::reset();
    Tree stepwise_tree = hand_trees::walk_order_tree<GeneNode>();
    stepwise_tree[0].allele = 5;
    fake_r::script_poisson(counts);
    fake_r::script_uniforms(uniforms);
    ASSERT_EQ(place_island_mutations_by_rule(stepwise(0.5), stepwise_tree.root(), rule, nullptr),
              STATUS_OK);
    const std::vector<double> stepwise_means = fake_r::poisson_means();

    fake_r::reset();
    Tree generalized = hand_trees::walk_order_tree<GeneNode>();
    generalized[0].allele = 5;
    fake_r::script_poisson(counts);
    fake_r::script_uniforms(uniforms);
    ASSERT_EQ(place_locus_mutations(stepwise(0.5), generalized.root(), rule, 0.0, nullptr),
              STATUS_OK);
    EXPECT_EQ(fake_r::poisson_means(), stepwise_means);
    EXPECT_EQ(fake_r::uniforms_left(), 0);
    EXPECT_EQ(alleles(generalized), alleles(stepwise_tree));
  }
}

TEST(GeneralizedPlacement, StopsBeforeAnAlleleLeavesTheRangeOfInt) {
  struct Case {
    int allele;
    std::vector<double> uniforms;
  };
  // +3 from INT_MAX - 2, -2 from INT_MIN + 1
  for (const Case &c : {Case{INT_MAX - 2, {0.9, 0.2}}, Case{INT_MIN + 1, {0.1, 0.4}}}) {
    SCOPED_TRACE(c.allele);
    fake_r::reset();
    Tree tree({3, 0});
    tree.link(0, 1, -1);
    tree[0].allele = c.allele;
    fake_r::script_poisson({1});
    fake_r::script_uniforms(c.uniforms);
    EXPECT_EQ(place_locus_mutations(stepwise(), tree.root(), BRANCH_TRUNCATED, 0.5, nullptr),
              STATUS_OVERFLOW);
    EXPECT_EQ(tree[1].allele, c.allele);
  }
}

// A step within reach of the limit is still taken.
TEST(GeneralizedPlacement, ReachesTheLimitsOfInt) {
  fake_r::reset();
  Tree tree({3, 0});
  tree.link(0, 1, -1);
  tree[0].allele = INT_MAX - 3;
  fake_r::script_poisson({1});
  fake_r::script_uniforms({0.9, 0.2});  // +3
  EXPECT_EQ(place_locus_mutations(stepwise(), tree.root(), BRANCH_TRUNCATED, 0.5, nullptr),
            STATUS_OK);
  EXPECT_EQ(tree[1].allele, INT_MAX);
}

TEST(LocusParameters, MutationRateIsOneGammaDeviateOfTheDataSetsMean) {
  fake_r::reset();
  fake_r::script_gamma({2.75});
  EXPECT_EQ(locus_mutation_rate(3.0, 4.0), 2.75);
  EXPECT_EQ(fake_r::gamma_calls(), (std::vector<std::pair<double, double>>{{4.0, 0.75}}));
  // No variation, or a mean of 0: the mean itself, nothing drawn.
  EXPECT_EQ(locus_mutation_rate(3.0, INFINITY), 3.0);
  EXPECT_EQ(locus_mutation_rate(0.0, 4.0), 0.0);
  EXPECT_EQ(fake_r::gamma_calls().size(), 1u);
}

TEST(LocusParameters, PIsDrawnAgainUntilBelowOne) {
  fake_r::reset();
  fake_r::script_gamma({1.3, 1.0, 0.4});
  EXPECT_EQ(locus_gsm_p(0.5, 2.0), 0.4);
  EXPECT_EQ(fake_r::gamma_calls(),
            (std::vector<std::pair<double, double>>{{2.0, 0.25}, {2.0, 0.25}, {2.0, 0.25}}));
  // P = 0 and no variation draw nothing.
  EXPECT_EQ(locus_gsm_p(0.0, 2.0), 0.0);
  EXPECT_EQ(locus_gsm_p(0.5, INFINITY), 0.5);
  EXPECT_EQ(fake_r::gamma_calls().size(), 3u);
}

// Loci of one gene each have no branch, so the only draws of the engine are
// the loci's parameters: locus after locus, the rate before P, and both in
// the per-locus output.
TEST(LocusParameters, EngineDrawsEachLocusRateThenItsP) {
  fake_r::reset();
  fake_r::script_gamma({2.5, 0.3, 1.1, 0.2});
  const int sizes[] = {1, 1};
  const double mutation[] = {3.0};
  const double migration[] = {0.0};
  const double gsm_p[] = {0.5};
  const double rate_shape[] = {2.0};
  const double gsm_shape[] = {4.0};
  EngineTable table = {};
  table.model = ENGINE_GSM;
  table.k_alleles = 10;
  table.npop = 1;
  table.nsampled = 1;
  table.nloci = 2;
  table.sizes = sizes;
  table.rule = BRANCH_EXACT;
  table.nsets = 1;
  table.mutation = mutation;
  table.migration = migration;
  table.gsm_p = gsm_p;
  table.rate_shape = rate_shape;
  table.gsm_shape = gsm_shape;
  std::vector<double> stats(ENGINE_TABLE_COLUMNS);
  std::vector<double> loci(2 * ENGINE_LOCUS_COLUMNS);
  std::vector<double> size_stats(ENGINE_SIZE_COLUMNS);
  const EngineOutputs outputs = {stats.data(), loci.data(), nullptr, size_stats.data()};
  const EngineOutcome outcome = engine_simulate(&table, &outputs);
  EXPECT_EQ(outcome.status, STATUS_OK);
  EXPECT_EQ(fake_r::gamma_calls(), (std::vector<std::pair<double, double>>{
                                       {2.0, 1.5}, {4.0, 0.125}, {2.0, 1.5}, {4.0, 0.125}}));
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  // Columns 16 and 17 of the per-locus output, rows locus 1 and 2.
  EXPECT_EQ(loci[2 * 15], 2.5);
  EXPECT_EQ(loci[2 * 15 + 1], 1.1);
  EXPECT_EQ(loci[2 * 16], 0.3);
  EXPECT_EQ(loci[2 * 16 + 1], 0.2);
  // One gene: range 0 and one allele, so M = 1.
  EXPECT_EQ(size_stats, (std::vector<double>{0, 0, 1, 1}));
}

// G = |step| - 1 is geometric: mean P / (1 - P), variance P / (1 - P)^2;
// and a step goes up with probability 1/2. Within the standard errors of
// support/theory_checks.h: on 200000 draws a 10% error is 13 or more of them.
TEST(GeneralizedStepStatistics, StepSizesFollowTheGeometricLaw) {
  const int draws = 200000;
  for (const double p : {0.2, 0.5, 0.8}) {
    SCOPED_TRACE(p);
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(17u);
    std::vector<double> extra;
    std::vector<double> up;
    for (int i = 0; i < draws; ++i) {
      const long long step = gsm_step(p);
      extra.push_back(static_cast<double>(std::llabs(step) - 1));
      up.push_back(step > 0 ? 1.0 : 0.0);
    }
    const theory::Moments g = theory::moments(extra);
    EXPECT_TRUE(theory::near_theory(g.mean, g.mean_se, p / (1 - p)));
    EXPECT_TRUE(theory::near_theory(g.variance, g.variance_se, p / ((1 - p) * (1 - p))));
    const theory::Moments direction = theory::moments(up);
    EXPECT_TRUE(theory::near_theory(direction.mean, direction.mean_se, 0.5));
  }
}

// A branch of fixed length L under the exact rule, with the locus's rate
// drawn from a gamma law of mean m and shape a: the count is negative
// binomial, mean L m and variance L m + (L m)^2 / a. Under the infinite-
// alleles model the last label issued is the count. On 160000 loci a 10%
// error in the variance is 10.3 standard errors at shape 0.5, the heaviest
// tail; in the means, 22 or more.
TEST(GammaRateStatistics, CountOnAFixedBranchIsNegativeBinomial) {
  const int loci = 160000;
  const double length = 2.0;
  struct Case {
    double mean, shape;
  };
  for (const Case c : {Case{1.5, 2.0}, Case{0.5, 0.5}, Case{1.0, INFINITY}}) {
    SCOPED_TRACE("mean " + std::to_string(c.mean) + ", shape " + std::to_string(c.shape));
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(29u);
    fake_r::use_pseudo_random_gamma();
    fake_r::use_pseudo_random_poisson();
    std::vector<double> counts;
    for (int l = 0; l < loci; ++l) {
      Tree tree({length, 0});
      tree.link(0, 1, -1);
      tree[0].allele = 0;
      k_iam = 0;
      IslandParams params = stepwise(locus_mutation_rate(c.mean, c.shape));
      params.model = 0;
      ASSERT_EQ(place_locus_mutations(params, tree.root(), BRANCH_EXACT, 0.0, nullptr),
                STATUS_OK);
      counts.push_back(k_iam);
    }
    const double mu = length * c.mean;
    const theory::Moments n = theory::moments(counts);
    EXPECT_TRUE(theory::near_theory(n.mean, n.mean_se, mu));
    EXPECT_TRUE(theory::near_theory(n.variance, n.variance_se, mu + mu * mu / c.shape));
  }
}

}  // namespace
