\name{tarnwick_table}
\alias{tarnwick_table}
\alias{print.tarnwick_table}
\alias{summary.tarnwick_table}
\alias{print.summary.tarnwick_table}
\alias{plot.tarnwick_table}
\alias{[.tarnwick_table}
\alias{rbind.tarnwick_table}
\alias{as.data.frame.tarnwick_table}
\alias{as.list.tarnwick_table}
\title{Reference tables that record how they were made}
\description{
  \code{\link{simulate_island_model}} and \code{\link{simulate_scenarios}}
  return a data frame of class \code{tarnwick_table}. Besides the columns,
  it carries for each scenario the settings a new simulation needs (model,
  number of demes, the sample or design, mutation rule, \code{k_alleles},
  the gamma shapes) and the prior each parameter was drawn from (its range
  and distribution), and the version of Tarnwick that made it.
  \code{\link{abc_input}} takes the scale and the logit bounds of each
  parameter from the prior, and \code{\link{predictive_check}} the
  settings to simulate with, so that a table of one scenario needs no
  \code{scenario} argument.
}
\usage{
\method{print}{tarnwick_table}(x, n = 6L, ...)
\method{summary}{tarnwick_table}(object, ...)
\method{plot}{tarnwick_table}(x, parameters = NULL, statistics = NULL,
     max_points = 2000L, ...)
\method{rbind}{tarnwick_table}(..., deparse.level = 1)
}
\arguments{
  \item{x, object}{a reference table.}
  \item{n}{the number of rows printed.}
  \item{parameters, statistics}{the columns plotted: by default every
    parameter column and every statistic.}
  \item{max_points}{at most this many rows are plotted, evenly spaced
    through the table.}
  \item{...}{for \code{rbind}, the tables to bind; otherwise passed to
    \code{print.data.frame} or ignored.}
  \item{deparse.level}{as for \code{rbind}.}
}
\details{
  The attribute \code{"scenarios"} is a named list with one element per
  scenario (for a table of \code{simulate_island_model}, one, named by the
  model), each a list of settings as a scenario of
  \code{simulate_scenarios} takes them; the attribute
  \code{"tarnwick_version"} is the version.

  A subset of rows or columns (\code{x[i, j]}) keeps the settings; a subset
  of the rows of a table of scenarios keeps the settings of the scenarios
  it still holds. A single column (\code{x$F_ST}, \code{x[, "F_ST"]}) is a
  plain vector. \code{rbind} of tables made with the same settings (two
  runs of one call with different seeds, say) gives a table of those
  settings; tables of scenarios bind into a table of all their scenarios
  when they agree on the scenarios they share. Otherwise, or when one of
  the pieces is a plain data frame, the result is a plain data frame:
  nothing recorded would hold for all its rows. \code{as.data.frame}
  and \code{as.list} drop the class and the settings.

  The genotypes of a table made with \code{genotypes = TRUE} (its
  attribute \code{"genotypes"}) follow its rows: a subset of rows holds the
  genotypes of those rows, in their new order, with \code{set} renumbered to
  name the rows of the subset (a subset of columns keeps them all);
  \code{rbind} of tables that all have their
  genotypes binds them too, each \code{set} moved on by the rows before,
  so that the chunks of an array job bound in order have the genotypes of
  the whole run. Where a piece has none, the bound table has none.

  \code{print} shows the settings and prior of each scenario and the first
  \code{n} rows; \code{summary} the settings, and for each numeric column
  its minimum, median and maximum over the finite values and the number of
  values that are not finite. \code{plot} draws each statistic against each
  parameter, with the parameter on a log axis where its prior is
  log-uniform and the points coloured by scenario; it draws no random
  number.
}
\value{
  \code{print} returns \code{x} invisibly. \code{summary} returns a list of
  class \code{summary.tarnwick_table} (\code{rows}, \code{description},
  \code{priors}: a data frame of \code{scenario}, \code{parameter},
  \code{distribution} (\code{"uniform"}, \code{"log-uniform"},
  \code{"function"} or \code{"values"} for a prior given as a table) and the
  bounds \code{low} and \code{high}; \code{columns}; \code{scenarios}, the
  count of rows per scenario; \code{version}). \code{plot} returns
  invisibly a list: \code{panels}, a data frame of the \code{parameter},
  \code{statistic} and \code{log_x} of each panel, and \code{rows}, the
  rows plotted.
}
\seealso{\code{\link{simulate_island_model}}, \code{\link{simulate_scenarios}},
  \code{\link{abc_input}}.}
\examples{
set.seed(1)
table <- simulate_island_model(50, "smm", npop = 10, nsampled = 4,
                               sample_size = 8, nloci = 5,
                               mutation = c(0.1, 5), migration = c(0.5, 10),
                               distribution = "log-uniform", progress = FALSE)
table
summary(table)
plot(table, statistics = c("tot_het", "F_ST"))
nrow(rbind(table, table[1:10, ]))
}
\keyword{manip}
