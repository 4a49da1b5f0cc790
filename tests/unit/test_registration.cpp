// Registration of the .C routines and of the engine's .Call routines with R.
#include <gtest/gtest.h>

#include "glue/calls.h"
#include "routines/routines.h"
#include "support/fake_r.h"

// Runs R_init_Tarnwick against the fake R and inspects what it registered. Each test resets the
// fake, calls the hook, then reads the recorded tables by position, so reordering the registration
// tables breaks these checks even when the entries are right.
TEST(Registration, RegistersBothRoutinesAndTheEngineAndTurnsOffDynamicLookup) {
  fake_r::reset();
  R_init_Tarnwick(nullptr);
  const auto &routines = fake_r::registered_c_routines();
  // A fatal assertion, because the indexing below would run past the end of a shorter table.
  ASSERT_EQ(routines.size(), 2u);
  EXPECT_EQ(routines[0].name, "SimulateCoalescentTree");
  EXPECT_EQ(routines[0].num_args, 7);
  // With no type table, R can check the number of .C arguments but not their types, so callers
  // must convert them beforehand.
  EXPECT_FALSE(routines[0].has_types);
  EXPECT_EQ(routines[1].name, "SimulateIslandModel");
  EXPECT_EQ(routines[1].num_args, 6);
  EXPECT_FALSE(routines[1].has_types);
  EXPECT_FALSE(fake_r::other_routine_tables_registered());
  const auto &calls = fake_r::registered_call_routines();
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls[0].name, "tarnwick_simulate_table");
  EXPECT_EQ(calls[0].num_args, 9);
  // The routines have different signatures, so both sides are cast to one generic function pointer
  // type. The result is only compared here, not called.
  EXPECT_EQ(calls[0].routine, reinterpret_cast<void (*)()>(&tarnwick_simulate_table));
  EXPECT_EQ(calls[1].name, "tarnwick_format_table");
  EXPECT_EQ(calls[1].num_args, 1);
  EXPECT_EQ(calls[1].routine, reinterpret_cast<void (*)()>(&tarnwick_format_table));
  EXPECT_EQ(calls[2].name, "tarnwick_memory_headroom");
  EXPECT_EQ(calls[2].num_args, 0);
  EXPECT_EQ(calls[2].routine, reinterpret_cast<void (*)()>(&tarnwick_memory_headroom));
  EXPECT_EQ(calls[3].name, "tarnwick_island_stats");
  EXPECT_EQ(calls[3].num_args, 3);
  EXPECT_EQ(calls[3].routine, reinterpret_cast<void (*)()>(&tarnwick_island_stats));
  EXPECT_EQ(calls[4].name, "tarnwick_run_tree");
  EXPECT_EQ(calls[4].num_args, 7);
  EXPECT_EQ(calls[4].routine, reinterpret_cast<void (*)()>(&tarnwick_run_tree));
  EXPECT_EQ(calls[5].name, "tarnwick_simulate_snp_table");
  EXPECT_EQ(calls[5].num_args, 8);
  EXPECT_EQ(calls[5].routine, reinterpret_cast<void (*)()>(&tarnwick_simulate_snp_table));
  EXPECT_EQ(calls[6].name, "tarnwick_snp_statistics");
  EXPECT_EQ(calls[6].num_args, 5);
  EXPECT_EQ(calls[6].routine, reinterpret_cast<void (*)()>(&tarnwick_snp_statistics));
  EXPECT_EQ(calls[7].name, "tarnwick_migration_problems");
  EXPECT_EQ(calls[7].num_args, 4);
  EXPECT_EQ(calls[7].routine, reinterpret_cast<void (*)()>(&tarnwick_migration_problems));
  EXPECT_EQ(calls[8].name, "tarnwick_interrupt_error");
  EXPECT_EQ(calls[8].num_args, 0);
  EXPECT_EQ(calls[8].routine, reinterpret_cast<void (*)()>(&tarnwick_interrupt_error));
  // With dynamic lookup off, R resolves names only through the registered tables, so a routine
  // left out of them cannot be called by name.
  EXPECT_EQ(fake_r::use_dynamic_symbols_calls(), 1);
  EXPECT_FALSE(fake_r::dynamic_symbols_allowed());
}

// Each name must lead to its own routine: the two take different argument
// types, so a swap would read doubles as integers.
TEST(Registration, EachNameLeadsToItsRoutine) {
  fake_r::reset();
  R_init_Tarnwick(nullptr);
  const auto &routines = fake_r::registered_c_routines();
  ASSERT_EQ(routines.size(), 2u);
  // No name is read here: index 0 stands for SimulateCoalescentTree only because the test above
  // pins that name to that position.
  EXPECT_EQ(routines[0].routine, reinterpret_cast<void (*)()>(&SimulateCoalescentTree));
  EXPECT_EQ(routines[1].routine, reinterpret_cast<void (*)()>(&SimulateIslandModel));
}
