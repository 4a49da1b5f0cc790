// The reference that the per-locus statistics must reproduce field for field,
// bit for bit: the formulas applied the plain way, step after step, to dense
// count tables over every allele value from 0 to the largest, every sum
// visiting every value. Written from the definitions, sharing no code with
// the statistics it checks (which count the distinct values only).
#ifndef TARNWICK_TESTS_REFERENCE_STATISTICS_H
#define TARNWICK_TESTS_REFERENCE_STATISTICS_H

#include <limits.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "common/records.h"

namespace reference {

inline Status locus_statistics(IslandParams params, LocusStats *stats) {
  const int r = params.nsampled;

  // The sample: the first n_sampled nodes of each of the first r demes,
  // lowered in place by the smallest allele.
  int lowest = INT_MAX;
  int highest = -INT_MAX;
  for (int j = 0; j < r; ++j)
    for (int i = 0; i < deme[j].n_sampled; ++i) {
      lowest = std::min(lowest, deme[j].nodes[i].allele);
      highest = std::max(highest, deme[j].nodes[i].allele);
    }
  const long long spread = static_cast<long long>(highest) - static_cast<long long>(lowest);
  if (spread > INT_MAX - 1) return STATUS_OVERFLOW;  // K + 1 counters could not be indexed
  std::vector<std::vector<int>> alleles(static_cast<size_t>(r));
  for (int j = 0; j < r; ++j)
    for (int i = 0; i < deme[j].n_sampled; ++i) {
      deme[j].nodes[i].allele = deme[j].nodes[i].allele - lowest;
      alleles[j].push_back(deme[j].nodes[i].allele);
    }
  const int K = static_cast<int>(spread);
  stats->allele_min = 0;
  stats->allele_max = K;

  // c[j][a] for the demes, C[a] pooled; n[j], N and T = sum of n_j^2.
  std::vector<std::vector<int>> c(static_cast<size_t>(r), std::vector<int>(K + 1u, 0));
  std::vector<int> C(K + 1u, 0);
  std::vector<int> n(static_cast<size_t>(r), 0);
  int N = 0;
  double T = 0;
  for (int j = 0; j < r; ++j) {
    n[j] = deme[j].n_sampled;
    for (const int x : alleles[j]) {
      c[j][x] += 1;
      C[x] += 1;
    }
    N += n[j];
    T += static_cast<double>(n[j]) * static_cast<double>(n[j]);
  }
  const double rd = r;
  const double Nd = N;

  // Weir and Cockerham's F_ST for haploid samples, over every value 0 ... K.
  const double n_c = (Nd - T / Nd) / (rd - 1);
  double msp_sum = 0;
  double msw_sum = 0;
  for (int j = 0; j < r; ++j) {
    const double nj = n[j];
    for (int a = 0; a <= K; ++a) {
      const double cja = c[j][a];
      const double gap = cja / nj - C[a] / Nd;
      msp_sum += gap * gap * nj;
      msw_sum += cja - cja * cja / nj;
    }
  }
  const double MSP = msp_sum / (rd - 1);
  const double MSW = msw_sum / static_cast<double>(N - r);
  stats->fst_num = MSP - MSW;
  stats->fst_den = MSP + (n_c - 1) * MSW;
  stats->F_ST = stats->fst_num / stats->fst_den;

  // Number of values present, gene diversity and Shannon index per deme:
  // the first two averaged over the demes, the third summed.
  stats->avg_nb_all = 0;
  stats->avg_het = 0;
  stats->avg_Shannon = 0;
  for (int j = 0; j < r; ++j) {
    const double nj = n[j];
    double present = 0;
    double squares = 0;
    double plogp = 0;
    for (int a = 0; a <= K; ++a) {
      const double p = c[j][a] / nj;
      squares += p * p;
      if (c[j][a] == 0) continue;
      present += 1;
      plogp += p * log(p);
    }
    stats->avg_nb_all += present;
    stats->avg_het += (1 - squares) * nj / (nj - 1);
    stats->avg_Shannon += -plogp;
  }
  stats->avg_nb_all = stats->avg_nb_all / rd;
  stats->avg_het = stats->avg_het / rd;

  // Variance of allele value (divisor n - 1) per deme, averaged.
  double variances = 0;
  for (int j = 0; j < r; ++j) {
    const double nj = n[j];
    double s1 = 0;
    double s2 = 0;
    for (const int x : alleles[j]) {
      s1 += x;
      s2 += static_cast<double>(x) * x;
    }
    variances += (s2 / nj - (s1 / nj) * (s1 / nj)) * nj / (nj - 1);
  }
  stats->avg_var_sze = variances / rd;

  // The same for the pooled sample.
  double pooled_present = 0;
  double pooled_squares = 0;
  double pooled_plogp = 0;
  for (int a = 0; a <= K; ++a) {
    const double P = C[a] / Nd;
    if (C[a] > 0) {
      pooled_present += 1;
      pooled_plogp += P * log(P);
    }
    pooled_squares += P * P;
  }
  stats->tot_nb_all = pooled_present;
  stats->tot_Shannon = -pooled_plogp;
  stats->tot_het = (1 - pooled_squares) * Nd / (Nd - 1);
  double S1 = 0;
  double S2 = 0;
  for (int j = 0; j < r; ++j)
    for (const int x : alleles[j]) {
      S1 += x;
      S2 += static_cast<double>(x) * x;
    }
  stats->tot_var_sze = Nd * (S2 / Nd - (S1 / Nd) * (S1 / Nd)) / (Nd - 1);
  return STATUS_OK;
}

}  // namespace reference

#endif
