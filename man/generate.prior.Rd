\name{generate.prior}
\alias{generate.prior}
\title{Draw parameter values, and write a prior file if asked}
\description{
  Draws \code{nsets} values of the mutation parameter and of the migration
  parameter from R's random-number generator and returns them; when
  \code{file} is given, also writes them to that prior file, one data set
  per line, in the format that the island-model run reads.
}
\usage{
generate.prior(nsets, mutation, migration,
               distribution = c("uniform", "log-uniform"),
               file = NULL, gsm_p = NULL, rate_shape = NULL, gsm_shape = NULL)
}
\arguments{
  \item{nsets}{number of data sets to draw: a whole number, 0 or more.}
  \item{mutation}{the range \code{c(low, high)} of the mutation parameter,
    with \code{0 <= low <= high}; or a function that, given a number
    \code{n}, returns \code{n} finite values of at least 0.}
  \item{migration}{the range or function of the migration parameter, as for
    \code{mutation}.}
  \item{distribution}{\code{"uniform"} or \code{"log-uniform"}, for both
    parameters, or a vector of two of these: the first for the mutation
    parameter, the second for the migration parameter. When it is not
    given, both are uniform. A log-uniform range needs \code{low > 0}. It is
    ignored for a parameter given by a function.}
  \item{file}{\code{NULL} (the default: no file is written), or the path of
    the file to write, in an existing directory. An existing file is
    replaced whole, or not at all when the write fails.}
  \item{gsm_p}{\code{NULL}, or the range \code{c(low, high)} of P of the
    generalized stepwise model, with \code{0 <= low <= high < 1}, or a
    function as for \code{mutation} (its values must lie in [0, 1)).}
  \item{rate_shape, gsm_shape}{\code{NULL}, or the range \code{c(low,
    high)}, with \code{0 < low <= high}, or a function, of the shape of the
    gamma law of the per-locus mutation parameter and of the per-locus P
    (see \code{\link{simulate_island_model}}).}
}
\details{
  A uniform value is drawn with \code{runif(nsets, low, high)} and a
  log-uniform one with \code{exp(runif(nsets, log(low), log(high)))}. All
  \code{nsets} mutation values are drawn first, then all \code{nsets}
  migration values, then (uniformly, each only when it is given) all
  \code{nsets} values of \code{gsm_p}, of \code{rate_shape} and of
  \code{gsm_shape}; a function given for a parameter is called at that
  parameter's turn. This order is part of the interface: with the same
  \code{set.seed()} the same file is written, byte for byte.

  Each line of the file holds the mutation parameter and the migration
  parameter, separated by one space and written with 17 significant digits
  (\code{"\%.17g"}), which is enough for the native reader to get back the
  very doubles that were drawn. With \code{nsets = 0} the file is empty.
  When further parameters were drawn, each line holds them after the two,
  in the order \code{gsm_p}, \code{rate_shape}, \code{gsm_shape} (such a
  file is a record of the prior; the native routine reads only two
  columns).

  The file is written as the package writes all its files (see
  \code{\link{simulate_island_model}}, section \dQuote{Files}): to a
  temporary file in the same directory, checked, then renamed into place,
  with the directory's lock file \file{.tarnwick.lock} held meanwhile. A
  failed write (a full disk, say) is an error of class
  \code{"tarnwick_error"} that names the file and leaves the old one as it
  was; the drawn prior is not lost: it is the error's field \code{result}.

  There is no need to call this function before
  \code{\link{simulate_island_model}}, which writes its own prior file in a
  private directory; it is useful to keep a prior file, or to draw the
  values that \code{simulate_island_model} is then given.
}
\value{
  A data frame of \code{nsets} rows with the columns \code{mutation} and
  \code{migration}, then those of the further parameters that were given:
  the values drawn (invisibly when they were written to
  \code{file}).
}
\seealso{\code{\link{simulate_island_model}}, \link{Tarnwick-package}.}
\examples{
set.seed(1)
generate.prior(5, mutation = c(0.01, 1), migration = c(0.1, 10),
               distribution = "log-uniform")

# the same values, written to a prior file
file <- tempfile()
set.seed(1)
prior <- generate.prior(5, mutation = c(0.01, 1), migration = c(0.1, 10),
                        distribution = "log-uniform", file = file)
readLines(file)

# a uniform mutation parameter and a log-uniform migration parameter
generate.prior(3, c(0, 2), c(0.1, 10), distribution = c("uniform", "log-uniform"),
               file = file)

# a prior for the generalized stepwise model with rates varying over loci
generate.prior(3, c(0.1, 2), c(0.5, 5), gsm_p = c(0, 0.6), rate_shape = c(1, 10))

# a gamma-distributed mutation parameter
generate.prior(3, function(n) rgamma(n, shape = 2, rate = 4), c(0.5, 5), file = file)
unlink(file)
}
\keyword{datagen}
