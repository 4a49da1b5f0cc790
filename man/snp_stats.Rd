\name{snp_stats}
\alias{snp_stats}
\alias{snp_settings}
\alias{snp_genotypes}
\alias{print.tarnwick_snp_settings}
\title{SNP loci: settings of the infinite-sites model, genotypes from VCF and
  adegenet, and their statistics}
\description{
  \code{simulate_island_model(model = "snp")} (the island) and
  \code{simulate_demography(model = "snp")} (any model of
  \code{\link{demography}}: sizes, migration matrices, events) simulate SNP
  loci under the infinite-sites model: every mutation on a locus's genealogy is a new
  segregating site, carried by the genes below its branch, and a branch of
  length \eqn{t}{t} carries a Poisson number of mean \eqn{\theta t}{theta t}
  of them (the exact rule), \eqn{\theta}{theta} being the prior's
  \code{mutation} (theta = 4 N mu per locus, in the time scale of the ms
  family of simulators). \code{snp_settings()} says which sites are kept and
  how the data were filtered; \code{snp_genotypes()} reads observed SNPs;
  \code{snp_stats()} computes the statistics of observed data with the same
  native code as the simulated rows, so the observed row and the reference
  table match column for column.
}
\usage{
snp_settings(sites = c("one", "all"), maf = 0, monomorphic = c("keep", "drop"))

snp_genotypes(x, populations = NULL)

snp_stats(x, populations = NULL, statistics = "snp", maf = 0, demes = NULL)
}
\arguments{
  \item{sites}{\code{"one"} (the default): one SNP per unlinked locus, as
    RAD data are used. Of the sites of a locus that pass the filter, one is
    kept, each with the same chance: drawn as a Poisson number of such sites
    (theta times the length of the branches whose minor side passes the
    filter) and, when there is at least one, a uniform deviate that picks the
    branch of the kept site in proportion to its length. A locus without one
    is monomorphic. \code{"all"}: every site of a locus is kept (a short
    sequence without recombination: all its sites share one genealogy).}
  \item{maf}{the minor-allele-frequency filter of the data, between 0 and
    0.5: a site counts as segregating only when its minor allele is carried
    by at least one gene copy and by a share of at least \code{maf} of the
    copies of the locus (pooled over demes). Give the filter with which the
    observed data were made, so that simulated and observed data pass the
    same one; \code{snp_stats()} applies it to observed data too (which
    changes nothing on data already filtered).}
  \item{monomorphic}{\code{"keep"}: a locus without a site passing the filter
    stays in the data set, monomorphic (as in data where every locus typed is
    kept); \code{"drop"}: such a locus is drawn again, theta and genealogy,
    until it holds one (as in a VCF of variable sites only). A row under
    which no locus passed the filter in 1000000 tries stops the run.}
  \item{x}{the observed SNPs: a vcfR object or the path of a VCF file (read
    with \code{vcfR::read.vcfR}), an adegenet \code{genlight} object, a
    \code{genind} object of biallelic loci, or a long data frame with columns
    \code{deme}, \code{locus} and \code{allele} (0 or 1, one row per gene
    copy, one site per locus; one data set: a column \code{set} of several
    values is refused).}
  \item{populations}{the population of each individual: a data frame with
    columns \code{individual} and \code{population}, or one label per
    individual in the order of the data. By default a genlight or genind
    object's own (\code{adegenet::pop}); a VCF file names none. Individuals
    without a population are left out with a warning that names them; a
    data frame that names none of the individuals of the data is refused. A VCF whose samples
    share a name needs the labels in the order of its samples: a data frame
    cannot place them, and is refused naming the sample.}
  \item{statistics}{one or more groups: \code{"snp"}, \code{"deme"},
    \code{"pair"}, \code{"sfs"}, \code{"joint_sfs"}, \code{"f3"},
    \code{"f4"} (see Value). The groups of pairs (\code{"pair"},
    \code{"joint_sfs"}), triples (\code{"f3"}) and quadruples
    (\code{"f4"}) need two, three and four sampled demes: with fewer they
    are refused, naming the group, here and in the simulation functions.}
  \item{demes}{\code{NULL} (all) or the demes to keep, in the order wanted.}
}
\details{
  \subsection{Genotypes}{
    A SNP locus of the long genotype table (\code{\link{island_genotypes}})
    is one site with alleles 0 and 1: 0 the reference allele of a VCF, the
    first allele of a genind locus, the ancestral allele of a simulated
    locus; 1 the other. Every VCF site is one locus, named by its ID or by
    \code{CHROM_POS}. A missing genotype (\code{./.}, or one with a missing
    allele) holds no gene copy, so the design of the data
    (\code{\link{island_design}} of the table) has that many fewer copies in
    that deme at that site, and every simulated data set the same gaps.
    Each allele of a call is one gene copy: a haploid call (\code{0}, as
    for a male X) is one, a diploid two, and a data set may mix them, as
    the ploidy of a genlight or genind object does.
    Multi-allelic sites are refused, naming the first: keep the biallelic
    ones first (\code{x[vcfR::is.biallelic(x), ]}). So are records of one
    position that no ID tells apart (a multi-allelic site split into
    biallelic records), which would otherwise be one locus. The statistics do not
    depend on which allele is called 1.
  }
  \subsection{Definitions}{
    A locus \eqn{l} of \eqn{n} gene copies (pooled, or of one deme) with
    \eqn{S_l} segregating sites, a site carried by \eqn{x} copies:
    \eqn{\pi_l = \sum 2x(n-x)/(n(n-1))}{pi_l = sum 2 x (n - x) / (n (n - 1))} over its sites; the
    heterozygosity of the locus \eqn{h_l = \pi_l / S_l}{h_l = pi_l / S_l} (0
    without a site: the mean gene diversity of its sites). Means are over the
    loci where the demes in question are typed; a ratio or mean over nothing
    is 0, so that a table holds numbers only.
    \tabular{ll}{
      \code{tot_S}, \code{S.A} \tab segregating sites per locus, pooled and in deme A \cr
      \code{avg_S}, \code{avg_pi} \tab the per-deme values averaged over demes \cr
      \code{tot_pi}, \code{pi.A} \tab mean pairwise differences per locus (Tajima 1983) \cr
      \code{tot_tajima_D}, \code{tajima_D.A} \tab Tajima's (1989) D from the sums over the independent loci:
        \eqn{\sum(\pi_l - S_l/a_1) / \sqrt{\sum(e_1 S_l + e_2 S_l(S_l-1))}}{sum(pi_l - S_l / a1) / sqrt(sum(e1 S_l + e2 S_l (S_l - 1)))}
        with the constants of each locus's own n \cr
      \code{het}, \code{het.A}, \code{var_het} \tab mean of \eqn{h_l}{h_l}, and its variance over loci (divisor L - 1) \cr
      \code{prop_monomorphic} \tab share of loci without a segregating site \cr
      \code{F_ST}, \code{F_ST.A.B} \tab Hudson et al. (1992) as a ratio of sums (Bhatia et al. 2013):
        1 - sum of within-deme \eqn{(\pi_A + \pi_B)/2}{(pi_A + pi_B) / 2} / sum of \eqn{d_{xy}}{d_xy},
        over loci where both demes hold two copies; pooled over all pairs for \code{F_ST} \cr
      \code{dxy.A.B} \tab mean differences between a copy of A and one of B,
        \eqn{\sum (x_A(n_B-x_B) + x_B(n_A-x_A))/(n_A n_B)}{sum (x_A (n_B - x_B) + x_B (n_A - x_A)) / (n_A n_B)} \cr
      \code{nei_D.A.B} \tab Nei's (1972) standard distance \eqn{-\ln(J_{AB}/\sqrt{J_A J_B})}{-ln(J_AB / sqrt(J_A J_B))}
        over the segregating sites of loci typed in both, a locus without one counted as one site fixed for the same allele \cr
      \code{sfs_1} ... \code{sfs_10} \tab the folded spectrum: share of segregating sites whose minor allele has pooled frequency in
        ((k - 1)/20, k/20] \cr
      \code{jsfs_i_j.A.B} \tab the joint folded spectrum of a pair: share of the sites segregating in the pair whose
        pair-minor allele has frequency in A in bin i and in B in bin j (bins [0, 1/3), [1/3, 2/3), [2/3, 1]; a site
        with equally frequent alleles counts half for each) \cr
      \code{f3.C.A.B} \tab \eqn{f_3(C; A, B)}{f3(C; A, B)}: mean of \eqn{(p_C-p_A)(p_C-p_B) - p_C(1-p_C)/(n_C-1)}{(p_C - p_A)(p_C - p_B) - p_C (1 - p_C) / (n_C - 1)} (Patterson et al. 2012) \cr
      \code{f4.A.B.C.D} \tab \eqn{f_4(A, B; C, D)}{f4(A, B; C, D)}: mean of \eqn{(p_A-p_B)(p_C-p_D)}{(p_A - p_B)(p_C - p_D)}, the three of every four demes \cr
    }
    The f statistics are means over the segregating sites of loci typed in
    all their demes (with two copies of C).

    Columns come group after group in the order \code{"snp"},
    \code{"deme"}, \code{"pair"}, \code{"sfs"}, \code{"joint_sfs"},
    \code{"f3"}, \code{"f4"}, whatever the order the groups are named in;
    within a group statistic after statistic, each for every deme, pair
    (A, B) with A before B, triple or quadruple in the order of the design.
    The statistics of a group come in this order (not that of the list
    above): \code{"snp"} \code{tot_S}, \code{avg_S}, \code{tot_pi},
    \code{avg_pi}, \code{tot_tajima_D}, \code{het}, \code{var_het},
    \code{prop_monomorphic}, \code{F_ST}; \code{"deme"} \code{S},
    \code{pi}, \code{het}, \code{tajima_D}; \code{"pair"} \code{F_ST},
    \code{nei_D}, \code{dxy}; \code{"sfs"} \code{sfs_1} to
    \code{sfs_10}; \code{"joint_sfs"} \code{jsfs_i_j} with the bins
    numbered 0, 1, 2 and \code{j} running fastest (\code{jsfs_0_0},
    \code{jsfs_0_1}, \ldots, \code{jsfs_2_2}).
  }
}
\value{
  \code{snp_settings()}: the settings, for \code{simulate_island_model(snp = )}
  and \code{simulate_demography(snp = )}.
  \code{snp_genotypes()}: the long genotype table (columns \code{deme},
  \code{individual}, \code{locus}, \code{allele}). \code{snp_stats()}: the
  named statistics of the data, the observed row of a reference table.
}
\seealso{\code{\link{simulate_island_model}}, \code{\link{simulate_demography}},
  \code{\link{island_design}}}
\examples{
set.seed(1)
# a reference table of 20 data sets of 200 SNP loci in 3 of 5 demes
table <- simulate_island_model(20, "snp", npop = 5, nsampled = 3, sample_size = 10,
                               nloci = 200, mutation = c(0.5, 2), migration = c(0.5, 5),
                               snp = snp_settings(maf = 0.05), statistics = c("snp", "pair"))
head(table)
# one simulated data set as observed data: its statistics are its row
one <- simulate_island_model(data.frame(mutation = 1, migration = 1), "snp", npop = 5,
                             nsampled = 3, sample_size = 10, nloci = 200, genotypes = TRUE,
                             snp = snp_settings(maf = 0.05))
genes <- attr(one, "genotypes")
observed <- snp_stats(data.frame(deme = genes$deme, locus = genes$locus, allele = genes$allele),
                      maf = 0.05)
observed
}
