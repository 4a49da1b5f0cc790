// The prior file "prior_val.in": the checking pass that accepts or refuses
// the whole file with one message, and the value pass that hands out the two
// numbers of one data set at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "routines/prior_file.h"
#include "support/case_names.h"
#include "support/fake_r.h"
#include "support/fixtures.h"
#include "support/routine_checks.h"

using namespace std::string_literals;

namespace {

// The frame shared by the refusals of a file's content. The builders below fill it in, so a change
// of wording in the reader needs a change in one place here.
std::string prior_message(const std::string &problem) {
  return "prior_val.in: " + problem + "... Please check the prior file\n";
}
std::string at_line(const std::string &before, int line, const std::string &after = "") {
  return prior_message(before + " at line no. " + std::to_string(line) + after);
}
std::string unexpected_character(int line) { return at_line("unexpected character", line); }
std::string too_many_columns(int line) {
  return at_line("the number of columns", line, " is larger than expected");
}
std::string too_few_columns(int line) {
  return at_line("the number of columns", line, " is lower than expected");
}
// The number in parentheses is the count of lines found, not the count expected. With nsets at -1
// even an empty file has too many, and the message says 0.
std::string too_many_lines(int lines) {
  return prior_message("the number of lines (" + std::to_string(lines) +
                       ") is larger than expected");
}
std::string too_few_lines(int lines) {
  return prior_message("the number of lines (" + std::to_string(lines) +
                       ") is lower than expected");
}
// The mutation parameter is judged before the migration parameter, so "-1 -1" gives this message
// alone. The words inf and nan are read as numbers and refused here, not as unexpected characters.
std::string bad_mutation(int line) {
  return at_line("the mutation parameter", line, " is negative or not finite");
}
std::string bad_migration(int line) {
  return at_line("the migration parameter", line, " is negative or not finite");
}
// Without migration, lineages in different demes could never meet. A 0 is therefore refused only
// when more than one deme is sampled; with one sampled deme out of three it is accepted.
std::string no_migration(int line) {
  return at_line("the migration parameter", line, " is 0 while several demes are sampled");
}
// This refusal concerns a value that is itself a finite double: 1e308 is refused for the sample of
// run_settings, while 1e300 passes.
std::string migration_too_large(int line) {
  return at_line("the migration parameter", line, " is too large for the sample");
}
std::string nowhere_to_migrate(int line) {
  return at_line("the migration parameter", line,
                 " is positive while the island has a single deme");
}

// Besides being the expected console text, this value tells CheckingPass which outcome to require.
// The comparison there is with a std::string, so it goes by content and not by address.
const char ACCEPTED[] = "";
// Printed by the value pass, once for each number it cannot read and once for a pair it reads but
// cannot use.
const char STOPPED[] = "STOPPED: problem reading prior file...\n";

// By default both demes of a two-deme island are sampled, so a case that needs a migration
// parameter of 0 to pass must give its own npop and nsampled.
IslandParams run_settings(int nsets, int npop = 2, int nsampled = 2) {
  IslandParams params = {};
  params.nsets = nsets;
  params.npop = npop;
  params.nsampled = nsampled;
  params.sample_size = 3;
  params.k_alleles = DEFAULT_K_ALLELES;
  return params;
}

// Common ground of both passes, which share the open file through the global priorfile:
// check_prior_file leaves it open on success and read_prior_values goes on from there.
class PriorFileTest : public ::testing::Test {
 protected:
  // priorfile starts out null, so that finding it null after a refusal says something about this
  // test's check. The descriptors are counted last, after directory_ has been constructed, so
  // whatever that holds open is in the baseline.
  void SetUp() override {
    fake_r::reset();
    priorfile = nullptr;
    descriptors_before_ = fixtures::open_descriptor_count();
  }
  // Runs after refusals too, when priorfile is null. It comes before directory_ is destroyed, so
  // an accepted file is closed by then.
  void TearDown() override { close_prior_file(); }
  // Descriptors the check left open beyond those at the start of the test.
  int descriptors_left_open() const {
    return fixtures::open_descriptor_count() - descriptors_before_;
  }

  fixtures::TemporaryDirectory directory_;
  int descriptors_before_ = 0;
};

struct CheckCase {
  const char *what;
  // A std::string and not a C string, because some cases hold NUL bytes that must reach the file.
  std::string bytes;
  IslandParams params;
  std::string console;  // ACCEPTED, or the one message of the refusal
};

// GoogleTest prints a parameter through this operator when a case fails; without it the output
// would be a dump of the object's bytes.
std::ostream &operator<<(std::ostream &out, const CheckCase &c) { return out << c.what; }

class CheckingPass : public PriorFileTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckingPass, AcceptsOrRefusesWithExactlyOneMessage) {
  const CheckCase &c = GetParam();
  fixtures::write_file("prior_val.in", c.bytes);
  const Status accepted = check_prior_file(c.params);
  EXPECT_EQ(fake_r::console(), c.console);
  // An accepted file must stay open for the value pass, which accounts for exactly one more
  // descriptor. A refused one must be closed and its pointer cleared.
  if (c.console == ACCEPTED) {
    EXPECT_EQ(accepted, STATUS_OK);
    EXPECT_NE(priorfile, nullptr);
    EXPECT_EQ(descriptors_left_open(), 1);
  } else {
    EXPECT_EQ(accepted, STATUS_BAD_SETTINGS);
    EXPECT_EQ(priorfile, nullptr);
    EXPECT_EQ(descriptors_left_open(), 0);
  }
}

// Only lines with a line end count: "1 2\n3 4" is one line, accepted for one data set and too
// short for two. Glued numbers split where a new one can begin, so "0.5.25" is 0.5 and .25, while
// "1-2" is 1 and -2 and fails on its migration parameter. Literals with a NUL need the s suffix,
// since a plain one would end there. The 0xFF literal is split in two because a hex escape would
// take the following 3 as another digit.
const CheckCase check_cases[] = {
    // Line ends and white space.
    {"line feeds", "1 2\n3 4\n5 6\n", run_settings(3), ACCEPTED},
    {"carriage return line feeds", "1 2\r\n3 4\r\n5 6\r\n", run_settings(3), ACCEPTED},
    {"mixed line ends", "1 2\r\n3 4\n", run_settings(2), ACCEPTED},
    {"spaces and tabs around numbers", " \t1.5 \t 0.25\t \n\t2  3 \r\n", run_settings(2),
     ACCEPTED},
    {"signs, exponents, decimal points", "+1e-3 2.5E+1\n.5 7.\n", run_settings(2), ACCEPTED},
    {"blank lines at start, middle and end", "\n  \n1 2\n\t\n\r\n3 4\n \n\n", run_settings(2),
     ACCEPTED},
    {"blank lines are not counted", "\n\n1 2\n\n", run_settings(2), too_few_lines(1)},
    {"line numbers skip blank lines", "\n\n1 2\n \n\n3\n", run_settings(2), too_few_columns(2)},

    // A last line without its line end is read only for unexpected characters.
    {"last line end missing", "1 2\n3 4", run_settings(2), too_few_lines(1)},
    {"last line end missing, one set fewer", "1 2\n3 4", run_settings(1), ACCEPTED},
    {"unended last line of one number", "1 2\n3", run_settings(1), ACCEPTED},
    {"unended last line of three numbers", "1 2\n3 4 5", run_settings(1), ACCEPTED},
    {"unended last line of unusable values", "1 2\n-1 -1", run_settings(1), ACCEPTED},
    {"letter on an unended last line", "1 2\nx", run_settings(1), unexpected_character(2)},

    // Columns.
    {"one column", "1 2\n3\n", run_settings(2), too_few_columns(2)},
    {"three columns", "1 2 3\n4 5\n", run_settings(2), too_many_columns(1)},
    {"three columns where two lines are expected", "1 2\n3 4 5\n", run_settings(1),
     too_many_columns(2)},

    // Characters that cannot begin or continue a number.
    {"letter", "1 2\nx 2\n", run_settings(2), unexpected_character(2)},
    {"comma", "1,2\n", run_settings(1), unexpected_character(1)},
    {"letter glued to a number", "1.5x 2\n", run_settings(1), unexpected_character(1)},
    {"NUL byte in the middle", "1 2\n3\0 4\n5 6\n"s, run_settings(3), unexpected_character(2)},
    {"NUL byte where a number begins", "1 2\n\0\n"s, run_settings(2), unexpected_character(2)},
    {"0xFF byte where a number begins", "1 2\n\xff" "3 4\n", run_settings(2),
     unexpected_character(2)},
    {"0xFF byte after a number", "1\xff 2\n", run_settings(1), unexpected_character(1)},

    // A character that begins a number ends the one before it.
    {"minus sign glues two numbers", "1-2\n", run_settings(1), bad_migration(1)},
    {"plus sign glues two numbers", "1+2\n", run_settings(1), ACCEPTED},
    {"second decimal point glues two numbers", "0.5.25\n", run_settings(1), ACCEPTED},
    {"three numbers glued by signs", "1-2+3\n", run_settings(1), too_many_columns(1)},

    // White space other than space and tab joins a line to the next.
    {"bare carriage return", "1 2\r3 4\n", run_settings(2), too_many_columns(1)},
    {"bare carriage return between the two numbers", "1\r2\n", run_settings(1), ACCEPTED},
    {"carriage return before another", "1 2\r\r\n3 4\n", run_settings(2), too_many_columns(1)},
    {"vertical tab", "1 2\v3 4\n", run_settings(2), too_many_columns(1)},
    {"form feed", "1 2\f3 4\n", run_settings(2), too_many_columns(1)},
    {"form feed between the two numbers", "1\f2\n", run_settings(1), ACCEPTED},

    // The number of lines.
    {"empty file, no data sets", "", run_settings(0), ACCEPTED},
    {"blank lines only, no data sets", "\n \r\n\t\n", run_settings(0), ACCEPTED},
    {"empty file, data sets expected", "", run_settings(2), too_few_lines(0)},
    {"one line too many", "1 2\n3 4\n", run_settings(1), too_many_lines(2)},
    {"empty file, negative nsets", "", run_settings(-1), too_many_lines(0)},
    {"good line, negative nsets", "1 2\n", run_settings(-3), too_many_lines(1)},

    // Values the run could not simulate, refused at their line.
    {"zero mutation parameter", "0 1\n", run_settings(1), ACCEPTED},
    {"negative mutation parameter", "1 2\n\n-0.5 1\n", run_settings(2), bad_mutation(2)},
    {"infinite mutation parameter", "inf 1\n", run_settings(1), bad_mutation(1)},
    {"mutation parameter not a number", "nan 1\n", run_settings(1), bad_mutation(1)},
    {"negative migration parameter", "1 2\n1 -1\n", run_settings(2), bad_migration(2)},
    {"infinite migration parameter", "1 inf\n", run_settings(1), bad_migration(1)},
    {"both parameters bad", "-1 -1\n", run_settings(1), bad_mutation(1)},
    {"no migration, two sampled demes", "1 2\n1 0\n", run_settings(2, 3, 2), no_migration(2)},
    {"no migration, one sampled deme of several", "1 0\n", run_settings(1, 3, 1), ACCEPTED},
    {"no migration, single deme", "1 0\n", run_settings(1, 1, 1), ACCEPTED},
    {"migration out of a single deme", "1 0.5\n", run_settings(1, 1, 1),
     nowhere_to_migrate(1)},
    {"migration rates beyond the largest double", "1 2\n1 1e308\n", run_settings(2),
     migration_too_large(2)},
    {"large migration rates that stay finite", "1 1e300\n", run_settings(1), ACCEPTED},

    // Reading stops at the first problem.
    {"first of several bad lines", "1 2\n3\n4 5 6\nx\n", run_settings(4), too_few_columns(2)},
    {"unexpected character before a bad line", "1 2\nx\n3\n", run_settings(3),
     unexpected_character(2)},
    {"bad value before a bad line", "1 -1\nx\n", run_settings(2), bad_migration(1)},
    {"columns checked before values", "1 -1 3\n", run_settings(1), too_many_columns(1)},
    {"bad line before a wrong count", "3\n", run_settings(5), too_few_columns(1)},
};

INSTANTIATE_TEST_SUITE_P(PriorFile, CheckingPass, ::testing::ValuesIn(check_cases),
                         fixtures::CaseName());

// No file is written first, so the fresh directory must not contain one. The status differs from
// that of a file that was read and refused.
TEST_F(PriorFileTest, MissingFileIsReportedWithNothingLeftOpen) {
  EXPECT_EQ(check_prior_file(run_settings(1)), STATUS_FILE_ERROR);
  EXPECT_EQ(fake_r::console(),
            "prior_val.in: file not found... Run the generate.prior() function first...\n");
  EXPECT_EQ(priorfile, nullptr);
  EXPECT_EQ(descriptors_left_open(), 0);
}

struct ValueCase {
  const char *what;
  std::string bytes;
  int nsets;
  // One pair for each data set, which can be fewer than the lines in the file: an unended last
  // line is never handed out.
  std::vector<std::pair<double, double>> values;  // (mutation, migration) per data set
};

std::ostream &operator<<(std::ostream &out, const ValueCase &c) { return out << c.what; }

class ValuePass : public PriorFileTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValuePass, HandsOutTheTwoNumbersOfEachCountedLineInOrder) {
  const ValueCase &c = GetParam();
  fixtures::write_file("prior_val.in", c.bytes);
  IslandParams params = run_settings(c.nsets);
  // The check has to come first, since it opens the file. The first read must still return the
  // first line, although the check has already read to the end.
  ASSERT_EQ(check_prior_file(params), STATUS_OK) << fake_r::console();
  for (const auto &[mutation, migration] : c.values) {
    ASSERT_EQ(read_prior_values(&params), STATUS_OK);
    EXPECT_EQ(params.mut_rate, mutation);
    EXPECT_EQ(params.mig_rate, migration);
  }
  // The same record is filled again for each data set, so a read may change the two rates and
  // nothing else.
  EXPECT_EQ(params.nsets, c.nsets);
  EXPECT_EQ(params.npop, 2);
  EXPECT_EQ(params.nsampled, 2);
  EXPECT_EQ(fake_r::console(), "");
}

// The results are compared exactly, so 3e-1 must give the same double as the literal 0.3. The 7 8
// of the second case has no line end and is left over after three reads.
const ValueCase value_cases[] = {
    {"plain lines", "1.5 2\n0.25 4\n", 2, {{1.5, 2}, {0.25, 4}}},
    {"blank lines, CR LF and an unended last line",
     "\n1.5 2\r\n\n  3e-1\t4\r\n5 6\n7 8",
     3,
     {{1.5, 2}, {0.3, 4}, {5, 6}}},
    {"numbers glued by a sign", "1+2\n3+4e-1\n", 2, {{1, 2}, {3, 0.4}}},
    {"a line joined by a bare carriage return", "0\r1\n", 1, {{0, 1}}},
};

INSTANTIATE_TEST_SUITE_P(PriorFile, ValuePass, ::testing::ValuesIn(value_cases),
                         fixtures::CaseName());

struct ChangedFileCase {
  const char *what;
  std::string changed_to;
  // Also the number of data sets before the damage: with 1, the line "1 2" is still read and the
  // next call fails.
  int good_reads;     // calls that still succeed
  std::string console;  // printed by the first call that fails
  double mutation;    // what that call leaves in the record
  double migration;
};

std::ostream &operator<<(std::ostream &out, const ChangedFileCase &c) { return out << c.what; }

class ChangedBetweenPasses : public PriorFileTest,
                             public ::testing::WithParamInterface<ChangedFileCase> {};

// The file is rewritten in place after the check, as another process could;
// the value pass reads it as it is then, not what the check buffered.
TEST_P(ChangedBetweenPasses, FailedReadsStopWithOneMessageEach) {
  const ChangedFileCase &c = GetParam();
  fixtures::write_file("prior_val.in", "1 2\n3 4\n");
  IslandParams params = run_settings(2);
  ASSERT_EQ(check_prior_file(params), STATUS_OK);
  fixtures::write_file("prior_val.in", c.changed_to);
  for (int k = 0; k < c.good_reads; ++k) ASSERT_EQ(read_prior_values(&params), STATUS_OK);
  // Values that no case contains, set just before the failing call, so that a field still holding
  // its own shows that the call did not write it.
  params.mut_rate = -100;
  params.mig_rate = -200;
  ASSERT_EQ(fake_r::console(), "");
  // Only failure is required here, whichever status reports it; the console and the record tell
  // the cases apart.
  EXPECT_NE(read_prior_values(&params), STATUS_OK);
  EXPECT_EQ(fake_r::console(), c.console);
  EXPECT_EQ(params.mut_rate, c.mutation);
  EXPECT_EQ(params.mig_rate, c.migration);
}

// With no number left to read, both reads fail: two messages and an untouched record. In "1 2\n3"
// the 3 is stored and only the migration parameter fails, hence one message and -200. Unusable
// values are stored before they are judged: after "inf 4" the record holds both infinity and 4.
const ChangedFileCase changed_cases[] = {
    {"emptied", "", 0, std::string(STOPPED) + STOPPED, -100, -200},
    {"shortened to one line", "1 2\n", 1, std::string(STOPPED) + STOPPED, -100, -200},
    {"shortened inside a line", "1 2\n3", 1, STOPPED, 3, -200},
    {"letter in place of a number", "1 2\n3 x\n", 1, STOPPED, 3, -200},
    {"negative migration parameter", "1 2\n3 -4\n", 1, STOPPED, 3, -4},
    {"infinite mutation parameter", "1 2\ninf 4\n", 1, STOPPED, INFINITY, 4},
    {"migration parameter beyond the sample's rates", "1 2\n3 1e308\n", 1, STOPPED, 3, 1e308},
};

INSTANTIATE_TEST_SUITE_P(PriorFile, ChangedBetweenPasses, ::testing::ValuesIn(changed_cases),
                         fixtures::CaseName());

}  // namespace
