// The routines R calls through .C.
#ifndef TARNWICK_ENTRY_ROUTINES_H
#define TARNWICK_ENTRY_ROUTINES_H

#include <R_ext/Rdynload.h>

#include "common/records.h"

#ifdef __cplusplus
extern "C" {
#endif

TARNWICK_EXPORT void R_init_Tarnwick(DllInfo *dll);

TARNWICK_EXPORT void SimulateIslandModel(const int *nsets, const int *model,
                                         const int *npop, const int *nloci,
                                         const int *nsampled,
                                         const int *sample_size);

TARNWICK_EXPORT void SimulateCoalescentTree(const int *npop,
                                            const int *deme_size,
                                            const double *mig_rate,
                                            const double *mut_rate,
                                            const int *nsampled,
                                            const int *sample_size,
                                            const int *nrep);

// The runs of the two routines, between their GetRNGstate and PutRNGstate,
// with why they stopped: every problem also has its message on the console.
Status run_island_model(IslandParams params);
Status run_coalescent_tree(TreeParams params);

#ifdef __cplusplus
}
#endif

#endif
