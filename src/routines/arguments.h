// The checks of the sample arguments that both .C routines make before
// anything is simulated, each refusal one message naming the routine.
#ifndef TARNWICK_ROUTINES_ARGUMENTS_H
#define TARNWICK_ROUTINES_ARGUMENTS_H

#ifdef __cplusplus
extern "C" {
#endif

// npop >= 1, 1 <= nsampled <= npop, sample_size >= 1, and a node pool of
// 2 * sample_size * nsampled - 1 entries that an int can count.
int sample_arguments_valid(const char *routine, int npop, int nsampled, int sample_size);

// Capacity of every node pool and lineage array: 2n - 1 for a sample of n.
int pool_capacity(int nsampled, int sample_size);

#ifdef __cplusplus
}
#endif

#endif
