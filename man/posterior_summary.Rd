\name{posterior_summary}
\alias{posterior_summary}
\alias{weighted_quantile}
\alias{print.tarnwick_posterior}
\alias{summary.tarnwick_posterior}
\alias{plot.tarnwick_posterior}
\title{Weighted posterior summaries on the natural scale, and prior against posterior}
\description{
  Summarises an ABC posterior with its weights: the weighted mean, median
  and credible interval of every parameter, on the natural scale of the
  parameter whatever scale it was estimated on. The plot shows the prior
  (a histogram of the reference table's values) against the posterior
  density, one panel per parameter.
}
\usage{
posterior_summary(fit, input = NULL, weights = NULL, scale = NULL,
                  level = 0.95, adjusted = TRUE, prior = NULL)

weighted_quantile(x, weights = NULL, probs = c(0.025, 0.5, 0.975))

\method{print}{tarnwick_posterior}(x, digits = 4, ...)
\method{summary}{tarnwick_posterior}(object, ...)
\method{plot}{tarnwick_posterior}(x, y = NULL, truth = NULL, parameters = NULL, ...)
}
\arguments{
  \item{fit}{the value of \code{abc::abc}, or a numeric matrix or data
    frame of posterior values (one column per parameter) with
    \code{weights}.}
  \item{input}{the \code{\link{abc_input}} that \code{fit} was made from:
    gives the estimation scale, the prior values for the plot and the prior
    check, and the observed statistics and settings for
    \code{\link{predictive_check}}.}
  \item{weights}{the weights of the rows of \code{fit} when it is a matrix
    or data frame (by default equal). For \code{abc::abc}, the regression
    weights are taken from \code{fit}.}
  \item{scale}{the scale on which \code{fit} holds the parameters:
    \code{"natural"}, \code{"log10"} or \code{"log"} for all of them, or
    one of these per parameter, named by it; by default the scales of
    \code{input} (one per parameter, from its prior), else
    \code{"natural"}.}
  \item{level}{the probability of the credible interval.}
  \item{adjusted}{for regression ABC, \code{TRUE} summarises the
    regression-adjusted values with their weights; \code{FALSE} the
    accepted values, unweighted, as rejection does.}
  \item{prior}{a matrix or data frame of prior values on the natural scale
    (by default those of \code{input}).}
  \item{x}{for \code{weighted_quantile} the values; for the methods the
    value of \code{posterior_summary}.}
  \item{probs}{probabilities.}
  \item{object}{the value of \code{posterior_summary}.}
  \item{digits}{significant digits printed.}
  \item{y}{an optional second posterior to draw in the same panels (for
    example rejection beside regression).}
  \item{truth}{optional named list of known parameter values to mark (for
    pseudo-observed data).}
  \item{parameters}{the parameters to plot; by default all.}
  \item{...}{ignored.}
}
\details{
  For rejection ABC every accepted value has the same weight. For
  regression ABC (\code{"loclinear"}, \code{"ridge"}, \code{"neuralnet"})
  the adjusted values carry the kernel weights of their distances; ignoring
  them (taking plain quantiles of \code{adj.values}) gives wrong intervals.

  A local-linear fit is refused, naming the statistics, when some of its
  statistics are linear functions of the others over the accepted
  simulations (a statistic constant there, though not over the table, or
  one that others determine: \code{avg_het} beside the \code{het} of every
  deme, \code{het} and \code{tot_pi}, \code{tot_S} and
  \code{prop_monomorphic} of SNP loci kept one per locus). abc's
  regression then drops them and pairs the remaining coefficients with the
  wrong statistics, so that its adjusted values are wrong, or NA, with no
  more than a warning of \code{lsfit}. Leave such statistics out in
  \code{\link{abc_input}(statistics = )}, raise the tolerance, or take
  \code{adjusted = FALSE}. Adjusted values that are NA for another reason
  are refused too.

  The weighted quantile at probability \eqn{p} is the inverse of the
  weighted distribution function: the smallest value whose cumulative
  normalised weight reaches \eqn{p}, or the midpoint of two consecutive
  values when the cumulative weight equals \eqn{p} exactly between them.
  It minimises the weighted absolute deviation loss, which is what
  \code{summary()} of abc computes (through \code{quantreg::rq}) for
  regression ABC; with equal weights it is \code{quantile(type = 2)}. For
  rejection, abc's \code{summary()} takes \code{quantile(type = 7)}, which
  gives the same median and may differ in the interval by less than the gap
  between two neighbouring accepted values.

  Quantiles do not depend on the scale (\eqn{10^x} keeps the order of the
  values), so the median and interval on the natural scale are those of
  abc's summary mapped back; a quantile that falls between two values is
  their midpoint on the estimation scale, as abc takes it, then mapped
  back. The mean is that of the natural-scale values,
  \eqn{\sum_i w_i 10^{x_i} / \sum_i w_i} for values estimated on the log10
  scale, which is larger than \eqn{10} to the mean of the logarithms.

  The plot draws on the estimation scale, where a log-uniform prior is
  flat, with the axis labelled by it; dotted lines mark the credible
  interval. Densities are kernel estimates with the weights. Each
  parameter is drawn on its own estimation scale.
}
\value{
  \code{weighted_quantile}: a numeric vector named by the probabilities.

  \code{posterior_summary}: a list of class \code{tarnwick_posterior} with
  \code{summary} (a data frame of \code{parameter}, \code{mean},
  \code{median}, \code{lower}, \code{upper}, on the natural scale),
  \code{values} (matrix of the posterior values, natural scale),
  \code{weights}, \code{effective_size} (\eqn{(\sum w)^2 / \sum w^2}),
  \code{prior}, \code{scale}, \code{level}, \code{method} and
  \code{input}. \code{summary()} returns the data frame.

  \code{plot} returns invisibly, per parameter plotted, what it drew on the
  estimation scale: \code{scale}, \code{prior} (the histogram of the prior
  values, or \code{NULL}), \code{posterior} (the weighted density),
  \code{compared} (the density of \code{y}, or \code{NULL}),
  \code{interval} and \code{truth}.
}
\seealso{\code{\link{abc_input}}, \code{\link{predictive_check}}.}
\examples{
# a hand-made weighted sample: cumulative weights 0.1, 0.3, 0.6, 1
weighted_quantile(c(10, 20, 30, 40), c(1, 2, 3, 4), c(0.025, 0.5, 0.975))

set.seed(1)
table <- simulate_island_model(500, "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 5,
                               mutation = c(0.01, 1), migration = c(0.5, 5),
                               distribution = "log-uniform")
input <- abc_input(table[-1, ], table[1, ])
if (requireNamespace("abc", quietly = TRUE)) {
  regression <- abc::abc(input$target, input$param, input$sumstat, tol = 0.2,
                         method = "loclinear")
  rejection <- abc::abc(input$target, input$param, input$sumstat, tol = 0.2,
                        method = "rejection")
  posterior <- posterior_summary(regression, input)
  print(posterior)
  plot(posterior, posterior_summary(rejection, input), truth = table[1, ])
}
}
\keyword{univar}
