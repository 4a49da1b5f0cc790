\name{simulate_scenarios}
\alias{simulate_scenarios}
\title{One reference table over several scenarios, for model choice}
\description{
  Simulates a reference table for each of several scenarios (mutation
  models, island sizes, sampling designs, each with its own prior) and
  binds them into one data frame with a factor column \code{scenario}: the
  input of model choice with \code{abc::postpr}, \code{abc::cv4postpr} or
  \code{abcrf::abcrf(scenario ~ ., ...)}, and of parameter estimation
  within a scenario.
}
\usage{
simulate_scenarios(scenarios, nsets, progress = interactive(), cl = NULL,
                   chunks = NULL)
}
\arguments{
  \item{scenarios}{a named list of scenarios. Each scenario is a list of
    the settings of \code{\link{simulate_island_model}}: \code{model} and
    \code{npop} (required), \code{nsampled}, \code{sample_size},
    \code{nloci} or \code{design}, \code{k_alleles}, \code{branch_length},
    \code{rate_shape}, \code{gsm_shape}, \code{size_stats},
    \code{statistics} (see \code{\link{statistic_groups}}), and \code{snp}
    for \code{model = "snp"} (see \code{\link{snp_settings}});
    and of its prior: the ranges (or functions) \code{mutation} and
    \code{migration} (required), \code{distribution}, and \code{gsm_p} for
    \code{model = "gsm"}, as \code{\link{generate.prior}} takes them (a
    range for \code{rate_shape} or \code{gsm_shape} draws a shape per data
    set). Nothing else may be set. Where scenarios differ in their
    parameters, a scenario without one holds \code{NA} in its column, and
    likewise for a column of statistics: columns are matched by name, so
    scenarios of the same design and groups line up, and a deme or pair
    column that only some scenarios have is \code{NA} in the others.
    A scenario that sets \code{demography} (a model made by
    \code{\link{demography}}) holds instead the settings of
    \code{\link{simulate_demography}} (\code{model}, \code{demography},
    the sample by deme name, and \code{snp} for SNP loci) and the ranges of
    \code{mutation} and of the model's parameters; so one table may hold an
    island of microsatellites or SNPs beside a split or a bottleneck of the
    same marker.}
  \item{nsets}{the number of data sets per scenario: one number for all, or
    one per scenario, in their order or named by them.}
  \item{progress}{\code{TRUE} to show, for each scenario in turn, a line
    naming it and the progress bar of \code{simulate_island_model}.}
  \item{cl, chunks}{passed to every call of \code{simulate_island_model}. A
    number of local workers starts one cluster for the whole table,
    stopped at the end.}
}
\details{
  Every scenario is first checked by a call of
  \code{simulate_island_model} on an empty prior, so that a mistake in any
  scenario stops the call before anything is drawn; errors name the
  scenario. The scenarios are then simulated in the order given, each by one
  call of \code{simulate_island_model(prior = nsets, ...)} with its settings
  and \code{cl}, \code{progress} and \code{chunks}, on the caller's random
  stream. So \code{set.seed()} reproduces the whole table, and the rows of
  a scenario are exactly what that call alone would give after the calls
  of the scenarios before it.

  \code{abc::postpr} refuses a factor as model index: pass
  \code{as.character(table$scenario)}, or use \code{\link{abc_input}}, whose
  \code{index} is a character vector and whose \code{data} is the data
  frame of the factor and the statistics that
  \code{abcrf::abcrf(scenario ~ ., data = )} needs (the parameters must not
  be among its predictors).
}
\value{
  A data frame of class \code{\link{tarnwick_table}}: the factor \code{scenario} (levels in the order of
  \code{scenarios}), then the columns of \code{simulate_island_model}
  (\code{mutation}, \code{migration} and the statistics), the rows of the
  scenarios one after the other. The attribute \code{"scenarios"} holds
  \code{scenarios}, from which \code{\link{abc_input}} takes the prior
  bounds and \code{\link{predictive_check}} the settings to simulate with.
}
\seealso{\code{\link{abc_input}}, \code{\link{posterior_summary}},
  \code{\link{predictive_check}}, \code{vignette("model-choice", package =
  "Tarnwick")}.}
\examples{
design <- list(npop = 10, nsampled = 5, sample_size = 10, nloci = 10)
scenarios <- list(
  iam = c(list(model = "iam", mutation = c(0.1, 5), migration = c(0.5, 10),
               distribution = "log-uniform"), design),
  smm = c(list(model = "smm", mutation = c(0.1, 5), migration = c(0.5, 10),
               distribution = "log-uniform"), design)
)
set.seed(1)
table <- simulate_scenarios(scenarios, 200, progress = FALSE)
table(table$scenario)
head(table)
if (requireNamespace("abc", quietly = TRUE)) {
  observed <- table[1, ]
  input <- abc_input(table[-1, ], observed)
  summary(abc::postpr(input$target, input$index, input$sumstat, tol = 0.1,
                      method = "rejection"))
}
}
\keyword{datagen}
