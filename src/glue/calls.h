// The .Call entry points, registered with R beside the .C routines
// (registration.cpp) but not exported.
#ifndef TARNWICK_GLUE_CALLS_H
#define TARNWICK_GLUE_CALLS_H

#define R_NO_REMAP
#include <Rinternals.h>

#ifdef __cplusplus
extern "C" {
#endif

// The statistics of a whole table: list(stats, loci, alleles, size_stats,
// status, row, message), the status by its name (status_name); see
// R/native.R for the arguments, read by name.
SEXP tarnwick_simulate_table(SEXP settings, SEXP sizes, SEXP mutation, SEXP migration,
                             SEXP gsm_p, SEXP rate_shape, SEXP gsm_shape, SEXP wanted,
                             SEXP model);

// The statistics of observed genes (observed_glue.cpp): `sizes` the demes x
// loci matrix of gene counts, `alleles` the genes locus after locus and deme
// after deme, `groups` the statistic groups wanted. list(loci, row, groups,
// status, message): the per-locus matrix (the nine of the table, fst_num,
// fst_den, the four size-range statistics), the row of the table (the nine
// and the four), the groups' columns, the status by name.
SEXP tarnwick_island_stats(SEXP sizes, SEXP alleles, SEXP groups);

// SimulateCoalescentTree's run, returning list(status) (routine_glue.cpp).
SEXP tarnwick_run_tree(SEXP npop, SEXP deme_size, SEXP mig_rate, SEXP mut_rate, SEXP nsampled,
                       SEXP sample_size, SEXP nrep);

// The table engine of SNP loci (snp_glue.cpp): list(stats, alleles, status,
// row, message); see R/snp.R for the arguments. `model` is NULL for the
// island, else a demographic model as for tarnwick_simulate_table.
SEXP tarnwick_simulate_snp_table(SEXP settings, SEXP sizes, SEXP mutation, SEXP migration,
                                 SEXP rate_shape, SEXP maf, SEXP want_alleles, SEXP model);

// The SNP statistics of observed sites (snp_glue.cpp), or NULL for arguments
// of the wrong shape or out of range.
SEXP tarnwick_snp_statistics(SEXP sizes, SEXP site_locus, SEXP carriers, SEXP groups, SEXP maf);

// The migration rule (genealogy/migration_rule.h) for every value of
// `migration` (double) at `npop` and `demes` (integers) and `lineages`
// (double): list(problem, words), the problem's name and the rule's words,
// NA where the value can be simulated; NULL for arguments of the wrong type
// (migration_glue.cpp).
SEXP tarnwick_migration_problems(SEXP migration, SEXP npop, SEXP demes, SEXP lineages);

// memory_headroom(""): bytes, Inf when nothing limits them (memory_glue.cpp).
SEXP tarnwick_memory_headroom(void);

// The lines of "sim_stats.out" for a statistics matrix, header first.
SEXP tarnwick_format_table(SEXP stats);

// The message of the R error that stopped the last interrupted run where it
// asked for an interrupt (a limit of setTimeLimit()), NULL for Ctrl-C; told
// once (interrupt_glue.cpp).
SEXP tarnwick_interrupt_error(void);

#ifdef __cplusplus
}
#endif

#endif
