// Infinite-sites placement of SNP loci.
//
// A mutation on the branch above node v makes a new site whose allele 1 the
// genes below v carry. The number of genes below every node comes from one
// pass over the nodes in the order they were made (children first), which is
// what the minor-allele-frequency filter reads; the carriers of each deme are
// counted only for the nodes that hold a site.
#include "mutation/snp_sites.h"

#include <R_ext/Random.h>
#include <Rmath.h>
#include <limits.h>
#include <math.h>

#include "statistics/snp_statistics.h"

namespace {

int node_index(const SnpLocus &locus, const GeneNode *node) {
  return static_cast<int>(node - locus.pool);
}

bool count_below(const SnpLocus &locus, SnpSites *sites) {
  const size_t nodes = 2 * static_cast<size_t>(locus.genes) - 1;
  if (!sites->below.resize(nodes) || !sites->tip_deme.resize(static_cast<size_t>(locus.genes)) ||
      !sites->stack.resize(nodes))
    return false;
  int gene = 0;
  for (int j = 0; j < locus.present; ++j)
    for (int i = 0; i < locus.counts[j]; ++i) sites->tip_deme[static_cast<size_t>(gene++)] = locus.design_demes[j];
  for (size_t v = 0; v < nodes; ++v) {
    const GeneNode &node = locus.pool[v];
    sites->below[v] = node.child[0] == nullptr
                          ? 1
                          : sites->below[static_cast<size_t>(node_index(locus, node.child[0]))] +
                                sites->below[static_cast<size_t>(node_index(locus, node.child[1]))];
  }
  return true;
}

bool branch_passes(const SnpLocus &locus, const SnpSites &sites, size_t v, double maf) {
  const GeneNode &node = locus.pool[v];
  if (node.parent == nullptr) return false;
  const int below = sites.below[v];
  const int minor = below < locus.genes - below ? below : locus.genes - below;
  return snp_site_segregates(minor, locus.genes, maf) != 0;
}

double branch_length(const GeneNode &node) { return node.parent->time - node.time; }

// One site of the branch above node v: its carriers per sampled deme; with
// `mark`, the alleles of the genes (1 below v).
bool append_site(const SnpLocus &locus, size_t v, int locus_index, bool mark, SnpSites *sites) {
  if (sites->count == INT_MAX) return false;
  const size_t width = static_cast<size_t>(locus.sampled);
  const size_t at = static_cast<size_t>(sites->count);
  if (!sites->carriers.reserve((at + 1) * width) || !sites->locus.reserve(at + 1)) return false;
  int *const row = sites->carriers.data + at * width;
  for (size_t d = 0; d < width; ++d) row[d] = 0;
  sites->locus[at] = locus_index;
  GeneNode **const stack = sites->stack.data;
  size_t depth = 0;
  stack[depth++] = &locus.pool[v];
  while (depth > 0) {
    GeneNode *const node = stack[--depth];
    if (node->child[0] == nullptr) {
      const int gene = node_index(locus, node);
      ++row[sites->tip_deme[static_cast<size_t>(gene)]];
      if (mark) node->allele = 1;
      continue;
    }
    stack[depth++] = node->child[0];
    stack[depth++] = node->child[1];
  }
  ++sites->count;
  return true;
}

// A Poisson count that an int holds, or -1.
int poisson_count(double mean) {
  if (mean == 0) return 0;
  const double count = Rf_rpois(mean);
  if (!isfinite(count) || count > INT_MAX) return -1;
  return count < 1 ? 0 : static_cast<int>(count);
}

Status place_every_site(const SnpLocus &locus, double theta, double maf, int locus_index,
                              SnpSites *sites, int *kept) {
  const size_t nodes = 2 * static_cast<size_t>(locus.genes) - 1;
  for (size_t v = 0; v < nodes; ++v) {
    const GeneNode &node = locus.pool[v];
    if (node.parent == nullptr) continue;
    const int count = poisson_count(branch_length(node) * theta);
    if (count < 0) return STATUS_OVERFLOW;
    if (count > 0 && branch_passes(locus, *sites, v, maf)) {
      if (*kept > INT_MAX - count) return STATUS_OVERFLOW;
      *kept += count;
    }
    for (int k = 0; k < count; ++k)
      if (!append_site(locus, v, locus_index, false, sites))
        return sites->count == INT_MAX ? STATUS_OVERFLOW : STATUS_OUT_OF_MEMORY;
  }
  return STATUS_OK;
}

Status place_one_site(const SnpLocus &locus, double theta, double maf, int locus_index,
                            SnpSites *sites, int *kept) {
  const size_t nodes = 2 * static_cast<size_t>(locus.genes) - 1;
  for (int g = 0; g < locus.genes; ++g) locus.pool[g].allele = 0;
  double passing = 0;
  for (size_t v = 0; v < nodes; ++v)
    if (branch_passes(locus, *sites, v, maf)) passing += branch_length(locus.pool[v]);
  const int count = poisson_count(passing * theta);
  if (count < 0) return STATUS_OVERFLOW;
  *kept = count;
  if (count == 0) return STATUS_OK;
  const double target = unif_rand() * passing;
  double reached = 0;
  size_t chosen = nodes;
  for (size_t v = 0; v < nodes; ++v) {
    if (!branch_passes(locus, *sites, v, maf)) continue;
    chosen = v;  // the last passing branch takes what rounding leaves over
    reached += branch_length(locus.pool[v]);
    if (target < reached) break;
  }
  return append_site(locus, chosen, locus_index, true, sites)
             ? STATUS_OK
             : (sites->count == INT_MAX ? STATUS_OVERFLOW : STATUS_OUT_OF_MEMORY);
}

}  // namespace

Status place_snp_sites(const SnpLocus &locus, double theta, SnpSiteMode mode, double maf,
                             int locus_index, SnpSites *sites, int *kept) {
  *kept = 0;
  if (!count_below(locus, sites)) return STATUS_OUT_OF_MEMORY;
  return mode == SNP_ONE_SITE ? place_one_site(locus, theta, maf, locus_index, sites, kept)
                              : place_every_site(locus, theta, maf, locus_index, sites, kept);
}

void clear_snp_genealogy(const SnpLocus &locus) {
  const size_t nodes = 2 * static_cast<size_t>(locus.genes) - 1;
  for (size_t v = 0; v < nodes; ++v) {
    locus.pool[v].parent = nullptr;
    locus.pool[v].child[0] = nullptr;
    locus.pool[v].child[1] = nullptr;
  }
}
