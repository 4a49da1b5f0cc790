// The table engine asks R for an interrupt between loci, not only inside
// long genealogies: a table of many small loci (one coalescence each, far
// fewer events than the event loop's own spacing of questions) must still
// stop when the user interrupts, at the locus where the work since the last
// question reached WORK_BETWEEN_INTERRUPT_CHECKS genes.
#include <gtest/gtest.h>

#include <vector>

#include "common/interrupts.h"
#include "engine/engine.h"
#include "support/fake_r.h"

namespace {

struct SmallLoci {
  std::vector<int> sizes;
  std::vector<double> mutation;
  std::vector<double> migration;
  EngineTable table = {};

  // `sets` rows of `nloci` loci, each two genes of the one deme.
  SmallLoci(int sets, int nloci)
      : sizes(static_cast<size_t>(nloci), 2), mutation(static_cast<size_t>(sets), 1.0),
        migration(static_cast<size_t>(sets), 0.0) {
    table.model = 0;
    table.k_alleles = 10;
    table.npop = 1;
    table.nsampled = 1;
    table.nloci = nloci;
    table.sizes = sizes.data();
    table.rule = BRANCH_EXACT;
    table.nsets = sets;
    table.mutation = mutation.data();
    table.migration = migration.data();
  }
};

// Under the exact rule every branch of a locus asks for one Poisson deviate:
// two per locus of two genes.
int loci_simulated() { return static_cast<int>(fake_r::poisson_means().size()) / 2; }

TEST(EngineInterrupts, AskedBetweenLociAndStopsAtTheLocusWhereTheWorkAddsUp) {
  // The question comes before the locus whose two genes bring the work to
  // WORK_BETWEEN_INTERRUPT_CHECKS, so the loci before it are simulated.
  const int loci_before_question = WORK_BETWEEN_INTERRUPT_CHECKS / 2 - 1;
  struct Case {
    const char *name;
    int sets, nloci, row;
  };
  for (const Case c : {Case{"one row", 1, 3 * WORK_BETWEEN_INTERRUPT_CHECKS / 4, 0},
                       Case{"in the second row", 2, WORK_BETWEEN_INTERRUPT_CHECKS / 3, 1}}) {
    SCOPED_TRACE(c.name);
    SmallLoci loci(c.sets, c.nloci);
    std::vector<double> stats(static_cast<size_t>(c.sets) * ENGINE_TABLE_COLUMNS, -1);
    const EngineOutputs outputs = {stats.data(), nullptr, nullptr, nullptr};
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(21u);
    fake_r::interrupt_at_question(1);
    const EngineOutcome outcome = engine_simulate(&loci.table, &outputs);
    EXPECT_EQ(outcome.status, STATUS_INTERRUPTED);
    EXPECT_EQ(outcome.row, c.row);
    EXPECT_EQ(fake_r::interrupt_questions(), 1);
    EXPECT_EQ(loci_simulated(), loci_before_question);
  }
}

TEST(EngineInterrupts, AnUninterruptedTableAsksOnceEveryStretchOfWork) {
  const int nloci = 5 * WORK_BETWEEN_INTERRUPT_CHECKS / 4;  // 2.5 stretches of genes
  SmallLoci loci(1, nloci);
  std::vector<double> stats(ENGINE_TABLE_COLUMNS, -1);
  const EngineOutputs outputs = {stats.data(), nullptr, nullptr, nullptr};
  fake_r::reset();
  fake_r::use_pseudo_random_uniforms(22u);
  const EngineOutcome outcome = engine_simulate(&loci.table, &outputs);
  EXPECT_EQ(outcome.status, STATUS_OK);
  EXPECT_EQ(fake_r::interrupt_questions(), 2);
  EXPECT_EQ(loci_simulated(), nloci);
}

// R checks the limits of setTimeLimit() where it checks for Ctrl-C: the
// error of a limit reached ends the question as an interrupt does, and the
// run stops alike, but R must be told it was that error (once), so that it
// raises it instead of an interrupt. An interrupt after such an error is an
// interrupt again.
TEST(EngineInterrupts, AnErrorAnsweringTheQuestionStopsTheRunAndIsToldOnce) {
  const int nloci = 3 * WORK_BETWEEN_INTERRUPT_CHECKS / 4;
  struct Case {
    const char *name;
    const char *error;  // null: an interrupt answers the question
  };
  for (const Case c : {Case{"a time limit", "reached elapsed time limit"},
                       Case{"an interrupt after it", nullptr},
                       Case{"the same limit again", "reached elapsed time limit"}}) {
    SCOPED_TRACE(c.name);
    SmallLoci loci(1, nloci);
    std::vector<double> stats(ENGINE_TABLE_COLUMNS, -1);
    const EngineOutputs outputs = {stats.data(), nullptr, nullptr, nullptr};
    fake_r::reset();
    fake_r::use_pseudo_random_uniforms(23u);
    if (c.error == nullptr) {
      fake_r::interrupt_at_question(1);
    } else {
      fake_r::error_at_question(1, c.error);
    }
    const EngineOutcome outcome = engine_simulate(&loci.table, &outputs);
    EXPECT_EQ(outcome.status, STATUS_INTERRUPTED);
    const char *message = interrupt_error_message();
    if (c.error == nullptr) {
      EXPECT_EQ(message, nullptr);
    } else {
      ASSERT_NE(message, nullptr);
      EXPECT_STREQ(message, c.error);
      EXPECT_EQ(interrupt_error_message(), nullptr);
    }
  }
}

// A question that R answers without stopping leaves the record of the
// error that stopped the run before it for R to read.
TEST(EngineInterrupts, AQuestionAnsweredWithoutStopKeepsTheErrorOfTheStop) {
  InterruptCheck stopped = {0, 0};
  InterruptCheck later = {0, 0};
  fake_r::reset();
  fake_r::error_at_question(1, "reached CPU time limit");
  EXPECT_TRUE(interrupt_requested(&stopped));
  fake_r::interrupt_at_question(0);
  EXPECT_FALSE(interrupt_requested(&later));
  const char *message = interrupt_error_message();
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, "reached CPU time limit");
}

}  // namespace
