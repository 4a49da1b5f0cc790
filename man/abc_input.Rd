\name{abc_input}
\alias{abc_input}
\alias{print.abc_input}
\title{A reference table and an observed row, checked and shaped for the ABC packages}
\description{
  Takes a reference table (from \code{\link{simulate_island_model}} or
  \code{\link{simulate_scenarios}}) and the observed statistics, and returns
  the parameters, statistics, target and model index that \code{abc::abc},
  \code{abc::postpr}, \code{abc::cv4abc}, \code{abcrf::abcrf} and
  \code{abcrf::regAbcrf} take, after reporting what would make them fail or
  mislead: rows with NaN or infinite values (such as the F_ST of a data set
  whose loci are all monomorphic), statistics that are constant over the
  table, statistics that a scenario of the table does not have, and
  statistics that the observed row does not have or has no finite value
  for.
}
\usage{
abc_input(table, observed, parameters = NULL, statistics = NULL,
          scenario = NULL, scale = "prior",
          on_problem = c("drop", "stop"))

\method{print}{abc_input}(x, ...)
}
\arguments{
  \item{table}{the reference table: a data frame of parameters and
    statistics, optionally with a column \code{scenario}; a
    \code{\link{tarnwick_table}} (what the simulation functions return)
    also gives the prior of each parameter.}
  \item{observed}{the observed statistics: a data frame of one row (as
    \code{\link{island_stats}} returns) or a numeric vector, named by
    statistic. Matched to the table by name; columns that are not numbers
    are ignored.}
  \item{parameters}{the parameter columns; by default those of
    \code{mutation}, \code{migration}, \code{gsm_p}, \code{rate_shape} and
    \code{gsm_shape} that the table carries with a value in every row.}
  \item{statistics}{the statistic columns; by default every numeric column
    that is not a parameter. The name of a group of
    \code{\link{statistic_groups}} (\code{"island"}, \code{"size"},
    \code{"deme"}, \code{"pair"}, \code{"spread"}) stands for its columns,
    so \code{statistics = c("island", "pair")} keeps those two groups.}
  \item{scenario}{\code{NULL}, or the names of the scenarios to keep (for
    estimating the parameters within the chosen one).}
  \item{scale}{the scale on which the parameters are estimated: one of
    \code{"prior"}, \code{"natural"}, \code{"log10"} and \code{"log"} for
    every parameter, or such choices named by parameter (the others
    \code{"prior"}), as in \code{c(migration = "log")}. \code{"prior"}
    takes each parameter's own prior: \code{"log10"} for a log-uniform
    prior, which is uniform on that scale, and \code{"natural"} for any
    other (uniform priors, priors given as values or functions, tables that
    carry no prior). A log scale is refused for a parameter whose prior
    reaches 0 (\code{gsm_p} on [0, 0.8], say), naming it, and for values of
    0 or less. \code{\link{posterior_summary}} reports back on the natural
    scale of each parameter.}
  \item{on_problem}{\code{"drop"} leaves out the rows and statistics that
    cannot be used and says what it left out in a message; \code{"stop"}
    stops with an error (class \code{tarnwick_error}) that lists every
    problem.}
  \item{x}{the value of \code{abc_input}.}
  \item{...}{ignored.}
}
\details{
  The work is done in three steps: the request is checked (the arguments,
  the scenarios kept, the columns and each parameter's scale), the
  problems of the rows and statistics are found, and the input is
  assembled. The checks run in this order: statistics absent from \code{observed} or
  not finite there are left out; then statistics that a scenario kept does
  not have, \code{NA} in every one of its rows (as \code{\link{simulate_scenarios}}
  fills the deme and pair columns of scenarios that sample other demes;
  in a table without a column \code{scenario}, a column of \code{NA}), so
  that no scenario loses its rows; then rows whose parameters or remaining
  statistics are NaN or infinite; then statistics that take a single value
  over the rows that are left. The message (or error) gives for each
  problem the count and the names, and for the rows their numbers in
  \code{table} and the statistics responsible.
}
\value{
  A list of class \code{abc_input}:
  \item{param}{data frame of the parameters, one row per simulation kept,
    on the estimation \code{scale}: the \code{param} of \code{abc::abc}.}
  \item{sumstat}{data frame of the statistics kept, same rows: the
    \code{sumstat} of \code{abc::abc} and \code{abc::postpr}.}
  \item{target}{named numeric vector of the observed statistics, in the
    columns of \code{sumstat}: the \code{target}.}
  \item{index}{character vector of the scenario of each row (the
    \code{index} of \code{abc::postpr}), or \code{NULL} without a column
    \code{scenario}.}
  \item{data}{data frame of \code{scenario} (a factor) and \code{sumstat},
    for \code{abcrf::abcrf(scenario ~ ., data = )}; or \code{NULL}.}
  \item{bounds}{matrix of the prior bounds of each parameter on its
    estimation scale (rows the parameters, columns \code{low} and
    \code{high}; over several scenarios, the union of their ranges), for
    \code{abc::abc(transf = "logit", logit.bounds = )}: given whenever
    every parameter's prior is a range recorded by the table. Otherwise
    \code{NULL}, and a message names each parameter whose range is not
    known and why (a prior given as values or as a function, a table that
    carries no prior).}
  \item{scale}{named character vector: the estimation scale of each
    parameter.}
  \item{priors}{data frame of each parameter's prior over the scenarios
    kept: \code{parameter}, \code{distribution} (\code{"unknown"} for a
    table that carries none) and the range \code{low}, \code{high}.}
  \item{rows}{the rows of \code{table} kept.}
  \item{dropped}{list of what was left out: \code{rows} (numbers in
    \code{table}), \code{statistics}, and by reason \code{absent},
    \code{not_finite}, \code{unshared} (not had by every scenario kept)
    and \code{constant}.}
  \item{observed}{all the observed statistics (for
    \code{\link{predictive_check}}).}
  \item{unused}{observed statistics that the table does not have.}
  \item{scenarios}{the settings of the scenarios kept, when the table
    carries them.}
}
\seealso{\code{\link{simulate_scenarios}}, \code{\link{posterior_summary}}.}
\examples{
set.seed(1)
table <- simulate_island_model(300, "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 5,
                               mutation = c(0.01, 1), migration = c(0.5, 5),
                               distribution = "log-uniform")
observed <- table[1, ]
# the prior is log-uniform: both parameters on the log10 scale, with bounds
input <- abc_input(table[-1, ], observed)
input
input$bounds
if (requireNamespace("abc", quietly = TRUE)) {
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.1,
                  method = "loclinear", transf = "logit",
                  logit.bounds = input$bounds)
  posterior_summary(fit, input)
}
}
\keyword{manip}
