// BuildTreeHudson: the structured-coalescent genealogy of the binary-marker
// sample in demes of explicit size. Scripted genealogies are in
// test_event_loop.cpp, shared with the island builder; here is what the deme
// size does, and random genealogies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genealogy/builders.h"
#include "support/fake_r.h"
#include "support/fixtures.h"
#include "support/genealogy_checks.h"

namespace {

// Snapshot of a genealogy as pool positions and times, to compare two runs.
struct Shape {
  // Two entries per node, so node i has its children at 2i and 2i + 1. They are raw addresses,
  // comparable between two runs only because both build in the same pool.
  std::vector<const TreeNode *> children;
  std::vector<double> times;
};

// Reads the pool of deme 0 alone, so it describes the whole genealogy only when there is a single
// deme.
Shape shape_of(int capacity) {
  Shape shape;
  for (int i = 0; i < capacity; ++i) {
    const TreeNode &node = population[0].nodes[i];
    shape.children.push_back(node.child[0]);
    shape.children.push_back(node.child[1]);
    shape.times.push_back(node.time);
  }
  return shape;
}

TEST(TreeBuilder, DoublingTheDemeSizeDoublesTheTimesOfTheSameTopology) {
  for (const double deme_size : {1.0, 3.0}) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
      SCOPED_TRACE("deme_size " + std::to_string(deme_size) + ", seed " + std::to_string(seed));
      // One deme of six genes without migration leaves only coalescence to set the times, so they
      // must all scale with the deme size.
      fixtures::TreeDemes demes({6}, deme_size, 0.0);
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(seed);
      ASSERT_NE(BuildTreeHudson(demes.params()), nullptr);
      const Shape small = shape_of(demes.capacity());
      const int draws = fake_r::uniforms_drawn();

      // The second build reuses the pool of the first; without this wipe, a node it failed to
      // write could show the earlier run's values.
      for (int i = 0; i < demes.capacity(); ++i) population[0].nodes[i].time = 0;
      demes.clear_links();
      population[0].deme_size = 2 * deme_size;
      // Restarting from the same seed gives both builds the same uniforms, so the deme size is the
      // only difference between them.
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(seed);
      ASSERT_NE(BuildTreeHudson(demes.params()), nullptr);
      const Shape large = shape_of(demes.capacity());

      EXPECT_EQ(fake_r::uniforms_drawn(), draws);
      EXPECT_EQ(large.children, small.children);
      // A node at time 1.3 in the first run must be at 2.6 in the second; one at 0 stays at 0.
      for (int i = 0; i < demes.capacity(); ++i)
        EXPECT_DOUBLE_EQ(large.times[i], 2 * small.times[i]) << "node " << i;
    }
  }
}

TEST(TreeBuilder, EveryRandomGenealogyIsCompleteAndOrderedInTime) {
  struct RandomCase {
    std::vector<int> sampled;
    double deme_size;
    double mig_rate;
  };
  // Migration is 0 only for the single deme, since genes in separate demes could otherwise never
  // meet. The third case has an unsampled deme, and in the last no deme holds two genes until one
  // migrates.
  const std::vector<RandomCase> cases = {
      {{6}, 1, 0.0}, {{4, 3}, 2, 0.7}, {{2, 2, 0}, 5, 0.2}, {{1, 1, 1}, 1, 3.0}};
  for (const RandomCase &c : cases) {
    fixtures::TreeDemes demes(c.sampled, c.deme_size, c.mig_rate);
    const int npop = static_cast<int>(c.sampled.size());
    for (unsigned seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE("demes " + std::to_string(npop) + ", deme_size " + std::to_string(c.deme_size) +
                   ", seed " + std::to_string(seed));
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(seed);
      // The pools are shared by the twenty seeds of a case, so the links of the previous genealogy
      // must go before the next build.
      demes.clear_links();
      const TreeNode *const root = BuildTreeHudson(demes.params());
      genealogy_checks::expect_complete_genealogy(population, npop, demes.capacity(), root);
    }
  }
}

}  // namespace
