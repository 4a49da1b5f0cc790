\name{simulate_coalescent_tree}
\alias{simulate_coalescent_tree}
\title{Simulate a two-state marker on genealogies in demes of explicit size}
\description{
  Simulates \code{nrep} replicate genealogies of a sample from an island of
  \code{npop} demes of \code{deme_size} genes exchanging migrants, throws
  mutations of a two-state (0/1) marker along each, and returns, per
  replicate, how many sampled genes of each sampled deme carry state 0, the
  state of the sample's common ancestor.
}
\usage{
simulate_coalescent_tree(npop, deme_size, migration, mutation, nsampled = npop,
                         sample_size, nrep, dir = NULL)
}
\arguments{
  \item{npop}{number of demes, at least 1.}
  \item{deme_size}{deme size \eqn{N}, a whole number of at least 1.}
  \item{migration}{migration rate \eqn{m} per lineage, finite and not
    negative; it must be positive when two or more demes are sampled and 0
    when \code{npop} is 1, and neither so large that the summed event rates
    of the sample overflow nor, for a sample of two genes or more, so small
    (below about \eqn{10^{-307}}{10^-307}) that a waiting time overflows.}
  \item{mutation}{mutation rate per time unit, finite and not negative.}
  \item{nsampled}{number of sampled demes, between 1 and \code{npop}: the
    first \code{nsampled} demes.}
  \item{sample_size}{genes sampled in each sampled deme, at least 1.}
  \item{nrep}{number of replicates, 0 or more.}
  \item{dir}{\code{NULL}, or an existing directory in which the run's table
    \file{tmp.dat} is left. An existing file is replaced whole, or not at
    all when the write fails: the file is written to a temporary file in
    \code{dir}, checked and renamed into place, with the directory's lock
    file \file{.tarnwick.lock} held meanwhile (as described under
    \sQuote{Files} in \code{\link{simulate_island_model}}). A failed write
    is an error of class \code{"tarnwick_error"} that names the file, with
    the simulated counts in its field \code{result}.}
}
\details{
  In this run every pair of lineages within a deme coalesces at rate
  \eqn{1/N} and every lineage leaves its deme at rate \eqn{m}, for a deme
  drawn uniformly among the others; time runs in the unit in which these
  rates are given. The number of mutations on a branch is Poisson with mean
  \code{trunc(length) * mutation}; every mutation flips the state, so only
  its parity matters.

  The native routine writes \file{tmp.dat} in the working directory; it
  runs here in a private temporary directory, so the working directory is
  not touched. Arguments are checked first, with errors that name them, and
  a problem reported by the routine becomes an R error. Ctrl-C stops the
  routine within about a second, also inside one long genealogy, as an
  ordinary R interrupt (\code{tryCatch(..., interrupt = )} catches it).
  Settings whose genealogies would take more than
  \code{getOption("tarnwick.max_events")} events (\eqn{10^9} by default:
  demes of a billion, say) and runs whose result would not fit in the
  memory the process may still take are refused before the routine runs
  (see \link{Tarnwick-package}, section Limits and options).
  Every random number comes from R's generator: the same \code{set.seed()}
  gives the same matrix.
}
\value{
  An integer matrix with \code{nrep} rows, one per replicate, and
  \code{nsampled} columns named \code{deme1}, \code{deme2}, ...: the number
  of sampled genes of that deme in state 0, between 0 and
  \code{sample_size}.
}
\seealso{\code{\link{simulate_island_model}}, \link{Tarnwick-package}.}
\examples{
set.seed(3)
counts <- simulate_coalescent_tree(npop = 10, deme_size = 100, migration = 0.01,
                                   mutation = 0.001, nsampled = 5,
                                   sample_size = 10, nrep = 20)
head(counts)
colMeans(counts)
}
\keyword{datagen}
