\name{read_stats_table}
\alias{read_stats_table}
\title{Read a statistics table}
\description{
  Reads a statistics table \file{sim_stats.out} written by the island-model
  run into a data frame of the nine statistics.
}
\usage{
read_stats_table(file)
}
\arguments{
  \item{file}{path of the table.}
}
\details{
  The table's first line is its header, the nine column names aligned with
  spaces; every further line holds the nine statistics of one data set,
  each written by C's \code{"\%10.6f"} conversion and separated by tabs.
  Fields are split on runs of spaces and tabs. The C library writes a
  statistic that is not a number as \code{nan} or \code{-nan} and an
  infinite one as \code{inf} or \code{-inf}: these are read as \code{NaN},
  \code{Inf} and \code{-Inf}. Values carry six decimals, so a table read
  back is rounded to them.

  A file that does not begin with the header, a line that does not hold
  nine fields, or a field that is not a number is an error that names the
  line.
}
\value{
  A data frame with one row per data line and the double columns
  \code{tot_nb_all}, \code{avg_nb_all}, \code{tot_het}, \code{avg_het},
  \code{F_ST}, \code{tot_var_sze}, \code{avg_var_sze}, \code{tot_Shannon}
  and \code{avg_Shannon}, in this order (the order of the file). Their
  definitions are given in \link{Tarnwick-package}.
}
\seealso{\code{\link{simulate_island_model}}, which returns the same
  columns with the two parameters in front.}
\examples{
dir <- tempfile()
dir.create(dir)
set.seed(2)
simulate_island_model(3, "smm", npop = 6, nsampled = 3, sample_size = 1,
                      nloci = 2, dir = dir, mutation = c(0.1, 1),
                      migration = c(0.5, 2))
readLines(file.path(dir, "sim_stats.out"))
# one gene per deme: the within-deme statistics and F_ST are NaN
read_stats_table(file.path(dir, "sim_stats.out"))
unlink(dir, recursive = TRUE)
}
\keyword{file}
