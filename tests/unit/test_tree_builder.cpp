// BuildTreeHudson: the structured-coalescent genealogy of the binary-marker
// sample in demes of explicit size, driven by scripted uniform deviates.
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
  double deme_size;
  double mig_rate;
  std::vector<double> uniforms;  // every deviate of the genealogy, in order
  ExpectedGenealogy expected;
};

// Demes 0 and 1 hold genes g0 g1 g2 and h0. With deme_size 1 and mig_rate
// 0.25 the first event has the cumulative rates 3, 3.75, 3.75, 4 (total 4),
// normalised to 0.75, 0.9375, 0.9375, 1. Every rate is half the island
// builder's with mig_rate 0.5, so the same scripts play the same genealogies
// with every waiting time doubled.
ScriptedCase coalescence_first() {
  const double t1 = wait(0.2, 4);
  const double t2 = t1 + wait(0.4, 1.75);
  const double t3 = t2 + wait(0.6, 0.5);
  const double t4 = t3 + wait(0.5, 1.5);
  return {
      "U2_0_5_coalesces_in_deme_0",
      {3, 1},
      1,
      0.25,
      {0.2, 0.5, 0.1, 0.5, 0.4, 0.3, 0.7, 0.2, 0.6, 0.9, 0.6, 0.2, 0.5, 0.5, 0.6, 0.9, 0.9, 0.3},
      {{
           {{0, 3}, {0, 0}, {0, 1}, t1},
           {{0, 4}, {0, 2}, {0, 3}, t2},
           {{0, 5}, {1, 0}, {0, 4}, t4},
       },
       {0, 5},
       {1, 0}}};
}

ScriptedCase migration_out_of_deme_0_first(const std::string &name, double u2) {
  const double t1 = wait(0.2, 4);
  const double t2 = t1 + wait(0.4, 3);
  const double t3 = t2 + wait(0.6, 1.75);
  const double t4 = t3 + wait(0.3, 0.5);
  const double t5 = t4 + wait(0.5, 1.5);
  return {name,
          {3, 1},
          1,
          0.25,
          {0.2, u2,  0.3, 0.75, 0.1, 0.4, 0.7, 0.9, 0.1, 0.6, 0.2,
           0.1, 0.9, 0.3, 0.5,  0.5, 0.5, 0.5, 0.1, 0.2, 0.7},
          {{
               {{1, 1}, {0, 0}, {1, 0}, t2},
               {{0, 3}, {0, 2}, {0, 1}, t3},
               {{1, 2}, {1, 1}, {0, 3}, t5},
           },
           {1, 2},
           {0, 1}}};
}

ScriptedCase migration_out_of_deme_1_first() {
  const double t1 = wait(0.2, 4);
  const double t2 = t1 + wait(0.4, 7);
  const double t3 = t2 + wait(0.6, 3.75);
  const double t4 = t3 + wait(0.3, 1.5);
  return {"U2_0_95_migrates_out_of_deme_1",
          {3, 1},
          1,
          0.25,
          {0.2, 0.95, 0.5, 0.4, 0.99, 0.4, 0.5, 0.8, 0.1, 0.6, 0.5, 0.5, 0.9, 0.3, 0.5, 0.2, 0.6},
          {{
               {{0, 3}, {1, 0}, {0, 0}, t2},
               {{0, 4}, {0, 1}, {0, 2}, t3},
               {{0, 5}, {0, 3}, {0, 4}, t4},
           },
           {0, 5},
           {1, 0}}};
}

// deme_size 2: deme 0's coalescence rate is 1.5, the cumulative rates 1.5,
// 2.25, 2.25, 2.5 normalise to 0.6, 0.9, 0.9, 1, so U2 = 0.6 still coalesces
// and U2 = 0.61 already migrates.
ScriptedCase halved_coalescence_at_its_boundary() {
  const double t1 = wait(0.2, 2.5);
  const double t2 = t1 + wait(0.4, 1.25);
  const double t3 = t2 + wait(0.6, 0.5);
  const double t4 = t3 + wait(0.5, 1);
  return {"deme_size_2_U2_0_6_coalesces_in_deme_0",
          {3, 1},
          2,
          0.25,
          {0.2, 0.6, 0.1, 0.5, 0.4, 0.3, 0.2, 0.7, 0.6, 0.75, 0.25, 0.5, 0.5, 0.25, 0.75, 0.25},
          {{
               {{0, 3}, {0, 0}, {0, 1}, t1},
               {{0, 4}, {0, 3}, {0, 2}, t2},
               {{0, 5}, {1, 0}, {0, 4}, t4},
           },
           {0, 5},
           {1, 0}}};
}

ScriptedCase migration_just_past_the_halved_coalescence() {
  const double t1 = wait(0.2, 2.5);
  const double t2 = t1 + wait(0.4, 2);
  const double t3 = t2 + wait(0.6, 1.25);
  const double t4 = t3 + wait(0.3, 0.5);
  const double t5 = t4 + wait(0.5, 1);
  return {"deme_size_2_U2_0_61_migrates_out_of_deme_0",
          {3, 1},
          2,
          0.25,
          {0.2, 0.61, 0.9, 0.5,  0.4,  0.6, 0.1, 0.6, 0.6, 0.2,
           0.1, 0.9,  0.3, 0.25, 0.75, 0.1, 0.5, 0.4, 0.3, 0.8},
          {{
               {{1, 1}, {1, 0}, {0, 1}, t2},
               {{0, 3}, {0, 0}, {0, 2}, t3},
               {{1, 2}, {1, 1}, {0, 3}, t5},
           },
           {1, 2},
           {0, 1}}};
}

std::vector<ScriptedCase> scripted_cases() {
  return {
      {"two_genes_coalesce_after_deme_size_times_the_exponential",
       {2},
       3,
       0.0,
       {0.3, 0.5, 0.7, 0.2},
       {{{{0, 2}, {0, 1}, {0, 0}, -std::log(1 - 0.3) * 3}}, {0, 2}, {1}}},
      coalescence_first(),
      migration_out_of_deme_0_first("U2_0_8_migrates_out_of_deme_0", 0.8),
      migration_out_of_deme_0_first("U2_0_9375_on_a_boundary_takes_the_lower_slot", 0.9375),
      migration_out_of_deme_1_first(),
      halved_coalescence_at_its_boundary(),
      migration_just_past_the_halved_coalescence(),
  };
}

class TreeBuilderScripted : public testing::TestWithParam<ScriptedCase> {};

TEST_P(TreeBuilderScripted, BuildsTheGenealogyTheDeviatesDictate) {
  const ScriptedCase &c = GetParam();
  fake_r::reset();
  fixtures::TreeDemes demes(c.sampled, c.deme_size, c.mig_rate);
  const int npop = static_cast<int>(c.sampled.size());
  genealogy_checks::mark_times(population, npop, demes.capacity());
  fake_r::script_uniforms(c.uniforms);

  const TreeNode *const root = BuildTreeHudson(demes.params());

  EXPECT_EQ(fake_r::uniforms_drawn(), static_cast<int>(c.uniforms.size()));
  genealogy_checks::expect_genealogy(population, npop, demes.capacity(), root, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeBuilderScripted, testing::ValuesIn(scripted_cases()),
                         [](const testing::TestParamInfo<ScriptedCase> &case_info) {
                           return case_info.param.name;
                         });

// Snapshot of a genealogy as pool positions and times, to compare two runs.
struct Shape {
  std::vector<const TreeNode *> children;
  std::vector<double> times;
};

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
      fixtures::TreeDemes demes({6}, deme_size, 0.0);
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(seed);
      ASSERT_NE(BuildTreeHudson(demes.params()), nullptr);
      const Shape small = shape_of(demes.capacity());
      const int draws = fake_r::uniforms_drawn();

      for (int i = 0; i < demes.capacity(); ++i) population[0].nodes[i].time = 0;
      demes.clear_links();
      population[0].deme_size = 2 * deme_size;
      fake_r::reset();
      fake_r::use_pseudo_random_uniforms(seed);
      ASSERT_NE(BuildTreeHudson(demes.params()), nullptr);
      const Shape large = shape_of(demes.capacity());

      EXPECT_EQ(fake_r::uniforms_drawn(), draws);
      EXPECT_EQ(large.children, small.children);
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
      demes.clear_links();
      const TreeNode *const root = BuildTreeHudson(demes.params());
      genealogy_checks::expect_complete_genealogy(population, npop, demes.capacity(), root);
    }
  }
}

}  // namespace
