// SimulateCoalescentTree through its .C entry point: "tmp.dat" with one line
// of state-0 counts per replicate, argument refusals, file failures, and the
// host convention around R's random state.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "glue/calls.h"
#include "routines/routines.h"
#include "genealogy/builders.h"
#include "mutation/mutations.h"
#include "statistics/statistics.h"
#include "support/case_names.h"
#include "support/fake_r.h"
#include "support/fixtures.h"
#include "support/routine_checks.h"

namespace {

struct TreeArgs {
  int npop = 3;
  int deme_size = 10;
  double mig_rate = 0.5;
  double mut_rate = 0.3;
  int nsampled = 2;
  int sample_size = 3;
  int nrep = 4;
};

TreeArgs with(TreeArgs args, int TreeArgs::*field, int value) {
  args.*field = value;
  return args;
}
TreeArgs with(TreeArgs args, double TreeArgs::*field, double value) {
  args.*field = value;
  return args;
}

TreeArgs single_deme(int sample_size, int nrep) {
  TreeArgs args;
  args.npop = 1;
  args.nsampled = 1;
  args.mig_rate = 0;
  args.sample_size = sample_size;
  args.nrep = nrep;
  return args;
}

std::string repeated(const std::string &line, int times) {
  std::string lines;
  for (int i = 0; i < times; ++i) lines += line;
  return lines;
}

std::string field(int count) {
  char text[32];
  snprintf(text, sizeof text, "%8d\t", count);
  return text;
}

// Poisson deviates that do not depend on the mean, enough for every branch
// of the runs below; both a run and its reference consume them alike.
std::vector<double> poisson_script() {
  std::vector<double> counts;
  for (int i = 0; i < 500; ++i) counts.push_back((i * 7 + i / 3) % 4);
  return counts;
}

const char WRITE_ERROR[] = "tmp.dat: write error, the file is incomplete... Please check the disk\n";

// What "tmp.dat" holds; nothing when it is not a regular file (reading
// /dev/full would never end).
std::string table_contents() {
  struct stat status;
  if (stat("tmp.dat", &status) != 0 || !S_ISREG(status.st_mode)) return "";
  return fixtures::read_file("tmp.dat");
}

class TreeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(2024);
    fake_r::script_poisson(poisson_script());
    descriptors_before_ = fixtures::open_descriptor_count();
  }

  // One call through the entry point, checked for the host convention: the
  // random state is fetched before "tmp.dat" exists and given back once the
  // file is complete and closed and every array is freed.
  void run(const int *npop, const int *deme_size, const double *mig_rate,
           const double *mut_rate, const int *nsampled, const int *sample_size,
           const int *nrep, const std::function<void()> &at_get = {}) {
    std::string at_put;
    {
      fixtures::RngStateBracket bracket(
          [&] {
            EXPECT_FALSE(fixtures::file_exists("tmp.dat") && tmp_dat_is_new_)
                << "tmp.dat opened before GetRNGstate";
            EXPECT_EQ(outputfile, nullptr);
            if (at_get) at_get();
          },
          [&] {
            EXPECT_EQ(population, nullptr);
            EXPECT_EQ(outputfile, nullptr);
            EXPECT_EQ(fixtures::open_descriptor_count(), descriptors_before_);
            at_put = table_contents();
          });
      SimulateCoalescentTree(npop, deme_size, mig_rate, mut_rate, nsampled, sample_size, nrep);
      bracket.expect_bracketed();
    }
    EXPECT_EQ(at_put, table_contents()) << "tmp.dat written after PutRNGstate";
    EXPECT_EQ(fixtures::open_descriptor_count(), descriptors_before_);
  }
  void run(const TreeArgs &a, const std::function<void()> &at_get = {}) {
    run(&a.npop, &a.deme_size, &a.mig_rate, &a.mut_rate, &a.nsampled, &a.sample_size,
        &a.nrep, at_get);
  }

  fixtures::TemporaryDirectory directory_;
  fixtures::GarbageFilledMemory garbage_;
  int descriptors_before_ = 0;
  bool tmp_dat_is_new_ = true;  // false when a test put a tmp.dat there itself
};

// The replicate loop written out plainly over the workers, on pools the
// fixture allocates once, with the lines collected in memory.
std::string reference_table(const TreeArgs &a) {
  std::vector<int> sampled(a.npop, 0);
  for (int d = 0; d < a.nsampled; ++d) sampled[d] = a.sample_size;
  fixtures::TreeDemes demes(sampled, a.deme_size, a.mig_rate);
  TreeParams params = demes.params();
  params.mut_rate = a.mut_rate;
  params.deme_size = a.deme_size;
  params.sample_size = a.sample_size;
  params.nsampled = a.nsampled;
  params.mig_rate = a.mig_rate;
  params.nrep = a.nrep;
  return fixtures::written_to(outputfile, [&] {
    for (int rep = 0; rep < a.nrep; ++rep) {
      demes.clear_links();
      TreeNode *const root = BuildTreeHudson(params);
      root->state = 0;
      AddMutations(params, root);
      WriteOutputs(params);
    }
  });
}

struct ReferenceCase {
  const char *what;
  TreeArgs args;
};

std::ostream &operator<<(std::ostream &out, const ReferenceCase &c) { return out << c.what; }

class TreeRunMatchesReference : public TreeRunTest,
                                public ::testing::WithParamInterface<ReferenceCase> {};

// Same draws in the same order, same Poisson means, same bytes: the driver
// hands the arguments to the right fields and calls the workers replicate by
// replicate in the fixed order.
TEST_P(TreeRunMatchesReference, WritesWhatTheWorkersGiveReplicateByReplicate) {
  const TreeArgs &args = GetParam().args;
  run(args);
  const std::string table = fixtures::read_file("tmp.dat");
  const int draws = fake_r::uniforms_drawn();
  const std::vector<double> means = fake_r::poisson_means();
  EXPECT_EQ(fake_r::console(), "");

  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(2024);
  fake_r::script_poisson(poisson_script());
  EXPECT_EQ(table, reference_table(args));
  EXPECT_EQ(draws, fake_r::uniforms_drawn());
  EXPECT_EQ(means, fake_r::poisson_means());
  // At most one deviate per branch: those of mean 0 draw nothing.
  const int genes = args.nsampled * args.sample_size;
  EXPECT_GT(means.size(), 0u);
  EXPECT_LE(means.size(), static_cast<size_t>(args.nrep * (2 * genes - 2)));
  // The scripted deviates flip states, so not every gene keeps the root's.
  const std::string all_zero =
      repeated(repeated(field(args.sample_size), args.nsampled) + "\n", args.nrep);
  EXPECT_NE(table, all_zero);
}

const ReferenceCase reference_cases[] = {
    {"two sampled demes and an unsampled one", TreeArgs{}},
    {"a single deme", single_deme(6, 5)},
    {"one sampled deme of four", {4, 3, 2.0, 1.5, 1, 5, 6}},
    {"every deme sampled", {3, 20, 0.1, 0.05, 3, 2, 3}},
};

INSTANTIATE_TEST_SUITE_P(TreeRun, TreeRunMatchesReference, ::testing::ValuesIn(reference_cases),
                         fixtures::CaseName());

struct TableCase {
  const char *what;
  TreeArgs args;
  std::string table;
  size_t poisson_draws;  // of nonzero mean: a mean of 0 draws nothing
};

std::ostream &operator<<(std::ostream &out, const TableCase &c) { return out << c.what; }

class TreeRunTable : public TreeRunTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TreeRunTable, WritesExactlyTheseBytes) {
  const TableCase &c = GetParam();
  fake_r::script_poisson({});  // what R gives for a mean of 0
  run(c.args);
  EXPECT_EQ(fixtures::read_file("tmp.dat"), c.table);
  EXPECT_EQ(fake_r::poisson_means().size(), c.poisson_draws);
  EXPECT_EQ(fake_r::console(), "");
}

const TableCase table_cases[] = {
    {"no replicates", with(TreeArgs{}, &TreeArgs::nrep, 0), "", 0},
    {"no mutation", with(with(TreeArgs{}, &TreeArgs::mut_rate, 0), &TreeArgs::nrep, 3),
     repeated("       3\t       3\t\n", 3), 0},
    {"a sample of one gene", single_deme(1, 4), repeated("       1\t\n", 4), 0},
    {"one gene among several demes", with(with(TreeArgs{}, &TreeArgs::nsampled, 1),
                                          &TreeArgs::sample_size, 1),
     repeated("       1\t\n", 4), 0},
    {"two-digit count", with(single_deme(12, 2), &TreeArgs::mut_rate, 0),
     repeated("      12\t\n", 2), 0},
};

INSTANTIATE_TEST_SUITE_P(TreeRun, TreeRunTable, ::testing::ValuesIn(table_cases),
                         fixtures::CaseName());

TEST_F(TreeRunTest, OneGeneSampleDrawsNothing) {
  run(single_deme(1, 3));
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

struct RefusalCase {
  const char *what;
  TreeArgs args;
  std::string problem;  // between the routine's name and the advice
};

std::ostream &operator<<(std::ostream &out, const RefusalCase &c) { return out << c.what; }

class TreeRunRefusal : public TreeRunTest, public ::testing::WithParamInterface<RefusalCase> {};

// Refused before anything is drawn and before "tmp.dat" is opened: the output
// of an earlier run is left as it was.
TEST_P(TreeRunRefusal, PrintsOneMessageAndLeavesTheTableAsItWas) {
  const RefusalCase &c = GetParam();
  fixtures::write_file("tmp.dat", "an earlier table\n");
  tmp_dat_is_new_ = false;
  run(c.args);
  EXPECT_EQ(fake_r::console(),
            "SimulateCoalescentTree: " + c.problem + "... Please check the arguments\n");
  EXPECT_EQ(fixtures::read_file("tmp.dat"), "an earlier table\n");
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  EXPECT_EQ(fake_r::poisson_means().size(), 0u);
}

const TreeArgs good;
const RefusalCase refusal_cases[] = {
    {"no deme", with(good, &TreeArgs::npop, 0), "npop is 0 but must be at least 1"},
    {"negative deme count", with(good, &TreeArgs::npop, -4), "npop is -4 but must be at least 1"},
    {"no sampled deme", with(good, &TreeArgs::nsampled, 0),
     "nsampled is 0 but must lie between 1 and npop (3)"},
    {"more sampled demes than demes", with(good, &TreeArgs::nsampled, 4),
     "nsampled is 4 but must lie between 1 and npop (3)"},
    {"empty samples", with(good, &TreeArgs::sample_size, 0),
     "sample_size is 0 but must be at least 1"},
    {"negative sample size", with(good, &TreeArgs::sample_size, -1),
     "sample_size is -1 but must be at least 1"},
    {"pool one past the largest int", with(single_deme(1 << 30, 1), &TreeArgs::sample_size,
                                           (1 << 30) + 1),
     "a sample of 1 demes of 1073741825 genes is too large"},
    {"sample count beyond int", with(with(good, &TreeArgs::sample_size, 1 << 30),
                                     &TreeArgs::nsampled, 3),
     "a sample of 3 demes of 1073741824 genes is too large"},
    {"deme size 0", with(good, &TreeArgs::deme_size, 0), "deme_size is 0 but must be at least 1"},
    {"negative deme size", with(good, &TreeArgs::deme_size, -5),
     "deme_size is -5 but must be at least 1"},
    {"negative migration rate", with(good, &TreeArgs::mig_rate, -0.5),
     "mig_rate must be finite and not negative"},
    {"infinite migration rate", with(good, &TreeArgs::mig_rate, INFINITY),
     "mig_rate must be finite and not negative"},
    {"migration rate not a number", with(good, &TreeArgs::mig_rate, NAN),
     "mig_rate must be finite and not negative"},
    {"negative mutation rate", with(good, &TreeArgs::mut_rate, -1),
     "mut_rate must be finite and not negative"},
    {"infinite mutation rate", with(good, &TreeArgs::mut_rate, INFINITY),
     "mut_rate must be finite and not negative"},
    {"mutation rate not a number", with(good, &TreeArgs::mut_rate, NAN),
     "mut_rate must be finite and not negative"},
    {"migration rates beyond the largest double", with(good, &TreeArgs::mig_rate, 1e308),
     "mig_rate is too large for the sample"},
    {"no migration between sampled demes", with(good, &TreeArgs::mig_rate, 0),
     "mig_rate is 0 while several demes are sampled"},
    {"migration out of a single deme", with(single_deme(3, 2), &TreeArgs::mig_rate, 0.5),
     "mig_rate is positive while the island has a single deme"},
    {"sample checked before the rates", with(with(good, &TreeArgs::nsampled, 0),
                                             &TreeArgs::mig_rate, -1),
     "nsampled is 0 but must lie between 1 and npop (3)"},
    {"negative replicate count", with(good, &TreeArgs::nrep, -1),
     "nrep is -1 but must be at least 0"},
    {"replicates checked before the deme size", with(with(good, &TreeArgs::nrep, -2),
                                                     &TreeArgs::deme_size, 0),
     "nrep is -2 but must be at least 0"},
    {"migration so small that a waiting time overflows", with(good, &TreeArgs::mig_rate, 5e-324),
     "mig_rate is too small for the times to stay finite"},
    {"migration just too small for a finite waiting time", with(good, &TreeArgs::mig_rate, 1e-308),
     "mig_rate is too small for the times to stay finite"},
};

INSTANTIATE_TEST_SUITE_P(TreeRun, TreeRunRefusal, ::testing::ValuesIn(refusal_cases),
                         fixtures::CaseName());

TEST_F(TreeRunTest, UnopenableTableIsReported) {
  ASSERT_EQ(mkdir("tmp.dat", 0755), 0);
  tmp_dat_is_new_ = false;
  run(TreeArgs{});
  EXPECT_EQ(fake_r::console(), "Can't open tmp.dat for output!\n");
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

// A full disk: /dev/full takes the open and fails every write. The routine
// reports it once and returns normally, whether the failure shows only when
// the file is closed or part-way; in the second case no further replicate is
// simulated.
TEST_F(TreeRunTest, WriteErrorIsReportedOnce) {
  for (const TreeArgs &args : {single_deme(2, 3), single_deme(2, 2000)}) {
    fake_r::reset();
    fake_r::script_poisson(poisson_script());
    fake_r::use_pseudo_random_uniforms(2024);
    unlink("tmp.dat");
    ASSERT_EQ(symlink("/dev/full", "tmp.dat"), 0);
    tmp_dat_is_new_ = false;
    run(args);
    EXPECT_EQ(fake_r::console(), WRITE_ERROR);
  }
  // Two branches per replicate; the buffer fills long before line 2000.
  EXPECT_LT(fake_r::poisson_means().size(), 2u * 2000);
}

TEST_F(TreeRunTest, MutationCountBeyondIntStopsTheRunKeepingEarlierLines) {
  TreeArgs args = single_deme(2, 3);
  args.mut_rate = 1;
  fake_r::script_poisson({0, 0, 1e10});
  run(args);
  EXPECT_EQ(fake_r::console(),
            "SimulateCoalescentTree: a mutation count or an allele left the range of a 32-bit "
            "integer... the run was stopped\n");
  EXPECT_EQ(fixtures::read_file("tmp.dat"), "       2\t\n");
  EXPECT_EQ(fake_r::poisson_means().size(), 3u);
}

// Pools that fit in the machine but not in a capped address space, and pools
// beyond the machine's memory, which are refused before any allocation.
TEST_F(TreeRunTest, FailedAllocationIsReported) {
  for (const int sample_size : {1 << 23, 1 << 28}) {
    const bool fits_the_machine = sample_size == 1 << 23;
    if (fits_the_machine && TARNWICK_TESTS_UNDER_ASAN) continue;  // it would not return null
    fake_r::reset();
    unlink("tmp.dat");
    {
      std::optional<fixtures::AddressSpaceLimit> limit;
      if (!TARNWICK_TESTS_UNDER_ASAN) {
        limit.emplace(256 << 20);
        ASSERT_TRUE(limit->active());
      }
      run(with(single_deme(sample_size, 1), &TreeArgs::mut_rate, 0));
    }
    EXPECT_EQ(fake_r::console(),
              "SimulateCoalescentTree: not enough memory... the run was stopped\n");
    EXPECT_EQ(fixtures::read_file("tmp.dat"), "");
  }
}

// GetRNGstate must come before the arguments are read: values that change
// during that call are the ones the run uses. Read early, each of the
// first values would give another result.
TEST_F(TreeRunTest, ArgumentsAreReadAfterTheRandomStateIsFetched) {
  TreeArgs args = {0, 0, -1, -1, 0, 0, 0};
  run(args, [&] { args = {1, 10, 0, 0, 1, 1, 2}; });
  EXPECT_EQ(fake_r::console(), "");
  EXPECT_EQ(fixtures::read_file("tmp.dat"), "       1\t\n       1\t\n");
}

TEST_F(TreeRunTest, OnlyFirstElementsAreReadAndNoneIsWritten) {
  const TreeArgs plain;
  run(plain);
  const std::string expected = fixtures::read_file("tmp.dat");

  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(2024);
  fake_r::script_poisson(poisson_script());
  tmp_dat_is_new_ = false;
  const std::vector<int> npop = {plain.npop, 0}, deme_size = {plain.deme_size, -1},
                         nsampled = {plain.nsampled, 9}, sample_size = {plain.sample_size, 0},
                         nrep = {plain.nrep, 100};
  const std::vector<double> mig_rate = {plain.mig_rate, -1}, mut_rate = {plain.mut_rate, NAN};
  const auto npop_before = npop, deme_size_before = deme_size, nsampled_before = nsampled,
             sample_size_before = sample_size, nrep_before = nrep;
  const auto mig_rate_before = mig_rate, mut_rate_before = mut_rate;
  run(npop.data(), deme_size.data(), mig_rate.data(), mut_rate.data(), nsampled.data(),
      sample_size.data(), nrep.data());
  EXPECT_EQ(fixtures::read_file("tmp.dat"), expected);
  EXPECT_EQ(fake_r::console(), "");
  EXPECT_EQ(npop, npop_before);
  EXPECT_EQ(deme_size, deme_size_before);
  EXPECT_EQ(nsampled, nsampled_before);
  EXPECT_EQ(sample_size, sample_size_before);
  EXPECT_EQ(nrep, nrep_before);
  EXPECT_EQ(std::memcmp(mig_rate.data(), mig_rate_before.data(), 2 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(mut_rate.data(), mut_rate_before.data(), 2 * sizeof(double)), 0);
}

}  // namespace

// Ctrl-C in the binary-marker run: at the first yes from R it stops through
// its normal exits, the replicates already written stay and one message
// says so.
TEST_F(TreeRunTest, InterruptStopsTheRunKeepingEarlierLines) {
  TreeArgs args;
  args.npop = 2;
  args.nsampled = 2;
  args.sample_size = 2048;
  args.nrep = 20;
  fake_r::interrupt_at_question(6);
  run(args);
  EXPECT_EQ(fake_r::console(),
            "SimulateCoalescentTree: interrupted by the user... the run was interrupted; "
            "tmp.dat keeps the lines written before\n");
  const std::string output = table_contents();
  const long lines = std::count(output.begin(), output.end(), '\n');
  EXPECT_LT(lines, args.nrep);
  if (!output.empty()) {
    EXPECT_EQ(output.back(), '\n');
  }
}

namespace {

// The .Call form of the run: the same table and messages as the .C routine
// from the same deviates, and why it stopped by the name R reads.
class TreeRunGlue : public TreeRunTest {
 protected:
  std::string glue_status(const TreeArgs &a) {
    SEXP result = tarnwick_run_tree(fake_r::integers({a.npop}), fake_r::integers({a.deme_size}),
                                    fake_r::doubles({a.mig_rate}), fake_r::doubles({a.mut_rate}),
                                    fake_r::integers({a.nsampled}),
                                    fake_r::integers({a.sample_size}), fake_r::integers({a.nrep}));
    return fake_r::chars(fake_r::element(result, "status"), 0);
  }
};

TEST_F(TreeRunGlue, SaysWhyTheRunStoppedByName) {
  run(TreeArgs{});
  const std::string routine_table = table_contents();
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(2024);
  fake_r::script_poisson(poisson_script());
  EXPECT_EQ(glue_status(TreeArgs{}), "ok");
  EXPECT_EQ(table_contents(), routine_table);
  EXPECT_EQ(fake_r::get_rng_state_calls(), 1);
  EXPECT_EQ(fake_r::put_rng_state_calls(), 1);

  struct Case {
    const char *what;
    TreeArgs args;
    std::function<void()> prepare;
    const char *status;
  };
  TreeArgs long_run;
  long_run.npop = 2;
  long_run.nsampled = 2;
  long_run.sample_size = 2048;
  long_run.nrep = 20;
  TreeArgs overflowing = single_deme(2, 3);
  overflowing.mut_rate = 1;
  const std::vector<Case> cases = {
      {"refused arguments", with(TreeArgs{}, &TreeArgs::npop, 0), [] {}, "bad settings"},
      {"interrupted", long_run, [] { fake_r::interrupt_at_question(6); }, "interrupted"},
      {"a count beyond int", overflowing, [] { fake_r::script_poisson({0, 0, 1e10}); },
       "overflow"},
      {"an output that cannot be opened", TreeArgs{},
       [] {
         unlink("tmp.dat");
         ASSERT_EQ(mkdir("tmp.dat", 0755), 0);
       },
       "file error"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(2024);
    fake_r::script_poisson(poisson_script());
    c.prepare();
    EXPECT_EQ(glue_status(c.args), c.status);
    EXPECT_NE(fake_r::console(), "");
  }
  rmdir("tmp.dat");
  fake_r::reset();
  SEXP result = tarnwick_run_tree(fake_r::doubles({3}), fake_r::integers({10}),
                                  fake_r::doubles({0.5}), fake_r::doubles({0.3}),
                                  fake_r::integers({2}), fake_r::integers({3}),
                                  fake_r::integers({4}));
  EXPECT_EQ(fake_r::chars(fake_r::element(result, "status"), 0), "bad settings");
  EXPECT_EQ(fake_r::get_rng_state_calls(), 0);
}

}  // namespace
