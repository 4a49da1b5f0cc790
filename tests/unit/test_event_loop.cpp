// The event loop of both builders, driven by scripted uniform deviates: one
// table of genealogies, each played by build_tree_Hudson and by
// BuildTreeHudson at several deme sizes.
//
// The table is written in the island builder's unit, in which every pair of
// lineages in a deme coalesces at rate 2. The binary-marker builder's pairs
// coalesce at rate 1/N in demes of size N: with its migration rate scaled by
// the same factor 1/(2N), every event rate is the island's times 1/(2N), so
// the same deviates choose the same events and every waiting time is 2N times
// the island's.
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
  double mig_rate;               // in the island builder's unit
  std::vector<double> uniforms;  // every deviate of the genealogy, in order
  ExpectedGenealogy expected;    // times in the island builder's unit
  // A deviate equal to a boundary between two events: the scaled rates must
  // be exact for the choice to stay the same, so only deme sizes that are
  // powers of two play it.
  bool on_a_boundary = false;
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

// The fourth event's U2 equals an entry of the normalised rates, so every
// script of this shape is on a boundary.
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
           {0, 1}},
          true};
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

// With mig_rate 1 deme 0's coalescence rate 6 and the migration rates 3 and 1
// give the cumulative rates 6, 9, 9, 10, normalised to 0.6, 0.9, 0.9, 1: U2 =
// 0.6 still coalesces, U2 = 0.61 already migrates.
ScriptedCase coalescence_at_its_boundary() {
  const double t1 = wait(0.2, 10);
  const double t2 = t1 + wait(0.4, 5);
  const double t3 = t2 + wait(0.6, 2);
  const double t4 = t3 + wait(0.5, 4);
  return {"mig_rate_1_U2_0_6_on_the_boundary_coalesces_in_deme_0",
          {3, 1},
          1,
          {0.2, 0.6, 0.1, 0.5, 0.4, 0.3, 0.2, 0.7, 0.6, 0.75, 0.25, 0.5, 0.5, 0.25, 0.75, 0.25},
          {{
               {{0, 3}, {0, 0}, {0, 1}, t1},
               {{0, 4}, {0, 3}, {0, 2}, t2},
               {{0, 5}, {1, 0}, {0, 4}, t4},
           },
           {0, 5},
           {1, 0}},
          true};
}

ScriptedCase migration_just_past_the_coalescence() {
  const double t1 = wait(0.2, 10);
  const double t2 = t1 + wait(0.4, 8);
  const double t3 = t2 + wait(0.6, 5);
  const double t4 = t3 + wait(0.3, 2);
  const double t5 = t4 + wait(0.5, 4);
  return {"mig_rate_1_U2_0_61_migrates_out_of_deme_0",
          {3, 1},
          1,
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
      coalescence_at_its_boundary(),
      migration_just_past_the_coalescence(),
      coalescence_in_unsampled_deme(),
  };
}

// deme_size 0 stands for the island builder.
struct Builder {
  const char *name;
  double deme_size;
};

const Builder builders[] = {{"island", 0}, {"tree_N1", 1}, {"tree_N2", 2}, {"tree_N3", 3}};

bool exact_scaling(double deme_size) {
  int exponent = 0;
  return deme_size == 0 || std::frexp(deme_size, &exponent) == 0.5;
}

struct Play {
  Builder builder;
  ScriptedCase scripted;
};

std::vector<Play> plays() {
  std::vector<Play> all;
  for (const Builder &builder : builders)
    for (const ScriptedCase &c : scripted_cases())
      if (!c.on_a_boundary || exact_scaling(builder.deme_size)) all.push_back({builder, c});
  return all;
}

class EventLoopScripted : public testing::TestWithParam<Play> {};

TEST_P(EventLoopScripted, BuildsTheGenealogyTheDeviatesDictate) {
  const Builder &builder = GetParam().builder;
  const ScriptedCase &c = GetParam().scripted;
  const int npop = static_cast<int>(c.sampled.size());
  fake_r::reset();
  fake_r::script_uniforms(c.uniforms);
  if (builder.deme_size == 0) {
    fixtures::IslandDemes demes(c.sampled, c.mig_rate);
    genealogy_checks::mark_times(deme, npop, demes.capacity());
    const GeneNode *const root = build_tree_Hudson(demes.params());
    EXPECT_EQ(fake_r::uniforms_drawn(), static_cast<int>(c.uniforms.size()));
    genealogy_checks::expect_genealogy(deme, npop, demes.capacity(), root, c.expected);
  } else {
    const double time_scale = 2 * builder.deme_size;
    ExpectedGenealogy expected = c.expected;
    for (genealogy_checks::ExpectedNode &node : expected.created) node.time *= time_scale;
    fixtures::TreeDemes demes(c.sampled, builder.deme_size, c.mig_rate / time_scale);
    genealogy_checks::mark_times(population, npop, demes.capacity());
    const TreeNode *const root = BuildTreeHudson(demes.params());
    EXPECT_EQ(fake_r::uniforms_drawn(), static_cast<int>(c.uniforms.size()));
    genealogy_checks::expect_genealogy(population, npop, demes.capacity(), root, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLoopScripted, testing::ValuesIn(plays()),
                         [](const testing::TestParamInfo<Play> &play_info) {
                           return std::string(play_info.param.builder.name) + "_" +
                                  play_info.param.scripted.name;
                         });

}  // namespace
