// Compile-time checks of what the library's interface fixes about its data:
// counts are 32-bit signed integers, rates and statistics are IEEE 754
// doubles, and the fields of the shared records come in their given order.
// A platform or an edit that breaks one of these fails here, at build time.
//
// The file sits at the top of src/, beside the subsystem folders, because it
// concerns the records of every subsystem (and R's package check expects a
// source file there).
#include <cstddef>
#include <limits>

#include "common/records.h"

static_assert(sizeof(int) == 4 && std::numeric_limits<int>::is_signed,
              "counts and alleles are 32-bit signed integers");
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559,
              "rates, times and statistics are IEEE 754 doubles");

static_assert(offsetof(IslandParams, model) < offsetof(IslandParams, k_alleles) &&
                  offsetof(IslandParams, k_alleles) < offsetof(IslandParams, npop) &&
                  offsetof(IslandParams, npop) < offsetof(IslandParams, nloci) &&
                  offsetof(IslandParams, nloci) < offsetof(IslandParams, nsampled) &&
                  offsetof(IslandParams, nsampled) < offsetof(IslandParams, nsets) &&
                  offsetof(IslandParams, nsets) < offsetof(IslandParams, sample_size) &&
                  offsetof(IslandParams, sample_size) < offsetof(IslandParams, mig_rate) &&
                  offsetof(IslandParams, mig_rate) < offsetof(IslandParams, mut_rate),
              "IslandParams keeps its field order");
static_assert(offsetof(GeneNode, allele) < offsetof(GeneNode, time) &&
                  offsetof(GeneNode, time) < offsetof(GeneNode, parent) &&
                  offsetof(GeneNode, parent) < offsetof(GeneNode, child),
              "GeneNode keeps its field order");
static_assert(offsetof(TreeNode, time) < offsetof(TreeNode, state) &&
                  offsetof(TreeNode, state) < offsetof(TreeNode, parent) &&
                  offsetof(TreeNode, parent) < offsetof(TreeNode, child),
              "TreeNode keeps its field order: time before state");
static_assert(offsetof(TreeParams, mut_rate) < offsetof(TreeParams, deme_size) &&
                  offsetof(TreeParams, deme_size) < offsetof(TreeParams, sample_size) &&
                  offsetof(TreeParams, sample_size) < offsetof(TreeParams, npop) &&
                  offsetof(TreeParams, npop) < offsetof(TreeParams, nsampled) &&
                  offsetof(TreeParams, nsampled) < offsetof(TreeParams, mig_rate) &&
                  offsetof(TreeParams, mig_rate) < offsetof(TreeParams, nrep),
              "TreeParams keeps its field order");
static_assert(offsetof(LocusStats, allele_min) < offsetof(LocusStats, allele_max) &&
                  offsetof(LocusStats, allele_max) < offsetof(LocusStats, tot_nb_all) &&
                  offsetof(LocusStats, tot_nb_all) < offsetof(LocusStats, avg_nb_all) &&
                  offsetof(LocusStats, avg_nb_all) < offsetof(LocusStats, tot_het) &&
                  offsetof(LocusStats, tot_het) < offsetof(LocusStats, avg_het) &&
                  offsetof(LocusStats, avg_het) < offsetof(LocusStats, tot_Shannon) &&
                  offsetof(LocusStats, tot_Shannon) < offsetof(LocusStats, avg_Shannon) &&
                  offsetof(LocusStats, avg_Shannon) < offsetof(LocusStats, tot_var_sze) &&
                  offsetof(LocusStats, tot_var_sze) < offsetof(LocusStats, avg_var_sze) &&
                  offsetof(LocusStats, avg_var_sze) < offsetof(LocusStats, F_ST) &&
                  offsetof(LocusStats, F_ST) < offsetof(LocusStats, fst_num) &&
                  offsetof(LocusStats, fst_num) < offsetof(LocusStats, fst_den),
              "LocusStats keeps its field order");
