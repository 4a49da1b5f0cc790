// The statistics of SNP data for one data set.
//
// A site segregates when its minor allele in the pooled sample of its locus
// passes the minor-allele-frequency filter (snp_site_segregates); only such
// sites count anywhere below, so simulated data are read as the observed
// data were filtered. For a locus l of n genes (pooled, or of one deme) with
// S segregating sites, x of the n genes carrying allele 1 at a site:
//   pi_l  = sum over its sites of 2 x (n - x) / (n (n - 1)), the mean number
//           of differences between two genes (Tajima 1983);
//   het_l = pi_l / S (0 without a site): the mean gene diversity of its sites.
// Over loci (the loci where the deme, pair, ... is typed):
//   S, pi, het: means over loci; var_het the variance of het_l (divisor L-1);
//   tajima_D (Tajima 1989) from the sums over loci, which are independent:
//           sum (pi_l - S_l / a1) / sqrt(sum (e1 S_l + e2 S_l (S_l - 1))),
//           a1, e1, e2 of each locus's own n; 0 when no site segregates;
//   prop_monomorphic: the share of loci without a segregating site;
//   F_ST of Hudson et al. (1992), as a ratio of sums (Bhatia et al. 2013):
//           1 - sum of within-deme pi / sum of between-deme differences d_xy,
//           d_xy = sum over sites of (x_A (n_B - x_B) + x_B (n_A - x_A)) /
//           (n_A n_B), over loci where both demes hold two genes; the pooled
//           F_ST sums over every such pair;
//   nei_D: Nei's (1972) standard distance -ln(J_AB / sqrt(J_A J_B)) over the
//           segregating sites of loci typed in both, each locus without one
//           counted as one site fixed for the same allele;
//   sfs_k: the share of segregating sites whose minor allele is carried by a
//           share m / n of the pooled genes in ((k - 1) / 20, k / 20];
//   jsfs_i_j.A.B: over the sites that segregate in the pair, the share whose
//           pair-minor allele has frequency in A in bin i and in B in bin j,
//           bins [0, 1/3), [1/3, 2/3), [2/3, 1]; a site whose two alleles are
//           equally frequent in the pair counts half for each allele;
//   f3(C; A, B) = mean of (p_C - p_A)(p_C - p_B) - p_C (1 - p_C) / (n_C - 1)
//           and f4(A, B; C, D) = mean of (p_A - p_B)(p_C - p_D) (Patterson et
//           al. 2012), over the segregating sites of loci typed in all.
// A ratio or mean over nothing is 0, so that a table holds numbers only. The
// polarity of the alleles changes none of the statistics.
#include "statistics/snp_statistics.h"

#include <math.h>

#include "common/buffer.h"

using tarnwick::Buffer;

namespace {

size_t pair_count(int demes) {
  return static_cast<size_t>(demes) * static_cast<size_t>(demes > 0 ? demes - 1 : 0) / 2;
}

size_t f3_count(int demes) {
  return demes < 3 ? 0 : static_cast<size_t>(demes) * pair_count(demes - 1);
}

size_t f4_count(int demes) {
  if (demes < 4) return 0;
  const size_t d = static_cast<size_t>(demes);
  return 3 * (d * (d - 1) * (d - 2) * (d - 3) / 24);
}

double share(double part, double whole) { return whole > 0 ? part / whole : 0; }

// Tajima's constants of a sample of n >= 2 genes.
struct Tajima {
  double a1, e1, e2;
};

Tajima tajima_of(int genes) {
  const double n = genes;
  double a1 = 0;
  double a2 = 0;
  for (int i = 1; i < genes; ++i) {
    a1 += 1.0 / i;
    a2 += 1.0 / (static_cast<double>(i) * i);
  }
  const double b1 = (n + 1) / (3 * (n - 1));
  const double b2 = 2 * (n * n + n + 3) / (9 * n * (n - 1));
  const double c1 = b1 - 1 / a1;
  const double c2 = b2 - (n + 2) / (a1 * n) + a2 / (a1 * a1);
  return Tajima{a1, c1 / a1, c2 / (a1 * a1 + a2)};
}

// Sums of Tajima's D over loci.
struct TajimaSums {
  double difference = 0;
  double variance = 0;
  void add(const Tajima &t, double segregating, double pi) {
    difference += pi - segregating / t.a1;
    variance += t.e1 * segregating + t.e2 * segregating * (segregating - 1);
  }
  double value() const { return variance > 0 ? difference / sqrt(variance) : 0; }
};

// Sums over loci of one deme or of the pooled sample.
struct SampleSums {
  double loci = 0;
  double segregating = 0;
  double pi = 0;
  double het = 0;
  TajimaSums tajima;
};

struct PairSums {
  double loci = 0;
  double dxy = 0;
  double hudson_within = 0;
  double hudson_between = 0;
  double nei_a = 0, nei_b = 0, nei_ab = 0;
  double joint_sites = 0;
  double joint[SNP_JOINT_BINS * SNP_JOINT_BINS] = {};
};

struct MeanSum {
  double sum = 0;
  double sites = 0;
};

struct Work {
  const SnpData &data;
  int groups;
  int demes;
  size_t pairs;
  Buffer<Tajima> tajima;      // by sample size
  Buffer<double> locus_het;   // pooled het_l of every locus
  Buffer<SampleSums> deme;    // per deme, over the row
  Buffer<PairSums> pair;      // per pair, over the row
  Buffer<double> deme_s, deme_pi;  // per deme, the current locus
  Buffer<double> pair_dxy;         // per pair, the current locus
  Buffer<double> freq;             // per deme, the current site
  Buffer<MeanSum> f3, f4;
  SampleSums pooled;
  double hudson_within = 0, hudson_between = 0;
  double monomorphic = 0;
  double sfs_sites = 0;
  double sfs[SNP_SFS_BINS] = {};
  explicit Work(const SnpData &d, int g) : data(d), groups(g), demes(d.demes),
                                           pairs(pair_count(d.demes)) {}
};

int size_at(const SnpData &d, int deme, int locus) {
  return d.sizes[static_cast<size_t>(locus) * static_cast<size_t>(d.demes) +
                 static_cast<size_t>(deme)];
}

bool setup(Work &w) {
  const SnpData &d = w.data;
  int largest = 0;
  for (int l = 0; l < d.nloci; ++l) {
    int genes = 0;
    for (int k = 0; k < d.demes; ++k) genes += size_at(d, k, l);
    if (genes > largest) largest = genes;
  }
  const size_t demes = static_cast<size_t>(w.demes);
  if (!w.tajima.resize(static_cast<size_t>(largest) + 1) ||
      !w.locus_het.resize(static_cast<size_t>(d.nloci)) || !w.deme.resize(demes) ||
      !w.pair.resize(w.pairs) || !w.deme_s.resize(demes) || !w.deme_pi.resize(demes) ||
      !w.pair_dxy.resize(w.pairs) || !w.freq.resize(demes) ||
      !w.f3.resize((w.groups & SNP_F3) ? f3_count(w.demes) : 0) ||
      !w.f4.resize((w.groups & SNP_F4) ? f4_count(w.demes) : 0))
    return false;
  for (int n = 2; n <= largest; ++n) w.tajima[static_cast<size_t>(n)] = tajima_of(n);
  for (size_t k = 0; k < demes; ++k) w.deme[k] = SampleSums{};
  for (size_t p = 0; p < w.pairs; ++p) w.pair[p] = PairSums{};
  return true;
}

double site_pi(int x, int n) {
  return n < 2 ? 0 : 2.0 * x * (n - x) / (static_cast<double>(n) * (n - 1));
}

int frequency_bin(int count, int genes, int bins) {
  const int bin = static_cast<int>(static_cast<long long>(count) * bins / genes);
  return bin < bins ? bin : bins - 1;
}

// The pair terms of one segregating site.
void add_site_to_pair(PairSums &p, double &dxy, int xa, int na, int xb, int nb) {
  dxy += (static_cast<double>(xa) * (nb - xb) + static_cast<double>(xb) * (na - xa)) /
         (static_cast<double>(na) * nb);
  const double pa = static_cast<double>(xa) / na;
  const double pb = static_cast<double>(xb) / nb;
  p.nei_a += pa * pa + (1 - pa) * (1 - pa);
  p.nei_b += pb * pb + (1 - pb) * (1 - pb);
  p.nei_ab += pa * pb + (1 - pa) * (1 - pb);
  const int carried = xa + xb;
  const int genes = na + nb;
  if (carried == 0 || carried == genes) return;
  const int cell_one = frequency_bin(xa, na, SNP_JOINT_BINS) * SNP_JOINT_BINS +
                       frequency_bin(xb, nb, SNP_JOINT_BINS);
  const int cell_zero = frequency_bin(na - xa, na, SNP_JOINT_BINS) * SNP_JOINT_BINS +
                        frequency_bin(nb - xb, nb, SNP_JOINT_BINS);
  // The cell of the pair's minor allele; a site whose alleles are equally
  // frequent counts half in the cell of each.
  if (2 * carried < genes) {
    p.joint[cell_one] += 1;
  } else if (2 * carried > genes) {
    p.joint[cell_zero] += 1;
  } else {
    p.joint[cell_one] += 0.5;
    p.joint[cell_zero] += 0.5;
  }
  p.joint_sites += 1;
}

void add_f_statistics(Work &w, const int *n) {
  const double *p = w.freq.data;
  const int demes = w.demes;
  if (w.groups & SNP_F3) {
    size_t at = 0;
    for (int c = 0; c < demes; ++c)
      for (int a = 0; a < demes; ++a)
        for (int b = a + 1; b < demes; ++b) {
          if (a == c || b == c) continue;
          MeanSum &m = w.f3[at++];
          if (n[a] < 1 || n[b] < 1 || n[c] < 2) continue;
          m.sum += (p[c] - p[a]) * (p[c] - p[b]) - p[c] * (1 - p[c]) / (n[c] - 1);
          m.sites += 1;
        }
  }
  if (w.groups & SNP_F4) {
    size_t at = 0;
    for (int a = 0; a < demes; ++a)
      for (int b = a + 1; b < demes; ++b)
        for (int c = b + 1; c < demes; ++c)
          for (int d = c + 1; d < demes; ++d) {
            const bool typed = n[a] > 0 && n[b] > 0 && n[c] > 0 && n[d] > 0;
            const double values[3] = {(p[a] - p[b]) * (p[c] - p[d]),
                                      (p[a] - p[c]) * (p[b] - p[d]),
                                      (p[a] - p[d]) * (p[b] - p[c])};
            for (int k = 0; k < 3; ++k, ++at) {
              if (!typed) continue;
              w.f4[at].sum += values[k];
              w.f4[at].sites += 1;
            }
          }
  }
}

// One segregating site of a locus whose deme sizes are n.
void add_site(Work &w, const int *x, const int *n, int carried, int genes) {
  const int demes = w.demes;
  w.pooled.segregating += 1;  // per locus until the locus is closed
  w.pooled.pi += site_pi(carried, genes);
  const int minor = carried < genes - carried ? carried : genes - carried;
  // bin k (from 0) holds m / n in (k / 20, (k + 1) / 20]
  const int bin = static_cast<int>((2LL * SNP_SFS_BINS * minor + genes - 1) / genes) - 1;
  w.sfs[bin < SNP_SFS_BINS ? bin : SNP_SFS_BINS - 1] += 1;
  w.sfs_sites += 1;
  for (int k = 0; k < demes; ++k) {
    if (n[k] < 1) continue;
    if (x[k] > 0 && x[k] < n[k]) w.deme_s[static_cast<size_t>(k)] += 1;
    w.deme_pi[static_cast<size_t>(k)] += site_pi(x[k], n[k]);
    w.freq[static_cast<size_t>(k)] = static_cast<double>(x[k]) / n[k];
  }
  if (w.groups & (SNP_POOLED | SNP_PAIR | SNP_JOINT_SFS)) {
    size_t at = 0;
    for (int a = 0; a < demes; ++a)
      for (int b = a + 1; b < demes; ++b, ++at)
        if (n[a] > 0 && n[b] > 0)
          add_site_to_pair(w.pair[at], w.pair_dxy[at], x[a], n[a], x[b], n[b]);
  }
  if (w.groups & (SNP_F3 | SNP_F4)) add_f_statistics(w, n);
}

void close_sample(SampleSums &s, const Tajima *tajima, int genes, double segregating,
                  double pi) {
  s.loci += 1;
  s.segregating += segregating;
  s.pi += pi;
  s.het += share(pi, segregating);
  if (genes >= 2) s.tajima.add(tajima[genes], segregating, pi);
}

void add_locus(Work &w, int locus, int first, int last) {
  const SnpData &d = w.data;
  const int demes = w.demes;
  const int *const n = d.sizes + static_cast<size_t>(locus) * static_cast<size_t>(demes);
  int genes = 0;
  for (int k = 0; k < demes; ++k) genes += n[k];
  for (int k = 0; k < demes; ++k) w.deme_s[static_cast<size_t>(k)] = w.deme_pi[static_cast<size_t>(k)] = 0;
  for (size_t p = 0; p < w.pairs; ++p) w.pair_dxy[p] = 0;
  const double segregating_before = w.pooled.segregating;
  const double pi_before = w.pooled.pi;
  for (int s = first; s < last; ++s) {
    const int *const x = d.carriers + static_cast<size_t>(s) * static_cast<size_t>(demes);
    int carried = 0;
    for (int k = 0; k < demes; ++k) carried += n[k] > 0 ? x[k] : 0;
    const int minor = carried < genes - carried ? carried : genes - carried;
    if (snp_site_segregates(minor, genes, d.maf)) add_site(w, x, n, carried, genes);
  }
  // The pooled sums took the locus's sites; now they take the locus.
  const double segregating = w.pooled.segregating - segregating_before;
  const double pi = w.pooled.pi - pi_before;
  w.pooled.segregating = segregating_before;
  w.pooled.pi = pi_before;
  close_sample(w.pooled, w.tajima.data, genes, segregating, pi);
  w.locus_het[static_cast<size_t>(locus)] = share(pi, segregating);
  if (segregating == 0) w.monomorphic += 1;
  for (int k = 0; k < demes; ++k)
    if (n[k] > 0)
      close_sample(w.deme[static_cast<size_t>(k)], w.tajima.data, n[k],
                   w.deme_s[static_cast<size_t>(k)], w.deme_pi[static_cast<size_t>(k)]);
  size_t at = 0;
  for (int a = 0; a < demes; ++a)
    for (int b = a + 1; b < demes; ++b, ++at) {
      if (n[a] < 1 || n[b] < 1) continue;
      PairSums &p = w.pair[at];
      p.loci += 1;
      p.dxy += w.pair_dxy[at];
      if (segregating == 0) {  // one site fixed for the same allele
        p.nei_a += 1;
        p.nei_b += 1;
        p.nei_ab += 1;
      }
      if (n[a] >= 2 && n[b] >= 2) {
        const double within =
            (w.deme_pi[static_cast<size_t>(a)] + w.deme_pi[static_cast<size_t>(b)]) / 2;
        p.hudson_within += within;
        p.hudson_between += w.pair_dxy[at];
        w.hudson_within += within;
        w.hudson_between += w.pair_dxy[at];
      }
    }
}

double hudson(double within, double between) {
  return between > 0 ? 1 - within / between : 0;
}

double nei(const PairSums &p) {
  if (!(p.nei_a > 0 && p.nei_b > 0)) return 0;
  return -log(p.nei_ab / sqrt(p.nei_a * p.nei_b));
}

double variance_over_loci(const double *values, int nloci) {
  if (nloci < 2) return 0;
  double sum = 0;
  for (int l = 0; l < nloci; ++l) sum += values[l];
  const double mean = sum / nloci;
  double squares = 0;
  for (int l = 0; l < nloci; ++l) squares += (values[l] - mean) * (values[l] - mean);
  return squares / (nloci - 1);
}

struct Out {
  double *out;
  size_t stride;
  size_t at = 0;
  void put(double value) { out[at++ * stride] = value; }
};

void write_pooled(const Work &w, Out &o) {
  const int demes = w.demes;
  double deme_s = 0, deme_pi = 0, typed = 0;
  for (int k = 0; k < demes; ++k) {
    const SampleSums &s = w.deme[static_cast<size_t>(k)];
    if (s.loci == 0) continue;
    deme_s += s.segregating / s.loci;
    deme_pi += s.pi / s.loci;
    typed += 1;
  }
  const double loci = w.data.nloci;
  o.put(w.pooled.segregating / loci);
  o.put(share(deme_s, typed));
  o.put(w.pooled.pi / loci);
  o.put(share(deme_pi, typed));
  o.put(w.pooled.tajima.value());
  o.put(w.pooled.het / loci);
  o.put(variance_over_loci(w.locus_het.data, w.data.nloci));
  o.put(w.monomorphic / loci);
  o.put(hudson(w.hudson_within, w.hudson_between));
}

void write_groups(const Work &w, Out &o) {
  const size_t demes = static_cast<size_t>(w.demes);
  if (w.groups & SNP_POOLED) write_pooled(w, o);
  if (w.groups & SNP_DEME) {
    for (size_t k = 0; k < demes; ++k) o.put(share(w.deme[k].segregating, w.deme[k].loci));
    for (size_t k = 0; k < demes; ++k) o.put(share(w.deme[k].pi, w.deme[k].loci));
    for (size_t k = 0; k < demes; ++k) o.put(share(w.deme[k].het, w.deme[k].loci));
    for (size_t k = 0; k < demes; ++k) o.put(w.deme[k].tajima.value());
  }
  if (w.groups & SNP_PAIR) {
    for (size_t p = 0; p < w.pairs; ++p) o.put(hudson(w.pair[p].hudson_within, w.pair[p].hudson_between));
    for (size_t p = 0; p < w.pairs; ++p) o.put(nei(w.pair[p]));
    for (size_t p = 0; p < w.pairs; ++p) o.put(share(w.pair[p].dxy, w.pair[p].loci));
  }
  if (w.groups & SNP_SFS)
    for (int k = 0; k < SNP_SFS_BINS; ++k) o.put(share(w.sfs[k], w.sfs_sites));
  if (w.groups & SNP_JOINT_SFS)
    for (int cell = 0; cell < SNP_JOINT_BINS * SNP_JOINT_BINS; ++cell)
      for (size_t p = 0; p < w.pairs; ++p) o.put(share(w.pair[p].joint[cell], w.pair[p].joint_sites));
  if (w.groups & SNP_F3)
    for (size_t i = 0; i < w.f3.size; ++i) o.put(share(w.f3[i].sum, w.f3[i].sites));
  if (w.groups & SNP_F4)
    for (size_t i = 0; i < w.f4.size; ++i) o.put(share(w.f4[i].sum, w.f4[i].sites));
}

}  // namespace

size_t snp_columns(int groups, int demes) {
  const size_t d = static_cast<size_t>(demes);
  const size_t pairs = pair_count(demes);
  size_t columns = 0;
  if (groups & SNP_POOLED) columns += SNP_POOLED_STATISTICS;
  if (groups & SNP_DEME) columns += SNP_DEME_STATISTICS * d;
  if (groups & SNP_PAIR) columns += SNP_PAIR_STATISTICS * pairs;
  if (groups & SNP_SFS) columns += SNP_SFS_BINS;
  if (groups & SNP_JOINT_SFS) columns += SNP_JOINT_BINS * SNP_JOINT_BINS * pairs;
  if (groups & SNP_F3) columns += f3_count(demes);
  if (groups & SNP_F4) columns += f4_count(demes);
  return columns;
}

int snp_site_segregates(int minor, int genes, double maf) {
  return minor >= 1 && static_cast<double>(minor) >= maf * genes;
}

int snp_statistics(const SnpData *data, int groups, double *out, size_t stride) {
  Work w(*data, groups);
  if (!setup(w)) return 0;
  int site = 0;
  for (int l = 0; l < data->nloci; ++l) {
    const int first = site;
    while (site < data->nsites && data->site_locus[site] == l) ++site;
    add_locus(w, l, first, site);
  }
  Out o{out, stride};
  write_groups(w, o);
  return 1;
}
