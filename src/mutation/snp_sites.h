// Infinite-sites mutations: every mutation on a genealogy is a new segregating
// site, carried by the genes below its branch. For SNP loci.
#ifndef TARNWICK_MUTATION_SNP_SITES_H
#define TARNWICK_MUTATION_SNP_SITES_H

#include "common/buffer.h"
#include "common/records.h"
#include "common/status.h"

// Which sites of a locus are kept: every mutation (a locus is a stretch of
// sequence without recombination), or one of the sites that pass the
// minor-allele-frequency filter, each with the same chance (one SNP per
// unlinked locus, as RAD data are used).
enum SnpSiteMode { SNP_ALL_SITES = 0, SNP_ONE_SITE = 1 };

// The sample of one locus: its genes are pool[0 ... genes - 1], the
// `present` typed demes one after the other (counts[j] genes of sampled deme
// design_demes[j]); the genealogy's other nodes follow them in the order they
// were made, so that every node comes after its children.
struct SnpLocus {
  GeneNode *pool;
  int genes;
  int present;
  const int *counts;
  const int *design_demes;
  int sampled;  // sampled demes: the width of a row of carriers
};

// Where the sites of a row go, and the scratch of the placer.
struct SnpSites {
  tarnwick::Buffer<int> carriers;  // site after site, `sampled` counts each
  tarnwick::Buffer<int> locus;     // the locus of each site
  int count = 0;
  tarnwick::Buffer<int> below;     // genes below each node
  tarnwick::Buffer<int> tip_deme;  // sampled deme of each gene
  tarnwick::Buffer<GeneNode *> stack;
};

// Throws the mutations of one locus of mutation parameter `theta` on its
// genealogy (branch length times theta: the exact rule) and appends the sites
// it keeps, with locus index `locus`. SNP_ALL_SITES draws one Poisson count
// per branch, branch by branch in the order of the nodes below them; a branch
// with k mutations gives k sites alike. SNP_ONE_SITE draws one Poisson count
// of the sites that pass the filter (theta times the length of the branches
// whose minor side passes it) and, when it is at least 1, one uniform that
// picks the branch of the kept site with chance proportional to its length.
// Under SNP_ONE_SITE every gene's allele is set: 1 below the kept site, 0
// elsewhere. *kept says how many sites passing the filter the locus holds.
// The genealogy's links are left as they are.
Status place_snp_sites(const SnpLocus &locus, double theta, SnpSiteMode mode, double maf,
                             int locus_index, SnpSites *sites, int *kept);

// Clears the links of the locus's 2n - 1 nodes, as the builder needs them.
void clear_snp_genealogy(const SnpLocus &locus);

#endif
