// mutation and add_mutations: the infinite-alleles, K-allele and stepwise
// models and the placement of mutations from the root down, with scripted
// Poisson counts and uniform deviates.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "mutation/mutations.h"
#include "support/fake_r.h"
#include "support/hand_trees.h"

namespace {

using Tree = hand_trees::HandTree<GeneNode>;

const double just_below_half = std::nextafter(0.5, 0.0);

IslandParams settings(int model, double mut_rate = 1.0, int k_alleles = DEFAULT_K_ALLELES) {
  IslandParams params = {};
  params.model = model;
  params.k_alleles = k_alleles;
  params.mut_rate = mut_rate;
  return params;
}

// Every allele below the root set to a value that no model produces here, so
// that a child that does not inherit its parent's allele shows.
void mark_alleles(Tree &tree, int root_allele) {
  tree[0].allele = root_allele;
  for (int i = 1; i < tree.size(); ++i) tree[i].allele = 777;
}

std::vector<int> alleles(Tree &tree) {
  std::vector<int> result;
  for (int i = 0; i < tree.size(); ++i) result.push_back(tree[i].allele);
  return result;
}

struct MutationCase {
  std::string name;
  int model;
  int k_alleles;
  int allele;
  std::vector<double> uniforms;  // all of them are drawn
  int expected;
  int k_iam_after;  // k_iam starts at 4
};

class OneMutation : public testing::TestWithParam<MutationCase> {};

TEST_P(OneMutation, GivesTheModelsAlleleFromTheScriptedDeviates) {
  const MutationCase &c = GetParam();
  fake_r::reset();
  fake_r::script_uniforms(c.uniforms);
  k_iam = 4;
  EXPECT_EQ(mutation(settings(c.model, 1.0, c.k_alleles), c.allele), c.expected);
  EXPECT_EQ(fake_r::uniforms_drawn(), static_cast<int>(c.uniforms.size()));
  EXPECT_EQ(k_iam, c.k_iam_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneMutation,
    testing::Values(
        MutationCase{"infinite_alleles_issues_the_next_label", 0, 10, 9, {}, 5, 5},
        MutationCase{"two_alleles_0_becomes_1", 1, 2, 0, {}, 1, 4},
        MutationCase{"two_alleles_1_becomes_0", 1, 2, 1, {}, 0, 4},
        MutationCase{"three_alleles_first_draw_differs", 1, 3, 0, {0.9}, 2, 4},
        MutationCase{"three_alleles_same_state_is_redrawn", 1, 3, 0, {0.2, 0.1, 0.5}, 1, 4},
        MutationCase{"ten_alleles_truncates_u_times_k", 1, 10, 3, {0.35, 0.79}, 7, 4},
        MutationCase{"allele_outside_the_states_takes_the_first_draw", 1, 3, 5, {0.1}, 0, 4},
        MutationCase{"stepwise_half_steps_up", 2, 10, 3, {0.5}, 4, 4},
        MutationCase{"stepwise_just_below_half_steps_down", 2, 10, 3, {just_below_half}, 2, 4},
        MutationCase{"stepwise_falls_below_zero", 2, 10, 0, {0.1}, -1, 4},
        MutationCase{"stepwise_climbs_from_below_zero", 2, 10, -3, {0.99}, -2, 4},
        MutationCase{"stepwise_reaches_int_max", 2, 10, INT_MAX - 1, {0.5}, INT_MAX, 4},
        MutationCase{"stepwise_reaches_int_min", 2, 10, INT_MIN + 1, {0.25}, INT_MIN, 4},
        MutationCase{"unknown_model_3_gives_0", 3, 10, 6, {}, 0, 4},
        MutationCase{"unknown_model_minus_1_gives_0", -1, 10, 6, {}, 0, 4}),
    [](const testing::TestParamInfo<MutationCase> &case_info) { return case_info.param.name; });

TEST(IslandPlacement, PoissonMeanIsTheWholeBranchLengthTimesTheRate) {
  struct Case {
    double root_time;
    double child_time;
    double mut_rate;
    double mean;
  };
  for (const Case c : {Case{2.7, 0, 0.5, 1.0}, Case{2.7, 1.8, 0.5, 0.0}, Case{0.9, 0, 3.0, 0.0},
                       Case{5.99, 0, 1.0, 5.0}, Case{4, 0, 0.0, 0.0}}) {
    SCOPED_TRACE("branch " + std::to_string(c.root_time) + " - " + std::to_string(c.child_time));
    fake_r::reset();
    Tree tree({c.root_time, c.child_time});
    tree.link(0, 1, -1);
    add_mutations(settings(0, c.mut_rate), tree.root());
    // A mean of 0 is no draw: R answers it without its generator.
    const std::vector<double> drawn =
        c.mean == 0 ? std::vector<double>{} : std::vector<double>{c.mean};
    EXPECT_EQ(fake_r::poisson_means(), drawn);
  }
}

TEST(IslandPlacement, EachFilledSlotIsWalkedByItself) {
  fake_r::reset();
  Tree tree({3, 0});
  tree.link(0, -1, 1);
  mark_alleles(tree, 5);
  add_mutations(settings(2), tree.root());
  EXPECT_EQ(fake_r::poisson_means(), std::vector<double>{3.0});
  EXPECT_EQ(tree[1].allele, 5);
}

TEST(IslandPlacement, TipDrawsNothingAndKeepsItsAllele) {
  fake_r::reset();
  Tree tree({4});
  tree[0].allele = 9;
  add_mutations(settings(2), tree.root());
  EXPECT_TRUE(fake_r::poisson_means().empty());
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  EXPECT_EQ(tree[0].allele, 9);
}

// Infinite-alleles labels follow the walk: pre-order, child[0] first, with a
// branch's own mutations issued when the walk enters it. Counts are truncated.
TEST(IslandPlacement, InfiniteAllelesLabelsFollowThePreOrderWalk) {
  fake_r::reset();
  Tree tree = hand_trees::walk_order_tree<GeneNode>();
  mark_alleles(tree, 0);
  k_iam = 0;
  fake_r::script_poisson({1, 0, 2.9, 1, 0, 1});

  add_mutations(settings(0, 0.5), tree.root());

  EXPECT_EQ(fake_r::poisson_means(), hand_trees::walk_order_means());
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  // Node 3's branch carries labels 2 and 3 and keeps the second; nothing
  // carries 2.
  EXPECT_EQ(alleles(tree), (std::vector<int>{0, 1, 1, 3, 4, 4, 5}));
  EXPECT_EQ(k_iam, 5);
}

// A genealogy far deeper than any the walk keeps on its own path (a comb of
// 150 internal nodes, each with a tip beside the next one): the labels still
// follow the pre-order walk, and every link is cleared.
TEST(IslandPlacement, DeepGenealogyIsWalkedInPreOrder) {
  const int internal = 150;
  std::vector<double> times;
  for (int i = 0; i < internal; ++i) times.push_back(1000.0 - 5 * i);
  for (int i = 0; i <= internal; ++i) times.push_back(0);
  Tree tree(times);
  for (int i = 0; i < internal; ++i)
    tree.link(i, i + 1 < internal ? i + 1 : 2 * internal, internal + i);
  // Pre-order from the root, child[0] first, numbered from 1.
  std::vector<int> expected(tree.size(), 0);
  int label = 0;
  const std::function<void(GeneNode *)> visit = [&](GeneNode *node) {
    for (GeneNode *const child : node->child) {
      if (child == nullptr) continue;
      expected[child - tree.root()] = ++label;
      visit(child);
    }
  };
  visit(tree.root());

  fake_r::reset();
  fake_r::script_poisson(std::vector<double>(tree.size() - 1, 1));
  mark_alleles(tree, 0);
  k_iam = 0;
  ASSERT_EQ(place_island_mutations_clearing_links(settings(0, 1.0), tree.root()), STATUS_OK);
  EXPECT_EQ(alleles(tree), expected);
  EXPECT_EQ(fake_r::poisson_means().size(), static_cast<size_t>(tree.size() - 1));
  for (int i = 0; i < tree.size(); ++i) {
    EXPECT_EQ(tree[i].parent, nullptr);
    EXPECT_EQ(tree[i].child[0], nullptr);
    EXPECT_EQ(tree[i].child[1], nullptr);
  }
}

TEST(IslandPlacement, StepwiseMutatesFromTheInheritedAllele) {
  fake_r::reset();
  Tree tree = hand_trees::walk_order_tree<GeneNode>();
  mark_alleles(tree, 0);
  fake_r::script_poisson({3, 0, 1, 2, 0, 1});
  fake_r::script_uniforms({0.7, 0.2, just_below_half,  // node 1: 0 +1 -1 -1
                           0.5,                        // node 3: from -1
                           0.3, 0.1,                   // node 4: from 0
                           0.9});                      // node 6: from -2

  add_mutations(settings(2), tree.root());

  EXPECT_EQ(alleles(tree), (std::vector<int>{0, -1, -1, 0, -2, -2, -1}));
  EXPECT_EQ(fake_r::uniforms_left(), 0);
}

TEST(IslandPlacement, TwoAllelesAlternateWithoutDrawing) {
  fake_r::reset();
  Tree tree = hand_trees::walk_order_tree<GeneNode>();
  mark_alleles(tree, 0);
  fake_r::script_poisson({3, 2, 1, 4, 1, 0});

  add_mutations(settings(1, 1.0, 2), tree.root());

  EXPECT_EQ(alleles(tree), (std::vector<int>{0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

TEST(IslandPlacement, KAllelesRedrawTheCurrentStateWithoutCountingIt) {
  fake_r::reset();
  Tree tree({5, 0});
  tree.link(0, 1, -1);
  mark_alleles(tree, 0);
  fake_r::script_poisson({2});
  // 0 -> (0 redrawn) 1 -> (1 redrawn) 2
  fake_r::script_uniforms({0.1, 0.5, 0.6, 0.9});

  add_mutations(settings(1, 1.0, 3), tree.root());

  EXPECT_EQ(tree[1].allele, 2);
  EXPECT_EQ(fake_r::uniforms_left(), 0);
}

// Only a direct call can start above k_iam: the label equal to the current
// allele is used up without counting, and the next one is taken.
TEST(IslandPlacement, LabelEqualToTheCurrentAlleleIsDropped) {
  fake_r::reset();
  Tree tree({5, 0, 0});
  tree.link(0, 1, 2);
  mark_alleles(tree, 2);
  k_iam = 1;
  fake_r::script_poisson({1, 1});

  add_mutations(settings(0), tree.root());

  EXPECT_EQ(alleles(tree), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(k_iam, 4);
}

struct OverflowCase {
  std::string name;
  int model;
  int root_allele;
  int k_iam;
  double count;
  std::vector<double> uniforms;  // offered; not all need be drawn
  Status status;
  int tip_allele;  // when the status is STATUS_OK
};

class IslandPlacementLimits : public testing::TestWithParam<OverflowCase> {};

TEST_P(IslandPlacementLimits, StopsBeforeLeavingTheRangeOfInt) {
  const OverflowCase &c = GetParam();
  fake_r::reset();
  Tree tree({5, 0});
  tree.link(0, 1, -1);
  mark_alleles(tree, c.root_allele);
  k_iam = c.k_iam;
  fake_r::script_poisson({c.count});
  fake_r::script_uniforms(c.uniforms);

  EXPECT_EQ(place_island_mutations(settings(c.model), tree.root()), c.status);
  if (c.status == STATUS_OK) {
    EXPECT_EQ(tree[1].allele, c.tip_allele);
  }
}

const double infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, IslandPlacementLimits,
    testing::Values(
        OverflowCase{"count_not_a_number", 2, 0, 0, std::nan(""), {}, STATUS_OVERFLOW, 0},
        OverflowCase{"count_infinite", 2, 0, 0, infinity, {}, STATUS_OVERFLOW, 0},
        OverflowCase{"count_minus_infinity", 2, 0, 0, -infinity, {}, STATUS_OVERFLOW, 0},
        OverflowCase{"count_past_int_max", 2, 0, 0, 3e9, {}, STATUS_OVERFLOW, 0},
        OverflowCase{"negative_count_is_no_mutation", 2, 6, 0, -1, {}, STATUS_OK, 6},
        OverflowCase{"huge_negative_count_is_no_mutation", 2, 6, 0, -1e12, {}, STATUS_OK, 6},
        OverflowCase{"label_past_int_max", 0, 0, INT_MAX, 1, {}, STATUS_OVERFLOW, 0},
        OverflowCase{"last_label_int_max", 0, 0, INT_MAX - 1, 1, {}, STATUS_OK, INT_MAX},
        OverflowCase{"stepwise_at_int_max", 2, INT_MAX, 0, 1, {0.5}, STATUS_OVERFLOW, 0},
        OverflowCase{"stepwise_at_int_min", 2, INT_MIN, 0, 1, {0.5}, STATUS_OVERFLOW, 0},
        OverflowCase{"stepwise_up_to_int_max", 2, INT_MAX - 1, 0, 1, {0.5}, STATUS_OK, INT_MAX},
        OverflowCase{"stepwise_down_to_int_min", 2, INT_MIN + 1, 0, 1, {0.1}, STATUS_OK, INT_MIN}),
    [](const testing::TestParamInfo<OverflowCase> &case_info) { return case_info.param.name; });

// Settings under which no mutation can move an allele away from 0: a model
// code outside 0 to 2 yields 0, and so does trunc(U * K) for K from -1 to 1.
// A direct caller of add_mutations meets them (the runs refuse them), and
// the walk must return with every allele at the root's 0, whatever the
// Poisson counts.
struct StuckModelCase {
  std::string name;
  int model;
  int k_alleles;
  int root_allele;
  std::vector<double> uniforms;  // all of them are drawn
  std::vector<int> alleles;
};

class IslandPlacementWithoutMovingMutations : public testing::TestWithParam<StuckModelCase> {};

TEST_P(IslandPlacementWithoutMovingMutations, ReturnsWithTheAllelesTheModelAllows) {
  const StuckModelCase &c = GetParam();
  fake_r::reset();
  Tree tree = hand_trees::walk_order_tree<GeneNode>();
  mark_alleles(tree, c.root_allele);
  k_iam = 0;
  fake_r::script_poisson({3, 1, 0, 2, 5, 1});
  fake_r::script_uniforms(c.uniforms);
  const IslandParams params = settings(c.model, 0.5, c.k_alleles);

  // The fault is a walk that never ends: give it a few seconds, and end the
  // whole test program if it has not returned by then.
  std::future<void> walk =
      std::async(std::launch::async, [&] { add_mutations(params, tree.root()); });
  if (walk.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "add_mutations did not return under %s\n", c.name.c_str());
    std::_Exit(1);
  }

  EXPECT_EQ(alleles(tree), c.alleles);
  EXPECT_EQ(fake_r::poisson_means(), hand_trees::walk_order_means());
  EXPECT_EQ(fake_r::uniforms_drawn(), static_cast<int>(c.uniforms.size()));
  EXPECT_EQ(k_iam, 0);
}

const std::vector<int> all_zero(7, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, IslandPlacementWithoutMovingMutations,
    testing::Values(
        StuckModelCase{"model_3", 3, 10, 0, {}, all_zero},
        StuckModelCase{"model_minus_1", -1, 10, 0, {}, all_zero},
        StuckModelCase{"one_allele", 1, 1, 0, {}, all_zero},
        StuckModelCase{"no_allele", 1, 0, 0, {}, all_zero},
        StuckModelCase{"minus_one_allele", 1, -1, 0, {}, all_zero},
        // From a root allele other than 0 the first mutation of a branch
        // still gives 0 (drawing under K = 1), and then nothing moves.
        StuckModelCase{"model_3_from_another_root_allele", 3, 10, 4, {},
                       {4, 0, 0, 0, 0, 0, 0}},
        StuckModelCase{"one_allele_from_another_root_allele", 1, 1, 4, {0.3, 0.8},
                       {4, 0, 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<StuckModelCase> &case_info) { return case_info.param.name; });

}  // namespace
