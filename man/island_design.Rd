\name{island_design}
\alias{island_design}
\alias{print.island_design}
\title{The sampling design of observed genotypes}
\description{
Takes from observed genotypes their sample: the demes, the loci, and the
number of gene copies typed in each deme at each locus. Given to
\code{\link{simulate_island_model}} as \code{design}, it makes every simulated
data set have exactly this sample, gaps included, so that the simulated
statistics are comparable with those of the data
(\code{\link{island_stats}}).
}
\usage{
island_design(x, demes = NULL, ploidy = 2L, pop = NULL, loci = NULL)

\method{print}{island_design}(x, ...)
}
\arguments{
\item{x}{the genotypes: a \code{genind} object, the path of a Genepop, FSTAT,
  STRUCTURE or Genetix file, a hierfstat data frame or a long data frame, as described in
  \code{\link{island_genotypes}}. For \code{print}, an \code{island_design}.}
\item{demes}{\code{NULL} for all demes of the data, or the labels of the demes
  to keep, in the order wanted.}
\item{ploidy}{for a hierfstat data frame only: 2 (the default) or 1 (haploid),
  or one of them per locus.}
\item{pop, loci}{for a hierfstat data frame only: the population column (or
  columns of nested levels) and the locus columns, by names or positions; see
  \code{\link{island_genotypes}}.}
\item{...}{not used.}
}
\details{
Gene copies are counted, not individuals: a diploid individual typed at a
locus is two gene copies there, a haploid one is one, and an individual not
typed at a locus adds nothing to it. A deme with no gene copy at a locus is a
gap: the statistics of that locus are taken over the other demes, in the data
as in simulations of the design. This matters most for \code{avg_Shannon},
which is a sum over the demes present at each locus.

In a simulation with \code{design} (and \code{genotypes = TRUE}), deme
\eqn{j} and locus \eqn{l} of the simulated genotypes are
\code{design$demes[j]} and \code{design$loci[l]}.

The number of demes of the island (\code{npop} of
\code{\link{simulate_island_model}}) is not a property of the data and stays
the user's assumption; it must be at least the number of sampled demes.
}
\value{
An object of class \code{island_design}: a list with \code{demes} (the deme
labels, in the order of the data), \code{loci} (the locus names) and
\code{sample_size}, an integer matrix of demes (rows) by loci (columns) of the
numbers of gene copies typed, 0 for none. \code{print} shows a short summary
and returns its argument invisibly.
}
\seealso{
\code{\link{island_genotypes}} for the input formats,
\code{\link{island_stats}} for the observed statistics.
}
\examples{
file <- tempfile(fileext = ".gen")
writeLines(c("Two colonies", "Loc1, Loc2",
             "POP", "a1 , 125129 117117", "a2 , 125125 000000",
             "POP", "b1 , 127129 000000", "b2 , 129131 000000"), file)
design <- island_design(file)
design
design$sample_size

if (requireNamespace("adegenet", quietly = TRUE)) {
  data("nancycats", package = "adegenet")
  island_design(nancycats)
}
}
\keyword{manip}
