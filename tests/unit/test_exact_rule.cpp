// The branch-length rules: under the exact rule a branch's Poisson mean is
// its length itself times the rate, fraction included; under the truncated
// rule the length is cut toward zero first. The branches of the hand tree
// have fractions (.3, .2, .5, .9) that also tell either rule apart from
// rounding to the nearest whole number or up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mutation/mutations.h"
#include "support/fake_r.h"
#include "support/hand_trees.h"

namespace {

using Tree = hand_trees::HandTree<GeneNode>;

IslandParams settings_of(int model, double mut_rate) {
  IslandParams params = {};
  params.model = model;
  params.k_alleles = DEFAULT_K_ALLELES;
  params.mut_rate = mut_rate;
  return params;
}

void expect_means(const std::vector<double> &expected) {
  const std::vector<double> &means = fake_r::poisson_means();
  ASSERT_EQ(means.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_DOUBLE_EQ(means[i], expected[i]) << "branch " << i + 1 << " of the walk";
}

// Branch lengths in the walk's order: 4.3 6.2 5.2 7.5 1.9 3 (hand_trees.h).
TEST(BranchRules, ExactMeanIsTheWholeLengthTimesTheRateForEveryModel) {
  const double rate = 0.5;
  const std::vector<double> exact = {2.15, 3.1, 2.6, 3.75, 0.95, 1.5};
  struct Case {
    std::string name;
    int model;
    double step_p;
  };
  for (const Case &c : {Case{"infinite alleles", 0, 0}, Case{"K alleles", 1, 0},
                        Case{"stepwise", 2, 0}, Case{"generalized stepwise", 2, 0.4}}) {
    SCOPED_TRACE(c.name);
    for (const bool through_locus_placer : {true, false}) {
      if (!through_locus_placer && c.step_p > 0) continue;
      SCOPED_TRACE(through_locus_placer ? "place_locus_mutations"
                                        : "place_island_mutations_by_rule");
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(3u);
      fake_r::script_poisson(std::vector<double>(6, 1.0));
      Tree tree = hand_trees::walk_order_tree<GeneNode>();
      tree[0].allele = 0;
      k_iam = 0;
      const IslandParams params = settings_of(c.model, rate);
      const Status status =
          through_locus_placer
              ? place_locus_mutations(params, tree.root(), BRANCH_EXACT, c.step_p, nullptr)
              : place_island_mutations_by_rule(params, tree.root(), BRANCH_EXACT, nullptr);
      EXPECT_EQ(status, STATUS_OK);
      expect_means(exact);
    }
  }
}

TEST(BranchRules, TruncatedMeanIsTheLengthCutTowardZeroTimesTheRate) {
  for (const bool through_locus_placer : {true, false}) {
    SCOPED_TRACE(through_locus_placer ? "place_locus_mutations"
                                      : "place_island_mutations_by_rule");
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(3u);
    Tree tree = hand_trees::walk_order_tree<GeneNode>();
    tree[0].allele = 0;
    const IslandParams params = settings_of(2, 0.5);
    const Status status =
        through_locus_placer
            ? place_locus_mutations(params, tree.root(), BRANCH_TRUNCATED, 0, nullptr)
            : place_island_mutations_by_rule(params, tree.root(), BRANCH_TRUNCATED, nullptr);
    EXPECT_EQ(status, STATUS_OK);
    expect_means(hand_trees::walk_order_means());
  }
}

// Below one time unit the two rules part most: the truncated mean is 0 (no
// draw at all), the exact one the fraction times the rate.
TEST(BranchRules, ABranchShorterThanOneUnitHasAMeanOnlyUnderTheExactRule) {
  for (const BranchRule rule : {BRANCH_EXACT, BRANCH_TRUNCATED}) {
    fake_r::reset();
    Tree tree({0.75, 0, 0.5});
    tree.link(0, 1, 2);
    tree[0].allele = 0;
    EXPECT_EQ(place_locus_mutations(settings_of(0, 2.0), tree.root(), rule, 0, nullptr),
              STATUS_OK);
    if (rule == BRANCH_EXACT) {
      expect_means({1.5, 0.5});
    } else {
      EXPECT_TRUE(fake_r::poisson_means().empty());
    }
  }
}

}  // namespace
