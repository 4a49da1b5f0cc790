\name{model_choice}
\alias{model_choice}
\alias{print.tarnwick_model_choice}
\alias{plot.tarnwick_model_choice}
\title{Model choice with its reliability: confusion matrix, prior error rate, posterior probability}
\description{
  Chooses the scenario of a reference table that the observed statistics
  support, by a random forest (\code{abcrf::abcrf}) or by rejection
  (\code{abc::postpr}), and reports how far the choice can be trusted: the
  confusion matrix of simulations whose scenario is known (out of bag for
  the forest, cross-validated for rejection), the prior error rate, the
  posterior probability of the chosen scenario and, for rejection, the
  tolerance chosen by cross-validation (\code{abc::cv4postpr}).
}
\usage{
model_choice(input, method = c("abcrf", "postpr"), ntree = 500L,
             tolerances = c(0.01, 0.05, 0.1), nval = 100L, ...)

\method{print}{tarnwick_model_choice}(x, digits = 3, ...)
\method{plot}{tarnwick_model_choice}(x, ...)
}
\arguments{
  \item{input}{the value of \code{\link{abc_input}} for a table of at least
    two scenarios.}
  \item{method}{\code{"abcrf"} or \code{"postpr"} (rejection).}
  \item{ntree}{the number of trees of the forest.}
  \item{tolerances}{for \code{"postpr"}, the tolerances cross-validated;
    the one with the fewest misclassified samples is used (the smallest of
    equals).}
  \item{nval}{for \code{"postpr"}, the number of cross-validation samples
    per scenario.}
  \item{...}{passed to \code{abcrf::abcrf} or \code{abc::cv4postpr};
    ignored by the methods.}
  \item{x}{the value of \code{model_choice}.}
  \item{digits}{significant digits printed.}
}
\details{
  The prior error rate is the share of simulations assigned to a scenario
  other than their own: for the forest, out of bag (each simulation by the
  trees that did not see it), as \code{abcrf} reports it; for rejection,
  over the \code{nval} cross-validation samples of each scenario at the
  chosen tolerance. The posterior probability of the chosen scenario is
  \code{abcrf}'s (a regression forest on the out-of-bag errors) or the
  share of the scenario among the accepted simulations. A low posterior
  probability, or a large prior error rate, means that the statistics do
  not tell the scenarios apart well enough for the choice to be reported
  as a finding. Both methods draw random numbers: set a seed.
}
\value{
  A list of class \code{tarnwick_model_choice}: \code{method}, \code{rows}
  (simulations per scenario), \code{chosen}, \code{posterior_probability},
  \code{prior_error}, \code{confusion} (rows the true scenarios, columns
  those assigned), \code{probabilities} (the forest's vote shares or the
  rejection posterior probabilities, per scenario) and
  \code{probabilities_are}, \code{tolerance}, \code{accepted} (the
  number of simulations accepted at it, of which the posterior
  probability is a share; printed beside it) and \code{tolerance_errors}
  (for rejection, the error rate at each tolerance), and \code{fit}, the
  fitted object. \code{plot} draws the confusion matrix as shares of each
  true scenario and the probabilities, and returns both invisibly
  (\code{shares}, \code{probabilities}).
}
\seealso{\code{\link{abc_input}}, \code{\link{simulate_scenarios}}.}
\examples{
design <- list(npop = 6, nsampled = 3, sample_size = 8, nloci = 6)
prior <- list(mutation = c(0.5, 3), migration = c(1, 4))
set.seed(1)
table <- simulate_scenarios(list(iam = c(list(model = "iam"), design, prior),
                                 smm = c(list(model = "smm"), design, prior)),
                            nsets = 100, progress = FALSE)
input <- abc_input(table[-1, ], table[1, ])
if (requireNamespace("abc", quietly = TRUE)) {
  choice <- model_choice(input, "postpr", tolerances = c(0.05, 0.1), nval = 20)
  print(choice)
  plot(choice)
}
}
\keyword{models}
