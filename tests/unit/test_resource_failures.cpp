// What the two routines do when memory runs out: one message, every block
// given back, every file closed, the random state handed back, and the table
// lines written before the failure left in place.
//
// This executable is linked with --wrap for malloc, calloc, realloc and free,
// so every allocation that the library's own code makes passes through the
// wrappers below. A test arms them to fail one chosen allocation, or every
// allocation above a size, as an exhausted address space would.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"
#include "routines/routines.h"
#include "support/fake_r.h"
#include "statistics/statistics.h"
#include "support/fixtures.h"
#include "support/routine_checks.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
}

namespace {

struct AllocationFaults {
  bool armed = false;
  long allocations = 0;     // allocations asked for while armed
  long fail_at = 0;         // the allocation to refuse, counted from 1; 0 for none
  size_t largest = 0;       // refuse anything larger; 0 for no limit
  double budget = 0;        // refuse once this many bytes are out; 0 for no limit
  double handed_out = 0;    // bytes asked for while armed
  bool budget_hit = false;
  std::unordered_set<void *> live;  // blocks handed out while armed, not yet freed
};

AllocationFaults faults;

bool refuse(size_t bytes) {
  ++faults.allocations;
  if (faults.fail_at != 0 && faults.allocations == faults.fail_at) return true;
  if (faults.largest != 0 && bytes > faults.largest) return true;
  faults.handed_out += static_cast<double>(bytes);
  if (faults.budget != 0 && faults.handed_out > faults.budget) faults.budget_hit = true;
  return faults.budget_hit;
}

void *track(void *block) {
  if (block != nullptr) faults.live.insert(block);
  return block;
}

// Arms the wrappers for the length of one routine call.
class ArmedAllocations {
 public:
  ArmedAllocations(long fail_at, size_t largest, double budget) {
    faults.allocations = 0;
    faults.fail_at = fail_at;
    faults.largest = largest;
    faults.budget = budget;
    faults.handed_out = 0;
    faults.budget_hit = false;
    faults.live.clear();
    faults.armed = true;
  }
  ~ArmedAllocations() { faults.armed = false; }
};

}  // namespace

extern "C" {

void *__wrap_malloc(size_t size) {
  if (!faults.armed) return __real_malloc(size);
  return refuse(size) ? nullptr : track(__real_malloc(size));
}

void *__wrap_calloc(size_t count, size_t size) {
  if (!faults.armed) return __real_calloc(count, size);
  const size_t bytes = size != 0 && count > static_cast<size_t>(-1) / size ? static_cast<size_t>(-1)
                                                                         : count * size;
  return refuse(bytes) ? nullptr : track(__real_calloc(count, size));
}

void *__wrap_realloc(void *block, size_t size) {
  if (!faults.armed) return __real_realloc(block, size);
  if (refuse(size)) return nullptr;
  faults.live.erase(block);
  return track(__real_realloc(block, size));
}

void __wrap_free(void *block) {
  faults.live.erase(block);
  __real_free(block);
}

}  // extern "C"

namespace {

const char ISLAND_OUT_OF_MEMORY[] = "SimulateIslandModel: not enough memory... the run was stopped\n";
const char TREE_OUT_OF_MEMORY[] = "SimulateCoalescentTree: not enough memory... the run was stopped\n";
const char EXISTING_TABLE[] = "a table from an earlier run\n";

struct IslandCall {
  int nsets, model, npop, nloci, nsampled, sample_size;
};

struct TreeCall {
  int npop, deme_size;
  double mig_rate, mut_rate;
  int nsampled, sample_size, nrep;
};

// What one call left behind.
struct Outcome {
  std::string console;
  std::string file;
  long allocations;
  size_t blocks_left;
  bool globals_cleared;
  int rng_fetched, rng_handed_back;
};

Outcome run_island(const IslandCall &call, const std::string &prior, long fail_at,
                   size_t largest, double budget = 0) {
  fixtures::TemporaryDirectory directory;
  fixtures::write_file("prior_val.in", prior);
  fixtures::write_file("sim_stats.out", EXISTING_TABLE);
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(7);
  {
    ArmedAllocations armed(fail_at, largest, budget);
    SimulateIslandModel(&call.nsets, &call.model, &call.npop, &call.nloci, &call.nsampled,
                        &call.sample_size);
  }
  return {fake_r::console(),
          fixtures::read_file("sim_stats.out"),
          faults.allocations,
          faults.live.size(),
          deme == nullptr && priorfile == nullptr && outfile == nullptr,
          fake_r::get_rng_state_calls(),
          fake_r::put_rng_state_calls()};
}

Outcome run_tree(const TreeCall &call, long fail_at, size_t largest, double budget = 0) {
  fixtures::TemporaryDirectory directory;
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(11);
  // Odd Poisson counts now and then, so that the lines differ.
  fake_r::script_poisson(std::vector<double>(400, 1));
  {
    ArmedAllocations armed(fail_at, largest, budget);
    SimulateCoalescentTree(&call.npop, &call.deme_size, &call.mig_rate, &call.mut_rate,
                           &call.nsampled, &call.sample_size, &call.nrep);
  }
  return {fake_r::console(),
          fixtures::read_file("tmp.dat"),
          faults.allocations,
          faults.live.size(),
          population == nullptr && outputfile == nullptr,
          fake_r::get_rng_state_calls(),
          fake_r::put_rng_state_calls()};
}

bool is_line_prefix(const std::string &part, const std::string &whole) {
  return whole.compare(0, part.size(), part) == 0 && (part.empty() || part.back() == '\n');
}

void expect_clean_stop(const Outcome &outcome, const char *message) {
  EXPECT_EQ(outcome.console, message);
  EXPECT_EQ(outcome.blocks_left, 0u) << "blocks not freed";
  EXPECT_TRUE(outcome.globals_cleared);
  EXPECT_EQ(outcome.rng_fetched, 1);
  EXPECT_EQ(outcome.rng_handed_back, 1);
}

TEST(ResourceFailures, IslandRunStopsCleanlyWhicheverAllocationFails) {
  // Three demes (one unsampled), two loci, three data sets: demes, pools,
  // locus records, the builder's working arrays and the count tables all get
  // their turn to fail.
  const IslandCall call = {3, 2, 3, 2, 2, 3};
  const std::string prior = "0.5 1\n2 0.25\n1 4\n";
  const Outcome full = run_island(call, prior, 0, 0);
  ASSERT_EQ(full.console, "");
  ASSERT_EQ(full.blocks_left, 0u);
  ASSERT_GT(full.allocations, 10);
  // Locus records, demes, two arrays per deme, the two arrays of the
  // statistics' view of the sample.
  const long setup = 1 + 1 + 2 * call.npop + 2;

  for (long k = 1; k <= full.allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(full.allocations));
    const Outcome failed = run_island(call, prior, k, 0);
    expect_clean_stop(failed, ISLAND_OUT_OF_MEMORY);
    if (k <= setup) {
      EXPECT_EQ(failed.file, EXISTING_TABLE) << "the table was opened before memory was secured";
    } else {
      EXPECT_TRUE(is_line_prefix(failed.file, full.file)) << failed.file;
      EXPECT_LT(failed.file.size(), full.file.size());
    }
  }
}

TEST(ResourceFailures, TreeRunStopsCleanlyWhicheverAllocationFails) {
  const TreeCall call = {3, 5, 0.5, 0.3, 2, 2, 4};
  const Outcome full = run_tree(call, 0, 0);
  ASSERT_EQ(full.console, "");
  ASSERT_EQ(full.blocks_left, 0u);
  ASSERT_GT(full.allocations, 4 * call.npop);

  for (long k = 1; k <= full.allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(full.allocations));
    const Outcome failed = run_tree(call, k, 0);
    expect_clean_stop(failed, TREE_OUT_OF_MEMORY);
    EXPECT_TRUE(is_line_prefix(failed.file, full.file)) << failed.file;
    EXPECT_LT(failed.file.size(), full.file.size());
  }
}

// Arguments that pass every check but ask for more memory than any machine
// has: the allocation is refused above 1 GiB, so the outcome does not depend
// on how much the test machine could give.
TEST(ResourceFailures, HugeIslandsAndSamplesReportNotEnoughMemory) {
  const size_t one_gib = size_t{1} << 30;
  const struct {
    const char *what;
    IslandCall call;
  } island_cases[] = {
      {"two thousand million demes", {1, 0, 2000000000, 1, 1, 1}},
      {"pools of INT_MAX nodes", {1, 0, 2, 1, 1, 1 << 30}},
      {"two thousand million loci", {1, 0, 2, 2000000000, 1, 1}},
  };
  for (const auto &c : island_cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run_island(c.call, "1 0.5\n", 0, one_gib);
    expect_clean_stop(outcome, ISLAND_OUT_OF_MEMORY);
    EXPECT_EQ(outcome.file, EXISTING_TABLE);
  }

  const struct {
    const char *what;
    TreeCall call;
  } tree_cases[] = {
      {"two thousand million demes", {2000000000, 10, 1.0, 0.1, 1, 1, 1}},
      {"pools of INT_MAX nodes", {2, 10, 1.0, 0.1, 1, 1 << 30, 1}},
  };
  for (const auto &c : tree_cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run_tree(c.call, 0, one_gib);
    expect_clean_stop(outcome, TREE_OUT_OF_MEMORY);
    EXPECT_EQ(outcome.file, "");
  }
}

// Pools far beyond any machine's memory, made of allocations that are each
// small enough for an overcommitting kernel to grant: the run must see that
// before it allocates, since touching such pools would end the process. The
// allocations are held to 1 GiB in all, so a run that went ahead would fail
// here instead of exhausting the machine.
TEST(ResourceFailures, PoolsBeyondPhysicalMemoryAreRefusedBeforeAllocating) {
  const double one_gib = 1 << 30;
  const IslandCall island = {1, 0, 1000, 1, 1, 1 << 29};  // 1000 pools of 2^30 - 1 nodes
  const Outcome island_outcome = run_island(island, "1 0.5\n", 0, 0, one_gib);
  expect_clean_stop(island_outcome, ISLAND_OUT_OF_MEMORY);
  EXPECT_FALSE(faults.budget_hit) << "the pools were allocated before the refusal";
  EXPECT_EQ(island_outcome.file, EXISTING_TABLE);

  const TreeCall tree = {1000, 10, 1.0, 0.1, 1, 1 << 29, 1};
  const Outcome tree_outcome = run_tree(tree, 0, 0, one_gib);
  expect_clean_stop(tree_outcome, TREE_OUT_OF_MEMORY);
  EXPECT_FALSE(faults.budget_hit) << "the pools were allocated before the refusal";
  EXPECT_EQ(tree_outcome.file, "");
}

// Pools that the machine could hold but the process may not: under a cap on
// its address space a little above what it maps now, both runs refuse them
// before asking for them, as they would under a container's memory limit,
// where the allocation would succeed and the process be ended once the pools
// are touched.
TEST(ResourceFailures, PoolsBeyondTheProcesssLimitAreRefusedBeforeAllocating) {
  if (TARNWICK_TESTS_UNDER_ASAN) GTEST_SKIP() << "AddressSanitizer maps its own memory";
  const IslandCall island = {1, 0, 4, 1, 1, 1 << 23};  // four pools of 2^24 - 1 nodes
  const TreeCall tree = {4, 10, 1.0, 0.1, 1, 1 << 23, 1};
  Outcome island_outcome, tree_outcome;
  double island_bytes = 0, tree_bytes = 0;
  {
    fixtures::AddressSpaceLimit limit(256 << 20);
    ASSERT_TRUE(limit.active());
    island_outcome = run_island(island, "1 0.5\n", 0, 0);
    island_bytes = faults.handed_out;
    tree_outcome = run_tree(tree, 0, 0);
    tree_bytes = faults.handed_out;
  }
  expect_clean_stop(island_outcome, ISLAND_OUT_OF_MEMORY);
  EXPECT_EQ(island_outcome.file, EXISTING_TABLE);
  EXPECT_LT(island_bytes, 1 << 20) << "the pools were asked for before the refusal";
  expect_clean_stop(tree_outcome, TREE_OUT_OF_MEMORY);
  EXPECT_LT(tree_bytes, 1 << 20) << "the pools were asked for before the refusal";
}

// The table engine likewise: a locus of 2^23 genes, whose pool the machine
// could hold but the capped process may not, is refused before the pool is
// asked for.
TEST(ResourceFailures, EnginePoolBeyondTheProcesssLimitIsRefusedBeforeAllocating) {
  if (TARNWICK_TESTS_UNDER_ASAN) GTEST_SKIP() << "AddressSanitizer maps its own memory";
  const int sizes[] = {1 << 23};
  const double mutation[] = {1}, migration[] = {0};
  EngineTable table = {};
  table.model = 2;
  table.k_alleles = 10;
  table.npop = 1;
  table.nsampled = 1;
  table.nloci = 1;
  table.sizes = sizes;
  table.rule = BRANCH_EXACT;
  table.nsets = 1;
  table.mutation = mutation;
  table.migration = migration;
  double stats[ENGINE_TABLE_COLUMNS] = {};
  const EngineOutputs outputs = {stats, nullptr, nullptr, nullptr};
  EngineOutcome outcome = {};
  double asked = 0;
  {
    fixtures::AddressSpaceLimit limit(256 << 20);
    ASSERT_TRUE(limit.active());
    fake_r::reset();
    ArmedAllocations armed(0, 0, 0);
    outcome = engine_simulate(&table, &outputs);
    asked = faults.handed_out;
  }
  EXPECT_EQ(outcome.status, STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(outcome.row, 0);
  EXPECT_LT(asked, 1 << 20) << "the pool was asked for before the refusal";
  EXPECT_EQ(faults.live.size(), 0u);
}

}  // namespace

namespace {

// Sample sizes beyond 46340 genes per deme, whose squares an int cannot hold,
// still weigh the demes correctly in F_ST. Half of deme 0 and none of deme 1
// carry allele 0, so with n = 50000 per deme MSP = 12500, MSW = 25000/99998
// and n_c = (2n - 2n^2/2n) / 1 = 50000.
TEST(IntRanges, LargeDemeSamplesKeepTheirWeightInFst) {
  const int n = 50000;
  fixtures::IslandDemes demes({n, n}, 1.0);
  std::vector<int> mixed(n, 1);
  std::fill(mixed.begin(), mixed.begin() + n / 2, 0);
  demes.set_sampled_alleles({mixed, std::vector<int>(n, 1)});
  IslandParams params = demes.params();
  params.nsampled = 2;
  params.sample_size = n;
  LocusStats stats = {};
  compute_locus_specific_statistics(params, &stats);
  const double msw = 25000.0 / 99998.0;
  EXPECT_DOUBLE_EQ(stats.fst_num, 12500.0 - msw);
  EXPECT_DOUBLE_EQ(stats.fst_den, 12500.0 + (50000.0 - 1.0) * msw);
}

}  // namespace
