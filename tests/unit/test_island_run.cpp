// SimulateIslandModel through its .C entry point: the statistics table
// "sim_stats.out" for the data sets of "prior_val.in", refusals that leave an
// existing table alone, file and worker failures, and the host convention
// around R's random state.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/records.h"
#include "routines/routines.h"
#include "genealogy/builders.h"
#include "mutation/mutations.h"
#include "statistics/statistics.h"
#include "support/case_names.h"
#include "support/fake_r.h"
#include "support/fixtures.h"
#include "support/routine_checks.h"

namespace {

const char HEADER[] =
    "tot_nb_all  avg_nb_all     tot_het     avg_het        F_ST tot_var_sze avg_var_sze "
    "tot_Shannon avg_Shannon\n";
const char EARLIER_TABLE[] = "an earlier table\n";

struct IslandArgs {
  int nsets = 2;
  int model = 0;
  int npop = 3;
  int nloci = 3;
  int nsampled = 2;
  int sample_size = 3;
};

IslandArgs with(IslandArgs args, int IslandArgs::*field, int value) {
  args.*field = value;
  return args;
}

IslandArgs single_deme(int nsets, int nloci, int sample_size) {
  return {nsets, 0, 1, nloci, 1, sample_size};
}

using DataSets = std::vector<std::pair<double, double>>;  // (mutation, migration)

std::string prior_file_of(const DataSets &sets) {
  std::string bytes;
  char line[64];
  for (const auto &[mutation, migration] : sets) {
    snprintf(line, sizeof line, "%.17g %.17g\n", mutation, migration);
    bytes += line;
  }
  return bytes;
}

// Poisson deviates that do not depend on the mean, enough for every branch
// of the runs below; both a run and its reference consume them alike.
std::vector<double> poisson_script() {
  std::vector<double> counts;
  for (int i = 0; i < 2000; ++i) counts.push_back((i * 5 + i / 7) % 3);
  return counts;
}

void reset_fake_r() {
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(99);
  fake_r::script_poisson(poisson_script());
}

// What "sim_stats.out" holds; nothing when it is not a regular file (reading
// /dev/full would never end).
std::string table_contents() {
  struct stat status;
  if (stat("sim_stats.out", &status) != 0 || !S_ISREG(status.st_mode)) return "";
  return fixtures::read_file("sim_stats.out");
}

class IslandRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fake_r();
    descriptors_before_ = fixtures::open_descriptor_count();
  }

  // One call through the entry point, checked for the host convention: the
  // random state is fetched before any file is touched and given back once
  // the table is complete, both files are closed and every array is freed.
  void run(const int *nsets, const int *model, const int *npop, const int *nloci,
           const int *nsampled, const int *sample_size, const std::function<void()> &at_get = {}) {
    const std::string before = table_contents();
    std::string at_put;
    {
      fixtures::RngStateBracket bracket(
          [&] {
            EXPECT_EQ(table_contents(), before);
            EXPECT_EQ(priorfile, nullptr);
            EXPECT_EQ(outfile, nullptr);
            if (at_get) at_get();
          },
          [&] {
            EXPECT_EQ(deme, nullptr);
            EXPECT_EQ(priorfile, nullptr);
            EXPECT_EQ(outfile, nullptr);
            EXPECT_EQ(fixtures::open_descriptor_count(), descriptors_before_);
            at_put = table_contents();
          });
      SimulateIslandModel(nsets, model, npop, nloci, nsampled, sample_size);
      bracket.expect_bracketed();
    }
    EXPECT_EQ(at_put, table_contents()) << "sim_stats.out written after PutRNGstate";
  }
  void run(const IslandArgs &a, const std::function<void()> &at_get = {}) {
    run(&a.nsets, &a.model, &a.npop, &a.nloci, &a.nsampled, &a.sample_size, at_get);
  }

  fixtures::TemporaryDirectory directory_;
  fixtures::GarbageFilledMemory garbage_;
  int descriptors_before_ = 0;
};

// The data-set and locus loops written out plainly over the workers, on
// pools the fixture allocates, with the table collected in memory.
std::string reference_table(const IslandArgs &a, const DataSets &sets) {
  std::vector<int> sampled(a.npop, 0);
  for (int d = 0; d < a.nsampled; ++d) sampled[d] = a.sample_size;
  fixtures::IslandDemes demes(sampled, 0.0);
  IslandParams params = demes.params();
  params.model = a.model;
  params.nloci = a.nloci;
  params.nsampled = a.nsampled;
  params.nsets = a.nsets;
  params.sample_size = a.sample_size;
  std::vector<LocusStats> loci(std::max(a.nloci, 1));
  return fixtures::written_to(outfile, [&] {
    fputs(HEADER, outfile);
    for (const auto &[mutation, migration] : sets) {
      params.mut_rate = mutation;
      params.mig_rate = migration;
      for (int d = 0; d < a.npop; ++d) deme[d].mig_rate = migration;
      for (int l = 0; l < a.nloci; ++l) {
        demes.clear_links();
        GeneNode *const root = build_tree_Hudson(params);
        k_iam = 0;
        root->allele = 0;
        add_mutations(params, root);
        compute_locus_specific_statistics(params, &loci[l]);
      }
      LocusStats summary;
      compute_multilocus_statistics(params, &summary, loci.data());
      write_outputs(summary);
    }
  });
}

struct ReferenceCase {
  const char *what;
  IslandArgs args;
  DataSets sets;
};

std::ostream &operator<<(std::ostream &out, const ReferenceCase &c) { return out << c.what; }

class IslandRunMatchesReference : public IslandRunTest,
                                  public ::testing::WithParamInterface<ReferenceCase> {};

// Same draws in the same order, same Poisson means, same bytes: the driver
// takes each data set's values from its line, gives every deme the migration
// parameter, clears the links and k_iam before every locus, and calls the
// workers in the fixed order.
TEST_P(IslandRunMatchesReference, WritesWhatTheWorkersGiveDataSetByDataSet) {
  const ReferenceCase &c = GetParam();
  fixtures::write_file("prior_val.in", prior_file_of(c.sets));
  fixtures::write_file("sim_stats.out", EARLIER_TABLE);
  run(c.args);
  const std::string table = table_contents();
  const int draws = fake_r::uniforms_drawn();
  const std::vector<double> means = fake_r::poisson_means();
  EXPECT_EQ(fake_r::console(), "");

  reset_fake_r();
  EXPECT_EQ(table, reference_table(c.args, c.sets));
  EXPECT_EQ(draws, fake_r::uniforms_drawn());
  EXPECT_EQ(means, fake_r::poisson_means());
  // At most one deviate per branch: those of mean 0 draw nothing.
  const int genes = c.args.nsampled * c.args.sample_size;
  EXPECT_GT(means.size(), 0u);
  EXPECT_LE(means.size(), c.sets.size() * c.args.nloci * (2 * genes - 2));
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + static_cast<long>(c.sets.size()));
}

const ReferenceCase reference_cases[] = {
    {"infinite alleles, an unsampled deme", IslandArgs{}, {{0.8, 0.5}, {2, 1.5}}},
    {"K alleles", with(IslandArgs{}, &IslandArgs::model, 1), {{0.8, 0.5}, {2, 1.5}}},
    {"stepwise", with(IslandArgs{}, &IslandArgs::model, 2), {{0.8, 0.5}, {2, 1.5}}},
    {"stepwise, every deme sampled", {3, 2, 2, 4, 2, 4}, {{1, 0.2}, {0, 3}, {0.5, 1}}},
    {"a single deme", single_deme(2, 4, 6), {{0.5, 0}, {3, 0}}},
    {"one sampled deme of four", {1, 0, 4, 2, 1, 5}, {{1, 2}}},
};

INSTANTIATE_TEST_SUITE_P(IslandRun, IslandRunMatchesReference,
                         ::testing::ValuesIn(reference_cases), fixtures::CaseName());

struct TableCase {
  const char *what;
  IslandArgs args;
  std::string prior;
  std::string table;
};

std::ostream &operator<<(std::ostream &out, const TableCase &c) { return out << c.what; }

class IslandRunTable : public IslandRunTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(IslandRunTable, WritesExactlyTheseBytesWithoutDrawing) {
  const TableCase &c = GetParam();
  fixtures::write_file("prior_val.in", c.prior);
  run(c.args);
  EXPECT_EQ(table_contents(), c.table);
  EXPECT_EQ(fake_r::console(), "");
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  EXPECT_EQ(fake_r::poisson_means().size(), 0u);
}

const TableCase table_cases[] = {
    {"no data set", with(IslandArgs{}, &IslandArgs::nsets, 0), "", HEADER},
    {"no data set, blank prior lines", with(IslandArgs{}, &IslandArgs::nsets, 0), "\n \r\n",
     HEADER},
};

INSTANTIATE_TEST_SUITE_P(IslandRun, IslandRunTable, ::testing::ValuesIn(table_cases),
                         fixtures::CaseName());

TEST(IslandRunTableLayout, HeaderHoldsNineNamesInFieldsOfTwelve) {
  const std::string header = HEADER;
  EXPECT_EQ(header.size(), 107u);
  EXPECT_EQ(header.find('\t'), std::string::npos);
  EXPECT_EQ(header, STATS_TABLE_HEADER);
}

struct RefusalCase {
  const char *what;
  IslandArgs args;
  const char *prior;  // null: no prior file
  std::string console;
};

std::ostream &operator<<(std::ostream &out, const RefusalCase &c) { return out << c.what; }

class IslandRunRefusal : public IslandRunTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// Refused before "sim_stats.out" is opened, so an earlier table survives
// byte for byte, and before anything is drawn.
TEST_P(IslandRunRefusal, PrintsOneMessageAndLeavesTheTableAsItWas) {
  const RefusalCase &c = GetParam();
  if (c.prior != nullptr) fixtures::write_file("prior_val.in", c.prior);
  fixtures::write_file("sim_stats.out", EARLIER_TABLE);
  run(c.args);
  EXPECT_EQ(fake_r::console(), c.console);
  EXPECT_EQ(table_contents(), EARLIER_TABLE);
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

std::string argument_problem(const std::string &problem) {
  return "SimulateIslandModel: " + problem + "... Please check the arguments\n";
}
std::string prior_problem(const std::string &problem) {
  return "prior_val.in: " + problem + "... Please check the prior file\n";
}

const IslandArgs good;
const RefusalCase refusal_cases[] = {
    {"missing prior file", good, nullptr,
     "prior_val.in: file not found... Run the generate.prior() function first...\n"},
    {"prior line of one number", good, "1 2\n3\n",
     prior_problem("the number of columns at line no. 2 is lower than expected")},
    {"prior file one line short", good, "1 2\n",
     prior_problem("the number of lines (1) is lower than expected")},
    {"prior file one line long", good, "1 2\n3 4\n5 6\n",
     prior_problem("the number of lines (3) is larger than expected")},
    {"prior letter", good, "1 2\n3 y\n",
     prior_problem("unexpected character at line no. 2")},
    {"prior value that cannot be simulated", good, "1 2\n3 0\n",
     prior_problem("the migration parameter at line no. 2 is 0 while several demes are sampled")},
    {"prior migration rates beyond the largest double", good, "1 2\n3 1e308\n",
     prior_problem("the migration parameter at line no. 2 is too large for the sample")},
    {"prior value refused with the run's demes", single_deme(1, 1, 3), "1 2\n",
     prior_problem("the migration parameter at line no. 1 is positive while the island has a "
                   "single deme")},
    {"no deme", with(good, &IslandArgs::npop, 0), nullptr,
     argument_problem("npop is 0 but must be at least 1")},
    {"no sampled deme", with(good, &IslandArgs::nsampled, 0), "1 2\n3 4\n",
     argument_problem("nsampled is 0 but must lie between 1 and npop (3)")},
    {"more sampled demes than demes", with(good, &IslandArgs::nsampled, 4), nullptr,
     argument_problem("nsampled is 4 but must lie between 1 and npop (3)")},
    {"empty samples", with(good, &IslandArgs::sample_size, 0), nullptr,
     argument_problem("sample_size is 0 but must be at least 1")},
    {"pool one past the largest int", with(single_deme(1, 1, 1), &IslandArgs::sample_size,
                                           (1 << 30) + 1),
     nullptr, argument_problem("a sample of 1 demes of 1073741825 genes is too large")},
    {"sample count beyond int", {1, 0, INT_MAX, 1, 1 << 16, 1 << 16}, nullptr,
     argument_problem("a sample of 65536 demes of 65536 genes is too large")},
    {"model below 0", with(good, &IslandArgs::model, -1), nullptr,
     argument_problem("model is -1 but must be 0 (infinite alleles), 1 (K alleles) or 2 "
                      "(stepwise)")},
    {"model above 2", with(good, &IslandArgs::model, 3), "1 2\n3 4\n",
     argument_problem("model is 3 but must be 0 (infinite alleles), 1 (K alleles) or 2 "
                      "(stepwise)")},
    {"sample checked before the model", with(with(good, &IslandArgs::model, 7),
                                             &IslandArgs::npop, -2),
     nullptr, argument_problem("npop is -2 but must be at least 1")},
    {"negative data set count", with(good, &IslandArgs::nsets, -1), "1 2\n3 4\n",
     argument_problem("nsets is -1 but must be at least 0")},
    {"data set count checked before the sample", with(with(good, &IslandArgs::nsets, -3),
                                                      &IslandArgs::npop, 0),
     nullptr, argument_problem("nsets is -3 but must be at least 0")},
    {"no locus", with(good, &IslandArgs::nloci, 0), "1 2\n3 4\n",
     argument_problem("nloci is 0 but must be at least 1")},
    {"negative locus count", with(good, &IslandArgs::nloci, -1), nullptr,
     argument_problem("nloci is -1 but must be at least 1")},
    {"loci checked before the model", with(with(good, &IslandArgs::nloci, 0),
                                           &IslandArgs::model, 5),
     nullptr, argument_problem("nloci is 0 but must be at least 1")},
    {"prior migration so small that a waiting time overflows", good, "1 2\n0 5e-324\n",
     prior_problem("the migration parameter at line no. 2 is too small for the times to stay "
                   "finite")},
    {"prior migration just too small for a finite waiting time", good, "1 2\n0 1e-308\n",
     prior_problem("the migration parameter at line no. 2 is too small for the times to stay "
                   "finite")},
};

INSTANTIATE_TEST_SUITE_P(IslandRun, IslandRunRefusal, ::testing::ValuesIn(refusal_cases),
                         fixtures::CaseName());

TEST_F(IslandRunTest, UnopenableTableIsReported) {
  fixtures::write_file("prior_val.in", "1 2\n3 4\n");
  ASSERT_EQ(mkdir("sim_stats.out", 0755), 0);
  run(IslandArgs{});
  EXPECT_EQ(fake_r::console(), "Can't open sim_stats.out for output!\n");
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
}

// A full disk: /dev/full takes the open and fails every write. The routine
// reports it once and returns normally, whether the failure shows only when
// the table is closed or part-way through the data sets; in the second case
// no further data set is simulated.
TEST_F(IslandRunTest, WriteErrorIsReportedOnce) {
  const std::pair<IslandArgs, DataSets> runs[] = {
      {single_deme(1, 1, 2), {{1, 0}}},
      {single_deme(300, 1, 2), DataSets(300, {1, 0})},
  };
  for (const auto &[args, sets] : runs) {
    reset_fake_r();
    fixtures::write_file("prior_val.in", prior_file_of(sets));
    unlink("sim_stats.out");
    ASSERT_EQ(symlink("/dev/full", "sim_stats.out"), 0);
    run(args);
    EXPECT_EQ(fake_r::console(),
              "sim_stats.out: write error, the file is incomplete... Please check the disk\n");
  }
  // Two branches per data set; the buffer fills long before line 300.
  EXPECT_LT(fake_r::poisson_means().size(), 2u * 300);
}

TEST_F(IslandRunTest, MutationCountBeyondIntStopsTheRunKeepingEarlierLines) {
  // Without mutation the first data set asks for no deviate (every mean is
  // 0); the first branch of a whole time unit or more in the second gets the
  // count beyond int.
  const IslandArgs args = single_deme(2, 20, 2);
  const DataSets sets = {{0, 0}, {1e300, 0}};
  fixtures::write_file("prior_val.in", prior_file_of(sets));
  fake_r::script_poisson({1e10});
  run(args);
  EXPECT_EQ(fake_r::console(),
            "SimulateIslandModel: a mutation count or an allele left the range of a 32-bit "
            "integer... the run was stopped\n");
  const std::string table = table_contents();
  ASSERT_EQ(fake_r::poisson_means().size(), 1u);
  EXPECT_EQ(fake_r::poisson_means()[0], 1e300);

  reset_fake_r();
  EXPECT_EQ(table, reference_table(args, {sets[0]}));
}

// A prior file that fails part-way through the value pass, as one cut short
// after the check would: during the first data set the stream the driver
// reads from is swapped for one already at its end.
TEST_F(IslandRunTest, FailedValueReadEndsTheRunKeepingEarlierLines) {
  // Twenty loci, so that the first data set has a branch of a whole time unit
  // or more, whose deviate is drawn.
  const IslandArgs args = single_deme(3, 20, 2);
  const DataSets sets = {{1, 0}, {2, 0}, {3, 0}};
  fixtures::write_file("prior_val.in", prior_file_of(sets));
  fixtures::write_file("cut_short", "");
  fake_r::on_poisson([] {
    if (fake_r::poisson_means().size() != 1) return;
    fclose(priorfile);
    priorfile = fopen("cut_short", "r");
  });
  run(args);
  fake_r::on_poisson({});
  const char stopped[] = "STOPPED: problem reading prior file...\n";
  EXPECT_EQ(fake_r::console(), std::string(stopped) + stopped);
  const std::vector<double> means = fake_r::poisson_means();
  const std::string table = table_contents();

  reset_fake_r();
  EXPECT_EQ(table, reference_table(args, {sets[0]}));
  EXPECT_EQ(means, fake_r::poisson_means()) << "only the first data set is simulated";
}

struct AllocationCase {
  const char *what;
  IslandArgs args;
  bool fits_the_machine;  // refused by malloc itself, in a capped address space
};

std::ostream &operator<<(std::ostream &out, const AllocationCase &c) { return out << c.what; }

class IslandRunAllocation : public IslandRunTest,
                            public ::testing::WithParamInterface<AllocationCase> {};

// Memory is taken before the table is opened, so a failure leaves no table.
TEST_P(IslandRunAllocation, FailureIsReportedBeforeTheTableIsOpened) {
  const AllocationCase &c = GetParam();
  if (c.fits_the_machine && TARNWICK_TESTS_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer does not return null";
  fixtures::write_file("prior_val.in", "1 0\n");
  {
    std::optional<fixtures::AddressSpaceLimit> limit;
    if (!TARNWICK_TESTS_UNDER_ASAN) {
      limit.emplace(256 << 20);
      ASSERT_TRUE(limit->active());
    }
    run(c.args);
  }
  EXPECT_EQ(fake_r::console(), "SimulateIslandModel: not enough memory... the run was stopped\n");
  EXPECT_FALSE(fixtures::file_exists("sim_stats.out"));
}

const AllocationCase allocation_cases[] = {
    {"node pools", single_deme(1, 1, 1 << 23), true},
    {"locus array", single_deme(1, 1 << 24, 2), true},
    {"pools beyond physical memory", single_deme(1, 1, 1 << 28), false},
    {"locus array beyond physical memory", single_deme(1, INT_MAX, 2), false},
};

INSTANTIATE_TEST_SUITE_P(IslandRun, IslandRunAllocation, ::testing::ValuesIn(allocation_cases),
                         fixtures::CaseName());

// GetRNGstate must come before the arguments are read: values that change
// during that call are the ones the run uses. Read early, each of the
// first values would give another result.
TEST_F(IslandRunTest, ArgumentsAreReadAfterTheRandomStateIsFetched) {
  fixtures::write_file("prior_val.in", "1 2\n3 4\n");
  const IslandArgs plain = {2, 0, 3, 1, 2, 3};
  run(plain);
  const std::string expected = table_contents();
  ASSERT_NE(expected, "");

  reset_fake_r();
  unlink("sim_stats.out");
  IslandArgs args = {7, 9, 0, -1, 0, 0};
  run(args, [&] { args = plain; });
  EXPECT_EQ(fake_r::console(), "");
  EXPECT_EQ(table_contents(), expected);
}

TEST_F(IslandRunTest, OnlyFirstElementsAreReadAndNoneIsWritten) {
  const IslandArgs plain;
  fixtures::write_file("prior_val.in", "0.8 0.5\n2 1.5\n");
  run(plain);
  const std::string expected = table_contents();

  reset_fake_r();
  const std::vector<int> nsets = {plain.nsets, 5}, model = {plain.model, 9},
                         npop = {plain.npop, 0}, nloci = {plain.nloci, 100},
                         nsampled = {plain.nsampled, -1}, sample_size = {plain.sample_size, 0};
  const auto nsets_before = nsets, model_before = model, npop_before = npop,
             nloci_before = nloci, nsampled_before = nsampled, sample_size_before = sample_size;
  run(nsets.data(), model.data(), npop.data(), nloci.data(), nsampled.data(),
      sample_size.data());
  EXPECT_EQ(table_contents(), expected);
  EXPECT_EQ(fake_r::console(), "");
  EXPECT_EQ(nsets, nsets_before);
  EXPECT_EQ(model, model_before);
  EXPECT_EQ(npop, npop_before);
  EXPECT_EQ(nloci, nloci_before);
  EXPECT_EQ(nsampled, nsampled_before);
  EXPECT_EQ(sample_size, sample_size_before);
}

}  // namespace

// Ctrl-C: the run asks R every few thousand genes of genealogy and every few
// thousand events within one; at the first yes it stops through its normal
// exits (the checks of run() above: random state given back, files closed,
// pools freed), the lines already written stay and one message says so.
TEST_F(IslandRunTest, InterruptStopsTheRunKeepingEarlierLines) {
  // 4096 genes: R is asked before every locus, and within each genealogy.
  const IslandArgs args = {6, 0, 2, 2, 2, 2048};
  const DataSets sets = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
  fixtures::write_file("prior_val.in", prior_file_of(sets));
  fake_r::interrupt_at_question(8);
  run(args);
  EXPECT_EQ(fake_r::console(),
            "SimulateIslandModel: interrupted by the user... the run was interrupted; "
            "sim_stats.out keeps the lines written before\n");
  EXPECT_EQ(fake_r::interrupt_questions(), 8);
  const std::string table = table_contents();
  ASSERT_EQ(table.compare(0, strlen(HEADER), HEADER), 0);
  const long lines = std::count(table.begin(), table.end(), '\n');
  EXPECT_GE(lines, 1);
  EXPECT_LT(lines, 1 + static_cast<long>(sets.size()));
  EXPECT_EQ(table.back(), '\n');
}

TEST_F(IslandRunTest, InterruptBeforeTheFirstLocusLeavesTheHeaderOnly) {
  const IslandArgs args = {2, 0, 2, 2, 2, 2048};
  fixtures::write_file("prior_val.in", prior_file_of({{1, 1}, {1, 1}}));
  fake_r::interrupt_at_question(1);
  run(args);
  EXPECT_EQ(table_contents(), HEADER);
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  EXPECT_NE(fake_r::console().find("the run was interrupted"), std::string::npos);
}

// Asking draws nothing: with questions answered no, the table is the table of
// a run that never asks.
TEST_F(IslandRunTest, QuestionsAboutInterruptsChangeNoDraw) {
  const IslandArgs args = {2, 2, 3, 2, 2, 2048};
  fixtures::write_file("prior_val.in", prior_file_of({{0.5, 1}, {2, 0.3}}));
  run(args);
  const std::string asked = table_contents();
  const int drawn = fake_r::uniforms_drawn();
  EXPECT_GT(fake_r::interrupt_questions(), 4);
  reset_fake_r();
  EXPECT_EQ(asked, reference_table(args, {{0.5, 1}, {2, 0.3}}));
  EXPECT_EQ(fake_r::uniforms_drawn(), drawn);
}
