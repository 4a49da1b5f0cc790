// WriteOutputs: the binary-marker run's line of state-0 counts, one field per
// sampled deme.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/records.h"
#include "statistics/statistics.h"
#include "support/case_names.h"
#include "support/fixtures.h"

namespace {

struct WriterCase {
  const char *what;
  std::vector<int> sampled;          // n_sampled per deme
  // An inner list may run past that deme's n_sampled: sampled {2} with states {0, 1, 0} expects 1,
  // as the third gene is not counted.
  std::vector<std::vector<int>> states;  // of the sampled genes, deme by deme
  // Set apart from the vector sizes, so a case can ask for fewer demes than it builds, or for zero
  // or less.
  int nsampled;
  std::string line;
};

// GoogleTest prints a failing parameter through this operator, giving the description instead of
// raw bytes.
std::ostream &operator<<(std::ostream &out, const WriterCase &c) { return out << c.what; }

class WriteOutputsLine : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriteOutputsLine, CountsStateZeroGenesOfTheSampledDemes) {
  const WriterCase &c = GetParam();
  fixtures::TreeDemes demes(c.sampled, 10, 0.5);
  for (size_t d = 0; d < c.states.size(); ++d)
    for (size_t i = 0; i < c.states[d].size(); ++i) population[d].nodes[i].state = c.states[d][i];
  TreeParams params = demes.params();
  params.nsampled = c.nsampled;
  EXPECT_EQ(fixtures::written_to(outputfile, [&] { WriteOutputs(params); }), c.line);
}

// Must stay above writer_cases, which copies it during in-order initialisation.
const std::vector<int> ten_zeros(10, 0);
// Counts are right-aligned to eight characters, each followed by a tab, even the last: 3 takes
// seven spaces, 10 takes six.
const WriterCase writer_cases[] = {
    {"counts 3 and 10", {3, 10}, {{0, 0, 0}, ten_zeros}, 2, "       3\t      10\t\n"},
    {"state 1 is not counted", {3, 2}, {{1, 0, 1}, {1, 1}}, 2, "       1\t       0\t\n"},
    {"only the sampled demes", {2, 2, 0}, {{0, 0}, {0, 1}}, 1, "       2\t\n"},
    {"only the sampled genes of a pool", {2}, {{0, 1, 0}}, 1, "       1\t\n"},
    {"no sampled deme", {2}, {{0, 0}}, 0, "\n"},
    {"negative sampled count", {2}, {{0, 0}}, -1, "\n"},
};

INSTANTIATE_TEST_SUITE_P(TreeTable, WriteOutputsLine, ::testing::ValuesIn(writer_cases),
                         fixtures::CaseName());

}  // namespace
