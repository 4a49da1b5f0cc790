// The allele-size range of one locus and the M ratio of Garza and
// Williamson (2001), the number of alleles over the range + 1, for the
// pooled sample and as means over the sampled demes. A population that went
// through a bottleneck loses alleles faster than range, so M falls.
//
// The deme means sum the demes' values upward one double addition at a time
// and divide by the number of demes, as the other deme means do. The pooled
// range and number of alleles are those the locus statistics found already.
#include <algorithm>

#include "statistics/statistics.h"

namespace {

// Sorts the n alleles in `values` and returns their range and the number of
// distinct values among them.
void range_and_alleles(int *values, int n, double *range, double *alleles) {
  std::sort(values, values + n);
  int distinct = 1;
  for (int i = 1; i < n; ++i) distinct += values[i] != values[i - 1];
  *range = static_cast<double>(static_cast<long long>(values[n - 1]) - values[0]);
  *alleles = static_cast<double>(distinct);
}

}  // namespace

void size_range_statistics(GeneSample sample, const LocusStats *locus, int *scratch,
                           SizeRangeStats *stats) {
  const int demes = sample.demes;
  double range_sum = 0;
  double ratio_sum = 0;
  for (int j = 0; j < demes; ++j) {
    const GeneNode *const genes = sample.genes[j];
    for (int i = 0; i < sample.counts[j]; ++i) scratch[i] = genes[i].allele;
    double range, alleles;
    range_and_alleles(scratch, sample.counts[j], &range, &alleles);
    range_sum += range;
    ratio_sum += alleles / (range + 1);
  }
  // The locus statistics lowered the alleles to start at 0, so their largest
  // is the pooled range, and counted the distinct values present.
  const double range = locus->allele_max;
  stats->tot_range = range;
  stats->avg_range = range_sum / demes;
  stats->tot_m_ratio = locus->tot_nb_all / (range + 1);
  stats->avg_m_ratio = ratio_sum / demes;
}

void size_range_means(const SizeRangeStats *loci, int nloci, SizeRangeStats *means) {
  SizeRangeStats sums = {0, 0, 0, 0};
  for (int l = 0; l < nloci; ++l) {
    sums.tot_range += loci[l].tot_range;
    sums.avg_range += loci[l].avg_range;
    sums.tot_m_ratio += loci[l].tot_m_ratio;
    sums.avg_m_ratio += loci[l].avg_m_ratio;
  }
  means->tot_range = sums.tot_range / nloci;
  means->avg_range = sums.avg_range / nloci;
  means->tot_m_ratio = sums.tot_m_ratio / nloci;
  means->avg_m_ratio = sums.avg_m_ratio / nloci;
}
