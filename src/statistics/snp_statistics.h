// The statistics of SNP data (infinite-sites loci) for one data set, simulated
// or observed: segregating sites, pairwise differences, Tajima's D,
// heterozygosity, monomorphic loci, Hudson's F_ST, Nei's standard distance,
// folded site-frequency spectra and the f3 and f4 statistics. They read the
// data through a view of plain arrays, the carriers of one allele of every
// site in every sampled deme, so the engine and observed data take one path.
#ifndef TARNWICK_STATISTICS_SNP_STATISTICS_H
#define TARNWICK_STATISTICS_SNP_STATISTICS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The groups, as bits of one request.
enum SnpGroup {
  SNP_POOLED = 1,     // "snp": the pooled statistics
  SNP_DEME = 2,       // "deme": per sampled deme
  SNP_PAIR = 4,       // "pair": per pair of sampled demes
  SNP_SFS = 8,        // "sfs": the binned folded spectrum of the pooled sample
  SNP_JOINT_SFS = 16, // "joint_sfs": the binned joint spectrum of each pair
  SNP_F3 = 32,        // "f3": f3(C; A, B) for every deme C and pair A, B without it
  SNP_F4 = 64         // "f4": the three f4 of every four demes
};
enum {
  SNP_ALL_GROUPS = 127,
  SNP_POOLED_STATISTICS = 9,
  SNP_DEME_STATISTICS = 4,
  SNP_PAIR_STATISTICS = 3,
  SNP_SFS_BINS = 10,   // minor-allele frequency bins of width 1/20
  SNP_JOINT_BINS = 3   // allele-frequency bins of each deme of a pair, of width 1/3
};

// One data set. A locus is a stretch of sequence without recombination (all
// its sites share one genealogy), or one SNP; every site belongs to one locus.
typedef struct {
  int demes;              // sampled demes
  int nloci;
  const int *sizes;       // demes x nloci, column-major: genes of deme d typed at locus l
  int nsites;
  const int *site_locus;  // [nsites]: the locus of each site, non-decreasing
  const int *carriers;    // nsites x demes, site after site: genes carrying allele 1
  // A site counts as segregating when its minor allele, in the pooled sample
  // of its locus, is carried by at least one gene and by a share of at least
  // `maf` of the genes (the minor-allele-frequency filter of the data).
  double maf;
} SnpData;

// Columns of the requested groups for `demes` sampled demes.
size_t snp_columns(int groups, int demes);

// Whether a site with `minor` copies of its minor allele among `genes`
// passes the filter: the one rule of the statistics and the placer.
int snp_site_segregates(int minor, int genes, double maf);

// The columns of `groups` into out[c * stride]; 0 when memory runs out.
int snp_statistics(const SnpData *data, int groups, double *out, size_t stride);

#ifdef __cplusplus
}
#endif

#endif
