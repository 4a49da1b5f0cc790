// The optimised workers against the straightforward ones kept in reference/:
// on a few hundred random settings, with the same stream of deviates, every
// genealogy must match node for node, every allele and draw must match, every
// statistic must match bit for bit, and both runs must write the same files.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "routines/routines.h"
#include "genealogy/builders.h"
#include "genealogy/event_loop.h"
#include "mutation/mutations.h"
#include "reference/reference_genealogy.h"
#include "reference/reference_mutation.h"
#include "reference/reference_statistics.h"
#include "reference/reference_table.h"
#include "statistics/statistics.h"
#include "support/fake_r.h"
#include "support/fixtures.h"

namespace {

// A node as (deme, pool index), -1 for null, so that two genealogies built in
// the same pools compare by value.
template <typename Record, typename Node>
int node_id(const Record *records, int npop, int capacity, const Node *node) {
  if (node == nullptr) return -1;
  for (int d = 0; d < npop; ++d)
    if (node >= records[d].nodes && node < records[d].nodes + capacity)
      return d * capacity + static_cast<int>(node - records[d].nodes);
  return -2;  // outside every pool
}

// Everything a builder leaves behind that the rest of the run can see: the
// time and links of every node in use (sampled genes and created nodes), the
// active lineages, n_left, the root and the number of uniforms drawn.
struct GenealogySnapshot {
  std::vector<double> times;
  std::vector<int> links;
  std::vector<int> n_left;
  int root = -1;
  int uniforms = 0;
};

template <typename Record, typename Node>
GenealogySnapshot snapshot(const Record *records, int npop, int capacity, const Node *root) {
  GenealogySnapshot s;
  for (int d = 0; d < npop; ++d) {
    s.n_left.push_back(records[d].n_left);
    for (int i = 0; i < capacity; ++i) {
      const Node &node = records[d].nodes[i];
      if (i >= records[d].n_sampled && node.child[0] == nullptr) continue;
      s.links.push_back(d * capacity + i);
      s.times.push_back(node.time);
      s.links.push_back(node_id(records, npop, capacity, node.parent));
      s.links.push_back(node_id(records, npop, capacity, node.child[0]));
      s.links.push_back(node_id(records, npop, capacity, node.child[1]));
    }
    for (int i = 0; i < records[d].n_left; ++i)
      s.links.push_back(node_id(records, npop, capacity, records[d].lineages[i]));
  }
  s.root = node_id(records, npop, capacity, root);
  s.uniforms = fake_r::uniforms_drawn();
  return s;
}

void expect_same_genealogy(const GenealogySnapshot &expected, const GenealogySnapshot &actual) {
  EXPECT_EQ(expected.root, actual.root);
  EXPECT_EQ(expected.n_left, actual.n_left);
  EXPECT_EQ(expected.links, actual.links);
  EXPECT_EQ(expected.uniforms, actual.uniforms);
  ASSERT_EQ(expected.times.size(), actual.times.size());
  for (size_t i = 0; i < expected.times.size(); ++i)
    ASSERT_EQ(expected.times[i], actual.times[i]) << "node " << i;
}

// A random island whose event loop can finish: migration between the sampled
// demes, or a single sampled deme.
struct Island {
  std::vector<int> sampled;
  std::vector<double> mig_rates;
};

Island random_island(std::mt19937 &random) {
  const int npop_choices[] = {1, 2, 3, 5, 8, 20, 60, 200};
  const double rates[] = {0.01, 0.3, 1, 4, 25};
  Island island;
  const int npop = npop_choices[random() % 8];
  const int nsampled = 1 + static_cast<int>(random() % std::min(npop, 6));
  const bool spread = random() % 3 != 0;  // otherwise all demes alike
  const double common = rates[random() % 5];
  for (int d = 0; d < npop; ++d) {
    island.sampled.push_back(d < nsampled ? 1 + static_cast<int>(random() % 12) : 0);
    island.mig_rates.push_back(npop == 1 ? 0 : spread ? rates[random() % 5] : common);
  }
  // Sampled demes placed anywhere, not only first: the builder does not
  // care which demes hold the sample.
  if (random() % 2 == 0) std::shuffle(island.sampled.begin(), island.sampled.end(), random);
  return island;
}

std::vector<double> random_poisson_counts(std::mt19937 &random, int count, int largest) {
  std::vector<double> counts;
  for (int i = 0; i < count; ++i) {
    const int roll = static_cast<int>(random() % 10);
    const auto drawn = roll < 5 ? 0 : roll < 8 ? 1 + random() % 3 : random() % (largest + 1);
    counts.push_back(static_cast<double>(drawn));
  }
  return counts;
}

// The island builder and the reference grow the same genealogy, node for
// node, from the same uniforms.
void expect_builder_matches_reference(const Island &island, unsigned seed) {
  fixtures::IslandDemes demes(island.sampled, island.mig_rates);
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(seed);
  demes.clear_links();
  const GeneNode *const expected_root = reference::build_tree_Hudson(demes.params());
  const GenealogySnapshot expected = snapshot(deme, demes.npop(), demes.capacity(), expected_root);

  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(seed);
  demes.clear_links();
  const GeneNode *const actual_root = build_tree_Hudson(demes.params());
  expect_same_genealogy(expected, snapshot(deme, demes.npop(), demes.capacity(), actual_root));
}

TEST(DifferentialBuilders, IslandGenealogiesMatchTheStraightforwardBuilderNodeForNode) {
  std::mt19937 random(20240601);
  for (int trial = 0; trial < 300; ++trial) {
    const Island island = random_island(random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", npop " +
                 std::to_string(island.sampled.size()));
    expect_builder_matches_reference(island, static_cast<unsigned>(random()));
    if (testing::Test::HasFailure()) return;
  }
}

// Large islands where most events move a lone lineage to an empty deme: with
// one migration rate the builder leaves its sums as they are for such a move,
// with rates that differ between demes it must sum again from the first
// position whose rates changed. Both against the reference.
TEST(DifferentialBuilders, LoneLineagesInLargeIslandsMatchTheStraightforwardBuilder) {
  std::mt19937 random(31337);
  const double rates[] = {0.5, 1, 3};
  for (int trial = 0; trial < 12; ++trial) {
    const int npop = trial % 2 == 0 ? 150 : 400;
    const int kinds = 1 + trial % 3;  // distinct migration rates among the demes
    Island island;
    for (int d = 0; d < npop; ++d) {
      island.sampled.push_back(d < 8 ? 1 + static_cast<int>(random() % 10) : 0);
      island.mig_rates.push_back(rates[kinds == 1 ? 1 : random() % kinds]);
    }
    std::shuffle(island.sampled.begin(), island.sampled.end(), random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", npop " + std::to_string(npop) + ", " +
                 std::to_string(kinds) + " rates");
    expect_builder_matches_reference(island, static_cast<unsigned>(random()));
    if (testing::Test::HasFailure()) return;
  }
}

// Islands of a few demes crowded with lineages, where every deme stays in
// the loop's sums, empty or not: demes empty and fill again many times in a
// genealogy, some unsampled from the start, at one migration rate or at
// rates that differ between demes.
TEST(DifferentialBuilders, CrowdedSmallIslandsMatchTheStraightforwardBuilder) {
  std::mt19937 random(8086);
  const double rates[] = {0.2, 1, 5, 30};
  for (int trial = 0; trial < 40; ++trial) {
    const int npop = 2 + trial % 7;
    const bool spread = trial % 3 == 0;
    const double common = rates[random() % 4];
    Island island;
    for (int d = 0; d < npop; ++d) {
      island.sampled.push_back(d % 3 == 2 ? 0 : 8 + static_cast<int>(random() % 25));
      island.mig_rates.push_back(spread ? rates[random() % 4] : common);
    }
    std::shuffle(island.sampled.begin(), island.sampled.end(), random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", npop " + std::to_string(npop));
    expect_builder_matches_reference(island, static_cast<unsigned>(random()));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(DifferentialBuilders, TreeRunGenealogiesMatchTheStraightforwardBuilderNodeForNode) {
  std::mt19937 random(777);
  const double deme_sizes[] = {1, 3, 100, 1000};
  // Migrations per coalescence grow with deme_size times mig_rate, so their
  // product is what is chosen.
  const double scaled_rates[] = {0.02, 0.3, 2};
  for (int trial = 0; trial < 200; ++trial) {
    Island island = random_island(random);
    const int npop = static_cast<int>(island.sampled.size());
    const double deme_size = deme_sizes[random() % 4];
    const double mig_rate = npop == 1 ? 0 : scaled_rates[random() % 3] / deme_size;
    SCOPED_TRACE("trial " + std::to_string(trial));
    fixtures::TreeDemes demes(island.sampled, deme_size, mig_rate);
    // The run gives every deme one size; demes of different sizes too.
    if (trial % 4 == 3)
      for (int d = 0; d < npop; ++d) population[d].deme_size = deme_sizes[random() % 4];
    const unsigned seed = static_cast<unsigned>(random());

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    demes.clear_links();
    const TreeNode *const expected_root = reference::BuildTreeHudson(demes.params());
    const GenealogySnapshot expected = snapshot(population, npop, demes.capacity(), expected_root);

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    demes.clear_links();
    const TreeNode *const actual_root = BuildTreeHudson(demes.params());
    expect_same_genealogy(expected, snapshot(population, npop, demes.capacity(), actual_root));
    if (testing::Test::HasFailure()) return;
  }
}

// The slot search of the optimised builder against the linear scan of the
// normalised array, at the deviates where the two could part: every
// normalised entry itself (which belongs to its own slot), and the doubles
// just below and above it. Rates of every size, demes without lineages and
// demes with one lineage (a coalescence slot of zero width) included.
TEST(DifferentialBuilders, SlotSearchPicksTheSlotOfTheLinearScanAtEveryBoundary) {
  std::mt19937 random(5150);
  const double rates[] = {1e-9, 0.001, 0.37, 1, 3.3, 250, 1e7};
  for (int trial = 0; trial < 300; ++trial) {
    const int npop = 1 + static_cast<int>(random() % 40);
    std::vector<DemeRecord> demes(npop);
    std::vector<int> k(npop);
    for (int d = 0; d < npop; ++d) {
      demes[d] = DemeRecord{};
      demes[d].mig_rate = rates[random() % 7];
      const int roll = static_cast<int>(random() % 4);
      k[d] = roll == 0 ? 0 : roll == 1 ? 1 : static_cast<int>(random() % 60);
    }
    k[random() % npop] = 2;  // at least one event possible
    const auto coalescence_rate = [](const DemeRecord &, int count) {
      const double lineages = count;
      return (lineages - 1) * lineages;
    };
    std::vector<double> normalised(2 * npop);
    const double expected_total = reference::fill_event_rates(demes.data(), npop, k.data(),
                                                              normalised.data(), coalescence_rate);

    std::vector<int> deme_at, position(npop, -1);
    std::vector<double> coalescence(npop), migration(npop), cumulative(2 * npop);
    for (int d = 0; d < npop; ++d) {
      coalescence[d] = coalescence_rate(demes[d], k[d]);
      migration[d] = k[d] * demes[d].mig_rate;
      if (k[d] > 0) {
        position[d] = static_cast<int>(deme_at.size());
        deme_at.push_back(d);
      }
    }
    genealogy::OccupiedDemes occupied = {static_cast<int>(deme_at.size()),
                                         0,
                                         deme_at.data(),
                                         position.data(),
                                         coalescence.data(),
                                         migration.data(),
                                         cumulative.data()};
    const double total = genealogy::update_cumulative(occupied);
    ASSERT_EQ(expected_total, total) << "trial " << trial;
    // The event loop's search reads past the slots: two +inf.
    std::vector<double> padded(cumulative.begin(), cumulative.begin() + 2 * occupied.count);
    padded.push_back(HUGE_VAL);
    padded.push_back(HUGE_VAL);

    for (int s = 0; s < 2 * npop; ++s) {
      // Also the deviates a few units of 2^-48 apart from the entry, where
      // the padded search's one-compare test hands over to the exact one.
      const double v = normalised[s];
      const double edges[] = {v,
                              nextafter(v, 0.0),
                              nextafter(v, 1.0),
                              v * (1 - 0x1p-47),
                              v * (1 + 0x1p-47),
                              v * (1 - 0x1p-49),
                              v * (1 + 0x1p-49),
                              v * (1 - 0x1p-52),
                              v * (1 + 0x1p-52)};
      for (const double u : edges) {
        if (!(u > 0 && u < 1)) continue;
        const int expected = reference::choose_slot(normalised.data(), u);
        const int found =
            genealogy::choose_padded_slot(padded.data(), 2 * occupied.count, total, u);
        const int actual = 2 * deme_at[found / 2] + found % 2;
        ASSERT_EQ(expected, actual) << "padded search, trial " << trial << ", u " << u;
      }
    }
  }
}

// The search of the late phase of a genealogy, when every occupied deme
// holds one lineage of one migration rate, starts from the deviate's share of
// the demes: it must still give the slot of the search over the sums at every
// boundary, whatever the rounding of the sums has made of their spacing.
TEST(DifferentialBuilders, LoneLineageSlotSearchPicksTheSlotOfTheFullSearch) {
  const double rates[] = {1e-9, 0.001, 0.37, 1.0 / 3, 1, 3.3, 250, 1e7};
  for (const int demes : {1, 2, 3, 7, 40, 333, 1000}) {
    for (const double m : rates) {
      std::vector<double> cumulative;
      double sum = 0;
      for (int d = 0; d < demes; ++d) {
        sum += 0.0;  // the zero-width coalescence slot of one lineage
        cumulative.push_back(sum);
        sum += m;
        cumulative.push_back(sum);
      }
      const double total = sum;
      // The reference's normalised array: every entry over the total, the
      // last one exactly 1.
      std::vector<double> normalised;
      for (const double c : cumulative) normalised.push_back(c / total);
      normalised.back() = 1.0;
      for (size_t s = 0; s < cumulative.size(); ++s) {
        const double v = normalised[s];
        for (const double u : {v, nextafter(v, 0.0), nextafter(v, 1.0), v * (1 - 0x1p-47),
                               v * (1 + 0x1p-49), v * 0.5 + 0.25}) {
          if (!(u > 0 && u < 1)) continue;
          const int expected = reference::choose_slot(normalised.data(), u);
          ASSERT_EQ(genealogy::choose_lone_slot(cumulative.data(), demes, total, u), expected)
              << demes << " demes, rate " << m << ", u " << u;
        }
      }
    }
  }
}

// The alleles of every pool node in use, k_iam and the draws of both kinds.
struct MutationSnapshot {
  std::vector<int> alleles;
  int k_iam = 0;
  int uniforms = 0;
  std::vector<double> means;
  Status status = STATUS_OK;
};

MutationSnapshot mutation_snapshot(int npop, int capacity, Status status) {
  MutationSnapshot s;
  for (int d = 0; d < npop; ++d)
    for (int i = 0; i < capacity; ++i) {
      const GeneNode &node = deme[d].nodes[i];
      if (i < deme[d].n_sampled || node.child[0] != nullptr) s.alleles.push_back(node.allele);
    }
  s.k_iam = k_iam;
  s.uniforms = fake_r::uniforms_drawn();
  s.means = fake_r::poisson_means();
  s.status = status;
  return s;
}

TEST(DifferentialMutations, IslandAllelesAndDrawsMatchTheStraightforwardPlacer) {
  std::mt19937 random(4242);
  struct Model {
    int code;
    int k_alleles;
  };
  const Model models[] = {{0, 10}, {1, 10}, {1, 2}, {1, 3}, {2, 10}};
  const double mut_rates[] = {0, 0.05, 0.5, 3};
  for (int trial = 0; trial < 300; ++trial) {
    const Island island = random_island(random);
    const Model model = models[trial % 5];
    SCOPED_TRACE("trial " + std::to_string(trial) + ", model " + std::to_string(model.code) +
                 ", K " + std::to_string(model.k_alleles));
    fixtures::IslandDemes demes(island.sampled, island.mig_rates);
    IslandParams params = demes.params();
    params.model = model.code;
    params.k_alleles = model.k_alleles;
    params.mut_rate = mut_rates[random() % 4];
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(static_cast<unsigned>(random()));
    demes.clear_links();
    GeneNode *const root = reference::build_tree_Hudson(params);
    ASSERT_NE(root, nullptr);
    const std::vector<double> counts =
        random_poisson_counts(random, 2 * demes.capacity(), model.code == 0 ? 40 : 9);
    const unsigned seed = static_cast<unsigned>(random());
    // Mostly as the run starts a locus; sometimes from a root allele just
    // above k_iam (the first label is then dropped) or near the ends of the
    // range of int (the overflow checks take over).
    struct Start {
      int allele;
      int k_iam;
    };
    const Start starts[] = {
        {0, 0},           {0, 0},          {0, 0}, {1, 0}, {7, 6}, {5, 0}, {0, INT_MAX - 20},
        {INT_MAX - 3, 0}, {INT_MIN + 2, 0}};
    const Start start = starts[random() % 9];

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    fake_r::script_poisson(counts);
    k_iam = start.k_iam;
    root->allele = start.allele;
    const MutationSnapshot expected = mutation_snapshot(
        demes.npop(), demes.capacity(), reference::place_island_mutations(params, root));

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    fake_r::script_poisson(counts);
    k_iam = start.k_iam;
    root->allele = start.allele;
    const MutationSnapshot actual =
        mutation_snapshot(demes.npop(), demes.capacity(), place_island_mutations(params, root));

    EXPECT_EQ(expected.status, actual.status);
    EXPECT_EQ(expected.alleles, actual.alleles);
    EXPECT_EQ(expected.k_iam, actual.k_iam);
    EXPECT_EQ(expected.uniforms, actual.uniforms);
    EXPECT_EQ(expected.means, actual.means);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(DifferentialMutations, BinaryStatesAndDrawsMatchTheStraightforwardPlacer) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 200; ++trial) {
    const Island island = random_island(random);
    const int npop = static_cast<int>(island.sampled.size());
    SCOPED_TRACE("trial " + std::to_string(trial));
    fixtures::TreeDemes demes(island.sampled, 10, npop == 1 ? 0 : 0.1);
    TreeParams params = demes.params();
    params.mut_rate = 0.01 * static_cast<double>(random() % 50);
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(static_cast<unsigned>(random()));
    demes.clear_links();
    TreeNode *const root = reference::BuildTreeHudson(params);
    ASSERT_NE(root, nullptr);
    const std::vector<double> counts = random_poisson_counts(random, 2 * demes.capacity(), 6);

    std::vector<std::vector<int>> states[2];
    std::vector<double> means[2];
    Status status[2];
    for (int run = 0; run < 2; ++run) {
      fake_r::reset();
      fake_r::script_poisson(counts);
      root->state = 0;
      status[run] = run == 0 ? reference::place_binary_mutations(params, root)
                             : place_binary_mutations(params, root);
      for (int d = 0; d < npop; ++d) {
        states[run].emplace_back();
        for (int i = 0; i < demes.capacity(); ++i) {
          const TreeNode &node = population[d].nodes[i];
          if (i < population[d].n_sampled || node.child[0] != nullptr)
            states[run].back().push_back(node.state);
        }
      }
      means[run] = fake_r::poisson_means();
    }
    EXPECT_EQ(status[0], status[1]);
    EXPECT_EQ(states[0], states[1]);
    EXPECT_EQ(means[0], means[1]);
    EXPECT_EQ(fake_r::uniforms_drawn(), 0);
    if (testing::Test::HasFailure()) return;
  }
}

// Bit patterns, so that NaN must match NaN of the same sign (the table
// prints "nan" and "-nan" differently) and 0 must match 0 of the same sign.
std::vector<uint64_t> field_bits(const LocusStats &stats) {
  const double fields[] = {stats.tot_nb_all,  stats.avg_nb_all,  stats.tot_het,
                           stats.avg_het,     stats.tot_Shannon, stats.avg_Shannon,
                           stats.tot_var_sze, stats.avg_var_sze, stats.F_ST,
                           stats.fst_num,     stats.fst_den};
  std::vector<uint64_t> bits;
  for (const double field : fields) {
    uint64_t b;
    memcpy(&b, &field, sizeof b);
    bits.push_back(b);
  }
  bits.push_back(static_cast<uint64_t>(stats.allele_min));
  bits.push_back(static_cast<uint64_t>(stats.allele_max));
  return bits;
}

// Samples of the shapes that the three models produce: stepwise repeat
// counts around 0 (negative ones included), K-allele states, sparse
// infinite-alleles labels spread over a wide range, a monomorphic locus,
// every gene its own allele, and values scattered over a range far wider
// than the sample.
std::vector<std::vector<int>> random_alleles(std::mt19937 &random, const std::vector<int> &sizes,
                                             int shape) {
  std::vector<std::vector<int>> alleles;
  std::vector<int> labels;
  for (int i = 0; i < 6; ++i) labels.push_back(static_cast<int>(random() % 5000));
  int next_label = static_cast<int>(random() % 100);
  for (const int n : sizes) {
    alleles.emplace_back();
    for (int i = 0; i < n; ++i) {
      int x = 0;
      switch (shape) {
        case 0:
          x = static_cast<int>(random() % 15) - 7;
          break;
        case 1:
          x = static_cast<int>(random() % 10);
          break;
        case 2:
          x = labels[random() % labels.size()];
          break;
        case 3:
          x = 42;
          break;
        case 4:
          x = next_label++ * 37;
          break;
        default:
          x = static_cast<int>(random() % 200000) - 100000;
          break;
      }
      alleles.back().push_back(x);
    }
  }
  return alleles;
}

TEST(DifferentialStatistics, LocusStatisticsMatchTheStraightforwardOnesBitForBit) {
  std::mt19937 random(1234);
  for (int trial = 0; trial < 400; ++trial) {
    const int r = 1 + static_cast<int>(random() % 8);
    const int npop = r + static_cast<int>(random() % 3);
    std::vector<int> sampled(npop, 0);
    const bool equal_sizes = random() % 2 == 0;
    const int common = 1 + static_cast<int>(random() % 15);
    for (int j = 0; j < r; ++j)
      sampled[j] = equal_sizes ? common : 1 + static_cast<int>(random() % 15);
    const int shape = trial % 6;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", shape " + std::to_string(shape));
    fixtures::IslandDemes demes(sampled, 1.0);
    IslandParams params = demes.params();
    params.nsampled = r;
    const std::vector<std::vector<int>> alleles =
        random_alleles(random, std::vector<int>(sampled.begin(), sampled.begin() + r), shape);

    LocusStats expected, actual;
    memset(&expected, 0x5a, sizeof expected);
    memset(&actual, 0xa5, sizeof actual);
    demes.set_sampled_alleles(alleles);
    const Status expected_status = reference::locus_statistics(params, &expected);
    std::vector<int> expected_alleles;
    for (int j = 0; j < r; ++j)
      for (int i = 0; i < sampled[j]; ++i) expected_alleles.push_back(deme[j].nodes[i].allele);

    demes.set_sampled_alleles(alleles);
    const Status actual_status = locus_statistics(params, &actual);
    std::vector<int> actual_alleles;
    for (int j = 0; j < r; ++j)
      for (int i = 0; i < sampled[j]; ++i) actual_alleles.push_back(deme[j].nodes[i].allele);

    EXPECT_EQ(expected_status, actual_status);
    EXPECT_EQ(field_bits(expected), field_bits(actual));
    EXPECT_EQ(expected_alleles, actual_alleles);
    if (testing::Test::HasFailure()) return;
  }
}

// Whole runs: the routine against a plain loop over the straightforward
// workers, with the same deviates; the files must be the same bytes. The
// reference lines come from reference_table.h, not from the library's
// summary and writers.
std::string island_reference_table(const IslandParams &settings,
                                   const std::vector<std::pair<double, double>> &prior) {
  std::vector<int> sampled(settings.npop, 0);
  for (int d = 0; d < settings.nsampled; ++d) sampled[d] = settings.sample_size;
  fixtures::IslandDemes demes(sampled, 0.0);
  IslandParams params = settings;
  std::vector<LocusStats> loci(params.nloci > 0 ? params.nloci : 1);
  std::string table = reference::island_table_header();
  for (const auto &values : prior) {
    params.mut_rate = values.first;
    params.mig_rate = values.second;
    for (int d = 0; d < params.npop; ++d) deme[d].mig_rate = params.mig_rate;
    for (int l = 0; l < params.nloci; ++l) {
      demes.clear_links();
      GeneNode *const root = reference::build_tree_Hudson(params);
      k_iam = 0;
      root->allele = 0;
      EXPECT_EQ(reference::place_island_mutations(params, root), STATUS_OK);
      EXPECT_EQ(reference::locus_statistics(params, &loci[l]), STATUS_OK);
    }
    table += reference::island_table_line(reference::multilocus_columns(loci));
  }
  return table;
}

TEST(DifferentialRuns, IslandRunWritesTheTableOfTheStraightforwardWorkers) {
  std::mt19937 random(31337);
  const int npops[] = {1, 3, 12, 50, 400};
  for (int trial = 0; trial < 40; ++trial) {
    IslandParams params = {};
    params.model = trial % 3;
    params.k_alleles = DEFAULT_K_ALLELES;
    params.npop = npops[trial % 5];
    params.nsampled = 1 + static_cast<int>(random() % std::min(params.npop, 5));
    params.sample_size = 1 + static_cast<int>(random() % 10);
    params.nloci = 1 + static_cast<int>(random() % 4);
    params.nsets = 1 + static_cast<int>(random() % 4);
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<std::pair<double, double>> prior;
    std::ostringstream prior_file;
    for (int s = 0; s < params.nsets; ++s) {
      const double mut = 0.25 * static_cast<double>(random() % 20);
      const double mig = params.npop == 1 ? 0 : 0.125 * static_cast<double>(1 + random() % 40);
      prior.emplace_back(mut, mig);
      prior_file << mut << ' ' << mig << '\n';
    }
    const std::vector<double> counts = random_poisson_counts(random, 20000, 12);
    const unsigned seed = static_cast<unsigned>(random());
    fixtures::TemporaryDirectory directory;
    fixtures::write_file("prior_val.in", prior_file.str());

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    fake_r::script_poisson(counts);
    SimulateIslandModel(&params.nsets, &params.model, &params.npop, &params.nloci, &params.nsampled,
                        &params.sample_size);
    ASSERT_EQ(fake_r::console(), "");
    const std::string actual = fixtures::read_file("sim_stats.out");
    const int uniforms = fake_r::uniforms_drawn();
    const std::vector<double> means = fake_r::poisson_means();

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    fake_r::script_poisson(counts);
    EXPECT_EQ(island_reference_table(params, prior), actual);
    EXPECT_EQ(fake_r::uniforms_drawn(), uniforms);
    EXPECT_EQ(fake_r::poisson_means(), means);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(DifferentialRuns, TreeRunWritesTheLinesOfTheStraightforwardWorkers) {
  std::mt19937 random(8080);
  for (int trial = 0; trial < 30; ++trial) {
    TreeParams params = {};
    int npop = 2 + static_cast<int>(random() % 12);
    int deme_size = 1 + static_cast<int>(random() % 200);
    double mig_rate = 0.001 * static_cast<double>(1 + random() % 100);
    double mut_rate = 0.001 * static_cast<double>(random() % 20);
    int nsampled = 1 + static_cast<int>(random() % std::min(npop, 5));
    int sample_size = 1 + static_cast<int>(random() % 10);
    int nrep = static_cast<int>(random() % 20);
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::vector<double> counts = random_poisson_counts(random, 20000, 5);
    const unsigned seed = static_cast<unsigned>(random());
    fixtures::TemporaryDirectory directory;

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    fake_r::script_poisson(counts);
    SimulateCoalescentTree(&npop, &deme_size, &mig_rate, &mut_rate, &nsampled, &sample_size, &nrep);
    ASSERT_EQ(fake_r::console(), "");
    const std::string actual = fixtures::read_file("tmp.dat");
    const int uniforms = fake_r::uniforms_drawn();
    const std::vector<double> means = fake_r::poisson_means();

    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(seed);
    fake_r::script_poisson(counts);
    params.npop = npop;
    params.deme_size = deme_size;
    params.mig_rate = mig_rate;
    params.mut_rate = mut_rate;
    params.nsampled = nsampled;
    params.sample_size = sample_size;
    params.nrep = nrep;
    std::string expected;
    {
      std::vector<int> sampled(npop, 0);
      for (int d = 0; d < nsampled; ++d) sampled[d] = sample_size;
      fixtures::TreeDemes demes(sampled, deme_size, mig_rate);
      for (int rep = 0; rep < nrep; ++rep) {
        demes.clear_links();
        TreeNode *const root = reference::BuildTreeHudson(params);
        root->state = 0;
        EXPECT_EQ(reference::place_binary_mutations(params, root), STATUS_OK);
        expected += reference::tree_line(population, nsampled);
      }
    }
    EXPECT_EQ(expected, actual);
    EXPECT_EQ(fake_r::uniforms_drawn(), uniforms);
    EXPECT_EQ(fake_r::poisson_means(), means);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
