\name{island_stats}
\alias{island_stats}
\title{Summary statistics of observed genotypes}
\description{
Computes the nine summary statistics of the simulated statistics table
(see \code{\link{simulate_island_model}}) for one observed data set, so that
an observed data set can be compared with a simulated reference table, for
example by Approximate Bayesian Computation (see
\code{vignette("abc-walkthrough", package = "Tarnwick")} and, for real data,
\code{vignette("nancycats", package = "Tarnwick")}).
}
\usage{
island_stats(genotypes, by_locus = FALSE, repeat_size = NULL, demes = NULL,
             ploidy = 2L, size_stats = FALSE, statistics = "island", pop = NULL,
             loci = NULL)
}
\arguments{
\item{genotypes}{the observed genotypes: an adegenet \code{genind} object,
  the path of a Genepop, FSTAT, STRUCTURE or Genetix file, a hierfstat data
  frame, or a data frame with one
  row per gene copy and the columns \code{deme}, \code{locus} and
  \code{allele}, as described in \code{\link{island_genotypes}}. Alleles are
  whole numbers: repeat counts (stepwise model), fragment lengths with
  \code{repeat_size}, or allele labels (infinite- or K-allele model).}
\item{by_locus}{if \code{TRUE}, return the statistics of each locus instead of
  the summary over loci.}
\item{repeat_size}{\code{NULL}, or the repeat length in base pairs (one number,
  or one per locus) that turns fragment lengths into repeat counts; see
  \code{\link{island_genotypes}}. Without it, values that look like base pairs
  are warned about. Not for alleles coded as indices (\code{01}, \code{02},
  \ldots, as in many Genepop and FSTAT files), which are refused it.}
\item{demes}{\code{NULL} for all demes, or the labels of the demes to use, in
  the order wanted.}
\item{ploidy}{for a hierfstat data frame only: 2 (the default) or 1, or one of
  them per locus.}
\item{size_stats}{\code{TRUE} to add the four statistics of the allele-size
  range that \code{\link{simulate_island_model}(size_stats = TRUE)} adds to
  its table: \code{tot_range}, \code{avg_range}, \code{tot_m_ratio} and
  \code{avg_m_ratio}.}
\item{statistics}{the groups of statistics: one or more of \code{"island"}
  (the nine, the default), \code{"size"} (as \code{size_stats = TRUE}),
  \code{"deme"}, \code{"pair"} and \code{"spread"}, computed by the native
  code that computes the simulated table; see \code{\link{statistic_groups}}
  for their columns, definitions and the rule for demes not typed at a
  locus. With \code{by_locus = TRUE}, only \code{"island"} and
  \code{"size"}.}
\item{pop, loci}{for a hierfstat data frame only: the population column (or
  columns of nested levels) and the locus columns, by names or positions; see
  \code{\link{island_genotypes}}.}
}
\details{
The numbers of demes and of gene copies per deme are taken from the data;
demes may hold different numbers of gene copies, and these may differ from
locus to locus. Demes and loci are taken in the order of the data (see
\code{\link{island_genotypes}}).

\strong{What the columns mean on real data.} Every statistic is computed from
gene copies, as in the simulations: a diploid genotype is two gene copies of
its deme, and which copies sit together in an individual plays no part (so
departures from Hardy--Weinberg proportions do not show). Each is computed per
locus over the demes typed at that locus, then averaged over loci
(\code{F_ST} excepted):
\describe{
  \item{\code{tot_nb_all}}{the number of distinct alleles in the whole sample
    (all demes together);}
  \item{\code{avg_nb_all}}{the number of distinct alleles in a deme's sample,
    averaged over the demes;}
  \item{\code{tot_het}}{the gene diversity (expected heterozygosity, corrected
    for sample size) of the whole sample: the chance that two gene copies drawn
    without replacement carry different alleles;}
  \item{\code{avg_het}}{the same within each deme, averaged over the demes;}
  \item{\code{F_ST}}{the differentiation among demes, Weir and Cockerham's
    (1984) estimator with gene copies as the sampled units (demes, then gene
    copies; no level of individuals), over loci the ratio of the summed
    numerators to the summed denominators;}
  \item{\code{tot_var_sze}}{the variance of allele size in the whole sample,
    meaningful in numbers of repeats (see \code{repeat_size}: in base pairs it
    is larger by the square of the repeat length);}
  \item{\code{avg_var_sze}}{the same within each deme, averaged over the demes;}
  \item{\code{tot_Shannon}}{the Shannon index of the allele frequencies of the
    whole sample;}
  \item{\code{avg_Shannon}}{the \emph{sum} (not the mean) over the demes of
    their Shannon indices. It grows with the number of demes typed, so a deme
    missing at a locus lowers it: compare an observed row with gaps only with
    simulations of the same design (\code{\link{island_design}}).}
  \item{\code{tot_range}, \code{avg_range}}{(with \code{size_stats = TRUE})
    the range of allele sizes, largest minus smallest, in repeats, of the
    whole sample and averaged over the demes;}
  \item{\code{tot_m_ratio}, \code{avg_m_ratio}}{the M ratio of Garza and
    Williamson (2001), the number of alleles over the range + 1, of the
    whole sample and averaged over the demes. A population that went
    through a bottleneck loses rare alleles before it loses range, so M
    falls; it is meaningful for repeat counts only.}
}

\strong{Definitions.} The statistics are those of the simulated table,
computed exactly as the library computes them, with the same order of
floating-point operations, so that an observed row and a simulated row of the
same samples are identical. Per locus, allele values are first lowered by the
smallest value found at the locus (this changes only the origin of repeat
counts); then, with \eqn{r} the number of demes holding gene copies at the
locus, \eqn{n_j} the number of gene copies of deme \eqn{j}, and \eqn{N} their
sum:
\describe{
  \item{\code{tot_nb_all}, \code{avg_nb_all}}{the number of allele values
    present in the pooled sample, and its mean over the demes;}
  \item{\code{tot_het}, \code{avg_het}}{gene diversity
    \eqn{(1 - \sum_a p_a^2)\, n / (n - 1)} of the pooled sample, and its mean
    over the demes;}
  \item{\code{tot_var_sze}, \code{avg_var_sze}}{the variance of the allele
    value (divisor \eqn{n - 1}) in the pooled sample, and its mean over the
    demes;}
  \item{\code{tot_Shannon}, \code{avg_Shannon}}{the Shannon index
    \eqn{-\sum_a p_a \ln p_a}{-sum_a p_a ln p_a} of the pooled sample, and the \emph{sum} (not
    the mean) of the demes' Shannon indices;}
  \item{\code{F_ST}}{the analysis-of-variance estimator of Weir and Cockerham
    (1984) for haploid samples, \eqn{(MSP - MSW) / (MSP + (n_c - 1) MSW)}
    with \eqn{n_c = (N - \sum_j n_j^2 / N) / (r - 1)}.}
}
Over loci, the eight diversity statistics are averaged; \code{F_ST} is the
ratio of the sum over loci of the numerators \eqn{MSP - MSW} to the sum of
the denominators, so that a monomorphic locus (whose own \code{F_ST} is
\eqn{0/0}) leaves it unchanged.

As in the simulated table, divisions are not guarded: a deme with a single
gene copy gives \code{NaN} for \code{avg_het} and \code{avg_var_sze}, and a
single deme, or loci that are all monomorphic, give \code{NaN} for
\code{F_ST}.

Rows of a long data frame with a missing deme, locus or allele are dropped
with a warning. A deme without any gene copy at a locus is left out of that
locus, with a warning. A locus whose alleles span a range of
\code{.Machine$integer.max} or more (a missing-data code read as an allele)
is refused, naming the locus and its smallest and largest allele. Errors are
conditions of class \code{tarnwick_error}.
}
\value{
A data frame with one row and the nine columns \code{tot_nb_all},
\code{avg_nb_all}, \code{tot_het}, \code{avg_het}, \code{F_ST},
\code{tot_var_sze}, \code{avg_var_sze}, \code{tot_Shannon} and
\code{avg_Shannon}, in the column order of the simulated table, followed,
with \code{size_stats = TRUE}, by \code{tot_range}, \code{avg_range},
\code{tot_m_ratio} and \code{avg_m_ratio}, then the columns of the deme,
pair and spread groups named by \code{statistics} (without \code{"island"}
the nine are left out). With
\code{by_locus = TRUE}, one row per locus, with a first column \code{locus}
and two last columns \code{fst_num} and \code{fst_den}, the numerator and
denominator of the locus's \code{F_ST}. Alleles rounded onto the repeat
ladder are reported in the attribute \code{"off_ladder"} (see
\code{\link{island_genotypes}}).
}
\references{
Garza, J. C. and Williamson, E. G. (2001) Detection of reduction in
population size using data from microsatellite loci. \emph{Molecular
Ecology} \bold{10}, 305--318.

Weir, B. S. and Cockerham, C. C. (1984) Estimating F-statistics for the
analysis of population structure. \emph{Evolution} \bold{38}, 1358--1370.
}
\seealso{
\code{\link{simulate_island_model}} for the simulated table,
\code{\link{island_genotypes}} for the input formats,
\code{\link{island_design}} for the sample of the data,
\code{\link{statistic_groups}} for the statistics per deme, per pair of
demes and their spread over loci.
}
\examples{
# two demes of three gene copies at two microsatellite loci
genotypes <- data.frame(
  deme = rep(c("A", "A", "A", "B", "B", "B"), 2),
  locus = rep(c("L1", "L2"), each = 6),
  allele = c(12, 12, 14, 14, 14, 14,
             20, 21, 21, 21, 22, 23)
)
island_stats(genotypes)
island_stats(genotypes, by_locus = TRUE)
# per deme and per pair of demes
island_stats(genotypes, statistics = c("deme", "pair"))

if (requireNamespace("adegenet", quietly = TRUE)) {
  data("nancycats", package = "adegenet")
  # fragment lengths of dinucleotide repeats
  island_stats(nancycats, repeat_size = 2)
}
}
\keyword{htest}
