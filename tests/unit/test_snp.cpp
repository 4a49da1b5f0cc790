// Infinite-sites placement of SNP loci with scripted deviates, and the SNP
// statistics of a locus of several sites worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mutation/snp_sites.h"
#include "statistics/snp_statistics.h"
#include "support/fake_r.h"

namespace {

// Four genes, two of sampled deme 0 and two of sampled deme 2 (of 3): node 4
// joins genes 0 and 1 at time 1, node 5 genes 2 and 3 at 0.5, the root 6
// joins 4 and 5 at 3. Branch lengths in node order: 1, 1, 0.5, 0.5, 2, 2.5.
struct HandLocus {
  GeneNode pool[7] = {};
  int counts[2] = {2, 2};
  int design_demes[2] = {0, 2};
  HandLocus() {
    const double times[7] = {0, 0, 0, 0, 1, 0.5, 3};
    for (int v = 0; v < 7; ++v) pool[v].time = times[v];
    join(4, 0, 1);
    join(5, 2, 3);
    join(6, 4, 5);
  }
  void join(int parent, int a, int b) {
    pool[parent].child[0] = &pool[a];
    pool[parent].child[1] = &pool[b];
    pool[a].parent = &pool[parent];
    pool[b].parent = &pool[parent];
  }
  SnpLocus view() { return SnpLocus{pool, 4, 2, counts, design_demes, 3}; }
};

std::vector<int> carriers_of(const SnpSites &sites, int site) {
  return std::vector<int>(sites.carriers.data + 3 * site, sites.carriers.data + 3 * site + 3);
}

TEST(SnpPlacement, EverySiteIsAMutationOnItsBranchWithTheExactMean) {
  fake_r::reset();
  fake_r::script_poisson({0, 2, 0, 0, 1, 0});
  HandLocus locus;
  SnpSites sites;
  int kept = -1;
  ASSERT_EQ(place_snp_sites(locus.view(), 2.0, SNP_ALL_SITES, 0.3, 7, &sites, &kept), STATUS_OK);
  EXPECT_EQ(fake_r::poisson_means(), (std::vector<double>{2, 2, 1, 1, 4, 5}));
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  ASSERT_EQ(sites.count, 3);
  EXPECT_EQ(carriers_of(sites, 0), (std::vector<int>{1, 0, 0}));  // gene 1 alone
  EXPECT_EQ(carriers_of(sites, 1), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(carriers_of(sites, 2), (std::vector<int>{2, 0, 0}));  // genes 0 and 1
  EXPECT_EQ(sites.locus[0], 7);
  // a minor allele of 1 in 4 fails a filter of 0.3; the site of node 4 passes
  EXPECT_EQ(kept, 1);
}

TEST(SnpPlacement, OneSiteIsDrawnOnTheBranchesThatPassTheFilterByLength) {
  // Only the branches above nodes 4 (length 2) and 5 (length 2.5) leave a
  // minor allele of 2 in 4: one Poisson count of mean theta * 4.5, then one
  // uniform whose share of 4.5 falls on node 5 (past 2) or node 4.
  for (const double u : {0.3, 0.5}) {
    fake_r::reset();
    fake_r::script_poisson({3});
    fake_r::script_uniforms({u});
    HandLocus locus;
    SnpSites sites;
    int kept = 0;
    ASSERT_EQ(place_snp_sites(locus.view(), 1.0, SNP_ONE_SITE, 0.3, 0, &sites, &kept), STATUS_OK);
    EXPECT_EQ(fake_r::poisson_means(), (std::vector<double>{4.5}));
    EXPECT_EQ(fake_r::uniforms_drawn(), 1);
    EXPECT_EQ(kept, 3);
    ASSERT_EQ(sites.count, 1);
    const bool node5 = u * 4.5 >= 2;
    EXPECT_EQ(carriers_of(sites, 0), node5 ? (std::vector<int>{0, 0, 2}) : (std::vector<int>{2, 0, 0}));
    std::vector<int> alleles;
    for (int g = 0; g < 4; ++g) alleles.push_back(locus.pool[g].allele);
    EXPECT_EQ(alleles, node5 ? (std::vector<int>{0, 0, 1, 1}) : (std::vector<int>{1, 1, 0, 0}));
  }
}

TEST(SnpPlacement, NoPassingSiteDrawsNoUniformAndLeavesTheLocusMonomorphic) {
  fake_r::reset();
  fake_r::script_poisson({0});
  HandLocus locus;
  for (int g = 0; g < 4; ++g) locus.pool[g].allele = 1;
  SnpSites sites;
  int kept = -1;
  ASSERT_EQ(place_snp_sites(locus.view(), 1.0, SNP_ONE_SITE, 0, 0, &sites, &kept), STATUS_OK);
  EXPECT_EQ(fake_r::poisson_means(), (std::vector<double>{7.5}));  // the whole tree
  EXPECT_EQ(fake_r::uniforms_drawn(), 0);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(sites.count, 0);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(locus.pool[g].allele, 0);
  clear_snp_genealogy(locus.view());
  for (const GeneNode &node : locus.pool) {
    EXPECT_EQ(node.parent, nullptr);
    EXPECT_EQ(node.child[0], nullptr);
  }
}

// One locus of two demes of two genes with three sites: allele 1 carried by
// (1, 0), (2, 1) and (2, 2) genes; the last is fixed and does not count.
TEST(SnpStatistics, ALocusOfSeveralSitesAddsItsSites) {
  const int sizes[2] = {2, 2};
  const int locus[3] = {0, 0, 0};
  const int carriers[6] = {1, 0, 2, 1, 2, 2};
  const SnpData data = {2, 1, sizes, 3, locus, carriers, 0};
  const int groups = SNP_POOLED | SNP_DEME | SNP_PAIR | SNP_SFS;
  ASSERT_EQ(snp_columns(groups, 2), 9u + 8u + 3u + 10u);
  std::vector<double> out(snp_columns(groups, 2));
  ASSERT_EQ(snp_statistics(&data, groups, out.data(), 1), 1);
  // pooled: two sites of minor count 1 in 4, each pi 1/2
  EXPECT_DOUBLE_EQ(out[0], 2);    // tot_S
  EXPECT_DOUBLE_EQ(out[2], 1);    // tot_pi
  EXPECT_DOUBLE_EQ(out[5], 0.5);  // het
  EXPECT_DOUBLE_EQ(out[7], 0);    // prop_monomorphic
  // Tajima's D of n = 4, S = 2, pi = 1
  const double a1 = 1 + 1.0 / 2 + 1.0 / 3, a2 = 1 + 1.0 / 4 + 1.0 / 9;
  const double c1 = 5.0 / 9 - 1 / a1;
  const double c2 = 2.0 * 23 / 108 - 6 / (4 * a1) + a2 / (a1 * a1);
  const double d = (1 - 2 / a1) / std::sqrt(c1 / a1 * 2 + c2 / (a1 * a1 + a2) * 2);
  EXPECT_NEAR(out[4], d, 1e-14);
  // each deme: one site segregating, pi 1; between: d_xy 1/2 + 1/2, so F_ST 0
  EXPECT_DOUBLE_EQ(out[9], 1);
  EXPECT_DOUBLE_EQ(out[10], 1);
  EXPECT_DOUBLE_EQ(out[11], 1);
  EXPECT_DOUBLE_EQ(out[12], 1);
  EXPECT_DOUBLE_EQ(out[17], 0);  // F_ST.0.1
  EXPECT_DOUBLE_EQ(out[19], 1);  // dxy.0.1
  EXPECT_DOUBLE_EQ(out[8], 0);   // pooled F_ST
  // both sites have minor share 1/4: bin (0.2, 0.25]
  for (int k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(out[20 + k], k == 4 ? 1 : 0) << "bin " << k;
}

}  // namespace
