\name{statistic_groups}
\alias{statistic_groups}
\title{Groups of summary statistics: per deme, per pair of demes, spread over loci}
\description{
\code{\link{simulate_island_model}}, \code{\link{simulate_scenarios}} (as a
setting of a scenario) and \code{\link{island_stats}} take
\code{statistics =}, a character vector naming one or more of these groups.
Simulated and observed data are computed by the same native code, so a
simulated row and the row of the same genotypes are identical.
\describe{
  \item{\code{"island"}}{(the default) the nine statistics of the table,
    \code{tot_nb_all} to \code{avg_Shannon}, which pool or average over
    demes (see \code{\link{island_stats}});}
  \item{\code{"size"}}{the allele-size range and the M ratio,
    \code{tot_range}, \code{avg_range}, \code{tot_m_ratio},
    \code{avg_m_ratio}: what \code{size_stats = TRUE} gives, which stays as
    a synonym;}
  \item{\code{"deme"}}{per sampled deme: number of alleles, gene diversity,
    variance of allele size and M ratio;}
  \item{\code{"pair"}}{per pair of sampled demes: F_ST of the two, the
    shared-allele distance, \eqn{(\delta\mu)^2}{(delta mu)^2}, and the number
    of alleles and gene diversity of the two demes pooled;}
  \item{\code{"spread"}}{the standard deviation over loci of the number of
    alleles, gene diversity and size variance, pooled and averaged over
    demes.}
}
The deme, pair and spread groups tell apart models that the nine
statistics cannot (an island from a stepping stone, a split, a bottleneck in
one deme) and say which demes differ.
}
\section{Column names and order}{
The columns always come in the order island, size, deme, pair, spread,
whatever the order the groups are named in. Within the deme and pair groups,
statistic after statistic, each for every deme (or pair) in the order of the
design: the demes of \code{\link{island_design}} (the order of the data, see
\code{\link{island_genotypes}}), or \code{1}, \code{2}, \ldots,
\code{nsampled} without a design. Pairs are (A, B) with A before B:
(1, 2), (1, 3), \ldots, (2, 3), \ldots. A deme's label follows the
statistic after a dot, a pair's two labels after two dots:
\code{het.A}, \code{F_ST.A.B}. So a table simulated with
\code{design = island_design(x)} and \code{island_stats(x)} have the same
columns. Deme labels that would give two columns the same name (a deme
\code{"A.B"} beside demes \code{"A"} and \code{"B"}) are refused.

With \eqn{D} sampled demes the groups hold \eqn{4D}, \eqn{5D(D-1)/2} and 6
columns: 767 columns in all for the 17 demes of nancycats with every group.
The pair group needs two sampled demes: with one it is refused, naming it,
rather than giving no column.
}
\section{Definitions}{
At one locus, \eqn{n_A} is the number of gene copies of deme A,
\eqn{p_{A,a}}{p_A,a} the frequency of allele \eqn{a} among them,
\eqn{k_A} the number of distinct alleles, and \eqn{x} the allele values
(repeat counts).
\tabular{lll}{
  \strong{column} \tab \strong{per locus} \tab \strong{over loci} \cr
  \code{nb_all.A} \tab \eqn{k_A} \tab mean over the loci where A is typed \cr
  \code{het.A} \tab \eqn{(1 - \sum_a p_{A,a}^2)\, n_A / (n_A - 1)}{(1 - sum_a p_A,a^2) n_A / (n_A - 1)} \tab mean, as above \cr
  \code{var_sze.A} \tab variance of \eqn{x} in A, divisor \eqn{n_A - 1} \tab mean, as above \cr
  \code{m_ratio.A} \tab \eqn{k_A / (\max x - \min x + 1)}{k_A / (max x - min x + 1)} in A (Garza and Williamson 2001) \tab mean, as above \cr
  \code{F_ST.A.B} \tab \eqn{MSP - MSW} and \eqn{MSP + (n_c - 1) MSW} of A and B alone \tab ratio of the summed numerators to the summed denominators, over the loci where both are typed \cr
  \code{DAS.A.B} \tab \eqn{\sum_a p_{A,a} p_{B,a}}{sum_a p_A,a p_B,a} \tab 1 minus its mean over the loci where both are typed \cr
  \code{dmu2.A.B} \tab \eqn{(\bar x_A - \bar x_B)^2}{(mean x_A - mean x_B)^2} (Goldstein et al. 1995) \tab mean, as above \cr
  \code{nb_all.A.B} \tab number of distinct alleles of A and B pooled \tab mean, as above \cr
  \code{het.A.B} \tab gene diversity of A and B pooled, \eqn{n_A + n_B} copies \tab mean, as above \cr
  \code{sd_tot_nb_all}, \code{sd_avg_nb_all}, \code{sd_tot_het}, \code{sd_avg_het}, \code{sd_tot_var_sze}, \code{sd_avg_var_sze} \tab the statistic of the table (\code{tot_nb_all}, \ldots) at the locus \tab standard deviation over all loci, divisor \eqn{L - 1}
}
\code{F_ST.A.B} is Weir and Cockerham's (1984) estimator for haploid samples
on the two demes, exactly as \code{F_ST} of the table is computed over all
demes (see \code{\link{island_stats}}). \code{DAS.A.B} is the shared-allele
distance of Chakraborty and Jin (1993) with gene copies as the units: the
chance that a copy drawn from A and one drawn from B carry different
alleles; it lies between 0 and 1 and needs no individuals.
\code{dmu2.A.B} grows with the time since two demes exchanged genes under
stepwise mutation.

These identities hold bit for bit: \code{het.A}, \code{nb_all.A} and
\code{m_ratio.A} are \code{avg_het}, \code{avg_nb_all} and
\code{avg_m_ratio} of the data of deme A alone; \code{F_ST.A.B},
\code{het.A.B} and \code{nb_all.A.B} are \code{F_ST}, \code{tot_het} and
\code{tot_nb_all} of the data of A and B alone at the loci where both are
typed.
}
\section{Missing data}{
A deme not typed at a locus leaves that locus out of its deme statistics,
and a pair in which one deme is untyped at a locus leaves that locus out of
that pair: each is a mean (or, for F_ST, a ratio of sums) over the loci
where the deme, or both demes, are typed. A pair never typed at the same
locus gives \code{NaN} in all five of its columns. The spread is taken over
every locus, each locus's statistics over the demes typed there, as in the
table. As in the rest of the table, divisions are not guarded: a deme with
one gene copy at a locus gives \code{NaN} for its \code{het} and
\code{var_sze}, and the spread is \code{NaN} with a single locus or when
the statistic is \code{NaN} at any locus.
}
\section{Wide tables in ABC}{
\code{\link{abc_input}}, \code{\link{posterior_summary}},
\code{\link{predictive_check}} and \code{\link{model_choice}} take tables
of hundreds of columns as they take nine (tests run them on 397 columns);
\code{print()} of an \code{abc_input()} counts the statistics by group,
\code{predictive_check()} reports them group by group, and
\code{model_choice(method = "abcrf")} hands the forest the columns under
\code{make.names()} of their names, as its formula needs, whatever the
deme labels.
The regression methods of \pkg{abc} need many more accepted simulations
than statistics; with hundreds of statistics use \code{method =
"rejection"}, fewer groups, or random-forest ABC (\pkg{abcrf}), which copes
with them.
}
\references{
Chakraborty, R. and Jin, L. (1993) A unified approach to study hypervariable
polymorphisms: statistical considerations of determining relatedness and
population distances. In \emph{DNA Fingerprinting: State of the Science},
153--175. Birkhauser, Basel.

Garza, J. C. and Williamson, E. G. (2001) Detection of reduction in
population size using data from microsatellite loci. \emph{Molecular
Ecology} \bold{10}, 305--318.

Goldstein, D. B., Ruiz Linares, A., Cavalli-Sforza, L. L. and Feldman,
M. W. (1995) Genetic absolute dating based on microsatellites and the
origin of modern humans. \emph{PNAS} \bold{92}, 6723--6727.

Weir, B. S. and Cockerham, C. C. (1984) Estimating F-statistics for the
analysis of population structure. \emph{Evolution} \bold{38}, 1358--1370.
}
\seealso{
\code{\link{island_stats}}, \code{\link{simulate_island_model}},
\code{\link{island_design}}.
}
\examples{
# three demes typed at two loci; deme C is not typed at L2
genotypes <- data.frame(
  deme = c("A", "A", "A", "B", "B", "B", "C", "C",
           "A", "A", "B", "B", "B"),
  locus = rep(c("L1", "L2"), c(8, 5)),
  allele = c(12, 12, 14, 14, 14, 16, 12, 12,
             20, 21, 21, 22, 22)
)
row <- suppressWarnings(island_stats(genotypes, statistics = c("deme", "pair")))
row[, c("het.A", "het.C", "F_ST.A.B", "F_ST.A.C", "DAS.B.C")]

# the same columns for simulations of that design
design <- island_design(genotypes)
table <- simulate_island_model(20, "smm", npop = 5, design = design,
                               mutation = c(0.5, 5), migration = c(0.5, 5),
                               statistics = c("island", "pair"), progress = FALSE)
identical(names(table)[-(1:2)],
          names(suppressWarnings(island_stats(genotypes, statistics = c("island", "pair")))))

# microbov: 15 cattle breeds, 5 from Africa and 10 from France. The pair
# group shows whether pairs within a continent are closer than pairs across.
if (requireNamespace("adegenet", quietly = TRUE)) {
  data("microbov", package = "adegenet")
  pairs <- island_stats(microbov, statistics = "pair", repeat_size = 2)
  fst <- unlist(pairs[startsWith(names(pairs), "F_ST.")])
  africa <- levels(adegenet::pop(microbov))[1:5]
  breeds <- strsplit(sub("^F_ST[.]", "", names(fst)), ".", fixed = TRUE)
  within <- vapply(breeds, function(b) all(b \%in\% africa) || !any(b \%in\% africa),
                   logical(1))
  c(within_continents = mean(fst[within]), across = mean(fst[!within]))
}
}
\keyword{htest}
