// Records shared by the drivers and workers of the two simulation runs, and
// the library's global state.
//
// The island-model statistics run works on IslandParams, the deme array of
// DemeRecord, GeneNode genealogies and LocusStats; the binary-marker run works
// on TreeParams, the population array of PopRecord and TreeNode genealogies.
// The two families have different field orders and are never mixed.
//
// Counts are 32-bit signed integers; rates, times and statistics are doubles.
#ifndef TARNWICK_COMMON_RECORDS_H
#define TARNWICK_COMMON_RECORDS_H

#include <stdio.h>

#include "common/status.h"

// Only the names of the library's interface are visible outside the shared
// object; everything else is built with hidden visibility.
#define TARNWICK_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// The island run takes six arguments and none of them says how many states
// the K-allele model has, so the driver writes this fixed value into every
// IslandParams it builds.
enum { DEFAULT_K_ALLELES = 10 };

typedef struct {
  int model;        // 0 infinite alleles, 1 K alleles, 2 stepwise
  int k_alleles;    // states of the K-allele model
  int npop;         // demes in the island
  int nloci;        // independent loci per data set
  int nsampled;     // sampled demes: always the first nsampled ones
  int nsets;        // data sets, one per line of the prior file
  int sample_size;  // genes sampled in each sampled deme
  double mig_rate;  // migration parameter of the current data set
  double mut_rate;  // mutation parameter of the current data set
} IslandParams;

typedef struct GeneNode {
  int allele;  // repeat count (stepwise) or allele label
  double time; // back from the sample; 0 for sampled genes
  struct GeneNode *parent;
  struct GeneNode *child[2];
} GeneNode;

typedef struct {
  int n_sampled;  // sample_size for the first nsampled demes, else 0
  int n_left;     // lineages left here when the last genealogy was done
  double mig_rate;
  GeneNode *nodes;      // pool: sampled genes first, then created nodes
  GeneNode **lineages;  // lineages currently in this deme
} DemeRecord;

typedef struct TreeNode {
  double time;
  int state;  // binary marker, 0 or 1
  struct TreeNode *parent;
  struct TreeNode *child[2];
} TreeNode;

typedef struct {
  int n_sampled;
  int n_left;
  double deme_size;
  double mig_rate;
  TreeNode *nodes;
  TreeNode **lineages;
} PopRecord;

typedef struct {
  double mut_rate;   // mutations per whole time unit of branch
  double deme_size;  // N, from the integer argument
  int sample_size;
  int npop;
  int nsampled;
  double mig_rate;
  int nrep;
} TreeParams;

// One locus, or (in the multilocus summary) the means over loci, with
// fst_num and fst_den summed rather than averaged.
typedef struct {
  int allele_min;
  int allele_max;
  double tot_nb_all;
  double avg_nb_all;
  double tot_het;
  double avg_het;
  double tot_Shannon;
  double avg_Shannon;  // a sum over sampled demes, not a mean
  double tot_var_sze;
  double avg_var_sze;
  double F_ST;
  double fst_num;
  double fst_den;
} LocusStats;

// Global state, owned by the routine that is running and meaningful only
// during one call.
extern TARNWICK_EXPORT DemeRecord *deme;
extern TARNWICK_EXPORT int k_iam;  // last infinite-alleles label issued
extern TARNWICK_EXPORT FILE *priorfile;
extern TARNWICK_EXPORT FILE *outfile;
extern TARNWICK_EXPORT PopRecord *population;
extern TARNWICK_EXPORT FILE *outputfile;

#ifdef __cplusplus
}
#endif

#endif
