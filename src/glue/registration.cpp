// Registration of the two .C routines and of the table engine's .Call
// routines with R. Dynamic lookup is switched off, so R reaches this library
// only through the tables below.
#include <R_ext/Rdynload.h>

#include "glue/calls.h"
#include "routines/routines.h"

namespace {

// R stores every routine as a generic function pointer; going through
// void (*)(void), the type that matches any function, says so explicitly.
template <typename Routine>
DL_FUNC as_dl_func(Routine *routine) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(routine));
}

const R_CMethodDef c_routines[] = {
    {"SimulateCoalescentTree", as_dl_func(SimulateCoalescentTree), 7, nullptr},
    {"SimulateIslandModel", as_dl_func(SimulateIslandModel), 6, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The table engine, beside the .C table; its names stay out of the dynamic
// symbol table.
const R_CallMethodDef call_routines[] = {
    {"tarnwick_simulate_table", as_dl_func(tarnwick_simulate_table), 9},
    {"tarnwick_format_table", as_dl_func(tarnwick_format_table), 1},
    {"tarnwick_memory_headroom", as_dl_func(tarnwick_memory_headroom), 0},
    {"tarnwick_island_stats", as_dl_func(tarnwick_island_stats), 3},
    {"tarnwick_run_tree", as_dl_func(tarnwick_run_tree), 7},
    {"tarnwick_simulate_snp_table", as_dl_func(tarnwick_simulate_snp_table), 8},
    {"tarnwick_snp_statistics", as_dl_func(tarnwick_snp_statistics), 5},
    {"tarnwick_migration_problems", as_dl_func(tarnwick_migration_problems), 4},
    {"tarnwick_interrupt_error", as_dl_func(tarnwick_interrupt_error), 0},
    {nullptr, nullptr, 0},
};

}  // namespace

void R_init_Tarnwick(DllInfo *dll) {
  R_registerRoutines(dll, c_routines, call_routines, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
