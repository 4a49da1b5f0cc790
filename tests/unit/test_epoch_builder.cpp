// The epoch builder of demographic models: scripted genealogies whose times
// follow from the deviates by hand, the island drawn as the island engine
// draws it, and the rows a model refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "genealogy/builders.h"
#include "genealogy/demography.h"
#include "support/fake_r.h"

namespace {

constexpr ModelValue number(double x) { return ModelValue{x, -1}; }

// A model of `sizes` demes with one migration set and the given events;
// the caller keeps the vectors alive.
struct Model {
  std::vector<ModelValue> sizes;
  std::vector<MigrationSet> migrations;
  std::vector<MigrationPair> pairs;
  std::vector<DemographyEvent> events;
  std::vector<int> sampled;
  std::vector<double> parameters;
  DemographyTable table() const {
    DemographyTable t = {};
    t.npop = static_cast<int>(sizes.size());
    t.nparameters = 0;
    t.sizes = sizes.data();
    t.migrations = migrations.data();
    t.nmigrations = static_cast<int>(migrations.size());
    t.pairs = pairs.data();
    t.npairs = static_cast<int>(pairs.size());
    t.events = events.data();
    t.nevents = static_cast<int>(events.size());
    t.sampled = sampled.data();
    t.nsampled = static_cast<int>(sampled.size());
    t.parameters = parameters.data();
    t.nsets = 1;
    return t;
  }
};

MigrationSet no_migration() { return MigrationSet{MIGRATION_SET_PAIRS, number(0), 0, 0}; }
MigrationSet island(double m) { return MigrationSet{MIGRATION_SET_ISLAND, number(m), 0, 0}; }

DemographyEvent event(int type, double time, int deme, int other, double value) {
  return DemographyEvent{type, number(time), deme, other, number(value), -1};
}

// One genealogy of counts[j] genes in sampled row j.
struct Built {
  Status status;
  GeneNode *root;
  std::vector<GeneNode> pool;
};

Built build(const Model &model, const std::vector<int> &counts) {
  const DemographyTable table = model.table();
  int genes = 0;
  std::vector<int> rows;
  for (size_t j = 0; j < counts.size(); ++j) {
    rows.push_back(static_cast<int>(j));
    genes += counts[j];
  }
  Built built{STATUS_OK, nullptr, std::vector<GeneNode>(static_cast<size_t>(2 * genes - 1))};
  DemographyStore *const store = demography_store_new(&table, genes);
  EXPECT_EQ(demography_store_set_row(store, 0), DEMOGRAPHY_ROW_OK);
  built.status = build_demography_genealogy(store, built.pool.data(), rows.data(), counts.data(),
                                            static_cast<int>(counts.size()), nullptr, &built.root);
  demography_store_free(store);
  return built;
}

double wait(double u, double rate) { return -std::log(1 - u) / rate; }

TEST(EpochBuilder, TwoGenesOfADemeCoalesceAtTwoOverItsSize) {
  fake_r::reset();
  Model model{{number(0.25)}, {no_migration()}, {}, {}, {0}, {}};
  fake_r::script_uniforms({0.3, 0.5, 0.1, 0.7});
  const Built b = build(model, {2});
  ASSERT_EQ(b.status, STATUS_OK);
  // Rate 2 / 0.25 = 8 for the one pair; then the choice and two indices.
  EXPECT_DOUBLE_EQ(b.root->time, wait(0.3, 8));
  EXPECT_EQ(b.root->child[0], &b.pool[0]);
  EXPECT_EQ(b.root->child[1], &b.pool[1]);
  EXPECT_EQ(fake_r::uniforms_drawn(), 4);
}

TEST(EpochBuilder, AWaitPastAnEventIsDroppedAndDrawnAfreshInTheNewEpoch) {
  fake_r::reset();
  // Size 1 until 0.1, then 4: the first wait (0.5 at rate 2) passes 0.1.
  Model model{{number(1)}, {no_migration()}, {}, {event(DEMOGRAPHY_SIZE_CHANGE, 0.1, 0, -1, 4)},
              {0}, {}};
  fake_r::script_uniforms({1 - std::exp(-1.0), 0.2, 0.5, 0.1, 0.7});
  const Built b = build(model, {2});
  ASSERT_EQ(b.status, STATUS_OK);
  EXPECT_DOUBLE_EQ(b.root->time, 0.1 + wait(0.2, 2.0 / 4));
  EXPECT_EQ(fake_r::uniforms_drawn(), 5);
}

TEST(EpochBuilder, LineagesApartMeetOnlyAfterTheirDemesMerge) {
  fake_r::reset();
  // No migration: nothing can happen before the merge, so nothing is drawn.
  Model model{{number(1), number(0.5)}, {no_migration()}, {},
              {event(DEMOGRAPHY_MERGE, 0.7, 0, 1, 0)}, {0, 1}, {}};
  fake_r::script_uniforms({0.4, 0.5, 0.1, 0.7});
  const Built b = build(model, {1, 1});
  ASSERT_EQ(b.status, STATUS_OK);
  EXPECT_DOUBLE_EQ(b.root->time, 0.7 + wait(0.4, 2 / 0.5));
  // Deme 1's lineage was there first, deme 0's was appended.
  EXPECT_EQ(b.root->child[0], &b.pool[1]);
  EXPECT_EQ(b.root->child[1], &b.pool[0]);
}

TEST(EpochBuilder, APulseMovesEachLineageByItsOwnDeviate) {
  fake_r::reset();
  // Three genes in deme 0; at 0.2 each moves to deme 1 with probability
  // 0.5: deviates 0.9 (stays), 0.1 (moves), 0.6 (stays). No event before:
  // deme 0 would coalesce at rate 6; the first wait passes 0.2.
  Model model{{number(1), number(1)}, {no_migration()}, {},
              {event(DEMOGRAPHY_ADMIXTURE, 0.2, 0, 1, 0.5), event(DEMOGRAPHY_MERGE, 5, 1, 0, 0)},
              {0}, {}};
  fake_r::script_uniforms({0.99, 0.9, 0.1, 0.6, 0.3, 0.5, 0.1, 0.7, 0.2, 0.5, 0.1, 0.7});
  const Built b = build(model, {3});
  ASSERT_EQ(b.status, STATUS_OK);
  // Then the two left in deme 0 coalesce (rate 2) at 0.2 + wait(0.3, 2),
  // and their ancestor meets the migrant after the merge at 5.
  const GeneNode *const first = b.root->child[0]->child[0] != nullptr ? b.root->child[0]
                                                                       : b.root->child[1];
  EXPECT_DOUBLE_EQ(first->time, 0.2 + wait(0.3, 2));
  EXPECT_DOUBLE_EQ(b.root->time, 5 + wait(0.2, 2));
}

TEST(EpochBuilder, GrowthChangesTimeExactly) {
  fake_r::reset();
  // Size e^{-g t}: two lineages coalesce at rate 2 e^{g t}; the time T of
  // an exponential deviate E solves 2 (e^{g T} - 1) / g = E.
  const double g = 3;
  Model model{{number(1)}, {no_migration()}, {}, {event(DEMOGRAPHY_GROWTH, 0, 0, -1, g)}, {0}, {}};
  fake_r::script_uniforms({0.6, 0.1, 0.7});
  const Built b = build(model, {2});
  ASSERT_EQ(b.status, STATUS_OK);
  const double e = -std::log(1 - 0.6);
  EXPECT_NEAR(b.root->time, std::log1p(e * g / 2) / g, 1e-15);
}

// Size 1 - r t back in time until the size change at 1.5 (to 0.25): two
// lineages coalesce at rate 2 / (1 - r t), so the time T of an exponential
// deviate E solves -(2 / r) log(1 - r T) = E, T = (1 - e^{-E r / 2}) / r.
// A T past 1.5 is dropped, and the wait is drawn afresh at rate 2 / 0.25.
// Growth of rate -r (size 1 + r t, until time 3) takes the same formula.
TEST(EpochBuilder, LinearGrowthChangesTimeExactlyUntilItsEnd) {
  struct Case {
    double rate;
    double u;
    double expected;
  };
  const double e_small = -std::log(1 - 0.6);
  const std::vector<Case> cases = {
      {0.5, 0.6, (1 - std::exp(-e_small * 0.5 / 2)) / 0.5},
      {-2, 0.6, (1 - std::exp(e_small * 2 / 2)) / -2},
      {0.5, 0.999, 1.5 + wait(0.2, 2 / 0.25)},
  };
  for (const Case &c : cases) {
    fake_r::reset();
    const double end = c.rate > 0 ? 1.5 : 3;
    const double size_then = 1 - c.rate * end;
    Model model{{number(1)},
                {no_migration()},
                {},
                {event(DEMOGRAPHY_LINEAR_GROWTH, 0, 0, -1, c.rate),
                 event(DEMOGRAPHY_SIZE_CHANGE, end, 0, -1, c.rate > 0 ? 0.25 : size_then)},
                {0},
                {}};
    fake_r::script_uniforms({c.u, 0.2, 0.5, 0.1, 0.7});
    const Built b = build(model, {2});
    ASSERT_EQ(b.status, STATUS_OK) << c.rate << " " << c.u;
    EXPECT_NEAR(b.root->time, c.expected, 1e-14) << c.rate << " " << c.u;
  }
}

// A ring of four demes, each sending to its two neighbours at rate 0.5;
// deme 0 sends to 1 then 3, deme 1 to 0 then 2, deme 2 to 1 then 3, deme 3
// to 0 then 2 (routes in the order of the pairs).
std::vector<MigrationPair> ring_of_four() {
  std::vector<MigrationPair> pairs;
  for (int d = 0; d < 4; ++d) {
    pairs.push_back(MigrationPair{d, (d + 3) % 4 < (d + 1) % 4 ? (d + 3) % 4 : (d + 1) % 4,
                                  number(0.5)});
    pairs.push_back(MigrationPair{d, (d + 3) % 4 < (d + 1) % 4 ? (d + 1) % 4 : (d + 3) % 4,
                                  number(0.5)});
  }
  return pairs;
}

// Every lineage leaves at rate 1 by two routes alike, so one deviate picks
// lineage x and route i together as the index x * 2 + i of the migration
// rate's four equal shares. With no model event, the waits of the events at
// one total rate are drawn when that run ends, before the pair.
TEST(EpochBuilder, OneDeviatePicksTheMigrantAndItsRouteOfARegularRing) {
  fake_r::reset();
  Model model{std::vector<ModelValue>(4, number(1)),
              {MigrationSet{MIGRATION_SET_PAIRS, number(0), 0, 8}}, ring_of_four(), {}, {0, 2}, {}};
  fake_r::script_uniforms({
      0.6,        // total 2; index 2.4 -> 2: the gene of deme 2 by its route 0, to deme 1
      0.1,        // index 0: the gene of deme 0 by its route 0, to deme 1 as well
      0.3, 0.2,   // the total is now 2 + 2: the run of two events ends, their waits
      0.25,       // 1 < 2: the pair of deme 1 coalesces, after
      0.5,        // the wait of its run of one, at total 4
      0.9, 0.3});  // first 1 of 2 (gene 0, appended last), then 0 of the other one
  const Built b = build(model, {1, 1});
  ASSERT_EQ(b.status, STATUS_OK);
  EXPECT_DOUBLE_EQ(b.root->time, wait(0.3, 2) + wait(0.2, 2) + wait(0.5, 4));
  EXPECT_EQ(b.root->child[0], &b.pool[0]);
  EXPECT_EQ(b.root->child[1], &b.pool[1]);
  EXPECT_EQ(fake_r::uniforms_drawn(), 8);
  EXPECT_TRUE(fake_r::gamma_calls().empty());
}

// A run of more than three events takes one gamma deviate of shape the
// number of its events; a migration that leaves the total rate as it was
// (a lineage of a deme of two joins a deme of one: two ordered pairs
// before and after) does not end the run.
TEST(EpochBuilder, ARunOfEventsAtOneTotalRateTakesOneGammaDeviateForItsWaits) {
  fake_r::reset();
  Model model{std::vector<ModelValue>(4, number(1)),
              {MigrationSet{MIGRATION_SET_PAIRS, number(0), 0, 8}}, ring_of_four(), {}, {0, 2}, {}};
  // Genes 0 and 1 in deme 0, gene 2 in deme 2; coalescence 2 of total 2 + 3,
  // the migration index (target - 2) / 0.5.
  fake_r::script_uniforms({
      0.95,        // index 5: gene 2 by route 1 to deme 3
      0.55,        // index 1: gene 0 by route 1 to deme 3 (deme 0 keeps one, deme 3 has two)
      0.65,        // index 2: gene 1 by route 0 to deme 1
      0.75,        // index 3: gene 1 by route 1 to deme 2
      0.1,         // 0.5 < 2: deme 3's pair coalesces; the gamma for the run of five
      0.2, 0.7,    // first gene 2 (entered first), then gene 0
      0.3,         // total 2 now; index 1: the ancestor (lineage 0) by route 1 to deme 2
      0.4,         // the total is 2 + 2: the wait of the run of one
      0.2,         // 0.8 < 2: deme 2's pair coalesces; the wait of its run of one
      0.5,
      0.9, 0.3});  // the ancestor (appended last), then gene 1
  fake_r::script_gamma({2.5});
  const Built b = build(model, {2, 1});
  ASSERT_EQ(b.status, STATUS_OK);
  ASSERT_EQ(fake_r::gamma_calls().size(), 1u);
  EXPECT_EQ(fake_r::gamma_calls()[0], std::make_pair(5.0, 1.0));
  const GeneNode &inner = b.pool[3];
  EXPECT_DOUBLE_EQ(inner.time, 2.5 / 5);
  EXPECT_EQ(inner.child[0], &b.pool[2]);
  EXPECT_EQ(inner.child[1], &b.pool[0]);
  EXPECT_DOUBLE_EQ(b.root->time, 2.5 / 5 + wait(0.4, 2) + wait(0.5, 4));
  EXPECT_EQ(b.root->child[0], &inner);
  EXPECT_EQ(b.root->child[1], &b.pool[1]);
  EXPECT_EQ(fake_r::uniforms_drawn(), 13);
}

// Demes that their lineages leave at rates of their own (3 from deme 0, 1
// from deme 1): the deviate of the event falls in the coalescence rate or
// in a deme's share of the migration rate, summed over the occupied demes in
// the order they were entered; the migrant and its route take a deviate
// each.
TEST(EpochBuilder, LineagesLeavingAtRatesOfTheirOwnChooseTheDemeByItsShare) {
  fake_r::reset();
  Model model{{number(1), number(1)},
              {MigrationSet{MIGRATION_SET_PAIRS, number(0), 0, 2}},
              {MigrationPair{0, 1, number(3)}, MigrationPair{1, 0, number(1)}},
              {},
              {0, 1},
              {}};
  fake_r::script_uniforms({
      0.3, 0.5, 0.7, 0.1,  // total 2 + 6 + 1; 4.5 - 2 in deme 0's 6: its gene 1 to deme 1
      0.4, 0.1, 0.2, 0.5,  // total 2 + 3 + 2; 0.7 < 2: genes 2 and 1 of deme 1 coalesce
      0.6, 0.9, 0.5, 0.5,  // total 3 + 1; 3.6 past deme 0's 3: deme 1's lineage to deme 0
      0.3, 0.1, 0.6, 0.4});  // total 2 + 6; 0.8 < 2: deme 0's two lineages meet
  const Built b = build(model, {2, 1});
  ASSERT_EQ(b.status, STATUS_OK);
  const double first = wait(0.3, 9) + wait(0.4, 7);
  const GeneNode &inner = b.pool[3];
  EXPECT_DOUBLE_EQ(inner.time, first);
  EXPECT_EQ(inner.child[0], &b.pool[2]);
  EXPECT_EQ(inner.child[1], &b.pool[1]);
  EXPECT_DOUBLE_EQ(b.root->time, first + wait(0.6, 4) + wait(0.3, 8));
  EXPECT_EQ(b.root->child[0], &inner);
  EXPECT_EQ(b.root->child[1], &b.pool[0]);
  EXPECT_EQ(fake_r::uniforms_drawn(), 16);
}

// The island engine's genealogy of counts[j] genes in deme demes[j] of an
// island of npop demes at migration rate m.
Built island_engine(int npop, const std::vector<int> &demes, const std::vector<int> &counts,
                    double m) {
  int genes = 0;
  for (const int c : counts) genes += c;
  Built built{STATUS_OK, nullptr, std::vector<GeneNode>(static_cast<size_t>(2 * genes - 1))};
  SampleGenealogyStore *const store = sample_genealogy_store_new(npop, genes);
  built.status = build_sample_genealogy(store, built.pool.data(), demes.data(), counts.data(),
                                        static_cast<int>(demes.size()), m, nullptr, &built.root);
  sample_genealogy_store_free(store);
  return built;
}

// Sampled demes listed out of order: the island engine, which takes its
// demes in increasing order, gets the sampled demes' indices sorted, the
// counts in the sample's order (an island of demes alike has no other
// difference).
TEST(EpochBuilder, AnIslandSampledOutOfOrderIsTheIslandEngineWithItsDemesSorted) {
  const int npop = 5;
  Model model{std::vector<ModelValue>(npop, number(1)), {island(1.5)}, {}, {}, {3, 1}, {}};
  const std::vector<int> sorted = {1, 3};
  const std::vector<int> counts = {2, 3};
  for (unsigned seed = 1; seed <= 5; ++seed) {
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    const Built ours = build(model, counts);
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    const Built engine = island_engine(npop, sorted, counts, 1.5);
    ASSERT_EQ(engine.status, STATUS_OK);
    const std::vector<GeneNode> &pool = engine.pool;
    ASSERT_EQ(ours.status, STATUS_OK);
    for (size_t i = 0; i < pool.size(); ++i)
      EXPECT_EQ(ours.pool[i].time, pool[i].time) << "seed " << seed << " node " << i;
  }
}

TEST(EpochBuilder, AnIslandIsTheIslandEngineDrawForDraw) {
  const int npop = 7;
  const std::vector<int> demes = {0, 2, 3};
  const std::vector<int> counts = {4, 1, 3};
  Model model{std::vector<ModelValue>(npop, number(1)), {island(0.8)}, {}, {}, demes, {}};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    const Built ours = build(model, counts);
    const int drawn = fake_r::uniforms_drawn();
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    const Built engine = island_engine(npop, demes, counts, 0.8);
    ASSERT_EQ(engine.status, STATUS_OK);
    const std::vector<GeneNode> &pool = engine.pool;
    ASSERT_EQ(ours.status, STATUS_OK);
    EXPECT_EQ(fake_r::uniforms_drawn(), drawn) << "seed " << seed;
    for (size_t i = 0; i < pool.size(); ++i) {
      EXPECT_EQ(ours.pool[i].time, pool[i].time) << "seed " << seed << " node " << i;
      const auto index = [](const std::vector<GeneNode> &p, const GeneNode *n) {
        return n == nullptr ? -1 : static_cast<int>(n - p.data());
      };
      EXPECT_EQ(index(ours.pool, ours.pool[i].parent), index(pool, pool[i].parent))
          << "seed " << seed << " node " << i;
    }
  }
}

TEST(EpochBuilder, RowsThatCannotEndAreRefused) {
  struct Case {
    const char *name;
    Model model;
    DemographyRowProblem problem;
  };
  const std::vector<Case> cases = {
      {"two demes without migration or merge",
       Model{{number(1), number(1)}, {no_migration()}, {}, {}, {0, 1}, {}},
       DEMOGRAPHY_ROW_NEVER_MEET},
      {"a one-way path that strands a deme",
       Model{{number(1), number(1), number(1)},
             {MigrationSet{MIGRATION_SET_PAIRS, number(0), 0, 1}},
             {MigrationPair{0, 2, number(1)}},
             {},
             {0, 1},
             {}},
       DEMOGRAPHY_ROW_NEVER_MEET},
      {"a size of 0", Model{{number(0)}, {no_migration()}, {}, {}, {0}, {}},
       DEMOGRAPHY_ROW_BAD_SIZE},
      {"a negative time",
       Model{{number(1)}, {no_migration()}, {}, {event(DEMOGRAPHY_SIZE_CHANGE, -1, 0, -1, 2)},
             {0}, {}},
       DEMOGRAPHY_ROW_BAD_TIME},
      {"negative growth to the end",
       Model{{number(1)}, {no_migration()}, {}, {event(DEMOGRAPHY_GROWTH, 1, 0, -1, -0.5)}, {0},
             {}},
       DEMOGRAPHY_ROW_BAD_GROWTH},
      {"linear growth to the end",
       Model{{number(1)}, {no_migration()}, {}, {event(DEMOGRAPHY_LINEAR_GROWTH, 1, 0, -1, -0.5)},
             {0}, {}},
       DEMOGRAPHY_ROW_BAD_LINEAR},
      {"linear growth that ends after the size has reached 0",
       Model{{number(1)},
             {no_migration()},
             {},
             {event(DEMOGRAPHY_SIZE_CHANGE, 0.5, 0, -1, 2), event(DEMOGRAPHY_LINEAR_GROWTH, 1, 0, -1, 1),
              event(DEMOGRAPHY_SIZE_CHANGE, 3.5, 0, -1, 1)},
             {0},
             {}},
       DEMOGRAPHY_ROW_BAD_LINEAR},
      {"a proportion above 1",
       Model{{number(1), number(1)}, {island(1)}, {}, {event(DEMOGRAPHY_ADMIXTURE, 1, 0, 1, 1.5)},
             {0}, {}},
       DEMOGRAPHY_ROW_BAD_PROPORTION},
  };
  for (const Case &c : cases) {
    const DemographyTable table = c.model.table();
    EXPECT_EQ(demography_row_problem(&table, 0), c.problem) << c.name;
  }
  // A pulse of proportion 1 empties its deme, as a merge would; one of any
  // less leaves lineages behind that can never meet the others.
  for (const double proportion : {1.0, 0.999}) {
    Model pulse{{number(1), number(1)},
                {no_migration()},
                {},
                {event(DEMOGRAPHY_ADMIXTURE, 1, 0, 1, proportion)},
                {0, 1},
                {}};
    const DemographyTable pulse_table = pulse.table();
    EXPECT_EQ(demography_row_problem(&pulse_table, 0),
              proportion == 1 ? DEMOGRAPHY_ROW_OK : DEMOGRAPHY_ROW_NEVER_MEET)
        << proportion;
  }
  // Lineages meet through an unsampled deme both lead to.
  Model through{{number(1), number(1), number(1)},
                {MigrationSet{MIGRATION_SET_PAIRS, number(0), 0, 2}},
                {MigrationPair{0, 2, number(1)}, MigrationPair{1, 2, number(1)}},
                {},
                {0, 1},
                {}};
  const DemographyTable table = through.table();
  EXPECT_EQ(demography_row_problem(&table, 0), DEMOGRAPHY_ROW_OK);
  // Linear growth that a merge ends, or whose size is still above 0 when
  // the next size event comes, is a model like any other.
  Model merged{{number(1), number(1)},
               {no_migration()},
               {},
               {event(DEMOGRAPHY_LINEAR_GROWTH, 0, 0, -1, 0.5), event(DEMOGRAPHY_MERGE, 1.9, 0, 1, 0)},
               {0, 1},
               {}};
  const DemographyTable merged_table = merged.table();
  EXPECT_EQ(demography_row_problem(&merged_table, 0), DEMOGRAPHY_ROW_OK);
  Model shrinking{{number(1)},
                  {no_migration()},
                  {},
                  {event(DEMOGRAPHY_SIZE_CHANGE, 0.5, 0, -1, 2),
                   event(DEMOGRAPHY_LINEAR_GROWTH, 1, 0, -1, 1),
                   event(DEMOGRAPHY_SIZE_CHANGE, 2.9, 0, -1, 1)},
                  {0},
                  {}};
  const DemographyTable shrinking_table = shrinking.table();
  EXPECT_EQ(demography_row_problem(&shrinking_table, 0), DEMOGRAPHY_ROW_OK);
}

}  // namespace
