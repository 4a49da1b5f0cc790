\name{simulate_demography}
\alias{simulate_demography}
\title{Reference tables under a demographic model}
\description{
  The statistics table of a prior under a model made by
  \code{\link{demography}}: for every row of the prior and every locus, a
  genealogy of the sample under the model, mutations along it under the
  chosen microsatellite model or as infinite-sites SNP loci, and the
  statistics of \code{\link{simulate_island_model}}, with all its settings
  (clusters, chunks, progress, files, genotypes, mutation models and gamma
  shapes, size statistics, SNP settings).
}
\usage{
simulate_demography(prior, demography, model, sample_size, nloci, dir = NULL,
                    progress = interactive(), cl = NULL, chunks = NULL,
                    chunk = NULL, branch_length = c("exact", "truncated"),
                    k_alleles = 10L, genotypes = FALSE, design = NULL,
                    rate_shape = NULL, gsm_shape = NULL, size_stats = FALSE,
                    statistics = "island", snp = NULL, ...)
}
\arguments{
  \item{prior}{a data frame with a column \code{mutation} (theta = 4N mu)
    and a column for each parameter of the model (and \code{gsm_p},
    \code{rate_shape}, \code{gsm_shape} as for
    \code{simulate_island_model()}); or a number of data sets, drawn
    uniformly from ranges \code{c(low, high)} (or functions of the number
    of values) given in \code{...} for \code{mutation}, every parameter of
    the model, and \code{gsm_p}. A range lies within the rule of its
    parameter: from 0 up (from 0 to 1 for a proportion), except for a
    parameter that is only growth rates, which may be negative (from a
    range or a function).}
  \item{demography}{the model.}
  \item{model}{the mutation model: \code{"iam"}, \code{"kam"},
    \code{"smm"}, \code{"gsm"}, or \code{"snp"} for infinite-sites loci
    (theta per locus is \code{mutation}; the settings \code{snp} and the
    statistic groups of \code{\link{snp_stats}}, whose per-deme, per-pair,
    f3, f4 and joint-spectrum columns carry the model's deme names, e.g.
    \code{pi.A}, \code{dxy.A.B}).}
  \item{sample_size}{genes sampled per sampled deme: a vector named after
    the sampled demes, one number for all, or a matrix of sampled demes x
    loci (rows named after the demes, or in the order of \code{sampled});
    0 for a deme not typed at a locus.}
  \item{nloci}{the number of loci (taken from a matrix when missing).}
  \item{dir, progress, cl, chunks, chunk, branch_length, k_alleles,
    genotypes, rate_shape, gsm_shape, size_stats, statistics, snp}{as for
    \code{\link{simulate_island_model}} (under \code{model = "snp"}, as
    there: the exact rule only, no \code{k_alleles} or size statistics,
    genotypes for one site per locus, and \code{dir =} writes
    \code{prior_val.in} only, into a directory without a
    \file{sim_stats.out}).}
  \item{design}{an \code{\link{island_design}}: its demes are matched to the
    model's sampled demes by name (a sampled deme the design lacks is not
    typed), its loci and gene copies give the sample.}
  \item{...}{the ranges to draw when \code{prior} is a number.}
}
\details{
  A drawn prior is drawn column by column: \code{mutation}, the model's
  parameters in the order that \code{print()} lists them, then
  \code{gsm_p} and any shape ranges. Rows that break one of the model's
  conditions are then drawn again, all their columns in the same order,
  until every row holds them; so the same seed gives the same table. The
  draw is refused when no row holds them after a million rows drawn, or
  when rows still break them after ten thousand rounds. Every
  row's values are checked before the first row is simulated: each against
  the rule of its role, then, for every order of the event times and every
  pattern of zero rates found among the rows, the merges and whether the
  lineages can meet, and the expected number of events per genealogy (a
  rough estimate from the largest value of each parameter, against the
  option \code{tarnwick.max_events}).

  A plain island of demes of size 1 (the island's migration, no event) is
  drawn by the island engine itself; so it gives, for the same seed and
  prior, the table of \code{simulate_island_model()}. Every other model
  draws, event after event, a waiting time from the total rate and one
  uniform deviate that chooses among all the events at once (a coalescence
  in a deme, or the migration of a lineage, together with its destination
  when every deme sends its lineages along the same number of routes at one
  rate each, as in an island or a stepping-stone ring or torus). At each
  event time the waiting time that would pass it is dropped and drawn
  afresh under the new epoch. During growth (exponential or linear) each
  deme draws its own coalescence time by the exact change of time of its
  rate: with k lineages, an exponential deviate E and the size s now, the
  wait is log(1 + E s r / (k (k - 1))) / r at exponential rate r and
  s (1 - exp(-E r / (k (k - 1)))) / r at linear rate r. Once no event
  of the model is left, demes of one size under such regular routes draw
  their waiting times by runs instead: the events of a run happen at one
  total rate, so their waits add up to a gamma deviate of shape the number
  of events, drawn when the run ends (at a coalescence, or at a migration
  that changes the total rate); a run of up to three events draws the
  exponential wait of each instead. The genealogies have the same law, at
  about half the draws of the lineages' many moves.

  The same holds for SNP loci: a plain island through \code{demography()}
  with \code{model = "snp"} gives the table of
  \code{simulate_island_model(model = "snp")} for the same seed and prior.
}
\value{
  A data frame: the prior's columns, then the statistics (as for
  \code{simulate_island_model()}); the genotypes as an attribute when asked
  for. In the genotypes, deme \eqn{j} is the model's \eqn{j}-th sampled
  deme (in the order of \code{sampled}, as \code{print()} lists them),
  whatever the order of the names of \code{sample_size} or of the demes of
  \code{design}; a sampled deme with no gene copy has no rows, and locus
  \eqn{l} is the \eqn{l}-th column of the sample (\code{design$loci[l]}).
}
\seealso{\code{\link{demography}}, \code{\link{simulate_island_model}}}
\examples{
split <- demography(sizes = c(A = 1, B = 1), events = merge_demes("t", "B", "A"))
set.seed(1)
table <- simulate_demography(20, split, "smm", sample_size = c(A = 10, B = 10),
                             nloci = 5, progress = FALSE,
                             mutation = c(1, 5), t = c(0.1, 2))
head(table)

# SNP loci: one SNP per locus, the pairwise statistics named after the demes.
set.seed(2)
snps <- simulate_demography(20, split, "snp", sample_size = c(A = 10, B = 10),
                            nloci = 200, progress = FALSE,
                            snp = snp_settings(maf = 0.05),
                            statistics = c("snp", "pair"),
                            mutation = c(0.5, 2), t = c(0.1, 2))
head(snps[, c("t", "tot_pi", "F_ST.A.B", "dxy.A.B")])
}
