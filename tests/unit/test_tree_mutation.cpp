// Mutation and AddMutations: the two-state marker of the binary-marker run,
// with scripted Poisson counts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mutation/mutations.h"
#include "support/fake_r.h"
#include "support/hand_trees.h"

namespace {

using Tree = hand_trees::HandTree<TreeNode>;

// Every field but the mutation rate stays zero.
TreeParams settings(double mut_rate) {
  TreeParams params = {};
  params.mut_rate = mut_rate;
  return params;
}

// States in node index order, which need not be the order of the walk.
std::vector<int> states(Tree &tree) {
  std::vector<int> result;
  for (int i = 0; i < tree.size(); ++i) result.push_back(tree[i].state);
  return result;
}

TEST(BinaryMutation, IsOneMinusTheState) {
  EXPECT_EQ(Mutation(0), 1);
  EXPECT_EQ(Mutation(1), 0);
  // The result is plain arithmetic, 1 - 5 = -4, not a toggle that forces the value to 0 or 1.
  EXPECT_EQ(Mutation(5), -4);
}

TEST(BinaryPlacement, CountFlipsTheStateByItsParity) {
  for (const int parent : {0, 1}) {
    for (int count = 0; count <= 4; ++count) {
      SCOPED_TRACE("parent " + std::to_string(parent) + ", count " + std::to_string(count));
      fake_r::reset();
      Tree tree({10, 0});
      // The -1 leaves the root without a second child, so the tree has one branch, of length 10 -
      // 0, and its mean is 0.3 * 10 = 3.
      tree.link(0, 1, -1);
      tree[0].state = parent;
      // A state that no flip of 0 or 1 can give, so a child that did not take its parent's state
      // would show.
      tree[1].state = 7;
      fake_r::script_poisson({static_cast<double>(count)});

      AddMutations(settings(0.3), tree.root());

      // With parent 1 and count 3 the state goes 1, 0, 1, 0, which is 1 - parent.
      EXPECT_EQ(tree[1].state, count % 2 == 0 ? parent : 1 - parent);
      EXPECT_EQ(tree[0].state, parent);
      EXPECT_EQ(fake_r::poisson_means(), std::vector<double>{3.0});
    }
  }
}

// One Poisson deviate per branch, drawn as a pre-order walk (child[0] first)
// enters it; every child starts from its parent's state.
TEST(BinaryPlacement, WalksPreOrderAndInheritsBeforeFlipping) {
  fake_r::reset();
  Tree tree = hand_trees::walk_order_tree<TreeNode>();
  for (int i = 1; i < tree.size(); ++i) tree[i].state = 7;
  // Six counts for seven nodes: the root has no branch above it and keeps its state 0.
  fake_r::script_poisson({1, 0, 2, 1, 3, 0});

  AddMutations(settings(0.5), tree.root());

  EXPECT_EQ(fake_r::poisson_means(), hand_trees::walk_order_means());
  EXPECT_EQ(states(tree), (std::vector<int>{0, 1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

// The short branch's mean is 0, which R answers without drawing.
TEST(BinaryPlacement, ShortBranchOfMeanZeroDrawsNothing) {
  fake_r::reset();
  // The branches are 2.7 and 0.9 long, and rate 0.5 would give 1.35 and 0.45 if fractions were
  // kept. The one recorded mean of 1.0 shows that they are dropped before the draw.
  Tree tree({2.7, 0, 1.8});
  tree.link(0, 1, 2);
  AddMutations(settings(0.5), tree.root());
  EXPECT_EQ(fake_r::poisson_means(), (std::vector<double>{1.0}));
}

TEST(BinaryPlacement, TipDrawsNothingAndKeepsItsState) {
  fake_r::reset();
  // The root is itself the tip, so there is no branch to mutate.
  Tree tree({3});
  tree[0].state = 1;
  AddMutations(settings(1), tree.root());
  EXPECT_TRUE(fake_r::poisson_means().empty());
  EXPECT_EQ(tree[0].state, 1);
}

TEST(BinaryPlacement, OnlyCountsBeyondTheRangeOfIntAreOverflows) {
  struct Case {
    double count;
    Status status;
    int child_state;  // when the status is STATUS_OK
  };
  const double infinity = std::numeric_limits<double>::infinity();
  // 3e9 is above INT_MAX (2147483647) and overflows, while INT_MAX itself passes and, being odd,
  // flips the state 0 to 1. Negative counts leave the state alone, even the odd -1, and -1e12 is
  // no overflow although it lies below the range of int.
  for (const Case c :
       {Case{std::nan(""), STATUS_OVERFLOW, 0}, Case{infinity, STATUS_OVERFLOW, 0},
        Case{3e9, STATUS_OVERFLOW, 0}, Case{INT_MAX, STATUS_OK, 1},
        Case{INT_MAX - 1.0, STATUS_OK, 0}, Case{-1, STATUS_OK, 0}, Case{-1e12, STATUS_OK, 0}}) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    fake_r::reset();
    Tree tree({10, 0});
    tree.link(0, 1, -1);
    fake_r::script_poisson({c.count});
    EXPECT_EQ(place_binary_mutations(settings(1), tree.root()), c.status);
    // The child's state is compared only after STATUS_OK; the 0 in the overflow rows is a filler.
    if (c.status == STATUS_OK) {
      EXPECT_EQ(tree[1].state, c.child_state);
    }
  }
}

}  // namespace
