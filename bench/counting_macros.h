// Forced first include (-include) of the benchmark-only counting build of the
// library: every random draw and every waiting-time logarithm of a run goes
// through a recording wrapper (draw_trace.cpp), so that the floor loop can
// replay exactly the draws of that run. The headers are pulled in here, before
// the macros, so that their own declarations keep the real names.
#ifndef TARNWICK_BENCH_COUNTING_MACROS_H
#define TARNWICK_BENCH_COUNTING_MACROS_H

#include <R_ext/Print.h>
#include <R_ext/Random.h>
#include <Rmath.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
#include <algorithm>
#include <cmath>
#include <vector>
extern "C" {
#endif
double tarnwick_bench_unif_rand(void);
double tarnwick_bench_rpois(double mu);
double tarnwick_bench_log(double x);
#ifdef __cplusplus
}
#endif

// The library leaves out Poisson calls of mean 0, which draw nothing; the
// floor makes them, as every deviate of the run is specified.
#define TARNWICK_COUNT_EVERY_POISSON 1
#define unif_rand tarnwick_bench_unif_rand
#define Rf_rpois tarnwick_bench_rpois
// Only the builders' files are compiled with this: their one logarithm per
// event turns a uniform into the exponential waiting time, which is part of
// making the draws. The statistics' logarithms are not.
#ifdef TARNWICK_BENCH_COUNT_LOG
#define log tarnwick_bench_log
#endif

#endif
