\name{Tarnwick-package}
\alias{Tarnwick-package}
\alias{Tarnwick}
\docType{package}
\title{Tarnwick: simulation of population-genetic data under the island model}
\description{
  Tarnwick simulates genetic data under the island model of population
  structure, a set of demes (subpopulations) that exchange migrants, and
  summarises each simulated data set by nine statistics. Tables of these
  statistics, simulated for parameter values drawn from a prior, are the
  reference tables of Approximate Bayesian Computation (ABC).

  \describe{
    \item{\code{\link{generate.prior}}}{draws the mutation and migration
      parameters of the data sets and writes the prior file.}
    \item{\code{\link{simulate_island_model}}}{simulates the table of
      statistics for a prior, in this process or on a cluster.}
    \item{\code{\link{read_stats_table}}}{reads a table written by the
      island-model run.}
    \item{\code{\link{simulate_coalescent_tree}}}{simulates a two-state
      marker on genealogies in demes of explicit size.}
  }
  Observed data and inference (see
  \code{vignette("abc-walkthrough", package = "Tarnwick")} and, on real
  data, \code{vignette("nancycats", package = "Tarnwick")}):
  \describe{
    \item{\code{\link{island_genotypes}}}{reads observed genotypes (an
      adegenet \code{genind} object, a Genepop, FSTAT, STRUCTURE or Genetix
      file, a hierfstat or a long data frame) as one table of gene copies.}
    \item{\code{\link{island_stats}}}{computes the nine statistics of
      observed genotypes, for comparison with a simulated table.}
    \item{\code{\link{statistic_groups}}}{the groups of statistics that
      \code{statistics =} adds to a table or an observed row: per deme, per
      pair of demes and their spread over loci.}
    \item{\code{\link{island_design}}}{takes the sampling design of observed
      genotypes, so that every simulated data set has exactly their sample.}
    \item{\code{\link{simulate_scenarios}}}{simulates one reference table
      over several scenarios, for model choice.}
    \item{\code{\link{demography}}, \code{\link{simulate_demography}}}{
      models beyond the equilibrium island (deme sizes, migration matrices,
      stepping stones, size changes, exponential and linear growth, merges,
      pulses; built with
      \code{\link{island_migration}}, \code{\link{stepping_stone}},
      \code{\link{hierarchical_migration}},
      \code{\link{size_change}}, \code{\link{growth}}, \code{\link{linear_growth}},
      \code{\link{migration_change}}, \code{\link{merge_demes}},
      \code{\link{admixture}}) and their reference tables; a model to and
      from the Demes format with \code{\link{write_demes}} and
      \code{\link{read_demes}}.}
    \item{\code{\link{abc_input}}}{checks a reference table and the observed
      statistics and shapes them for the abc and abcrf packages.}
    \item{\code{\link{posterior_summary}}, \code{\link{weighted_quantile}}}{
      weighted posterior summaries on the natural scale, and prior against
      posterior.}
    \item{\code{\link{predictive_check}}}{posterior and prior predictive
      checks of the observed statistics, with their Monte Carlo error,
      adjusted for the number of statistics, and a joint check.}
    \item{\code{\link{model_choice}}}{model choice by abcrf or abc's
      postpr with its confusion matrix, prior error rate and posterior
      probability.}
    \item{\code{\link{snp_settings}}, \code{\link{snp_genotypes}},
      \code{\link{snp_stats}}}{SNP loci: the settings of
      \code{simulate_island_model(model = "snp")} (infinite sites, one SNP
      per locus or every site, a minor-allele-frequency filter), observed SNPs
      from VCF, genlight or genind, and their statistics by the code of the
      simulated rows.}
    \item{\code{\link{tarnwick_table}}}{the reference tables, which record
      their settings and prior.}
  }
  The simulations are done by a native library that draws every random
  number from R's generator, so \code{set.seed()} reproduces them exactly.
}
\section{The island model}{
  The island has \code{npop} demes; genes are sampled, \code{sample_size}
  in each, from the first \code{nsampled} demes. For each locus, the
  genealogy of the whole sample is built backwards in time under the
  structured coalescent: in a deme holding \eqn{k} lineages, two of them
  coalesce at rate \eqn{k(k-1)}, and each lineage leaves the deme at rate
  \eqn{m}, the migration parameter, for a deme drawn uniformly among the
  \code{npop - 1} others. The genealogy is complete when one lineage, the
  root, is left.

  \emph{Time scaling.} Every pair of lineages in a deme coalesces at rate 2
  per unit of time, not 1. Two genes sampled in the same deme therefore
  have a mean coalescence time of \code{npop / 2}, whatever \eqn{m}; two
  genes from different demes wait \code{(npop - 1) / (2 m)} longer on
  average. The migration parameter is a
  per-lineage rate in the same unit.

  \emph{Mutations.} The root carries allele 0. Walking from the root to the
  tips, each branch receives a Poisson number of mutations. In
  \code{\link{simulate_island_model}} its mean is by default the branch
  length times the mutation parameter \eqn{\theta}{theta}
  (\code{branch_length = "exact"}, the standard coalescent). The native
  routine \code{SimulateIslandModel}, and \code{branch_length =
  "truncated"}, cut the branch length to a whole number first:
  \code{trunc(length) * theta}. A branch shorter than one time unit then
  carries no mutation, and a branch of length 2.7 has mean
  \eqn{2\theta}{2 theta}, not \eqn{2.7\theta}{2.7 theta}. Each mutation
  changes the allele under the chosen model:
  \describe{
    \item{\code{"iam"} (infinite alleles)}{every mutation makes a new allele
      label, 1, 2, 3, ... in the order of the walk.}
    \item{\code{"kam"} (K alleles)}{the allele is one of \eqn{K} states
      0, ..., \eqn{K - 1} (\code{k_alleles}, 10 by default and in the
      native routine); a mutation moves to one of the other \eqn{K - 1},
      uniformly.}
    \item{\code{"smm"} (stepwise)}{a mutation adds or removes one repeat,
      each with probability 1/2; alleles are repeat counts relative to the
      root and may be negative.}
    \item{\code{"gsm"} (generalized stepwise)}{a mutation adds or removes
      \eqn{1 + G} repeats, each direction with probability 1/2, with
      \eqn{G} geometric of parameter \eqn{P} (the prior's column
      \code{gsm_p}): \eqn{P(G = g) = (1 - P) P^g}{P(G = g) = (1 - P) P^g};
      \eqn{P = 0} is \code{"smm"}, draw for draw.}
  }
  The loci of a data set are independent genealogies with the same
  parameters, unless \code{rate_shape} (and, under \code{"gsm"},
  \code{gsm_shape}) of \code{\link{simulate_island_model}} draws each
  locus's mutation parameter (and P) from a gamma law around the data
  set's.
}
\section{The binary-marker run}{
  \code{\link{simulate_coalescent_tree}} uses demes of an explicit size
  \eqn{N}: every pair of lineages coalesces at rate \eqn{1/N} and every
  lineage migrates at rate \eqn{m}, in the unit in which these rates are
  given. A two-state marker mutates along the branches with the same
  rounding of branch lengths (\code{trunc(length) * mutation}); each
  mutation flips the state. The result counts, per sampled deme, the genes
  in the root's state 0.
}
\section{The statistics}{
  For one locus, let \eqn{r} be the number of sampled demes, \eqn{n_j} the
  number of genes sampled in deme \eqn{j}, \eqn{N = \sum_j n_j}, and
  \eqn{x} the allele value of a gene after subtracting the smallest value
  in the sample, so that values run from 0 to \eqn{K}. Let \eqn{p_{ja}}
  be the frequency of value \eqn{a} in deme \eqn{j} and \eqn{P_a} its
  frequency in the pooled sample; ln is the natural logarithm.
  \describe{
    \item{\code{tot_nb_all}}{the number of distinct alleles in the pooled
      sample.}
    \item{\code{avg_nb_all}}{the mean over the sampled demes of the number
      of distinct alleles in the deme.}
    \item{\code{tot_het}}{the gene diversity of the pooled sample,
      \eqn{(1 - \sum_a P_a^2) N / (N - 1)}.}
    \item{\code{avg_het}}{the mean over the demes of
      \eqn{h_j = (1 - \sum_a p_{ja}^2) n_j / (n_j - 1)}.}
    \item{\code{F_ST}}{Weir and Cockerham's analysis-of-variance estimator
      for haploid samples, summed over alleles:
      \eqn{n_c = (N - \sum_j n_j^2 / N) / (r - 1)},
      \eqn{MSP = \sum_j \sum_a n_j (p_{ja} - P_a)^2 / (r - 1)},
      \eqn{MSW = \sum_j \sum_a n_j p_{ja} (1 - p_{ja}) / (N - r)},
      with numerator \eqn{MSP - MSW}, denominator
      \eqn{MSP + (n_c - 1) MSW}, and \eqn{F_{ST}} their ratio. It can be
      negative.}
    \item{\code{tot_var_sze}}{the variance of allele value in the pooled
      sample, with divisor \eqn{N - 1}.}
    \item{\code{avg_var_sze}}{the mean over the demes of the variance of
      allele value within the deme, with divisor \eqn{n_j - 1}.}
    \item{\code{tot_Shannon}}{the Shannon index of the pooled sample,
      \eqn{-\sum_a P_a \log P_a}{-sum_a P_a ln P_a}.}
    \item{\code{avg_Shannon}}{the \emph{sum}, not the mean, over the sampled
      demes of their Shannon indices
      \eqn{-\sum_a p_{ja} \log p_{ja}}{-sum_a p_ja ln p_ja}.}
  }
  The allele value is taken as a number under every model, so the
  variances are meaningful mainly under the stepwise model.

  A data set's line of the table holds the mean over its loci of each
  statistic, except \code{F_ST}, which is the ratio of the numerators
  summed over loci to the denominators summed over loci (a ratio of sums,
  not a mean of ratios). Divisions by zero are not guarded and give
  \code{NaN}. A \code{NaN} at one locus makes the data set's value
  \code{NaN} (it enters the mean over loci, or the sums of \code{F_ST}).
  Below, a deme counts at a locus when it has gene copies there, so
  \eqn{r} and the \eqn{n_j} are those of the demes typed at the locus:
  \describe{
    \item{\code{avg_het}, \code{avg_var_sze}}{a deme with a single gene
      copy at a locus (\eqn{n_j = 1}).}
    \item{\code{tot_het}, \code{tot_var_sze}}{a locus with a single gene
      copy in the whole sample (\eqn{N = 1}); the two \code{avg_} values
      and \code{F_ST} are then \code{NaN} too.}
    \item{\code{F_ST}}{a locus at which every deme has a single gene copy
      (\eqn{N = r}, so \eqn{MSW} is \eqn{0/0}); a locus typed in a
      single deme (\eqn{r = 1}, so \eqn{n_c} and \eqn{MSP} are
      \eqn{0/0}), and so always with one sampled deme; and a data set
      whose loci are all monomorphic (both sums are 0). A monomorphic
      locus among polymorphic ones adds 0 to both sums and leaves
      \code{F_ST} as it is; its own \code{F_ST}
      (\code{island_stats(by_locus = TRUE)}) is \code{NaN}.}
    \item{the others}{\code{tot_nb_all}, \code{avg_nb_all},
      \code{tot_Shannon}, \code{avg_Shannon} and the size-range
      statistics (\code{tot_range}, \code{avg_range}, \code{tot_m_ratio},
      \code{avg_m_ratio}) are never \code{NaN}.}
  }
  These hold alike for simulated tables and for the statistics of
  observed data (\code{\link{island_stats}}).
}
\section{Messages of the native routines}{
  The native routines never stop R: they print one message on the console
  and return. \code{\link{simulate_island_model}} and
  \code{\link{simulate_coalescent_tree}} check their arguments before the
  call and turn any message into an R error, so most of these messages
  can only be seen when the routines are called directly with
  \code{.C()}. \code{\%d} and \code{\%.0f} stand for numbers, and messages end with a
  newline.

  Prior file, island-model run (the call stops before the table is
  opened, so an existing \file{sim_stats.out} is left as it was):
  \describe{
    \item{\code{prior_val.in: file not found... Run the generate.prior() function first...}}{
      the prior file is missing or cannot be read.}
    \item{\code{prior_val.in: unexpected character at line no. \%d... Please check the prior file}}{
      something that is not a number stands where a number is expected.}
    \item{\code{prior_val.in: the number of columns at line no. \%d is larger than expected... Please check the prior file}}{
      the line holds three numbers or more.}
    \item{\code{prior_val.in: the number of columns at line no. \%d is lower than expected... Please check the prior file}}{
      the line holds one number.}
    \item{\code{prior_val.in: the number of lines (\%d) is larger than expected... Please check the prior file}}{
      the file holds more data lines than data sets were asked for.}
    \item{\code{prior_val.in: the number of lines (\%d) is lower than expected... Please check the prior file}}{
      the file holds fewer data lines (a last line without a line end
      does not count).}
    \item{\code{prior_val.in: the mutation parameter at line no. \%d is negative or not finite... Please check the prior file}}{
      a mutation parameter that no Poisson mean can come from.}
    \item{\code{prior_val.in: the migration parameter at line no. \%d is negative or not finite... Please check the prior file}}{
      likewise for the migration parameter.}
    \item{\code{prior_val.in: the migration parameter at line no. \%d is 0 while several demes are sampled... Please check the prior file}}{
      lineages sampled in different demes could never meet.}
    \item{\code{prior_val.in: the migration parameter at line no. \%d is positive while the island has a single deme... Please check the prior file}}{
      a lineage would have no deme to migrate to.}
    \item{\code{prior_val.in: the migration parameter at line no. \%d is too large for the sample... Please check the prior file}}{
      the summed event rates of the sample would overflow to infinity.}
    \item{\code{prior_val.in: the migration parameter at line no. \%d is too small for the times to stay finite... Please check the prior file}}{
      a waiting time of the genealogy could overflow to infinity (the
      longest one, two lineages alone in two demes, is
      \eqn{-\log(2^{-53}) / (2m)}{-ln(2^-53) / (2m)}), leaving the branches above it without
      a length; a sample of one gene has no waiting time.}
    \item{\code{STOPPED: problem reading prior file...}}{
      a value could not be read after the file was checked (it changed
      meanwhile, or a read failed); the lines already written stay.}
  }
  Arguments (\code{<routine>} is \code{SimulateIslandModel} or
  \code{SimulateCoalescentTree}; nothing is simulated, and no file is
  opened or written, so the output of an earlier run is left as it was):
  \describe{
    \item{\code{SimulateIslandModel: nsets is \%d but must be at least 0... Please check the arguments}}{}
    \item{\code{<routine>: npop is \%d but must be at least 1... Please check the arguments}}{}
    \item{\code{<routine>: nsampled is \%d but must lie between 1 and npop (\%d)... Please check the arguments}}{}
    \item{\code{<routine>: sample_size is \%d but must be at least 1... Please check the arguments}}{}
    \item{\code{<routine>: a sample of \%d demes of \%d genes is too large... Please check the arguments}}{
      the node pools of the genealogy could not be counted in a 32-bit
      integer.}
    \item{\code{SimulateIslandModel: nloci is \%d but must be at least 1... Please check the arguments}}{}
    \item{\code{SimulateIslandModel: model is \%d but must be 0 (infinite alleles), 1 (K alleles) or 2 (stepwise)... Please check the arguments}}{}
    \item{\code{SimulateCoalescentTree: nrep is \%d but must be at least 0... Please check the arguments}}{}
    \item{\code{SimulateCoalescentTree: deme_size is \%.0f but must be at least 1... Please check the arguments}}{}
    \item{\code{SimulateCoalescentTree: mig_rate must be finite and not negative... Please check the arguments}}{}
    \item{\code{SimulateCoalescentTree: mut_rate must be finite and not negative... Please check the arguments}}{}
    \item{\code{SimulateCoalescentTree: mig_rate is 0 while several demes are sampled... Please check the arguments}}{}
    \item{\code{SimulateCoalescentTree: mig_rate is positive while the island has a single deme... Please check the arguments}}{}
    \item{\code{SimulateCoalescentTree: mig_rate is too large for the sample... Please check the arguments}}{
      the summed event rates of the sample would overflow to infinity.}
    \item{\code{SimulateCoalescentTree: mig_rate is too small for the times to stay finite... Please check the arguments}}{
      a waiting time of the genealogy could overflow to infinity, as for
      the prior file above.}
  }
  Files and resources:
  \describe{
    \item{\samp{Can't open sim_stats.out for output!}, \samp{Can't open tmp.dat for output!}}{
      the output file cannot be created in the working directory.}
    \item{\code{sim_stats.out: write error, the file is incomplete... Please check the disk}, and the same for \code{tmp.dat}}{
      a write to the output file failed, for example on a full disk.}
    \item{\code{<routine>: not enough memory... the run was stopped}}{
      the run's node pools exceed the memory this process can still take
      (the least of the system's available memory, the room left under the
      memory limit of its control group, cgroup v2 \code{memory.max} or v1
      \code{memory.limit_in_bytes}, and under its \code{RLIMIT_AS} and
      \code{RLIMIT_DATA} limits), and are refused before they are allocated
      or the output file is opened; or an allocation failed, and the lines
      already written stay.}
    \item{\code{<routine>: a mutation count or an allele left the range of a 32-bit integer... the run was stopped}}{
      the mutation parameter is so large that a branch's Poisson count,
      an infinite-alleles label or a repeat count no longer fits an
      integer.}
    \item{\code{<routine>: interrupted by the user... the run was interrupted; <file> keeps the lines written before}}{
      the user pressed Ctrl-C (R was asked every few thousand events of a
      genealogy and between loci or replicates); the run stopped, freed its
      memory and closed its files, and the lines already written stay. The
      R functions turn this into an ordinary R interrupt.}
  }
}
\section{Errors and warnings}{
  Every error of the package is a condition of class \code{tarnwick_error}
  (then \code{error} and \code{condition}), attributed to the user's call
  and naming the argument, the row of the prior, or the line and field of a
  file it refuses, so that
  \code{tryCatch(..., tarnwick_error = function(e) ...)} catches the
  package's own failures apart from others. A simulation that fails part way
  attaches the rows completed before it as \code{partial}. The warnings of
  \code{\link{island_stats}} and of the readers of observed data are of
  class \code{tarnwick_warning}.
}
\section{Limits and options}{
  Before a call simulates anything it settles what it will cost, and
  refuses with a \code{tarnwick_error} what it could not finish:
  \describe{
    \item{memory}{what R builds for the call (the sample matrix, the
      prior, the table, the genotypes) is estimated and compared with what
      the process may still take: the least of the system's available
      memory, the room under the memory limits of its control groups, and
      its address-space and data limits. A call beyond it is refused in a
      few milliseconds with both figures, where the system would deny the
      allocation or end the R process. The native runs check their own
      allocations the same way.}
    \item{work}{the expected number of events of one genealogy
      (coalescences, migrations and, in the island model, mutations) is
      estimated from the sample, the number of demes and the migration,
      mutation and deme-size parameters, and held to
      \code{getOption("tarnwick.max_events")}, \eqn{10^9} by default. Settings beyond it (a migration parameter of
      \eqn{10^{300}}, demes of a billion in the binary-marker run,
      migration so rare that branches and their mutations grow without
      end) are refused with the estimate. Set the option to a larger
      number, or \code{Inf}, to run them anyway.}
  }
  With \eqn{n} genes in \eqn{d} demes of an island of \eqn{P}, pairs
  coalescing at rate \eqn{c} in a deme (2 in the island model,
  \eqn{1 / N} in the binary-marker run) and migration rate \eqn{m}, the
  estimate takes the total length of the branches as
  \eqn{2 (P / c) H_{n-1} + ((P - 1) / m) H_{d-1}} (\eqn{H} the harmonic
  numbers; exact for two genes) and counts \eqn{n - 1} coalescences, and
  \eqn{m} migrations and \eqn{\theta} mutations per unit of that length.

  Options, read and checked when a call starts: \code{tarnwick.max_events}
  (above); \code{tarnwick.lock_timeout}, the seconds a writer of a
  directory waits for another (60; see \code{\link{simulate_island_model}}).
  A required argument left out is an error naming it (and the scenario, in
  \code{\link{simulate_scenarios}}).
}
\section{Files}{
  The native routines work on fixed file names in the working directory:
  the island-model run reads \file{prior_val.in} (one data set per line:
  the mutation parameter, then the migration parameter) and writes
  \file{sim_stats.out} (a header line, then one tab-separated line of the
  nine statistics per data set, each written with \code{"\%10.6f"}); the
  binary-marker run writes \file{tmp.dat}. The R functions run them in
  private temporary directories and leave these files only where their
  \code{dir} argument says.
}
\section{Calling the routines directly}{
  Both routines take R vectors of which only the first element is read,
  and return nothing useful: their results are the files. In the working
  directory, after writing \file{prior_val.in},
  \code{.C("SimulateIslandModel", nsets, model, npop, nloci, nsampled,
  sample_size, PACKAGE = "Tarnwick")} takes six integer vectors (model 0,
  1 or 2 for \code{"iam"}, \code{"kam"}, \code{"smm"}), and
  \code{.C("SimulateCoalescentTree", npop, deme_size, migration, mutation,
  nsampled, sample_size, nrep, PACKAGE = "Tarnwick")} takes integers but
  for the two rates, which are doubles.
}
\section{Reproducibility}{
  The order of the random draws (for each locus, the genealogy's draws
  event by event, then the mutations' draws branch by branch in a
  depth-first walk) is part of the interface: the same state of R's
  generator and the same arguments give byte-identical files, and any
  change to that order is a breaking change recorded in the package's news.
}
\references{
  Hudson, R. R. (1990). Gene genealogies and the coalescent process.
  \emph{Oxford Surveys in Evolutionary Biology} 7, 1--44.

  Weir, B. S. and Cockerham, C. C. (1984). Estimating F-statistics for the
  analysis of population structure. \emph{Evolution} 38, 1358--1370.
}
\examples{
set.seed(1)
table <- simulate_island_model(5, "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 10,
                               mutation = c(0.05, 1), migration = c(0.2, 5),
                               distribution = "log-uniform")
table
}
\keyword{package}
